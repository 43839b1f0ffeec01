#pragma once

// The app's own icons: each one drawn from lines, arcs and curves on a
// 24 × 24 grid, so it looks the same at every size and on every machine,
// whatever fonts are installed. Screens name an icon ("check", "cloudOff")
// or pass the symbol they always passed ("☁", "⚠"); both find the same
// drawing.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

struct OlvoIconPart {
    QPainterPath path;
    bool filled = false;   // filled, else stroked
    double stroke = 2.0;   // line width on the 24-unit grid
};

struct OlvoIconDrawing {
    std::vector<OlvoIconPart> parts;
    // Points along the reading direction (a back arrow, a chevron): drawn
    // mirrored in a right-to-left layout.
    bool directional = false;
};

namespace OlvoIcons {

constexpr double kGrid = 24.0;

// The drawing an icon name or symbol stands for; null when it has none.
const OlvoIconDrawing* find(const QString& icon);

// Every icon name (not the symbols that stand for them).
QStringList names();

// Whether `icon` reads as a name ("lock_clock", "cloudOff": a lower-case
// letter, then letters, digits and "_") rather than a symbol or a word
// ("☁", "HD", "+10"): a name the table lacks is drawn as nothing, never as
// its letters.
bool isName(const QString& icon);

// Draws `drawing` into the square `side` × `side` at the painter's origin.
void paint(QPainter& p, const OlvoIconDrawing& drawing, double side, const QColor& color, bool mirrored);

// `icon` drawn alone on a transparent square of `side` pixels (null image
// when it has no drawing).
QImage render(const QString& icon, int side, const QColor& color, bool mirrored = false);

// The first family of the app's type that holds every character of a
// symbol the table lacks, so it is drawn from that font alone and never
// through a fallback; empty when none does.
QString familyFor(const QString& symbol);

} // namespace OlvoIcons

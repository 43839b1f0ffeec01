#pragma once

// Symbols inside a label ("▶  Watch Now", "← → to choose", "A → Z") drawn
// with the app's own icons, never with a font's glyph: `Glyphs.styled`
// turns the label into rich text whose symbols are inline pictures of the
// icon set, in the label's colour and size, so nothing depends on the fonts
// a machine has. Views show such a label with `OlvoLabel`
// (design/OlvoLabel.qml).

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace OlvoGlyphs {

constexpr const char* kProviderId = "olvoicon";

// Whether `text` holds a symbol the icon set draws (a sign or an arrow,
// not a letter, a digit or punctuation such as "…" and "·").
bool hasSymbol(const QString& text);

// `text` as rich text: its symbols as inline pictures `pixelSize` square in
// `color`, vertically centred on the line, everything else escaped as plain
// text (spaces kept as they are).
QString styled(const QString& text, const QColor& color, int pixelSize);

// Adds the pictures' provider to `engine` once.
void installProvider(QQmlEngine* engine);

} // namespace OlvoGlyphs

// The pictures: "image://olvoicon/<code point in hex>/<colour ARGB hex>".
class OlvoGlyphImages : public QQuickImageProvider {
public:
    OlvoGlyphImages();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

class OlvoGlyphsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Glyphs)
    QML_SINGLETON
public:
    static OlvoGlyphsQml* create(QQmlEngine* engine, QJSEngine*);
    Q_INVOKABLE QString styled(const QString& text, const QColor& color, int pixelSize) const
    {
        return OlvoGlyphs::styled(text, color, pixelSize);
    }
    Q_INVOKABLE bool hasSymbol(const QString& text) const { return OlvoGlyphs::hasSymbol(text); }

private:
    // Not default-constructible: QML asks `create`, which installs the
    // pictures' provider on its engine.
    OlvoGlyphsQml() = default;
};

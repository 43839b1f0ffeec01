#pragma once

// Where Qt's own text layout draws a character: for tests that a text mixing
// directions reads in order.

#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <algorithm>

namespace olvotest {

// Where the glyph of the character at `pos` of `text` is drawn, from the
// left, in a paragraph of `dir` (the text's own first strong letter
// decides when `dir` is Qt::LayoutDirectionAuto); -1 when it draws none.
inline double drawnX(const QString& text, int pos, Qt::LayoutDirection dir, const QFont& font = QFont())
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(dir);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const QList<QGlyphRun> runs = line.glyphRuns(pos, 1);
    if (runs.isEmpty() || runs.first().positions().isEmpty())
        return -1;
    return runs.first().positions().first().x();
}

// Where a Text item's words are drawn in the scene: its box narrowed to the
// width of its laid-out text at the side its effective alignment puts it
// (a mirrored layout mirrors an alignment the item sets).
inline QRectF inkRect(const QQuickItem* text)
{
    const double w = std::min(text->width(), text->property("contentWidth").toDouble());
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    double x = 0;
    if (align & Qt::AlignRight)
        x = text->width() - w;
    else if (align & Qt::AlignHCenter)
        x = (text->width() - w) / 2;
    return text->mapRectToScene(QRectF(x, 0, w, text->height()));
}

} // namespace olvotest

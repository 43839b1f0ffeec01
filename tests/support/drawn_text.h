#pragma once

// Where Qt's own text layout draws a character: for tests that a text mixing
// directions reads in order.

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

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

} // namespace olvotest

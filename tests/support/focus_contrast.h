#pragma once

// How well a focused control's text reads against the face the window
// draws under it: the contrast ratio of each visible text's colour (with
// its opacity) against the control's face, as the window's pixels show it
// (the most common colour inside the control, its texts and icons left
// out). A focused control's text keeps at least 4.5:1 under every seller
// accent; `sellerAccents` is the table a test walks.
//
//   const olvotest::TextContrast c = olvotest::textContrast(*window, button);
//   EXPECT_GE(c.worst, 4.5) << c.what.toStdString();

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace olvotest {

struct TextContrast {
    double worst = 0;  // the lowest ratio of the control's texts (0: none found)
    QColor face;       // the face as drawn
    QString what;      // the worst text, its colour and the face
};

// The contrast of every text shown inside `control` against its face.
TextContrast textContrast(QQuickWindow& window, QQuickItem* control);

// Accents a seller may choose: light and dark, warm and cool, the built-in
// one, pure white and pure black, and greys either side of the on-colour's
// turning point.
const QList<QColor>& sellerAccents();

} // namespace olvotest

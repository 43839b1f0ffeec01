#include "design/olvo_icon_item.h"

#include "design/olvo_icons.h"

#include <QQmlInfo>
#include <QFont>
#include <QPainter>

OlvoIconItem::OlvoIconItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(OlvoIcons::kGrid, OlvoIcons::kGrid);
}

void OlvoIconItem::setIcon(const QString& icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    // A name the set lacks is a fault of the screen that passed it: a QML
    // warning, so the view's tests and the end-to-end runs fail on it.
    if (!OlvoIcons::find(icon) && OlvoIcons::isName(icon))
        qmlWarning(this).noquote() << "no icon named \"" << icon << "\"";
    emit iconChanged();
    update();
}

void OlvoIconItem::setColor(const QColor& color)
{
    if (color == _color)
        return;
    _color = color;
    emit colorChanged();
    update();
}

void OlvoIconItem::setLayoutMirrored(bool mirrored)
{
    if (mirrored == _mirrored)
        return;
    _mirrored = mirrored;
    emit layoutMirroredChanged();
    update();
}

bool OlvoIconItem::drawn() const { return OlvoIcons::find(_icon) != nullptr; }

void OlvoIconItem::paint(QPainter* p)
{
    const double side = std::min(width(), height());
    if (side <= 0 || _icon.isEmpty())
        return;
    p->save();
    p->translate((width() - side) / 2, (height() - side) / 2);
    if (const OlvoIconDrawing* d = OlvoIcons::find(_icon)) {
        OlvoIcons::paint(*p, *d, side, _color, _mirrored);
    } else if (!OlvoIcons::isName(_icon)) {
        // One font for the whole symbol: a glyph taken through a fallback
        // font can be drawn from the wrong font's glyph table.
        QFont font;
        const QString family = OlvoIcons::familyFor(_icon);
        if (!family.isEmpty())
            font.setFamilies({family});
        font.setPixelSize(std::max(1, int(side * 0.8)));
        p->setFont(font);
        p->setPen(_color);
        p->setRenderHint(QPainter::TextAntialiasing, true);
        p->drawText(QRectF(0, 0, side, side), Qt::AlignCenter, _icon);
    }
    p->restore();
}

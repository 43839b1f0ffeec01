/*
 * Turns focus progress into alphas and stroke counts as plain data, then paints them as a ring.
 * paint() asks focusRingPlan for the numbers on each repaint, and a setter schedules a repaint
 * only when its value differs. focusFrameMotion stands apart from the painter and decides how
 * framed content moves.
 */
#include "design/olvo_focus_frame.h"

#include <QPainter>

#include <algorithm>

FocusFrameMotion focusFrameMotion(MotionLevel level, double lift, double scale)
{
    const bool full = level == MotionLevel::full;
    // Below full motion the content stays put (lift 0, scale 1), while the duration still follows
    // the level, so a reduced level can animate the ring alone.
    return FocusFrameMotion{MotionPolicy::d(200, level), full ? lift : 0.0, full ? scale : 1.0};
}

FocusRingPlan focusRingPlan(double progress, bool glow)
{
    FocusRingPlan p;
    if (progress <= 0)
        return p;
    p.band = true;
    p.bandStartAlpha = progress;
    p.bandEndAlpha = 0.6 * progress;
    if (glow) {
        p.glowStrokes = 2;
        p.glowAlpha1 = 0.22 * progress;
        p.glowAlpha2 = 0.1 * progress;
    }
    return p;
}

OlvoFocusRingPainter::OlvoFocusRingPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

#define OLVO_PAINT_PROP(setter, field, type)    \
    void OlvoFocusRingPainter::setter(type v)   \
    {                                           \
        if (field == v)                         \
            return;                             \
        field = v;                              \
        emit changed();                         \
        update();                               \
    }
OLVO_PAINT_PROP(setProgress, _progress, double)
OLVO_PAINT_PROP(setColor, _color, const QColor&)
OLVO_PAINT_PROP(setRadius, _radius, double)
OLVO_PAINT_PROP(setRingWidth, _ringWidth, double)
OLVO_PAINT_PROP(setGlow, _glow, bool)
OLVO_PAINT_PROP(setBaseOutline, _baseOutline, bool)
#undef OLVO_PAINT_PROP

static QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath p;
    // Caps the radius at half the shorter side: a 40 x 20 box asked for 12 gets 10. A negative
    // radius becomes 0.
    const double rr = std::max(0.0, std::min(radius, std::min(r.width(), r.height()) / 2));
    p.addRoundedRect(r, rr, rr);
    return p;
}

static QColor at(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

void OlvoFocusRingPainter::paint(QPainter* painter)
{
    // The item is the box grown by `bleed` on every side.
    const double b = bleed();
    const QRectF box = boundingRect().adjusted(b, b, -b, -b);
    const FocusRingPlan plan = focusRingPlan(_progress, _glow);
    painter->setRenderHint(QPainter::Antialiasing);

    if (_baseOutline && plan.baseOutline) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Palette::outline, 1));
        painter->drawPath(rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), _radius - 0.5));
    }
    if (!plan.band)
        return;

    QPainterPath band = rounded(box, _radius);
    // The odd-even fill leaves the area inside both outlines empty, so only a band ringWidth wide
    // is coloured.
    band.addPath(rounded(box.adjusted(_ringWidth, _ringWidth, -_ringWidth, -_ringWidth), std::max(0.0, _radius - _ringWidth)));
    band.setFillRule(Qt::OddEvenFill);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, at(_color, plan.bandStartAlpha));
    g.setColorAt(1, at(_color, plan.bandEndAlpha));
    painter->setPen(Qt::NoPen);
    painter->setBrush(g);
    painter->drawPath(band);

    if (plan.glowStrokes) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(at(_color, plan.glowAlpha1), 3));
        // The 3-unit strokes sit side by side: centred 1.5 outside the box this one covers 0 to 3,
        // and the next, centred at 4.5, covers 3 to 6, which is exactly the bleed.
        painter->drawPath(rounded(box.adjusted(-1.5, -1.5, 1.5, 1.5), _radius + 1.5));
        painter->setPen(QPen(at(_color, plan.glowAlpha2), 3));
        painter->drawPath(rounded(box.adjusted(-4.5, -4.5, 4.5, 4.5), _radius + 4.5));
    }
}

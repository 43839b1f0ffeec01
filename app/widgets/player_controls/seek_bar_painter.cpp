/*
 * Draws the controller's frame with positions from SeekBarGeometry. Frame, look and width changes
 * all lead to refresh(), which updates thumbX for bindings and schedules a repaint. paint()
 * computes the same segments again and lays them from back to front, with the thumb last.
 */
#include "widgets/player_controls/seek_bar_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Scales the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.24 gives 0.12.
QColor at(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

void segment(QPainter* p, double from, double to, double cy, double thickness, const QColor& color)
{
    // An empty range draws nothing; this is the usual case for the scrub range, whose ends
    // coincide outside a scrub.
    if (to <= from)
        return;
    p->setBrush(color);
    p->drawRoundedRect(QRectF(from, cy - thickness / 2, to - from, thickness), thickness / 2, thickness / 2);
}
} // namespace

SeekBarPainter::SeekBarPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &SeekBarPainter::refresh);
    connect(this, &SeekBarPainter::lookChanged, this, &SeekBarPainter::refresh);
}

void SeekBarPainter::setController(SeekBarController* c)
{
    if (c == _controller)
        return;
    // Without this the previous controller would go on triggering refreshes here.
    disconnect(_link);
    _controller = c;
    if (c)
        _link = connect(c, &SeekBarController::frameChanged, this, &SeekBarPainter::refresh);
    emit controllerChanged();
    // With a null controller thumbX keeps its last value, but the repaint leaves the bar empty.
    refresh();
}

// Each setter signals only a real change; the constructor connects lookChanged to refresh(), so no
// setter repaints by itself.
#define PAINTER_SETTER(name, member, type)                                                                             \
    void SeekBarPainter::name(type v)                                                                                  \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        emit lookChanged();                                                                                            \
    }
PAINTER_SETTER(setBarFocused, _focused, bool)
PAINTER_SETTER(setAccent, _accent, const QColor&)
PAINTER_SETTER(setTrackColor, _track, const QColor&)
PAINTER_SETTER(setScreenWidth, _screenWidth, double)
#undef PAINTER_SETTER

void SeekBarPainter::refresh()
{
    if (_controller) {
        const double x = SeekBarGeometry::segments(_controller->frame(), PlayerMetrics::forWidth(_screenWidth), width()).thumbX;
        if (x != _thumbX) {
            _thumbX = x;
            emit thumbXChanged();
        }
    }
    // Repaints even when the thumb stands still, since the buffered part or a colour may have
    // changed.
    update();
}

void SeekBarPainter::paint(QPainter* p)
{
    const PlayerMetrics m = PlayerMetrics::forWidth(_screenWidth);
    const double w = width();
    // The track is inset by half a scrubbing thumb at both ends, so at this width or less no track
    // is left.
    if (!_controller || w <= m.thumbScrub)
        return;
    const SeekBarFrame& f = _controller->frame();
    const bool enabled = _controller->available();
    const SeekBarSegments s = SeekBarGeometry::segments(f, m, w);
    const double r = m.thumbScrub / 2;
    const double cy = height() / 2;
    const double thickness = enabled && (_focused || f.scrubbing) ? m.trackThick : m.trackThin;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    // A bar that can't seek shows only track and played part. With duration 0, playedEnd equals
    // the inset and the played part vanishes too.
    if (!enabled) {
        segment(p, r, w - r, cy, thickness, at(_track, 0.12));
        segment(p, r, s.playedEnd, cy, thickness, at(_accent, 0.5));
        return;
    }
    segment(p, r, w - r, cy, thickness, at(_track, 0.24));
    if (s.bufferedEnd)
        segment(p, r, *s.bufferedEnd, cy, thickness, at(_track, 0.38));
    segment(p, r, s.playedEnd, cy, thickness, _accent);
    // Scrubbing back from x 500 to 400 paints solid accent up to 400, this lighter range from 400
    // to 500 and the ghost mark at 500.
    segment(p, s.rangeStart, s.rangeEnd, cy, thickness, at(_accent, 0.55));
    if (s.ghostX) {
        p->setBrush(at(_track, 0.6));
        // Two wide and 4 beyond the track on either side: a track 6 thick gets a mark 14 high.
        p->drawRect(QRectF(*s.ghostX - 1, cy - (thickness + 8) / 2, 2, thickness + 8));
    }
    const double size = f.scrubbing ? m.thumbScrub : _focused ? m.thumbFocused : m.thumbIdle;
    const double tr = size / 2;
    const QPointF c(s.thumbX, cy);
    if (_focused || f.scrubbing) {
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(at(_accent, 0.10), 3));
        // Pen widths make the three rings meet without overlapping: they cover tr+5 to tr+8, tr+2
        // to tr+5 and tr to tr+2.
        p->drawEllipse(c, tr + 6.5, tr + 6.5);
        p->setPen(QPen(at(_accent, 0.22), 3));
        p->drawEllipse(c, tr + 3.5, tr + 3.5);
        p->setPen(QPen(_accent, 2));
        p->drawEllipse(c, tr + 1, tr + 1);
        // Removes the pen again, or the thumb would get an accent outline.
        p->setPen(Qt::NoPen);
    }
    p->setBrush(_track);
    p->drawEllipse(c, tr, tr);
}

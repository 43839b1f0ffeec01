#pragma once

// The painted focus ring: a gradient band with an optional outer glow, and
// the lift and scale of the framed content that follow the motion level.

#include "design/motion_policy.h"
#include "theme/app_theme.h"

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

struct FocusFrameMotion {
    int durationMs;
    double lift;  // effective lift when focused
    double scale; // effective scale when focused
    bool operator==(const FocusFrameMotion&) const = default;
};
FocusFrameMotion focusFrameMotion(MotionLevel level, double lift, double scale);

// What the ring painter draws for a progress value, as plain data.
struct FocusRingPlan {
    bool baseOutline = true; // 1-unit outline inset by 0.5
    bool band = false;
    double bandStartAlpha = 0, bandEndAlpha = 0;
    int glowStrokes = 0;
    double glowAlpha1 = 0, glowAlpha2 = 0;
    bool operator==(const FocusRingPlan&) const = default;
};
FocusRingPlan focusRingPlan(double progress, bool glow);

class OlvoFocusRingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed FINAL)
    Q_PROPERTY(double ringWidth READ ringWidth WRITE setRingWidth NOTIFY changed FINAL)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY changed FINAL)
    // Whether it paints the 1-unit outline too (off where the outline is
    // drawn by other means and only the lit ring is painted).
    Q_PROPERTY(bool baseOutline READ baseOutline WRITE setBaseOutline NOTIFY changed FINAL)
    // Room around the box for the glow strokes (they lie outside it).
    Q_PROPERTY(double bleed READ bleed CONSTANT FINAL)
public:
    explicit OlvoFocusRingPainter(QQuickItem* parent = nullptr);

    double progress() const { return _progress; }
    void setProgress(double v);
    QColor color() const { return _color; }
    void setColor(const QColor& c);
    double radius() const { return _radius; }
    void setRadius(double r);
    double ringWidth() const { return _ringWidth; }
    void setRingWidth(double w);
    bool glow() const { return _glow; }
    void setGlow(bool g);
    bool baseOutline() const { return _baseOutline; }
    void setBaseOutline(bool on);
    double bleed() const { return 6; }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    double _progress = 0;
    QColor _color = Palette::accent;
    double _radius = 12;
    double _ringWidth = 2;
    bool _glow = true;
    bool _baseOutline = true;
};

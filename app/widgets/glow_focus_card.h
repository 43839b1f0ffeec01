#pragma once

// The focusable card of dialogs, pickers and settings rows. Its look is a
// pure function of (focused, selected, pressed, calm, low tier, pulse);
// the controller below applies it and the QML card only paints it.

#include "theme/app_theme.h"
#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

struct GlowFocusInputs {
    bool focused = false;
    bool selected = false;
    bool pressed = false;
    bool calm = false;
    bool lowTier = false;
    double pulse = 0.22; // 0.22..0.42
    QColor accent = Palette::accent;
    double focusedScale = 1.04;
    QColor background = Palette::raisedSurface;
};

struct GlowFocusLook {
    double scale = 1;
    double borderWidth = 1;
    QColor borderColor;
    bool hasGlow = false;
    QColor glowColor; // alpha carries the opacity
    double glowBlur = 0;
    double glowSpread = 0;
    QColor fill;
    double sheenOpacity = 0; // 0: no sheen layer
    int animMs = 180;
    bool linearCurve = false;
    bool operator==(const GlowFocusLook&) const = default;
};

GlowFocusLook glowFocusLook(const GlowFocusInputs& in);
// The pulse value of an animation value 0..1 (eased in and out).
double glowPulseAt(double controllerValue);

// Whether the pulse repeats, and where its controller stands when it does not.
struct GlowPulseState {
    bool running = false;
    double value = 0;
    bool operator==(const GlowPulseState&) const = default;
};
GlowPulseState glowPulseOnCreate(bool selected, bool calm);
GlowPulseState glowPulseOnSelectedChange(GlowPulseState now, bool selected, bool focused, bool calm);
GlowPulseState glowPulseOnFocusChange(GlowPulseState now, bool focused, bool selected, bool calm);

class GlowFocusCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool calm READ calm WRITE setCalm NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool lowTier READ lowTier WRITE setLowTier NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double focusedScale READ focusedScale WRITE setFocusedScale NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY inputsChanged FINAL)
    // Written by the view's pulse animation while `pulseRunning`.
    Q_PROPERTY(double pulseController READ pulseController WRITE setPulseController NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool pulseRunning READ pulseRunning NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool pressed READ pressed NOTIFY lookChanged FINAL)
    Q_PROPERTY(double scale READ scale NOTIFY lookChanged FINAL)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool hasGlow READ hasGlow NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor glowColor READ glowColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(double glowBlur READ glowBlur NOTIFY lookChanged FINAL)
    Q_PROPERTY(double glowSpread READ glowSpread NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor fill READ fill NOTIFY lookChanged FINAL)
    Q_PROPERTY(double sheenOpacity READ sheenOpacity NOTIFY lookChanged FINAL)
    Q_PROPERTY(int animMs READ animMs NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool linearCurve READ linearCurve NOTIFY lookChanged FINAL)
public:
    explicit GlowFocusCardController(QObject* parent = nullptr);

    bool focused() const { return _in.focused; }
    void setFocused(bool v);
    bool selected() const { return _in.selected; }
    void setSelected(bool v);
    bool calm() const { return _in.calm; }
    void setCalm(bool v);
    bool lowTier() const { return _in.lowTier; }
    void setLowTier(bool v);
    QColor accent() const { return _in.accent; }
    void setAccent(const QColor& c);
    double focusedScale() const { return _in.focusedScale; }
    void setFocusedScale(double s);
    QColor background() const { return _in.background; }
    void setBackground(const QColor& c);

    double pulseController() const { return _pulse.value; }
    void setPulseController(double v);
    bool pulseRunning() const { return _pulse.running; }
    bool pressed() const { return _in.pressed; }
    double pulse() const { return _in.pulse; }
    const GlowFocusLook& look() const { return _look; }

    double scale() const { return _look.scale; }
    double borderWidth() const { return _look.borderWidth; }
    QColor borderColor() const { return _look.borderColor; }
    bool hasGlow() const { return _look.hasGlow; }
    QColor glowColor() const { return _look.glowColor; }
    double glowBlur() const { return _look.glowBlur; }
    double glowSpread() const { return _look.glowSpread; }
    QColor fill() const { return _look.fill; }
    double sheenOpacity() const { return _look.sheenOpacity; }
    int animMs() const { return _look.animMs; }
    bool linearCurve() const { return _look.linearCurve; }

    // Key handling of a focused card: the activation keys activate on
    // key-down and on every repeat. Returns whether the event was used.
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    // Pointer: down shows the press, up/cancel clear it, a tap activates.
    Q_INVOKABLE void tapDown();
    Q_INVOKABLE void tapUp();
    Q_INVOKABLE void tapCancel();
    Q_INVOKABLE void tap();

signals:
    void inputsChanged();
    void lookChanged();
    void activated();

private:
    void recompute();
    void setPulseState(GlowPulseState s);
    GlowFocusInputs _in;
    GlowPulseState _pulse;
    GlowFocusLook _look;
    QTimer _pressTimer;
    bool _created = false;
    bool _shownRunning = false;
};

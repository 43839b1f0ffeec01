/*
 * Input changes, key presses and pointer events all end in one recompute, which turns the inputs
 * and the pulse position into a look and signals only a visible change. Pure functions decide the
 * look and the pulse's next state; the controller holds the current values. Setters that affect
 * the pulse update its state before recomputing, because the look is derived from it.
 */
#include "widgets/glow_focus_card.h"

#include "design/motion_policy.h"

#include <algorithm>

static QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

GlowFocusLook glowFocusLook(const GlowFocusInputs& in)
{
    GlowFocusLook l;
    // Low tier ignores the focused scale, so focus alone does not enlarge the card; the press
    // scales below still apply.
    const double focusScale = in.lowTier ? 1.0 : in.focusedScale;
    // A press replaces the focus scale: with the default 1.04 a focused card sinks to 1.015, an
    // unfocused one from 1.0 to 0.985.
    if (in.pressed)
        l.scale = in.focused ? 1.015 : 0.985;
    else
        l.scale = in.focused ? focusScale : 1.0;

    l.borderWidth = in.focused ? 2 : (in.selected ? 1.5 : 1);
    // Focus wins over selection. A card that is only selected follows the pulse: 0.22 to 0.42
    // gives a border alpha of 0.154 to 0.294.
    if (in.focused)
        l.borderColor = in.accent;
    else if (in.selected && !in.calm)
        l.borderColor = withOpacity(in.accent, in.pulse * 0.7);
    else
        l.borderColor = Palette::outline;

    // A calm selected card skips this branch, so it glows only while focused, with the steady
    // values below.
    if (in.selected && !in.calm) {
        l.hasGlow = true;
        if (in.focused) {
            l.glowColor = withOpacity(in.accent, 0.65);
            l.glowBlur = 24;
            l.glowSpread = 2;
        } else {
            l.glowColor = withOpacity(in.accent, in.pulse * 0.35);
            l.glowBlur = 16;
            l.glowSpread = 0;
        }
    } else if (in.focused) {
        l.hasGlow = true;
        l.glowColor = withOpacity(in.accent, 0.55);
        l.glowBlur = 18;
        l.glowSpread = 1;
    } else {
        l.glowColor = QColor(Qt::transparent);
    }

    // An invalid colour stands for no background and falls back to the raised surface.
    l.fill = in.background.isValid() ? in.background : Palette::raisedSurface;
    l.sheenOpacity = in.focused && !in.calm ? in.pulse : 0;
    l.animMs = in.lowTier ? 80 : 180;
    l.linearCurve = in.lowTier;
    return l;
}

double glowPulseAt(double controllerValue)
{
    return 0.22 + 0.20 * MotionPolicy::easeInOut(controllerValue);
}

GlowPulseState glowPulseOnCreate(bool selected, bool calm)
{
    if (!selected)
        return {false, 0};
    // Calm mode holds the pulse at its end position instead of animating it.
    return calm ? GlowPulseState{false, 1} : GlowPulseState{true, 0};
}

GlowPulseState glowPulseOnSelectedChange(GlowPulseState now, bool selected, bool focused, bool calm)
{
    if (selected)
        return calm ? GlowPulseState{false, 1} : GlowPulseState{true, now.value};
    // Losing the selection stops the pulse only when focus does not keep the card lit; a focused
    // card keeps its state as it is.
    if (!focused)
        return {false, 0};
    return now;
}

GlowPulseState glowPulseOnFocusChange(GlowPulseState now, bool focused, bool selected, bool calm)
{
    const bool lit = focused || selected;
    if (calm)
        return {false, lit ? 1.0 : 0.0};
    // A card that is already lit goes on from its present value, so gaining focus on a selected
    // card does not restart the pulse.
    if (lit)
        return {true, now.value};
    return {false, 0};
}

GlowFocusCardController::GlowFocusCardController(QObject* parent) : QObject(parent)
{
    _pressTimer.setSingleShot(true);
    _pressTimer.setInterval(90);
    connect(&_pressTimer, &QTimer::timeout, this, [this] {
        _in.pressed = false;
        recompute();
    });
    _pulse = glowPulseOnCreate(_in.selected, _in.calm);
    recompute();
}

void GlowFocusCardController::setFocused(bool v)
{
    if (_in.focused == v)
        return;
    _in.focused = v;
    // This stores the state without a signal; the recompute below announces it.
    setPulseState(glowPulseOnFocusChange(_pulse, v, _in.selected, _in.calm));
    emit inputsChanged();
    recompute();
}

void GlowFocusCardController::setSelected(bool v)
{
    if (_in.selected == v)
        return;
    _in.selected = v;
    setPulseState(glowPulseOnSelectedChange(_pulse, v, _in.focused, _in.calm));
    emit inputsChanged();
    recompute();
}

void GlowFocusCardController::setCalm(bool v)
{
    if (_in.calm == v)
        return;
    _in.calm = v;
    // The calm flag is fixed for the process; a change means a new start.
    setPulseState(_in.focused || _in.selected ? glowPulseOnFocusChange(_pulse, _in.focused, _in.selected, v)
                                              : glowPulseOnCreate(false, v));
    emit inputsChanged();
    recompute();
}

// Setters for inputs that leave the pulse state alone. An equal value returns early, which also
// ends a binding that writes back what it read.
#define OLVO_INPUT(setter, field, type)                 \
    void GlowFocusCardController::setter(type v)        \
    {                                                   \
        if (field == v)                                 \
            return;                                     \
        field = v;                                      \
        emit inputsChanged();                           \
        recompute();                                    \
    }
OLVO_INPUT(setLowTier, _in.lowTier, bool)
OLVO_INPUT(setAccent, _in.accent, const QColor&)
OLVO_INPUT(setFocusedScale, _in.focusedScale, double)
OLVO_INPUT(setBackground, _in.background, const QColor&)
#undef OLVO_INPUT

void GlowFocusCardController::setPulseController(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    if (_pulse.value == v)
        return;
    _pulse.value = v;
    recompute();
}

void GlowFocusCardController::setPulseState(GlowPulseState s)
{
    _pulse = s;
}

void GlowFocusCardController::recompute()
{
    _in.pulse = glowPulseAt(_pulse.value);
    const GlowFocusLook next = glowFocusLook(_in);
    // The running flag is not part of the look, so it is compared on its own; otherwise a pulse
    // that starts or stops without changing the look would go unannounced. The first call always
    // passes, because nothing has been stored yet.
    if (next == _look && _created && _shownRunning == _pulse.running)
        return;
    _created = true;
    _shownRunning = _pulse.running;
    _look = next;
    emit lookChanged();
}

bool GlowFocusCardController::handleKey(const TvKeyEvent& e)
{
    if ((e.isDown() || e.isRepeat()) && tvRemoteActivate(e.logicalKey)) {
        _in.pressed = true;
        // The key-up is not used here, so the timer ends the press after 90 ms. Each repeat
        // restarts it, and the card stays pressed while repeats come faster than that.
        _pressTimer.start();
        recompute();
        emit activated();
        return true;
    }
    return false;
}

bool GlowFocusCardController::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

void GlowFocusCardController::tapDown()
{
    // A timeout left from a key press would otherwise clear the pointer's press while the finger
    // is still down.
    _pressTimer.stop();
    _in.pressed = true;
    recompute();
}

void GlowFocusCardController::tapUp()
{
    _in.pressed = false;
    recompute();
}

void GlowFocusCardController::tapCancel()
{
    tapUp();
}

void GlowFocusCardController::tap()
{
    emit activated();
}

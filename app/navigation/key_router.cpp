#include "navigation/key_router.h"

#include "utils/clock.h"
#include "utils/dpad_direction.h"
#include "utils/keyboard_state.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

KeyRouter::KeyRouter(QObject* parent) : QObject(parent)
{
    _handlers.reserve(16);
    _withheldTimer.setSingleShot(true);
    _withheldTimer.setTimerType(Qt::PreciseTimer);
    _withheldTimer.setInterval(int(kUnflaggedRepeatMs) + 1);
    // The wait ends by the app's clock (a test's clock that stands still
    // keeps the release until the next key).
    connect(&_withheldTimer, &QTimer::timeout, this, [this] {
        if (_withheld && Clock::instance().monotonicMs() - _withheld->monotonicMs <= kUnflaggedRepeatMs)
            _withheldTimer.start();
        else
            flushWithheld();
    });
}

KeyRouter& KeyRouter::instance()
{
    static KeyRouter* router = new KeyRouter();
    return *router;
}

void KeyRouter::install(QGuiApplication* app)
{
    if (_installed || !app)
        return;
    _installed = true;
    app->installEventFilter(this);
    // A key released while another window or app had focus never reports
    // its release to us: forget everything held when focus leaves.
    connect(app, &QGuiApplication::focusWindowChanged, this, [](QWindow*) { KeyboardState::instance().clear(); });
    connect(app, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            KeyboardState::instance().clear();
    });
}

void KeyRouter::addHandler(KeyHandler* h)
{
    if (h && std::find(_handlers.begin(), _handlers.end(), h) == _handlers.end())
        _handlers.push_back(h);
}

void KeyRouter::removeHandler(KeyHandler* h)
{
    auto it = std::find(_handlers.begin(), _handlers.end(), h);
    if (it == _handlers.end())
        return;
    if (_dispatchDepth > 0) {
        *it = nullptr;
        _needsCompact = true;
    } else {
        _handlers.erase(it);
    }
}

bool KeyRouter::dispatch(const TvKeyEvent& e)
{
    KeyboardState::instance().apply(e);
    bool handled = false;
    ++_dispatchDepth;
    // Handlers added while dispatching see the next event, not this one.
    const size_t n = _handlers.size();
    for (size_t i = 0; i < n; ++i) {
        if (KeyHandler* h = _handlers[i])
            handled = h->handleKey(e) || handled;
    }
    if (--_dispatchDepth == 0 && _needsCompact) {
        _handlers.erase(std::remove(_handlers.begin(), _handlers.end(), nullptr), _handlers.end());
        _needsCompact = false;
    }
    return handled;
}

int KeyRouter::horizontalStep(int logicalKey) const
{
    return DpadHorizontal::step(logicalKey, QGuiApplication::layoutDirection());
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease)
        return false;
    // Qt Quick re-sends the event to items; only the window's copy counts.
    if (!watched->isWindowType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event != _sending && foldUnflaggedRepeat(static_cast<QWindow*>(watched), key))
        return true;
    if (!TvKeyEvent::fromQt(*key, _scratch))
        return false;
    return dispatch(_scratch);
}

// A held key on X11 repeats as a release and a press at one server time,
// which the toolkit flags as an auto-repeat pair when it finds both queued.
// When the press comes a moment later, both arrive plain: then the release
// of a held OK would activate and its press start a new hold. So the plain
// release of a key that has been down long enough to repeat waits a few ms:
// a press of the same key at the release's time (by its timestamp and by
// the app's clock) goes on as the repeat it is, for the handlers here and
// the items alike, and the release is dropped; any other event, or the
// wait's end, sends the release on first. Events without a platform scan
// code (made by the app or a test) and events whose timestamps do not move
// (keys sent by XSendEvent carry one time, often 0) are never paired.
bool KeyRouter::foldUnflaggedRepeat(QWindow* window, QKeyEvent* key)
{
    const quint32 scan = key->nativeScanCode();
    const bool plain = scan != 0 && !key->isAutoRepeat();
    if (_withheld) {
        const QKeyEvent& up = *_withheld->event;
        if (plain && key->type() == QEvent::KeyPress && _withheld->window == window && key->key() == up.key()
            && scan == up.nativeScanCode() && key->timestamp() >= up.timestamp()
            && key->timestamp() - up.timestamp() <= ulong(kUnflaggedRepeatMs)
            && Clock::instance().monotonicMs() - _withheld->monotonicMs <= kUnflaggedRepeatMs) {
            _withheld.reset();
            _withheldTimer.stop();
            QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), scan, key->nativeVirtualKey(),
                             key->nativeModifiers(), key->text(), true, key->count());
            repeat.setTimestamp(key->timestamp());
            const QEvent* outer = std::exchange(_sending, &repeat);
            QCoreApplication::sendEvent(window, &repeat);
            _sending = outer;
            return true;
        }
        flushWithheld();
    }
    if (!plain)
        return false;
    if (key->type() == QEvent::KeyPress) {
        _pressedAt.insert(scan, key->timestamp());
        return false;
    }
    const auto down = _pressedAt.constFind(scan);
    const bool mayRepeat = down != _pressedAt.cend() && *down != 0 && key->timestamp() >= *down
                           && key->timestamp() - *down >= ulong(kShortestRepeatDelayMs);
    if (!mayRepeat) {
        _pressedAt.remove(scan);
        return false;
    }
    _withheld = Withheld{window, std::unique_ptr<QKeyEvent>(key->clone()), Clock::instance().monotonicMs()};
    _withheldTimer.start();
    return true;
}

void KeyRouter::flushWithheld()
{
    _withheldTimer.stop();
    if (!_withheld)
        return;
    Withheld w = std::move(*_withheld);
    _withheld.reset();
    _pressedAt.remove(w.event->nativeScanCode());
    if (!w.window) {
        TvKeyEvent up;
        if (TvKeyEvent::fromQt(*w.event, up))
            KeyboardState::instance().apply(up); // the key is up all the same
        return;
    }
    const QEvent* outer = std::exchange(_sending, w.event.get());
    QCoreApplication::sendEvent(w.window, w.event.get());
    _sending = outer;
}

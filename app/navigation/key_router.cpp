#include "navigation/key_router.h"

#include "utils/dpad_direction.h"
#include "utils/keyboard_state.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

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
    // Holding Back on X11 now and then gives a repeat as a plain release
    // and press (the press came too late for Qt to pair them). Such a press
    // goes on as the repeat it is, for the handlers here and the items
    // alike, so a held Back stays one Back. Events without a platform scan
    // code (made by the app or a test) are never paired.
    if (tvIsBackKey(key->key()) && !key->isAutoRepeat() && key->nativeScanCode() != 0) {
        if (t == QEvent::KeyRelease) {
            _backRelease = Release{key->key(), key->nativeScanCode(), key->timestamp()};
        } else {
            const std::optional<Release> last = std::exchange(_backRelease, std::nullopt);
            if (last && last->key == key->key() && last->scanCode == key->nativeScanCode()
                && key->timestamp() >= last->timestamp && key->timestamp() - last->timestamp <= kUnflaggedRepeatMs) {
                QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                                 key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true, key->count());
                repeat.setTimestamp(key->timestamp());
                QCoreApplication::sendEvent(watched, &repeat);
                return true;
            }
        }
    }
    if (!TvKeyEvent::fromQt(*key, _scratch))
        return false;
    return dispatch(_scratch);
}

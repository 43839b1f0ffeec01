#pragma once

// The key router: one application event filter that turns every window key
// event into a TvKeyEvent, keeps the app-wide set of held keys up to date
// and offers the event to the global key handlers before the focused item
// sees it (a handler that answers true consumes the event).

#include "utils/tv_remote_keys.h"

#include <QHash>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class QGuiApplication;
class QWindow;

class KeyHandler {
public:
    virtual ~KeyHandler() = default;
    virtual bool handleKey(const TvKeyEvent& e) = 0;
};

class KeyRouter : public QObject {
    Q_OBJECT
public:
    static KeyRouter& instance();

    // Installs the filter on the application (once).
    void install(QGuiApplication* app);

    void addHandler(KeyHandler* h);
    void removeHandler(KeyHandler* h);

    // Applies one event: held-key set first, then every handler in the
    // order added; true when any of them used it.
    bool dispatch(const TvKeyEvent& e);

    // Step in reading order of a horizontal arrow (-1, +1, 0) under the
    // application's layout direction.
    Q_INVOKABLE int horizontalStep(int logicalKey) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // X11 now and then gives one repeat of a held key as a plain release
    // and a plain press (the press reached the app too late for the
    // toolkit to pair them). Such a pair is folded into the repeat it is:
    // the same key with the same platform scan code, the press no more than
    // this many ms after the release, both by the events' timestamps and by
    // the app's own monotonic clock.
    static constexpr qint64 kUnflaggedRepeatMs = 5;
    // A key repeats only once it has been down this long (no desktop sets
    // a shorter auto-repeat delay), so the release of a quicker tap never
    // waits for a press that could pair with it.
    static constexpr qint64 kShortestRepeatDelayMs = 100;

private:
    explicit KeyRouter(QObject* parent = nullptr);
    // The pairing of plain releases and presses; true when the event was
    // taken (withheld, or sent on again as a repeat).
    bool foldUnflaggedRepeat(QWindow* window, QKeyEvent* key);
    // Sends a withheld release on to its window.
    void flushWithheld();

    std::vector<KeyHandler*> _handlers;
    int _dispatchDepth = 0;
    bool _needsCompact = false;
    bool _installed = false;
    TvKeyEvent _scratch;
    // Event timestamp of the plain press of each key now down, by scan code.
    QHash<quint32, ulong> _pressedAt;
    // A plain release that may be the first half of a pair.
    struct Withheld {
        QPointer<QWindow> window;
        std::unique_ptr<QKeyEvent> event;
        qint64 monotonicMs = 0;
    };
    std::optional<Withheld> _withheld;
    QTimer _withheldTimer;
    // The event the router is itself sending on, which it lets through.
    const QEvent* _sending = nullptr;
};

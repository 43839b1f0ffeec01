#pragma once

// The key router: one application event filter that turns every window key
// event into a TvKeyEvent, keeps the app-wide set of held keys up to date
// and offers the event to the global key handlers before the focused item
// sees it (a handler that answers true consumes the event).

#include "utils/tv_remote_keys.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QGuiApplication;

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

    // A press that X11 sent as the second half of an auto-repeat pair but
    // without the auto-repeat flag: the same Back key, with the same
    // platform scan code, within this many ms of a plain release of it.
    static constexpr ulong kUnflaggedRepeatMs = 5;

private:
    explicit KeyRouter(QObject* parent = nullptr) : QObject(parent) { _handlers.reserve(16); }
    std::vector<KeyHandler*> _handlers;
    int _dispatchDepth = 0;
    bool _needsCompact = false;
    bool _installed = false;
    TvKeyEvent _scratch;
    // The last plain release of a Back key that came from the platform.
    struct Release {
        int key = 0;
        quint32 scanCode = 0;
        ulong timestamp = 0;
    };
    std::optional<Release> _backRelease;
};

#pragma once

// The route every modal dialog opens in. For its first 400 ms (counted from
// construction) it refuses back requests, so the tail of the key press that
// opened it cannot close it; its own buttons and keys close it at any time.

#include "navigation/navigator.h"
#include "utils/tv_remote_keys.h"

class GuardedDialogRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pushed through the navigator")
public:
    static constexpr qint64 kGuardMs = 400;

    GuardedDialogRoute(QUrl source, QVariantMap properties, QColor barrier = QColor(0, 0, 0, 138), QObject* parent = nullptr);

    bool isDialog() const override { return true; }
    QColor barrierColor() const override { return _barrier; }
    RoutePopDisposition popDisposition() const override;
    qint64 elapsedMs() const;

private:
    QColor _barrier;
    qint64 _startMs;
};

enum class KeyResult { handled, ignored };

// Handled for a key-up of Go Back or Escape, ignored for everything else.
// Dialog key handlers call it first; they act on the key-down themselves.
KeyResult swallowBackKeyUp(const TvKeyEvent& e);

// Logs "<tag> <name> armed" ("[Dialog] confirm armed") once `armMs` have
// passed since now (the moment the dialog or screen counts its guard from),
// so a script driving the window knows when it takes its first activation
// or Back. Bound to `owner`.
void logWhenArmed(QObject* owner, qint64 armMs, const char* name, const char* tag = "[Dialog]");

#pragma once

#include "core/host_bridge.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// A host that answers each method with a set reply after a set delay
// (immediately for 0). A negative delay holds the answer until the test
// calls `releaseHeld`, so a "late" answer comes strictly after the caller's
// time bound without racing two timers. Unknown methods get the
// not-implemented answer.
class FakeHostBridge : public HostBridge {
public:
    struct Answer {
        HostReply reply;
        int delayMs = 0;
    };
    void set(const QString& method, HostReply reply, int delayMs = 0) { _answers.insert(method, {std::move(reply), delayMs}); }
    int calls(const QString& method) const { return _calls.value(method); }

    void invoke(const QString& method, const QVariant&, Done done) override
    {
        _calls[method] += 1;
        const auto it = _answers.constFind(method);
        if (it == _answers.constEnd()) {
            done(HostReply::notImplemented());
            return;
        }
        const Answer a = it.value();
        if (a.delayMs < 0) {
            _held[method].append([done, a] { done(a.reply); });
            return;
        }
        if (a.delayMs == 0) {
            done(a.reply);
            return;
        }
        QTimer::singleShot(a.delayMs, &_context, [done, a] { done(a.reply); });
    }

    // Delivers every held answer of `method`; returns how many there were.
    int releaseHeld(const QString& method)
    {
        const QList<std::function<void()>> held = _held.take(method);
        for (const auto& deliver : held)
            deliver();
        return int(held.size());
    }

private:
    QHash<QString, QList<std::function<void()>>> _held;
    QHash<QString, Answer> _answers;
    QHash<QString, int> _calls;
    QObject _context;
};

#pragma once

#include "core/host_bridge.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

// A host that answers each method with a set reply after a set delay
// (immediately for 0; never for a negative delay). Unknown methods get the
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
        if (a.delayMs < 0)
            return;
        if (a.delayMs == 0) {
            done(a.reply);
            return;
        }
        QTimer::singleShot(a.delayMs, &_context, [done, a] { done(a.reply); });
    }

private:
    QHash<QString, Answer> _answers;
    QHash<QString, int> _calls;
    QObject _context;
};

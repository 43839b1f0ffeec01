#pragma once

// A scripted native engine on the app's "media3" channels, for tests. It
// installs its handlers on the host side of an in-process messenger,
// answers each method call from a per-method script (answer, error, not
// implemented, never answer; each after a delay on the test's timers),
// sends its hello when the app starts listening (unless told not to), emits
// events now or at times on the test clock, and records every call with its
// arguments (and their key order) in the order they came.

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "support/virtual_time.h"
#include "utils/player_timers.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>

namespace olvotest {

class FakeMedia3Engine {
public:
    struct Reply {
        enum class Kind { answer, error, notImplemented, never };
        Kind kind = Kind::answer;
        QVariant value;
        QString code;
        QString message;
        int delayMs = 0;
        // Answer with the engine's default reply for the method.
        bool useDefault = false;
    };
    static Reply answer(QVariant value, int delayMs = 0);
    static Reply fallthrough(int delayMs); // the default reply, after a delay
    static Reply error(QString code, QString message = {}, int delayMs = 0);
    static Reply notImplemented();
    static Reply never();

    struct Call {
        QString method;
        QVariantMap args;
        QStringList keyOrder; // the top-level argument keys as sent
        QVariant rawArgs;     // as decoded, maps kept in order
    };

    FakeMedia3Engine(BinaryMessenger& hostSide, PlayerTimers& timers);
    ~FakeMedia3Engine();

    // The next call of `method` gets `reply` (scripts queue up; once a
    // method's queue is empty it gets `setDefault`'s reply or the built-in
    // one: create → a new session, dispose → released, others → null).
    void script(const QString& method, Reply reply);
    void setDefault(const QString& method, Reply reply);
    // Methods without a handler answer not implemented.
    void removeMethod(const QString& method);
    void setHelloOnListen(bool on) { _helloOnListen = on; }

    void sendHello();
    void emitEvent(const QVariantMap& event);
    void emitAt(int delayMs, const QVariantMap& event);
    void emitError(const QString& code, const QString& message = {});

    bool listening() const { return _sink && _sink->active(); }
    const QList<Call>& calls() const { return _calls; }
    QList<Call> callsOf(const QString& method) const;
    QStringList methods() const;
    int lastSessionId() const { return _nextSession - 1; }
    QList<int> liveSessions() const { return _sessions; }
    // Replies held back by `never`.
    int heldReplies() const { return int(_held.size()); }

    // Event maps of the live vocabulary.
    static QVariantMap event(const QString& type, int sessionId, int openId, const QVariantMap& fields = {});

private:
    void onMessage(const QByteArray& message, BinaryMessenger::Reply reply);
    void deliver(const Call& call, const Reply& reply, BinaryMessenger::Reply out);
    QByteArray defaultReply(const Call& call);

    BinaryMessenger& _host;
    PlayerTimers& _timers;
    QHash<QString, std::deque<Reply>> _scripts;
    QHash<QString, Reply> _defaults;
    QStringList _removed;
    QList<Call> _calls;
    QList<BinaryMessenger::Reply> _held;
    QList<std::shared_ptr<PlayerTimer>> _timerRefs;
    std::unique_ptr<EventSink> _sink;
    bool _helloOnListen = true;
    int _nextSession = 1;
    QList<int> _sessions;
    std::shared_ptr<bool> _alive;
};

// Delivers posted events until none is left behind a message exchange
// (channel messages and coroutine resumptions are posted, each hop one post).
inline void drainPosted()
{
    for (int i = 0; i < 64; ++i)
        QCoreApplication::sendPostedEvents();
}

// Runs virtual time until `done` holds (posted work drained before every
// check) or the next timer lies more than `limitMs` ahead of now.
inline bool settle(VirtualTime& vt, const std::function<bool()>& done, qint64 limitMs = 120000)
{
    return vt.runUntil(
        [&] {
            drainPosted();
            return done();
        },
        vt.now() + limitMs);
}

// Lets every posted hop run without moving virtual time.
inline void settleNow(VirtualTime& vt)
{
    drainPosted();
    vt.advance(0);
    drainPosted();
}

} // namespace olvotest

/*
 * Plays the host's side of the Media3 method and event channels, so that tests can decide what the
 * app is told and when. A method call is decoded, recorded and then answered from the first source
 * that applies: the removed methods, the next scripted reply, the method's default, the built-in
 * reply. Delayed replies and events run on the timers handed in. Events reach the app only while
 * it listens, and callbacks check a shared life flag before they touch the engine.
 */
#include "support/fake_media3_engine.h"

#include "channels/standard_codec.h"
#include "media3/media3_bridge.h"
#include "media3/media3_events.h"

namespace olvotest {

namespace {

// The plain form of a decoded value: ordered maps become text-keyed maps.
QVariant plain(const QVariant& v)
{
    // The conversion goes down through maps and lists, so an ordered map inside a list is turned
    // as well. Other values pass through unchanged.
    if (v.typeId() == qMetaTypeId<EncodableMap>() || v.typeId() == QMetaType::QVariantMap) {
        QVariantMap out;
        const auto m = Media3Read::map(v).value_or(QVariantMap());
        for (auto it = m.begin(); it != m.end(); ++it)
            out.insert(it.key(), plain(it.value()));
        return out;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const auto& e : v.toList())
            out.append(plain(e));
        return out;
    }
    return v;
}

} // namespace

FakeMedia3Engine::Reply FakeMedia3Engine::answer(QVariant value, int delayMs)
{
    Reply r;
    r.value = std::move(value);
    r.delayMs = delayMs;
    return r;
}

// Leaves the content to the built-in reply, so a test can delay a "create" and still get a proper
// session id.
FakeMedia3Engine::Reply FakeMedia3Engine::fallthrough(int delayMs)
{
    Reply r;
    r.useDefault = true;
    r.delayMs = delayMs;
    return r;
}

FakeMedia3Engine::Reply FakeMedia3Engine::error(QString code, QString message, int delayMs)
{
    Reply r;
    r.kind = Reply::Kind::error;
    r.code = std::move(code);
    r.message = std::move(message);
    r.delayMs = delayMs;
    return r;
}

FakeMedia3Engine::Reply FakeMedia3Engine::notImplemented()
{
    Reply r;
    r.kind = Reply::Kind::notImplemented;
    return r;
}

// The reply is kept rather than dropped, because a dropped one would reach the app as not
// implemented instead of as silence.
FakeMedia3Engine::Reply FakeMedia3Engine::never()
{
    Reply r;
    r.kind = Reply::Kind::never;
    return r;
}

FakeMedia3Engine::FakeMedia3Engine(BinaryMessenger& hostSide, PlayerTimers& timers)
    : _host(hostSide), _timers(timers), _alive(std::make_shared<bool>(true))
{
    // The callbacks hold the flag weakly: a shared copy in one of them would keep it alive after
    // the engine is gone.
    std::weak_ptr<bool> alive = _alive;
    _host.setMessageHandler(QString::fromLatin1(Media3Channels::method),
                            [this, alive](const QByteArray& message, BinaryMessenger::Reply reply) {
                                if (alive.lock())
                                    onMessage(message, std::move(reply));
                                else
                                    reply(QByteArray());
                            });
    StreamHandler handler;
    handler.onListen = [this, alive](const QVariant&, const EventSink& sink) -> std::optional<MethodResponse> {
        if (!alive.lock())
            return std::nullopt;
        // The sink has to be stored before the greeting, since emitEvent drops whatever comes
        // while there is none.
        _sink = std::make_unique<EventSink>(sink);
        if (_helloOnListen)
            sendHello();
        return std::nullopt;
    };
    handler.onCancel = [this, alive](const QVariant&) {
        if (alive.lock())
            _sink.reset();
    };
    // The channel object is a temporary. The registration stays with the messenger, which is why
    // the destructor takes it off there by name.
    EventChannel(&_host, QString::fromLatin1(Media3Channels::events)).setStreamHandler(std::move(handler));
}

FakeMedia3Engine::~FakeMedia3Engine()
{
    // The flag goes first, so a callback that still runs during the teardown takes its branch for
    // a dead engine.
    _alive.reset();
    for (const auto& t : _timerRefs)
        t->cancel();
    _host.setMessageHandler(QString::fromLatin1(Media3Channels::method), {});
    _host.setMessageHandler(QString::fromLatin1(Media3Channels::events), {});
    // Held replies are dropped unanswered (the app reads not implemented).
    _held.clear();
}

// Scripted replies are used once each, in the order they were added. When they run out, the
// method's default applies again.
void FakeMedia3Engine::script(const QString& method, Reply reply)
{
    _scripts[method].push_back(std::move(reply));
}

void FakeMedia3Engine::setDefault(const QString& method, Reply reply)
{
    _defaults.insert(method, std::move(reply));
}

// Removal goes before scripts and defaults. The calls are still recorded, and scripted replies
// stay in their queue.
void FakeMedia3Engine::removeMethod(const QString& method)
{
    _removed.append(method);
}

void FakeMedia3Engine::sendHello()
{
    emitEvent(event(QStringLiteral("hello"), 0, 0, {{QStringLiteral("version"), 1}, {QStringLiteral("media3"), QStringLiteral("1.4.1")}}));
}

void FakeMedia3Engine::emitEvent(const QVariantMap& ev)
{
    if (_sink)
        _sink->success(ev);
}

void FakeMedia3Engine::emitAt(int delayMs, const QVariantMap& ev)
{
    std::weak_ptr<bool> alive = _alive;
    // The sink is looked up when the timer fires, so the event goes to whoever listens then and is
    // lost if nobody does.
    _timerRefs.append(_timers.start(delayMs, false, [this, alive, ev] {
        if (alive.lock())
            emitEvent(ev);
    }));
}

void FakeMedia3Engine::emitError(const QString& code, const QString& message)
{
    if (_sink)
        _sink->error(code, message);
}

QList<FakeMedia3Engine::Call> FakeMedia3Engine::callsOf(const QString& method) const
{
    QList<Call> out;
    for (const auto& c : _calls) {
        if (c.method == method)
            out.append(c);
    }
    return out;
}

QStringList FakeMedia3Engine::methods() const
{
    QStringList out;
    for (const auto& c : _calls)
        out.append(c.method);
    return out;
}

QVariantMap FakeMedia3Engine::event(const QString& type, int sessionId, int openId, const QVariantMap& fields)
{
    // The fields are copied first so that the three arguments win: a "sessionId" of 9 among the
    // fields gives way to an argument of 2.
    QVariantMap m = fields;
    m.insert(QStringLiteral("type"), type);
    m.insert(QStringLiteral("sessionId"), sessionId);
    m.insert(QStringLiteral("openId"), openId);
    return m;
}

void FakeMedia3Engine::onMessage(const QByteArray& message, BinaryMessenger::Reply reply)
{
    qsizetype pos = 0;
    StandardMessageCodec::DecodeOptions ordered;
    ordered.preserveMapOrder = true;
    // A call is two values in a row, the name and then the arguments; the first read moves `pos`
    // to where the second starts.
    const auto name = StandardMessageCodec::readValue(message, pos, {});
    const auto args = name ? StandardMessageCodec::readValue(message, pos, ordered) : std::nullopt;
    if (!name || !args) {
        reply(*StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("malformed-call"), QString(), QVariant()));
        return;
    }
    Call call;
    call.method = name->toString();
    call.rawArgs = *args;
    call.args = plain(*args).toMap();
    if (args->typeId() == qMetaTypeId<EncodableMap>())
        call.keyOrder = args->value<EncodableMap>().textKeys();
    // Recorded before a reply is chosen, so calls that are refused or left unanswered count too. A
    // malformed one does not get this far.
    _calls.append(call);

    if (_removed.contains(call.method)) {
        reply(QByteArray());
        return;
    }
    Reply r;
    auto& queue = _scripts[call.method];
    if (!queue.empty()) {
        r = queue.front();
        queue.pop_front();
    } else if (_defaults.contains(call.method)) {
        r = _defaults.value(call.method);
    } else {
        r.useDefault = true;
    }
    if (r.kind == Reply::Kind::never) {
        _held.append(std::move(reply));
        return;
    }
    // Without a delay the answer goes out inside the app's own call, before the message handler
    // returns.
    if (r.delayMs <= 0) {
        deliver(call, r, std::move(reply));
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    // The call and the reply are captured by value, as the locals here are gone when the timer
    // fires.
    _timerRefs.append(_timers.start(r.delayMs, false, [this, alive, call, r, reply]() {
        if (alive.lock())
            deliver(call, r, reply);
        else
            reply(QByteArray());
    }));
}

void FakeMedia3Engine::deliver(const Call& call, const Reply& r, BinaryMessenger::Reply out)
{
    switch (r.kind) {
    case Reply::Kind::notImplemented:
        // Empty bytes are the method channel's sign for not implemented; a success without a value
        // still has an envelope.
        out(QByteArray());
        return;
    case Reply::Kind::error:
        out(*StandardMethodCodec::encodeErrorEnvelope(r.code, r.message, QVariant()));
        return;
    case Reply::Kind::never:
        _held.append(std::move(out));
        return;
    case Reply::Kind::answer:
        break;
    }
    // Built at delivery, not on arrival: of two "create" calls delayed by 200 and 50 ms, the
    // second gets the lower session id.
    if (r.useDefault) {
        out(defaultReply(call));
        return;
    }
    out(*StandardMethodCodec::encodeSuccessEnvelope(r.value));
}

// Keeps the list of open sessions. "create" hands out the next id, with id 3 getting texture 103.
// The first "dispose" of a session reports 3 ms, a repeated or unknown one 0 ms and `already`.
// Other methods succeed with a null value.
QByteArray FakeMedia3Engine::defaultReply(const Call& call)
{
    QVariant result;
    const int sid = call.args.value(QStringLiteral("sessionId")).toInt();
    if (call.method == QLatin1String("create")) {
        const int id = _nextSession++;
        _sessions.append(id);
        QVariantMap m;
        m.insert(QStringLiteral("sessionId"), id);
        m.insert(QStringLiteral("textureId"), 100 + id);
        m.insert(QStringLiteral("graveyard"), 0);
        result = m;
    } else if (call.method == QLatin1String("dispose")) {
        const bool known = _sessions.removeOne(sid);
        QVariantMap m;
        m.insert(QStringLiteral("ms"), known ? 3 : 0);
        m.insert(QStringLiteral("timedOut"), false);
        m.insert(QStringLiteral("already"), !known);
        result = m;
    }
    return *StandardMethodCodec::encodeSuccessEnvelope(result);
}

} // namespace olvotest

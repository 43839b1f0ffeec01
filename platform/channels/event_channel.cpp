/*
 * Runs both ends of an event stream over one channel name. On the producer's side a "listen" call
 * creates a sink whose state is shared by the channel's session and the producer's copies, so
 * ending the session silences them all. On the listener's side the subscription owns its state and
 * the messenger's callbacks hold it weakly. Either side marks its state inactive before it tells
 * the other, which keeps late events and repeated stops without effect.
 */
#include "channels/event_channel.h"

#include <QDebug>

struct EventSink::State {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    bool active = true;
};

void EventSink::success(const QVariant& event) const
{
    if (!_state->active)
        return;
    QString why;
    const auto bytes = StandardMethodCodec::encodeSuccessEnvelope(event, &why);
    // An event that cannot be encoded is logged and dropped; the stream stays open.
    if (!bytes) {
        qWarning().noquote() << "[Channels]" << _state->channel << "event not encodable:" << why;
        return;
    }
    _state->messenger->send(_state->channel, *bytes, {});
}

void EventSink::error(const QString& code, const QString& message, const QVariant& details) const
{
    if (!_state->active)
        return;
    // Details that cannot be encoded are left out on a second try, so the listener still gets the
    // code and message.
    auto bytes = StandardMethodCodec::encodeErrorEnvelope(code, message, details);
    if (!bytes)
        bytes = StandardMethodCodec::encodeErrorEnvelope(code, message, QVariant());
    _state->messenger->send(_state->channel, *bytes, {});
}

void EventSink::endOfStream() const
{
    if (!_state->active)
        return;
    // The session keeps its pointer to this state, so a "cancel" that arrives later is still
    // answered with success, but `onCancel` is not called.
    _state->active = false;
    _state->messenger->send(_state->channel, QByteArray(), {});
}

bool EventSink::active() const
{
    return _state->active;
}

struct EventSubscription::State {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    QVariant arguments;
    EventCallbacks callbacks;
    bool active = true;

    // Dropping the last copy of a subscription ends here and cancels a stream that is still
    // active.
    ~State() { stop(true); }
    // `sendCancel` is false when the producer has no session to end: the stream is over, the
    // listen was refused or it was never sent.
    void stop(bool sendCancel)
    {
        if (!active)
            return;
        active = false;
        messenger->setMessageHandler(channel, {});
        if (sendCancel) {
            if (auto call = StandardMethodCodec::encodeMethodCall(MethodCall{QStringLiteral("cancel"), arguments}))
                messenger->send(channel, *call, {});
        }
    }
};

void EventSubscription::cancel()
{
    if (_state)
        _state->stop(true);
}

bool EventSubscription::active() const
{
    return _state && _state->active;
}

EventChannel::EventChannel(BinaryMessenger* messenger, QString name) : _messenger(messenger), _name(std::move(name)) {}

void EventChannel::setStreamHandler(StreamHandler handler) const
{
    if (!handler.onListen) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    // The messenger runs a copy of the handler for each message; the shared pointer lets all
    // copies see the same session.
    struct Session {
        std::shared_ptr<EventSink::State> sink;
    };
    auto session = std::make_shared<Session>();
    BinaryMessenger* messenger = _messenger;
    const QString name = _name;
    _messenger->setMessageHandler(_name, [handler = std::move(handler), session, messenger, name](const QByteArray& message, BinaryMessenger::Reply reply) {
        QString why;
        const auto call = StandardMethodCodec::decodeMethodCall(message, &why);
        if (!call) {
            reply(*StandardMethodCodec::encodeErrorEnvelope(QString::fromLatin1(ChannelErrors::malformedCall), why, QVariant()));
            return;
        }
        // The sink is cleared before `onCancel` runs, so the producer can no longer send through
        // it from there. When a new "listen" replaces a session, `onCancel` receives the arguments
        // of that new call.
        const auto endSession = [&]() {
            if (session->sink) {
                const bool wasActive = session->sink->active;
                session->sink->active = false;
                session->sink.reset();
                if (wasActive && handler.onCancel)
                    handler.onCancel(call->arguments);
            }
        };
        if (call->method == QLatin1String("listen")) {
            endSession();
            auto state = std::make_shared<EventSink::State>();
            state->messenger = messenger;
            state->channel = name;
            // Stored before `onListen`, which may already write events. Over the in-process
            // messenger these are queued, while the reply below is delivered at once, so the
            // listener sees the acceptance first.
            session->sink = state;
            const auto refusal = handler.onListen(call->arguments, EventSink(state));
            if (refusal && refusal->isError()) {
                // The producer may have kept a copy of the sink; this mutes it after a refusal.
                state->active = false;
                session->sink.reset();
                reply(*StandardMethodCodec::encodeErrorEnvelope(refusal->errorCode, refusal->errorMessage, refusal->errorDetails));
                return;
            }
            reply(*StandardMethodCodec::encodeSuccessEnvelope(QVariant()));
        } else if (call->method == QLatin1String("cancel")) {
            if (!session->sink) {
                reply(*StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"), QStringLiteral("No active stream to cancel"), QVariant()));
                return;
            }
            endSession();
            reply(*StandardMethodCodec::encodeSuccessEnvelope(QVariant()));
        } else {
            reply(QByteArray());
        }
    });
}

// The message handler goes in before "listen" is sent, so the first events find it.
EventSubscription EventChannel::listen(const QVariant& arguments, EventCallbacks callbacks) const
{
    auto state = std::make_shared<EventSubscription::State>();
    state->messenger = _messenger;
    state->channel = _name;
    state->arguments = arguments;
    state->callbacks = std::move(callbacks);
    std::weak_ptr<EventSubscription::State> weak = state;

    _messenger->setMessageHandler(_name, [weak](const QByteArray& message, BinaryMessenger::Reply reply) {
        reply(QByteArray());
        // This strong reference keeps the state alive through the callbacks, even if one of them
        // drops the subscription.
        auto s = weak.lock();
        if (!s || !s->active)
            return;
        if (message.isEmpty()) {
            // Stopped before `onDone`, so the subscription already reads as inactive there and no
            // "cancel" goes back.
            s->stop(false);
            if (s->callbacks.onDone)
                s->callbacks.onDone();
            return;
        }
        const MethodResponse r = StandardMethodCodec::decodeEnvelope(message);
        if (r.isSuccess()) {
            if (s->callbacks.onEvent)
                s->callbacks.onEvent(r.result);
        } else if (s->callbacks.onError) {
            s->callbacks.onError(r);
        }
    });

    QString why;
    const auto call = StandardMethodCodec::encodeMethodCall(MethodCall{QStringLiteral("listen"), arguments}, &why);
    if (!call) {
        // Here `onError` runs inside `listen`, before the caller has the subscription, which is
        // returned inactive.
        state->stop(false);
        if (state->callbacks.onError)
            state->callbacks.onError(MethodResponse::error(QString::fromLatin1(ChannelErrors::encodeFailed), why));
        return EventSubscription(state);
    }
    _messenger->send(_name, *call, [weak](const QByteArray& reply) {
        auto s = weak.lock();
        if (!s || !s->active)
            return;
        const MethodResponse r = StandardMethodCodec::decodeEnvelope(reply);
        if (r.isSuccess())
            return;
        // A failed listen removes the message handler as well; an empty reply is reported as
        // "no-stream-handler".
        s->stop(false);
        if (s->callbacks.onError)
            s->callbacks.onError(r.isNotImplemented() ? MethodResponse::error(QStringLiteral("no-stream-handler"),
                                                                              QStringLiteral("nothing listens on ") + s->channel)
                                                      : r);
    });
    return EventSubscription(state);
}

/*
 * Turns method calls into messages and replies back into responses, for callbacks and for
 * coroutines. An incoming call is decoded and passed on with a result object whose copies share
 * one state; the first answer through any copy is the one sent. A handler may keep a copy and
 * answer after it has returned. The coroutine form is built on the callback form and adds the time
 * limit.
 */
#include "channels/method_channel.h"

#include <QCoroSignal>
#include <QDebug>
#include <QObject>

#include <chrono>
#include <exception>

struct MethodResult::State {
    BinaryMessenger::Reply reply;
    QString channel;
    bool answered = false;

    void send(const QByteArray& bytes)
    {
        if (answered)
            return;
        answered = true;
        if (reply)
            reply(bytes);
    }
    // Runs when the last copy of the result is gone; an unanswered call then gets the empty reply,
    // so the caller does not wait for ever.
    ~State()
    {
        if (!answered && reply)
            reply(QByteArray());
    }
};

void MethodResult::success(const QVariant& result) const
{
    if (_state->answered)
        return;
    QString why;
    if (auto bytes = StandardMethodCodec::encodeSuccessEnvelope(result, &why)) {
        _state->send(*bytes);
        return;
    }
    qWarning().noquote() << "[Channels]" << _state->channel << "result not encodable:" << why;
    // Nothing has been sent yet at this point, so the error still goes out as the one answer.
    error(QString::fromLatin1(ChannelErrors::encodeFailed), why);
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details) const
{
    if (_state->answered)
        return;
    QString why;
    if (auto bytes = StandardMethodCodec::encodeErrorEnvelope(code, message, details, &why)) {
        _state->send(*bytes);
        return;
    }
    qWarning().noquote() << "[Channels]" << _state->channel << "error details not encodable:" << why;
    // Without the details only the code and message remain to be encoded, and the result is used
    // without a check.
    _state->send(*StandardMethodCodec::encodeErrorEnvelope(code, message, QVariant()));
}

void MethodResult::notImplemented() const
{
    _state->send(QByteArray());
}

bool MethodResult::answered() const
{
    return _state->answered;
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name) : _messenger(messenger), _name(std::move(name)) {}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, ResponseCallback onResponse) const
{
    QString why;
    const auto message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments}, &why);
    if (!message) {
        // Answer on a later turn, as a reply from the other side would come.
        if (onResponse) {
            // The message only serves to get a reply on a later turn; its content is ignored and
            // the encoding error is passed on instead.
            _messenger->send(QString(), QByteArray(), [onResponse, why](const QByteArray&) {
                onResponse(MethodResponse::error(QString::fromLatin1(ChannelErrors::encodeFailed), why));
            });
        }
        return;
    }
    _messenger->send(_name, *message, [onResponse](const QByteArray& reply) {
        if (onResponse)
            onResponse(StandardMethodCodec::decodeEnvelope(reply));
    });
}

namespace {
// Bridges the callback to a signal that a coroutine can await, and keeps the response for when it
// resumes.
class ReplyWaiter : public QObject {
    Q_OBJECT
public:
    std::optional<MethodResponse> response;
Q_SIGNALS:
    void arrived();
};
} // namespace

// `method` and `arguments` are references and are read only before the first suspension, so the
// caller's objects need not outlive it.
QCoro::Task<MethodResponse> MethodChannel::invoke(const QString& method, const QVariant& arguments, int timeoutMs) const
{
    auto waiter = std::make_shared<ReplyWaiter>();
    invokeMethod(method, arguments, [waiter](const MethodResponse& r) {
        // After a timeout the error already fills `response`, so a late reply is dropped. The
        // callback shares ownership of the waiter, which therefore still exists then.
        if (waiter->response)
            return;
        waiter->response = r;
        Q_EMIT waiter->arrived();
    });
    // Awaiting a signal that has already fired would miss it. A `timeoutMs` of zero or less waits
    // without a limit.
    if (!waiter->response) {
        if (timeoutMs > 0)
            co_await qCoro(waiter.get(), &ReplyWaiter::arrived, std::chrono::milliseconds(timeoutMs));
        else
            co_await qCoro(waiter.get(), &ReplyWaiter::arrived);
    }
    if (!waiter->response) {
        waiter->response = MethodResponse::error(QString::fromLatin1(ChannelErrors::timeout),
                                                 QStringLiteral("no reply within %1 ms").arg(timeoutMs));
    }
    co_return *waiter->response;
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    // The name is copied so that the handler does not depend on this channel object.
    const QString name = _name;
    _messenger->setMessageHandler(_name, [handler = std::move(handler), name](const QByteArray& message, BinaryMessenger::Reply reply) {
        auto state = std::make_shared<MethodResult::State>();
        state->reply = std::move(reply);
        state->channel = name;
        const MethodResult result(state);
        QString why;
        const auto call = StandardMethodCodec::decodeMethodCall(message, &why);
        if (!call) {
            qWarning().noquote() << "[Channels]" << name << "malformed call:" << why;
            result.error(QString::fromLatin1(ChannelErrors::malformedCall), why);
            return;
        }
        // Exceptions stop here and become an error reply; if the handler had already answered,
        // they are only logged.
        try {
            handler(*call, result);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Channels]" << name << call->method << "handler failed:" << e.what();
            result.error(QString::fromLatin1(ChannelErrors::handlerFailed), QString::fromUtf8(e.what()));
        } catch (...) {
            qWarning().noquote() << "[Channels]" << name << call->method << "handler failed";
            result.error(QString::fromLatin1(ChannelErrors::handlerFailed));
        }
    });
}

#include "method_channel.moc"

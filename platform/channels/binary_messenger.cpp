/*
 * Connects two endpoints in one process, each holding the handlers for messages sent by the other.
 * A send copies the bytes and queues a call on the owning messenger; on that later turn the peer's
 * handler is looked up and run. Its answer goes straight to the sender's callback, within the turn
 * in which the handler replies.
 */
#include "channels/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// A plain QByteArray copy would share its buffer; building from pointer and size forces new
// storage.
QByteArray deepCopy(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QByteArray() : QByteArray(bytes.constData(), bytes.size());
}

// Answers a message once. When every copy of the reply function is gone
// without an answer, the empty reply goes out.
class ReplyOnce {
public:
    ReplyOnce(QObject* context, BinaryMessenger::Reply onReply) : _context(context), _onReply(std::move(onReply)) {}
    ~ReplyOnce()
    {
        if (_answered || !_onReply)
            return;
        // Moved out because this object is gone before the queued call runs. If the messenger has
        // gone too, no reply is sent.
        auto onReply = std::move(_onReply);
        if (_context)
            QMetaObject::invokeMethod(_context, [onReply]() { onReply(QByteArray()); }, Qt::QueuedConnection);
    }
    void answer(const QByteArray& reply)
    {
        if (_answered)
            return;
        // Set before the callback runs, so a second answer made from inside it is ignored.
        _answered = true;
        if (_onReply)
            _onReply(deepCopy(reply));
    }

private:
    QPointer<QObject> _context;
    BinaryMessenger::Reply _onReply;
    bool _answered = false;
};

} // namespace

class InProcessMessenger::Endpoint : public BinaryMessenger {
public:
    explicit Endpoint(InProcessMessenger* owner) : _owner(owner) {}
    void setPeer(Endpoint* peer) { _peer = peer; }

    void send(const QString& channel, const QByteArray& message, Reply onReply) override
    {
        const QByteArray copy = deepCopy(message);
        Endpoint* peer = _peer;
        InProcessMessenger* owner = _owner;
        // The messenger is the context object, so calls still queued when it is destroyed are
        // dropped.
        QMetaObject::invokeMethod(
            _owner,
            [owner, peer, channel, copy, onReply]() {
                auto once = std::make_shared<ReplyOnce>(owner, onReply);
                // Looked up at delivery, not at sending: a handler installed between the two still
                // gets the message.
                const auto it = peer->_handlers.constFind(channel);
                if (it == peer->_handlers.constEnd() || !*it) {
                    once->answer(QByteArray());
                    return;
                }
                Handler handler = *it; // the handler may replace itself while running
                handler(copy, [once](const QByteArray& reply) { once->answer(reply); });
            },
            Qt::QueuedConnection);
    }

    void setMessageHandler(const QString& channel, Handler handler) override
    {
        if (handler)
            _handlers.insert(channel, std::move(handler));
        else
            _handlers.remove(channel);
    }

private:
    InProcessMessenger* _owner;
    Endpoint* _peer = nullptr;
    QHash<QString, Handler> _handlers;
};

InProcessMessenger::InProcessMessenger(QObject* parent)
    : QObject(parent), _host(std::make_unique<Endpoint>(this)), _app(std::make_unique<Endpoint>(this))
{
    // Done in the body because both endpoints must exist first.
    _host->setPeer(_app.get());
    _app->setPeer(_host.get());
}

InProcessMessenger::~InProcessMessenger() = default;

BinaryMessenger& InProcessMessenger::hostSide() { return *_host; }
BinaryMessenger& InProcessMessenger::appSide() { return *_app; }

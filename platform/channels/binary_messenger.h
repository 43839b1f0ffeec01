#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Carries binary messages between the application code and the host over
// named channels. Each message gets exactly one reply; the empty reply means
// that no handler answered (a method channel reads it as not implemented).
// Messages and replies are copied bytes: nothing is shared across the
// boundary. Use a messenger from the thread that owns it; handlers and reply
// callbacks run there.
class BinaryMessenger {
public:
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;
    virtual ~BinaryMessenger() = default;
    // Sends `message` to the handler of `channel` on the other side;
    // `onReply` (may be empty) runs once, never inside `send` itself.
    virtual void send(const QString& channel, const QByteArray& message, Reply onReply) = 0;
    // Installs the handler for messages from the other side on `channel`
    // (an empty handler removes it). A handler must call its reply once; a
    // reply dropped without an answer sends the empty reply.
    virtual void setMessageHandler(const QString& channel, Handler handler) = 0;
};

// The two ends of one in-process channel connection: the host installs its
// handlers on `hostSide()`, the application library talks through
// `appSide()`. Every message is delivered on a later turn of the owning
// thread's event loop.
class InProcessMessenger : public QObject {
    Q_OBJECT
public:
    explicit InProcessMessenger(QObject* parent = nullptr);
    ~InProcessMessenger() override;

    BinaryMessenger& hostSide();
    BinaryMessenger& appSide();

private:
    class Endpoint;
    std::unique_ptr<Endpoint> _host;
    std::unique_ptr<Endpoint> _app;
};

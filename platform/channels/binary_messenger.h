#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Carries binary messages between the application code and the host over
// named channels. Each message gets at most one reply (an empty reply means
// no handler answered).
class BinaryMessenger {
public:
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString& channel, const QByteArray& message, Reply onReply) = 0;
    virtual void setMessageHandler(const QString& channel, Handler handler) = 0;
};

/*
 * Gives callers the installed messenger, or a stand-alone one that answers with empty bytes and
 * ignores handlers.
 */
#include "core/host_messenger.h"

#include <QTimer>

namespace {

class UnconnectedMessenger : public BinaryMessenger {
public:
    void send(const QString&, const QByteArray&, Reply onReply) override
    {
        // Replying from the event loop means the callback does not run inside send().
        if (onReply)
            QTimer::singleShot(0, [onReply]() { onReply(QByteArray()); });
    }
    void setMessageHandler(const QString&, Handler) override {}
};

BinaryMessenger* g_messenger = nullptr;

} // namespace

BinaryMessenger* HostMessenger::get()
{
    static UnconnectedMessenger unconnected;
    return g_messenger ? g_messenger : &unconnected;
}

void HostMessenger::install(BinaryMessenger* messenger)
{
    g_messenger = messenger;
}

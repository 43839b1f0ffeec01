#include "utils/desktop_window.h"

#include "channels/host_channel_names.h"
#include "channels/method_channel.h"
#include "core/host_messenger.h"

#include <QDebug>

namespace DesktopWindow {

QCoro::Task<void> toggleFullScreen()
{
    try {
        const MethodChannel channel(HostMessenger::get(), QString::fromLatin1(HostChannelNames::window));
        // A host that never answers must not keep this waiting for ever.
        auto calling = channel.invoke(QStringLiteral("toggleFullScreen"), {}, 5000);
        const MethodResponse r = co_await calling;
        if (!r.isSuccess())
            qDebug().noquote() << "[Player] full screen not toggled:" << (r.isError() ? r.errorCode : QStringLiteral("not implemented"));
    } catch (...) {
    }
}

} // namespace DesktopWindow

/*
 * Each installer builds a short-lived channel object and gives it a handler; the messenger keeps
 * that handler under the channel's name, so calls are still answered after the installer has
 * returned.
 */
#include "host_channels.h"

#include "channels/host_channel_names.h"
#include "channels/method_channel.h"

#include <QPointer>

void installDeviceIdChannel(BinaryMessenger& messenger, DeviceIdChannelSources sources)
{
    MethodChannel channel(&messenger, QString::fromLatin1(HostChannelNames::deviceId));
    channel.setMethodCallHandler([sources = std::move(sources)](const MethodCall& call, const MethodResult& result) {
        // Both device answers are worked out anew on each call; without a `facts` function the
        // profile is built from default facts.
        if (call.method == QLatin1String("getDeviceProfile"))
            result.success(QVariant::fromValue(OlvoMacDevice::profile(sources.facts ? sources.facts() : DeviceFacts())));
        else if (call.method == QLatin1String("getStableDeviceId"))
            result.success(QVariant::fromValue(OlvoMacDeviceId::get(sources.identity)));
        else if (call.method == QLatin1String("hasFirebaseConfig"))
            result.success(false);
        else
            result.notImplemented();
    });
}

void installWindowChannel(BinaryMessenger& messenger, QWindow* window)
{
    MethodChannel channel(&messenger, QString::fromLatin1(HostChannelNames::window));
    QPointer<QWindow> weak(window);
    channel.setMethodCallHandler([weak](const MethodCall& call, const MethodResult& result) {
        QWindow* w = weak.data(); // strong for this call only
        if (call.method == QLatin1String("toggleFullScreen")) {
            // The exclusive or flips the full-screen bit alone: a maximized window becomes
            // maximized and full screen, and a second call leaves it maximized.
            if (w)
                w->setWindowStates(w->windowStates() ^ Qt::WindowFullScreen);
            result.success(true);
        } else if (call.method == QLatin1String("isFullScreen")) {
            // Once the window is gone this answers false, not an error.
            result.success(bool(w && (w->windowStates() & Qt::WindowFullScreen)));
        } else {
            result.notImplemented();
        }
    });
}

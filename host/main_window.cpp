#include "main_window.h"

#include "device_identity.h"
#include "host_channels.h"
#include "plugin_registry.h"
#include "window_geometry.h"

#include <QGuiApplication>
#include <QScreen>

std::optional<QRectF> MainWindow::mainScreenVisibleFrame()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return QRectF(screen->availableGeometry());
    return std::nullopt;
}

void MainWindow::setUp(BinaryMessenger& hostMessenger, PluginRegistry& plugins)
{
    const QRectF frame = MainWindowGeometry::frameFor(mainScreenVisibleFrame());
    setGeometry(QRect(frame.topLeft().toPoint(), frame.size().toSize()));
    setMinimumSize(QSize(MainWindowGeometry::minimumWidth, MainWindowGeometry::minimumHeight));
    setTitle(QStringLiteral("OlvoPlayer"));

    registerGeneratedPlugins(plugins);

    static FileSecretItemStore store(FileSecretItemStore::defaultRoot());
    installDeviceIdChannel(hostMessenger, DeviceIdChannelSources{OlvoMacDeviceId::systemSources(&store), [] { return DeviceFacts::fromSystem(); }});
    installWindowChannel(hostMessenger, this);
}

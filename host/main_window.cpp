/*
 * Prepares the window in one pass that `main` runs before it starts the engine, so the plug-in
 * names are recorded and both host channels have their handlers before the application library is
 * started.
 */
#include "main_window.h"

#include "device_identity.h"
#include "host_channels.h"
#include "plugin_registry.h"
#include "window_geometry.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <memory>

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
    // A line for each new size the window takes.
    const auto logSize = [this, logged = std::make_shared<QSize>()] {
        // A resize that changes both sides fires two signals; the second finds the size already
        // logged. The two connections hold copies of this lambda, so the last size sits behind a
        // shared pointer.
        if (size() == *logged)
            return;
        *logged = size();
        qDebug().noquote().nospace() << "[Window] size " << width() << 'x' << height();
    };
    connect(this, &QWindow::widthChanged, this, logSize);
    connect(this, &QWindow::heightChanged, this, logSize);

    registerGeneratedPlugins(plugins);

    // Static because the sources receive its address and the handler that holds them outlives this
    // call.
    static FileSecretItemStore store(FileSecretItemStore::defaultRoot());
    installDeviceIdChannel(hostMessenger, DeviceIdChannelSources{OlvoMacDeviceId::systemSources(&store), [] { return DeviceFacts::fromSystem(); }});
    installWindowChannel(hostMessenger, this);
}

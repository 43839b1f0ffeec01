/*
 * Checks the main window's placement and the two method channels that the host answers for the
 * app. The channel tests share one path: a handler is installed on the host side of an in-process
 * messenger, a call goes in from the app side, and the decoded response is compared. The handler
 * therefore has to be installed before the first call. The geometry test needs no window, while
 * the last test runs the whole set-up and expects the same placement and channels from it.
 */
#include "host_channels.h"
#include "main_window.h"
#include "plugin_registry.h"
#include "window_geometry.h"

#include "channels/host_channel_names.h"
#include "channels/method_channel.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QWindow>

namespace {

// Sends from the app side, so the handlers under test must sit on the host side of the same
// messenger. Without `args` the method gets an invalid QVariant.
MethodResponse call(InProcessMessenger& m, const char* channel, const QString& method, const QVariant& args = {})
{
    return olvotest::run(MethodChannel(&m.appSide(), QString::fromLatin1(channel)).invoke(method, args, 2000));
}

} // namespace

TEST(MainWindowGeometry, CentresOnTheVisibleFrame)
{
    struct Case {
        std::optional<QRectF> visible;
        QPointF origin;
    };
    // The origin is the visible area's corner plus half of what the 1280x820 frame leaves free: 25
    // + (1055 - 820) / 2 = 142.5 in the first case, 1920 + (2560 - 1280) / 2 = 2560 in the last.
    // With no visible area the frame sits at 0,0.
    for (const Case& c : {Case{QRectF(0, 25, 1920, 1055), QPointF(320, 142.5)},
                          Case{std::nullopt, QPointF(0, 0)},
                          Case{QRectF(0, 0, 1024, 600), QPointF(-128, -110)}, // reaches past a small screen, unclamped
                          Case{QRectF(1920, 0, 2560, 1440), QPointF(2560, 310)}}) {
        const QRectF frame = MainWindowGeometry::frameFor(c.visible);
        EXPECT_EQ(frame.topLeft(), c.origin);
        EXPECT_EQ(frame.size(), QSizeF(1280, 820));
    }
}

TEST(DeviceIdChannel, AnswersByMethodName)
{
    InProcessMessenger messenger;
    DeviceIdChannelSources sources;
    sources.identity.platformUUID = [] { return std::optional<QString>(QStringLiteral("hw-id")); };
    sources.facts = [] {
        DeviceFacts f;
        // The cast comes before the shift because 8 << 30 does not fit a 32-bit int. The profile
        // reports these 8 GiB in units of 1024 * 1024 bytes, hence 8192.
        f.physicalMemoryBytes = qint64(8) << 30;
        f.kernelRelease = QStringLiteral("6.1.0");
        return f;
    };
    installDeviceIdChannel(messenger.hostSide(), sources);

    const MethodResponse id = call(messenger, HostChannelNames::deviceId, QStringLiteral("getStableDeviceId"));
    ASSERT_TRUE(id.isSuccess());
    EXPECT_EQ(id.result.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("hw-id"));
    EXPECT_EQ(id.result.toMap().value(QStringLiteral("source")).toString(), QStringLiteral("hardware"));

    // The stray string argument must not change the answer.
    const MethodResponse profile = call(messenger, HostChannelNames::deviceId, QStringLiteral("getDeviceProfile"), QStringLiteral("ignored"));
    ASSERT_TRUE(profile.isSuccess());
    EXPECT_EQ(profile.result.toMap().value(QStringLiteral("totalMemMb")).toInt(), 8192);
    // The map has nine entries although only two facts are set, so a field added to the profile
    // changes this number.
    EXPECT_EQ(profile.result.toMap().size(), 9);

    const MethodResponse firebase = call(messenger, HostChannelNames::deviceId, QStringLiteral("hasFirebaseConfig"));
    ASSERT_TRUE(firebase.isSuccess());
    EXPECT_EQ(firebase.result, QVariant(false));

    // Names match exactly: the lower-case spelling and the empty name are not implemented, and
    // neither is a method that comes with well-formed arguments.
    for (const char* method : {"getDisplayInfo", "setTestFlags", "getstabledeviceid", ""}) {
        const QVariant args = QString::fromLatin1(method) == QLatin1String("setTestFlags")
            ? QVariant(QVariantMap{{QStringLiteral("surfaceTexture"), false}, {QStringLiteral("verbose"), false}})
            : QVariant();
        EXPECT_TRUE(call(messenger, HostChannelNames::deviceId, QString::fromLatin1(method), args).isNotImplemented()) << method;
    }
}

TEST(WindowChannel, TogglesAndReportsFullScreen)
{
    InProcessMessenger messenger;
    // On the heap because the test deletes it midway while the channel's handler stays installed.
    auto* window = new QWindow;
    window->resize(640, 400);
    window->show();
    installWindowChannel(messenger.hostSide(), window);

    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("isFullScreen")).result, QVariant(false));
    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("toggleFullScreen")).result, QVariant(true));
    EXPECT_TRUE(window->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("isFullScreen")).result, QVariant(true));
    // The answer is true on the way out of full screen too, so it does not tell the new state;
    // isFullScreen does.
    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("toggleFullScreen")).result, QVariant(true));
    EXPECT_FALSE(window->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("isFullScreen")).result, QVariant(false));
    EXPECT_TRUE(call(messenger, HostChannelNames::window, QStringLiteral("minimize")).isNotImplemented());

    // Once the window is gone: toggle still answers true, and nothing is full screen.
    delete window;
    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("toggleFullScreen")).result, QVariant(true));
    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("isFullScreen")).result, QVariant(false));
}

TEST(MainWindow, SetUpPlacesTheWindowAndInstallsBothChannels)
{
    // Declared first and so destroyed last, after the registry that was given a pointer to its
    // host side.
    InProcessMessenger messenger;
    MainWindow window;
    PluginRegistry plugins(&messenger.hostSide());
    window.setUp(messenger.hostSide(), plugins);

    EXPECT_EQ(window.title(), QStringLiteral("OlvoPlayer"));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 640));
    EXPECT_EQ(window.size(), QSize(1280, 820));
    const QRectF expected = MainWindowGeometry::frameFor(MainWindow::mainScreenVisibleFrame());
    // A window's position is in whole pixels, so the expected corner, which can end in .5, is
    // rounded first.
    EXPECT_EQ(window.position(), expected.topLeft().toPoint());
    EXPECT_EQ(plugins.registered(), generatedPluginNames());

    EXPECT_EQ(call(messenger, HostChannelNames::window, QStringLiteral("isFullScreen")).result, QVariant(false));
    EXPECT_EQ(call(messenger, HostChannelNames::deviceId, QStringLiteral("hasFirebaseConfig")).result, QVariant(false));
}

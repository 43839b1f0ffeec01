// The application's host bridge against the host's real channel handlers,
// over an in-process messenger: what runs inside Vantu_Player.
#include "core/channel_host_bridge.h"
#include "host_channels.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(ChannelHostBridge, ReachesTheHostHandlers)
{
    BinaryMessenger::Reply held; // outlives the messenger
    InProcessMessenger messenger;
    DeviceIdChannelSources sources;
    // The test sets a hardware id and no item store, which is why the source expected below is
    // hardware.
    sources.identity.platformUUID = [] { return std::optional<QString>(QStringLiteral("machine-9")); };
    sources.facts = [] {
        DeviceFacts f;
        // The cast comes before the shift because 4 << 30 does not fit a 32-bit int. The
        // 4294967296 bytes are reported as 4096 in totalMemMb.
        f.physicalMemoryBytes = qint64(4) << 30;
        f.kernelRelease = QStringLiteral("6.12.1");
        return f;
    };
    // The handlers go onto the host side before the first bridge call, so each request finds them
    // in place.
    installDeviceIdChannel(messenger.hostSide(), sources);
    ChannelHostBridge bridge(&messenger.appSide());

    const HostReply id = olvotest::run(bridge.getStableDeviceId(3000));
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.value.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("machine-9"));
    EXPECT_EQ(id.value.toMap().value(QStringLiteral("source")).toString(), QStringLiteral("hardware"));

    const HostReply profile = olvotest::run(bridge.getDeviceProfile(2000));
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(profile.value.toMap().value(QStringLiteral("totalMemMb")).toInt(), 4096);
    // Only the first two numbers of the release are kept: 6.12.1 becomes 6.12.
    EXPECT_EQ(profile.value.toMap().value(QStringLiteral("osRelease")).toString(), QStringLiteral("6.12"));

    // Only the device id channel is installed, and these two calls must end as notImplemented, not
    // as a timeout.
    EXPECT_EQ(olvotest::run(bridge.getDisplayInfo(2000)).status, HostReply::Status::notImplemented);
    EXPECT_EQ(olvotest::run(bridge.setTestFlags({{QStringLiteral("verbose"), false}}, 3000)).status, HostReply::Status::notImplemented);

    // A host that holds its answer: the caller's bound ends the wait.
    messenger.hostSide().setMessageHandler(QStringLiteral("app.olvoplayer.tv/device_id"), [&held](const QByteArray&, BinaryMessenger::Reply reply) { held = reply; });
    // The handler stores the reply without calling it, so no answer arrives and the bound of 100
    // has to end the wait.
    EXPECT_EQ(olvotest::run(bridge.getStableDeviceId(100)).status, HostReply::Status::timedOut);
}

#include "core/device_id_channel.h"
#include "services/mac_service.h"
#include "services/prefs.h"
#include "support/fake_host_bridge.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using olvotest::run;

namespace {
QVariantMap idReply(const QVariant& id, const QVariant& source = {})
{
    QVariantMap m;
    if (id.isValid())
        m.insert("id", id);
    if (source.isValid())
        m.insert("source", source);
    return m;
}
const QRegularExpression kGenerated(QStringLiteral("^VN(:[0-9A-F]{2}){5}$"));

// Runs the event loop until a call queued now has run: whatever was queued
// before it has run too.
void runQueued()
{
    QObject context;
    bool ran = false;
    QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(olvotest::waitUntil([&] { return ran; }));
}
}

TEST(DeviceIdChannel, ReadsOnlyANonEmptyTextId)
{
    struct Case {
        const char* label;
        HostReply reply;
        std::optional<StableDeviceId> expected;
    };
    const QList<Case> cases = {
        {"id and source", HostReply::success(idReply("ABC-1", "keychain")), StableDeviceId{"ABC-1", "keychain"}},
        {"missing source", HostReply::success(idReply("ABC-1")), StableDeviceId{"ABC-1", "unknown"}},
        {"source not text", HostReply::success(idReply("ABC-1", 5)), StableDeviceId{"ABC-1", "unknown"}},
        {"empty id (host has none)", HostReply::success(idReply("", "none")), std::nullopt},
        {"id not text", HostReply::success(idReply(42, "hardware")), std::nullopt},
        {"not a map", HostReply::success(QVariant("ABC")), std::nullopt},
        {"host error", HostReply::failure("boom"), std::nullopt},
        {"not implemented", HostReply::notImplemented(), std::nullopt},
    };
    for (const Case& c : cases) {
        FakeHostBridge host;
        host.set("getStableDeviceId", c.reply);
        EXPECT_EQ(run(DeviceIdChannel::getStableDeviceId(&host)), c.expected) << c.label;
    }
}

TEST(DeviceIdChannel, GivesUpWhenTheHostIsSilentAndIgnoresItsLateAnswer)
{
    // The host holds its answer until after the bound has fired: the call
    // ends with none and the late answer changes nothing.
    FakeHostBridge host;
    host.set("getStableDeviceId", HostReply::success(idReply("late")), -1);
    EXPECT_EQ(run(DeviceIdChannel::getStableDeviceId(&host)), std::nullopt);
    // The answer was still held when the call gave up: it ended on its bound.
    EXPECT_EQ(host.releaseHeld("getStableDeviceId"), 1);
    EXPECT_EQ(host.calls("getStableDeviceId"), 1);
}

class MacServiceTest : public ::testing::Test {
protected:
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    FakeHostBridge host;
};

TEST_F(MacServiceTest, DerivesTheIdentityFromTheStableIdAndStoresIt)
{
    host.set("getStableDeviceId", HostReply::success(idReply("0F1E2D3C-AAAA-BBBB-CCCC-123456789ABC", "keychain")));
    MacService svc(&prefs, &host);
    const QString mac = run(svc.getMacAddress());

    // First ten hex digits of SHA-256("macos:" + id), upper case, in pairs.
    const QByteArray digest = QCryptographicHash::hash("macos:0F1E2D3C-AAAA-BBBB-CCCC-123456789ABC", QCryptographicHash::Sha256);
    const QString hex = QString::fromLatin1(digest.toHex().left(10)).toUpper();
    EXPECT_EQ(mac, QStringLiteral("VN:%1:%2:%3:%4:%5").arg(hex.mid(0, 2), hex.mid(2, 2), hex.mid(4, 2), hex.mid(6, 2), hex.mid(8, 2)));
    EXPECT_TRUE(kGenerated.match(mac).hasMatch());
    EXPECT_EQ(prefs.getString("mac_address"), mac);

    // Stable: same id on another install gives the same identity; memory
    // answers later calls without asking the host again.
    EXPECT_EQ(run(svc.getMacAddress()), mac);
    EXPECT_EQ(host.calls("getStableDeviceId"), 1);
    EXPECT_EQ(MacService::fromStableId("0F1E2D3C-AAAA-BBBB-CCCC-123456789ABC"), mac);
    EXPECT_NE(MacService::fromStableId("0F1E2D3C-AAAA-BBBB-CCCC-123456789ABD"), mac);
}

TEST_F(MacServiceTest, AValidStoredIdentityWinsAndAnInvalidOneIsReplaced)
{
    host.set("getStableDeviceId", HostReply::success(idReply("host-id", "hardware")));
    prefs.setString("mac_address", "VN:AB:12:ZZ:09:Q1"); // digits and capitals: valid
    {
        MacService svc(&prefs, &host);
        EXPECT_EQ(run(svc.getMacAddress()), "VN:AB:12:ZZ:09:Q1");
        EXPECT_EQ(host.calls("getStableDeviceId"), 0);
    }
    for (const char* bad : {"vn:ab:12:cd:09:ef", "VN:AB:12:CD:09", "VN-AB-12-CD-09-EF", "VN:AB:12:CD:09:EF:00", "", "XX:AB:12:CD:09:EF"}) {
        prefs.setString("mac_address", bad);
        MacService svc(&prefs, &host);
        EXPECT_EQ(run(svc.getMacAddress()), MacService::fromStableId("host-id")) << bad;
        EXPECT_EQ(prefs.getString("mac_address"), MacService::fromStableId("host-id"));
    }
    prefs.setInt("mac_address", 5); // wrong type counts as none
    MacService svc(&prefs, &host);
    EXPECT_EQ(run(svc.getMacAddress()), MacService::fromStableId("host-id"));
}

TEST_F(MacServiceTest, SlowOrEmptyHostGivesARandomIdentityThatIsKept)
{
    host.set("getStableDeviceId", HostReply::success(idReply("too-late")), -1);
    MacService svc(&prefs, &host);
    // Two callers at once share one lookup.
    QString a, b;
    auto first = [&]() -> QCoro::Task<void> { a = co_await svc.getMacAddress(); };
    auto second = [&]() -> QCoro::Task<void> { b = co_await svc.getMacAddress(); };
    auto t1 = first();
    auto t2 = second();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !a.isEmpty() && !b.isEmpty(); }, 60000));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(kGenerated.match(a).hasMatch());
    EXPECT_NE(a, MacService::fromStableId("too-late"));
    // The host's answer arrives only now, after the bound: it is ignored.
    EXPECT_EQ(host.releaseHeld("getStableDeviceId"), 1);
    runQueued();
    EXPECT_EQ(run(svc.getMacAddress()), a);
    EXPECT_EQ(host.calls("getStableDeviceId"), 1);
    EXPECT_EQ(prefs.getString("mac_address"), a);

    // The next run reads it back instead of asking.
    MacService again(&prefs, &host);
    EXPECT_EQ(run(again.getMacAddress()), a);
    EXPECT_EQ(host.calls("getStableDeviceId"), 1);

    // A host without an id also gets a random one; two random ones differ.
    Prefs other(dir.file("other.json"));
    FakeHostBridge none;
    none.set("getStableDeviceId", HostReply::success(idReply("", "none")));
    MacService fresh(&other, &none);
    const QString r = run(fresh.getMacAddress());
    EXPECT_TRUE(kGenerated.match(r).hasMatch());
    EXPECT_NE(r, a);
}

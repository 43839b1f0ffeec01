// The diagnostics line: its fields and cleaning, the shared flush timer,
// and the flush's limits (same line, 15 minutes unless the clock went
// back, eight a day, a damaged record, crash reports off) against the
// sample backend and a loopback server that answers 201 or 500.
#include "fixture/fixture_server.h"
#include "fixture/sample_backend.h"
#include "services/crash/crash_reporter.h"
#include "services/device_diagnostics.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using olvotest::run;

namespace {

// DeviceDiagnostics is a single instance shared by the whole process, so the fixture resets it
// before and after every test and gives it this test's own prefs, server and clock.
class DiagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        ASSERT_TRUE(server.listen());
        SampleBackendOptions o;
        o.appKey = QStringLiteral("diag-key");
        installSampleBackend(server, o, controls);
        prefs.setString(QStringLiteral("mac_address"), QStringLiteral("VN:01:02:03:04:05"));
        d().reset();
        DeviceDiagnostics::Deps deps;
        deps.prefs = &prefs;
        deps.http = &http;
        deps.crash = &crash;
        // Read from the member at call time, so the address can be set after setDeps and a test
        // can later point it at another server.
        deps.endpoint = [this] { return endpoint; };
        deps.appKey = [] { return QStringLiteral("diag-key"); };
        deps.screen = [] { return std::optional<QSize>(QSize(2560, 1440)); };
        deps.tier = [] { return QStringLiteral("high"); };
        deps.profileMatched = [] { return false; };
        d().setDeps(deps);
        endpoint = server.url(QStringLiteral("/functions/v1/device-info"));
    }
    void TearDown() override
    {
        // The instance outlives the fixture while its dependencies point at fixture members, so it
        // is reset, and the clock uninstalled, while those members still exist.
        d().reset();
        Clock::install(nullptr);
    }
    static DeviceDiagnostics& d() { return DeviceDiagnostics::instance(); }
    // The record of the last send: four fields separated by "|", the last being the number of
    // sends that day. It is empty until a send has succeeded.
    QString sentRecord() const { return prefs.stringOr(QString::fromLatin1(DeviceDiagnostics::kSentKey), QString()); }

    ManualClock clock{1'772'366'400'000LL}; // 2026-03-01 12:00 UTC
    olvotest::TempDir dir;
    Prefs prefs{dir.path() + QStringLiteral("/prefs.json")};
    CrashReporter crash{&prefs};
    HttpClient http;
    FixtureServer server;
    std::shared_ptr<SampleBackendControls> controls = std::make_shared<SampleBackendControls>();
    QUrl endpoint;
};

} // namespace

TEST_F(DiagTest, TheLineItsTokensAndTheSharedTimer)
{
    d().noteRoute(QStringLiteral("mpv"), true, QStringLiteral("not-android"));
    // A route not noted yet shows as "-", and an unknown screen size drops the whole res field
    // instead of leaving it empty.
    EXPECT_EQ(d().compose(QSize(2560, 1440)), QStringLiteral("v=1.0.0;e=l:mpv/not-android,v:-;r=copy;pf=0;res=2560x1440;ram=high"));
    EXPECT_EQ(d().compose(std::nullopt), QStringLiteral("v=1.0.0;e=l:mpv/not-android,v:-;r=copy;pf=0;ram=high"));

    d().scheduleStartSnapshot();
    EXPECT_EQ(d().pendingFlushMs(), 90'000);
    // Notes replace the start snapshot's timer; a burst keeps one 20 s timer.
    for (const char* reason : {"codec", "stall", "has space"})
        d().noteFallback(QString::fromLatin1(reason));
    EXPECT_EQ(d().pendingFlushMs(), 20'000);
    d().noteCatalog(QString(41, QLatin1Char('x')));
    const QString line = d().compose(std::nullopt);
    // The blank in "has space" and the length of 41 characters make both values unfit, so each
    // becomes "-". The fallback still counts, which gives 3.
    EXPECT_TRUE(line.endsWith(QStringLiteral(";fb=3/-;c=-"))) << line.toStdString();

    // An overlong route name must not push the line past its limit.
    d().noteRoute(QString(200, QLatin1Char('a')), false, QStringLiteral("r"));
    d().noteCatalog(QStringLiteral("timeout"));
    EXPECT_LE(d().compose(QSize(1, 1)).size(), DeviceDiagnostics::kMaxLine);
}

TEST_F(DiagTest, FlushLimitsAgainstTheSampleBackend)
{
    ASSERT_TRUE(run(d().flush()));
    EXPECT_EQ(controls->deviceInfoCalls.load(), 1);
    {
        std::lock_guard<std::mutex> lock(controls->mutex);
        EXPECT_EQ(controls->lastDeviceInfo.value(QStringLiteral("mac")).toString(), QStringLiteral("VN:01:02:03:04:05"));
        const QString diag = controls->lastDeviceInfo.value(QStringLiteral("diag")).toString();
        EXPECT_TRUE(diag.startsWith(QStringLiteral("v=1.0.0;"))) << diag.toStdString();
        EXPECT_FALSE(diag.contains(QStringLiteral("http"))) << "no stream URL or login in the line";
    }
    const QStringList rec = sentRecord().split(QLatin1Char('|'));
    ASSERT_EQ(rec.size(), 4);
    // The first send of the day.
    EXPECT_EQ(rec[3], QStringLiteral("1"));

    // The same line is never sent again, even days later.
    clock.advance(3 * 86'400'000LL);
    EXPECT_FALSE(run(d().flush()));
    EXPECT_EQ(controls->deviceInfoCalls.load(), 1);

    // A changed line 10 minutes after a send waits; at 16 minutes it goes.
    d().noteCatalog(QStringLiteral("e1"));
    ASSERT_TRUE(run(d().flush()));
    d().noteCatalog(QStringLiteral("e2"));
    clock.advance(10 * 60'000);
    EXPECT_FALSE(run(d().flush()));
    // 10 + 6 = 16 minutes since e1 went out. The refused attempt in between did not restart the
    // wait, or only 6 minutes would count.
    clock.advance(6 * 60'000);
    EXPECT_TRUE(run(d().flush()));
    EXPECT_EQ(controls->deviceInfoCalls.load(), 3);

    // The clock set back before the last send: the 15-minute rule does not hold.
    d().noteCatalog(QStringLiteral("e3"));
    // An hour back puts the last send in the future. The negative gap must not be taken for less
    // than 15 minutes, or nothing would go out until the clock caught up.
    clock.setNow(clock.nowMs() - 3'600'000);
    EXPECT_TRUE(run(d().flush()));
}

TEST_F(DiagTest, EightADayADamagedRecordAndCrashReportsOff)
{
    // Noon local time, so the 15-minute steps stay within one day.
    clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toMSecsSinceEpoch());
    for (int i = 0; i < 8; ++i) {
        d().noteCatalog(QStringLiteral("c%1").arg(i));
        EXPECT_TRUE(run(d().flush())) << i;
        // Sixteen minutes clear the 15-minute rule each time. The eight sends run from 08:00 to
        // 09:52 and the ninth try comes at 10:08, so only the daily limit can stop it.
        clock.advance(16 * 60'000);
    }
    d().noteCatalog(QStringLiteral("c9"));
    EXPECT_FALSE(run(d().flush())) << "the ninth of the day";
    clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(8, 0)).toMSecsSinceEpoch());
    EXPECT_TRUE(run(d().flush())) << "a new day counts from 0";

    // A damaged record (three fields) imposes no limit.
    prefs.setString(QString::fromLatin1(DeviceDiagnostics::kSentKey), QStringLiteral("x|y|z"));
    d().noteCatalog(QStringLiteral("d1"));
    EXPECT_TRUE(run(d().flush()));

    const int before = controls->deviceInfoCalls.load();
    crash.setUserEnabled(false);
    d().noteCatalog(QStringLiteral("off"));
    // A new line and a full day later: no other limit applies, so the refusal comes from the
    // switch alone.
    clock.advance(86'400'000);
    EXPECT_FALSE(run(d().flush()));
    EXPECT_EQ(controls->deviceInfoCalls.load(), before) << "crash reports off: nothing is sent";
}

TEST_F(DiagTest, OnlyStatus200Counts)
{
    FixtureServer other;
    ASSERT_TRUE(other.listen());
    int calls = 0;
    // Captured by reference, so changing it changes the server's next answer.
    int status = 201;
    other.route("POST", QStringLiteral("/functions/v1/device-info"), [&](const FixtureRequest& req) {
        ++calls;
        EXPECT_EQ(req.header("apikey"), QByteArray("diag-key"));
        return FixtureResponse::json("{}", status);
    });
    endpoint = other.url(QStringLiteral("/functions/v1/device-info"));
    EXPECT_FALSE(run(d().flush()));
    // Even a 201 leaves no record. That is why the same line may go out again at once, without the
    // clock moving, until a 200 is received.
    EXPECT_TRUE(sentRecord().isEmpty());
    status = 500;
    EXPECT_FALSE(run(d().flush()));
    EXPECT_TRUE(sentRecord().isEmpty());
    status = 200;
    EXPECT_TRUE(run(d().flush())) << "failures are retried later";
    EXPECT_EQ(calls, 3);
    // No device identity: nothing is posted.
    prefs.setString(QStringLiteral("mac_address"), QString());
    d().noteCatalog(QStringLiteral("nomac"));
    // With a changed line and a day gone by, the empty address is the only reason left not to
    // send.
    clock.advance(86'400'000);
    EXPECT_FALSE(run(d().flush()));
    EXPECT_EQ(calls, 3);
}

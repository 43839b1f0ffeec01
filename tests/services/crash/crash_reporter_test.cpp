/*
 * Runs the crash reporter against a sink that only records what it is given, with a clock moved by
 * hand, so that time windows and run totals can be checked to the millisecond. A reporter holds
 * back until startAfterFirstFrame reads the stored setting; from then on events, keys and
 * breadcrumbs either reach the recorded state or are dropped. The last two tests leave the
 * reporter out and drive the JSON-lines sink on real files, one of them in a child process that
 * dies from a signal.
 */
#include "services/crash/crash_reporter.h"
#include "services/crash/crash_sink.h"
#include "services/prefs.h"
#include "support/recording_crash_sink.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>

class CrashReporterTest : public ::testing::Test {
protected:
    // Called by each test rather than by a SetUp, so that a test can write the preference before
    // the reporter exists. The sink object belongs to the reporter, while what it records lands in
    // the fixture's state and stays readable.
    CrashReporter* make()
    {
        reporter = std::make_unique<CrashReporter>(&prefs, &clock, std::make_unique<RecordingCrashSink>(&sink));
        return reporter.get();
    }
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ManualClock clock;
    RecordingCrashSink::State sink;
    // Declared last so that it is destroyed first: it holds pointers to the preferences, the clock
    // and the recorded state above.
    std::unique_ptr<CrashReporter> reporter;
};

TEST_F(CrashReporterTest, NothingLeavesBeforeTheFirstFrameAndSettingDefaultsOn)
{
    CrashReporter& r = *make();
    EXPECT_EQ(r.setting(), CrashReporter::Setting::unknown);
    // Held back, not lost: the same event shows up in the sink once the start has found the
    // setting on.
    r.nonFatal("auth_failure", {{"code", 401}});
    EXPECT_TRUE(r.setKey("engine", "fast"));
    r.breadcrumb("early");
    EXPECT_EQ(sink.initialised, 0);
    EXPECT_TRUE(sink.errors.isEmpty());

    r.startAfterFirstFrame();
    EXPECT_EQ(r.setting(), CrashReporter::Setting::on);
    EXPECT_EQ(sink.initialised, 1);
    EXPECT_TRUE(sink.collecting);
    EXPECT_EQ(sink.errors, QStringList({"OlvoEvent: auth_failure code=401"}));
    ASSERT_EQ(sink.keys.size(), 1);
    EXPECT_EQ(sink.keys[0].first, "engine");
    EXPECT_TRUE(sink.logs.isEmpty()); // breadcrumbs are not kept for later
}

TEST_F(CrashReporterTest, NonFatalLimitsAndMessageForm)
{
    CrashReporter& r = *make();
    r.startAfterFirstFrame();

    // Eleven details go in. The upper-case name and the two non-finite numbers are dropped and do
    // not count towards the limit; of the eight left, the first six are kept in their given order,
    // so d and e fall away.
    r.nonFatal("player_fallback", {{"why", 3}, {"vod", 1}, {"Bad", 1}, {"ratio", 0.25},
                                   {"inf", std::numeric_limits<double>::infinity()},
                                   {"nan", std::numeric_limits<double>::quiet_NaN()},
                                   {"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_EQ(sink.errors[0], "OlvoEvent: player_fallback why=3 vod=1 ratio=0.25 a=1 b=2 c=3");
    EXPECT_FALSE(sink.fatal[0]);

    // An event name outside the known set is ignored, so the count stays at one.
    r.nonFatal("made_up_event");
    r.nonFatal("player_fallback"); // within 60 s
    EXPECT_EQ(sink.errors.size(), 1);
    clock.advance(59'999);
    r.nonFatal("player_fallback");
    EXPECT_EQ(sink.errors.size(), 1);
    // Completes 60,000 ms since the first report. The window is closed at 59,999 and open at
    // exactly 60,000, and the refused attempts in between did not restart it.
    clock.advance(1);
    r.nonFatal("player_fallback");
    EXPECT_EQ(sink.errors.size(), 2);
    EXPECT_EQ(sink.errors[1], "OlvoEvent: player_fallback");

    // 20 per run in all.
    const QStringList names = {"codec_failure", "auth_failure", "sync_paused", "catalog_load_failure", "connection_check_bad"};
    // Steps of 61 s keep the per-event window out of play, so only the run total can stop a
    // report. Two were recorded above, which leaves room for 18 of these 40.
    for (int i = 0; i < 40; ++i) {
        clock.advance(61'000);
        r.nonFatal(names[i % names.size()], {{"i", double(i)}});
    }
    EXPECT_EQ(sink.errors.size(), 20);
}

TEST_F(CrashReporterTest, OffDropsEverythingAndDeletesUnsentReports)
{
    prefs.setBool("crash_reports_enabled_v1", false);
    CrashReporter& r = *make();
    // Sent while the setting is still unknown. The start then finds it off, and the waiting event
    // is discarded instead of being kept for a later opt-in.
    r.nonFatal("auth_failure");
    r.startAfterFirstFrame();
    EXPECT_EQ(r.setting(), CrashReporter::Setting::off);
    r.nonFatal("codec_failure");
    r.breadcrumb("x");
    EXPECT_TRUE(r.setKey("fallback_used", true)); // accepted, kept, not sent
    EXPECT_EQ(sink.initialised, 0);
    EXPECT_TRUE(sink.errors.isEmpty());
    EXPECT_TRUE(sink.logs.isEmpty());
    EXPECT_TRUE(sink.keys.isEmpty());

    // Opting in stores the choice, initialises the sink for the first time and hands over the key
    // set while reporting was off. Keys describe the present state, so they survive; events do
    // not.
    r.setUserEnabled(true);
    EXPECT_EQ(prefs.getBool("crash_reports_enabled_v1"), true);
    EXPECT_EQ(sink.initialised, 1);
    EXPECT_TRUE(sink.errors.isEmpty()); // nothing recorded while off comes back
    ASSERT_EQ(sink.keys.size(), 1);

    r.nonFatal("sync_paused");
    EXPECT_EQ(sink.errors.size(), 1);
    r.setUserEnabled(false);
    EXPECT_FALSE(sink.collecting);
    EXPECT_EQ(sink.deletes, 1);
    // Well past the 60 s window, so the missing second report can only be due to the setting.
    clock.advance(120'000);
    r.nonFatal("sync_paused");
    EXPECT_EQ(sink.errors.size(), 1);
}

TEST_F(CrashReporterTest, KeyAllowList)
{
    CrashReporter& r = *make();
    r.startAfterFirstFrame();
    struct Case {
        const char* key;
        QVariant value;
        bool accepted;
    };
    // The key must be known and the value must fit that key in type and content: engine takes
    // certain words but no bool, fallback_used takes a bool but no text, and locale takes "de" but
    // not "de_DE".
    const QList<Case> cases = {
        {"engine", "compat", true},     {"engine", "fast", true},        {"engine", "mpv", false},
        {"engine", true, false},        {"fallback_used", true, true},   {"fallback_used", "yes", false},
        {"cloudsync_paired", false, true}, {"sync_paused", true, true},  {"locale", "de", true},
        {"locale", "de_DE", false},     {"locale", "VN:3F:A2:09:C4:7E", false}, {"mac", "VN:3F:A2:09:C4:7E", false},
        {"playlist_url", "http://x", false}, {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.setKey(c.key, c.value), c.accepted) << c.key << " " << qPrintable(c.value.toString());
    // Looks at what reached the sink as well, since a refusal by return value alone would not
    // prove that nothing was passed on.
    for (const auto& [k, v] : sink.keys)
        EXPECT_NE(k, "mac");
}

TEST_F(CrashReporterTest, BreadcrumbsAreScrubbedAndThrottled)
{
    CrashReporter& r = *make();
    r.startAfterFirstFrame();
    // Address, login and device id sit in one text, so both replacements have to work on the same
    // line and leave the words around them intact.
    r.breadcrumb("open http://joe:pw@tv.example/live/joe/pw/1.ts on VN:3F:A2:09:C4:7E");
    ASSERT_EQ(sink.logs.size(), 1);
    EXPECT_EQ(sink.logs[0], "open <url> on <device>");
    r.breadcrumb("too soon");
    clock.advance(249);
    r.breadcrumb("still too soon");
    EXPECT_EQ(sink.logs.size(), 1);
    // Now 250 ms after the first breadcrumb. The two refused ones did not move the start of the
    // window, or this one would be refused too.
    clock.advance(1);
    r.breadcrumb("ok");
    EXPECT_EQ(sink.logs.size(), 2);
    // Each step is just long enough to pass the throttle, so the cap of 400 per run is what ends
    // the logging: two were logged above and 398 of these follow.
    for (int i = 0; i < 1000; ++i) {
        clock.advance(250);
        r.breadcrumb("b");
    }
    EXPECT_EQ(sink.logs.size(), 400);
}

TEST(JsonLinesCrashSink, WritesScrubbedLinesOnlyWhileCollecting)
{
    olvotest::TempDir dir;
    // The test does not create the crash folder itself; the sink has to. The small bound of 600
    // bytes lets a few lines overrun it further down.
    JsonLinesCrashSink sink(dir.file("crash/reports.jsonl"), 600);
    // Neither this record nor the one after initialise may be written: both initialising and
    // enabling collection are needed first. That is why three lines are expected from five calls.
    sink.recordError("before init", false);
    sink.initialise();
    sink.recordError("not collecting", false);
    sink.setCollectionEnabled(true);
    sink.recordError("fail at http://u:p@h.example/x password=hunter22", true);
    sink.log("VN:3F:A2:09:C4:7E tapped");
    sink.setCustomKey("engine", "fast");
    QFile f(sink.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    f.close();
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject e = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(e.value("kind").toString(), "error");
    EXPECT_EQ(e.value("message").toString(), "fail at <url> password=<redacted>");
    EXPECT_TRUE(e.value("fatal").toBool());
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("text").toString(), "<device> tapped");
    // The file may be readable by its owner only, so the group and other read bits must both be
    // clear.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // Past the size bound the file starts over.
    for (int i = 0; i < 20; ++i)
        sink.log(QStringLiteral("line %1").arg(i));
    EXPECT_LE(QFileInfo(sink.filePath()).size(), 600);
    // Deleting removes the file itself and does not just empty it.
    sink.deleteUnsentReports();
    EXPECT_FALSE(QFile::exists(sink.filePath()));
}

TEST(JsonLinesCrashSinkDeathTest, AFatalSignalLeavesOneFatalRecord)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: the path must be the same there.
    const QString path = QStringLiteral(OLVO_BINARY_DIR "/crash_death_test.jsonl");
    // Clears what an earlier run may have left, as old lines would upset the count of two below.
    // It has to come before the child is started, or it would delete the child's records.
    QFile::remove(path);
    // The process must still die from SIGABRT itself: a hook that wrote its record and then exited
    // normally would fail here.
    EXPECT_EXIT(
        {
            JsonLinesCrashSink::installFatalSignalHook();
            JsonLinesCrashSink sink(path);
            sink.initialise();
            sink.setCollectionEnabled(true);
            sink.log("before the crash");
            std::raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The breadcrumb written before the crash is the first line, so the record left by the signal
    // hook is the second.
    const QJsonObject fatal = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(fatal.value("kind").toString(), "error");
    EXPECT_TRUE(fatal.value("fatal").toBool());
    EXPECT_EQ(fatal.value("message").toString(), QStringLiteral("fatal signal %1").arg(SIGABRT));
    f.close();
    QFile::remove(path);
}

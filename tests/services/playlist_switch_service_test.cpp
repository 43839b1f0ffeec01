/*
 * Drives a playlist switch against a scripted host and checks the order of its phases, its result
 * and the progress value it leaves, then checks the job that clears the catalogue. A test sets
 * flags on FakeHost, awaits the service through the run helper and compares the host's call log.
 * Recorder has to be connected before the switch starts, as it copies progress values when the
 * service signals them. The catalogue tests fill a CatalogClearJob with small coroutines that log
 * their names, and delete files in a temporary directory.
 */
#include "services/catalog_clear_job.h"
#include "services/playlist_switch_service.h"
#include "support/test_support.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using olvotest::run;

namespace {

QCoro::Task<void> pause(int ms)
{
    // The timer lives in the coroutine frame, so it survives the suspension at co_await and goes
    // away when the coroutine ends.
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

// A switch host whose phases answer as told and record what ran.
class FakeHost : public PlaylistSwitchHost {
public:
    QStringList entries{"a", "b"};
    std::optional<QString> active = QString("a");
    PlaylistProbeVerdict verdict = PlaylistProbeVerdict::ok;
    bool clearOk = true;
    bool applyOk = true;
    bool loadOk = true;
    int loadDelayMs = 0;
    QStringList calls;

    // The two queries are not logged, so an empty call log means that no phase ran, even though
    // the service may have asked them.
    bool hasEntry(const QString& id) const override { return entries.contains(id); }
    std::optional<QString> activeId() const override { return active; }
    void prepare(const QString& id) override { calls << "prepare:" + id; }
    QCoro::Task<PlaylistProbeVerdict> probe(QString id) override
    {
        calls << "probe:" + id;
        co_return verdict;
    }
    QCoro::Task<CatalogClearResult> clear(QString id) override
    {
        calls << "clear:" + id;
        CatalogClearResult r;
        // A fresh result must already count as success, since nothing is set on the good path;
        // fail() records the name of the broken step.
        if (!clearOk)
            r.fail("database");
        co_return r;
    }
    QCoro::Task<bool> apply(QString id) override
    {
        calls << "apply:" + id;
        // The active id moves here and nowhere else in the fake. A failed apply therefore leaves
        // "a" active, while a load that fails afterwards leaves "b".
        if (applyOk)
            active = id;
        co_return applyOk;
    }
    QCoro::Task<bool> load(QString id, StageFn stage) override
    {
        calls << "load:" + id;
        stage({"downloading", 10, 100, 0.1});
        // Without a delay this coroutine runs through without suspending. A delay keeps the switch
        // in flight between the two stages, so that a test can make further calls meanwhile.
        if (loadDelayMs)
            co_await pause(loadDelayMs);
        stage({"saving", 100, 100, 1.0});
        co_return loadOk;
    }
};

// The connection has no context object and captures the recorder's address, so Qt does not cut it
// when the recorder is destroyed; the service must not signal progress after that.
struct Recorder {
    QList<PlaylistSwitchProgress> values;
    void watch(PlaylistSwitchService& s)
    {
        QObject::connect(&s, &PlaylistSwitchService::progressChanged, [this, &s] {
            // An empty progress is skipped, so values holds real progress alone and first() needs
            // at least one published value.
            if (s.progress())
                values.append(*s.progress());
        });
    }
    // Neighbouring values of one phase collapse into one: applying, loading, loading gives
    // applying, loading. A phase that came back after another one would appear twice.
    QList<PlaylistSwitchPhase> phases() const
    {
        QList<PlaylistSwitchPhase> out;
        for (const auto& v : values)
            if (out.isEmpty() || out.last() != v.phase)
                out.append(v.phase);
        return out;
    }
};

} // namespace

TEST(PlaylistSwitch, SuccessPublishesEveryPhaseThenClearsTheValue)
{
    FakeHost host;
    PlaylistSwitchService s(&host);
    Recorder rec;
    rec.watch(s);
    EXPECT_EQ(run(s.run("b")), PlaylistSwitchResult::ok);
    EXPECT_EQ(host.calls, (QStringList{"prepare:b", "probe:b", "clear:b", "apply:b", "load:b"}));
    using P = PlaylistSwitchPhase;
    EXPECT_EQ(rec.phases(), (QList<P>{P::probing, P::clearing, P::applying, P::loading}));
    EXPECT_EQ(rec.values.first().stage, "checking");
    EXPECT_EQ(rec.values.first().previousId, std::optional<QString>("a"));
    // Stage, bytes and fraction of the load reach the progress value.
    bool sawDownload = false;
    // Searches the list instead of using an index, so extra progress values do no harm. The exact
    // comparison with 0.1 works because the fake's number is passed on unchanged.
    for (const auto& v : rec.values)
        if (v.phase == P::loading && v.stage == "downloading" && v.received == 10 && v.total == 100 && v.fraction == 0.1)
            sawDownload = true;
    EXPECT_TRUE(sawDownload);
    EXPECT_FALSE(s.progress().has_value());
    EXPECT_FALSE(s.running());
}

TEST(PlaylistSwitch, RefusalsNeedNoWork)
{
    FakeHost host;
    PlaylistSwitchService s(&host);
    // Three refusals: "zzz" is not among the entries, "a" is already active, and no failed load is
    // there to retry.
    EXPECT_EQ(run(s.run("zzz")), PlaylistSwitchResult::notFound);
    EXPECT_EQ(run(s.run("a")), PlaylistSwitchResult::already);
    EXPECT_EQ(run(s.retryLoad()), PlaylistSwitchResult::notFound);
    EXPECT_TRUE(host.calls.isEmpty());
    // A reload of the active playlist runs, without a previous id.
    Recorder rec;
    rec.watch(s);
    // The second argument gets past the "already" refusal that the same id met above.
    EXPECT_EQ(run(s.run("a", true)), PlaylistSwitchResult::ok);
    EXPECT_FALSE(rec.values.first().previousId.has_value());
}

TEST(PlaylistSwitch, SameIdJoinsAndOtherIdIsBusy)
{
    FakeHost host;
    host.loadDelayMs = 150;
    PlaylistSwitchService s(&host);
    std::optional<PlaylistSwitchResult> first, joined, other, retry;
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine frame and so last across the suspension.
    auto capture = [](PlaylistSwitchService* svc, QString id, std::optional<PlaylistSwitchResult>* out) -> QCoro::Task<void> {
        *out = co_await svc->run(id);
    };
    // A QCoro task starts at once and runs to its first suspension, so the switch is already under
    // way when the next line asks.
    auto t1 = capture(&s, "b", &first);
    ASSERT_TRUE(s.running());
    auto t2 = capture(&s, "b", &joined);
    auto t3 = capture(&s, "a", &other);
    retry = run(s.retryLoad());
    EXPECT_EQ(other, PlaylistSwitchResult::busy);
    EXPECT_EQ(retry, PlaylistSwitchResult::busy);
    ASSERT_TRUE(olvotest::waitUntil([&] { return first && joined; }));
    EXPECT_EQ(*first, PlaylistSwitchResult::ok);
    EXPECT_EQ(*joined, PlaylistSwitchResult::ok);
    // Two callers asked for "b" but one load ran, which shows that the second joined the first.
    EXPECT_EQ(host.calls.count("load:b"), 1);
}

TEST(PlaylistSwitch, EachFailureLeavesItsValue)
{
    struct Case {
        const char* name;
        std::function<void(FakeHost&)> set;
        PlaylistSwitchResult result;
        PlaylistSwitchPhase phase;
        bool invalid;
        std::optional<QString> activeAfter;
    };
    using R = PlaylistSwitchResult;
    using P = PlaylistSwitchPhase;
    // Rejected and invalid share a result and differ in the invalid flag. A failed apply also
    // reports loadFailed, so the phase tells it from a failed load. The load case alone ends on
    // "b", because apply had succeeded by then.
    const QList<Case> cases = {
        {"rejected", [](FakeHost& h) { h.verdict = PlaylistProbeVerdict::rejected; }, R::probeRejected, P::probing, false, "a"},
        {"invalid", [](FakeHost& h) { h.verdict = PlaylistProbeVerdict::invalid; }, R::probeRejected, P::probing, true, "a"},
        {"unreachable", [](FakeHost& h) { h.verdict = PlaylistProbeVerdict::unreachable; }, R::probeUnreachable, P::probing, false, "a"},
        {"clear", [](FakeHost& h) { h.clearOk = false; }, R::clearFailed, P::clearing, false, "a"},
        {"apply", [](FakeHost& h) { h.applyOk = false; }, R::loadFailed, P::applying, false, "a"},
        {"load", [](FakeHost& h) { h.loadOk = false; }, R::loadFailed, P::loading, false, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        c.set(host);
        PlaylistSwitchService s(&host);
        EXPECT_EQ(run(s.run("b")), c.result);
        ASSERT_TRUE(s.progress().has_value());
        EXPECT_EQ(s.progress()->failure, c.result);
        EXPECT_EQ(s.progress()->phase, c.phase);
        EXPECT_EQ(s.progress()->invalid, c.invalid);
        EXPECT_EQ(host.active, c.activeAfter);
        EXPECT_FALSE(s.running());
        // A failure stays readable after the run has ended, until it is dismissed.
        s.dismissProgress();
        EXPECT_FALSE(s.progress().has_value());
    }
}

TEST(PlaylistSwitch, RetryLoadRunsOnlyTheLoadOfTheFailedSwitch)
{
    FakeHost host;
    host.loadOk = false;
    PlaylistSwitchService s(&host);
    EXPECT_EQ(run(s.run("b")), PlaylistSwitchResult::loadFailed);
    EXPECT_EQ(s.failedLoadId(), std::optional<QString>("b"));
    // Emptying the log makes the next comparison show the retry by itself: no prepare, probe,
    // clear or apply.
    host.calls.clear();
    EXPECT_EQ(run(s.retryLoad()), PlaylistSwitchResult::loadFailed);
    EXPECT_EQ(host.calls, QStringList{"load:b"});
    host.loadOk = true;
    EXPECT_EQ(run(s.retryLoad()), PlaylistSwitchResult::ok);
    EXPECT_FALSE(s.progress().has_value());
    // The successful retry used up the failed load, so there is nothing left to repeat.
    EXPECT_EQ(run(s.retryLoad()), PlaylistSwitchResult::notFound);
}

TEST(CatalogClear, FailingStepIsNamedAndLaterStepsStillRun)
{
    CatalogClearJob job;
    QStringList ran;
    auto ok = [&ran](QString name) {
        return [&ran, name](CatalogClearContext&) -> QCoro::Task<void> {
            ran << name;
            co_return;
        };
    };
    for (const QString& n : CatalogClearJob::stepOrder())
        job.setStep(n, ok(n));
    // Setting a known name again replaces the logging step stored by the loop above.
    job.setStep("database", [&ran](CatalogClearContext&) -> QCoro::Task<void> {
        ran << "database";
        throw std::runtime_error("disk full");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the plain call instead of being stored in the task.
        co_return;
    });
    job.setStep("epg", [&ran](CatalogClearContext&) -> QCoro::Task<void> {
        ran << "epg";
        throw std::runtime_error("EPG clear incomplete");
        co_return;
    });
    EXPECT_FALSE(job.setStep("unknown", ok("unknown")));

    CatalogClearContext outside;
    const CatalogClearResult r = run(job.run(outside));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedSteps, (QStringList{"database", "epg"}));
    // Cache and temp follow the failed database step, and catchup and reset follow the failed epg
    // step, so an error does not end the run.
    EXPECT_EQ(ran, (QStringList{"latch", "readers", "stash.drop", "prepared", "database", "cache", "temp", "epg",
                                "catchup", "reset"}));

    // During a switch the catalogue is set aside instead of dropped.
    ran.clear();
    CatalogClearContext switching;
    switching.switching = true;
    run(job.run(switching));
    EXPECT_TRUE(ran.contains("stash"));
    EXPECT_FALSE(ran.contains("stash.drop"));
}

TEST(CatalogClear, RawDownloadsGoAndOtherFilesStay)
{
    olvotest::TempDir dir;
    const QStringList names = {"olv_live_raw_1a2b.json", "olv_m3u_raw_ff.m3u", "olv_movies_raw_x.json.part", "keep.json",
                               "olv_live.json"};
    for (const QString& n : names) {
        QFile f(dir.path() + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    deleteRawDownloads(dir.path());
    // Sorting by name gives the listing a fixed order to compare. "olv_live.json" shares the
    // prefix but lacks the "_raw_" part, so it stays; the unfinished ".part" download goes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"keep.json", "olv_live.json"}));
    EXPECT_NO_THROW(deleteRawDownloads(dir.path() + "/missing"));
}

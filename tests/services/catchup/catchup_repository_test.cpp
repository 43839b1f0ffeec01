/*
 * Runs the catch-up repository against a local Xtream panel fixture and checks what it requests,
 * caches, stores and falls back to. A load goes through the cache, then a request shared with
 * callers of the same channel, then the guide if the panel gives nothing. Offsets and learned
 * settings are stored in preferences under keys that end in the provider's fingerprint. The
 * fixture class supplies the clock and guide as callbacks, so a test changes time or guide by
 * assigning a member. The last test stands apart and uses a real guide service, installed as the
 * global instance.
 */
#include "services/catchup/catchup_repository.h"

#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_test_support.h"
#include "services/epg_service.h"
#include "services/prefs.h"
#include "utils/clock.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using olvotest::run;

namespace {

const QString kFp = QStringLiteral("0123456789ab");

Channel channelOf(const QString& id)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Channel ") + id;
    return c;
}

// Has no panel start, so a listing made of these gives no panel offset.
CatchupProgramme guideProgramme(qint64 start)
{
    return CatchupProgramme{start, start + 1800, QStringLiteral("From the guide"), std::nullopt, std::nullopt};
}

// Runs the load to its end and gives the kind of failure, or nothing if it succeeded. Exceptions
// of other types pass through and fail the test.
std::optional<CatchupErrorKind> failureOf(QCoro::Task<CatchupListing> task)
{
    try {
        run(std::move(task));
    } catch (const CatchupException& e) {
        return e.kind();
    }
    return std::nullopt;
}

// The repository holds a plain pointer to the preferences, which are declared before it and
// therefore destroyed after it. Keep that order when adding members.
class CatchupRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath(QStringLiteral("prefs.json")));
        ASSERT_TRUE(server.listen());
        panel.install(server);
        repo._prefs = prefs.get();
        // This and the guide callback read the members when they are called, so a later assignment
        // takes effect without setting the repository up again.
        repo._clock = [this] { return now; };
        repo._guideFor = [this](const Channel&) { return guide; };
    }

    CatchupCreds creds(const QString& streamId)
    {
        // The result is dereferenced unchecked, so the parts have to be valid ones.
        return *CatchupCreds::fromParts(server.baseUrl(), panel.config().username, panel.config().password, streamId);
    }
    QCoro::Task<CatchupListing> load(const QString& streamId, std::function<bool()> cancelled = {})
    {
        return repo.load(channelOf(streamId), creds(streamId), std::move(cancelled), 3, kFp);
    }
    // Counts in the server's own log, so a cache hit shows up as a number that doesn't change.
    int requests(const QString& action) const
    {
        int n = 0;
        for (const FixtureRequest& r : server.requests())
            n += r.queryItem(QStringLiteral("action")) == action ? 1 : 0;
        return n;
    }
    int listingRequests() const { return requests(QStringLiteral("get_simple_data_table")); }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    FixtureServer server;
    XtreamPanel panel;
    CatchupRepository repo;
    // The fixture panel builds its archive around the real time.
    qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<CatchupProgramme> guide;
};

} // namespace

TEST_F(CatchupRepositoryTest, LoadsAreSharedAndCachedForTenMinutes)
{
    const qint64 t0 = now;
    // QCoro tasks start running when they are created, so both loads are under way before either
    // is awaited. Awaiting the first before creating the second would test the cache instead of
    // the sharing.
    auto a = load(QStringLiteral("17"));
    auto b = load(QStringLiteral("17"));
    const CatchupListing first = run(std::move(a));
    const CatchupListing second = run(std::move(b));
    EXPECT_EQ(listingRequests(), 1);
    ASSERT_GT(first.programmes.size(), 3 * 24);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.failed);
    EXPECT_FALSE(first.limited);
    EXPECT_EQ(first.panelOffsetSec, 3600); // the panel's listing clock
    EXPECT_EQ(server.requests().last().queryItem(QStringLiteral("stream_id")), QStringLiteral("17"));

    // An entry is good for less than 600 seconds: at 599 it is a hit, at exactly 600 the panel is
    // asked again.
    now = t0 + 599;
    EXPECT_EQ(run(load(QStringLiteral("17"))), first);
    EXPECT_EQ(listingRequests(), 1);
    now = t0 + 600;
    run(load(QStringLiteral("17")));
    EXPECT_EQ(listingRequests(), 2);
    // An entry fetched "later" than now is not trusted.
    now = t0 + 100;
    // The entry dates from t0 + 600, so its age is now -500 seconds.
    run(load(QStringLiteral("17")));
    EXPECT_EQ(listingRequests(), 3);

    // A caller that gave up gets a network error, even from the cache.
    EXPECT_EQ(failureOf(load(QStringLiteral("17"), [] { return true; })), CatchupErrorKind::network);
    EXPECT_EQ(listingRequests(), 3);
    // The cache is emptied on request.
    repo.clearCache();
    EXPECT_TRUE(repo.cachedKeys().isEmpty());
    run(load(QStringLiteral("17")));
    EXPECT_EQ(listingRequests(), 4);
}

TEST_F(CatchupRepositoryTest, AnotherChannelCancelsTheRequestInFlight)
{
    const qint64 at = now;
    panel.overrideAction(QStringLiteral("get_simple_data_table"), [at](const FixtureRequest& r) {
        FixtureResponse resp = FixtureResponse::json(XtreamPanel::archiveListingJson(r.queryItem(QStringLiteral("stream_id")), at));
        // The first channel never gets an answer, so its load can end in no other way than being
        // cancelled.
        if (r.queryItem(QStringLiteral("stream_id")) == QStringLiteral("1"))
            resp.neverAnswer = true;
        return resp;
    });
    auto slow = load(QStringLiteral("1"));
    // Waits until the request has reached the server. Otherwise the second load might cancel the
    // first before anything was sent, and no request in flight would be tested.
    ASSERT_TRUE(olvotest::waitUntil([&] { return listingRequests() == 1; }));
    auto other = load(QStringLiteral("2"));
    EXPECT_EQ(failureOf(std::move(slow)), CatchupErrorKind::network);
    const CatchupListing got = run(std::move(other));
    EXPECT_FALSE(got.programmes.isEmpty());
    // The cancelled request left nothing behind: only the second is cached.
    EXPECT_EQ(repo.cachedKeys(), QStringList{kFp + QStringLiteral(":2")});
}

TEST_F(CatchupRepositoryTest, KeepsTheSixMostRecentlyUsedListings)
{
    for (int id = 1; id <= 6; ++id)
        run(load(QString::number(id)));
    // The hit moves channel 1 to the end and leaves channel 2 as the oldest, so it is channel 2
    // that gives way to channel 7. With eviction by age of loading it would have been channel 1.
    run(load(QStringLiteral("1"))); // a hit makes it the newest
    EXPECT_EQ(listingRequests(), 6);
    run(load(QStringLiteral("7")));
    // The keys are listed from the least to the most recently used.
    const QStringList keys = repo.cachedKeys();
    EXPECT_EQ(keys.size(), 6);
    EXPECT_FALSE(keys.contains(kFp + QStringLiteral(":2")));
    EXPECT_EQ(keys.last(), kFp + QStringLiteral(":7"));
    run(load(QStringLiteral("1")));
    // Channel 1 is still cached and the count stays at 7; channel 2 has to be fetched again and
    // makes it 8.
    EXPECT_EQ(listingRequests(), 7);
    run(load(QStringLiteral("2")));
    EXPECT_EQ(listingRequests(), 8);
}

TEST_F(CatchupRepositoryTest, FailuresFallBackToTheGuideExceptRejectedLogins)
{
    // Listening for a moment yields a port that is free on this machine. After the close, a
    // connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadBase = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    enum class Answer { ok, rejected, empty, serverError, unreachable };
    // If an error is set, the two flags are not looked at, because the load throws and gives no
    // listing.
    struct Case {
        const char* name;
        Answer answer;
        bool withGuide;
        std::optional<CatchupErrorKind> error;
        bool failed;
        bool limited;
    };
    // "limited" means that the guide stands in for the panel. "failed" needs both a panel that
    // gave no usable answer and no guide; an empty listing without a guide is a valid result with
    // neither flag. A rejected login throws even with a guide at hand.
    const Case cases[] = {
        {"rejected with a guide", Answer::rejected, true, CatchupErrorKind::auth, false, false},
        {"empty with a guide", Answer::empty, true, std::nullopt, false, true},
        {"empty without a guide", Answer::empty, false, std::nullopt, false, false},
        {"server error with a guide", Answer::serverError, true, std::nullopt, false, true},
        {"server error without a guide", Answer::serverError, false, std::nullopt, true, false},
        {"unreachable without a guide", Answer::unreachable, false, std::nullopt, true, false},
        {"unreachable with a guide", Answer::unreachable, true, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache is emptied because all cases load the same channel, and an earlier entry could
        // hide the answer of this one.
        repo.clearCache();
        guide = c.withGuide ? QList<CatchupProgramme>{guideProgramme(now - 7200), guideProgramme(now - 3600)}
                            : QList<CatchupProgramme>{};
        // The answer is captured by value, so the handler doesn't depend on the loop variable. The
        // unreachable case never gets here, because its base address is replaced below.
        panel.overrideAction(QStringLiteral("get_simple_data_table"), [a = c.answer](const FixtureRequest&) {
            switch (a) {
            case Answer::rejected: return FixtureResponse::json(R"({"user_info":{"auth":0}})", 401);
            case Answer::empty: return FixtureResponse::json(R"({"epg_listings":[]})");
            default: return FixtureResponse::text("down", 503);
            }
        });
        CatchupCreds cr = creds(QStringLiteral("5"));
        if (c.answer == Answer::unreachable)
            cr.base = deadBase;
        auto task = repo.load(channelOf(QStringLiteral("5")), cr, {}, 3, kFp);
        if (c.error) {
            EXPECT_EQ(failureOf(std::move(task)), c.error);
        } else {
            const CatchupListing got = run(std::move(task));
            EXPECT_EQ(got.failed, c.failed);
            EXPECT_EQ(got.limited, c.limited);
            EXPECT_EQ(got.programmes, c.limited ? guide : QList<CatchupProgramme>{});
            EXPECT_EQ(got.panelOffsetSec, std::nullopt);
        }
        // Nothing but a provider listing with programmes is cached.
        EXPECT_TRUE(repo.cachedKeys().isEmpty());
    }
}

TEST_F(CatchupRepositoryTest, PanelOffsetIsMeasuredOnceAndTrustedForTwelveHours)
{
    struct Case {
        qint64 offset;
        const char* zone;
    };
    // Two zones have half-hour offsets and one of them is negative, which would show rounding to
    // full hours or a lost sign.
    const Case cases[] = {{3600, "Europe/Paris"}, {19800, "Asia/Kolkata"}, {-12600, "America/St_Johns"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const QString fp = QStringLiteral("fp") + QString::number(c.offset);
        panel.config().clockOffsetSec = c.offset;
        panel.config().timezone = QString::fromLatin1(c.zone);
        // The log is cleared so that the counts below start from zero for each zone.
        server.clearRequests();

        // Two callers at once share one measurement.
        auto a = repo.panelOffset(creds(QStringLiteral("1")), repo.loadPrefs(fp), fp);
        auto b = repo.panelOffset(creds(QStringLiteral("1")), repo.loadPrefs(fp), fp);
        EXPECT_EQ(run(std::move(a)), c.offset);
        EXPECT_EQ(run(std::move(b)), c.offset);
        EXPECT_EQ(requests(QStringLiteral("get_account_info")), 1);
        EXPECT_EQ(repo.measuredZone(fp), QString::fromLatin1(c.zone));
        // The stored text is the offset, "@" and the time of measuring in seconds, for example
        // "-12600@" followed by the time. The age is judged from that second part.
        EXPECT_EQ(prefs->getString(QStringLiteral("catchup_off_") + fp),
                  QString::number(c.offset) + QStringLiteral("@") + QString::number(now));
        EXPECT_EQ(prefs->getString(QStringLiteral("catchup_zone_") + fp), QString::fromLatin1(c.zone));

        const CatchupPrefs stored = repo.loadPrefs(fp);
        EXPECT_EQ(stored.storedOffsetSec, c.offset);
        EXPECT_EQ(stored.storedZone, QString::fromLatin1(c.zone));
        // The offset is fresh and its zone is recorded, so it is returned without a request.
        EXPECT_EQ(run(repo.panelOffset(creds(QStringLiteral("1")), stored, fp)), c.offset);
        EXPECT_EQ(requests(QStringLiteral("get_account_info")), 1);
    }

    // After twelve hours, or without the zone key, the panel is asked again.
    const QString fp = QStringLiteral("fp3600");
    // The panel's offset changes from 3600 to 7200, so the result shows whether it was measured
    // again or taken from the preferences.
    panel.config().clockOffsetSec = 7200;
    const CatchupPrefs stored = repo.loadPrefs(fp);
    // Exactly twelve hours already counts as too old. The request count goes on from the last zone
    // of the loop, hence 2 and then 3.
    now += 43'200;
    EXPECT_EQ(run(repo.panelOffset(creds(QStringLiteral("1")), stored, fp)), 7200);
    EXPECT_EQ(requests(QStringLiteral("get_account_info")), 2);
    // The offset itself is still read without the zone key, but it isn't trusted: a new
    // measurement is made although the old one is only just stored.
    prefs->remove(QStringLiteral("catchup_zone_") + fp);
    const CatchupPrefs noZone = repo.loadPrefs(fp);
    EXPECT_FALSE(noZone.zoneRecorded);
    EXPECT_EQ(noZone.storedOffsetSec, 7200);
    EXPECT_EQ(run(repo.panelOffset(creds(QStringLiteral("1")), noZone, fp)), 7200);
    EXPECT_EQ(requests(QStringLiteral("get_account_info")), 3);

    // A panel that cannot be asked gives none and stores nothing.
    panel.overrideAction(QStringLiteral("get_account_info"), [](const FixtureRequest&) { return FixtureResponse::code(500); });
    EXPECT_EQ(run(repo.panelOffset(creds(QStringLiteral("1")), repo.loadPrefs(QStringLiteral("other")), QStringLiteral("other"))),
              std::nullopt);
    EXPECT_FALSE(prefs->contains(QStringLiteral("catchup_off_other")));
}

TEST_F(CatchupRepositoryTest, LearnedSettingsReadBackWithTheirDefaults)
{
    // Defaults of a provider never seen.
    const CatchupPrefs fresh = repo.loadPrefs(kFp);
    EXPECT_EQ(fresh.shiftHours, 0);
    EXPECT_FALSE(fresh.exactDuration);
    EXPECT_EQ(fresh.form, CatchupForm::path);
    EXPECT_FALSE(fresh.hadSuccess);
    EXPECT_EQ(fresh.storedOffsetSec, std::nullopt);
    EXPECT_FALSE(fresh.zoneRecorded);
    EXPECT_EQ(repo.loadNegative(kFp), std::nullopt);

    struct OffCase {
        const char* value;
        std::optional<qint64> sec;
        std::optional<qint64> at;
    };
    // Offset and time are taken together or not at all. The offset has to be a number within 14
    // hours, so 60000 is refused while -50400 is just accepted, and a time of 0 or none at all
    // makes the whole text void.
    const OffCase offs[] = {
        {"3600@1700000000", 3600, 1700000000}, {"-50400@5", -50400, 5},      {"@1700000000", std::nullopt, std::nullopt},
        {"3600@0", std::nullopt, std::nullopt}, {"abc@1700000000", std::nullopt, std::nullopt},
        {"60000@1700000000", std::nullopt, std::nullopt}, {"3600", std::nullopt, std::nullopt},
        {"3600@", std::nullopt, std::nullopt},
    };
    for (const OffCase& c : offs) {
        prefs->setString(QStringLiteral("catchup_off_") + kFp, QString::fromLatin1(c.value));
        const CatchupPrefs p = repo.loadPrefs(kFp);
        EXPECT_EQ(p.storedOffsetSec, c.sec) << c.value;
        EXPECT_EQ(p.storedOffsetAtSec, c.at) << c.value;
    }
    // An empty zone still counts as recorded; a malformed one is no zone.
    prefs->setString(QStringLiteral("catchup_zone_") + kFp, QString());
    EXPECT_TRUE(repo.loadPrefs(kFp).zoneRecorded);
    EXPECT_EQ(repo.loadPrefs(kFp).storedZone, std::nullopt);
    prefs->setString(QStringLiteral("catchup_zone_") + kFp, QStringLiteral("9/bad"));
    EXPECT_EQ(repo.loadPrefs(kFp).storedZone, std::nullopt);

    // The shift is held to the range from -12 to 14 both ways: 20 is stored as 14, and a stored
    // -13 is read as -12.
    repo.saveShift(kFp, 20);
    EXPECT_EQ(prefs->getInt(QStringLiteral("catchup_shift_") + kFp), 14);
    prefs->setInt(QStringLiteral("catchup_shift_") + kFp, -13);
    EXPECT_EQ(repo.loadPrefs(kFp).shiftHours, -12);
    // The type counts as well: a text "3" is no number and gives the default 0.
    prefs->setString(QStringLiteral("catchup_shift_") + kFp, QStringLiteral("3"));
    EXPECT_EQ(repo.loadPrefs(kFp).shiftHours, 0);

    repo.markSuccess(kFp, CatchupForm::query);
    EXPECT_EQ(prefs->getString(QStringLiteral("catchup_form_") + kFp), QStringLiteral("query"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("catchup_ok_") + kFp), true);
    CatchupPrefs learned = repo.loadPrefs(kFp);
    EXPECT_EQ(learned.form, CatchupForm::query);
    EXPECT_TRUE(learned.hadSuccess);
    // The form is compared with its case, so an unknown spelling falls back to the path form.
    prefs->setString(QStringLiteral("catchup_form_") + kFp, QStringLiteral("QUERY"));
    EXPECT_EQ(repo.loadPrefs(kFp).form, CatchupForm::path);

    // The text "true" isn't taken for a boolean.
    prefs->setString(QStringLiteral("catchup_exact_") + kFp, QStringLiteral("true"));
    EXPECT_FALSE(repo.loadPrefs(kFp).exactDuration);
    repo.saveExactDuration(kFp);
    EXPECT_TRUE(repo.loadPrefs(kFp).exactDuration);

    // The text is stored and returned as it is; the repository doesn't check what is in it. A
    // value of another type reads as none.
    repo.saveNegative(kFp, QStringLiteral("{\"v\":1}"));
    EXPECT_EQ(prefs->getString(QStringLiteral("catchup_neg_") + kFp), QStringLiteral("{\"v\":1}"));
    EXPECT_EQ(repo.loadNegative(kFp), QStringLiteral("{\"v\":1}"));
    prefs->setInt(QStringLiteral("catchup_neg_") + kFp, 5);
    EXPECT_EQ(repo.loadNegative(kFp), std::nullopt);

    // Settings stay with their provider.
    CatchupPrefs unrecorded;
    unrecorded.zoneRecorded = false;
    // After all the writes above, another fingerprint still gives plain defaults with no zone
    // recorded.
    EXPECT_EQ(repo.loadPrefs(QStringLiteral("another")), unrecorded);
}

TEST_F(CatchupRepositoryTest, LoginsCutFromLiveUrlsReachThePanelOnceDecodedAndNeverTheLog)
{
    // The login holds characters with a meaning in URLs, such as "/", "?", "#" and "&", so one
    // missing or doubled encoding step would change it.
    panel.config().username = QStringLiteral("Zq@user 7");
    panel.config().password = QStringLiteral("p/w?#&+ x");
    const QString live = server.baseUrl() + QStringLiteral("/live/Zq%40user%207/p%2Fw%3F%23%26%2B%20x/17.ts");
    const std::optional<CatchupCreds> cr = CatchupCreds::fromLiveUrl(live);
    ASSERT_TRUE(cr);
    // The parts cut from the URL are still percent-encoded. Encoding them again would turn "%40"
    // into "%2540", and the panel would see a different user name.
    ASSERT_TRUE(cr->preEncoded);
    // Created before the first request so that the log lines of both calls are caught.
    cattest::LogRecorder log;
    const CatchupListing got = run(repo.load(channelOf(QStringLiteral("17")), *cr, {}, 3, kFp));
    EXPECT_FALSE(got.programmes.isEmpty());
    EXPECT_FALSE(got.failed);
    // An offset of 0 is a measured value here. A login the panel refused would leave no value to
    // compare.
    EXPECT_EQ(run(repo.panelOffset(*cr, repo.loadPrefs(kFp), kFp)), 0);
    // Both the decoded and the encoded spelling are searched for, since either one in the log
    // would give the login away.
    for (const char* secret : {"Zq@user", "Zq%40user", "p/w", "p%2Fw"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
}

TEST(CatchupRepositoryGuide, OffersTheGuideProgrammesThatHaveBegun)
{
    // 12:45 UTC: A (11:00-13:00) runs, B (11:30-12:30) ended, C and D are to come.
    static const QByteArray doc =
        "<tv><channel id=\"one.uk\"><display-name>City One</display-name></channel>"
        "<programme start=\"20240615110000\" stop=\"20240615130000\" channel=\"one.uk\"><title>A</title></programme>"
        "<programme start=\"20240615113000\" stop=\"20240615123000\" channel=\"one.uk\"><title>B</title></programme>"
        "<programme start=\"20240615140000\" stop=\"20240615150000\" channel=\"one.uk\"><title>D</title></programme>"
        "<programme start=\"20240615130000\" stop=\"20240615140000\" channel=\"one.uk\"><title>C</title></programme>"
        "</tv>";
    FixtureServer server;
    ASSERT_TRUE(server.startInThread());
    server.route(QStringLiteral("/xmltv.php"), [](const FixtureRequest&) { return FixtureResponse::text(doc); });
    olvotest::TempDir dir;
    Prefs prefs(dir.file(QStringLiteral("p.json")));
    ManualClock clock(1'718'455'500'000);
    Clock::install(&clock);
    EpgService::Deps d;
    d.directory = dir.path();
    d.prefs = &prefs;
    d.clock = &clock;
    EpgService epg(d);
    EpgService::installInstance(&epg);
    // Declared last and so destroyed first: both global pointers are cleared while the service and
    // the clock still exist. This also holds when an ASSERT leaves the test early.
    struct Restore {
        ~Restore()
        {
            EpgService::installInstance(nullptr);
            Clock::install(nullptr);
        }
    } restore;

    Channel c = channelOf(QStringLiteral("9"));
    c.name = QStringLiteral("City One");
    c.tvgId = QStringLiteral("one.uk");
    EXPECT_TRUE(CatchupRepository::_defaultXmltv(c).isEmpty()); // no guide yet
    const QString url = server.url(QStringLiteral("/xmltv.php?username=u&password=p")).toString();
    // The update has to succeed before the guide can offer anything, so a failure ends the test
    // here instead of showing up as an empty list.
    ASSERT_EQ(run(epg.update(url, {c})), EpgUpdateResult::ok);
    QStringList titles;
    // A programme that is still running counts as begun, so A is offered next to B. Their start is
    // known from the guide alone, hence no panel start.
    for (const CatchupProgramme& p : CatchupRepository::_defaultXmltv(c)) {
        titles << p.title;
        EXPECT_EQ(p.panelStartSec, std::nullopt);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// The series page over real parts: the provider panel of the fixture server
// answering "get_series_info" in its shapes and variants, a real
// StorageService on a temporary preferences file, the real parental guard
// and the engine router pushing the player on a navigator of the test.
// Frames are stepped by hand and the clock is a fake one.
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "l10n/app_localizations.h"
#include "screens/player_route.h"
#include "screens/series_detail_screen.h"
#include "services/http_client.h"
#include "services/live_engine_router.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/xtream_client.h"
#include "support/test_support.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QJsonDocument>

using olvotest::run;
using namespace series_detail;

namespace {

// The device record of a linked playlist that points at the fixture server. The login is fixed, so
// the playing test can expect "/series/demo/demo/" in the URL handed to the player.
AuthStatus xtreamRecord(const QString& base)
{
    AuthStatus a;
    a.status = "ok";
    a.playlistType = "xtream";
    a.xtreamUrl = base;
    a.xtreamUsername = "demo";
    a.xtreamPassword = "demo";
    return a;
}

Channel seriesItem(const QString& id, const QString& name = QStringLiteral("Breaking Bad"))
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = QStringLiteral("series://%1").arg(id);
    c.logoUrl = QStringLiteral("http://posters.example/s%1.jpg").arg(id);
    c.groupTitle = QStringLiteral("Drama");
    c.type = QStringLiteral("series");
    return c;
}

// A continue-watching row as the player leaves one for an episode.
Channel watchedEpisode(const QString& id, const QString& name)
{
    Channel c;
    c.id = id;
    c.name = name;
    // A row known by its identity alone (another playlist, another device)
    // has no stream URL.
    if (!id.startsWith(QLatin1String("cwx_")))
        c.streamUrl = QStringLiteral("http://h/series/u/p/%1.mp4").arg(id);
    c.groupTitle = QStringLiteral("Drama");
    c.type = QStringLiteral("series");
    return c;
}

// Holds progress reads until it is opened; each read takes its value when
// it is asked, as a slow store would.
class HeldReads : public QObject {
    Q_OBJECT
public:
    bool holding = false;
    int held = 0; // reads waiting for `open()`
    void open()
    {
        // Cleared before the signal, so that a read started by a resumed refresh goes straight
        // through and does not wait for a second `open()`.
        holding = false;
        emit opened();
    }
signals:
    void opened();
};

// Stands in for the page's progress reads. Position and duration are taken before the wait, so a
// held read returns the values of the moment it was asked, even if the store has changed since.
// The id comes by value because the coroutine may still need it after the caller's argument is
// gone.
QCoro::Task<SeriesStoredProgress> heldRead(HeldReads* held, StorageService* storage, QString id)
{
    SeriesStoredProgress p{storage->getVodPosition(id), storage->getVodDuration(id)};
    if (held->holding) {
        // Counted before suspending and taken back after resuming: a test that sees `held` at 1
        // knows a read is parked, and at 0 that it has gone past the wait.
        ++held->held;
        co_await qCoro(held, &HeldReads::opened);
        --held->held;
    }
    co_return p;
}

} // namespace

// Opens real page states against the fixture server. `sources()` binds the page's hooks to the
// members below, `open()` builds a page and waits for its load, and `press()` drives it by keys.
// Whatever a test configures on the panel, the record or `heldReads` has to be in place before
// `open()`, since the load starts there.
class SeriesDetailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // The record is built after the server listens, as it takes the server's base URL.
        panel.install(server);
        record = xtreamRecord(server.baseUrl());
        // This cache is static and outlives a test. Several tests use series 70000, and an answer
        // kept from an earlier one could take the place of the request this test wants to see.
        XtreamClient::clearSeriesInfoCache();
        // The OK debounce is process-wide: every test starts later than the last.
        static qint64 later = 0;
        // The static grows by 100,000,000 ms (about 27.8 hours) per test while `clock` is new each
        // time: the first test starts that far ahead, the second 200,000,000 ms ahead, so an OK
        // time remembered from an earlier test lies in the past.
        later += 100'000'000;
        clock.setNow(clock.nowMs() + later);
        Clock::install(&clock);
        LiveEngineRouter::reset();
        // A route under the page, so that depths read the same everywhere: 1 is the browser alone,
        // 2 the open page, 3 the player on top of it.
        nav.pushRoute(new Route(QUrl("qrc:/browser"), {}, RouteTransition{}));
    }
    void TearDown() override
    {
        // The pages go while the fake clock is still installed, so nothing they do on their way
        // out reads another clock.
        states.clear();
        Clock::install(nullptr);
    }

    // Builds the hooks afresh on each call. They hold pointers to the fixture's members, so a page
    // must not outlive the fixture.
    SeriesDetailSources sources()
    {
        SeriesDetailSources s;
        // Reads the member at the time of the call: a test that changes or resets `record` after
        // opening is seen by any later question, which the retry test relies on.
        s.record = [this]() { return record; };
        s.http = &http;
        s.storage = &storage;
        s.guard = &guard;
        s.frames = &frames;
        s.languageCode = "en";
        s.snack = [this](QString text) { snacks.append(text); };
        // A plain lambda that returns the task of a static coroutine. The channel and the pointers
        // live in that coroutine's own frame, so a suspended opening does not depend on this
        // lambda still existing.
        s.openPlayer = [this](QObject* context, Channel channel) -> QCoro::Task<void> {
            return openThroughRouter(context, std::move(channel), &nav);
        };
        s.adoptByIdentity = [this](Channel c) {
            // Noted before the channel is moved away on the next line. The list doubles as a count
            // of plays, as the held OK test uses it.
            adopted.append(c.id);
            return storage.adoptByIdentity(std::move(c));
        };
        // Decided when the sources are built: a test that wants slow reads has to create
        // `heldReads` before `open()`. Otherwise the hook stays unset and the page reads progress
        // in its own way.
        if (heldReads)
            s.readProgress = [this](QString id) { return heldRead(heldReads.get(), &storage, std::move(id)); };
        return s;
    }

    static QCoro::Task<void> openThroughRouter(QObject* context, Channel channel, Navigator* navigator)
    {
        auto opening = LiveEngineRouter::open(context, channel, PlayerRoute::standardOpener(navigator));
        co_await opening;
    }

    // Wires a page in the order it needs: sources, series and route first, then `start()`. It
    // returns once loading has ended, be it with seasons or with an error, so callers check
    // `hasError()` themselves. Pages opened earlier in the same test stay alive and stay on the
    // navigator.
    SeriesDetailScreenState& open(const Channel& series)
    {
        auto state = std::make_unique<SeriesDetailScreenState>();
        state->setSources(sources());
        state->setSeries(series);
        state->setRoute(nav.pushRoute(SeriesDetailScreen::route(series)));
        state->start();
        // Taken before the pointer moves into `states`. The object itself stays where it is, also
        // when the vector grows, so the reference holds until `TearDown()`.
        SeriesDetailScreenState& s = *state;
        states.push_back(std::move(state));
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a timeout
        // the test therefore goes on with a page that is still loading.
        EXPECT_TRUE(olvotest::waitUntil([&] { return !s.loading(); }, 10000));
        frames.frame(0);
        return s;
    }

    // One separate key press. A test of a held key must call `onKey()` directly, since the time
    // step here makes every OK count as a new one.
    void press(SeriesDetailScreenState& s, int key)
    {
        clock.advance(200); // past the OK debounce
        s.key(key);
        frames.frame(0);
    }

    QStringList titles(const SeriesDetailScreenState& s) const
    {
        QStringList out;
        for (const SeriesEpisode& e : s.selectedEpisodes())
            out.append(e.title);
        return out;
    }

    FixtureServer server;
    XtreamPanel panel;
    HttpClient http;
    // Order matters from here on: members are built from top to bottom and destroyed in reverse.
    // The preferences need the directory, storage needs the preferences, and the guard needs the
    // parental service and the clock.
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    StorageService storage{&prefs};
    ManualClock clock;
    ParentalService parental{&prefs, &clock};
    ParentalGuard guard{&parental, &clock};
    ManualFrameScheduler frames;
    Navigator nav;
    // Empty means that no playlist is linked.
    std::optional<AuthStatus> record;
    std::unique_ptr<HeldReads> heldReads;
    QStringList snacks;
    QStringList adopted;
    // Declared last, so that pages are destroyed before anything they point to.
    std::vector<std::unique_ptr<SeriesDetailScreenState>> states;
};

// ---------------------------------------------------------------- rules

TEST(SeriesDetailRules, CredentialsFromTheDeviceRecord)
{
    struct Case {
        const char* name;
        std::optional<QString> xtreamUrl;
        std::optional<QString> playlistUrl;
        QString base, user, pass;
    };
    // With an xtream URL the record's own fields win, trailing slash included, and the playlist
    // URL is ignored. Without one, base and login come out of the playlist URL: "b%2Fc" is decoded
    // to "b/c", a missing password gives an empty one, and a text without a host gives three empty
    // strings.
    const Case cases[] = {
        {"xtream URL verbatim", QStringLiteral("http://panel.example:8080/"), QStringLiteral("http://other/get.php?username=x"),
         "http://panel.example:8080/", "xu", "xp"},
        {"port 80 dropped", std::nullopt, QStringLiteral("http://h.example:80/get.php?username=a&password=b%2Fc"),
         "http://h.example", "a", "b/c"},
        {"port 443 dropped", std::nullopt, QStringLiteral("https://h.example:443/get.php?username=a&password=b"),
         "https://h.example", "a", "b"},
        {"other port kept", std::nullopt, QStringLiteral("http://h.example:8000/get.php?username=a"), "http://h.example:8000",
         "a", ""},
        {"no host", std::nullopt, QStringLiteral("not a url"), "", "", ""},
    };
    for (const Case& c : cases) {
        AuthStatus r;
        r.xtreamUrl = c.xtreamUrl;
        // The login fields are filled in this case alone, so in the others a user name can have
        // come from the playlist URL and nowhere else.
        if (c.xtreamUrl) {
            r.xtreamUsername = "xu";
            r.xtreamPassword = "xp";
        }
        r.playlistUrl = c.playlistUrl;
        const XtreamCredentials got = extractCreds(r);
        EXPECT_EQ(got.baseUrl, c.base) << c.name;
        EXPECT_EQ(got.username, c.user) << c.name;
        EXPECT_EQ(got.password, c.pass) << c.name;
    }
    EXPECT_TRUE(extractCreds(std::nullopt).baseUrl.isEmpty());
}

TEST(SeriesDetailRules, MissingFieldsTakeTheirDefaultsAndUrlsStayInShape)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    // Each field is short of something: a date of three characters, an empty backdrop list that
    // makes the cover step in, an id with blanks around it, an episode with null title and info
    // and no number or extension.
    const QJsonObject answer = QJsonDocument::fromJson(R"({
        "info": {"releasedate": "201", "genre": "Drama, Crime, Thriller, Mystery", "backdrop_path": [],
                 "cover": "http://c/cover.jpg", "tmdb_id": " 77 "},
        "episodes": {"1": [{"id": "9", "title": null, "info": null}]}})").object();
    const SeriesInfo info = readAnswer(answer, en.episodeWord(), std::nullopt);
    ASSERT_EQ(info.seasons.size(), 1);
    const SeriesEpisode e = info.seasons.first().second.first();
    EXPECT_EQ(e.title, "Episode");
    EXPECT_EQ(e.episodeNum, "?");
    EXPECT_EQ(e.extension, "mp4");
    EXPECT_TRUE(info.year.isEmpty()); // three characters give no year
    EXPECT_EQ(info.tmdb, "77");
    EXPECT_EQ(info.backdrop, "http://c/cover.jpg");
    EXPECT_EQ(genreBadge(info.genre), "Drama");
    EXPECT_EQ(badges(en, info), QStringList({"Drama", "1 Season"}));
    EXPECT_EQ(episodeRowTitle(en, e, "Show"), "E? \u00B7 Episode");
    // With no resume episode the label falls to the first episode of the list given, whose missing
    // number shows as "?".
    EXPECT_EQ(primaryLabel(en, std::nullopt, std::nullopt, info.seasons.first().second), "Play E?");

    // The login and the answer's fields cannot reshape the URL.
    SeriesEpisode odd = e;
    // A slash in the id or a question mark in the extension must stay inside the last path
    // segment: "12/../34" becomes "12%2F..%2F34". The base's trailing slash is dropped too, so no
    // double slash appears before "series".
    odd.id = "12/../34";
    odd.extension = "mkv?x=1";
    EXPECT_EQ(episodeUrl({"http://p.example/", "us er", "pa/ss"}, odd),
              "http://p.example/series/us%20er/pa%2Fss/12%2F..%2F34.mkv%3Fx%3D1");
    EXPECT_EQ(episodeUrl({"http://p.example", "u", "p"}, e), "http://p.example/series/u/p/9.mp4");
}

// ---------------------------------------------------------------- loading

TEST_F(SeriesDetailTest, TheThreeEpisodeShapesGiveTheSameSeasons)
{
    for (SeriesEpisodesShape shape : {SeriesEpisodesShape::map, SeriesEpisodesShape::listOfLists, SeriesEpisodesShape::flat}) {
        // The loop asks for the same series three times. Without this, the second and third shape
        // could be answered from the first one's cached result and never be parsed.
        XtreamClient::clearSeriesInfoCache();
        panel.config().episodesShape = shape;
        SeriesDetailScreenState& s = open(seriesItem("70000"));
        ASSERT_FALSE(s.hasError()) << int(shape) << s.errorText().toStdString();
        ASSERT_EQ(s.seasons().size(), 2) << int(shape);
        EXPECT_EQ(s.seasons().at(0).first, "1");
        EXPECT_EQ(s.seasons().at(1).first, "2");
        EXPECT_EQ(s.seasons().at(1).second.size(), 5);
        EXPECT_EQ(s.selectedSeason(), "1");
        EXPECT_EQ(titles(s), QStringList({"S01 E01", "S01 E02", "S01 E03"}));
        EXPECT_EQ(s.selectedEpisodes().first().duration, "00:42:00");
        EXPECT_TRUE(s.seasonRow());
        EXPECT_EQ(s.primaryLabel(), "Play E1");
        EXPECT_EQ(s.badges(), QStringList({"8.4", "2015", "Drama", "2 seasons"}));
        EXPECT_EQ(s.castLine(), "Cast: Ada Lane, Bo Stone");
        EXPECT_EQ(s.heroUrl(), "http://posters.example/t/p/original/b70000.jpg");
    }
}

TEST_F(SeriesDetailTest, SeasonKeysAreOrderedByNumberWithOtherKeysFirst)
{
    // The keys sort as numbers, so 10 comes after 2, where sorting them as text would put "10"
    // before "2". "x" is no number and goes first, which also makes it the season selected on
    // load.
    panel.config().seriesInfoKinds.insert("70001", SeriesInfoKind::oddSeasonKeys);
    SeriesDetailScreenState& s = open(seriesItem("70001"));
    ASSERT_FALSE(s.hasError());
    EXPECT_EQ(s.seasonLabels(), QStringList({"Season x", "Season 1", "Season 2", "Season 10"}));
    EXPECT_EQ(s.selectedSeason(), "x");
    EXPECT_EQ(s.selectedSeasonIndex(), 0);
}

TEST_F(SeriesDetailTest, LoadFailuresShowTheirTextAndOkRetries)
{
    struct Case {
        const char* name;
        bool noRecord;
        std::optional<SeriesInfoKind> kind;
        QString id;
        QString text;
    };
    // The first case has a healthy panel and fails for want of a record. The second has a record
    // but nothing to ask for. The last gets an answer that holds no episodes, and has a text of
    // its own.
    const Case cases[] = {
        {"no credentials", true, std::nullopt, "70000", "No playlist is linked yet. Open Settings to add one."},
        {"empty id", false, std::nullopt, "", "Could not load this series"},
        {"HTTP 500", false, SeriesInfoKind::serverError, "70002", "Could not load this series"},
        {"no episodes", false, SeriesInfoKind::noEpisodes, "70003", "No episodes found"},
    };
    for (const Case& c : cases) {
        // Restored on every pass, as the first case resets it.
        record = xtreamRecord(server.baseUrl());
        if (c.noRecord)
            record.reset();
        if (c.kind)
            panel.config().seriesInfoKinds.insert(c.id, *c.kind);
        SeriesDetailScreenState& s = open(seriesItem(c.id));
        ASSERT_TRUE(s.hasError()) << c.name;
        EXPECT_EQ(s.errorText(), c.text) << c.name;
        EXPECT_TRUE(s.seasons().isEmpty()) << c.name;
        EXPECT_FALSE(s.key(Qt::Key_Down)) << c.name; // only OK counts in the error view
    }

    // OK in the error view loads again, with the credentials taken at opening.
    panel.config().seriesInfoKinds.insert("70004", SeriesInfoKind::serverError);
    record = xtreamRecord(server.baseUrl());
    SeriesDetailScreenState& s = open(seriesItem("70004"));
    ASSERT_TRUE(s.hasError());
    // `!loading()` already holds before the retry, so the wait below also asks for a higher load
    // count. Otherwise it could end at once, on the old error.
    const int loads = s.loads();
    panel.config().seriesInfoKinds.remove("70004");
    // With the record gone, a retry that read it again would end in the "No playlist is linked
    // yet" text of the first case. Success shows that the credentials kept from opening were used.
    record.reset();
    press(s, Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.loading() && s.loads() > loads; }, 10000));
    EXPECT_FALSE(s.hasError()) << s.errorText().toStdString();
    EXPECT_EQ(s.seasons().size(), 2);
}

// ---------------------------------------------------------------- keys

TEST_F(SeriesDetailTest, KeysWalkTheZonesAndOnlyOkChangesTheSeason)
{
    SeriesDetailScreenState& s = open(seriesItem("70000"));
    ASSERT_FALSE(s.hasError());
    EXPECT_EQ(s.zone(), Zone::actions);
    press(s, Qt::Key_Right);
    press(s, Qt::Key_Right);
    press(s, Qt::Key_Right);
    // Three presses end at index 2: the row stops at its last action and does not wrap around.
    EXPECT_EQ(s.actionIndex(), 2);
    press(s, Qt::Key_Down);
    EXPECT_EQ(s.zone(), Zone::seasons);
    press(s, Qt::Key_Right);
    press(s, Qt::Key_Right);
    EXPECT_EQ(s.seasonIndex(), 1);
    EXPECT_EQ(s.selectedSeason(), "1"); // the ring moved, the list did not
    press(s, Qt::Key_Return);
    EXPECT_EQ(s.selectedSeason(), "2");
    EXPECT_EQ(s.selectedEpisodes().size(), 5);
    press(s, Qt::Key_Down);
    EXPECT_EQ(s.zone(), Zone::eps);
    // More presses than the five episodes need, so the index has to stop at 4. Four Ups then reach
    // 0, and it takes one more to leave the list.
    for (int i = 0; i < 7; ++i)
        press(s, Qt::Key_Down);
    EXPECT_EQ(s.episodeIndex(), 4);
    for (int i = 0; i < 4; ++i)
        press(s, Qt::Key_Up);
    EXPECT_EQ(s.episodeIndex(), 0);
    press(s, Qt::Key_Up);
    EXPECT_EQ(s.zone(), Zone::seasons);
    press(s, Qt::Key_Up);
    // Two Ups from the seasons: the first reaches the actions, the second the back button.
    press(s, Qt::Key_Up);
    EXPECT_EQ(s.zone(), Zone::back);
    EXPECT_EQ(nav.depth(), 2);
    press(s, Qt::Key_Return);
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(SeriesDetailTest, OneSeasonHasNoPillsAndRightToLeftSwapsTheArrows)
{
    panel.config().seriesInfoKinds.insert("70005", SeriesInfoKind::oneSeason);
    SeriesDetailScreenState& s = open(seriesItem("70005"));
    ASSERT_FALSE(s.hasError());
    EXPECT_FALSE(s.seasonRow());
    EXPECT_EQ(s.badges().last(), "1 Season");
    // Without a season row, Down goes from the actions straight to the episodes, and Up comes
    // straight back.
    press(s, Qt::Key_Down);
    EXPECT_EQ(s.zone(), Zone::eps);
    press(s, Qt::Key_Up);
    EXPECT_EQ(s.zone(), Zone::actions);
    s.setLayoutDirection(Qt::RightToLeft);
    // From right to left, Left is the forward key: the index goes from 0 to 1, and Right brings it
    // back to 0.
    press(s, Qt::Key_Left);
    EXPECT_EQ(s.actionIndex(), 1);
    press(s, Qt::Key_Right);
    EXPECT_EQ(s.actionIndex(), 0);
}

// ---------------------------------------------------------------- resume and progress

TEST_F(SeriesDetailTest, ResumeTargetByEpisodeIdOrByIdentityOfThisSeriesOnly)
{
    // An episode is stored under "ep_" and its panel id, while the page's own maps are keyed by
    // the bare id. The checks below switch between the two forms.
    const QString s1e2 = "ep_" + fixtureEpisodeId("70000", 1, 2);
    const QString s1e3 = "ep_" + fixtureEpisodeId("70000", 1, 3);
    // Oldest first: an identity-only S2E5 entry, this series' S1E2, and
    // (newest) an entry under S1E3's id whose name is another series.
    run(storage.addRecentlyWatched(watchedEpisode("cwx_0123456789ab", "Breaking Bad S2 E5 \u00B7 Far away")));
    run(storage.addRecentlyWatched(watchedEpisode(s1e2, "Breaking Bad S1 E2 \u00B7 S01 E02")));
    run(storage.addRecentlyWatched(watchedEpisode(s1e3, "Dark S1 E3 \u00B7 Elsewhere")));
    // The shares expected below come from these pairs: 25,000 of 100,000 is 0.25, and 150,000 of
    // 200,000 is 0.75.
    run(storage.setVodDuration(s1e2, 100'000));
    run(storage.setVodPosition(s1e2, 25'000));
    run(storage.setVodDuration("cwx_0123456789ab", 200'000));
    run(storage.setVodPosition("cwx_0123456789ab", 150'000));

    SeriesDetailScreenState& s = open(seriesItem("70000"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.resumeEpisode().has_value(); }));
    EXPECT_EQ(s.primaryLabel(), "Resume S1 \u00B7 E2"); // the other series' entry is no target
    EXPECT_EQ(s.progress().value(fixtureEpisodeId("70000", 1, 2)), 0.25);
    // Nothing was stored for this episode, so it is absent from the map and not present with 0.
    EXPECT_FALSE(s.progress().contains(fixtureEpisodeId("70000", 1, 3)));
    // The name "Breaking Bad S2 E5" ties the row to season 2, episode 5, although its id says
    // nothing about either.
    EXPECT_EQ(s.entryForEpisode().value(fixtureEpisodeId("70000", 2, 5)), "cwx_0123456789ab");

    // Without the direct entry the identity-only row is the target, and its
    // progress is read under its own id.
    run(storage.removeContinueWatching(s1e2));
    // No key is pressed here: the page picks its new target up from the storage change.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.primaryLabel() == "Resume S2 \u00B7 E5"; }));
    EXPECT_EQ(s.selectedSeason(), "1"); // the selected season does not follow
    // Takes the position in the row, not the key: index 1 is season "2".
    s.selectSeason(1);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.progress().contains(fixtureEpisodeId("70000", 2, 5)); }));
    EXPECT_EQ(s.progress().value(fixtureEpisodeId("70000", 2, 5)), 0.75);

    // Playing it moves the row known by identity onto the episode's id,
    // with its position.
    press(s, Qt::Key_Return);
    // The focus never left the first action, so that OK played the resume episode and not one from
    // the list.
    ASSERT_TRUE(olvotest::waitUntil([&] { return nav.depth() == 3; }));
    const QString s2e5 = "ep_" + fixtureEpisodeId("70000", 2, 5);
    EXPECT_EQ(nav.current()->properties().value("storageId").toString(), s2e5);
    EXPECT_EQ(storage.getVodPosition(s2e5), 150'000);
    // Both ids are checked, because a row copied and not moved would leave the same episode in the
    // list twice.
    QStringList ids;
    for (const Channel& c : storage.getContinueWatching())
        ids.append(c.id);
    EXPECT_TRUE(ids.contains(s2e5));
    EXPECT_FALSE(ids.contains("cwx_0123456789ab"));
}

TEST_F(SeriesDetailTest, AnOlderProgressRefreshEndingLastDoesNotWin)
{
    // Has to exist before `open()`, which looks at it when it builds the sources. Nothing is held
    // yet, so the first load runs through normally.
    heldReads = std::make_unique<HeldReads>();
    const QString e1 = "ep_" + fixtureEpisodeId("70000", 1, 1);
    run(storage.setVodDuration(e1, 100'000));
    SeriesDetailScreenState& s = open(seriesItem("70000"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.progress().isEmpty() && !s.loading(); }));

    // A storage change starts a refresh whose reads are slow...
    heldReads->holding = true;
    // The read started here has taken 20,000 of 100,000, so 0.2 is what the older refresh would
    // bring back.
    run(storage.setVodPosition(e1, 20'000, true));
    // ...the player's return starts another, quick one, with newer data.
    heldReads->holding = false;
    run(storage.setVodPosition(e1, 80'000, true));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.progress().value(fixtureEpisodeId("70000", 1, 1)) == 0.8; }));
    // The older one ends last and is dropped (it takes its answer in as
    // its read returns).
    ASSERT_EQ(heldReads->held, 1);
    heldReads->open();
    // Once the count is back at 0, the late read has returned. Had its answer been taken in, the
    // share would now have dropped from 0.8 to 0.2.
    ASSERT_TRUE(olvotest::waitUntil([&] { return heldReads->held == 0; }));
    EXPECT_EQ(s.progress().value(fixtureEpisodeId("70000", 1, 1)), 0.8);
}

TEST_F(SeriesDetailTest, TheFavouriteCarriesTheYearAndTmdbIdAndAFavouriteIsEnrichedOnLoad)
{
    bool favourite = true;
    QList<std::pair<QString, FavExtras>> enriched, toggled;
    // The page is wired by hand here, in the same order as in `open()`, because that helper always
    // uses the plain sources.
    auto src = sources();
    src.isFavorite = [&](const Channel&) { return favourite; };
    src.enrichFavorite = [&](const QString& url, const FavExtras& x, const Channel&) { enriched.append({url, x}); };
    // Not a coroutine itself, so the list and the flag change during the call. The inner lambda
    // supplies the task the page awaits, which ends without waiting for anything.
    src.toggleFavorite = [&](Channel c, FavExtras x) -> QCoro::Task<void> {
        toggled.append({c.streamUrl, x});
        favourite = !favourite;
        return []() -> QCoro::Task<void> { co_return; }();
    };
    auto state = std::make_unique<SeriesDetailScreenState>();
    state->setSources(src);
    state->setSeries(seriesItem("70000"));
    state->setRoute(nav.pushRoute(SeriesDetailScreen::route(seriesItem("70000"))));
    state->start();
    SeriesDetailScreenState& s = *state;
    states.push_back(std::move(state));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.loading(); }, 10000));
    // One load enriches once, under the series' own stream URL.
    ASSERT_EQ(enriched.size(), 1);
    EXPECT_EQ(enriched[0].first, "series://70000");
    EXPECT_EQ(enriched[0].second.year, 2015);
    EXPECT_EQ(enriched[0].second.tmdb, QStringLiteral("1396"));
    EXPECT_TRUE(s.favorite());

    // Two steps from the first action reach index 2, the favourite.
    press(s, Qt::Key_Right);
    press(s, Qt::Key_Right);
    press(s, Qt::Key_Return);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled[0].first, "series://70000");
    EXPECT_EQ(toggled[0].second.year, 2015);
    EXPECT_FALSE(s.favorite());
    EXPECT_EQ(nav.depth(), 2); // nothing played
}

// ---------------------------------------------------------------- playing

TEST_F(SeriesDetailTest, OkPlaysTheEpisodeOnceThroughTheRouterAndRefreshesOnReturn)
{
    SeriesDetailScreenState& s = open(seriesItem("70000"));
    ASSERT_FALSE(s.hasError());
    press(s, Qt::Key_Down);
    press(s, Qt::Key_Right);
    press(s, Qt::Key_Return); // season 2
    press(s, Qt::Key_Down);
    // The first Down entered the list at index 0, so this one stands on the second episode, S2 E2.
    press(s, Qt::Key_Down);
    ASSERT_EQ(s.zone(), Zone::eps);

    // A held OK: one key-down, then repeats.
    clock.advance(200);
    s.onKey(0, Qt::Key_Return);
    // The repeats end 200 ms after the key-down, the same gap with which `press()` gets past the
    // debounce. Time since the key-down is therefore not enough to keep the last of them from
    // playing.
    for (int i = 0; i < 5; ++i) {
        clock.advance(40);
        s.onKey(2, Qt::Key_Return);
    }
    ASSERT_TRUE(olvotest::waitUntil([&] { return nav.depth() == 3; }));
    // A second play would have asked to adopt its entry as its key came
    // (nothing before that step waits here), and only then pushed: one did.
    EXPECT_EQ(nav.depth(), 3);
    const QString id = fixtureEpisodeId("70000", 2, 2);
    EXPECT_EQ(adopted, QStringList({"ep_" + id}));
    Route* player = nav.current();
    EXPECT_EQ(player->source(), QUrl("qrc:/Olvo/screens/PlayerScreen.qml"));
    const QVariantMap f = player->properties();
    EXPECT_TRUE(f.value("url").toString().startsWith(server.baseUrl() + "/series/demo/demo/" + id + ".mp4"));
    // Series name, season and episode, then the episode's own title. `watchedEpisode()` rows carry
    // names of this form, and the page recognises a series' entries by it.
    EXPECT_EQ(f.value("title").toString(), "Breaking Bad S2 E2 \u00B7 S02 E02");
    EXPECT_EQ(f.value("type").toString(), "series");
    EXPECT_EQ(f.value("storageId").toString(), "ep_" + id);
    // The picture is the episode's own, not the series poster, whose name starts with "s".
    EXPECT_TRUE(f.value("logoUrl").toString().contains("e" + id));
    EXPECT_EQ(f.value("groupTitle").toString(), "Drama");

    // What the player leaves behind shows when it closes.
    run(storage.addRecentlyWatched(watchedEpisode("ep_" + id, f.value("title").toString())));
    nav.pop();
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.primaryLabel() == "Resume S2 \u00B7 E2"; }));

    // The primary action plays the resume episode.
    press(s, Qt::Key_Up);
    // Three Ups in all: from the second episode to the first, to the seasons, to the actions.
    press(s, Qt::Key_Up);
    press(s, Qt::Key_Up);
    ASSERT_EQ(s.zone(), Zone::actions);
    press(s, Qt::Key_Left);
    press(s, Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return nav.depth() == 3; }));
    EXPECT_EQ(nav.current()->properties().value("storageId").toString(), "ep_" + id);
}

TEST_F(SeriesDetailTest, AnEpisodeWithoutIdIsNotAvailable)
{
    panel.config().seriesInfoKinds.insert("70006", SeriesInfoKind::emptyIds);
    SeriesDetailScreenState& s = open(seriesItem("70006"));
    ASSERT_FALSE(s.hasError());
    press(s, Qt::Key_Down);
    press(s, Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !snacks.isEmpty(); }));
    // Still the browser and the page: the message came in place of a player, not along with one.
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(snacks, QStringList({"This episode is not available"}));
}

TEST_F(SeriesDetailTest, ARelockWhileOpenClosesThePageButTheUnlockRunningOutDoesNot)
{
    parental.setPin("1234");
    // The group that `seriesItem()` gives its series, so the page opened below shows locked
    // content and depends on the unlock.
    parental.setLockedGroups({"Drama"});
    guard.init();
    guard.markUnlocked();
    SeriesDetailScreenState& s = open(seriesItem("70000"));
    ASSERT_FALSE(s.hasError());
    ASSERT_EQ(nav.depth(), 2);
    // One second past the end of the unlock. The clock moves only by hand, so the guard is then
    // told to look at it.
    clock.advance(ParentalGuard::kUnlockMs + 1000);
    guard.checkLapse();
    // A relock closes the page at once, as the one below shows.
    EXPECT_EQ(nav.depth(), 2) << "a lapse raises no relock";

    // Unlocked anew, as the earlier unlock has run out. Pausing the app then ends this one, and
    // the page is gone as soon as the call returns, with no wait in between.
    guard.markUnlocked();
    guard.onLifecycle(AppLifecycleState::paused);
    EXPECT_EQ(nav.depth(), 1);
}

#include "series_detail_screen_test.moc"

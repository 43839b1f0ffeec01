// The continue-watching resolver over an app state whose every lookup
// answers asynchronously: the stored own link, retired and foreign logins,
// a section not loaded yet, one resolution shared by two callers, the
// no-match memory and the catalogue revision, episodes picked from a
// series reply, links moved onto the user's line or refused, and the 6 s
// limit on a virtual clock.
#include "services/cw/cw_resolver.h"

#include "services/cw/cw_fake_env.h"

#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/async_result.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sstream>

// gtest finds this through argument-dependent lookup when it prints a failed comparison, so it has
// to stay outside the unnamed namespace below.
void PrintTo(const CwResolution& r, std::ostream* os)
{
    QString text;
    // The temporary QDebug writes its buffer into text when it is destroyed at the end of this
    // statement, so text is complete on the next line.
    QDebug(&text) << r;
    *os << text.toStdString();
}

using cwtest::FakeEnv;
using cwtest::item;
using cwtest::line;

namespace {

// Carries a resolution to its end with nobody awaiting it. A QCoro task starts at once and goes on
// after its handle is dropped; both parameters are taken by value, so the coroutine frame keeps
// the task and the result slot alive.
QCoro::Task<void> into(QCoro::Task<CwResolution> task, std::shared_ptr<std::optional<CwResolution>> out)
{
    CwResolution r = co_await std::move(task);
    *out = r;
}

struct ResolverTest : ::testing::Test {
    // Declared before the resolver, which is built with its address; members are destroyed in
    // reverse order, so the clock also outlives the resolver.
    olvotest::VirtualTime vt;
    CwResolver resolver{&vt};
    FakeEnv env;

    void SetUp() override
    {
        // One own line that is also the active one, and matching credentials. The film has a
        // direct link, while the series row has none, because its episode links are built from the
        // series reply and the credentials.
        env.own = {line("http://own.example.com", "me", "pw")};
        env.active = env.own.first();
        env.credentials = XtreamCredentials{"http://own.example.com", "me", "pw"};
        env.catalogue = {item("m1", "Heat (1995)", "http://own.example.com/movie/me/pw/101.mkv"),
                         item("s1", "Show", "", "series", "Drama")};
    }
    // Returns as soon as the resolution first suspends, so a test can look at the state in
    // between. The slot stays empty until the answer is there.
    std::shared_ptr<std::optional<CwResolution>> start(const CwEntry& entry, bool pinSet = false)
    {
        auto out = std::make_shared<std::optional<CwResolution>>();
        into(resolver.resolve(entry, &env, pinSet), out);
        return out;
    }
    // Runs the event loop until the answer arrives. If it never does, the expectation fails and
    // the fallback value only keeps the test from reading an empty optional.
    CwResolution resolve(const CwEntry& entry, bool pinSet = false)
    {
        auto out = start(entry, pinSet);
        EXPECT_TRUE(olvotest::waitUntil([&] { return out->has_value(); }));
        return out->value_or(CwUndecided{CwWhy::network});
    }
};

// The generated id and the empty link leave the resolver nothing but the name, type and extras to
// go by. The extras are present even when left at their default, unlike the std::nullopt used for
// entries with a stored link.
CwEntry identityOnly(const QString& name, const QString& type = "movie", CwExtras extras = {})
{
    return CwEntry{item("cwx_0123456789ab", name, "", type), extras};
}

} // namespace

TEST_F(ResolverTest, StoredLinksAndLoginsDecideWhetherTheTitleIsLookedUp)
{
    const Channel found = env.catalogue.first();
    const struct {
        const char* what;
        QString url;
        bool retired;
        CwResolution answer;
        // Also decides whether the sections are loaded: zero expected searches means none is,
        // which shows that the own link needs no catalogue.
        int searches;
    } cases[] = {
        // The active login plays at once, even with no section loaded.
        {"own link", "http://own.example.com/movie/me/pw/9.mkv", false,
         CwPlayable{item("old", "Heat (1995)", "http://own.example.com/movie/me/pw/9.mkv"), CwVia::own, true}, 0},
        // A login this device used before, on a server none of its lines has now.
        {"retired login", "http://gone.example.org/movie/old/pw/9.mkv", true, CwPlayable{found, CwVia::identity, true}, 1},
        // Another login on the host of one of the lines.
        {"other login on an own host", "http://own.example.com/movie/her/secret/9.mkv", false,
         CwPlayable{found, CwVia::identity, true}, 1},
    };
    for (const auto& c : cases) {
        env.searches = 0;
        env.retired = c.retired ? QSet<QString>{c.url} : QSet<QString>{};
        env.loaded = c.searches == 0 ? QSet<QString>{} : QSet<QString>{"movie", "series"};
        const CwEntry entry{item("old", "Heat (1995)", c.url), std::nullopt};
        EXPECT_EQ(resolve(entry), c.answer) << c.what;
        EXPECT_EQ(env.searches, c.searches) << c.what;
    }
}

TEST_F(ResolverTest, AnswersWithoutSearchingWhenNothingCanBeSearched)
{
    env.loaded = {};
    EXPECT_EQ(resolve(identityOnly("Heat (1995)")), CwResolution(CwUndecided{CwWhy::needsCatalog}));
    // Both reasons apply here, a blank name and no loaded section; the name is judged first.
    EXPECT_EQ(resolve(identityOnly("   ")), CwResolution(CwUndecided{CwWhy::noName}));
    EXPECT_EQ(env.searches, 0);
}

TEST_F(ResolverTest, TwoResolutionsOfOneTitleRunOnce)
{
    // Keeps the search open until complete() is called, so the second caller arrives while the
    // first is still waiting.
    env.hold = std::make_shared<AsyncResult<bool>>();
    auto first = start(identityOnly("Heat (1995)"));
    auto second = start(identityOnly("Heat (1995)"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return env.searches == 1; }));
    // Two callers but one entry: the second joined the running resolution instead of starting its
    // own.
    EXPECT_EQ(resolver.inflightCount(), 1);
    env.hold->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(**first, CwResolution(CwPlayable{env.catalogue.first(), CwVia::identity, true}));
    EXPECT_EQ(**second, **first);
    EXPECT_EQ(env.searches, 1);
    EXPECT_EQ(resolver.inflightCount(), 0);
}

TEST_F(ResolverTest, ATitleNotFoundIsNotSearchedAgainUntilTheCatalogueChanges)
{
    const CwEntry absent = identityOnly("Ronin (1998)");
    EXPECT_EQ(resolve(absent), CwResolution(CwNotHere{true}));
    EXPECT_EQ(resolve(absent), CwResolution(CwNotHere{true}));
    EXPECT_EQ(env.searches, 1);
    // The catalogue rows stay the same; the new revision alone makes the remembered no-match
    // stale.
    ++env.revision;
    EXPECT_EQ(resolve(absent), CwResolution(CwNotHere{true}));
    EXPECT_EQ(env.searches, 2);

    // An incomplete search that finds nothing proves nothing.
    env.complete = false;
    ++env.revision;
    EXPECT_EQ(resolve(absent), CwResolution(CwUndecided{CwWhy::network}));
    EXPECT_EQ(resolve(absent), CwResolution(CwUndecided{CwWhy::network}));
    // Two searches from before plus one for each of the last two calls. Had the undecided answer
    // been remembered, the count would be 3.
    EXPECT_EQ(env.searches, 4);
}

TEST_F(ResolverTest, PicksTheEpisodeOfTheSeriesReply)
{
    // Seasons are keyed by their number as text, and ids come as text or as a number. Only the
    // third episode carries episode_num, so the other two can be reached only by id or by title.
    const QJsonObject season2{{"2", QJsonArray{QJsonObject{{"id", "900"}, {"title", "Finale"}},
                                               QJsonObject{{"id", 901}, {"title", "Other"}, {"container_extension", "mkv"},
                                                           {"info", QJsonObject{{"movie_image", "http://img.example.com/e.jpg"}}}},
                                               QJsonObject{{"id", "902"}, {"episode_num", 3}, {"title", "Third"}}}}};
    CwExtras withId;
    withId.i = "901";
    const struct {
        // With a stored stream id the title has no say: "Finale" with id 901 plays ep_901,
        // although the episode with that title is 900. Without the id, the title leads to ep_900.
        const char* what;
        QJsonValue episodes;
        CwEntry entry;
        std::optional<QString> id;      // the channel played
        // Handed to CwNotHere. It is false where the series was found but its reply lacks the
        // episode, or has the wrong shape, whereas a title absent from the catalogue gives true.
        std::optional<bool> searched;   // or not here
    } cases[] = {
        {"E? with a stream id: by id", season2, identityOnly("Show S2 E? Finale", "series", withId), "ep_901", {}},
        {"E? without a stream id: by title", season2, identityOnly("Show S2 E? Finale", "series"), "ep_900", {}},
        {"known number", season2, identityOnly("Show S2 E3", "series"), "ep_902", {}},
        {"number not in the season", season2, identityOnly("Show S2 E7", "series"), {}, false},
        {"season missing", season2, identityOnly("Show S5 E3", "series"), {}, false},
        {"episodes as a list", QJsonArray{season2}, identityOnly("Show S2 E3", "series"), {}, false},
    };
    for (const auto& c : cases) {
        env.seriesInfo = {{"s1", QJsonObject{{"episodes", c.episodes}}}};
        const CwResolution r = resolve(c.entry);
        if (c.id) {
            const auto* p = std::get_if<CwPlayable>(&r);
            ASSERT_NE(p, nullptr) << c.what << " " << testing::PrintToString(r);
            EXPECT_EQ(p->channel.id, *c.id) << c.what;
            EXPECT_EQ(p->via, CwVia::identity) << c.what;
            EXPECT_TRUE(p->categoryVerified) << c.what;
            EXPECT_EQ(p->channel.groupTitle, "Drama") << c.what;
        } else {
            EXPECT_EQ(r, CwResolution(CwNotHere{*c.searched})) << c.what;
        }
    }
    env.seriesInfo = {{"s1", QJsonObject{{"episodes", season2}}}};
    // "Other x" is the title of no episode, so id 901 decides. The played channel takes its title,
    // extension and picture from the reply and its login from the credentials, while the number
    // stays "?" because the reply gives none for it.
    const CwResolution r = resolve(identityOnly("Show S2 E? Other x", "series", withId));
    const auto* byId = std::get_if<CwPlayable>(&r);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->channel.streamUrl, "http://own.example.com/series/me/pw/901.mkv");
    EXPECT_EQ(byId->channel.name, "Show S2 E? \u00b7 Other");
    EXPECT_EQ(byId->channel.logoUrl, "http://img.example.com/e.jpg");

    // No reply, or no credentials, is no answer now.
    env.seriesInfo.clear();
    EXPECT_EQ(resolve(identityOnly("Show S2 E3", "series")), CwResolution(CwUndecided{CwWhy::network}));
    // The reply is put back first, so the second undecided answer can only come from the absent
    // credentials.
    env.seriesInfo = {{"s1", QJsonObject{{"episodes", season2}}}};
    env.credentials.reset();
    EXPECT_EQ(resolve(identityOnly("Show S2 E3", "series")), CwResolution(CwUndecided{CwWhy::network}));
}

TEST_F(ResolverTest, AFoundLinkOfAnotherAccountMovesOntoTheUsersLineOrIsRefused)
{
    const QString foreign = "http://a.prov.tv/movie/her/secret/55.mkv";
    env.catalogue = {item("m9", "Heat (1995)", foreign)};
    // On a host the user has a line for, the login is swapped, so her/secret becomes me/pw while
    // the path kind and 55.mkv stay. If the lines share only the provider's domain, as b.prov.tv
    // does with a.prov.tv, the link is refused. With no related line it is played unchanged.
    const struct {
        const char* what;
        QList<SyncLine> own;
        CwResolution answer;
    } cases[] = {
        {"a line on that host", {line("http://a.prov.tv", "me", "pw")},
         CwPlayable{item("m9", "Heat (1995)", "http://a.prov.tv/movie/me/pw/55.mkv"), CwVia::identity, true}},
        {"only a line of the same provider on another host", {line("http://b.prov.tv", "me", "pw")},
         CwUndecided{CwWhy::unsafeLink}},
        {"a provider none of the lines knows", {line("http://own.example.com", "me", "pw")},
         CwPlayable{item("m9", "Heat (1995)", foreign), CwVia::identity, true}},
    };
    for (const auto& c : cases) {
        env.own = c.own;
        env.active = c.own.first();
        // A new revision for every case, so that no no-match remembered earlier can answer it.
        ++env.revision;
        EXPECT_EQ(resolve(identityOnly("Heat (1995)")), c.answer) << c.what;
    }
}

TEST_F(ResolverTest, GivesUpAfterSixSecondsWhileTheLateAnswerStillTeaches)
{
    env.hold = std::make_shared<AsyncResult<bool>>();
    auto out = start(identityOnly("Ronin (1998)"));
    ASSERT_TRUE(olvotest::waitUntil([&] { return env.searches == 1; }));
    // Stops one millisecond short of the limit and then takes the last one, which pins the limit
    // from both sides.
    vt.advance(CwResolver::kTimeoutMs - 1);
    EXPECT_FALSE(out->has_value());
    vt.advance(1);
    // No wait is needed: advancing the virtual clock delivers the answer before advance returns.
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ(**out, CwResolution(CwUndecided{CwWhy::timeout}));
    // The timed-out resolution leaves the in-flight count at once, although its search is still
    // held open.
    EXPECT_EQ(resolver.inflightCount(), 0);

    env.hold->complete(true);
    // The caller already has its timeout; the search now ends in the background and its no-match
    // is still stored.
    ASSERT_TRUE(olvotest::waitUntil([&] { return resolver.noMatchCount() == 1; }));
    env.hold.reset();
    EXPECT_EQ(resolve(identityOnly("Ronin (1998)")), CwResolution(CwNotHere{true}));
    // Still the first search, so the final answer came from the memory that the late result
    // filled.
    EXPECT_EQ(env.searches, 1);
}

TEST(CwResolverLinks, LoginsUrlsAndEpisodeNames)
{
    // After a kind such as /movie/ or /Series/ the login is the next two segments, and a stream
    // name must follow. Without a kind the last segment has to be a number, with or without an
    // extension, which rules out abc.ts. "/movie/u/123" is not read as user "movie" with password
    // "u".
    const struct {
        const char* url;
        std::optional<CwLogin> login;
    } logins[] = {
        {"http://h.example.com/movie/u1/p1/7.mkv", CwLogin{"u1", "p1"}},
        {"HTTPS://h.example.com/Series/u1/p1/x", CwLogin{"u1", "p1"}},
        {"  http://h.example.com/u2/p2/123.ts ", CwLogin{"u2", "p2"}},
        {"http://h.example.com/u2/p2/123", CwLogin{"u2", "p2"}},
        {"http://h.example.com/movie/123.mkv", std::nullopt},
        {"http://h.example.com/movie/u/123", std::nullopt},
        {"http://h.example.com/u2/p2/abc.ts", std::nullopt},
    };
    for (const auto& c : logins)
        EXPECT_EQ(CwResolver::loginOf(c.url), c.login) << c.url;

    // Outer blanks and the case of the scheme do not matter, but a blank inside, an address
    // without a path or a scheme such as rtmp is refused.
    EXPECT_TRUE(CwResolver::validUrl(" HTTPS://a.b/c/d "));
    EXPECT_FALSE(CwResolver::validUrl("http://a.b/c d/e"));
    EXPECT_FALSE(CwResolver::validUrl("http://a.b/"));
    EXPECT_FALSE(CwResolver::validUrl("rtmp://a.example.com/x"));

    // The trailing slash of the server is not doubled, and an empty extension falls back to mp4.
    EXPECT_EQ(CwResolver::episodeUrl("http://h.example.com/", "u", "p", "9", ""), "http://h.example.com/series/u/p/9.mp4");
    EXPECT_EQ(CwResolver::episodeUrl("http://h.example.com", "u", "p", "9", "mkv"), "http://h.example.com/series/u/p/9.mkv");

    // This form is strict: capital S and E, a blank between season and episode, and a show name
    // that is not empty.
    EXPECT_TRUE(CwResolver::legacyEpisodeShape("Show S2 E5 - Pilot", "Show"));
    EXPECT_FALSE(CwResolver::legacyEpisodeShape("Show s2 e5", "Show"));
    EXPECT_FALSE(CwResolver::legacyEpisodeShape("Show S2E5", "Show"));
    EXPECT_FALSE(CwResolver::legacyEpisodeShape("Show S2 E5", ""));

    // The same password written URL-encoded is the same login.
    const QList<SyncLine> lines{line("http://h.example.com", "u", "p w")};
    EXPECT_EQ(CwResolver::loginState("http://h.example.com/movie/u/p%20w/7.mkv", lines), CwLoginState::own);
    // On a host of one of the lines, a different login is "other"; on a host none of them has, it
    // is "unknown".
    EXPECT_EQ(CwResolver::loginState("http://h.example.com/movie/v/p/7.mkv", lines), CwLoginState::other);
    EXPECT_EQ(CwResolver::loginState("http://else.example.org/movie/v/p/7.mkv", lines), CwLoginState::unknown);
    // With no lines there is nothing to compare against, and the login counts as own.
    EXPECT_EQ(CwResolver::loginState("http://h.example.com/movie/v/p/7.mkv", {}), CwLoginState::own);
}

/*
 * Table-driven checks of the pure URL and account helpers behind the sync. They cover rewriting
 * another account's stream URL onto one of the user's own lines, building and comparing lines, and
 * reading the login out of a stream URL. The list of seen accounts is tested against a real
 * preferences file in a temporary directory, where the steps build on each other and their order
 * matters. The other tests keep no state between cases.
 */
#include "services/cloudsync/cloudsync_localize.h"
#include "services/cw/cw_resolver.h"
#include "services/cw/seen_accounts.h"
#include "services/prefs.h"
#include "support/test_support.h"

#include <QDebug>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in QString's own
// namespace, the global one, and not move into the anonymous namespace below. With it a failed
// comparison shows readable text.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
// The result is dereferenced unchecked, so pass only parts that tryCreate accepts. The default
// password serves cases where it plays no part.
SyncLine line(const char* base, const char* user, const char* pass = "pw")
{
    return *SyncLine::tryCreate(QString::fromUtf8(base), QString::fromUtf8(user), QString::fromUtf8(pass));
}
} // namespace

TEST(SyncLocalize, RewritesAnotherAccountOntoTheLineOfItsHost)
{
    // Two lines share a host but differ in scheme, port and user. The unrelated line comes first
    // in the list, so a match by position instead of by host would fail.
    const SyncLine a8080 = line("http://prov.example:8080", "me", "mine");
    const SyncLine aTls = line("https://prov.example", "me2", "mine2");
    const SyncLine other = line("http://other.example", "me", "x");
    const QList<SyncLine> lines{other, a8080, aTls};
    struct Case {
        const char* name;
        const char* url;
        std::optional<SyncLine> preferred;
        const char* expected; // nullptr: none
    };
    // In the first case the URL names no port, yet it matches prov.example:8080: you/yours becomes
    // me/mine and 42.mkv stays. A preferred line wins only if it is on the URL's host. The user
    // alone decides what is already ours: me2 with the password "old" is left as it is. In
    // live/yours/123.ts the kind word is not taken for a user name.
    const Case cases[] = {
        {"first line on the host", "http://prov.example/movie/you/yours/42.mkv", std::nullopt,
         "http://prov.example:8080/movie/me/mine/42.mkv"},
        {"preferred line on the host", "http://prov.example:9000/movie/you/yours/42.mkv", aTls,
         "https://prov.example/movie/me2/mine2/42.mkv"},
        {"preferred line elsewhere", "http://prov.example/live/you/yours/7", other, "http://prov.example:8080/live/me/mine/7"},
        {"kind lower-cased, extension kept", "HTTP://PROV.example/SERIES/you/yours/9.MP4", std::nullopt,
         "http://prov.example:8080/series/me/mine/9.MP4"},
        {"short form stays short", "http://prov.example/you/yours/123.ts", std::nullopt,
         "http://prov.example:8080/me/mine/123.ts"},
        {"short form under a kind word", "http://prov.example/live/yours/123.ts", std::nullopt, nullptr},
        {"already one of ours", "http://prov.example/movie/me2/old/42.mkv", std::nullopt, nullptr},
        {"no line on the host", "http://third.example/movie/you/yours/42.mkv", std::nullopt, nullptr},
        {"not a provider url", "http://prov.example/vod/42.mkv", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure message below dereferences the result, which is fine because it is evaluated
        // only when a value is present.
        const auto got = SyncLocalize::localize(QString::fromUtf8(c.url), lines, c.preferred);
        if (c.expected)
            EXPECT_EQ(got.value_or("<none>"), QString::fromUtf8(c.expected));
        else
            EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
    EXPECT_FALSE(SyncLocalize::localize("http://prov.example/movie/you/yours/42.mkv", {}, std::nullopt));
}

TEST(SyncLineTest, M3uUrlsAccountKeysAndSameLines)
{
    struct Case {
        const char* url;
        const char* base; // nullptr: no line
        const char* key;
    };
    // Default ports (80 for http, 443 for https) drop out of the base, while 8080 stays. The key
    // holds only the lower-cased host and the decoded user, so the first two rows share
    // prov.example|u despite their different schemes.
    const Case cases[] = {
        {"http://Prov.Example:80/get.php?username=u&password=p&type=m3u", "http://prov.example", "prov.example|u"},
        {"https://prov.example:443/get.php?username=u&password=p", "https://prov.example", "prov.example|u"},
        {"http://prov.example:8080/get.php?username=u%40x&password=p", "http://prov.example:8080", "prov.example|u@x"},
        {"http://prov.example/get.php?username=u", nullptr, ""},
        {"http://prov.example/list.m3u", nullptr, ""},
        {"  ", nullptr, ""},
        {"not a url", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto l = SyncLine::fromM3uUrl(QString::fromUtf8(c.url));
        if (!c.base) {
            EXPECT_FALSE(l.has_value());
            continue;
        }
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(l->base, QString::fromUtf8(c.base));
        EXPECT_EQ(l->accountKey(), QString::fromUtf8(c.key));
    }
    EXPECT_FALSE(SyncLine::fromM3uUrl(std::nullopt));

    // Trailing slashes and another password make no other line.
    EXPECT_TRUE(line("http://h.example//", "u", "a").sameLine(line("http://h.example", "u", "b")));
    EXPECT_FALSE(line("http://h.example", "u").sameLine(line("http://h.example", "v")));

    // The temporary QDebug ends with its statement, so the text is complete before the comparison.
    // The trailing space is QDebug's automatic spacing. The exact match also proves that neither
    // user nor password is printed.
    QString printed;
    QDebug(&printed) << line("http://h.example", "secret-user", "secret-pass");
    EXPECT_EQ(printed, "SyncLine(redacted) ");
}

TEST(SeenAccountsTest, NewestFirstWithoutRepeatsAndAtMostTwelve)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file("prefs.json"));
    EXPECT_TRUE(SeenAccounts::read(nullptr).isEmpty());
    EXPECT_TRUE(SeenAccounts::read(&prefs).isEmpty());

    // Noting a|1 again moves it to the front instead of adding a second entry.
    SeenAccounts::note(prefs, "a|1");
    SeenAccounts::note(prefs, "b|1");
    SeenAccounts::note(prefs, "a|1");
    EXPECT_EQ(SeenAccounts::read(&prefs), (QStringList{"a|1", "b|1"}));

    // Writes still pending from the notes above must be done before the baseline count is taken,
    // or they would be counted against the calls below.
    prefs.flush();
    const int writes = prefs.writeCount();
    const auto watch = QObject::connect(&prefs, &Prefs::changed, [](const QString& key) { ADD_FAILURE() << key.toStdString(); });
    SeenAccounts::note(prefs, "a|1"); // already first: nothing written
    SeenAccounts::note(prefs, "");
    // Gives queued work a chance to run, so that a deferred write or signal shows up before the
    // count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs.writeCount(), writes);
    // The notes that follow do change the list, and the handler would report each change as a
    // failure.
    QObject::disconnect(watch);

    // Twelve new accounts on top of the two present make fourteen; the oldest two, a|1 and b|1,
    // fall off the end.
    for (int i = 0; i < 12; ++i)
        SeenAccounts::note(prefs, QStringLiteral("h%1|u").arg(i));
    const QStringList list = SeenAccounts::read(&prefs);
    EXPECT_EQ(list.size(), 12);
    EXPECT_EQ(list.first(), "h11|u");
    EXPECT_FALSE(list.contains("b|1"));
    EXPECT_FALSE(list.contains("a|1"));

    prefs.setString(SeenAccounts::kKey, "not a list");
    EXPECT_TRUE(SeenAccounts::read(&prefs).isEmpty());
}

TEST(CwResolverLogin, ReadsTheLoginOfProviderUrls)
{
    struct Case {
        const char* url;
        const char* user; // nullptr: no login
        const char* password;
    };
    // After a kind word, in either case, the item may be any text, such as abc. Without one it
    // must be a number, with or without an extension, so carol/pw2/abc.ts gives no login.
    const Case cases[] = {
        {"http://h.example:8080/movie/alice/secret/42.mkv", "alice", "secret"},
        {" HTTPS://h.example/LIVE/bob/pw/abc ", "bob", "pw"},
        {"http://h.example/carol/pw2/123.ts", "carol", "pw2"},
        {"http://h.example/carol/pw2/123", "carol", "pw2"},
        {"http://h.example/series/pw/123.ts", nullptr, nullptr},
        {"http://h.example/movie/42.mkv", nullptr, nullptr},
        {"http://h.example/carol/pw2/abc.ts", nullptr, nullptr},
        {"rtmp://h.example/movie/a/b/1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto login = CwResolver::loginOf(QString::fromUtf8(c.url));
        if (!c.user) {
            EXPECT_FALSE(login.has_value());
            continue;
        }
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->user, QString::fromUtf8(c.user));
        EXPECT_EQ(login->password, QString::fromUtf8(c.password));
    }
}

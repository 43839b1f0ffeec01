/*
 * Checks how a saved stream URL is tied to the user's own lines and rebuilt for them. parse()
 * breaks the URL into host, kind, user, id and extension; family() reduces a host to its
 * provider's domain, so that sister hosts compare equal. lineState() and candidateUrls() are then
 * tested with SyncLine objects, the first classifying a URL and the second listing addresses to
 * try on matching lines. Poster keys and the cleaning of hosts and line data close the set.
 */
#include "services/cloudsync/cloudsync_localize.h"
#include "services/cloudsync/fav_match.h"
#include "services/cw/seen_accounts.h"

#include <gtest/gtest.h>

void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
// Dereferences the result without a check, so callers must pass an http or https base with a host,
// and a user and password that are not blank.
SyncLine line(const char* base, const char* user, const char* pass = "pw")
{
    return *SyncLine::tryCreate(QString::fromUtf8(base), QString::fromUtf8(user), QString::fromUtf8(pass));
}
} // namespace

TEST(FavMatchParse, ReadsProviderStreamUrls)
{
    struct Case {
        const char* url;
        // When false, parse must return nothing and the remaining columns are not looked at.
        bool ok;
        const char* host;
        const char* kind; // nullptr: none
        const char* user;
        const char* id;
        const char* ext;
    };
    // Scheme, host and kind are matched without regard to case, and host and kind come back in
    // lower case with the port dropped. The short form has no kind word, just user, password and a
    // numeric id. A query or fragment makes parse refuse the URL instead of stripping it.
    const Case cases[] = {
        {"http://Prov.Example.com:8080/Live/alice/secret/77.ts", true, "prov.example.com", "live", "alice", "77", ".ts"},
        {"https://h.example/movie/u/p/42.mkv", true, "h.example", "movie", "u", "42", ".mkv"},
        {"  https://h.example/series/u/p/9  ", true, "h.example", "series", "u", "9", ""},
        {"http://h.example:8080/u/p/123.ts", true, "h.example", nullptr, "u", "123", ".ts"},
        {"http://h.example/live/u/123.ts", false, "", nullptr, "", "", ""},     // three segments, kind word first
        {"http://h.example/live/u/p/7.ts?token=abc", false, "", nullptr, "", "", ""},
        {"http://h.example/live/u/p/7.ts#frag", false, "", nullptr, "", "", ""},
        {"http://h.example/u/p/abc.ts", false, "", nullptr, "", "", ""},        // short form needs a numeric id
        {"ftp://h.example/live/u/p/7.ts", false, "", nullptr, "", "", ""},
        {"rtmp://h.example/x", false, "", nullptr, "", "", ""},
        {"", false, "", nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto p = FavMatch::parse(QString::fromUtf8(c.url));
        // ASSERT ends the test on a mismatch, so the code below does not dereference an empty
        // result; the skip after it covers rows where empty is expected.
        ASSERT_EQ(p.has_value(), c.ok) << c.url;
        if (!p)
            continue;
        EXPECT_EQ(p->host, c.host) << c.url;
        EXPECT_EQ(p->kind, c.kind ? std::optional<QString>(c.kind) : std::nullopt) << c.url;
        EXPECT_EQ(p->user, c.user) << c.url;
        EXPECT_EQ(p->id, c.id) << c.url;
        EXPECT_EQ(p->ext, c.ext) << c.url;
    }
}

TEST(FavMatchFamily, GroupsHostsOfOneProvider)
{
    // Normally the last two labels form the family, or three under endings such as co.uk. IP
    // addresses stay whole, and so do names under duckdns.org and github.io, where each subdomain
    // can belong to someone else; merging them would treat strangers as one provider.
    const char* cases[][2] = {
        {"10.0.0.7", "10.0.0.7"},
        {"[::1]:8080", "[::1]:8080"},
        {"l1.tv", "l1.tv"},
        {"L1.L2.co.uk.", "l2.co.uk"},
        {"l1.l2.com.tr", "l2.com.tr"},
        {"l1.l2.l3.tv", "l3.tv"},
        {"cdn.l2.tv", "l2.tv"},
        {"alice.duckdns.org", "alice.duckdns.org"},
        {"bob.duckdns.org", "bob.duckdns.org"},
        {"x.y.github.io", "x.y.github.io"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FavMatch::family(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
    EXPECT_TRUE(FavMatch::sameProvider("a.prov.tv", "b.prov.tv"));
    EXPECT_FALSE(FavMatch::sameProvider("alice.duckdns.org", "bob.duckdns.org"));
}

TEST(FavMatchLines, LineStateAgainstOwnLines)
{
    const SyncLine active = line("http://a.prov.tv:8080/", "alice");
    const SyncLine other = line("https://other.example", "bob");
    const QList<SyncLine> lines{active, other};
    const QString onActive = "http://b.prov.tv/movie/alice/x/5.mkv"; // sister host, same family
    const QString onOther = "https://other.example/live/bob/y/9.ts";
    // Same host as the active line but another user, so it belongs to none of the lines and counts
    // as dead.
    const QString foreign = "http://a.prov.tv/live/carol/z/9.ts";

    EXPECT_EQ(FavMatch::lineState("http://h/not-a-stream", lines, active), FavLine::opaque);
    // With no lines to compare against, the answer is unknown rather than dead; a URL that cannot
    // be parsed is opaque even when lines exist.
    EXPECT_EQ(FavMatch::lineState(onActive, {}, std::nullopt), FavLine::unknown);
    // Family and user decide the match. The port and the password differ here (x against pw) and
    // do not matter.
    EXPECT_EQ(FavMatch::lineState(onActive, lines, active), FavLine::ownActive);
    EXPECT_EQ(FavMatch::lineState(onOther, lines, active), FavLine::ownOther);
    // Without an active line an own URL can only be ownOther.
    EXPECT_EQ(FavMatch::lineState(onActive, lines, std::nullopt), FavLine::ownOther);
    EXPECT_EQ(FavMatch::lineState(foreign, lines, active), FavLine::dead);
    EXPECT_TRUE(FavMatch::isOwnLine(onOther, lines));
    EXPECT_FALSE(FavMatch::isOwnLine(foreign, lines));
}

TEST(FavMatchLines, CandidateUrlsOnOwnLines)
{
    const SyncLine l = line("http://p.prov.tv", "me", "pw");
    const QStringList urls = FavMatch::candidateUrls("http://q.prov.tv/live/u/p/7.m3u8", {l}, l);
    // The order is part of the contract: the line's base as given, then with :80; within each the
    // saved extension before the added .ts; within that the kind path before the short one. That
    // makes 2 x 2 x 2 = 8. The line is passed both in the list and as active, yet its URLs appear
    // once.
    const QStringList expected{
        "http://p.prov.tv/live/me/pw/7.m3u8",    "http://p.prov.tv/me/pw/7.m3u8",
        "http://p.prov.tv/live/me/pw/7.ts",      "http://p.prov.tv/me/pw/7.ts",
        "http://p.prov.tv:80/live/me/pw/7.m3u8", "http://p.prov.tv:80/me/pw/7.m3u8",
        "http://p.prov.tv:80/live/me/pw/7.ts",   "http://p.prov.tv:80/me/pw/7.ts",
    };
    EXPECT_EQ(urls, expected);

    // Short form first when the saved URL had no kind; no extra extensions for films.
    const SyncLine ported = line("https://p.prov.tv:8443", "me", "pw");
    // The base already names a port, so there is no second variant: one base, three extensions and
    // two path forms give 6.
    const QStringList shortForm = FavMatch::candidateUrls("http://p.prov.tv/u/p/5.mkv", {ported}, std::nullopt);
    ASSERT_EQ(shortForm.size(), 6); // no kind counts as live: .mkv, .ts and .m3u8
    EXPECT_EQ(shortForm.mid(0, 2),
              (QStringList{"https://p.prov.tv:8443/me/pw/5.mkv", "https://p.prov.tv:8443/live/me/pw/5.mkv"}));
    // One base, one extension and two path forms give 2, with the saved kind first.
    const QStringList film = FavMatch::candidateUrls("http://p.prov.tv/movie/u/p/5.mkv", {ported}, std::nullopt);
    EXPECT_EQ(film, (QStringList{"https://p.prov.tv:8443/movie/me/pw/5.mkv", "https://p.prov.tv:8443/me/pw/5.mkv"}));
    // A line from another provider yields nothing, so the user's credentials are not put into URLs
    // for a saved stream that is not theirs.
    EXPECT_TRUE(FavMatch::candidateUrls("http://other.tv/live/u/p/7.ts", {l}, l).isEmpty());
    EXPECT_TRUE(FavMatch::candidateUrls("http://p.prov.tv/x", {l}, l).isEmpty());

    // The list is capped at 24 URLs.
    QList<SyncLine> many;
    // Ten lines of one family at 8 URLs each would come to 80, well over the cap.
    for (int i = 0; i < 10; ++i)
        many.append(line(QStringLiteral("http://h%1.prov.tv").arg(i).toUtf8().constData(), "me"));
    EXPECT_EQ(FavMatch::candidateUrls("http://q.prov.tv/live/u/p/7.ts", many, std::nullopt).size(), 24);
}

TEST(FavMatchLogoKey, ReadsPosterFileNames)
{
    const QString host = FavMatch::posterImageHost();
    // The key is the file name without its extension. Size folder, scheme, default port, query and
    // surrounding blanks do not affect it, but the host must be the poster host: the same path
    // elsewhere gives nothing.
    EXPECT_EQ(FavMatch::logoKey(QStringLiteral("https://") + host + QStringLiteral("/t/p/w342/abcdefghij12.jpg")), QStringLiteral("abcdefghij12"));
    EXPECT_EQ(FavMatch::logoKey(QStringLiteral(" http://") + host + QStringLiteral(":443/t/p/original/A_b-C1234567.webp?x=1 ")),
              QStringLiteral("A_b-C1234567"));
    EXPECT_EQ(FavMatch::logoKey(QStringLiteral("https://") + host + QStringLiteral("/t/p/w342/abcdefghi.jpg")), std::nullopt); // 9 characters
    EXPECT_EQ(FavMatch::logoKey(QStringLiteral("https://img.other.example/t/p/w342/abcdefghij12.jpg")), std::nullopt);
    EXPECT_EQ(FavMatch::logoKey(std::nullopt), std::nullopt);
    EXPECT_EQ(FavMatch::logoKey(QStringLiteral("  ")), std::nullopt);
}

TEST(SyncLocalize, AuthorityAndHost)
{
    // Scheme, user info and path are removed and the host is lower-cased. Ports 80 and 443 are
    // dropped, the latter even without a scheme, while 8080 stays because it tells two servers
    // apart.
    EXPECT_EQ(SyncLocalize::authorityOf("HTTP://User:Pw@Host.Example:80/live/x"), "host.example");
    EXPECT_EQ(SyncLocalize::authorityOf("https://host.example:8080?q"), "host.example:8080");
    EXPECT_EQ(SyncLocalize::authorityOf("host.example:443/path"), "host.example");
    EXPECT_EQ(SyncLocalize::authorityOf(""), "");
    EXPECT_EQ(SyncLocalize::hostPart("host.example:8080"), "host.example");
    // A bracketed IPv6 address keeps its port, since cutting at a colon could split the address
    // itself; family() above returns the same form.
    EXPECT_EQ(SyncLocalize::hostPart("[::1]:8080"), "[::1]:8080");

    // Values are trimmed before they are checked, which is why a password of one blank fails
    // below. Trailing slashes go too, so that paths can be appended to base without doubling them.
    EXPECT_EQ(SyncLine::tryCreate(" https://h.example// ", " u ", " p ")->base, "https://h.example");
    EXPECT_FALSE(SyncLine::tryCreate("ftp://h.example", "u", "p"));
    EXPECT_FALSE(SyncLine::tryCreate("https://h.example", "u", " "));
    EXPECT_FALSE(SyncLine::tryCreate("https://", "u", "p"));
}

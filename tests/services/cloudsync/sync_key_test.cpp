/*
 * Checks how a stream URL becomes a sync key and how a history row gets its id. SyncKey folds the
 * spellings of one stream into one signature; SyncIdentity takes an id from a catalogue channel, a
 * local channel or, failing both, the URL. Foreign rows take a separate path that needs a usable
 * title. The last test covers placeholder names and the hash behind URL ids.
 */
#include "services/audio_prefs.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/sync_key.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(SyncKeySignature, OneStreamOneKey)
{
    // A provider URL is cut down to host, kind and stream id: case, user, password, extension,
    // outer spaces and the scheme's default port drop out, so these spellings give one key.
    const char* same[] = {
        "http://host/movie/alice/secret/42.mkv",
        "HTTPS://HOST/MOVIE/ALICE/SECRET/42.MKV",
        "https://bob:pw@host:443/movie/bob/other/42.mp4",
        "http://host:80/movie/u/p/42",
        "http://host/movie/42.mkv",
        "  host/movie/42  ",
    };
    for (const char* u : same)
        EXPECT_EQ(SyncKey::signature(QString::fromUtf8(u)), "host|movie|42") << u;
    // 8080 is not http's default port, so it stays in the key.
    EXPECT_EQ(SyncKey::signature("http://host:8080/live/u/p/7.ts"), "host:8080|live|7");
}

TEST(SyncKeySignature, QueriesLoseCredentialsAndFragments)
{
    // Other URLs keep their path and get a sorted query: password=x&b=2&a=1 becomes a=1&b=2.
    // Credential names match whatever their case and even without a value, and a query left empty
    // takes its question mark with it.
    const struct {
        const char* url;
        const char* sig;
    } cases[] = {
        {"http://h/get.php?password=x&b=2&a=1#frag", "h/get.php?a=1&b=2"},
        {"http://h/get.php?username=u&Token=t&pwd=p", "h/get.php"},
        {"http://h/play?&&c=3&key=k&auth", "h/play?c=3"},
        {"http://h/live/u/p/7.ts?x=1", "h/live/u/p/7.ts?x=1"}, // no provider form with a query
        {"http://h?b=1", "h/?b=1"},
        {"http://h#x", "h/"},
        {"http://h/path", "h/path"},
    };
    for (const auto& c : cases) {
        const QString sig = SyncKey::signature(QString::fromUtf8(c.url));
        EXPECT_EQ(sig, QString::fromUtf8(c.sig)) << c.url;
        for (const char* secret : {"password", "username", "token", "pwd", "auth"})
            EXPECT_FALSE(sig.contains(QString::fromLatin1(secret))) << c.url;
    }
}

TEST(SyncKeyInferKind, FromPathSegments)
{
    EXPECT_EQ(SyncKey::inferKind("http://h/Movie/u/p/1.mkv"), "movie");
    EXPECT_EQ(SyncKey::inferKind("http://h/series/u/p/1.mkv"), "series");
    EXPECT_EQ(SyncKey::inferKind("http://h/u/p/1.ts"), "live");
}

TEST(SyncIdentityDerive, CatalogueLocalOrUrl)
{
    SyncHistory row;
    row.streamUrl = "http://h/series/u/p/314.mkv";
    row.kind = "series";
    row.name = "Show S2 E5";
    Channel resolved;
    resolved.id = "cat1";
    resolved.groupTitle = "Drama";
    Channel local;
    local.id = "loc1";
    local.groupTitle = "Old";

    // The resolved channel beats the local one. With neither, the group comes from the name, Show
    // S2 E5 giving Show, and the id from the file name 314.
    EXPECT_EQ(SyncIdentity::derive(row, local, true, resolved), (SyncDerivedId{QString("Drama"), "cat1"}));
    EXPECT_EQ(SyncIdentity::derive(row, local, true, std::nullopt), (SyncDerivedId{QString("Old"), "loc1"}));
    EXPECT_EQ(SyncIdentity::derive(row, std::nullopt, true, std::nullopt), (SyncDerivedId{QString("Show"), "ep_314"}));

    row.name = "Show";
    EXPECT_EQ(SyncIdentity::derive(row, std::nullopt, false, std::nullopt), (SyncDerivedId{std::nullopt, "ep_314"}));
    // With the flag set, a series name without season and episode yields nothing, where the call
    // above still gave an id without a group.
    EXPECT_EQ(SyncIdentity::derive(row, std::nullopt, true, std::nullopt), std::nullopt);

    SyncHistory live;
    live.streamUrl = "http://h/live/u/p/7.ts";
    live.kind = "live";
    live.name = "News";
    const auto d = SyncIdentity::derive(live, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->groupTitle, std::nullopt);
    EXPECT_TRUE(QRegularExpression("^sync_[0-9a-f]{12}$").match(d->id).hasMatch()) << d->id.toStdString();
    EXPECT_EQ(d->id, "sync_" + AudioPrefs::hashOf(live.streamUrl));
    EXPECT_EQ(SyncIdentity::derive(live, std::nullopt, true, std::nullopt), std::nullopt);
}

TEST(SyncIdentityDerive, ForeignRowsByTitle)
{
    SyncHistory row;
    row.streamUrl = "http://h/movie/u/p/12345.mkv";
    row.kind = "movie";
    row.name = "?";
    EXPECT_FALSE(SyncIdentity::deriveForeign(row, std::nullopt));
    row.name = "#12345";
    EXPECT_FALSE(SyncIdentity::deriveForeign(row, std::nullopt));

    row.name = "The Harbour (1999)";
    const auto f = SyncIdentity::deriveForeign(row, std::nullopt);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->groupTitle, std::nullopt);
    EXPECT_TRUE(QRegularExpression("^cwx_[0-9a-f]{12}$").match(f->id).hasMatch());
    EXPECT_EQ(f->id, f->identity.cwxId());
    EXPECT_EQ(f->identity.baseKey(), "m|the harbour|1999");

    // A series row whose name shows no episode is opaque: no id.
    row.kind = "series";
    row.name = "Show 1x02";
    EXPECT_FALSE(SyncIdentity::deriveForeign(row, std::nullopt));
}

TEST(SyncNames, FallbackNames)
{
    // A question mark is a fallback whatever the URL, but #n only if n is the URL's stream id:
    // #999 against 12345 counts as a real name.
    EXPECT_TRUE(syncNameIsFallback("?", "anything"));
    EXPECT_TRUE(syncNameIsFallback("#12345", "http://h/movie/u/p/12345.mkv"));
    EXPECT_TRUE(syncNameIsFallback("#12345", "http://h/movie/u/p/12345.mkv?x=1"));
    EXPECT_FALSE(syncNameIsFallback("#999", "http://h/movie/u/p/12345.mkv"));
    EXPECT_FALSE(syncNameIsFallback("Film", "http://h/movie/u/p/12345.mkv"));
    // The first 12 hex digits of the SHA-1 of abc.
    EXPECT_EQ(AudioPrefs::hashOf("abc"), "a9993e364706");
}

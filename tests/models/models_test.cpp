#include "models/auth_status.h"
#include "models/channel.h"
#include "models/playlist_entry.h"
#include "models/playlists_snapshot.h"
#include "models/text_sanitizer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject obj(const char* json)
{
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
    return d.object();
}

PlaylistEntry entry(QString id, PlaylistType type, QString url, std::optional<QString> xtream = std::nullopt)
{
    PlaylistEntry e;
    e.id = std::move(id);
    e.type = type;
    e.url = std::move(url);
    e.xtreamUrl = std::move(xtream);
    return e;
}

QStringList ids(const PlaylistsSnapshot& s)
{
    QStringList out;
    for (const auto& e : s.playlists)
        out << e.id;
    return out;
}

} // namespace

TEST(PlaylistEntry, NormalisesUrls)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  HTTP://Example.COM:8080/Path/get.php?username=A&type=m3u  ", "http://example.com:8080/Path/get.php?username=A&type=m3u"},
        {"http://example.com/", "http://example.com"},
        {"http://example.com///", "http://example.com"},
        {"https://H.example:443", "https://h.example:443"},
        {"http://host/a/?x=1", "http://host/a/?x=1"},
        {"http://host/list?x=/", "http://host/list?x="},
        {"Example.COM/List.m3u", "example.com/list.m3u"},
        {"NOT A URL", "not a url"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaylistEntry::normalizeUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PlaylistEntry, IdentityKeyIsDigestOfNormalisedFieldsWithOneBytePerCodeUnit)
{
    PlaylistEntry e = entry("p1", PlaylistType::xtream, " HTTP://Panel.example:8080/ ", QStringLiteral("http://X.example/"));
    e.username = QStringLiteral("user");
    e.password = QString::fromUtf8("p\u00e4\u20ac"); // ä = 0xE4, € = U+20AC → low byte 0xAC
    QByteArray text("xtream|http://panel.example:8080|http://x.example|user|p");
    text.append(char(0xE4));
    text.append(char(0xAC));
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(12));
    EXPECT_EQ(e.identityKey(), expected);

    // Same source written differently → same key; other credentials → another key.
    PlaylistEntry same = e;
    same.id = "other id";
    same.name = "renamed";
    same.url = "http://panel.example:8080";
    same.xtreamUrl = "http://x.example";
    EXPECT_EQ(same.identityKey(), e.identityKey());
    PlaylistEntry other = e;
    other.password = "q";
    EXPECT_NE(other.identityKey(), e.identityKey());

    // Absent values count as empty.
    const PlaylistEntry m3u = entry("m", PlaylistType::m3u, "http://a.example/l.m3u");
    const QByteArray plain("m3u|http://a.example/l.m3u|||");
    EXPECT_EQ(m3u.identityKey(), QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha1).toHex().left(12)));
}

TEST(PlaylistEntry, HostLabel)
{
    struct Case {
        PlaylistEntry e;
        const char* host;
    } cases[] = {
        {entry("1", PlaylistType::xtream, "http://url.example/x", QStringLiteral(" http://Panel.Example:8080/ ")), "panel.example"},
        {entry("2", PlaylistType::xtream, "http://url.example/x", QStringLiteral("  ")), "url.example"},
        {entry("3", PlaylistType::xtream, "http://url.example/x"), "url.example"},
        {entry("4", PlaylistType::m3u, "http://m3u.example/a.m3u", QStringLiteral("http://ignored.example")), "m3u.example"},
        {entry("5", PlaylistType::m3u, "  list.example:8000/get.php?u=1 "), "list.example"},
        {entry("6", PlaylistType::m3u, ""), ""},
        {entry("7", PlaylistType::m3u, "   "), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.e.hostLabel(), QString::fromUtf8(c.host)) << qPrintable(c.e.id);
}

TEST(PlaylistEntry, JsonRoundTripAndXtreamUrlFallback)
{
    PlaylistEntry x = entry("x1", PlaylistType::xtream, "http://panel.example");
    x.name = "Panel";
    x.username = "u";
    x.password = "p";
    x.isDefault = true;
    x.sortOrder = 3;
    x.updatedAt = "2026-01-02T03:04:05Z";
    const QJsonObject j = x.toJson();
    EXPECT_EQ(j.value("xtream").toObject().value("url").toString(), "http://panel.example"); // url when no Xtream URL
    auto back = PlaylistEntry::fromJson(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->xtreamUrl, QString("http://panel.example"));
    back->xtreamUrl.reset();
    EXPECT_EQ(*back, x);

    const PlaylistEntry m = entry("m1", PlaylistType::m3u, "http://a.example/l.m3u");
    EXPECT_FALSE(m.toJson().contains("xtream"));
    EXPECT_FALSE(m.toJson().contains("updated_at"));
    EXPECT_EQ(*PlaylistEntry::fromJson(m.toJson()), m);
    EXPECT_FALSE(PlaylistEntry::fromJson(obj(R"({"id":"  ","name":"x"})")));
    EXPECT_EQ(PlaylistEntry::fromJson(obj(R"({"id":42,"type":"XTREAM"})"))->id, "42");
    EXPECT_EQ(PlaylistEntry::fromJson(obj(R"({"id":"a","type":"weird"})"))->type, PlaylistType::m3u);
}

TEST(PlaylistsSnapshot, Normalisation)
{
    struct Case {
        const char* name;
        const char* json;
        QStringList ids;
        std::optional<QString> defaultId;
        int max;
    };
    const Case cases[] = {
        {"duplicate ids keep the first", R"({"playlists":[{"id":"a","name":"1"},{"id":"b"},{"id":"a","name":"2"}]})",
         {"a", "b"}, "a", 10},
        {"sort order then answer position",
         R"({"playlists":[{"id":"c","sort_order":2},{"id":"a","sort_order":1},{"id":"d","sort_order":2},{"id":"b","sort_order":1}]})",
         {"a", "b", "c", "d"}, "a", 10},
        {"max cuts after sorting", R"({"max":2,"playlists":[{"id":"c","sort_order":3},{"id":"a","sort_order":1},{"id":"b","sort_order":2}]})",
         {"a", "b"}, "a", 2},
        {"max 0 is out of range", R"({"max":0,"playlists":[{"id":"a"}]})", {"a"}, "a", 10},
        {"max 101 is out of range", R"({"max":101,"playlists":[{"id":"a"}]})", {"a"}, "a", 10},
        {"max 100 holds", R"({"max":100,"playlists":[{"id":"a"}]})", {"a"}, "a", 100},
        {"max as text is missing", R"({"max":"3","playlists":[{"id":"a"}]})", {"a"}, "a", 10},
        {"max fraction is missing", R"({"max":2.5,"playlists":[{"id":"a"}]})", {"a"}, "a", 10},
        {"entry marked default wins", R"({"default_playlist_id":"a","playlists":[{"id":"a"},{"id":"b","is_default":true}]})",
         {"a", "b"}, "b", 10},
        {"answer default naming an entry", R"({"default_playlist_id":"b","playlists":[{"id":"a"},{"id":"b"}]})",
         {"a", "b"}, "b", 10},
        {"answer default naming no entry", R"({"default_playlist_id":"zz","playlists":[{"id":"a"},{"id":"b"}]})",
         {"a", "b"}, "a", 10},
        {"default cut off by max", R"({"max":1,"default_playlist_id":"b","playlists":[{"id":"a"},{"id":"b","is_default":true}]})",
         {"a"}, "a", 1},
        {"empty list has no default", R"({"default_playlist_id":"a","playlists":[]})", {}, std::nullopt, 10},
        {"entries without id or not objects dropped", R"({"playlists":[{"name":"x"},3,"s",{"id":"k"}]})", {"k"}, "k", 10},
    };
    for (const Case& c : cases) {
        const auto s = PlaylistsSnapshot::fromAnswer(obj(c.json));
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(ids(*s), c.ids) << c.name;
        EXPECT_EQ(s->defaultPlaylistId, c.defaultId) << c.name;
        EXPECT_EQ(s->max, c.max) << c.name;
    }
    EXPECT_FALSE(PlaylistsSnapshot::fromAnswer(obj(R"({"status":"ok"})")));
}

TEST(PlaylistsSnapshot, CacheRoundTripByIdAndCopyWith)
{
    auto s = PlaylistsSnapshot::fromAnswer(
        obj(R"({"locked":true,"max":5,"default_playlist_name":"Main","playlists":[{"id":"a","type":"xtream","url":"http://p","xtream":{"url":"http://x","username":"u","password":"p"}},{"id":"b"}]})"),
        1234);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->locked);
    EXPECT_EQ(s->fetchedAtMs, 1234);
    const QJsonObject cache = s->toCacheJson();
    const QByteArray text = QJsonDocument(cache).toJson();
    const auto back = PlaylistsSnapshot::tryFromCacheJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *s);
    EXPECT_EQ(back->byId(QString("a"))->xtreamUrl, QString("http://x"));
    EXPECT_FALSE(back->byId(std::nullopt));
    EXPECT_FALSE(back->byId(QString("zz")));
    EXPECT_EQ(back->copyWith(99).fetchedAtMs, 99);
    EXPECT_EQ(back->copyWith(99).playlists, back->playlists);

    EXPECT_FALSE(PlaylistsSnapshot::tryFromCacheJson(QJsonValue(3)));
    EXPECT_FALSE(PlaylistsSnapshot::tryFromCacheJson(obj(R"({"playlists":{}})")));
    EXPECT_FALSE(PlaylistsSnapshot::tryFromCacheJson(QJsonValue()));
}

TEST(AuthStatus, FromJson)
{
    struct Case {
        const char* name;
        const char* json;
        QString status;
        std::optional<QString> type, url, xurl, xuser, xpass, reseller, message, sync;
        bool locked;
        bool hasPlaylist;
    };
    using S = std::optional<QString>;
    const S none;
    const Case cases[] = {
        {"nested", R"({"status":"active","playlist":{"type":"xtream","url":"http://m3u","xtream":{"url":"http://x","username":"u","password":"p"}},"reseller_id":"r1","message":"hi","locked":true,"sync_group_id":"g"})",
         "active", S("xtream"), S("http://m3u"), S("http://x"), S("u"), S("p"), S("r1"), S("hi"), S("g"), true, true},
        {"flat snake", R"({"playlist_type":"xtream","xtream_url":"http://x","xtream_username":"u","xtream_password":"p","reseller_id":"r"})",
         "ok", S("xtream"), none, S("http://x"), S("u"), S("p"), S("r"), none, none, false, true},
        {"flat camel", R"({"playlistType":"m3u","playlistUrl":"http://l.m3u","xtreamUrl":"http://x","xtreamUsername":"u","xtreamPassword":"p","resellerId":"r"})",
         "ok", S("m3u"), S("http://l.m3u"), S("http://x"), S("u"), S("p"), S("r"), none, none, false, true},
        {"nested wins over flat", R"({"playlist":{"url":"http://nested"},"playlist_url":"http://flat"})",
         "ok", none, S("http://nested"), none, none, none, none, none, none, false, true},
        {"wrong nested type falls back to flat", R"({"playlist":{"url":7},"playlist_url":"http://flat"})",
         "ok", none, S("http://flat"), none, none, none, none, none, none, false, true},
        {"wrong types are absent", R"({"status":5,"playlist_url":5,"xtream_url":["x"],"reseller_id":12,"message":{},"locked":"yes","sync_group_id":1,"playlist":"str"})",
         "ok", none, none, none, none, none, none, none, none, false, false},
        {"blank url has no playlist", R"({"playlist_url":"   "})", "ok", none, S("   "), none, none, none, none, none, none, false, false},
        {"xtream without url has no playlist", R"({"playlist_type":"xtream","xtream_username":"u"})",
         "ok", S("xtream"), none, none, S("u"), none, none, none, none, false, false},
        {"m3u type with xtream url only has no playlist", R"({"playlist_type":"m3u","xtream_url":"http://x"})",
         "ok", S("m3u"), none, S("http://x"), none, none, none, none, none, false, false},
    };
    for (const Case& c : cases) {
        const AuthStatus a = AuthStatus::fromJson(obj(c.json));
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(a.playlistType, c.type) << c.name;
        EXPECT_EQ(a.playlistUrl, c.url) << c.name;
        EXPECT_EQ(a.xtreamUrl, c.xurl) << c.name;
        EXPECT_EQ(a.xtreamUsername, c.xuser) << c.name;
        EXPECT_EQ(a.xtreamPassword, c.xpass) << c.name;
        EXPECT_EQ(a.resellerId, c.reseller) << c.name;
        EXPECT_EQ(a.message, c.message) << c.name;
        EXPECT_EQ(a.syncGroupId, c.sync) << c.name;
        EXPECT_EQ(a.locked, c.locked) << c.name;
        EXPECT_EQ(a.hasPlaylist(), c.hasPlaylist) << c.name;
        EXPECT_FALSE(a.isUnknown()) << c.name;
    }
}

TEST(AuthStatus, FailureRecordManagedListAndPersistedForm)
{
    const AuthStatus f = AuthStatus::failure("Request failed (500)");
    EXPECT_TRUE(f.isUnknown());
    EXPECT_EQ(f.message, QString("Request failed (500)"));
    EXPECT_FALSE(f.locked);
    EXPECT_FALSE(f.hasPlaylist());
    EXPECT_FALSE(f.playlists);
    EXPECT_FALSE(f.playlistUrl || f.xtreamUrl || f.resellerId || f.syncGroupId || f.playlistType);

    const AuthStatus a = AuthStatus::fromJson(obj(
        R"({"status":"active","locked":true,"playlist":{"type":"xtream","xtream":{"url":"http://x","username":"u","password":"p"}},"playlists":[{"id":"b","sort_order":2},{"id":"a","sort_order":1}],"default_playlist_id":"b","max":4,"sync_group_id":"g"})"));
    ASSERT_TRUE(a.playlists);
    EXPECT_EQ(ids(*a.playlists), QStringList({"a", "b"}));
    EXPECT_EQ(a.playlists->defaultPlaylistId, QString("b"));
    EXPECT_EQ(a.playlists->max, 4);
    EXPECT_TRUE(a.playlists->locked);
    EXPECT_EQ(AuthStatus::fromJson(a.toJson()), a);
    EXPECT_EQ(AuthStatus::fromJson(f.toJson()), f);
}

TEST(Channel, JsonWatchCopyAndDisplayName)
{
    Channel c;
    c.id = "";
    c.name = "  News HD ";
    c.streamUrl = "http://h/live/u/p/1.ts";
    c.logoUrl = "http://h/l.png";
    c.groupTitle = "News";
    c.tvgId = "news.tv";
    c.tvgChno = 7;
    c.tvgProgram = "prog";
    c.type = "LIVE";
    c.catchupDays = 3;
    EXPECT_EQ(Channel::fromJson(c.toJson()), std::optional<Channel>(c));
    EXPECT_TRUE(c.isType("live"));
    EXPECT_TRUE(c.isLiveOrRadio());

    const Channel w = c.watchRecordCopy();
    EXPECT_EQ(w.id, c.streamUrl);
    EXPECT_EQ(w.logoUrl, c.logoUrl);
    EXPECT_EQ(w.groupTitle, "News");
    EXPECT_FALSE(w.tvgId || w.tvgChno || w.tvgProgram);
    EXPECT_EQ(w.catchupDays, 0);

    // Wrong member types read as absent; a row without id and URL is none.
    const auto odd = Channel::fromJson(obj(R"({"id":"9","name":3,"logo_url":5,"tvg_chno":"7","catchup_days":900})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, "");
    EXPECT_FALSE(odd->logoUrl);
    EXPECT_FALSE(odd->tvgChno);
    EXPECT_EQ(odd->catchupDays, 0);
    EXPECT_FALSE(Channel::fromJson(obj(R"({"name":"x"})")));

    EXPECT_EQ(c.displayName(), "News HD");
    c.name = QString::fromUtf8("| Sport\u200b  One :");
    EXPECT_EQ(c.displayName(), TextSanitizer::clean(c.name));
    EXPECT_NE(c.displayName(), c.name);
}

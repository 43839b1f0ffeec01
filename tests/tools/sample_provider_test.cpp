/*
 * Walks the sample provider's path as a player does: a device id is posted, the record that comes
 * back names a playlist, and the playlist's addresses lead to streams. Two tests do this over HTTP
 * against Provider, a server inside the test process that offers an M3U only. The login test takes
 * just addresses from it and builds its records directly with sampleDeviceRecord. The last test
 * starts the provider as a process of its own and checks the kind of media behind fixed paths.
 */
#include "fixture/sample_backend.h"
#include "fixture/sample_playlist.h"
#include "models/auth_status.h"

#include "services/http_client.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One server carries both the playlist and the backend, so the record, the list and the streams
// share a base address. The playlist options are kept as a member because a test works out the
// expected number of entries from them.
struct Provider {
    FixtureServer server;
    HttpClient http;
    SamplePlaylistOptions playlist;

    Provider()
    {
        // Listening comes first, since baseUrl() goes into the record and needs the port. EXPECT
        // and not ASSERT: a fatal assertion returns from its function, which GoogleTest does not
        // allow in a constructor.
        EXPECT_TRUE(server.listen());
        playlist.mediaFile = QStringLiteral(OLVO_SAMPLE_MEDIA);
        installSamplePlaylist(server, playlist);
        // Just the playlist's address is set. Without a login the record offers the M3U alone, and
        // the key stays at its default, which the tests meet with `mint-gale`.
        SampleBackendOptions backend;
        backend.playlistUrl = server.baseUrl() + playlist.playlistPath;
        installSampleBackend(server, backend);
    }

    HttpResponse authMac(const QByteArray& body, const QByteArray& key)
    {
        HttpOptions o;
        // An empty key sends no header at all, which is how a request without a key is tested.
        if (!key.isEmpty())
            o.headers.append({"apikey", key});
        return olvotest::run(http.post(server.url(QStringLiteral("/functions/v1/auth-mac")), body, "application/json", o));
    }
};

} // namespace

TEST(SampleProvider, DeviceRecordLeadsToThePlaylistAndItsStream)
{
    Provider p;
    const HttpResponse record = p.authMac(R"({"mac":"VN:3F:A2:09:C4:7E"})", "mint-gale");
    ASSERT_EQ(record.status, 200) << record.errorText.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(record.body).object();
    EXPECT_EQ(json.value(QStringLiteral("mac")).toString(), QStringLiteral("VN:3F:A2:09:C4:7E"));
    // The address is taken from the answer and followed from here on, so a record that points to
    // the wrong place fails the test even if the playlist itself is served.
    const QString playlistUrl = json.value(QStringLiteral("playlist")).toObject().value(QStringLiteral("url")).toString();
    EXPECT_TRUE(playlistUrl.startsWith(p.server.baseUrl())) << playlistUrl.toStdString();
    EXPECT_EQ(json.value(QStringLiteral("playlists")).toObject().value(QStringLiteral("default_playlist_id")).toString(), QStringLiteral("sample-m3u"));

    const HttpResponse m3u = olvotest::run(p.http.get(QUrl(playlistUrl)));
    ASSERT_EQ(m3u.status, 200);
    // The header names the sample guide.
    ASSERT_TRUE(m3u.body.startsWith("#EXTM3U url-tvg=\"" + p.server.baseUrl().toUtf8() + "/playlists/sample.xml\"\n"));
    const QList<QByteArray> lines = m3u.body.split('\n');
    const int entries = int(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("#EXTINF:"); }));
    // The expected number comes from the options, so changing a default count does not break the
    // test.
    EXPECT_EQ(entries, p.playlist.liveCount + p.playlist.radioCount + p.playlist.movieCount + p.playlist.episodeCount);
    EXPECT_TRUE(m3u.body.contains("group-title=\"Sports\""));

    // Every entry's URL answers with MPEG-TS packets.
    QList<QByteArray> urls;
    // Lines that begin with an address are the entries' own. The guide's address does not count,
    // as it stands inside the #EXTM3U line.
    for (const QByteArray& l : lines)
        if (l.startsWith("http://"))
            urls.append(l);
    ASSERT_EQ(urls.size(), entries);
    // The first and the last entry stand for the list; the others are counted but not fetched.
    for (const QByteArray& url : {urls.first(), urls.last()}) {
        const HttpResponse stream = olvotest::run(p.http.get(QUrl(QString::fromUtf8(url))));
        ASSERT_EQ(stream.status, 200) << url.toStdString();
        // MPEG-TS is a row of 188-byte packets that each start with 0x47. More than ten packets
        // are asked for, which also makes reading byte 188, the start of the second packet, valid.
        ASSERT_GT(stream.body.size(), 188 * 10);
        EXPECT_EQ(stream.body.at(0), 0x47);
        EXPECT_EQ(stream.body.at(188), 0x47);
    }
}

TEST(SampleProvider, RefusesAWrongKeyOrAMissingIdentity)
{
    Provider p;
    struct Case {
        QByteArray body;
        QByteArray key;
        int status;
    };
    // Each case breaks one thing only: a good body with a wrong or absent key gives 401, a good
    // key with a body that lacks `mac` or is no JSON gives 400. Either way the answer is JSON with
    // a text under `error`.
    for (const Case& c : {Case{R"({"mac":"VN:00:00:00:00:00"})", "wrong", 401}, Case{R"({"mac":"VN:00:00:00:00:00"})", "", 401},
                          Case{R"({"other":1})", "mint-gale", 400}, Case{"not json", "mint-gale", 400}}) {
        const HttpResponse r = p.authMac(c.body, c.key);
        EXPECT_EQ(r.status, c.status) << c.body.toStdString();
        EXPECT_FALSE(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("error")).toString().isEmpty());
    }
    EXPECT_EQ(olvotest::run(p.http.get(p.server.url(QStringLiteral("/live/sample/sample/1001.m3u8")))).status, 404);
}

// The README's sample provider: an Xtream-style login first, the M3U second.
TEST(SampleProvider, XtreamLoginLeadsTheListAndItsPanelAnswers)
{
    Provider p;
    SampleBackendOptions backend;
    backend.playlistUrl = p.server.baseUrl() + p.playlist.playlistPath;
    backend.xtreamUrl = p.server.baseUrl();
    backend.xtreamUsername = QStringLiteral("sample");
    // The password holds `&` and `/`, which have a meaning in an address, to show that the record
    // hands it over as it is and not escaped.
    backend.xtreamPassword = QStringLiteral("p&ss/word");
    const QJsonObject record = sampleDeviceRecord(backend, QStringLiteral("VN:3F:A2:09:C4:7E"));
    const AuthStatus status = AuthStatus::fromJson(record);
    // Setting a login is enough to change the record: the type at its top becomes xtream and the
    // login is the default, while the M3U stays as the second entry.
    EXPECT_EQ(status.playlistType, QStringLiteral("xtream"));
    EXPECT_EQ(status.xtreamUrl, backend.xtreamUrl);
    EXPECT_EQ(status.xtreamPassword, backend.xtreamPassword);
    ASSERT_TRUE(status.playlists);
    ASSERT_EQ(status.playlists->playlists.size(), 2);
    EXPECT_EQ(status.playlists->defaultPlaylistId, QStringLiteral("sample-xtream"));
    const PlaylistEntry& first = status.playlists->playlists.first();
    EXPECT_EQ(first.type, PlaylistType::xtream);
    EXPECT_TRUE(first.isDefault);
    EXPECT_EQ(first.username, QStringLiteral("sample"));
    EXPECT_EQ(status.playlists->playlists.last().url, backend.playlistUrl);
    EXPECT_FALSE(status.playlists->playlists.last().isDefault);

    // Without a login the record stays the plain M3U one.
    SampleBackendOptions m3uOnly;
    // The same playlist address without the login fields: one entry, and the type is m3u again.
    m3uOnly.playlistUrl = backend.playlistUrl;
    const AuthStatus plain = AuthStatus::fromJson(sampleDeviceRecord(m3uOnly, QStringLiteral("VN:01")));
    EXPECT_EQ(plain.playlistType, QStringLiteral("m3u"));
    ASSERT_TRUE(plain.playlists);
    EXPECT_EQ(plain.playlists->playlists.size(), 1);
}

TEST(SampleProvider, StreamsTheTrackFilmItsEpisodesAndTheRenditionStreams)
{
    const olvotest::SampleProviderProcess provider(QStringLiteral("mint-gale"));
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
    HttpClient http;
    auto get = [&](const QString& path) { return olvotest::run(http.get(QUrl(provider.base + path))); };
    // Gives an empty value when the header is absent, so such an answer fails the comparison with
    // the expected type.
    auto type = [](const HttpResponse& r) {
        for (const auto& [name, value] : r.headers)
            if (name == "content-type")
                return value;
        return QByteArray();
    };
    struct Case {
        const char* path;
        const char* type;
        const char* begins; // the body's first bytes
    };
    // The ending of a path does not tell what is served: 1004.ts answers with an HLS playlist just
    // as 1004.m3u8 does, and 7000012.mp4 is a Matroska file. A caller has to go by the content
    // type, which is checked here against the body's first bytes.
    const Case cases[] = {
        {"/movie/sample/sample/50000.mkv", "video/x-matroska", "\x1A\x45\xDF\xA3"},
        {"/series/sample/sample/7000011.mkv", "video/x-matroska", "\x1A\x45\xDF\xA3"},
        {"/movie/sample/sample/50003.mkv", "application/vnd.apple.mpegurl", "#EXTM3U"},
        {"/live/sample/sample/1004.m3u8", "application/vnd.apple.mpegurl", "#EXTM3U"},
        {"/live/sample/sample/1004.ts", "application/vnd.apple.mpegurl", "#EXTM3U"},
        {"/series/sample/sample/7000012.mp4", "video/x-matroska", "\x1A\x45\xDF\xA3"},
        {"/series/sample/sample/4001.ts", "video/x-matroska", "\x1A\x45\xDF\xA3"}, // the M3U's "Sample Show S01 E01"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse r = get(QString::fromLatin1(c.path));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(type(r), QByteArray(c.type));
        EXPECT_TRUE(r.body.startsWith(c.begins));
    }
    // Both renditions are announced and their playlists answer.
    const QByteArray master = get(QStringLiteral("/movie/sample/sample/50003.mkv")).body;
    EXPECT_EQ(master.count("#EXT-X-STREAM-INF"), 2);
    // The film's playlist is closed with #EXT-X-ENDLIST. The live one must not be, as a player
    // would then take the stream as complete and stop reloading it.
    EXPECT_TRUE(get(QStringLiteral("/media/tracks/hls/film/lo.m3u8")).body.contains("#EXT-X-ENDLIST"));
    EXPECT_FALSE(get(QStringLiteral("/media/tracks/hls/live/hi.m3u8")).body.contains("#EXT-X-ENDLIST"));
}

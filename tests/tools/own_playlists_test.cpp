// Playlists of one's own in the sample backend: how they are written, the
// device record that lists them first, the copy of an M3U that names its
// guide, and the sample provider taking them from a file (a panel's
// password never on its command line nor in what it prints).
#include "fixture/fixture_server.h"
#include "fixture/own_playlists.h"
#include "fixture/sample_backend.h"
#include "models/auth_status.h"
#include "services/http_client.h"
#include "services/m3u_parser.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using olvotest::run;

// Each row pairs one written line with the entry it must give, or with nullopt where the line must
// be refused. The block after the table reads a whole text, to show how entries are parted and
// numbered and that one refused entry does not stop those after it.
TEST(OwnPlaylists, EntriesAreReadFromTheirLinesAndWrongOnesAreNamed)
{
    // An expected entry holds, in order, the kind, the address, the guide address, the user name,
    // the password and the address once more. The second row shows that the kind's case and stray
    // spaces do not matter: `  M3U  ` gives Kind::m3u and both addresses come out trimmed. The
    // third has no kind word at all and is taken as an M3U.
    const struct {
        const char* line;
        std::optional<OwnPlaylist> entry;
    } cases[] = {
        {"m3u https://lists.example/tv.m3u8", OwnPlaylist{OwnPlaylist::Kind::m3u, "https://lists.example/tv.m3u8", {}, {}, {}, "https://lists.example/tv.m3u8"}},
        {"  M3U  http://127.0.0.1:8000/list.m3u   http://127.0.0.1:8000/guide.xml ",
         OwnPlaylist{OwnPlaylist::Kind::m3u, "http://127.0.0.1:8000/list.m3u", "http://127.0.0.1:8000/guide.xml", {}, {}, "http://127.0.0.1:8000/list.m3u"}},
        {"https://lists.example/get.php?username=a&password=b&type=m3u_plus",
         OwnPlaylist{OwnPlaylist::Kind::m3u, "https://lists.example/get.php?username=a&password=b&type=m3u_plus", {}, {}, {},
                     "https://lists.example/get.php?username=a&password=b&type=m3u_plus"}},
        {"xtream http://panel.example:8080 me s3cr3t", OwnPlaylist{OwnPlaylist::Kind::xtream, "http://panel.example:8080", {}, "me", "s3cr3t", "http://panel.example:8080"}},
        {"xtream http://panel.example:8080 me", std::nullopt},                      // no password
        {"m3u ftp://lists.example/tv.m3u", std::nullopt},                           // not the web
        {"m3u lists.example/tv.m3u", std::nullopt},                                 // no scheme
        {"m3u https://lists.example/tv.m3u javascript:alert(1)", std::nullopt},     // no guide address
        {"m3u https://lists.example/tv.m3u https://g.example/a\"b.xml", std::nullopt}, // a quote would leave its attribute
        {"m3u https://a.example/1.m3u https://g.example/g.xml extra", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QString why;
        const std::optional<OwnPlaylist> got = parseOwnPlaylist(QString::fromUtf8(c.line), &why);
        EXPECT_EQ(got, c.entry);
        // An entry and a reason exclude each other: `why` stays empty exactly when the line was
        // taken. It is declared inside the loop, so a reason from the row before cannot leak into
        // this one.
        EXPECT_EQ(why.isEmpty(), c.entry.has_value()) << why.toStdString();
        EXPECT_FALSE(why.contains(QLatin1String("s3cr3t")));
    }

    QStringList errors;
    // A semicolon parts entries as a line break does. The comment and the blank line give no entry
    // and no error but still count: 1 is `# mine`, 2 the M3U, 3 the blank, 4 `m3u nowhere`. Hence
    // two playlists and one error that begins with `entry 4: `.
    const QList<OwnPlaylist> list = parseOwnPlaylists(QStringLiteral("# mine\nm3u https://a.example/1.m3u\n\n"
                                                                     "m3u nowhere ; xtream https://p.example u p\n"),
                                                      &errors);
    // An ASSERT, since the lines below index list[0] and list[1]. The same goes for errors.first()
    // after the next one.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].url, QStringLiteral("https://a.example/1.m3u"));
    EXPECT_EQ(list[1].kind, OwnPlaylist::Kind::xtream);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QLatin1String("entry 4: "))) << errors.first().toStdString();
    // Ids are stable and tell entries apart; the password is not in them.
    EXPECT_EQ(list[0].id(), parseOwnPlaylist(QStringLiteral("https://a.example/1.m3u"))->id());
    EXPECT_NE(list[0].id(), list[1].id());
    EXPECT_EQ(parseOwnPlaylist(QStringLiteral("xtream https://p.example u other"))->id(), list[1].id());
}

// The output is compared byte for byte and then read back with parseM3u, because a header that
// looks right is of use only if the parser finds the guide in it and still finds the one channel.
TEST(OwnPlaylists, TheGuideAddressTakesTheHeadersPlace)
{
    const QString g = QStringLiteral("http://127.0.0.1:9/guide.xml");
    // What must hold across the rows: old guide attributes of either name go, the new url-tvg
    // stands right after #EXTM3U, and other attributes such as tvg-shift stay. Line ends stay CRLF
    // where they were, a byte order mark stays in front of the header, a list without a header
    // gains one, and a missing last line break is not added.
    const struct {
        const char* name;
        QByteArray in, out;
    } cases[] = {
        {"its own guide gives way", "#EXTM3U x-tvg-url=\"http://old.example/a.xml\" tvg-shift=\"2\"\n#EXTINF:-1,One\nhttp://a.example/1.ts\n",
         "#EXTM3U url-tvg=\"" + g.toUtf8() + "\" tvg-shift=\"2\"\n#EXTINF:-1,One\nhttp://a.example/1.ts\n"},
        {"both kinds and CRLF", "#EXTM3U url-tvg=\"http://a.example/1.xml\" x-tvg-url=\"http://b.example/2.xml\"\r\n#EXTINF:-1,One\r\nhttp://a.example/1.ts\r\n",
         "#EXTM3U url-tvg=\"" + g.toUtf8() + "\"\r\n#EXTINF:-1,One\r\nhttp://a.example/1.ts\r\n"},
        {"a bare header", "#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/1.ts\n", "#EXTM3U url-tvg=\"" + g.toUtf8() + "\"\n#EXTINF:-1,One\nhttp://a.example/1.ts\n"},
        {"no header", "#EXTINF:-1,One\nhttp://a.example/1.ts\n", "#EXTM3U url-tvg=\"" + g.toUtf8() + "\"\n#EXTINF:-1,One\nhttp://a.example/1.ts\n"},
        {"a byte order mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/1.ts",
         "\xEF\xBB\xBF#EXTM3U url-tvg=\"" + g.toUtf8() + "\"\n#EXTINF:-1,One\nhttp://a.example/1.ts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = withGuideHeader(c.in, g);
        EXPECT_EQ(out, c.out);
        const M3uPlaylist parsed = parseM3u(out);
        EXPECT_EQ(parsed.epgUrl, g);
        EXPECT_EQ(parsed.size(), 1);
    }
}

// The record lists one's own playlists first, the first in use; an M3U with
// a guide address is listed as the backend's copy, which is fetched from
// the playlist's address and names the guide.
TEST(OwnPlaylists, TheRecordListsThemFirstAndAnM3uWithAGuideAsACopy)
{
    // Two servers, so that the port in an address tells a playlist's own address from the
    // backend's copy of it.
    FixtureServer remote; // where the playlists of one's own live
    ASSERT_TRUE(remote.startInThread());
    QFile fixture(olvotest::sourcePath(QStringLiteral("tests/fixtures/m3u/shared_tails.m3u8")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray list = fixture.readAll();
    // The one route on this server. /lists/gone.m3u has none, which is what makes its copy fail at
    // the end of the test; /lists/plain.m3u and the guide are named but not fetched here.
    remote.route("GET", QStringLiteral("/lists/mine.m3u8"), [list](const FixtureRequest&) { return FixtureResponse::text(list); });
    FixtureServer copies;
    ASSERT_TRUE(copies.startInThread());

    // One entry for each case, in an order the checks below rely on: 0 is an M3U with a guide, 1 a
    // panel login, 2 an M3U without a guide, 3 an M3U with a guide whose list cannot be had.
    QList<OwnPlaylist> own = parseOwnPlaylists(remote.baseUrl() + "/lists/mine.m3u8 " + remote.baseUrl() + "/guide.xml\n" +
                                               "xtream " + remote.baseUrl() + " me s3cr3t\n" + remote.baseUrl() + "/lists/plain.m3u\n"
                                               "m3u " + remote.baseUrl() + "/lists/gone.m3u " + remote.baseUrl() + "/guide.xml");
    ASSERT_EQ(own.size(), 4);
    // This must come before `options` takes its copy of `own`. The options name the `copies`
    // server nowhere else, so the addresses of the copies reach the record through the list.
    installOwnPlaylistCopies(copies, own, 5000);
    SampleBackendOptions options;
    // Addresses that are not fetched in this test: of the two samples only their ids and their
    // place in the list count.
    options.playlistUrl = QStringLiteral("http://127.0.0.1:1/playlists/sample.m3u");
    options.xtreamUrl = QStringLiteral("http://127.0.0.1:1");
    options.xtreamUsername = options.xtreamPassword = QStringLiteral("sample");
    options.own = own;
    const AuthStatus record = AuthStatus::fromJson(sampleDeviceRecord(options, QStringLiteral("VN:01")));
    ASSERT_TRUE(record.playlists);
    const QList<PlaylistEntry>& entries = record.playlists->playlists;
    ASSERT_EQ(entries.size(), 6) << "four of one's own, then the two samples";
    // The record names the playlist in use twice: by id in the list, and by type and address at
    // its top. Both must mean own[0], and its address must be the copy's, whose path is built from
    // the id.
    EXPECT_EQ(record.playlists->defaultPlaylistId, own[0].id());
    EXPECT_EQ(record.playlistType, QStringLiteral("m3u"));
    EXPECT_EQ(record.playlistUrl, copies.baseUrl() + "/own/" + own[0].id() + ".m3u");
    // The order is written into the entries too: sortOrder equals the index, so the samples get 4
    // and 5, and index 0 alone is the default.
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].isDefault, i == 0) << i;
        EXPECT_EQ(entries[i].sortOrder, i) << i;
    }
    // A login is passed on as it was written, with the panel's own address; a guide copy concerns
    // M3U entries.
    EXPECT_EQ(entries[1].type, PlaylistType::xtream);
    EXPECT_EQ(entries[1].xtreamUrl, remote.baseUrl());
    EXPECT_EQ(entries[1].username, QStringLiteral("me"));
    EXPECT_EQ(entries[1].password, QStringLiteral("s3cr3t"));
    EXPECT_EQ(entries[2].url, remote.baseUrl() + "/lists/plain.m3u") << "without a guide address: the address itself";
    EXPECT_EQ(entries[4].id, QStringLiteral("sample-xtream"));
    EXPECT_EQ(entries[5].id, QStringLiteral("sample-m3u"));

    HttpClient http;
    const HttpResponse copy = run(http.get(QUrl(entries[0].url)));
    ASSERT_EQ(copy.status, 200);
    const M3uPlaylist parsed = parseM3u(copy.body);
    EXPECT_EQ(parsed.epgUrl, remote.baseUrl() + "/guide.xml");
    // Compared with the source list rather than a fixed number, so the fixture can grow without a
    // change here. Naming the guide must neither lose nor add an entry.
    EXPECT_EQ(parsed.size(), parseM3u(list).size());
    // A list that cannot be fetched still keeps its place in the record. The failure shows when
    // its copy is asked for, as a 502 and not as an empty playlist.
    const HttpResponse gone = run(http.get(QUrl(entries[3].url)));
    EXPECT_EQ(gone.status, 502) << "a playlist its address does not give";
}

// The sample provider reads them from a file; a panel's login on its
// command line is refused, and neither the password nor the playlist's
// address is printed.
TEST(OwnPlaylists, TheSampleProviderTakesThemFromAFileAndNoLoginOnItsCommandLine)
{
    olvotest::TempDir dir;
    QFile file(dir.file(QStringLiteral("playlists")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Neither entry has a guide address, so the record must give the M3U's address unchanged,
    // token included. The token and the password are the two words looked for in the output below.
    file.write("# mine\nm3u http://127.0.0.1:9/lists/mine.m3u?token=t0k3n\nxtream http://127.0.0.1:9 me s3cr3t\n");
    // Closed before the provider starts: QFile buffers what is written, and the process could
    // otherwise read a file that is still empty.
    file.close();
    {
        olvotest::SampleProviderProcess provider(QStringLiteral("k"), {QStringLiteral("--playlists-file"), file.fileName()});
        ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();
        HttpClient http;
        HttpOptions o;
        // The key must be the one the process was started with, `k`.
        o.headers.append(qMakePair(QByteArray("apikey"), QByteArray("k")));
        const HttpResponse r = run(http.post(QUrl(provider.base + "/functions/v1/auth-mac"), R"({"mac":"VN:01"})", "application/json", o));
        ASSERT_EQ(r.status, 200);
        const AuthStatus record = AuthStatus::fromJson(QJsonDocument::fromJson(r.body).object());
        ASSERT_TRUE(record.playlists);
        // Two from the file and three samples of the provider's own, one more sample than in the
        // test above.
        ASSERT_EQ(record.playlists->playlists.size(), 5);
        EXPECT_EQ(record.playlistUrl, QStringLiteral("http://127.0.0.1:9/lists/mine.m3u?token=t0k3n"));
        // The record has to carry the password in full, as the player logs in with it; the ban is
        // on what the process prints.
        EXPECT_EQ(record.playlists->playlists[1].password, QStringLiteral("s3cr3t"));
        EXPECT_FALSE(provider.said.contains("s3cr3t"));
        EXPECT_FALSE(provider.said.contains("t0k3n"));
    }
    {
        // The same login given as an argument: the process must give no address and end by itself
        // with code 2.
        olvotest::SampleProviderProcess refused(QStringLiteral("k"), {QStringLiteral("--playlist"), QStringLiteral("xtream http://127.0.0.1:9 me s3cr3t")});
        EXPECT_TRUE(refused.base.isEmpty());
        // The state is asked first because waitForFinished() returns false for a process that has
        // already ended.
        ASSERT_TRUE(refused.proc.state() == QProcess::NotRunning || refused.proc.waitForFinished(10000));
        EXPECT_EQ(refused.proc.exitCode(), 2);
        // Part of the output may have been read while waiting for the start, so the rest is added
        // before searching it. The message must name the option to use instead.
        const QByteArray said = refused.said + refused.proc.readAll();
        EXPECT_TRUE(said.contains("--playlists-file")) << said.toStdString();
        EXPECT_FALSE(said.contains("s3cr3t"));
    }
}

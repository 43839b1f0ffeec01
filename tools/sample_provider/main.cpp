// The local sample provider and backend on 127.0.0.1 for the README's run
// command: the device-record, device-report and seller-info functions, the device-profile
// rules, an Xtream-style panel (the default playlist), an M3U playlist (the
// second), a second panel login on its own port with a smaller catalogue
// whose account runs out within the day (the third) and the test stream
// every entry plays. Playlists of one's own (see fixture/own_playlists.h)
// come before the samples, the first in use: "--playlist" takes one
// ("m3u <address> [<guide address>]"), "--playlists-file" a file of them;
// a panel's password belongs in the file, which other users cannot read,
// not on the command line, which they can.
//
//   sample_provider [--port 18080] [--app-key KEY] [--media FILE] [--live N]
//                   [--playlists N] [--load-delay MS] [--prepare-media]
//                   [--playlist SPEC]... [--playlists-file FILE]
#include "fixture/device_web_fixture.h"
#include "fixture/fixture_server.h"
#include "fixture/own_playlists.h"
#include "fixture/picture_routes.h"
#include "fixture/sample_backend.h"
#include "fixture/sync_backend.h"
#include "fixture/sample_playlist.h"
#include "fixture/stream_routes.h"
#include "fixture/track_media.h"
#include "fixture/xtream_panel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sample_provider"));

    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."), QStringLiteral("port"), QStringLiteral("18080"));
    const QCommandLineOption key(QStringLiteral("app-key"), QStringLiteral("The backend app key to require (empty: any)."), QStringLiteral("key"), QStringLiteral("mint-gale"));
    const QCommandLineOption media(QStringLiteral("media"), QStringLiteral("The MPEG-TS file every entry plays."), QStringLiteral("file"), QStringLiteral(OLVO_SAMPLE_MEDIA));
    const QCommandLineOption live(QStringLiteral("live"), QStringLiteral("Number of live channels."), QStringLiteral("n"), QStringLiteral("24"));
    const QCommandLineOption showcase(QStringLiteral("showcase"),
                                      QStringLiteral("Add the browser's showcase categories to the panel: blank, Arabic and "
                                                     "adult live categories and 60 movies in one category."));
    const QCommandLineOption entries(QStringLiteral("playlists"),
                                     QStringLiteral("Entries in the device's playlist list (at least the three samples)."),
                                     QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption loadDelay(QStringLiteral("load-delay"),
                                       QStringLiteral("Milliseconds the device record takes to answer."), QStringLiteral("ms"),
                                       QStringLiteral("0"));
    const QCommandLineOption prepare(QStringLiteral("prepare-media"),
                                     QStringLiteral("Make the stream media beside the media file, then leave."));
    const QCommandLineOption syncDb(QStringLiteral("sync-db"),
                                    QStringLiteral("SQLite file of the sync functions' groups, devices and rows "
                                                   "(default: kept in memory)."),
                                    QStringLiteral("file"));
    const QCommandLineOption ownPlaylist(QStringLiteral("playlist"),
                                         QStringLiteral("A playlist of your own to list first: \"m3u <address> [<guide "
                                                        "address>]\" (repeatable)."),
                                         QStringLiteral("spec"));
    const QCommandLineOption ownFile(QStringLiteral("playlists-file"),
                                     QStringLiteral("A file of playlists of your own, one per line: \"m3u <address> "
                                                    "[<guide address>]\" or \"xtream <server address> <user name> "
                                                    "<password>\"."),
                                     QStringLiteral("file"));
    cli.addOptions({port, key, media, live, showcase, entries, loadDelay, prepare, syncDb, ownPlaylist, ownFile});
    cli.process(app);

    // One's own playlists. What is wrong with an entry is told, never the
    // entry itself: it may hold a password.
    QStringList ownErrors;
    QList<OwnPlaylist> own = parseOwnPlaylists(cli.values(ownPlaylist).join(QLatin1Char('\n')), &ownErrors);
    if (std::any_of(own.cbegin(), own.cend(), [](const OwnPlaylist& p) { return p.kind == OwnPlaylist::Kind::xtream; }))
        ownErrors.append(QStringLiteral("logins go in --playlists-file: other users can read the command line"));
    if (cli.isSet(ownFile)) {
        QFile f(cli.value(ownFile));
        if (f.open(QIODevice::ReadOnly))
            own += parseOwnPlaylists(QString::fromUtf8(f.readAll()), &ownErrors);
        else
            ownErrors.append(QStringLiteral("file: cannot be read"));
    }
    for (const QString& e : std::as_const(ownErrors))
        std::fprintf(stderr, "sample_provider: playlist %s\n", qPrintable(e));
    if (!ownErrors.isEmpty())
        return 2;

    const QString mediaFile = cli.value(media);
    const QString mediaDir = QFileInfo(mediaFile).absolutePath();
    if (cli.isSet(prepare)) {
        // A failure here is not the build's: the provider tries again when it starts.
        const bool made = MediaFixtures::ensure(mediaDir + QStringLiteral("/streams")) && TrackMedia::ensure(mediaDir + QStringLiteral("/tracks"));
        if (!made)
            std::fprintf(stderr, "sample_provider: ffmpeg could not make the stream media in %s\n", qPrintable(mediaDir));
        return 0;
    }
    if (!QFileInfo(mediaFile).isFile())
        std::fprintf(stderr, "sample_provider: no media file at %s; streams will answer 404\n", qPrintable(mediaFile));

    FixtureServer server;
    if (!server.listen(quint16(cli.value(port).toUInt()))) {
        std::fprintf(stderr, "sample_provider: cannot listen on 127.0.0.1:%s\n", qPrintable(cli.value(port)));
        return 1;
    }
    SamplePlaylistOptions playlist;
    playlist.mediaFile = mediaFile;
    playlist.liveCount = qBound(0, cli.value(live).toInt(), 100000);
    installSamplePlaylist(server, playlist);
    // The panel's stream URLs use the same login as the M3U's paths, so the
    // sample playlist's media routes serve them.
    XtreamPanel::Config panelConfig;
    panelConfig.username = QStringLiteral("sample");
    panelConfig.password = QStringLiteral("sample");
    panelConfig.liveCount = playlist.liveCount;
    panelConfig.radioCount = playlist.radioCount;
    panelConfig.movieCount = 12;
    panelConfig.seriesCount = 6;
    panelConfig.pictureBase = server.baseUrl();
    panelConfig.browserShowcase = cli.isSet(showcase);
    // One panel clock (an hour ahead of UTC) in the account answer, the
    // archive listings and the time-shift starts the archives play at.
    panelConfig.clockOffsetSec = 3600;
    panelConfig.timeshiftMedia = mediaFile;
    XtreamPanel panel(panelConfig);
    panel.install(server);
    // Real streams over the fixture media: paced live TS, live HLS, seekable
    // films. One channel answers 503 and one film 404, to show the player's
    // reconnect pill and error overlay.
    auto faults = std::make_shared<StreamFaults>();
    if (const auto streams = MediaFixtures::ensure(mediaDir + QStringLiteral("/streams"))) {
        installStreamRoutes(server, *streams, faults);
        faults->set(QStringLiteral("1002"), StreamFault::unavailable);
        faults->set(QStringLiteral("50001"), StreamFault::notFound);
        // Film 50000 and every episode carry several audio and subtitle
        // tracks, film 50003 and channel 1004 two video renditions.
        if (const auto tracks = TrackMedia::ensure(mediaDir + QStringLiteral("/tracks")))
            installTrackStreamRoutes(server, *tracks);
    }
    // The second login's panel: its own port, a few channels in two
    // categories, pictures and streams from the main server.
    FixtureServer liteServer;
    if (!liteServer.listen(0)) {
        std::fprintf(stderr, "sample_provider: cannot listen on a second port\n");
        return 1;
    }
    XtreamPanel::Config liteConfig;
    liteConfig.username = QStringLiteral("lite");
    liteConfig.password = QStringLiteral("lite");
    liteConfig.liveCount = 6;
    liteConfig.radioCount = 0;
    liteConfig.movieCount = 4;
    liteConfig.seriesCount = 2;
    liteConfig.categoriesPerSection = 2;
    liteConfig.idOffset = 500;
    liteConfig.pictureBase = server.baseUrl();
    liteConfig.streamBase = server.baseUrl();
    liteConfig.maxConnections = 1;
    liteConfig.expiresAtSec = QDateTime::currentSecsSinceEpoch() + 12 * 3600;
    XtreamPanel litePanel(liteConfig);
    litePanel.install(liteServer);

    // Copies of one's own M3U playlists that name their guide, from a
    // server of their own: each fetch holds its thread meanwhile.
    FixtureServer ownServer;
    const bool copies = std::any_of(own.cbegin(), own.cend(), [](const OwnPlaylist& p) {
        return p.kind == OwnPlaylist::Kind::m3u && !p.guideUrl.isEmpty();
    });
    if (copies && !ownServer.startInThread(0)) {
        std::fprintf(stderr, "sample_provider: cannot listen on a port for the playlist copies\n");
        return 1;
    }
    installOwnPlaylistCopies(ownServer, own);
    if (!own.isEmpty())
        std::printf("sample_provider: %d playlists of your own listed first\n", int(own.size()));

    SampleBackendOptions backend;
    backend.own = own;
    backend.appKey = cli.value(key);
    backend.playlistUrl = server.baseUrl() + playlist.playlistPath;
    backend.xtreamUrl = server.baseUrl();
    backend.xtreamUsername = panelConfig.username;
    backend.xtreamPassword = panelConfig.password;
    backend.secondXtreamUrl = liteServer.baseUrl();
    backend.secondXtreamUsername = liteConfig.username;
    backend.secondXtreamPassword = liteConfig.password;
    backend.entryCount = qBound(0, cli.value(entries).toInt(), 200);
    backend.loadDelayMs = qBound(0, cli.value(loadDelay).toInt(), 600000);
    installSampleBackend(server, backend);
    SyncBackendOptions sync;
    sync.appKey = cli.value(key);
    sync.databasePath = cli.value(syncDb);
    installSyncBackend(server, sync);
    devicefixture::installSellerInfo(server, {}, cli.value(key).toUtf8());
    devicefixture::installPlayerProfiles(server);
    installPictureRoutes(server);

    std::printf("sample_provider: listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}

// The local sample provider and backend on 127.0.0.1 for the README's run
// command: the device-record, device-report and seller-info functions, the device-profile
// rules, an Xtream-style panel (the default playlist), an M3U playlist (the
// second) and the test stream every entry plays.
//
//   sample_provider [--port 18080] [--app-key KEY] [--media FILE] [--live N]
#include "fixture/device_web_fixture.h"
#include "fixture/fixture_server.h"
#include "fixture/picture_routes.h"
#include "fixture/sample_backend.h"
#include "fixture/sample_playlist.h"
#include "fixture/stream_routes.h"
#include "fixture/xtream_panel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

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
    cli.addOptions({port, key, media, live, showcase});
    cli.process(app);

    const QString mediaFile = cli.value(media);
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
    XtreamPanel panel(panelConfig);
    panel.install(server);
    // Real streams over the fixture media: paced live TS, live HLS, seekable
    // films. One channel answers 503 and one film 404, to show the player's
    // reconnect pill and error overlay.
    auto faults = std::make_shared<StreamFaults>();
    if (const auto streams = MediaFixtures::ensure(QFileInfo(mediaFile).absolutePath() + QStringLiteral("/streams"))) {
        installStreamRoutes(server, *streams, faults);
        faults->set(QStringLiteral("1002"), StreamFault::unavailable);
        faults->set(QStringLiteral("50001"), StreamFault::notFound);
    }
    SampleBackendOptions backend;
    backend.appKey = cli.value(key);
    backend.playlistUrl = server.baseUrl() + playlist.playlistPath;
    backend.xtreamUrl = server.baseUrl();
    backend.xtreamUsername = panelConfig.username;
    backend.xtreamPassword = panelConfig.password;
    installSampleBackend(server, backend);
    devicefixture::installSellerInfo(server, {}, cli.value(key).toUtf8());
    devicefixture::installPlayerProfiles(server);
    installPictureRoutes(server);

    std::printf("sample_provider: listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}

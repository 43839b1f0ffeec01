/*
 * Downloads the guides of two sample providers through the real service and checks that their live
 * channels get a current and a next programme. One provider is a panel with a login, the other a
 * playlist that names its guide in the header. Both tests take the same path: derive the guide
 * URL, collect the live channels, update the service with them and look each channel up.
 */
#include "epg_test_support.h"

#include "fixture/fixture_server.h"
#include "fixture/sample_playlist.h"
#include "fixture/xtream_panel.h"
#include "services/epg_service.h"
#include "services/m3u_catalog.h"
#include "services/m3u_parser.h"
#include "services/prefs.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using olvotest::TempDir;

namespace {

class EpgSampleProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The routes are installed before the server starts on its own thread.
        panel.install(server);
        installSamplePlaylist(server, {});
        ASSERT_TRUE(server.startInThread());
        EpgService::Deps d;
        d.directory = dir.path();
        d.prefs = &prefs;
        service = std::make_unique<EpgService>(d);
    }

    // Every channel has a programme on now and one next.
    void expectNowNextForAll(const QList<Channel>& live)
    {
        // With an empty list the loop below would check nothing and still pass.
        ASSERT_FALSE(live.isEmpty());
        for (const Channel& c : live) {
            // Looks up by guide id and display name together; a channel without an id passes an
            // empty one and depends on its name.
            const EpgNowNext nn = service->entriesFor(c.tvgId.value_or(QString()), c.displayName());
            EXPECT_TRUE(nn.current.has_value()) << c.name.toStdString();
            EXPECT_TRUE(nn.next.has_value()) << c.name.toStdString();
        }
    }

    XtreamPanel panel;
    FixtureServer server;
    TempDir dir;
    TempDir prefsDir;
    Prefs prefs{prefsDir.file(QStringLiteral("p.json"))};
    // Declared last so that it is destroyed first, while the prefs it points to still exist.
    std::unique_ptr<EpgService> service;
};

} // namespace

TEST_F(EpgSampleProviderTest, PanelGuideCoversItsLiveChannels)
{
    // The fields go by position: guide URL, playlist URL, panel address, password, user name. The
    // slash added to the address must not end up doubled in the guide URL.
    const auto url = EpgService::deriveEpgUrl(
        {std::nullopt, std::nullopt, server.baseUrl() + QStringLiteral("/"), panel.config().password, panel.config().username});
    ASSERT_TRUE(url);
    QList<Channel> live;
    const QJsonArray streams = QJsonDocument::fromJson(XtreamPanel::liveStreamsJson(panel.config())).array();
    for (const QJsonValue& v : streams) {
        const QJsonObject o = v.toObject();
        // Entries of another type are left out, as the guide is expected to cover live channels
        // only.
        if (o.value(QStringLiteral("stream_type")).toString() != QLatin1String("live"))
            continue;
        Channel c;
        c.name = o.value(QStringLiteral("name")).toString();
        c.tvgId = o.value(QStringLiteral("epg_channel_id")).toString();
        c.type = QStringLiteral("live");
        live << c;
    }
    ASSERT_EQ(olvotest::run(service->update(*url, live)), EpgUpdateResult::ok);
    // The channel count shows that every live channel found its guide data, and that none was
    // merged with another.
    EXPECT_EQ(service->store().channelCount, panel.config().liveCount);
    expectNowNextForAll(live);

    // A wrong password is refused.
    const auto wrong = EpgService::buildXtreamEpgUrl(server.baseUrl(), QStringLiteral("nope"), panel.config().username);
    EXPECT_EQ(olvotest::run(service->update(*wrong, live)), EpgUpdateResult::failed);
}

TEST_F(EpgSampleProviderTest, M3uGuideFromTheHeaderCoversItsLiveChannels)
{
    const M3uPlaylist playlist = parseM3u(sampleM3u(server.baseUrl(), {}));
    const PlaylistData data = m3uToCatalog(playlist);
    // Only the guide URL from the playlist header is given, so the service cannot fall back on a
    // login.
    const auto url = EpgService::deriveEpgUrl({playlist.epgUrl, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, server.baseUrl() + QStringLiteral("/playlists/sample.xml"));
    ASSERT_EQ(olvotest::run(service->update(*url, data.liveTv)), EpgUpdateResult::ok);
    expectNowNextForAll(data.liveTv);
}

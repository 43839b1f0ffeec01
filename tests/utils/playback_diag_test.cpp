// Diagnostics, wedge memory, error classification and the engine-text scrubber.
#include "l10n/app_localizations.h"
#include "services/http_client.h"
#include "services/mpv_safety.h"
#include "utils/clock.h"
#include "utils/engine_health_policy.h"
#include "utils/engine_op_trace.h"
#include "utils/player_diag.h"
#include "utils/player_type.h"
#include "services/xtream_client.h"
#include "services/user_error_map.h"
#include "utils/video_params_diag.h"

#include "support/test_support.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

TEST(PlayerDiagTest, TokensCodesAndUrlForms)
{
    EXPECT_EQ(PlayerDiag::token(std::nullopt), "-");
    EXPECT_EQ(PlayerDiag::token(QString("")), "-");
    EXPECT_EQ(PlayerDiag::token(QString("a b/c.d-e_f")), "a_b_c.d-e_f");
    EXPECT_EQ(PlayerDiag::token(QString(50, 'x'), 24).size(), 24);
    EXPECT_EQ(PlayerDiag::reasonCode("open-failed: boom"), "of");
    EXPECT_EQ(PlayerDiag::reasonCode("   "), "st");
    EXPECT_EQ(PlayerDiag::reasonCode("LIVE-EOF"), "xx");
    EXPECT_EQ(PlayerDiag::reasonCode(" dispose-timeout "), "dt");
    EXPECT_EQ(PlayerDiag::urlForm("http://h/a.M3U8"), "m3u8");
    EXPECT_EQ(PlayerDiag::urlForm("http://h/play?f=.ts"), "ts");
    EXPECT_EQ(PlayerDiag::urlForm("http://h/a.mp4"), "other");
}

TEST(PlayerDiagTest, LineAndWedgeDetail)
{
    EXPECT_EQ(PlayerDiag::line({}), "n=na r=st s=na u=other g=xx ahead=na stop=na open=na up=na rss=na");
    PlayerDiagLine in;
    in.bufferedAheadSecs = 1234.5;
    in.recoveries = 123456;
    in.lastReason = "live-stall";
    in.retryStep = 150;
    in.rung = "copyBack";
    in.lastStopMs = 12;
    in.lastOpenMs = 100000;
    in.upSecs = 42;
    in.urlForm = "ts";
    EXPECT_EQ(PlayerDiag::line(in), "n=99999 r=ls s=99 u=ts g=copy ahead=999.9 stop=12 open=99999 up=42 rss=na");
    in.bufferedAheadSecs = -3;
    in.retryStep = -1;
    EXPECT_TRUE(PlayerDiag::line(in).contains("ahead=0.0 stop"));
    EXPECT_TRUE(PlayerDiag::line(in).contains("s=na"));

    const QString detail = PlayerDiag::wedgeDetail(QString(300, 'a') + " http://u:p@h/x", "lock held!");
    EXPECT_TRUE(detail.startsWith(QString::fromUtf8("W:lock_held_ S10|O15|L2|P8|D30 \u00B7 aaa")));
    EXPECT_LE(detail.size(), 160);
    EXPECT_FALSE(PlayerDiag::wedgeDetail("see http://h/a", "x").contains("://"));
}

TEST(VideoParamsDiagTest, DescribesAndNotesChanges)
{
    EXPECT_FALSE(VideoParamsDiag::describe({{"w", 0}, {"h", 720}}, "copyBack", "player"));
    const QVariantMap p = {{"w", 3840}, {"h", 2160}, {"pixelformat", "yuv420p10"}, {"hw-pixelformat", ""},
                           {"colormatrix", "bt.2020-ncl"}, {"gamma", "PQ"}, {"sig-peak", 10.0}, {"primaries", "bt 2020"}};
    const auto d = VideoParamsDiag::describe(p, "copyBack", "preview");
    ASSERT_TRUE(d);
    QStringList keys, values;
    for (const auto& [k, v] : *d) {
        keys << k;
        values << v;
    }
    EXPECT_EQ(keys, (QStringList{"src", "rung", "w", "h", "pix", "hwpix", "matrix", "levels", "prim", "gamma", "sig_peak", "hdr_hint", "bit10"}));
    EXPECT_EQ(values, (QStringList{"preview", "copyBack", "3840", "2160", "yuv420p10", "-", "bt.2020-ncl", "-", "bt_2020", "PQ", "10.0", "true", "true"}));
    int sunk = 0;
    VideoParamsDiag diag("player", [&](const VideoParamsDiag::Description&) { ++sunk; });
    diag.note(p, "embed");
    EXPECT_EQ(sunk, 1);
    EXPECT_TRUE(diag.last()->startsWith("player|embed|3840|2160"));
}

TEST(WedgedStreamMemoryTest, SignaturesAndBounds)
{
    ManualClock clock;
    Clock::install(&clock);
    using M = WedgedStreamMemory;
    EXPECT_EQ(M::signature("http://H.example/live/u/p/1.ts?a=1"), M::signature("http://h.example/live/u/p/1.m3u8?b=2"));
    EXPECT_NE(M::signature("http://h.example/live/1.ts"), M::signature("http://h.example/live/2.ts"));
    EXPECT_EQ(M::signature("/live/1.ts?x"), M::signature("/live/1.m3u8#y"));
    EXPECT_EQ(M::signature("x").size(), 16);

    M m;
    for (int i = 0; i < 33; ++i)
        m.remember(QString("http://h/%1.ts").arg(i));
    EXPECT_EQ(m.size(), 32);
    EXPECT_FALSE(m.contains("http://h/0.ts"));
    m.remember("http://h/1.ts");    // moves to the newest place
    m.remember("http://h/100.ts");  // drops the oldest: now 2
    EXPECT_TRUE(m.contains("http://h/1.ts"));
    EXPECT_FALSE(m.contains("http://h/2.ts"));
    clock.advance(900000);
    m.remember("http://h/new.ts");
    EXPECT_EQ(m.size(), 1);
    m.forget("http://h/new.m3u8");
    EXPECT_EQ(m.size(), 0);
    Clock::install(nullptr);
}

TEST(UserErrorMapTest, ClassifiesTextsInRuleOrder)
{
    using U = UserMsg;
    struct Case {
        const char* text;
        U msg;
    };
    const Case cases[] = {
        {"   ", U::generic},
        {"Invalid Xtream credentials (connection reset)", U::invalidCredentials},
        {"request failed with status code of 403", U::invalidCredentials},
        {"status code of 4031", U::generic}, // the status must end there
        {"Account expired or banned", U::accountExpired},
        {"Panel returned 0 channels", U::noChannels},
        {"Provider is blocking the app", U::providerBlocked},
        {"No server credentials", U::noPlaylistLinked},
        {"Invalid URL", U::playlistAddress},
        {"reply is not valid JSON", U::providerReply},
        {"HTTP 503 for the playlist", U::providerReply},
        {"HTTP 200 for the playlist", U::providerReply},
        {"DioException: connection timeout", U::network},
        {"Failed host lookup", U::network},
        {"Could not save the catalogue: database or disk is full", U::storage},
        {"Could not save the catalogue: unable to open database file", U::storage},
        {"could not write the download", U::storage},
        {"could not write a prepared store file", U::storage},
        {"No space left on device", U::storage},
        {"attempt to write a readonly database", U::storage},
        {"the cat sat", U::generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(user_error_map::classifyError(c.text), c.msg) << c.text;
}

TEST(UserErrorMapTest, ClassifiesCaughtErrors)
{
    using E = QNetworkReply::NetworkError;
    using U = UserMsg;
    struct Case {
        E error;
        int status;
        bool cancelled;
        bool timedOut;
        U msg;
    };
    const Case cases[] = {
        {E::OperationCanceledError, 0, false, true, U::network},
        {E::OperationCanceledError, 0, true, false, U::generic},
        {E::ConnectionRefusedError, 0, false, false, U::network},
        {E::HostNotFoundError, 0, false, false, U::network},
        {E::SslHandshakeFailedError, 0, false, false, U::network},
        {E::ProtocolFailure, 0, false, false, U::network},
        {E::UnknownNetworkError, 0, false, false, U::network},
        {E::AuthenticationRequiredError, 401, false, false, U::invalidCredentials},
        {E::ContentAccessDenied, 403, false, false, U::invalidCredentials},
        {E::ContentNotFoundError, 404, false, false, U::providerReply},
        {E::InternalServerError, 500, false, false, U::providerReply},
        {E::NoError, 302, false, false, U::providerReply},
    };
    for (const Case& c : cases)
        EXPECT_EQ(user_error_map::classifyHttpError(c.error, c.status, c.cancelled, c.timedOut), c.msg) << int(c.error);
    HttpResponse r;
    r.error = E::ContentAccessDenied;
    r.status = 403;
    EXPECT_EQ(user_error_map::classifyException(r), U::invalidCredentials);
    EXPECT_EQ(user_error_map::classifyException(QAbstractSocket::RemoteHostClosedError), U::network);
    EXPECT_EQ(user_error_map::classifyException(EngineOpTimeout()), U::network);
    EXPECT_EQ(user_error_map::classifyException(std::runtime_error("FormatException: bad")), U::providerReply);
    // A provider call that timed out or reached no server, whatever its text.
    EXPECT_EQ(user_error_map::classifyException(XtreamError(XtreamError::Kind::Network, "No category of get_vod_streams could be read")), U::network);
    EXPECT_EQ(user_error_map::classifyException(XtreamError(XtreamError::Kind::Timeout, "Request failed for get_live_streams")), U::network);
    EXPECT_EQ(user_error_map::classifyException(XtreamError(XtreamError::Kind::BadBody, "Provider answer is not valid JSON for x")), U::providerReply);
    EXPECT_EQ(user_error_map::classifyException(std::make_exception_ptr(42)), U::generic);
    EXPECT_EQ(userMsgText(U::noPlaylistLinked), "UserMsg.noPlaylistLinked");
}

TEST(UserErrorMapTest, LocalisedTextWithEnglishFallback)
{
    const UserTextLookup german = [](const QString& key) {
        return key == "errNoChannels" ? QStringLiteral("Dein Anbieter hat keine Sender geliefert.") : QString();
    };
    EXPECT_EQ(user_error_map::userMessage(german, "returned 0 channels"), "Dein Anbieter hat keine Sender geliefert.");
    EXPECT_EQ(user_error_map::userMessage(german, "???"), "Something went wrong. Please try again.");
    // The app's own tables hold the ten texts under their keys.
    for (int m = 0; m <= int(UserMsg::generic); ++m) {
        const UserMsg msg = UserMsg(m);
        EXPECT_EQ(user_error_map::userMessageText(AppLocalizations::forLanguageCode("en"), msg), user_error_map::englishText(msg))
            << userMsgText(msg).toStdString();
        const QString de = user_error_map::userMessageText(AppLocalizations::forLanguageCode("de"), msg);
        EXPECT_FALSE(de.isEmpty());
        EXPECT_NE(de, user_error_map::userMessageKey(msg));
    }
    EXPECT_EQ(user_error_map::userMessageText(UserTextLookup{}, UserMsg::network),
              QString::fromUtf8("Can't reach your provider right now — check your connection or try again shortly."));
}

TEST(EngineOpTraceTest, BoundsOperationsAndNumbersEngines)
{
    auto slow = []() -> QCoro::Task<int> {
        QTimer t;
        t.setSingleShot(true);
        t.start(300);
        co_await t;
        co_return 7;
    };
    auto attempt = [](std::function<QCoro::Task<int>()> op, std::optional<int> bound) -> QCoro::Task<QString> {
        try {
            const int v = co_await EngineOpTrace::run<int>(std::move(op), bound);
            co_return QString::number(v);
        } catch (const EngineOpTimeout&) {
            co_return QStringLiteral("timeout");
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
    };
    EXPECT_EQ(run(attempt(slow, 50)), "timeout");
    EXPECT_EQ(run(attempt(slow, std::nullopt)), "7");
    EXPECT_EQ(run(attempt(slow, 2000)), "7");
    EXPECT_EQ(run(attempt([]() -> QCoro::Task<int> { throw std::runtime_error("at once"); }, 100)), "at once");

    const int a = EngineIds::next("media3");
    const int b = EngineIds::next("preview");
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(EngineIds::last("media3"), a);
}

TEST(PlayerTypeTest, SmallRules)
{
    EXPECT_EQ(player_type::playerTypeFor("radio"), "live");
    EXPECT_EQ(player_type::playerTypeFor("movie"), "movie");
    EXPECT_FALSE(IosResume::needsReopen(500, true));
    EXPECT_TRUE(IosResume::needsReopen(501, true));
    EXPECT_FALSE(IosResume::needsReopen(5000, false));
}

TEST(MpvSafetyTest, SchemesAndScrubbing)
{
    for (const char* ok : {"http://h/a.ts", "HTTPS://h/a.m3u8", "rtmp://h/live", "udp://239.1.1.1:1234", "rtsp://cam/1"})
        EXPECT_TRUE(MpvSafety::isAllowedUrl(ok)) << ok;
    for (const char* bad : {"file:///etc/passwd", "FILE://x", "fd://3", "edl://x", "lavfi://x", "smb://h/a", "http://"})
        EXPECT_FALSE(MpvSafety::isAllowedUrl(bad)) << bad;
    EXPECT_EQ(MpvSafety::scrubEngineText("Failed to open http://user:pass@panel.example:8080/live/user/pass/1.ts?token=s."),
              QString::fromUtf8("Failed to open http://panel.example/…"));
    EXPECT_EQ(MpvSafety::scrubEngineText("hls: 'https://cdn.example/seg?k=1' failed"), QString::fromUtf8("hls: 'https://cdn.example/…' failed"));
    EXPECT_EQ(MpvSafety::scrubEngineText("no url here"), "no url here");
    const auto opts = MpvSafety::withProtocolWhitelist(MpvSafety::parseKeyValues("fflags=+discardcorrupt,protocol_whitelist=file"));
    EXPECT_FALSE(opts.value("protocol_whitelist").split(',').contains("file"));
    EXPECT_EQ(opts.value("fflags"), "+discardcorrupt");
}
} // namespace

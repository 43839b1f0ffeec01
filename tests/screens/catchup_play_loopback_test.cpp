// The catch-up play flow for real over loopback: the screen's controller
// with the real probe against the fixture panel, whose archive runs on a
// clock three hours ahead of UTC while the screen believes one hour, and a
// login whose password holds "/", "?", "#", "&", "+" and a space. The first
// OK probes both forms, sweeps, and the URL it hands to the player plays in
// real libmpv (no video or audio output); the next programme opens at once.
// Every log line of the run is captured and holds neither the user nor the
// password, in any spelling.
#include "screens/catchup_screen.h"

#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catchup/catchup_availability.h"
#include "services/mpv_engine.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/frame_scheduler.h"

#include <QDateTime>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("olvo.viewer");
const QString kPassword = QStringLiteral("p/a?s#s&w+o rd");

class PanelSource final : public CatchupSource {
public:
    QList<Channel> live;
    QString base;
    Clock* clock = nullptr;

    QList<Channel> liveChannels() const override { return live; }
    std::optional<AuthStatus> auth() const override
    {
        AuthStatus r;
        r.xtreamUrl = base;
        r.xtreamUsername = kUser;
        r.xtreamPassword = kPassword;
        return r;
    }
    bool providerRestoring() const override { return false; }
    std::optional<CatchupCreds> credsFor(const Channel& c) const override
    {
        return CatchupCreds::fromParts(base, kUser, kPassword, c.id);
    }
    QCoro::Task<CatchupArchivePtr> loadArchive(QString, CatchupCancelled) override { co_return CatchupArchivePtr(); }
    qint64 nowMs() const override { return clock->nowMs(); }
};

// Opens `url` in a headless engine; true once its first frame is out,
// false when the file ended first.
bool playsInTheEngine(const QString& url)
{
    MpvEngineOptions o;
    o.vo = QStringLiteral("null");
    o.ao = QStringLiteral("null");
    std::unique_ptr<MpvEngine> engine = olvotest::run(MpvEngine::create(o));
    if (!engine)
        return false;
    enum { waiting, played, failed } outcome = waiting;
    QObject::connect(engine.get(), &MpvEngine::playbackRestart, [&] {
        if (outcome == waiting)
            outcome = played;
    });
    QObject::connect(engine.get(), &MpvEngine::endFile, [&](MpvEndReason reason, const QString&) {
        if (outcome == waiting && (reason == MpvEndReason::error || reason == MpvEndReason::eof))
            outcome = failed;
    });
    if (olvotest::run(engine->open(url)))
        olvotest::waitUntil([&] { return outcome != waiting; });
    olvotest::run(engine->stop());
    olvotest::run(engine->dispose());
    return outcome == played;
}

} // namespace

TEST(CatchupPlayOverLoopback, SweepsPlaysInTheEngineLearnsAndLogsNoLogin)
{
    PlayerEngineGate::install(nullptr, nullptr);
    olvotest::LogCapture log;
    // The wall clock, stepped by hand: the panel judges starts on the real
    // one, which this stays within a minute of.
    olvotest::VirtualTime vt{QDateTime::currentMSecsSinceEpoch()};
    Clock::install(&vt);

    XtreamPanel::Config config;
    config.username = kUser;
    config.password = kPassword;
    config.liveCount = 5;
    config.clockOffsetSec = 3 * 3600; // the archive's clock
    XtreamPanel panel(config);
    FixtureServer server;
    panel.install(server);
    ASSERT_TRUE(server.startInThread());

    olvotest::TempDir dir;
    Prefs prefs{dir.file(QStringLiteral("prefs.json"))};
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    guard.init();
    CatchupAvailability avail{CatchupAvailability::Deps{nullptr, &prefs}};
    CatchupRepository repo;
    repo._prefs = &prefs;
    ManualFrameScheduler frames;
    auto source = std::make_shared<PanelSource>();
    source->base = server.baseUrl();
    source->clock = &vt;
    Channel channel;
    channel.id = QStringLiteral("1000"); // keeps a three-day archive on the panel
    channel.name = QStringLiteral("Panel News");
    channel.groupTitle = QStringLiteral("News");
    channel.type = QStringLiteral("live");
    channel.catchupDays = 3;
    source->live = {channel};

    // The panel's hourly programmes of the last day.
    const qint64 now = vt.nowMs() / 1000;
    QList<CatchupProgramme> programmes;
    for (qint64 hour = now / 3600 - 24; hour < now / 3600 - 1; ++hour) {
        CatchupProgramme p;
        p.startSec = XtreamPanel::archiveStartOfHour(hour);
        p.stopSec = XtreamPanel::archiveStartOfHour(hour + 1);
        p.title = QStringLiteral("Hour %1").arg(hour);
        programmes << p;
    }
    QList<Channel> played;
    auto state = std::make_unique<CatchupScreenState>();
    state->setSource(source);
    CatchupScreenDeps deps;
    deps.availability = &avail;
    deps.repo = &repo;
    deps.guard = &guard;
    deps.frames = &frames;
    deps.timers = &vt;
    deps.loadListing = [programmes](Channel, CatchupCreds, std::function<bool()>, int, QString) -> QCoro::Task<CatchupListing> {
        CatchupListing l;
        l.programmes = programmes;
        co_return l;
    };
    // The screen believes the panel one hour ahead: two hours off.
    deps.panelOffset = [](CatchupCreds, CatchupPrefs, QString) -> QCoro::Task<std::optional<qint64>> {
        co_return std::optional<qint64>(3600);
    };
    deps.zoneShift = [](std::optional<QString>, qint64, qint64) -> QCoro::Task<qint64> { co_return 0; };
    deps.ensureAllowed = [](QObject*, QString, QString) -> QCoro::Task<bool> { co_return true; };
    // The player: notes the item and stays open 45 s of the stepped clock.
    deps.openPlayer = [&played, &vt](QObject*, Channel item) -> QCoro::Task<std::optional<Media3ExitResult>> {
        played.append(item);
        auto watching = vt.sleep(45'000);
        co_await watching;
        co_return std::nullopt;
    };
    QStringList snacks;
    deps.snack = [&snacks](QString text, QString) { snacks << text; };
    state->setDeps(deps);
    state->languageCode = QStringLiteral("en");
    state->start();
    const auto settle = [&] {
        return olvotest::waitUntil([&] {
            frames.frame(0);
            QCoreApplication::processEvents();
            return state->gateIndex() != int(CatchupGate::indexing) && !frames.hasPending();
        });
    };
    ASSERT_TRUE(settle());
    // Right into the channel list, OK opens the channel.
    for (const int k : {int(Qt::Key_Right), int(Qt::Key_Return)}) {
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Down, k));
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, k));
        vt.advance(200);
        frames.frame(0);
    }
    vt.advance(1000);
    ASSERT_TRUE(settle());
    ASSERT_EQ(state->pane(), CatchupPaneKind::ready);
    ASSERT_EQ(state->offsetSec(), 3600);

    const AuthStatus record = *source->auth();
    const QString fp = *CatchupAvailability::fingerprintOf(&record);
    // The probes' requests (the engine's own reads of the stream do not ask
    // for the first kilobyte).
    const auto timeshiftRequests = [&server] {
        int n = 0;
        for (const FixtureRequest& r : server.requests())
            n += (r.path.startsWith(QLatin1String("/timeshift/")) || r.path == QLatin1String("/streaming/timeshift.php"))
                 && r.header("range") == "bytes=0-1023";
        return n;
    };
    // Plays `p` and waits until the player has opened; then the player
    // closes 45 s later and the flow ends.
    const auto play = [&](const CatchupProgramme& p) {
        const qsizetype before = played.size();
        bool done = false;
        QCoro::connect(state->_requestPlay(*state->openChannel(), p), state.get(), [&done] { done = true; });
        if (!olvotest::waitUntil([&] { return played.size() > before || done; }))
            return false;
        const bool opened = played.size() > before;
        if (opened) {
            EXPECT_TRUE(playsInTheEngine(played.last().streamUrl)) << "the player's URL plays";
            vt.advance(45'000);
        }
        EXPECT_TRUE(olvotest::waitUntil([&] { return done; }));
        return opened;
    };

    // First OK: both forms answer an empty 200, the sweep finds the
    // archive two hours further on.
    const CatchupProgramme first = programmes[programmes.size() - 4];
    ASSERT_TRUE(play(first)) << snacks.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(state->sweepTried(), QStringList({"off-2", "off-1", "off+1", "off+2"}));
    EXPECT_EQ(timeshiftRequests(), 6);
    EXPECT_EQ(played.last().id, QStringLiteral("catchup_1000_%1").arg(first.startSec));
    EXPECT_EQ(state->shift(), 2);
    EXPECT_EQ(prefs.getInt(CatchupRepository::_kShift(fp)), 2) << "45 s of playing keeps what the sweep found";
    // The panel saw the login as it is.
    bool loginSeen = false;
    for (const FixtureRequest& r : server.requests()) {
        const QList<QByteArray> parts = r.rawTarget.split('/');
        if (parts.size() == 7 && parts[1] == "timeshift")
            loginSeen |= QUrl::fromPercentEncoding(parts[2]) == kUser && QUrl::fromPercentEncoding(parts[3]) == kPassword;
    }
    EXPECT_TRUE(loginSeen);

    // The next programme opens on the first probe.
    const CatchupProgramme next = programmes[programmes.size() - 3];
    const int requestsBefore = timeshiftRequests();
    ASSERT_TRUE(play(next));
    EXPECT_EQ(timeshiftRequests() - requestsBefore, 1) << "no second form, no sweep";
    EXPECT_EQ(played.last().id, QStringLiteral("catchup_1000_%1").arg(next.startSec));
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QLatin1Char('|')).toStdString();

    state.reset();
    Clock::install(nullptr);

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QLatin1String("[Catchup] sweep off+2")));
    const QStringList secrets = {kUser,
                                 kPassword,
                                 QString::fromLatin1(QUrl::toPercentEncoding(kPassword)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(kPassword, "!~*'()")),
                                 QString::fromLatin1(QUrl::toPercentEncoding(kPassword)).replace(QLatin1String("%20"),
                                                                                                 QLatin1String("+")),
                                 QStringLiteral("p/a?s#s"),
                                 QStringLiteral("w+o rd")};
    for (const QString& line : lines)
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();
}

// Catch-up data over loopback: the archive of 60,000 channels built, encoded
// and decoded on the UI loop; a 3 MB archive listing of 10,000 programmes with
// base64 titles through the provider API client; the probe's first kilobyte
// of a stream, and how much it reads of a 100 MB answer that ignores Range.
// Then the catch-up screen in a window (offscreen or Xvfb): OK on a past
// programme to the player's open call with the first probe finding the
// stream on the fixture panel, the sweep against a panel that answers every
// variant slowly and without media (its 4 s budget), and a 10,000-programme
// archive's first day from the listing's hand-over to the frame showing it.
//   build/bench/services_catchup_bench
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "navigation/navigator.h"
#include "screens/catchup_screen.h"
#include "services/catchup/catchup_archive.h"
#include "services/catchup/catchup_availability.h"
#include "services/catchup/catchup_probe.h"
#include "services/prefs.h"
#include "services/xtream_client.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

double uiCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The longest time the UI loop went without running a 1 ms timer, the
// timer's own millisecond taken off; and the most CPU time the UI thread
// spent between two runs of the timer, which a busy machine does not
// stretch the way it stretches wall time.
class LoopWatch {
public:
    LoopWatch()
    {
        _timer.setInterval(1);
        // Measured from here: a block before the first tick counts too.
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _worstMs = std::max(_worstMs, double(now - _last) / 1e6 - 1.0);
            _last = now;
            const double cpu = uiCpuMs();
            _worstCpuMs = std::max(_worstCpuMs, cpu - _lastCpu);
            _lastCpu = cpu;
        });
        _clock.start();
        _lastCpu = uiCpuMs();
        _timer.start();
    }
    double worstMs() const { return _worstMs; }
    double worstCpuMs() const { return _worstCpuMs; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    double _worstMs = 0;
    double _lastCpu = 0;
    double _worstCpuMs = 0;
};

// Bytes this process has read through read(2) and friends so far.
qint64 processReadBytes()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

void BM_ArchiveBuildEncodeDecode(benchmark::State& state)
{
    QList<Channel> live;
    live.reserve(60'000);
    for (int i = 0; i < 60'000; ++i) {
        Channel c;
        c.id = QString::number(100'000 + i);
        c.name = QStringLiteral("Channel %1").arg(i);
        c.catchupDays = qint16(1 + i % 14);
        live.append(c);
    }
    const CatchupCancelled never = [] { return false; };
    for (auto _ : state) {
        LoopWatch buildWatch;
        QElapsedTimer t;
        t.start();
        const std::optional<CatchupArchive> archive = olvobench::run(CatchupArchive::build(live, QStringLiteral("0123456789ab"), never));
        const double buildMs = double(t.nsecsElapsed()) / 1e6;
        const double buildSlice = buildWatch.worstMs();

        LoopWatch encodeWatch;
        t.restart();
        const std::optional<CatchupEncoded> encoded = olvobench::run(CatchupArchive::encodeSliced(*archive, never));
        const double encodeMs = double(t.nsecsElapsed()) / 1e6;
        const double encodeSlice = encodeWatch.worstMs();

        LoopWatch decodeWatch;
        t.restart();
        const std::optional<CatchupArchive> back = olvobench::run(CatchupArchive::decodeSliced(encoded->text, never));
        const double decodeMs = double(t.nsecsElapsed()) / 1e6;
        const double decodeSlice = decodeWatch.worstMs();

        if (!archive || archive->count() != 60'000 || !encoded || encoded->cut || !back || back->count() != 60'000)
            state.SkipWithError("the archive did not round-trip");
        state.counters["build_ms"] = buildMs;
        state.counters["encode_ms"] = encodeMs;
        state.counters["decode_ms"] = decodeMs;
        state.counters["build_slice_max_ms"] = buildSlice;
        state.counters["encode_slice_max_ms"] = encodeSlice;
        state.counters["decode_slice_max_ms"] = decodeSlice;
        state.counters["encoded_kchars"] = encoded ? double(encoded->text.size()) / 1e3 : 0;
    }
}
BENCHMARK(BM_ArchiveBuildEncodeDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 five-minute programmes ending now, titles and descriptions in
// base64, about 2.9 MB of JSON (a panel's answer stays under 3,000,000
// characters).
QByteArray bigListing(qint64 nowSec)
{
    QJsonArray listings;
    const QString about = QStringLiteral("An evening programme about nature, travel and the people met on the way; part ");
    for (int n = 0; n < 10'000; ++n) {
        const qint64 start = nowSec - qint64(10'000 - n) * 300;
        const QString title = QStringLiteral("Programme %1 of the evening").arg(n);
        const QString description = about + QString::number(n);
        listings.append(QJsonObject{
            {QStringLiteral("id"), QString::number(n)},
            {QStringLiteral("title"), QString::fromLatin1(title.toUtf8().toBase64())},
            {QStringLiteral("description"), QString::fromLatin1(description.toUtf8().toBase64())},
            {QStringLiteral("start"), QDateTime::fromSecsSinceEpoch(start + 3600, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("start_timestamp"), QString::number(start)},
            {QStringLiteral("stop_timestamp"), QString::number(start + 300)}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("epg_listings"), listings}}).toJson(QJsonDocument::Compact);
}

void BM_ListingThroughClient(benchmark::State& state)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray body = bigListing(now);
    FixtureServer server;
    if (!server.startInThread()) {
        state.SkipWithError("no loopback server");
        return;
    }
    server.route(QStringLiteral("/player_api.php"), [body](const FixtureRequest&) { return FixtureResponse::json(body); });
    XtreamClient client(server.baseUrl(), QStringLiteral("bench"), QStringLiteral("bench"));
    for (auto _ : state) {
        int parseMs = -1;
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        const QList<CatchupProgramme> got =
            olvobench::run(client.fetchChannelListings(QStringLiteral("7"), CancelToken(), 35, now, [&](int ms) { parseMs = ms; }));
        state.counters["total_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["parse_ms"] = parseMs;
        state.counters["ui_block_max_ms"] = watch.worstMs();
        state.counters["body_MB"] = double(body.size()) / 1e6;
        state.counters["programmes_kept"] = got.size();
        if (got.size() != 3000 || !got.last().title.startsWith(QLatin1String("Programme 9999")))
            state.SkipWithError("the listing did not decode");
    }
}
BENCHMARK(BM_ListingThroughClient)->Unit(benchmark::kMillisecond)->Iterations(5);

// An answer of 100 MB of TS packets that ignores Range, written as fast as
// the client takes it, from a thread of its own.
class FloodServer {
public:
    static constexpr qint64 kTotal = 100LL << 20;

    quint16 start()
    {
        _thread.start();
        QMetaObject::invokeMethod(
            &_anchor,
            [this] {
                auto* server = new QTcpServer(&_anchor);
                QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                    while (QTcpSocket* s = server->nextPendingConnection())
                        serve(s);
                });
                server->listen(QHostAddress::LocalHost, 0);
                _port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
        return _port;
    }
    ~FloodServer()
    {
        QMetaObject::invokeMethod(&_anchor, [this] { qDeleteAll(_anchor.children()); }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    qint64 sentBytes() const { return _sent.load(); }
    QObject* anchor() { return &_anchor; }

    FloodServer() { _anchor.moveToThread(&_thread); }

private:
    void serve(QTcpSocket* s)
    {
        s->setParent(&_anchor);
        auto sent = std::make_shared<qint64>(0);
        auto started = std::make_shared<bool>(false);
        static const QByteArray chunk = [] {
            QByteArray b(64 * 1024, '\x11');
            for (int i = 0; i < b.size(); i += 188)
                b[i] = 0x47;
            return b;
        }();
        auto pump = [this, s, sent] {
            while (*sent < kTotal && s->bytesToWrite() < 256 * 1024 && s->state() == QAbstractSocket::ConnectedState) {
                s->write(chunk);
                *sent += chunk.size();
                _sent.store(*sent);
            }
        };
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, started, pump] {
            s->readAll();
            if (*started)
                return;
            *started = true;
            s->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " + QByteArray::number(kTotal) + "\r\n\r\n");
            pump();
        });
        QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }

    QThread _thread;
    QObject _anchor;
    quint16 _port = 0;
    std::atomic<qint64> _sent{0};
};

void BM_ProbeFirstKiB(benchmark::State& state)
{
    FixtureServer server;
    if (!server.startInThread()) {
        state.SkipWithError("no loopback server");
        return;
    }
    server.route(QStringLiteral("/ts"), [](const FixtureRequest&) {
        return FixtureResponse::file(QStringLiteral(OLVO_SAMPLE_MEDIA), "video/mp2t");
    });
    const QString url = server.url(QStringLiteral("/ts")).toString();
    const auto clockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    olvobench::run(CatchupProbe::check(url, CancelToken(), clockMs)); // connection and first-use set-up
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const CatchupProbeResult r = olvobench::run(CatchupProbe::check(url, CancelToken(), clockMs));
        state.counters["first_kib_ms"] = double(t.nsecsElapsed()) / 1e6;
        if (r.cls != QLatin1String("ts"))
            state.SkipWithError("the sample stream did not probe as TS");
    }
}
BENCHMARK(BM_ProbeFirstKiB)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProbeIgnoredRange(benchmark::State& state)
{
    FloodServer flood;
    const quint16 port = flood.start();
    const QString url = QStringLiteral("http://127.0.0.1:%1/ts").arg(port);
    const auto clockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    for (auto _ : state) {
        const qint64 before = processReadBytes();
        QElapsedTimer t;
        t.start();
        const CatchupProbeResult r = olvobench::run(CatchupProbe::check(url, CancelToken(), clockMs));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const qint64 read = processReadBytes() - before;
        state.counters["probe_ms"] = ms;
        state.counters["read_KiB"] = double(read) / 1024.0;
        state.counters["server_sent_KiB"] = double(flood.sentBytes()) / 1024.0;
        if (r.cls != QLatin1String("ts"))
            state.SkipWithError("the flood did not probe as TS");
    }
}
BENCHMARK(BM_ProbeIgnoredRange)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---------------------------------------------------------------- the screen's play flow and pane

// The archive channel the screen opens, on a panel at `base` (the fixture
// panel's default login).
class PanelSource final : public CatchupSource {
public:
    QList<Channel> live;
    QString base;
    QList<Channel> liveChannels() const override { return live; }
    std::optional<AuthStatus> auth() const override
    {
        AuthStatus r;
        r.xtreamUrl = base;
        r.xtreamUsername = QStringLiteral("demo");
        r.xtreamPassword = QStringLiteral("demo");
        return r;
    }
    bool providerRestoring() const override { return false; }
    std::optional<CatchupCreds> credsFor(const Channel& c) const override
    {
        return CatchupCreds::fromParts(base, QStringLiteral("demo"), QStringLiteral("demo"), c.id);
    }
    QCoro::Task<CatchupArchivePtr> loadArchive(QString, CatchupCancelled) override { co_return CatchupArchivePtr(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// The catch-up screen in a window of its own over one archive channel of
// the panel; the listing is the panel's hourly programmes of three days
// (or `programmes` when given); the player is a stand-in that notes when it
// was asked to open and closes at once.
struct PlayScreen {
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CatchupAvailability avail{CatchupAvailability::Deps{nullptr, &prefs}};
    CatchupRepository repo;
    olvobench::StackWindow win;
    std::shared_ptr<PanelSource> source = std::make_shared<PanelSource>();
    QList<CatchupProgramme> programmes;
    QElapsedTimer listingAt; // restarted when the listing is handed over
    QElapsedTimer sinceOk;
    double okToOpenMs = -1;
    CatchupScreenState* state = nullptr;
    Route* route = nullptr;

    explicit PlayScreen(const QString& base, int days = 3)
    {
        repo._prefs = &prefs;
        win.open({1280, 820});
        source->base = base;
        Channel c;
        c.id = QStringLiteral("1000");
        c.name = QStringLiteral("Panel News");
        c.groupTitle = QStringLiteral("News");
        c.type = QStringLiteral("live");
        c.catchupDays = qint16(days);
        source->live = {c};
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (qint64 hour = now / 3600 - 24 * days; hour < now / 3600; ++hour) {
            CatchupProgramme p;
            p.startSec = XtreamPanel::archiveStartOfHour(hour);
            p.stopSec = XtreamPanel::archiveStartOfHour(hour + 1);
            p.title = QStringLiteral("Hour %1").arg(hour);
            p.description = QStringLiteral("About hour %1").arg(hour);
            programmes << p;
        }
    }
    ~PlayScreen() { close(); }

    static QCoro::Task<CatchupListing> listing(PlayScreen* s)
    {
        CatchupListing l;
        l.programmes = s->programmes;
        s->listingAt.start();
        co_return l;
    }
    static QCoro::Task<std::optional<Media3ExitResult>> player(PlayScreen* s)
    {
        if (s->okToOpenMs < 0)
            s->okToOpenMs = s->sinceOk.nsecsElapsed() / 1e6;
        co_return std::nullopt;
    }

    // Pushes the screen and waits for its channel rows.
    bool open(std::optional<qint64> panelOffsetSec)
    {
        state = new CatchupScreenState();
        state->setSource(source);
        CatchupScreenDeps deps;
        deps.availability = &avail;
        deps.repo = &repo;
        deps.loadListing = [this](Channel, CatchupCreds, std::function<bool()>, int, QString) { return listing(this); };
        deps.panelOffset = [panelOffsetSec](CatchupCreds, CatchupPrefs, QString) -> QCoro::Task<std::optional<qint64>> {
            co_return panelOffsetSec;
        };
        deps.zoneShift = [](std::optional<QString>, qint64, qint64) -> QCoro::Task<qint64> { co_return 0; };
        deps.ensureAllowed = [](QObject*, QString, QString) -> QCoro::Task<bool> { co_return true; };
        deps.openPlayer = [this](QObject*, Channel) { return player(this); };
        deps.snack = [](QString, QString) {};
        state->setDeps(deps);
        state->languageCode = QStringLiteral("en");
        route = new Route(CatchupScreen::viewUrl(), {{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}},
                          RouteTransition{});
        state->setParent(route);
        state->setRoute(route);
        state->start();
        win.nav.pushRoute(route);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10'000 && !(state->_ready() && olvobench::findVisiblePrefixed(win.stack, QStringLiteral("catchup-ch-"))))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        olvobench::runLoopFor(300); // past the OK debounce
        return state->_ready();
    }
    void key(int k)
    {
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Down, k));
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, k));
    }
    // Right into the channels, OK opens the channel; answers the time from
    // the listing's hand-over to the first swapped frame with the focused
    // programme's row in view (-1 when none came within 10 s).
    double openChannel()
    {
        key(Qt::Key_Right);
        olvobench::runLoopFor(100);
        listingAt.invalidate();
        key(Qt::Key_Return);
        QElapsedTimer cap;
        cap.start();
        while (cap.elapsed() < 10'000) {
            win.frames.next(cap, 10'000);
            if (listingAt.isValid() && state->pane() == CatchupPaneKind::ready && focusedRowInView()) {
                // The rows may have come after the frame just swapped: the
                // next one shows them for sure.
                win.frames.next(cap, 10'000);
                return listingAt.nsecsElapsed() / 1e6;
            }
        }
        return -1;
    }
    static QQuickItem* visibleNamed(QQuickItem* root, const QString& name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name && root->isVisible())
            return root;
        for (QQuickItem* c : root->childItems())
            if (QQuickItem* hit = visibleNamed(c, name))
                return hit;
        return nullptr;
    }
    bool focusedRowInView() const
    {
        auto* list = visibleNamed(win.stack, QStringLiteral("catchup-progs"));
        auto* row = visibleNamed(win.stack, QStringLiteral("catchup-prog-%1").arg(state->progN()));
        if (!list || !row)
            return false;
        const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        return r.top() >= -0.5 && r.bottom() <= list->height() + 0.5;
    }
    // OK on the focused programme; waits for the flow to end (≤ 15 s).
    void playFocused()
    {
        okToOpenMs = -1;
        olvobench::runLoopFor(300); // past the OK debounce
        sinceOk.start();
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Down, Qt::Key_Return));
        state->_onKey(TvKeyEvent::make(TvKeyEvent::Up, Qt::Key_Return));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15'000 && (state->playing() || (okToOpenMs < 0 && t.elapsed() < 100)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    void close()
    {
        if (!route)
            return;
        win.nav.popRoute(route);
        olvobench::runLoopFor(400);
        route = nullptr;
        state = nullptr;
    }
};

// The time from the OK on a past programme to the player's open call, the
// first probe (of the learned form, at the offset the screen measured)
// finding the stream over loopback; and the longest UI-loop block meanwhile.
void BM_OkToPlayerOpen(benchmark::State& state)
{
    XtreamPanel::Config config;
    config.liveCount = 5;
    config.clockOffsetSec = 3600;
    XtreamPanel panel(config);
    FixtureServer server;
    panel.install(server);
    if (!server.startInThread()) {
        state.SkipWithError("no loopback server");
        return;
    }
    PlayScreen s(server.baseUrl());
    if (!s.open(3600) || s.openChannel() < 0) {
        state.SkipWithError("the channel's programmes did not show");
        return;
    }
    double worst = 0, sum = 0, block = 0;
    int runs = 0;
    for (auto _ : state) {
        LoopWatch watch;
        s.playFocused();
        block = std::max(block, watch.worstMs());
        if (s.okToOpenMs < 0) {
            state.SkipWithError("the player was not opened");
            break;
        }
        worst = std::max(worst, s.okToOpenMs);
        sum += s.okToOpenMs;
        ++runs;
    }
    state.counters["ok_to_open_ms_mean"] = sum / std::max(1, runs);
    state.counters["ok_to_open_ms_worst"] = worst;
    state.counters["ui_block_max_ms"] = block;
    int probes = 0;
    for (const FixtureRequest& r : server.requests())
        probes += r.path.startsWith(QLatin1String("/timeshift/")) || r.path == QLatin1String("/streaming/timeshift.php");
    state.counters["probes_per_ok"] = double(probes) / std::max(1, runs);
}
BENCHMARK(BM_OkToPlayerOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// A panel that answers every time-shift request with an empty 200 after
// 900 ms: both forms, then the sweep, which its 4 s budget ends (six
// variants would take 5.4 s). The sweep's time is read from the flow's own
// log lines (the second form's probe to the sweep's verdict).
void BM_SweepEndsWithinItsBudget(benchmark::State& state)
{
    FixtureServer server;
    const auto slowEmpty = [](const FixtureRequest&) {
        FixtureResponse r = FixtureResponse::text(QByteArray(), 200, "video/mp2t");
        r.honourRange = false;
        r.delayMs = 900;
        return r;
    };
    server.routePrefix(QStringLiteral("/timeshift/"), slowEmpty);
    server.route(QStringLiteral("/streaming/timeshift.php"), slowEmpty);
    if (!server.startInThread()) {
        state.SkipWithError("no loopback server");
        return;
    }
    static QElapsedTimer since;
    static double formDoneMs = -1, sweepDoneMs = -1;
    static QtMessageHandler previous = nullptr;
    since.start();
    formDoneMs = sweepDoneMs = -1;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
        if (text.startsWith(QLatin1String("[Catchup] probe query")))
            formDoneMs = since.nsecsElapsed() / 1e6;
        if (text.startsWith(QLatin1String("[Catchup] sweep")))
            sweepDoneMs = since.nsecsElapsed() / 1e6;
        if (previous)
            previous(type, ctx, text);
    });
    PlayScreen s(server.baseUrl());
    if (!s.open(3600) || s.openChannel() < 0) {
        qInstallMessageHandler(previous);
        state.SkipWithError("the channel's programmes did not show");
        return;
    }
    double block = 0;
    for (auto _ : state) {
        LoopWatch watch;
        s.playFocused();
        block = watch.worstMs();
    }
    qInstallMessageHandler(previous);
    state.counters["sweep_ms"] = formDoneMs >= 0 && sweepDoneMs >= 0 ? sweepDoneMs - formDoneMs : -1;
    state.counters["variants_probed"] = s.state->sweepTried().size();
    state.counters["ui_block_max_ms"] = block;
    if (sweepDoneMs < 0)
        state.SkipWithError("the sweep did not end");
}
BENCHMARK(BM_SweepEndsWithinItsBudget)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sets the process's zone so that the local clock reads 20:xx now (the
// minutes as they are): the archive's last day then holds some 600 of its
// programmes whatever the hour of the run, and the pane opens at its end.
// Answers the hours added to UTC.
int pinEveningZone()
{
    const int hourUtc = QDateTime::currentDateTimeUtc().time().hour();
    int ahead = (20 - hourUtc + 24) % 24;
    if (ahead > 14)
        ahead -= 24;
    // POSIX zone strings count hours west of Greenwich.
    qputenv("TZ", QStringLiteral("BENCH%1%2").arg(ahead > 0 ? QStringLiteral("-") : QStringLiteral("+")).arg(std::abs(ahead)).toLatin1());
    tzset();
    return ahead;
}

// An archive of 10,000 two-minute programmes ending now (14 days), in a zone
// where it is evening: the time from the listing's hand-over to the first
// swapped frame showing the first day's rows, and the longest UI-loop block
// meanwhile (in wall time and in the UI thread's CPU time); then the longest
// block (CPU time) of a change to Yesterday and back to Today in the strip.
void BM_TenThousandProgrammesFirstDay(benchmark::State& state)
{
    const QByteArray zoneBefore = qgetenv("TZ");
    state.counters["utc_offset_h"] = pinEveningZone();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<CatchupProgramme> big;
    big.reserve(10'000);
    for (int n = 0; n < 10'000; ++n) {
        CatchupProgramme p;
        p.startSec = now - qint64(10'000 - n) * 120;
        p.stopSec = p.startSec + 120;
        p.title = QStringLiteral("Programme %1 of the fortnight").arg(n);
        p.description = QStringLiteral("An evening programme about nature, travel and the people met on the way; part %1").arg(n);
        big << p;
    }
    double worst = 0, sum = 0, block = 0, blockCpu = 0, dayBlockCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<PlayScreen>(QStringLiteral("http://127.0.0.1:1"), 14);
        s->programmes = big;
        if (!s->open(3600)) {
            state.SkipWithError("the screen did not open");
            break;
        }
        state.ResumeTiming();
        LoopWatch watch;
        const double ms = s->openChannel();
        block = std::max(block, watch.worstMs());
        blockCpu = std::max(blockCpu, watch.worstCpuMs());
        if (ms < 0) {
            state.SkipWithError("the first day did not show");
            break;
        }
        worst = std::max(worst, ms);
        sum += ms;
        ++runs;
        // Up to the day strip, Right to Yesterday and Left back to Today:
        // the longest block of the two day changes, each let draw its
        // frames.
        state.PauseTiming();
        s->key(Qt::Key_Home);
        s->key(Qt::Key_Up);
        olvobench::runLoopFor(100);
        for (int k : {Qt::Key_Right, Qt::Key_Left}) {
            LoopWatch dayWatch;
            s->key(k);
            olvobench::runLoopFor(150);
            dayBlockCpu = std::max(dayBlockCpu, dayWatch.worstCpuMs());
        }
        state.ResumeTiming();
        state.counters["days"] = s->state->days().size();
        state.counters["first_day_rows"] = s->state->days().at(s->state->dayN()).programmes.size();
        state.counters["first_row_shown"] = s->state->progN();
    }
    // The grouping into local days alone, beside the whole.
    QElapsedTimer g;
    g.start();
    const QList<CatchupDay> grouped = groupDays(big, 14, now);
    state.counters["group_days_ms"] = g.nsecsElapsed() / 1e6;
    state.counters["first_day_ms_mean"] = sum / std::max(1, runs);
    state.counters["first_day_ms_worst"] = worst;
    state.counters["ui_block_max_ms"] = block;
    state.counters["ui_block_cpu_max_ms"] = blockCpu;
    state.counters["day_change_block_cpu_max_ms"] = dayBlockCpu;
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    tzset();
}
BENCHMARK(BM_TenThousandProgrammesFirstDay)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Pairing and the cloud-sync page against the sample backend on loopback
// (run under Xvfb with QT_QPA_PLATFORM=xcb).
//
// BM_PairClaimToLinked: device A shows its code in the quick-pair screen of
// a real window, on real timers (a tick a second, the device poll every
// sixth); device B claims the code through its own quick-pair controller
// at a random moment of A's poll cycle. The figures are from B's claim to
// B's screen closing linked ("claim_side_ms") and to A's screen closing
// linked ("show_side_ms", bounded by A's poll interval), and the round trip
// of the device list the poll asks for ("poll_ms").
//
// BM_CloudSyncPageTenDevices: the cloud-sync page of a device in a group of
// ten, from the push of its route to its first swapped frame
// ("first_frame_ms") and to the first frame after the ten device rows came
// over loopback ("rows_frame_ms"), each beside the UI thread's own processor
// time over the same span ("..._cpu_ms"; on a loaded machine wall time also
// holds the time other processes had the processor).
#include "navigation/navigator.h"
#include "screens/cloudsync_screen.h"
#include "screens/quick_pair_screen.h"
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_api.h"
#include "services/cloudsync/cloudsync_service.h"
#include "services/cloudsync/cloudsync_store.h"
#include "services/http_client.h"
#include "services/prefs.h"

#include "fixture/fixture_server.h"
#include "fixture/sync_backend.h"
#include "support/bench_support.h"
#include "support/quick_bench.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <ctime>
#include <memory>
#include <optional>

namespace {

const QString kKey = QStringLiteral("bench-key");

QCoro::Task<QList<LocalHistory>> noHistory() { co_return QList<LocalHistory>{}; }
QCoro::Task<std::optional<QString>> macTask(QString mac) { co_return mac; }

// The device rows' titles shown under `root`.
int deviceTitles(QQuickItem* root)
{
    if (!root)
        return 0;
    const QString name = root->objectName();
    int n = name.startsWith(QLatin1String("cloudsync-device-")) && name.endsWith(QLatin1String("-title")) && root->isVisible() ? 1 : 0;
    for (QQuickItem* c : root->childItems())
        n += deviceTitles(c);
    return n;
}

// The sample backend in a thread of its own (the UI loop stays free for
// the screens), with a wire client.
struct Backend {
    FixtureServer server;
    HttpClient http;
    BackendGate gate;
    std::shared_ptr<CloudSyncApi> api;
    Backend()
    {
        server.startInThread();
        SyncBackendOptions o;
        o.appKey = kKey;
        o.codesPerMinute = 100000;
        installSyncBackend(server, o);
        api = std::make_shared<CloudSyncApi>(std::make_shared<HttpCloudSyncTransport>(server.baseUrl(), kKey, &http), &gate);
    }
};

// One device: its preferences and its sync engine on real time.
struct Device {
    Device(const QString& file, std::shared_ptr<CloudSyncApi> api, QString mac, std::optional<QString> group = std::nullopt)
        : prefs(file), mac(std::move(mac))
    {
        prefs.setCoalesceWrites(false);
        CloudSyncStore(prefs).setPrivacyAck();
        if (group)
            CloudSyncStore(prefs).setGroupId(group);
        CloudSyncDeps d;
        d.prefs = &prefs;
        d.api = std::move(api);
        d.crashKey = [](QString, bool) {};
        d.crashEvent = [](QString, QList<QPair<QString, double>>) {};
        engine = std::make_unique<CloudSyncService>(d);
        CloudSyncHost h;
        h.mac = [m = this->mac] { return macTask(m); };
        h.attachSink = [](SyncSink* s) { return s; };
        h.favorites = [] { return QStringList(); };
        h.historySnapshot = [] { return noHistory(); };
        h.isTv = [] { return false; };
        h.defaultDeviceName = [](QString id) { return QStringLiteral("Linux computer ") + id; };
        engine->attachAfterInit(h);
    }
    Prefs prefs;
    QString mac;
    std::unique_ptr<CloudSyncService> engine;
};

QString macOf(int n) { return QStringLiteral("VN:BE:NC:00:%1:%2").arg(n / 256, 2, 16, QLatin1Char('0')).arg(n % 256, 2, 16, QLatin1Char('0')).toUpper(); }

QuickPairDeps pairDeps(CloudSyncService* engine)
{
    QuickPairDeps d;
    d.engine = engine;
    d.isTv = false;
    d.animations = false;
    d.mergeQuestion = []() -> QCoro::Task<std::optional<MergeChoice>> { co_return std::nullopt; };
    return d;
}

void BM_PairClaimToLinked(benchmark::State& state)
{
    Backend backend;
    QTemporaryDir dir;
    olvobench::StackWindow win;
    win.open({1280, 820});
    double claimSum = 0, showSum = 0, showWorst = 0, pollSum = 0;
    int runs = 0, n = 0;
    for (auto _ : state) {
        Device a(dir.filePath(QStringLiteral("a%1.json").arg(n)), backend.api, macOf(2 * n));
        Device b(dir.filePath(QStringLiteral("b%1.json").arg(n)), backend.api, macOf(2 * n + 1));
        ++n;
        auto* show = new QuickPairController(true, pairDeps(a.engine.get()));
        Route* route = quickPairRoute(show);
        show->setParent(route);
        QElapsedTimer since;
        std::optional<double> showMs, claimMs;
        show->setOnClose([&, route](bool linked) {
            if (linked)
                showMs = since.nsecsElapsed() / 1e6;
            win.nav.popRoute(route, linked);
        });
        win.nav.pushRoute(route);
        // The code is shown and the first poll has counted the group.
        QElapsedTimer wait;
        wait.start();
        while ((show->shownCode().isEmpty() || !show->baseCount()) && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!show->baseCount()) {
            state.SkipWithError("no code or no first poll");
            break;
        }
        // Somewhere in A's six-second poll cycle.
        olvobench::runLoopFor(int(QRandomGenerator::global()->bounded(6000)));

        QuickPairController enter(false, pairDeps(b.engine.get()));
        enter.setOnClose([&](bool linked) {
            if (linked)
                claimMs = since.nsecsElapsed() / 1e6;
        });
        enter.fieldEdited(show->shownCode());
        since.start();
        enter.connectCode();
        while ((!showMs || !claimMs) && since.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!showMs || !claimMs) {
            state.SkipWithError("the devices did not link");
            break;
        }
        state.SetIterationTime(std::max(*showMs, *claimMs) / 1000.0);
        claimSum += *claimMs;
        showSum += *showMs;
        showWorst = std::max(showWorst, *showMs);
        // The device list the poll asks for, on its own.
        QElapsedTimer poll;
        poll.start();
        const QList<SyncDevice> devices = olvobench::run(a.engine->loadDevices());
        pollSum += poll.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(devices);
        ++runs;
        olvobench::runLoopFor(300); // the route's exit and the notice settle
    }
    if (runs > 0) {
        state.counters["claim_side_ms"] = claimSum / runs;
        state.counters["show_side_ms"] = showSum / runs;
        state.counters["show_side_worst_ms"] = showWorst;
        state.counters["poll_ms"] = pollSum / runs;
        state.counters["poll_every_ms"] = QuickPairController::kPollEveryTicks * 1000;
    }
}
BENCHMARK(BM_PairClaimToLinked)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_CloudSyncPageTenDevices(benchmark::State& state)
{
    Backend backend;
    QTemporaryDir dir;
    // A starts the group through its engine; nine more devices join it with
    // codes of A's asked of the backend straight (A's engine keeps to six
    // codes an hour).
    const QString macA = macOf(1000);
    Device a(dir.filePath(QStringLiteral("a.json")), backend.api, macA);
    const PairStartResult first = olvobench::run(a.engine->startPairing());
    for (int i = 1; i <= 9; ++i) {
        const QString code =
            i == 1 ? first.code : olvobench::run(backend.api->pairStart(QString(), macA, QStringLiteral("linux"))).code;
        olvobench::run(backend.api->pairClaim(code, QStringLiteral("Device %1").arg(i), macOf(1000 + i), false,
                                              i % 2 ? QStringLiteral("atv") : QStringLiteral("ios")));
    }
    a.engine->forgetPairingCode();
    const int listed = int(olvobench::run(a.engine->loadDevices()).size());
    if (listed != 10 || !a.engine->isPaired()) {
        state.SkipWithError(QStringLiteral("the group holds %1 devices").arg(listed).toStdString().c_str());
        return;
    }
    olvobench::StackWindow win;
    win.open({1280, 820});
    double firstSum = 0, rowsSum = 0, rowsWorst = 0, firstCpuSum = 0, rowsCpuSum = 0;
    int runs = 0;
    for (auto _ : state) {
        CloudSyncScreenDeps d;
        d.engine = a.engine.get();
        d.snack = [](const QString&, const QString&) {};
        auto* screen = new CloudSyncScreen(d);
        Route* route = olvobench::screenRoute(QStringLiteral("qrc:/Olvo/screens/CloudSyncScreen.qml"), screen);
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = olvobench::threadCpuNs();
        win.frames.arm();
        win.nav.pushRoute(route);
        screen->init();
        const double firstMs = win.frames.wait(t, 5000);
        const double firstCpu = (olvobench::threadCpuNs() - cpu0) / 1e6;
        while ((!screen->devices() || screen->devices()->size() != 10) && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double rowsMs = win.frames.next(t, 5000);
        const double rowsCpu = (olvobench::threadCpuNs() - cpu0) / 1e6;
        const int rows = deviceTitles(win.stack);
        if (rows != 10) {
            state.SkipWithError(QStringLiteral("%1 device rows shown").arg(rows).toStdString().c_str());
            break;
        }
        state.SetIterationTime(rowsMs / 1000.0);
        firstSum += firstMs;
        rowsSum += rowsMs;
        rowsWorst = std::max(rowsWorst, rowsMs);
        firstCpuSum += firstCpu;
        rowsCpuSum += rowsCpu;
        ++runs;
        win.nav.popRoute(route);
        olvobench::runLoopFor(300); // the route's exit settles
    }
    if (runs > 0) {
        state.counters["first_frame_ms"] = firstSum / runs;
        state.counters["first_frame_cpu_ms"] = firstCpuSum / runs;
        state.counters["rows_frame_ms"] = rowsSum / runs;
        state.counters["rows_frame_cpu_ms"] = rowsCpuSum / runs;
        state.counters["rows_frame_worst_ms"] = rowsWorst;
    }
}
BENCHMARK(BM_CloudSyncPageTenDevices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

// The guide update end to end over loopback on the generated 1,000,000-
// programme guide (bench/xmltv_compare.sh writes it into build/bench/xmltv),
// restoring the stored guide, and the guide index and channel search on the
// UI loop. Each case is best run in its own process (peak RSS is per process):
//   build/bench/services_epg_update_bench --benchmark_filter=BM_UpdateGzip
#include "fixture/xmltv_feed.h"
#include "services/epg/gzip_stream.h"
#include "services/epg_guide_index.h"
#include "services/epg_guide_search.h"
#include "services/epg_service.h"
#include "services/prefs.h"
#include "support/bench_support.h"
#include "utils/clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

QString dataDir()
{
    // An unset and an empty variable are treated alike: both fall back to the folder under the
    // build directory.
    const QByteArray env = qgetenv("OLVO_XMLTV_DIR");
    return env.isEmpty() ? QStringLiteral(OLVO_BINARY_DIR "/bench/xmltv") : QString::fromLocal8Bit(env);
}
QString plainPath() { return dataDir() + QStringLiteral("/guide_1m.xml"); }
QString gzipPath() { return dataDir() + QStringLiteral("/guide_1m.xml.gz"); }

// The same feed as the scan benchmark: 5,000 channels, half of them wanted.
XmltvFeedOptions feedOptions()
{
    XmltvFeedOptions o;
    o.channels = 5000;
    return o;
}

QList<Channel> wantedChannels()
{
    const XmltvFeedOptions f = feedOptions();
    QList<Channel> out;
    // Takes the even channels, 2,500 of the 5,000. Those divisible by 4 also get the feed's id;
    // the other 1,250 carry only a name, so the update has to match them by that.
    for (int i = 0; i < f.channels; i += 2) {
        Channel c;
        c.name = f.nameOf(i);
        if (i % 4 == 0)
            c.tvgId = f.idOf(i);
        c.groupTitle = QStringLiteral("Group %1").arg(i % 37);
        c.type = QStringLiteral("live");
        out << c;
    }
    return out;
}

// Serves one file at "/" from a thread of its own, streamed in pieces so the
// server holds little of it.
class FileServer : public QThread {
public:
    FileServer(QString path, bool gzip) : _path(std::move(path)), _gzip(gzip) {}
    ~FileServer() override
    {
        // The event loop is told to stop and the thread is joined before the members go away.
        // Destroying a QThread that is still running ends the program.
        quit();
        wait();
    }
    quint16 startServing()
    {
        start();
        // Zero means that run() has not published its port yet. The acquire load pairs with the
        // release store there, and the caller gets a port that is already listening.
        while (_port.loadAcquire() == 0)
            QThread::msleep(1);
        return quint16(_port.loadAcquire());
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by its event loop. Port 0 lets the system choose a free one.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* s = server.nextPendingConnection())
                serve(s);
        });
        _port.storeRelease(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* s)
    {
        // The file is a child of the socket and is freed with it. The flag is on the heap because
        // the handler holds a copy of the pointer and has to see the same value on each call; the
        // disconnect handler frees it.
        auto* file = new QFile(_path, s);
        auto* headerDone = new bool(false);
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, headerDone] {
            delete headerDone;
            s->deleteLater();
        });
        // Tops up the socket in 256 KiB pieces while less than 1 MiB is waiting, so at most about
        // 1.25 MiB of the file is queued at a time. It runs again whenever bytes have gone out,
        // and closes the connection only when the file is at its end and nothing is left to send.
        auto pump = [s, file] {
            while (s->bytesToWrite() < (1 << 20) && file->isOpen() && !file->atEnd())
                s->write(file->read(256 * 1024));
            if (file->isOpen() && file->atEnd() && s->bytesToWrite() == 0)
                s->disconnectFromHost();
        };
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, file, headerDone, pump] {
            s->readAll();
            // The reply starts at the first bytes of the request, whatever they ask for. Later
            // bytes are read and dropped, so a request arriving in pieces doesn't get a second
            // header.
            if (*headerDone)
                return;
            *headerDone = true;
            file->open(QIODevice::ReadOnly);
            // The length is the size of the file as stored, which for the gzip file is the
            // compressed size, as HTTP counts the encoded body.
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(file->size()) + "\r\n";
            if (_gzip)
                head += "Content-Encoding: gzip\r\n";
            s->write(head + "\r\n");
            pump();
        });
        // Drives the transfer after the first pump: each write that completes makes room for more.
        QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
    }

    QString _path;
    bool _gzip;
    QAtomicInt _port{0};
};

// The longest lateness of a 1 ms timer on the UI loop while it runs.
class LoopWatch {
public:
    LoopWatch()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            // The first tick has no predecessor and only sets the mark. After that the lateness is
            // the gap less the 1 ms interval: ticks 21 ms apart count as 20 ms late. A blocked
            // loop shows up at the next tick that gets through, so the watch needs a running event
            // loop on its own thread.
            if (_last > 0)
                _worstMs = std::max(_worstMs, double(now - _last) / 1e6 - 1.0);
            _last = now;
        });
        _clock.start();
        _timer.start();
    }
    double worstMs() const { return _worstMs; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    double _worstMs = 0;
};

bool filesReady(benchmark::State& state)
{
    if (QFile::exists(plainPath()) && QFile::exists(gzipPath()))
        return true;
    state.SkipWithError("run bench/xmltv_compare.sh first (it writes the guide files)");
    return false;
}

// A service on an empty temporary folder. It points at the preferences and the clock, so it is
// declared last and destroyed first; the folder comes first because the preferences file is inside
// it, and it is removed at the very end.
struct Fixture {
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("p.json"))};
    // Stands still at the moment the feed was generated for, so the programmes around "now" are
    // the same on whatever day the benchmark runs.
    ManualClock clock{feedOptions().nowMs}; // the generated guide's now
    std::unique_ptr<EpgService> service;
    Fixture()
    {
        EpgService::Deps d;
        d.directory = dir.path();
        d.prefs = &prefs;
        d.clock = &clock;
        service = std::make_unique<EpgService>(d);
    }
};

void runUpdate(benchmark::State& state, bool gzip)
{
    if (!filesReady(state))
        return;
    FileServer server(gzip ? gzipPath() : plainPath(), gzip);
    const QString url = QStringLiteral("http://127.0.0.1:%1/xmltv.php").arg(server.startServing());
    const QList<Channel> channels = wantedChannels();
    for (auto _ : state) {
        // A new service and folder for each iteration, so no update finds a guide stored by an
        // earlier one.
        Fixture fx;
        // The peak of a process never goes down, so the growth is only what the update adds above
        // the highest point so far. After a heavier case in the same process it could read close
        // to zero.
        const long long before = olvobench::peakResidentBytes();
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        const EpgUpdateResult r = olvobench::run(fx.service->update(url, channels));
        state.counters["seconds"] = double(t.nsecsElapsed()) / 1e9;
        state.counters["peak_rss_growth_MB"] = double(olvobench::peakResidentBytes() - before) / 1e6;
        state.counters["ui_late_max_ms"] = watch.worstMs();
        state.counters["programmes"] = fx.service->store().programmeCount;
        if (r != EpgUpdateResult::ok)
            state.SkipWithError("update failed");
    }
}

void BM_UpdatePlain(benchmark::State& state) { runUpdate(state, false); }
void BM_UpdateGzip(benchmark::State& state) { runUpdate(state, true); }
// With one iteration the counters, which the loop overwrites on each pass, describe that single
// update.
BENCHMARK(BM_UpdatePlain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateGzip)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: the same gzip download inflated and dropped, not scanned.
void BM_DownloadInflateOnly(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    FileServer server(gzipPath(), true);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.startServing()));
    for (auto _ : state) {
        QNetworkAccessManager nam;
        QNetworkRequest req(url);
        // Setting this header by hand turns off Qt's own decompression, so readAll() returns the
        // gzip bytes that the decoder expects.
        req.setRawHeader("Accept-Encoding", "gzip");
        QElapsedTimer t;
        t.start();
        QNetworkReply* reply = nam.get(req);
        GzipStreamDecoder gz;
        qint64 out = 0;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] {
            // The decoder hands out inflated pieces, and only their lengths are added up. The text
            // isn't kept, so memory stays low.
            gz.feed(reply->readAll(), [&](const char*, qsizetype n) { out += n; });
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Picks up bytes that arrived after the last readyRead was handled.
        gz.feed(reply->readAll(), [&](const char*, qsizetype n) { out += n; });
        reply->deleteLater();
        state.counters["seconds"] = double(t.nsecsElapsed()) / 1e9;
        state.counters["xml_MB"] = double(out) / 1e6;
    }
}
BENCHMARK(BM_DownloadInflateOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

// Cancel 150 ms into the download: the time until the result.
void BM_CancelMidDownload(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    FileServer server(plainPath(), false);
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.startServing());
    for (auto _ : state) {
        Fixture fx;
        auto task = fx.service->update(url, wantedChannels());
        QElapsedTimer t;
        // Fires inside the event loop of run() below. The clock starts right before the cancel, so
        // the 150 ms of downloading are not part of the result.
        QTimer::singleShot(150, [&] {
            t.start();
            fx.service->cancelUpdate();
        });
        const EpgUpdateResult r = olvobench::run(std::move(task));
        state.counters["cancel_to_result_ms"] = double(t.nsecsElapsed()) / 1e6;
        // An update that finished or failed before the cancel took effect is reported as an error,
        // since its time would say nothing about cancelling.
        if (r != EpgUpdateResult::cancelled)
            state.SkipWithError("not cancelled");
    }
}
BENCHMARK(BM_CancelMidDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

// Restore the stored guide in a fresh service, then the first now/next.
void BM_RestoreAndFirstLookup(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    FileServer server(gzipPath(), true);
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.startServing());
    Fixture fx;
    // Fills the folder once, outside the loop. Without a stored guide there would be nothing to
    // restore.
    if (olvobench::run(fx.service->update(url, wantedChannels())) != EpgUpdateResult::ok) {
        state.SkipWithError("update failed");
        return;
    }
    for (auto _ : state) {
        // Shares the folder, preferences and clock with the first service but none of its memory,
        // so what it knows has to come from the stored guide.
        EpgService::Deps d;
        d.directory = fx.dir.path();
        d.prefs = &fx.prefs;
        d.clock = &fx.clock;
        EpgService fresh(d);
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        const bool ok = olvobench::run(fresh.restoreFromCache(url));
        state.counters["restore_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["ui_late_max_ms"] = watch.worstMs();
        const XmltvFeedOptions f = feedOptions();
        t.start();
        // Channel 0 is among the wanted ones and has both an id and a name. This is the fresh
        // service's first lookup, so it is timed apart from the 1,000 repeats that follow.
        const EpgNowNext nn = fresh.entriesFor(f.idOf(0), f.nameOf(0));
        state.counters["first_entries_for_us"] = double(t.nsecsElapsed()) / 1e3;
        t.start();
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(fresh.entriesFor(f.idOf(0), f.nameOf(0)));
        // Nanoseconds to microseconds, then divided by the 1,000 calls, which gives the time of
        // one lookup.
        state.counters["memo_entries_for_us"] = double(t.nsecsElapsed()) / 1e3 / 1000;
        // A next programme has to exist after the fixed clock's time, so a restore that reports
        // success but brings back no programmes fails as well.
        if (!ok || !nn.next)
            state.SkipWithError("restore failed");
    }
}
BENCHMARK(BM_RestoreAndFirstLookup)->Iterations(1)->Unit(benchmark::kMillisecond);

// Gives 3 to 7 programmes of one hour, each starting where the one before ends: k = 4 gives 3 + 4
// = 7, k = 5 gives 3 again.
EpgSchedule someProgrammes(int k)
{
    EpgSchedule s;
    for (int i = 0; i < 3 + k % 5; ++i) {
        EpgEntry e;
        e.title = QStringLiteral("p");
        e.start = QDateTime::fromSecsSinceEpoch(1'718'452'800 + i * 3600, Qt::UTC);
        e.stop = e.start.addSecs(3600);
        s << e;
    }
    return s;
}

// The guide index over 20,000 channels (a lookup per channel).
void BM_GuideIndex20k(benchmark::State& state)
{
    QList<Channel> channels;
    QHash<QString, EpgSchedule> guide;
    for (int i = 0; i < 20'000; ++i) {
        Channel c;
        c.name = QStringLiteral("Channel %1").arg(i);
        c.groupTitle = QStringLiteral("Group %1").arg(i % 97);
        channels << c;
        // Each third channel, starting with the first, gets no programmes; its lookup returns an
        // empty schedule. That leaves 13,333 of the 20,000 with a guide.
        if (i % 3)
            guide.insert(c.name, someProgrammes(i));
    }
    for (auto _ : state) {
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        const GuideIndexPtr index = olvobench::run(buildGuideIndex(
            channels, [&](const Channel& c) { return guide.value(c.name); }, [] { return false; }));
        state.counters["total_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["ui_late_max_ms"] = watch.worstMs();
        // The builder may hand back a null index, which is counted as 0 categories instead of
        // being dereferenced.
        state.counters["categories"] = index ? index->cats.size() : 0;
    }
}
BENCHMARK(BM_GuideIndex20k)->Iterations(1)->Unit(benchmark::kMillisecond);

// The channel search corpus and queries over 100,000 channels.
void BM_Search100k(benchmark::State& state)
{
    QList<Channel> channels;
    static const char* const kNames[] = {"Sky Sports", "BBC One", "Канал", "الجزيرة", "Fox News", "TF1", "ZDF Info", "Canal+"};
    // Cycles through eight names in Latin, Cyrillic and Arabic script, 12,500 channels each. The
    // number makes each one unique, as in "BBC One 1 HD" and "BBC One 9 HD".
    for (int i = 0; i < 100'000; ++i) {
        Channel c;
        c.name = QString::fromUtf8(kNames[i % 8]) + QStringLiteral(" %1 HD").arg(i);
        channels << c;
    }
    for (auto _ : state) {
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        const GuideSearchCorpusPtr corpus =
            olvobench::run(buildGuideSearchCorpus(channels, QByteArray(channels.size(), '\1'), [] { return false; }));
        state.counters["corpus_ms"] = double(t.nsecsElapsed()) / 1e6;
        double worstQuery = 0;
        // The queries run one after another on the same corpus and only the slowest is kept. The
        // loop watch started before the corpus was built, so its figure covers the build and the
        // searches together.
        for (const char* q : {"sports", "bbc one 12", "news 9", "zdf", "x"}) {
            t.start();
            const auto r = olvobench::run(
                searchGuideChannels(corpus, QString::fromUtf8(q), [] { return false; }, 60));
            worstQuery = std::max(worstQuery, double(t.nsecsElapsed()) / 1e6);
            benchmark::DoNotOptimize(r);
        }
        state.counters["search_max_ms"] = worstQuery;
        state.counters["ui_late_max_ms"] = watch.worstMs();
    }
}
BENCHMARK(BM_Search100k)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

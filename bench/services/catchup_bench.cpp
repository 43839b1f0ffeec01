// Catch-up data over loopback: the archive of 60,000 channels built, encoded
// and decoded on the UI loop; a 3 MB archive listing of 10,000 programmes with
// base64 titles through the provider API client; the probe's first kilobyte
// of a stream, and how much it reads of a 100 MB answer that ignores Range.
//   build/bench/services_catchup_bench
#include "fixture/fixture_server.h"
#include "services/catchup/catchup_archive.h"
#include "services/catchup/catchup_probe.h"
#include "services/xtream_client.h"
#include "support/bench_support.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// The longest time the UI loop went without running a 1 ms timer, the
// timer's own millisecond taken off.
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

} // namespace

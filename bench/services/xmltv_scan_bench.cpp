// The guide scan on a generated 1,000,000-programme XMLTV file (~320 MB):
// our streaming scanner, plain and through the streaming gzip decoder, and
// two XML libraries on the same file. Each case is meant to run in its own
// process (bench/xmltv_compare.sh does that), so peak RSS is the case's own.
// BM_GenerateFiles writes the files into the build directory first.
#include "fixture/xmltv_feed.h"
#include "services/epg/epg_store.h"
#include "services/epg/gzip_stream.h"
#include "services/epg/xmltv_scanner.h"
#include "support/bench_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zlib.h>

#ifdef OLVO_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef OLVO_HAVE_EXPAT
#include <expat.h>
#endif

namespace {

// Times building a guide store from XMLTV text and reading that store back. BM_GenerateFiles
// leaves a plain and a gzip guide in dataDir(); the two scan cases push one of them through
// runPipeline in kChunk pieces, and runPipeline also saves the store that BM_ReadStore opens. The
// order is therefore generate, scan, read. feedOptions() ties the cases together: the generator,
// the scan filter and the lookups in BM_ReadStore take channel ids and names from it, so they
// agree. BM_Hostile builds its input in memory and needs no files.
constexpr qsizetype kChunk = 65'536;

// qgetenv gives an empty array both for an unset and for an empty variable, so either one selects
// the build directory.
QString dataDir()
{
    const QByteArray env = qgetenv("OLVO_XMLTV_DIR");
    return env.isEmpty() ? QStringLiteral(OLVO_BINARY_DIR "/bench/xmltv") : QString::fromLocal8Bit(env);
}
QString plainPath() { return dataDir() + QStringLiteral("/guide_1m.xml"); }
QString gzipPath() { return dataDir() + QStringLiteral("/guide_1m.xml.gz"); }
// BM_ScanPlain and BM_ScanGzip both write here, so BM_ReadStore measures the store of whichever
// ran last.
QString storePath() { return dataDir() + QStringLiteral("/epg_v7_bench.ekv"); }

// 5000 channels with 200 programmes each make the 1,000,000; 200 slots of 60 minutes span 200
// hours, or 8.3 days. A change here does not reach guide files that already exist, because
// BM_GenerateFiles skips its work when it finds both. Delete them after editing these values, or
// the filter and the lookups may no longer match the files.
XmltvFeedOptions feedOptions()
{
    XmltvFeedOptions o;
    o.channels = 5000;
    o.programmesPerChannel = 200;
    o.slotMinutes = 60;
    o.descriptionLength = 200;
    o.daysBefore = 3.5; // now on day 4 of the 8.3 days
    o.mixedScripts = true;
    return o;
}

ScanOptions scanOptions()
{
    const XmltvFeedOptions f = feedOptions();
    ScanOptions o;
    o.nowMs = f.nowMs;
    o.source = QStringLiteral("bench");
    // Half the channels wanted: by tvg-id and by name, alternately.
    for (int i = 0; i < f.channels; i += 2) {
        // i is even here, so i % 4 is 0 or 2: channels 0, 4, 8 go in by id and 2, 6, 10 by name,
        // 1250 of each.
        if (i % 4 == 0)
            o.filter.tvgIds << f.idOf(i);
        else
            o.filter.names << f.nameOf(i);
    }
    return o;
}

// The high-water mark of the whole process, which does not fall when memory is freed. A case that
// runs second in one process reports at least the peak of the first.
double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Both files must exist even for a case that reads only one. SkipWithError does not leave the
// calling function, so callers have to return when this gives false.
bool filesReady(benchmark::State& state)
{
    if (QFile::exists(plainPath()) && QFile::exists(gzipPath()))
        return true;
    state.SkipWithError("run BM_GenerateFiles first (bench/xmltv_compare.sh)");
    return false;
}

// The values stay at zero when the input file cannot be opened, so a row of zeros in the report
// means that nothing was scanned.
struct ScanTimes {
    double longestAddMs = 0;
    double finishMs = 0;
    double decodeMs = 0;
    int channels = 0;
    int programmes = 0;
    qint64 storeBytes = 0;
};

// Chunks of the file through `feed`, then finish, decode and write the store.
template <typename Feed>
ScanTimes runPipeline(const QString& path, XmltvScanner& scanner, Feed&& feed)
{
    // `feed` has to end in the same scanner that is passed in, since finish() is called on that
    // one here.
    ScanTimes t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    QElapsedTimer step;
    qint64 wire = 0;
    for (;;) {
        const qint64 n = f.read(chunk.data(), kChunk);
        if (n <= 0)
            break;
        // Counts bytes as read from the file, so for the gzip guide finish() is given the
        // compressed size.
        wire += n;
        // Started after the read, so the longest add leaves out disk time. For gzip it includes
        // the decompression.
        step.start();
        feed(chunk.constData(), n);
        t.longestAddMs = std::max(t.longestAddMs, double(step.nsecsElapsed()) / 1e6);
    }
    step.start();
    const ScanResult r = scanner.finish(wire);
    t.finishMs = double(step.nsecsElapsed()) / 1e6;
    step.start();
    const EpgStore store = EpgStore::decode(r.bytes);
    t.decodeMs = double(step.nsecsElapsed()) / 1e6;
    // QSaveFile puts the data under the final name only at commit(), so BM_ReadStore cannot meet a
    // half-written store. The callers' total timer is still running, so "seconds" includes this
    // write.
    QSaveFile out(storePath());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(r.bytes);
        out.commit();
    }
    t.channels = store.channelCount;
    t.programmes = store.programmeCount;
    t.storeBytes = r.bytes.size();
    return t;
}

void report(benchmark::State& state, const ScanTimes& t, double seconds)
{
    state.counters["seconds"] = seconds;
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["longest_add_ms"] = t.longestAddMs;
    state.counters["finish_ms"] = t.finishMs;
    state.counters["decode_ms"] = t.decodeMs;
    state.counters["channels"] = t.channels;
    state.counters["programmes"] = t.programmes;
    state.counters["store_MB"] = double(t.storeBytes) / 1e6;
    // The size of the plain file for the gzip case too, so that both scans are set against the
    // same amount of XML.
    state.counters["xml_MB"] = double(QFileInfo(plainPath()).size()) / 1e6;
}

// Produces both files in one pass over the feed. They are written as .part files and renamed at
// the end, so a run cut off while writing does not leave a partial guide under a name that
// filesReady() accepts.
void BM_GenerateFiles(benchmark::State& state)
{
    for (auto _ : state) {
        QDir().mkpath(dataDir());
        if (QFile::exists(plainPath()) && QFile::exists(gzipPath()))
            continue;
        QFile plain(plainPath() + QStringLiteral(".part"));
        QFile gz(gzipPath() + QStringLiteral(".part"));
        if (!plain.open(QIODevice::WriteOnly) || !gz.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the guide files");
            return;
        }
        z_stream zs{};
        // 15 is the largest window (32 KiB); adding 16 asks zlib for a gzip header and trailer
        // instead of its own format.
        deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(1 << 20, Qt::Uninitialized);
        auto deflateSome = [&](const char* p, qsizetype n, int flush) {
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
            zs.avail_in = uInt(n);
            // A full output buffer means deflate may hold more, so it is called again until it
            // leaves room. If one call has 2.5 MiB to give, the 1 MiB buffer is written as 1, 1
            // and 0.5 MiB.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(out.data());
                zs.avail_out = uInt(out.size());
                deflate(&zs, flush);
                gz.write(out.constData(), out.size() - qsizetype(zs.avail_out));
            } while (zs.avail_out == 0);
        };
        writeXmltvFeed(feedOptions(), [&](const QByteArray& piece) {
            plain.write(piece);
            deflateSome(piece.constData(), piece.size(), Z_NO_FLUSH);
        });
        // Without input, Z_FINISH drains what deflate still holds and adds the gzip trailer. It
        // must come before deflateEnd, which drops pending output.
        deflateSome(nullptr, 0, Z_FINISH);
        deflateEnd(&zs);
        // Closing flushes QFile's buffer, so the data is handed over before the files get their
        // final names.
        plain.close();
        gz.close();
        QFile::rename(plain.fileName(), plainPath());
        QFile::rename(gz.fileName(), gzipPath());
    }
    state.counters["xml_MB"] = double(QFileInfo(plainPath()).size()) / 1e6;
    state.counters["gzip_MB"] = double(QFileInfo(gzipPath()).size()) / 1e6;
}
// One iteration is enough: a second would find both files and do nothing.
BENCHMARK(BM_GenerateFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScanPlain(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    for (auto _ : state) {
        // Taken before the scanner exists, so peak_rss_MB minus this is the growth caused by the
        // scan.
        state.counters["baseline_rss_MB"] = peakRssMb();
        QElapsedTimer all;
        all.start();
        XmltvScanner scanner(scanOptions());
        const ScanTimes t = runPipeline(plainPath(), scanner, [&](const char* p, qsizetype n) { scanner.add(p, n); });
        report(state, t, double(all.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ScanPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each 64 KiB chunk is compressed here and can unpack to much more XML, so longest_add_ms covers
// more text per step than in BM_ScanPlain.
void BM_ScanGzip(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    for (auto _ : state) {
        QElapsedTimer all;
        all.start();
        XmltvScanner scanner(scanOptions());
        GzipStreamDecoder gz(GzipStreamDecoder::Format::autoDetect);
        const auto sink = [&](const char* p, qsizetype n) { scanner.add(p, n); };
        const ScanTimes t = runPipeline(gzipPath(), scanner, [&](const char* p, qsizetype n) { gz.feed(p, n, sink); });
        if (!gz.finish())
            state.SkipWithError("gzip stream did not end cleanly");
        report(state, t, double(all.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ScanGzip)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reading the stored guide back: decode, first schedule, memo hit.
void BM_ReadStore(benchmark::State& state)
{
    QFile f(storePath());
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("run BM_ScanPlain first");
        return;
    }
    // Read in full before any timer starts, so decode_ms holds no disk time.
    const QByteArray image = f.readAll();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const EpgStore store = EpgStore::decode(image);
        const double decodeMs = double(t.nsecsElapsed()) / 1e6;
        // First schedules of many channels, then memo hits.
        const int n = std::min(store.channelCount, 1000);
        // The store has just been decoded, so this pass asks for each schedule for the first time.
        // The pass after it repeats the same calls 100 times, up to 100,000 in all, and both are
        // divided down to one call. std::max(1, ...) avoids a division by zero for an empty store.
        t.start();
        for (int c = 0; c < n; ++c)
            benchmark::DoNotOptimize(store.scheduleOf(c).size());
        const double firstUs = double(t.nsecsElapsed()) / 1e3 / std::max(1, n);
        t.start();
        for (int rep = 0; rep < 100; ++rep)
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(store.scheduleOf(c).size());
        const double hitUs = double(t.nsecsElapsed()) / 1e3 / std::max(1, 100 * n);
        t.start();
        const XmltvFeedOptions feed = feedOptions();
        int found = 0;
        // Asks for all 5000 channels although the scan filter listed every other one, so the
        // average mixes listed and unlisted channels. It also includes making the name and id
        // strings.
        for (int i = 0; i < feed.channels; ++i)
            found += store.resolve(feed.nameOf(i), feed.idOf(i)) >= 0;
        const double resolveUs = double(t.nsecsElapsed()) / 1e3 / feed.channels;
        state.counters["decode_ms"] = decodeMs;
        state.counters["first_schedule_us"] = firstUs;
        state.counters["memo_hit_us"] = hitUs;
        state.counters["resolve_us"] = resolveUs;
        state.counters["resolved"] = found;
        state.counters["peak_rss_MB"] = peakRssMb();
    }
}
BENCHMARK(BM_ReadStore)->Iterations(1)->Unit(benchmark::kMillisecond);

// Hostile inputs in 64 KiB chunks: the longest add and the scan time.
void BM_Hostile(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QByteArray good = "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"ch0.tv\">"
                            "<title>ok</title><desc>fine</desc></programme>\n";
    std::function<QByteArray(int)> piece;
    int pieces = 0;
    switch (which) {
    case 0: // a 1 MB tag without '>' over and over
        piece = [&](int) { return "<programme " + QByteArray(1 << 20, 'a') + good; };
        pieces = 64;
        break;
    case 1: // bodies never closed
        piece = [&](int) {
            return "<programme start=\"20240615120000\" stop=\"20240615130000\" channel=\"ch0.tv\"><title>x"
                + QByteArray(1 << 20, 'x');
        };
        pieces = 64;
        break;
    case 2: // the re-scanning guard: opening tags everywhere
        // The tag is 11 bytes long, so the loop stops after 95,326 of them, at 1,048,586 bytes.
        piece = [&](int) {
            QByteArray b;
            while (b.size() < (1 << 20))
                b += "<programme ";
            return b;
        };
        pieces = 64;
        break;
    default: // a million duplicates of one programme
        piece = [&](int) {
            QByteArray b;
            for (int k = 0; k < 10'000; ++k)
                b += good;
            return b;
        };
        pieces = 100;
        break;
    }
    for (auto _ : state) {
        XmltvScanner scanner(scanOptions());
        double longest = 0;
        qsizetype held = 0;
        QElapsedTimer all, step;
        all.start();
        for (int p = 0; p < pieces; ++p) {
            // Built outside the step timer but inside the total one: "seconds" includes making the
            // input, longest_add_ms does not.
            const QByteArray b = piece(p);
            for (qsizetype at = 0; at < b.size(); at += kChunk) {
                step.start();
                // The last chunk of a piece may be short: 1,048,586 bytes give 16 full chunks and
                // one of 10 bytes.
                scanner.add(b.constData() + at, std::min(kChunk, b.size() - at));
                longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
                // Sampled between adds, so a higher level reached within one add is not seen.
                held = std::max(held, scanner.heldBytes());
            }
        }
        step.start();
        const ScanResult r = scanner.finish(0);
        state.counters["finish_ms"] = double(step.nsecsElapsed()) / 1e6;
        state.counters["seconds"] = double(all.nsecsElapsed()) / 1e9;
        state.counters["longest_add_ms"] = longest;
        state.counters["held_KB"] = double(held) / 1024;
        state.counters["pool_KB"] = double(scanner.poolBytes()) / 1024;
        state.counters["programmes"] = r.programmeCount;
        state.counters["gave_up"] = scanner.gaveUp();
    }
}
BENCHMARK(BM_Hostile)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef OLVO_HAVE_PUGIXML
// load_file builds the whole tree before the count starts, so the peak includes the full document.
void BM_PeerPugixmlDom(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    for (auto _ : state) {
        QElapsedTimer all;
        all.start();
        pugi::xml_document doc;
        const pugi::xml_parse_result ok = doc.load_file(plainPath().toLocal8Bit().constData());
        long long count = 0;
        for (pugi::xml_node n : doc.child("tv").children("programme")) {
            (void)n;
            ++count;
        }
        if (!ok)
            state.SkipWithError("pugixml failed");
        state.counters["seconds"] = double(all.nsecsElapsed()) / 1e9;
        state.counters["peak_rss_MB"] = peakRssMb();
        state.counters["programmes"] = double(count);
    }
}
BENCHMARK(BM_PeerPugixmlDom)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

#ifdef OLVO_HAVE_EXPAT
// Expat only reports events and this handler only counts them; no store is built, so the time is
// for parsing alone.
void BM_PeerExpatCount(benchmark::State& state)
{
    if (!filesReady(state))
        return;
    for (auto _ : state) {
        QElapsedTimer all;
        all.start();
        long long count = 0;
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &count);
        // A lambda without captures converts to the C function pointer Expat wants; the counter
        // travels as user data instead.
        XML_SetStartElementHandler(p, [](void* user, const XML_Char* name, const XML_Char**) {
            if (std::strcmp(name, "programme") == 0)
                ++*static_cast<long long*>(user);
        });
        QFile f(plainPath());
        f.open(QIODevice::ReadOnly);
        QByteArray chunk(kChunk, Qt::Uninitialized);
        bool ok = true;
        for (;;) {
            const qint64 n = f.read(chunk.data(), kChunk);
            if (n <= 0)
                break;
            // After the first error the && keeps further chunks from the parser, while the file is
            // still read to its end.
            ok = ok && XML_Parse(p, chunk.constData(), int(n), 0) == XML_STATUS_OK;
        }
        // The empty final call tells Expat that the input is over; only then can it report
        // elements left open.
        ok = ok && XML_Parse(p, nullptr, 0, 1) == XML_STATUS_OK;
        XML_ParserFree(p);
        if (!ok)
            state.SkipWithError("expat failed");
        state.counters["seconds"] = double(all.nsecsElapsed()) / 1e9;
        state.counters["peak_rss_MB"] = peakRssMb();
        state.counters["programmes"] = double(count);
    }
}
BENCHMARK(BM_PeerExpatCount)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

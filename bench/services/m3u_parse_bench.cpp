// M3U parsing throughput and memory on generated Xtream-style playlists.
// Run with --generate=DIR to only write the playlists (for peer comparison).
#include "services/m3u_parser.h"
#include "support/bench_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The output depends only on n, so two runs parse identical bytes. Entry 205, for example, takes
// names[5] "BBC One" (205 % 8), id 100205 and groups[1] "UK | Sports" (205 / 200).
QByteArray makePlaylist(int n)
{
    // The loop picks from this table with a literal % 8 and from groups with a literal % 5, so
    // adding or removing a string means changing those divisors too.
    static const char* names[] = {"Al Jazeera", "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 HD",
                                  "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 \xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB",
                                  "Sky Sports Main Event", "Caf\xC3\xA9 TV FHD", "BBC One", "TF1 |FR|", "ZDF Info"};
    static const char* groups[] = {"AR | News", "UK | Sports", "FR | General", "DE | Documentary", "RU | Movies"};
    QByteArray out;
    // A size hint that spares repeated growth; a longer result would still be correct. Widening n
    // before the multiplication matters from about 8.9 million entries, where an int product would
    // overflow.
    out.reserve(qsizetype(n) * 240);
    out += "#EXTM3U url-tvg=\"http://provider.example:8080/xmltv.php?username=user&password=pass\"\n";
    for (int i = 0; i < n; ++i) {
        const QByteArray id = QByteArray::number(100000 + i);
        const char* name = names[i % 8];
        out += "#EXTINF:-1 tvg-id=\"ch";
        out += id;
        out += ".example\" tvg-name=\"";
        out += name;
        out += " ";
        out += id;
        out += "\" tvg-logo=\"http://logos.example.com/picons/";
        out += id;
        out += ".png\" group-title=\"";
        // Groups come in blocks of 200 consecutive entries, and entry 1000 starts again at the
        // first one.
        out += groups[(i / 200) % 5];
        out += "\",";
        out += name;
        out += " ";
        out += id;
        out += "\nhttp://provider.example:8080/live/user/pass/";
        out += id;
        out += ".ts\n";
    }
    return out;
}

QString playlistFile(int n)
{
    // Static, so the generated files outlive one call: the library may call a benchmark function
    // several times while it settles the iteration count, and those calls find the file already
    // there.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gen_%1.m3u").arg(n));
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(makePlaylist(n));
    }
    return path;
}

void BM_ParseM3uFile(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = playlistFile(n);
    const qint64 size = QFileInfo(path).size();
    // Taken once, before the first parse, so the growth also includes memory the allocator keeps
    // between iterations.
    const long long before = olvobench::residentBytes();
    long long peakGrowth = 0;
    for (auto _ : state) {
        bool ok = false;
        M3uPlaylist p = parseM3uFile(path, &ok);
        // Sampled while p is still alive, so the figure includes the records it holds.
        peakGrowth = qMax(peakGrowth, olvobench::residentBytes() - before);
        benchmark::DoNotOptimize(p.records.data());
        if (p.size() != n)
            state.SkipWithError("wrong entry count");
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["rss_growth_x_file"] = double(peakGrowth) / double(size);
}
BENCHMARK(BM_ParseM3uFile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Linearity: the time per entry of a 100,000-entry playlist over that of a
// 10,000-entry one (best of each iteration's runs); near 1 means linear.
void BM_PerEntryRatio100kTo10k(benchmark::State& state)
{
    const QByteArray small = makePlaylist(10000), large = makePlaylist(100000);
    // The clock is read before p is destroyed, so freeing the records is not counted. A wrong
    // entry count returns -1, which no real timing can give. 50,000,000 ns for 100,000 entries
    // gives 500.
    auto perEntryNs = [](const QByteArray& text, int n) {
        QElapsedTimer timer;
        timer.start();
        const M3uPlaylist p = parseM3u(text);
        benchmark::DoNotOptimize(p.records.data());
        return p.size() == n ? double(timer.nsecsElapsed()) / n : -1.0;
    };
    // Starting values far above any real time per entry, so the first round replaces both.
    double bestSmall = 1e18, bestLarge = 1e18;
    for (auto _ : state) {
        const double a = perEntryNs(small, 10000), b = perEntryNs(large, 100000);
        if (a < 0 || b < 0) {
            state.SkipWithError("wrong entry count");
            return;
        }
        bestSmall = qMin(bestSmall, a);
        bestLarge = qMin(bestLarge, b);
    }
    state.counters["ns_per_entry_10k"] = bestSmall;
    state.counters["ns_per_entry_100k"] = bestLarge;
    state.counters["ratio_100k_to_10k"] = bestLarge / bestSmall;
}
BENCHMARK(BM_PerEntryRatio100kTo10k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// With OLVO_M3U_GENERATE=DIR set, only write gen_10000.m3u, gen_100000.m3u
// and gen_1000000.m3u there (for the peer comparison) and exit.
struct GenerateHook {
    // Runs while globals are initialised, before main, so no benchmark has started when it exits.
    GenerateHook()
    {
        // An unset and an empty variable both give an empty array, and both mean a normal
        // benchmark run.
        const QByteArray args = qgetenv("OLVO_M3U_GENERATE");
        if (args.isEmpty())
            return;
        QDir().mkpath(QString::fromUtf8(args));
        for (int n : {10000, 100000, 1000000}) {
            QFile f(QString::fromUtf8(args) + QStringLiteral("/gen_%1.m3u").arg(n));
            f.open(QIODevice::WriteOnly);
            f.write(makePlaylist(n));
        }
        std::exit(0);
    }
} g_generateHook;

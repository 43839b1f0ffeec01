// The prepared store's hot paths on realistic sizes: scanning a 100,000-row
// movie list (beside the whole-document decode it replaces), writing and
// opening a 200,000-record section, reading a browsing window, searching the
// names index, and preparing 100,000 movies from a loopback panel.
#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/http_client.h"
#include "services/prepared/names_search.h"
#include "services/prepared/prepared_store.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/prepared/section_preparer.h"
#include "services/prepared/vod_row_scanner.h"
#include "utils/search_keys.h"
#include "support/bench_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// Indexed with a literal 20. The first word changes with each row and the second every 20 rows, so
// a pair comes back after 400 rows; the row number added to the name keeps names unique. Row 41
// gives "Reloaded Dark 41".
const char* kWords[] = {"Matrix", "Reloaded", "Dark", "Night", "City", "Lost", "Star", "Road", "King", "Queen",
                        "Ocean", "Fire", "Storm", "River", "Ghost", "Winter", "Summer", "Secret", "Last", "First"};

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A get_vod_streams answer of `rows` rows shaped like real panels (numbers
// as strings, nulls, a long plot), about 600 bytes a row; written once.
QString vodListFile(int rows)
{
    // The row count is part of the name, so each size is generated once and then shared by the
    // benchmarks that ask for it.
    const QString path = tempDir().filePath(QStringLiteral("vod_%1.json").arg(rows));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray plot(330, 'p');
    QByteArray chunk;
    chunk.reserve(8 << 20);
    chunk += '[';
    for (int i = 0; i < rows; ++i) {
        // The comma goes before every row but the first, so the array stays valid JSON, and zero
        // rows give "[]".
        if (i)
            chunk += ',';
        const QByteArray id = QByteArray::number(100000 + i);
        // Category ids run from 1 to 40 in turn: row 0 gets "1", row 39 "40" and row 40 "1" again.
        // The build benchmark's category table and the panel's configuration use the same 40, so
        // they must change together.
        chunk += "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":\"" + kWords[i % 20] + ' ' + kWords[(i / 20) % 20] +
                 ' ' + QByteArray::number(i) + " (2019)\",\"title\":\"" + kWords[i % 20] +
                 "\",\"stream_type\":\"movie\",\"stream_id\":\"" + id +
                 "\",\"stream_icon\":\"https://image.tmdb.example/t/p/w600_and_h900_bestv2/" + id +
                 "abcdefghijklmnop.jpg\",\"rating\":\"7.5\",\"rating_5based\":3.8,\"added\":\"1700000000\",\"is_adult\":0,"
                 "\"category_id\":\"" + QByteArray::number(1 + i % 40) +
                 "\",\"category_ids\":[" + QByteArray::number(1 + i % 40) +
                 "],\"container_extension\":\"mkv\",\"custom_sid\":null,\"direct_source\":\"\",\"plot\":\"" + plot + "\"}";
        // Writing out above 6 MiB keeps memory bounded: the buffer passes the limit by at most one
        // row, which fits the 8 MiB reserved at the start.
        if (chunk.size() > (6 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    chunk += ']';
    f.write(chunk);
    return path;
}

void BM_VodScan100k(benchmark::State& state)
{
    const QString path = vodListFile(100000);
    long long growth = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        // Taken anew in each iteration, so memory retained from an earlier one is not counted as
        // growth again.
        const long long base = olvobench::residentBytes();
        long long peak = base;
        QFile f(path);
        // Unbuffered keeps QFile from adding a read buffer of its own to the memory being
        // measured.
        f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        VodRowScanner s = VodRowScanner::fromFile(f);
        // Memory is sampled every 4,096 rows, 24 times in 100,000 rows, so peaks between samples
        // are missed but the sampling adds little to the time.
        while (s.next())
            if (s.rowCount() % 4096 == 0)
                peak = std::max(peak, olvobench::residentBytes());
        rows = s.rowCount();
        growth = std::max(growth, peak - base);
    }
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["rss_growth_MB"] = double(growth) / 1e6;
}
BENCHMARK(BM_VodScan100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VodWholeDocument100k(benchmark::State& state)
{
    const QString path = vodListFile(100000);
    long long growth = 0;
    for (auto _ : state) {
        const long long base = olvobench::residentBytes();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The file's bytes are a temporary that is gone when this statement ends. The sample below
        // therefore sees the decoded document, plus whatever freed memory the allocator still
        // holds.
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        growth = std::max(growth, olvobench::residentBytes() - base);
        benchmark::DoNotOptimize(doc.array().size());
    }
    state.counters["rss_growth_MB"] = double(growth) / 1e6;
}
BENCHMARK(BM_VodWholeDocument100k)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Section {
    QVector<PreparedRecord> records;
    QVector<PreparedCategory> categories;
    QVector<quint32> positions;
};

// Built on the first call and shared from then on. Records go to the 50 categories in turn, which
// gives each 4,000; the browsing benchmark relies on that size.
const Section& section200k()
{
    static const Section s = [] {
        Section out;
        const int n = 200000;
        out.categories.resize(50);
        for (int c = 0; c < 50; ++c)
            out.categories[c].name = QStringLiteral("Category %1").arg(c);
        QStringList names;
        // The two-argument arg fills %1 and %2 together, then the number and a year from 1950 to
        // 2019 follow. For i = 41 the name is "Reloaded Dark 41 (1991)".
        for (int i = 0; i < n; ++i)
            names.append(QStringLiteral("%1 %2 %3 (%4)")
                             .arg(QLatin1String(kWords[i % 20]), QLatin1String(kWords[(i / 20) % 20]))
                             .arg(i)
                             .arg(1950 + i % 70));
        // Must come before the records are made: the ordinals stored in the categories are meant
        // to be A-to-Z ranks.
        names.sort(Qt::CaseInsensitive);
        for (int i = 0; i < n; ++i) {
            out.records.append(PreparedRecord{QString::number(100000 + i), names.at(i),
                                              QStringLiteral("http://provider.example:8080/movie/user/pass/%1.mkv").arg(100000 + i),
                                              QStringLiteral("https://image.tmdb.example/t/p/w600/%1.jpg").arg(i),
                                              out.categories[i % 50].name, QStringLiteral("movie")});
            out.categories[i % 50].ordinals.append(quint32(i));
            // Multiplying by 7919, which shares no factor with 200,000, gives each record a
            // different provider position and scatters neighbours in the alphabet.
            out.positions.append(quint32((i * 7919LL) % n));
        }
        return out;
    }();
    return s;
}

QString writtenSection()
{
    static const QString dir = [] {
        const QString d = tempDir().filePath(QStringLiteral("store"));
        const Section& s = section200k();
        PreparedStoreWriter::writeAll(s.categories, d, {}, s.positions, 0, s.records, QStringLiteral("movies"), 0);
        return d;
    }();
    return dir;
}

void BM_WriteAll200k(benchmark::State& state)
{
    const Section& s = section200k();
    // A directory of its own, so rewriting it does not touch the store that the reading benchmarks
    // open. Iterations after the first write over existing files.
    const QString dir = tempDir().filePath(QStringLiteral("write"));
    for (auto _ : state)
        PreparedStoreWriter::writeAll(s.categories, dir, {}, s.positions, 0, s.records, QStringLiteral("movies"), 0);
}
BENCHMARK(BM_WriteAll200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReaderOpen200k(benchmark::State& state)
{
    // Fetched before the loop, so a first call that has to write the store is not timed.
    const QString dir = writtenSection();
    for (auto _ : state)
        benchmark::DoNotOptimize(PreparedStoreReader::openSync(dir, QStringLiteral("movies")));
}
BENCHMARK(BM_ReaderOpen200k)->Unit(benchmark::kMillisecond);

void BM_ReadWindow200(benchmark::State& state)
{
    auto reader = PreparedStoreReader::openSync(writtenSection(), QStringLiteral("movies"));
    // The argument is cast straight to the enum, so registrations must pass real PreparedOrder
    // values.
    const PreparedOrder order = PreparedOrder(state.range(0));
    int start = 0;
    for (auto _ : state) {
        // Filled inside the timed loop, so the result covers 200 ordinal lookups as well as
        // reading the records.
        QVector<qint64> window;
        for (int i = 0; i < 200; ++i)
            window.append(reader->categoryOrdinalAt(7, start + i, order));
        // The start moves 0, 397, 794 and on, so successive windows do not overlap. It stays below
        // 3,500, so the last index is at most 3,698, inside category 7's 4,000 records. As 397
        // shares no factor with 3,500, every start comes up before one repeats.
        start = (start + 397) % 3500;
        benchmark::DoNotOptimize(olvobench::run(reader->readOrdinals(window)));
    }
}
BENCHMARK(BM_ReadWindow200)->Arg(int(PreparedOrder::az))->Arg(int(PreparedOrder::provider))->Unit(benchmark::kMicrosecond);

void BM_NamesSearch200k(benchmark::State& state)
{
    const QString dir = writtenSection();
    QFile f(prepared::filePath(dir, QStringLiteral("movies"), "names"));
    f.open(QIODevice::ReadOnly);
    const auto meta = PreparedStoreReader::readMetaSync(dir, QStringLiteral("movies"));
    const auto idx = NamesIndex::parse(f.readAll(), meta->count, meta->dataBytes);
    // The argument equals the number of words: 1 searches "reloaded", 2 searches "storm king".
    // Splitting the query into tokens is not timed.
    const QStringList tokens = searchTokens(state.range(0) == 1 ? u"reloaded" : u"storm king");
    qint64 total = 0;
    for (auto _ : state)
        total = searchNamesTokens(*idx, tokens, nullptr, false, 1500)->total;
    state.counters["hits"] = double(total);
}
BENCHMARK(BM_NamesSearch200k)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The worker's build alone (scan or whole-document decode, sort, group,
// write) from a downloaded 100,000-row list: arg 0 scans the plain list,
// arg 1 gets the same rows wrapped in {"data": ...}, which the scanner
// declines, so the build decodes the whole document.
void BM_BuildSection100k(benchmark::State& state)
{
    const QString plain = vodListFile(100000);
    QString path = plain;
    if (state.range(0) == 1) {
        path = tempDir().filePath(QStringLiteral("wrapped.json"));
        if (!QFile::exists(path)) {
            // Both files close at the end of this block, which flushes the wrapped copy before the
            // build opens it by path.
            QFile in(plain), out(path);
            in.open(QIODevice::ReadOnly);
            out.open(QIODevice::WriteOnly);
            out.write("{\"data\":");
            out.write(in.readAll());
            out.write("}");
        }
    }
    _PrepareSectionArgs args;
    args.rawFilePath = path;
    args.storeDir = tempDir().filePath(QStringLiteral("build"));
    args.sectionKey = QStringLiteral("movies");
    args.itemType = QStringLiteral("movie");
    // Keys are the decimal ids found in the generated rows' category_id, so each row finds a name;
    // the list fixes the provider's order as 1 to 40.
    for (int c = 1; c <= 40; ++c) {
        args.categoryNamesById.insert(QString::number(c), QStringLiteral("Category %1").arg(c));
        args.providerCategoryOrder.append(QString::number(c));
    }
    args.baseUrl = QStringLiteral("http://provider.example:8080");
    args.username = QStringLiteral("user");
    args.password = QStringLiteral("pass");
    long long growth = 0;
    for (auto _ : state) {
        // Read before each build and compared with the peak afterwards, so the counter gives the
        // largest rise of the iterations.
        const long long base = olvobench::residentBytes();
        const PreparedMeta m = SectionPreparer::_prepareSectionImpl(args, {});
        benchmark::DoNotOptimize(m.count);
        growth = std::max(growth, olvobench::peakResidentBytes() - base);
    }
    state.counters["peak_over_start_MB"] = double(growth) / 1e6;
}
BENCHMARK(BM_BuildSection100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Prepare100kLoopback(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the panel installed on it and the client
    // that talks to it.
    FixtureServer server;
    XtreamPanel::Config cfg;
    cfg.movieCount = 100000;
    cfg.categoriesPerSection = 40;
    XtreamPanel panel(cfg);
    panel.install(server);
    // Answer the list from the generated file so the panel's own JSON
    // building is not part of the figure.
    const QString list = vodListFile(100000);
    // Comes after install, so it replaces the panel's own answer, and before the server thread
    // starts, so no request can arrive while handlers are changing. The path is captured by value
    // for use on that thread.
    panel.overrideAction(QStringLiteral("get_vod_streams"),
                         [list](const FixtureRequest&) { return FixtureResponse::file(list, "application/json"); });
    server.startInThread();
    HttpClient http;
    SectionPreparer preparer(&http, tempDir().filePath(QStringLiteral("raw")));
    const QString store = tempDir().filePath(QStringLiteral("prepared"));
    qint64 count = 0;
    for (auto _ : state) {
        // Times the whole route from request to written store. The credentials come from the
        // panel's own configuration, so the two cannot drift apart.
        const PreparedMeta m = olvobench::run(preparer.prepare(XtreamCredentials{server.baseUrl(), cfg.username, cfg.password},
                                                        false, {}, {}, store, QStringLiteral("movies")));
        count = m.count;
    }
    state.counters["records"] = double(count);
}
BENCHMARK(BM_Prepare100kLoopback)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

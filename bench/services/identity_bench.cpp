// Cross-playlist matching of one saved title against 20,000 candidates, and
// identity token and sync key throughput, single thread.
#include "support/bench_support.h"
#include "support/name_corpus.h"

#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"

#include <benchmark/benchmark.h>

namespace {

// Also fixes which title is looked for: savedTitle() takes the one at kCandidates / 2, index
// 10,000.
constexpr int kCandidates = 20'000;

const QList<Channel>& candidates()
{
    // Built once, on the first call, and shared by the benchmarks that use it. They call this
    // before their timing loop, so building the list is not measured.
    static const QList<Channel> list = [] {
        const QStringList names = olvobench::generatedNames(kCandidates, 11);
        QList<Channel> out;
        out.reserve(names.size());
        for (int i = 0; i < names.size(); ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = names[i];
            c.type = QStringLiteral("movie");
            c.groupTitle = QStringLiteral("Movies %1").arg(i % 40);
            // The index is both the channel id and the file name in the URL, spread over five
            // hosts: i = 10,000 gives s0.prov.tv and 10000.mkv.
            c.streamUrl = QStringLiteral("http://s%1.prov.tv/movie/user/pass/%2.mkv").arg(i % 5).arg(i);
            out.append(c);
        }
        return out;
    }();
    return list;
}

// Copies name and category from candidate 10,000, so both variants can agree on those; only the
// URL differs. With sameProvider it ends in that candidate's own 10000.mkv under another host name
// and login. Otherwise it has a foreign host and 999999, above the highest candidate id of 19,999,
// so no candidate URL carries it.
FavRef savedTitle(bool sameProvider)
{
    const Channel& c = candidates()[kCandidates / 2];
    FavRef r;
    r.kind = QStringLiteral("movie");
    r.name = c.name;
    r.category = c.groupTitle;
    r.url = sameProvider ? QStringLiteral("http://old.prov.tv/movie/me/pw/%1.mkv").arg(kCandidates / 2)
                         : QStringLiteral("http://elsewhere.example/movie/me/pw/999999.mkv");
    return r;
}

void BM_FavMatchByName(benchmark::State& state)
{
    const FavRef r = savedTitle(false);
    const auto& list = candidates();
    for (auto _ : state)
        benchmark::DoNotOptimize(FavMatch::match(r, list));
    // Counts candidates, not calls, so the rate reads as candidates per second: one match adds
    // 20,000 items.
    state.SetItemsProcessed(state.iterations() * list.size());
}

void BM_FavMatchByProviderId(benchmark::State& state)
{
    const FavRef r = savedTitle(true);
    const auto& list = candidates();
    for (auto _ : state)
        benchmark::DoNotOptimize(FavMatch::match(r, list));
    state.SetItemsProcessed(state.iterations() * list.size());
}

void BM_FavMatchExtension(benchmark::State& state)
{
    // The category stays unset and the URL holds no numeric id, which leaves the name as the main
    // thing to compare.
    FavRef r;
    r.kind = QStringLiteral("movie");
    r.name = QStringLiteral("Nonexistent Lighthouse Title");
    r.url = QStringLiteral("http://elsewhere.example/x");
    MatchOptions opt;
    opt.extend = true;
    const auto& list = candidates();
    for (auto _ : state)
        benchmark::DoNotOptimize(FavMatch::match(r, list, opt));
    state.SetItemsProcessed(state.iterations() * list.size());
}

TitleIdentity sampleIdentity()
{
    TitleIdentity id;
    // Has characters outside ASCII, and the dash is outside Latin-1 too, so the token benchmarks
    // cover more than plain text.
    id.c = QStringLiteral("Films d'action – Nouveautés");
    id.y = 2019;
    id.i = QStringLiteral("123456");
    id.t = 27205;
    id.sn = QStringLiteral("Show Name");
    id.s = 2;
    id.e = 11;
    return id;
}

void BM_TokenEncode(benchmark::State& state)
{
    const TitleIdentity id = sampleIdentity();
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentityCodec::encode(id));
    state.SetItemsProcessed(state.iterations());
}

void BM_TokenDecode(benchmark::State& state)
{
    // Encoded once before the loop, so only decoding is timed. The dereference needs encode() to
    // succeed for this sample.
    const QString token = *IdentityCodec::encode(sampleIdentity());
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentityCodec::decode(token));
    state.SetItemsProcessed(state.iterations());
}

void BM_TokenAttachShrink(benchmark::State& state)
{
    const QString token = *IdentityCodec::encode(sampleIdentity());
    const QString logo = QStringLiteral("https://img.example/posters/abc.jpg");
    // The last argument is the logo's 35 characters plus 60, that is 95.
    for (auto _ : state)
        benchmark::DoNotOptimize(IdentityCodec::attach(logo, token, int(logo.size()) + 60));
    state.SetItemsProcessed(state.iterations());
}

void BM_SyncKeySignature(benchmark::State& state)
{
    const auto& list = candidates();
    // One iteration signs the first 1,000 URLs, hence the factor in the item count below.
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(SyncKey::signature(list[i].streamUrl));
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

BENCHMARK(BM_FavMatchByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavMatchByProviderId)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavMatchExtension)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenEncode);
BENCHMARK(BM_TokenDecode);
BENCHMARK(BM_TokenAttachShrink);
BENCHMARK(BM_SyncKeySignature);

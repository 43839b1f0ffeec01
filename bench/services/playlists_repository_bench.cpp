// Applying a device record's playlist list that has not changed: 100
// entries, the same signature every time. Such an apply must not notify
// the screens and must leave the active playlist, the owners and every
// other key alone; it only restamps the check time and the stored list's
// fetch time (coalesced into one file write per event-loop turn).
#include "services/playlists_repository.h"
#include "services/prefs.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

PlaylistsSnapshot hundred()
{
    QList<PlaylistEntry> raw;
    for (int i = 0; i < 100; ++i) {
        PlaylistEntry e;
        e.id = QStringLiteral("3f2a9c1b-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        e.name = QStringLiteral("Provider playlist %1").arg(i);
        e.type = PlaylistType::xtream;
        e.url = QStringLiteral("http://line%1.provider.example:8080").arg(i);
        e.xtreamUrl = e.url;
        e.username = QStringLiteral("user%1").arg(i);
        e.password = QStringLiteral("pass%1").arg(i);
        e.sortOrder = i;
        raw.append(e);
    }
    return PlaylistsSnapshot::normalised(raw, raw.first().id, std::nullopt, 100, false, 0);
}

void BM_ApplyUnchangedList(benchmark::State& state)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    PlaylistsRepository repo;
    qint64 now = 1'700'000'000'000;
    repo.clockMs = [&now] { return now; };
    repo.restore(&prefs);
    const PlaylistsSnapshot list = hundred();
    repo.apply(list);
    prefs.flush();
    const QString active = prefs.getString(PlaylistsRepository::kActiveKey).value_or(QString());
    const int keysBefore = prefs.keys().size();
    const int writesBefore = prefs.writeCount();

    int notified = 0;
    QObject::connect(&repo, &PlaylistsRepository::changed, [&notified] { ++notified; });
    qint64 nonNone = 0;
    for (auto _ : state) {
        ++now;
        if (repo.apply(list).kind != PlaylistsChangeKind::none)
            ++nonNone;
    }
    if (nonNone != 0 || notified != 0 || prefs.keys().size() != keysBefore
        || prefs.getString(PlaylistsRepository::kActiveKey) != active)
        state.SkipWithError("an unchanged list changed something");
    state.counters["notifications"] = double(notified);
    state.counters["fileWritesInLoop"] = double(prefs.writeCount() - writesBefore);
    prefs.flush();
    state.counters["storeBytes"] = double(prefs.lastWriteBytes());
}
BENCHMARK(BM_ApplyUnchangedList)->Unit(benchmark::kMicrosecond);

} // namespace

// The continue-watching resolver over 30 rail entries (films by title,
// episodes through a series reply) against a catalogue of 20,000 films and
// 2,000 series whose lookups each take a turn of the event loop: the
// resolver's own cost per rail, with a fresh resolver (no memory) each time.
#include "support/bench_support.h"

#include "services/cloudsync/fav_match.h"
#include "services/cw/cw_resolver.h"

#include <QCoroTimer>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Answers the resolver's questions from memory: one valid line that is also the active one, no
// retired logins, all kinds loaded. The asynchronous lookups each give up one turn of the event
// loop before they answer.
struct Env final : CwEnv {
    QList<SyncLine> own{*SyncLine::tryCreate("http://own.example.com", "me", "pw")};
    // Keyed by kind, a bar and the title key, as in "movie|" plus the key. env() fills it and
    // search() reads it, so both have to build the key the same way.
    QHash<QString, QList<Channel>> byKey;
    QJsonObject reply;

    QList<SyncLine> lines() const override { return own; }
    std::optional<SyncLine> activeLine() const override { return own.first(); }
    bool isRetiredLogin(const QString&) const override { return false; }
    bool kindLoaded(const QString&) const override { return true; }
    int sectionsRevision() const override { return 1; }
    std::optional<XtreamCredentials> creds() const override { return XtreamCredentials{"http://own.example.com", "me", "pw"}; }
    // Static with an explicit pointer, so the Env must outlive the suspended coroutine; the one
    // from env() lasts until the process ends. An unknown key gives an empty page that is still
    // marked complete.
    static QCoro::Task<CwSearch> search(Env* self, QString kind, QString text)
    {
        // Even a zero sleep suspends, and the coroutine resumes from a timer event. Without it the
        // lookup would finish inside the call and cost no loop turn.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        CwSearch page;
        page.complete = true;
        for (const Channel& c : self->byKey.value(kind + u'|' + text))
            page.rows.append(c);
        co_return page;
    }
    QCoro::Task<CwSearch> searchTitles(QString kind, QString text, QString, int) override { return search(this, kind, text); }
    static QCoro::Task<QList<Channel>> none()
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return QList<Channel>();
    }
    QCoro::Task<QList<Channel>> resolveChannelsByUrls(QStringList) override { return none(); }
    static QCoro::Task<std::optional<QJsonObject>> info(Env* self)
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        std::optional<QJsonObject> copy = self->reply;
        co_return copy;
    }
    // Gives the same reply for each series id, so one set of episodes serves the whole catalogue.
    QCoro::Task<std::optional<QJsonObject>> getSeriesInfo(QString) override { return info(this); }
};

Env& env()
{
    static Env e = [] {
        Env out;
        for (int i = 0; i < 20'000; ++i) {
            Channel c;
            c.id = QString::number(i);
            c.name = QStringLiteral("Film number %1 (%2)").arg(i).arg(1980 + i % 40);
            c.type = QStringLiteral("movie");
            c.groupTitle = QStringLiteral("Movies");
            c.streamUrl = QStringLiteral("http://own.example.com/movie/me/pw/%1.mkv").arg(i);
            out.byKey[QStringLiteral("movie|") + FavMatch::titleKey(c.name)].append(c);
        }
        // Series carry no stream URL; their episodes come from the reply below.
        for (int i = 0; i < 2'000; ++i) {
            Channel c;
            c.id = QStringLiteral("s%1").arg(i);
            c.name = QStringLiteral("Series number %1").arg(i);
            c.type = QStringLiteral("series");
            c.groupTitle = QStringLiteral("Drama");
            out.byKey[QStringLiteral("series|") + FavMatch::titleKey(c.name)].append(c);
        }
        // Twelve episodes with ids 9001 to 9012, filed under season "1". That covers the S1 E1 to
        // E12 that rail() can ask for.
        QJsonArray eps;
        for (int n = 1; n <= 12; ++n)
            eps.append(QJsonObject{{"id", QString::number(9000 + n)}, {"episode_num", n}, {"title", QStringLiteral("Part %1").arg(n)}});
        out.reply = QJsonObject{{"episodes", QJsonObject{{"1", eps}}}};
        return out;
    }();
    return e;
}

QList<CwEntry> rail()
{
    QList<CwEntry> out;
    for (int i = 0; i < 30; ++i) {
        Channel c;
        // The number as 12 hexadecimal digits padded with zeros: entry 26 becomes
        // cwx_00000000001a.
        c.id = QStringLiteral("cwx_%1").arg(i, 12, 16, QLatin1Char('0'));
        c.type = i % 3 == 0 ? QStringLiteral("series") : QStringLiteral("movie");
        // Ten entries are episodes and twenty are films, spread out but inside the catalogue: the
        // last series is 1350 of 2,000 and the last film 17400 of 20,000. Film numbers are
        // multiples of 600, so their year comes out as 1980, just as env() names them.
        c.name = i % 3 == 0 ? QStringLiteral("Series number %1 S1 E%2").arg(i * 50).arg(1 + i % 12)
                            : QStringLiteral("Film number %1 (%2)").arg(i * 600).arg(1980 + (i * 600) % 40);
        out.append(CwEntry{c, std::nullopt});
    }
    return out;
}

// Resolves the entries one after another; each answer is awaited before the next question, so
// lookups don't overlap. The resolver and the counter are used through pointers and have to live
// until the task ends, which run() in the caller ensures.
QCoro::Task<void> resolveAll(CwResolver* resolver, QList<CwEntry> entries, int* playable)
{
    for (const CwEntry& e : entries) {
        auto r = resolver->resolve(e, &env(), false);
        const CwResolution answer = co_await r;
        *playable += std::holds_alternative<CwPlayable>(answer) ? 1 : 0;
        if (qEnvironmentVariableIsSet("CW_BENCH_TRACE"))
            qDebug() << e.channel.name << answer;
    }
}

void BM_ResolveRailOf30(benchmark::State& state)
{
    const QList<CwEntry> entries = rail();
    int playable = 0;
    for (auto _ : state) {
        CwResolver resolver;
        // Reset for each rail, so the counter shows how many of the last 30 entries were playable
        // instead of a sum over iterations.
        playable = 0;
        olvobench::run(resolveAll(&resolver, entries, &playable));
    }
    state.counters["playable"] = playable;
}
BENCHMARK(BM_ResolveRailOf30)->Unit(benchmark::kMillisecond);

} // namespace

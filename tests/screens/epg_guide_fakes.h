/*
 * Stands in for the provider, the stored guide and the player behind the guide screen. A test
 * writes the public fields and then lets a signal tell the screen to look again. Calls that take
 * time park on a shared AsyncResult, which the test completes to choose the outcome and the
 * moment. Counters record how often the screen asked for something. The free functions at the end
 * make channels and schedules whose times follow from their arguments alone.
 */
#pragma once

// A guide source for the guide screen's tests: every value is a field, an
// update and a restore wait until the test ends them, and the index is
// built by the real builder over a schedule per channel id.

#include "screens/epg_guide_source.h"
#include "utils/async_result.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <memory>

namespace olvotest {

// One object answers for all three interfaces. updates() and search() hand it out as a raw
// pointer, so it has to outlive the screen state that uses it.
class FakeGuideSource final : public GuideSource, public GuideUpdateSource, public GuideSearchSource {
public:
    bool withUpdates = true;
    // Wall time in milliseconds since the epoch. It is separate from the virtual timers: advancing
    // those leaves it where it is.
    qint64 now = 0;
    int version = 1;
    bool hasData = false;
    bool loading = false;
    // An empty optional means that no guide URL can be derived.
    std::optional<QString> url = QStringLiteral("http://127.0.0.1:1/xmltv.php");
    bool restoring = false;
    QList<Channel> live;
    QHash<QString, EpgSchedule> schedules; // by channel id
    std::optional<GuideCacheInfo> info;
    std::optional<GuideUpdateProgress> progress;
    bool running = false;
    bool withSearch = true;
    int searchCap = 60;
    // When set, a corpus build waits for it.
    std::shared_ptr<AsyncResult<bool>> holdCorpus;
    // Counted before the wait on holdCorpus, so a build that is held already shows here.
    int corpusBuilds = 0;
    int queries = 0;

    // The underscore keeps the counter apart from updates(), as a class cannot have a field and a
    // method of the same name.
    int updates_ = 0;
    int restores = 0;
    int cancels = 0;
    int builds = 0;
    QList<QString> played;
    std::shared_ptr<AsyncResult<GuideUpdateResult>> pendingUpdate;
    std::shared_ptr<AsyncResult<bool>> pendingRestore;
    // Set by the test, unlike the two above, which their calls create. Left null, openPlayer()
    // returns without waiting.
    std::shared_ptr<AsyncResult<bool>> pendingPlayer;
    // What a finished update leaves: data present or not.
    bool dataAfterUpdate = true;

    qint64 nowMs() const override { return now; }
    int epgDataVersion() const override { return version; }
    bool epgHasData() const override { return hasData; }
    bool epgLoading() const override { return loading; }
    std::optional<QString> deriveEpgUrl() override { return url; }
    QCoro::Task<void> loadEpg(QString) override { co_return; }
    bool providerRestoring() const override { return restoring; }
    QList<Channel> liveChannels() const override { return live; }
    QCoro::Task<GuideIndexPtr> buildIndex(QList<Channel> channels, std::function<bool()> isCancelled,
                                          std::function<void(double)> onProgress, int) override
    {
        ++builds;
        // The lookup works on its own copy, so a test may change schedules while the build is
        // still running. A channel without an entry gets an empty schedule.
        const QHash<QString, EpgSchedule> copy = schedules;
        GuideProgrammesOf of = [copy](const Channel& c) { return copy.value(c.id); };
        auto build = buildGuideIndex(std::move(channels), std::move(of), std::move(isCancelled), std::move(onProgress));
        GuideIndexPtr index = co_await build;
        co_return index;
    }
    QCoro::Task<void> openPlayer(QObject*, Channel channel) override
    {
        // Recorded before the wait, so a test can see the call while the player is still held
        // open.
        played.append(channel.id);
        if (pendingPlayer) {
            auto wait = AsyncResult<bool>::wait(pendingPlayer);
            co_await wait;
        }
    }
    GuideUpdateSource* updates() override { return withUpdates ? this : nullptr; }
    GuideSearchSource* search() override { return withSearch ? this : nullptr; }

    QCoro::Task<GuideSearchCorpusPtr> buildSearchCorpus(QList<Channel> channels, QByteArray flags,
                                                        std::function<bool()> isCancelled) override
    {
        ++corpusBuilds;
        if (holdCorpus) {
            auto wait = AsyncResult<bool>::wait(holdCorpus);
            co_await wait;
        }
        auto build = buildGuideSearchCorpus(std::move(channels), std::move(flags), std::move(isCancelled));
        GuideSearchCorpusPtr corpus = co_await build;
        co_return corpus;
    }
    QCoro::Task<std::optional<GuideSearchResult>> searchChannels(GuideSearchCorpusPtr corpus, QString query,
                                                                 std::function<bool()> isCancelled) override
    {
        ++queries;
        auto search = searchGuideChannels(std::move(corpus), std::move(query), std::move(isCancelled), searchCap);
        std::optional<GuideSearchResult> r = co_await search;
        co_return r;
    }

    QCoro::Task<GuideUpdateResult> update(QString, QList<Channel>) override
    {
        ++updates_;
        running = true;
        // Each call makes a new result. With the old one, already completed, a second update would
        // end at once.
        pendingUpdate = std::make_shared<AsyncResult<GuideUpdateResult>>();
        auto wait = AsyncResult<GuideUpdateResult>::wait(pendingUpdate);
        const GuideUpdateResult r = co_await wait;
        running = false;
        co_return r;
    }
    std::optional<GuideCacheInfo> cacheInfo() const override { return info; }
    // Hands back what the test completes it with and changes no data. A test for a stored guide
    // sets hasData and info itself first.
    QCoro::Task<bool> restoreCache(QString) override
    {
        ++restores;
        pendingRestore = std::make_shared<AsyncResult<bool>>();
        auto wait = AsyncResult<bool>::wait(pendingRestore);
        const bool found = co_await wait;
        co_return found;
    }
    std::optional<GuideUpdateProgress> updateProgress() const override { return progress; }
    void cancelUpdate() override
    {
        ++cancels;
        if (pendingUpdate)
            pendingUpdate->complete(GuideUpdateResult::cancelled);
    }
    bool isUpdating() const override { return running; }

    // Ends the running update: new data (a new version) on ok, and on a
    // guide held in memory only.
    void finishUpdate(GuideUpdateResult r)
    {
        // Data, version and cache info change before the result completes, so whoever resumes on
        // it already finds the new guide.
        if ((r == GuideUpdateResult::ok || r == GuideUpdateResult::notStored) && dataAfterUpdate) {
            hasData = true;
            ++version;
            info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(now), true, 5 * 1048576};
        }
        if (pendingUpdate)
            pendingUpdate->complete(r);
        // Sent for every outcome, also when the data stayed as it was.
        emit epgChanged();
    }
    void setProgress(std::optional<GuideUpdateProgress> p)
    {
        progress = p;
        emit updateProgressChanged();
    }
    // For tests that edited live or schedules by hand: the raised version marks the guide as new.
    void publish()
    {
        ++version;
        emit epgChanged();
    }
};

inline Channel guideChannel(const QString& id, const QString& name, const QString& group)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.groupTitle = group;
    c.streamUrl = QStringLiteral("http://127.0.0.1:1/live/") + id + QStringLiteral(".ts");
    c.type = QStringLiteral("live");
    return c;
}

// Programmes of `minutes` each from `startMs` on.
inline EpgSchedule guideSlots(qint64 startMs, int count, int minutes, const QString& prefix = QStringLiteral("Show"))
{
    // Each stop is the next start, so there are no gaps. From 06:00 with 60 minutes, entry 4 runs
    // from 10:00 to 11:00. A count of 0 gives an empty schedule.
    EpgSchedule out;
    for (int i = 0; i < count; ++i) {
        EpgEntry e;
        e.title = prefix + QLatin1Char(' ') + QString::number(i);
        e.start = QDateTime::fromMSecsSinceEpoch(startMs + qint64(i) * minutes * 60'000, Qt::UTC);
        e.stop = QDateTime::fromMSecsSinceEpoch(startMs + qint64(i + 1) * minutes * 60'000, Qt::UTC);
        out.append(e);
    }
    return out;
}

// The order of the two times is not checked, so it can also make empty or backwards programmes.
inline EpgEntry guideEntry(qint64 startMs, qint64 stopMs, const QString& title)
{
    EpgEntry e;
    e.title = title;
    e.start = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC);
    e.stop = QDateTime::fromMSecsSinceEpoch(stopMs, Qt::UTC);
    return e;
}

} // namespace olvotest

/*
 * Builds a guide index of just the channels with a catch-up archive and caches the last one
 * stored. The caller notes the generation before building and hands it to store, which drops the
 * index if an invalidation came in between.
 */
#include "services/catchup/catchup_index.h"

int CatchupIndex::daysFor(const Channel& c) const { return catchupDaysFor(c, archive.get()); }

int catchupDaysFor(const Channel& channel, const CatchupArchive* archive)
{
    // The larger value wins: 7 in the archive and 3 on the channel give 7. Without an archive the
    // channel's own value counts.
    return std::max(archive ? archive->daysForId(channel.id) : 0, channel.catchupDays);
}

namespace {
// The marker row content: one programme with an empty title at 0 ms.
const EpgSchedule& mark()
{
    static const EpgSchedule m = [] {
        EpgEntry e;
        e.start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        e.stop = e.start;
        return EpgSchedule{e};
    }();
    return m;
}

struct CacheState {
    quint64 generation = 0;
    QList<Channel> list; // held so its address cannot be reused while cached
    CatchupArchivePtr archive;
    int revision = -1;
    CatchupIndexPtr index;
};
CacheState& cache()
{
    static CacheState s;
    return s;
}
} // namespace

QCoro::Task<CatchupIndexPtr> buildCatchupIndex(QList<Channel> live, CatchupArchivePtr archive, CatchupCancelled cancelled,
                                               CatchupHidden isHidden)
{
    auto kept = std::make_shared<QList<Channel>>();
    const CatchupArchive* a = archive.get();
    // The callback fills kept while it selects channels. The raw pointer stays valid because the
    // archive parameter lives in this coroutine's frame until the build ends.
    auto building = buildGuideIndex(
        live,
        [kept, a, isHidden](const Channel& c) {
            if (catchupDaysFor(c, a) <= 0 || (isHidden && isHidden(c)))
                return EpgSchedule();
            kept->append(c);
            return mark();
        },
        cancelled);
    GuideIndexPtr guide = co_await building;
    if (!guide || cancelled())
        co_return CatchupIndexPtr();
    auto index = std::make_shared<CatchupIndex>();
    index->guide = std::move(guide);
    index->channels = *kept;
    // Readers of the index always find an archive object, an empty one if none was passed.
    index->archive = archive ? archive : std::make_shared<const CatchupArchive>();
    CatchupIndexPtr out = std::move(index);
    co_return out;
}

quint64 CatchupIndexCache::generation() { return cache().generation; }

CatchupIndexPtr CatchupIndexCache::lookup(const QList<Channel>& live, const CatchupArchivePtr& archive, int revision)
{
    const CacheState& s = cache();
    if (!s.index || s.revision != revision || s.archive != archive)
        return CatchupIndexPtr();
    // Compares the shared data pointer, not the channels: a copy of the cached list hits, an equal
    // list built separately misses.
    if (s.list.constData() != live.constData() || s.list.size() != live.size())
        return CatchupIndexPtr();
    return s.index;
}

void CatchupIndexCache::store(const QList<Channel>& live, const CatchupArchivePtr& archive, int revision,
                              CatchupIndexPtr index, quint64 generationAtStart)
{
    CacheState& s = cache();
    // If a build starts at generation 4 and invalidate raises it to 5, the late result is dropped
    // here.
    if (generationAtStart != s.generation)
        return;
    s.list = live;
    s.archive = archive;
    s.revision = revision;
    s.index = std::move(index);
}

void CatchupIndexCache::invalidate()
{
    CacheState& s = cache();
    // Clearing the slot alone wouldn't be enough, as a build in progress could refill it with an
    // outdated index.
    ++s.generation;
    s.list = QList<Channel>();
    s.archive.reset();
    s.revision = -1;
    s.index.reset();
}

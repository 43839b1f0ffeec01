/*
 * Groups channels that have programmes into guide categories, derives sorted views of them and
 * caches the latest result. buildGuideIndex walks the channel list in short slices, giving the
 * event loop a turn between them, and orderedFor later wraps the categories in views whose rows
 * are sorted on first read. Rows point into the channel list's storage, so an index keeps its own
 * reference to that list. The cache matches on list identity and revision, and empties itself when
 * the guide service's data version moves on.
 */
#include "services/epg_guide_index.h"

#include "services/epg_service.h"
#include "models/text_sanitizer.h"
#include "utils/channel_sort.h"

#include <QElapsedTimer>
#include <QSet>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <numeric>

// Cleans the name on first use and keeps it. This writes to a const object, so two threads must
// not make the first call together.
const QString& GuideRow::name() const
{
    if (!_name)
        _name = TextSanitizer::clean(_channel->name);
    return *_name;
}

// Members initialise in declaration order, so count has to be declared before the pointer that
// takes the rows over; the other constructor has the same need.
GuideCat::GuideCat(QString k, QList<GuideRow> rows)
    : key(std::move(k)), count(int(rows.size())), _rows(std::make_shared<const QList<GuideRow>>(std::move(rows)))
{
}

GuideCat::GuideCat(QString k, std::shared_ptr<const QList<GuideRow>> source, ChannelSortMode mode)
    : key(std::move(k)), count(int(source->size())), _source(std::move(source)), _mode(mode)
{
}

// Returns ready rows at once; a category made from a source and a mode sorts here on its first
// read, so categories nobody opens cost no sorting.
const QList<GuideRow>& GuideCat::rows() const
{
    if (_rows)
        return *_rows;
    const QList<GuideRow>& src = *_source;
    if (src.size() < 2) {
        _rows = _source;
        return *_rows;
    }
    // Lower-case keys are made once per row, not in every comparison, and positions are sorted in
    // place of rows.
    QStringList keys;
    keys.reserve(src.size());
    for (const GuideRow& r : src)
        keys << r.name().toLower();
    std::vector<int> pos(size_t(src.size()));
    std::iota(pos.begin(), pos.end(), 0);
    const bool down = _mode == ChannelSortMode::za;
    // Descending order flips the comparison and does not reverse the result, so equal names keep
    // their source order both ways: News, news, Art gives Art, News, news or News, news, Art.
    std::stable_sort(pos.begin(), pos.end(), [&](int a, int b) {
        const int c = keys[a].compare(keys[b]);
        return down ? c > 0 : c < 0;
    });
    QList<GuideRow> out;
    out.reserve(src.size());
    for (int p : pos)
        out << src[p];
    _rows = std::make_shared<const QList<GuideRow>>(std::move(out));
    return *_rows;
}

const QString& GuideCat::label() const
{
    if (!_label)
        _label = TextSanitizer::clean(key);
    return *_label;
}

GuideIndex::GuideIndex(QList<GuideCat> c, std::optional<QByteArray> flags, QList<Channel> channels)
    : cats(std::move(c)), dataFlags(std::move(flags)), _channels(std::move(channels))
{
}

const GuideIndexPtr& GuideIndex::empty()
{
    static const GuideIndexPtr e = std::make_shared<const GuideIndex>(QList<GuideCat>(), std::nullopt, QList<Channel>());
    return e;
}

GuideIndexPtr GuideIndex::orderedFor(ChannelSortMode mode) const
{
    // Other modes use the build order, so the index returns itself; this requires that a shared
    // pointer already owns it.
    if (mode != ChannelSortMode::az && mode != ChannelSortMode::za)
        return shared_from_this();
    if (auto it = _views.constFind(int(mode)); it != _views.cend())
        return it.value();
    QStringList names;
    for (const GuideCat& c : cats)
        names << c.key;
    const QStringList ordered = orderCategoryNames(names, mode);
    QList<GuideCat> out;
    for (const QString& k : ordered) {
        const int i = indexOfKey(k);
        if (i < 0)
            continue;
        auto source = std::make_shared<const QList<GuideRow>>(cats[i].rows());
        out << GuideCat(k, std::move(source), mode);
    }
    // The view takes the channel list too, so its row pointers stay valid even if it outlives this
    // index.
    GuideIndexPtr view = std::make_shared<const GuideIndex>(std::move(out), dataFlags, _channels);
    _views.insert(int(mode), view);
    return view;
}

int GuideIndex::indexOfKey(const QString& key) const
{
    for (int i = 0; i < cats.size(); ++i)
        if (cats[i].key == key)
            return i;
    return -1;
}

// Trimming puts " News " and "News" into one category, and a blank group falls under the
// uncategorized key. Case still separates categories.
QString guideCategoryKey(const Channel& channel)
{
    const QString k = channel.groupTitle.trimmed();
    return k.isEmpty() ? Channel::kUncategorized : k;
}

// Parameters are taken by value so they survive each suspension in the coroutine. Cancellation
// yields a null pointer, unlike a finished build without rows, which yields an index with no
// categories.
QCoro::Task<GuideIndexPtr> buildGuideIndex(QList<Channel> channels, GuideProgrammesOf programmesOf,
                                           std::function<bool()> isCancelled, std::function<void(double)> onProgress)
{
    const qsizetype n = channels.size();
    QByteArray flags(n, '\0');
    QStringList order;
    QHash<QString, QList<GuideRow>> byKey;
    QElapsedTimer watch;
    watch.start();
    if (isCancelled())
        co_return GuideIndexPtr();
    // constData does not detach, so the row pointers refer to the storage that the index's own
    // copy of the list will share.
    const Channel* base = channels.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const Channel& c = base[i];
        const QString key = guideCategoryKey(c);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, {});
            // Records first appearance, because the hash has no usable order. Categories that end
            // up without rows are recorded too and dropped at the end.
            order << key;
        }
        EpgSchedule p = programmesOf(c);
        if (!p.isEmpty()) {
            it->emplaceBack(&c, std::move(p));
            flags[i] = 1;
        }
        // The clock is read only once per 64 channels, and the loop yields after at least 6 ms of
        // work.
        if (i % 64 == 63 && watch.nsecsElapsed() >= 6'000'000) {
            if (onProgress)
                onProgress(double(i + 1) / double(n));
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Other code ran during the sleep and may have cancelled the build.
            if (isCancelled())
                co_return GuideIndexPtr();
            watch.restart();
        }
    }
    if (isCancelled())
        co_return GuideIndexPtr();
    QList<GuideCat> cats;
    for (const QString& key : std::as_const(order)) {
        QList<GuideRow> rows = byKey.take(key);
        if (!rows.isEmpty())
            cats << GuideCat(key, std::move(rows));
    }
    if (onProgress)
        onProgress(1.0);
    GuideIndexPtr index = std::make_shared<const GuideIndex>(std::move(cats), std::move(flags), channels);
    co_return index;
}

// Compares addresses, not contents: the list must share storage with the one the index was built
// from, or no flag is set.
QByteArray guideDataFlagsFromIndex(const QList<Channel>& channels, const GuideIndex& index)
{
    QSet<const Channel*> have;
    for (const GuideCat& c : index.cats)
        for (const GuideRow& r : c.rows())
            have.insert(r.channelPtr());
    QByteArray flags(channels.size(), '\0');
    const Channel* base = channels.constData();
    for (qsizetype i = 0; i < channels.size(); ++i)
        flags[i] = have.contains(base + i) ? 1 : 0;
    return flags;
}

namespace {
struct CacheState {
    QList<Channel> ref; // held so its address cannot be reused while cached
    int version = -1;
    GuideIndexPtr index;
    bool watching = false;
};
CacheState& cache()
{
    static CacheState s;
    return s;
}
} // namespace

GuideIndexPtr GuideIndexCache::lookup(const QList<Channel>& channels, int revision)
{
    const CacheState& s = cache();
    if (!s.index || revision != s.version)
        return GuideIndexPtr();
    // Address and size identify the list without comparing channels. As the cache shares its
    // storage, changing the list elsewhere detaches it to a new address and misses here.
    if (s.ref.constData() != channels.constData() || s.ref.size() != channels.size())
        return GuideIndexPtr();
    return s.index;
}

void GuideIndexCache::store(const QList<Channel>& channels, int revision, GuideIndexPtr index)
{
    // Subscribing before storing means that no later data change goes unnoticed; repeated calls do
    // nothing.
    watch();
    CacheState& s = cache();
    s.ref = channels;
    s.version = revision;
    s.index = std::move(index);
}

void GuideIndexCache::forget()
{
    CacheState& s = cache();
    s.ref = QList<Channel>();
    s.version = -1;
    s.index.reset();
}

// Connects once, to the service given on the first call or else the shared instance; later
// arguments are ignored.
void GuideIndexCache::watch(EpgService* service)
{
    CacheState& s = cache();
    if (s.watching)
        return;
    s.watching = true;
    EpgService* svc = service ? service : &EpgService::instance();
    QObject::connect(svc, &EpgService::changedChanged, svc, [svc] {
        CacheState& st = cache();
        // Signals that leave the data version unchanged keep the cache, so store must be given a
        // revision from the same counter.
        if (st.index && svc->dataVersion() != st.version)
            forget();
    });
}

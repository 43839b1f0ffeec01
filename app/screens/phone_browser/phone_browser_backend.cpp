/*
 * Feeds the phone browser with section states, category names and counts, title listings, watch
 * progress and search pages. Live and radios are answered from the playlist in memory; movies and
 * series come from the prepared store or the SQLite catalogue, as usePrepared() decides. Much of
 * the work is done in coroutines that let the UI loop run between steps, so those that return to
 * this object after a wait hold a QPointer to it and test that first. Category names and counts
 * share one walk over the live list, whose result is kept for the playlist it was made from.
 */
#include "screens/phone_browser/phone_browser_backend.h"

#include "providers/app_provider.h"
#include "screens/browser_data.h"
#include "services/arabic_content.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/storage_service.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/olvo_perf.h"

#include <QCoroTimer>

#include <chrono>

namespace {

CatalogSection loaderSectionOf(ContentSection s) { return content_section::loaderSection(s); }
QString keyOf(ContentSection s) { return catalogSectionKey(loaderSectionOf(s)); }

// Every mode other than the two alphabetical ones keeps the provider's order.
PreparedOrder preparedOrderOf(ChannelSortMode m)
{
    return m == ChannelSortMode::az ? PreparedOrder::az : m == ChannelSortMode::za ? PreparedOrder::za
                                                                                    : PreparedOrder::provider;
}

// Where the phone's category orders sit in the shared index.
constexpr int kPhoneOrderKey = 100;

// Radios are served from the same list as live, so both take the in-memory paths throughout.
bool isLive(ContentSection s) { return s == ContentSection::live || s == ContentSection::radios; }

std::optional<ContentSection> contentSectionOf(CatalogSection s)
{
    switch (s) {
    case CatalogSection::live: return ContentSection::live;
    case CatalogSection::movies: return ContentSection::movies;
    case CatalogSection::series: return ContentSection::series;
    }
    return std::nullopt;
}

// A record without a category gets an empty group title, and catch-up is set to 0 days.
Channel channelOf(const PreparedRecord& r)
{
    Channel c;
    c.id = r.id;
    c.name = r.name;
    c.streamUrl = r.streamUrl;
    c.logoUrl = r.logoUrl;
    c.groupTitle = r.category.value_or(QString());
    c.type = r.type;
    c.catchupDays = 0;
    return c;
}

// A category of a movies or series section in the catalogue database.
class SqliteListing final : public PhoneListing {
public:
    // The database is borrowed, not owned. `total` is counted by the caller with the same filters
    // and stays fixed for the life of the listing.
    SqliteListing(CatalogDatabase* db, QString section, QString category, bool descending, bool hideArabic, int total)
        : _db(db), _section(std::move(section)), _category(std::move(category)), _descending(descending),
          _hideArabic(hideArabic), _total(total)
    {
    }
    int total() const override { return _total; }
    QCoro::Task<PhonePage> read(int offset, int count) override
    {
        PhonePage out;
        // A request outside the list answers with an empty page and does not touch the database.
        if (offset < 0 || offset >= _total || count <= 0)
            co_return out;
        auto t = _db->sectionPage(_section, _category, _descending, _hideArabic, count, offset);
        const QList<Channel> rows = co_await t;
        out.reserve(rows.size());
        for (const Channel& c : rows)
            out.append(c);
        co_return out;
    }

private:
    CatalogDatabase* _db;
    QString _section;
    QString _category;
    bool _descending;
    bool _hideArabic;
    int _total;
};

// A category of a section in the prepared store. A position whose record
// has no ordinal or does not come back stays an empty slot, so every title
// keeps its own index.
class PreparedListing final : public PhoneListing {
public:
    PreparedListing(PreparedCatalogService::ReaderPtr reader, int index, PreparedOrder order)
        : _reader(std::move(reader)), _index(index), _order(order)
    {
        // An index of -1, for a name that was not found, or a null reader makes an empty listing,
        // and read() then returns empty pages.
        _total = _index < 0 || !_reader ? 0 : _reader->visibleCount(_index);
    }
    int total() const override { return _total; }
    QCoro::Task<PhonePage> read(int offset, int count) override
    {
        PhonePage out;
        if (_index < 0 || offset < 0 || offset >= _total || count <= 0)
            co_return out;
        // Clamped to the list: offset 90 and count 50 in a list of 100 give end 100, so ten slots.
        const int end = std::min(offset + count, _total);
        QVector<qint64> ordinals;
        QVector<qint64> wanted;
        ordinals.reserve(end - offset);
        for (int i = offset; i < end; ++i) {
            // A negative ordinal keeps its place in `ordinals` but is not asked for. Ordinals 7,
            // -1, 9 read the entries 7 and 9 and still give three slots, the middle one empty.
            const qint64 o = _reader->categoryOrdinalAt(_index, i, _order);
            ordinals.append(o);
            if (o >= 0)
                wanted.append(o);
        }
        // This frame's own reference keeps the reader open during the read, even if the listing is
        // dropped meanwhile.
        PreparedCatalogService::ReaderPtr reader = _reader;
        auto t = reader->_readEntriesRun(wanted);
        const QVector<PreparedEntry> entries = co_await t;
        const QVector<std::optional<Channel>> window =
            browser_data::assembleWindow(ordinals, entries, [](const PreparedEntry& e) { return channelOf(e.record); });
        out = window;
        co_return out;
    }

private:
    PreparedCatalogService::ReaderPtr _reader;
    int _index;
    PreparedOrder _order;
    int _total = 0;
};

} // namespace

PhoneBackendSources PhoneBackendSources::fromApp(AppProvider* provider)
{
    PhoneBackendSources s;
    // The callbacks below can outlive the provider. They hold it weakly and answer with empty
    // values once it has gone.
    QPointer<AppProvider> app = provider;
    s.catalog = [app]() { return app ? app->playlistData() : PlaylistDataPtr(); };
    s.loader = provider ? &provider->sectionLoader() : &CatalogSectionLoader::instance();
    s.prepared = &PreparedCatalogService::instance();
    s.database = &CatalogDatabase::instance();
    s.guard = &ParentalGuard::instance();
    s.appState = provider;
    s.continueWatching = [] { return StorageService::instance().getContinueWatching(); };
    s.recentLive = [] { return StorageService::instance().getRecentlyWatchedLive(); };
    s.vodPositionMs = [](QString id) { return StorageService::instance().getVodPosition(id); };
    s.vodDurationMs = [](QString id) { return StorageService::instance().getVodDuration(id); };
    s.isFavourite = [app](const Channel& c) { return app && app->isFavorite(c); };
    // This lambda returns a task but is no coroutine itself, so its capture is not needed after
    // the call. The branch without a provider gets its finished task from an inner lambda that
    // captures nothing.
    s.toggleFavourite = [app](Channel c) -> QCoro::Task<void> {
        if (!app)
            return []() -> QCoro::Task<void> { co_return; }();
        return app->toggleFavorite(std::move(c));
    };
    s.resolveFavourites = [app](int limit) -> QCoro::Task<QList<Channel>> {
        if (!app)
            return []() -> QCoro::Task<QList<Channel>> { co_return QList<Channel>(); }();
        return app->favorites().resolveFavoriteChannels(limit);
    };
    s.resolveByUrls = [app](QStringList urls, int limit) -> QCoro::Task<QList<Channel>> {
        if (!app)
            return []() -> QCoro::Task<QList<Channel>> { co_return QList<Channel>(); }();
        return app->favorites().resolveChannelsByUrls(std::move(urls), limit);
    };
    return s;
}

ServicesPhoneBrowserBackend::ServicesPhoneBrowserBackend(PhoneBackendSources sources, QObject* parent)
    : PhoneBrowserBackend(parent), _src(std::move(sources))
{
    // A value given in the sources wins over the stored preference.
    _order = _src.order ? *_src.order : ContentOrderPref::current();
    _hideArabic = _src.hideArabic ? *_src.hideArabic : ContentOrderPref::hideArabic().value();
    _seriesArabicFirst = _src.seriesArabicFirst ? *_src.seriesArabicFirst : ContentOrderPref::seriesArabicFirst().value();
    if (_src.loader) {
        connect(_src.loader, &CatalogSectionLoader::changed, this, &PhoneBrowserBackend::changes);
        connect(_src.loader, &CatalogSectionLoader::revisionChanged, this, &PhoneBrowserBackend::changes);
    }
    // A connection by name is matched at run time: renaming the signal or the slot, or changing
    // their argument, still compiles but breaks this link.
    if (_src.appState)
        connect(_src.appState, SIGNAL(changed(QString)), this, SLOT(appStateChanged(QString)));
    connect(&guard(), &ParentalGuard::revisionChanged, this, &PhoneBrowserBackend::changes);
}

// Every tag counts as a change; the favourites tag brings a second, narrower signal after it.
void ServicesPhoneBrowserBackend::appStateChanged(const QString& tag)
{
    emit changes();
    if (tag == AppFavorites::kFavoritesKey)
        emit favouritesChanged();
}

ParentalGuard& ServicesPhoneBrowserBackend::guard() const
{
    return _src.guard ? *_src.guard : ParentalGuard::instance();
}

// A decision function in the sources comes first. Without it the loader decides, and without a
// loader the answer is the database path.
bool ServicesPhoneBrowserBackend::usePrepared(ContentSection section) const
{
    if (_src.usePrepared)
        return _src.usePrepared(loaderSectionOf(section));
    return _src.loader && _src.loader->usePreparedFor(loaderSectionOf(section));
}

// Gives the event loop one turn through a zero-length timer and records how long the work before
// it held the thread. Callers must test their own QPointer afterwards, as this object may be
// destroyed in that turn.
QCoro::Task<void> ServicesPhoneBrowserBackend::yieldOnce()
{
    ++_yields;
    if (_sliceClock.isValid())
        _longestSliceNs = std::max(_longestSliceNs, _sliceClock.nsecsElapsed());
    QPointer<ServicesPhoneBrowserBackend> self = this;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Restarted after the sleep, so the time spent in the event loop is not counted as part of a
    // slice.
    if (self)
        self->_sliceClock.start();
}

// The reference points into the shared index cache, not into this object. A caller that suspends
// while reading the list must take a copy first, as categoryCounts() and listing() do.
const QList<Channel>& ServicesPhoneBrowserBackend::liveSource()
{
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : PlaylistDataPtr();
    return BrowserIndexCache::acquire(data, _hideArabic)->source(ContentSection::live);
}

// Live and radios accept both types, so a radio station also passes as a title of the live
// section.
bool ServicesPhoneBrowserBackend::isSectionType(ContentSection section, const Channel& c) const
{
    switch (section) {
    case ContentSection::live:
    case ContentSection::radios: return c.isType(QStringLiteral("live")) || c.isType(QStringLiteral("radio"));
    case ContentSection::movies: return c.isType(QStringLiteral("movie"));
    case ContentSection::series: return c.isType(QStringLiteral("series"));
    }
    return false;
}

// The order of the checks is the priority. `requested` tells a section nobody has asked for (idle)
// from one that was asked for and brought nothing.
PhoneSectionState ServicesPhoneBrowserBackend::stateOf(ContentSection section, bool requested)
{
    if (!_src.loader)
        return PhoneSectionState::idle();
    const CatalogSectionLoader& loader = *_src.loader;
    const CatalogSection own = loaderSectionOf(section);
    const SectionStatus st = loader.statusOf(own);
    const std::optional<CatalogSection> running = loader.runningSection();
    const bool otherRunning = running && *running != own;
    if (!isLive(section)) {
        // Data comes before loading: a refresh of a section that already has titles stays "ready"
        // and does not bring the loading panel back.
        if (st.hasData)
            return PhoneSectionState::ready();
        if (st.loading)
            return PhoneSectionState::preparing(LoadingPanelData::fromStatus(st));
        // Another section holds the loader, and the state names it. Live stands in if the running
        // section has no counterpart here.
        if (otherRunning)
            return PhoneSectionState::busy(contentSectionOf(*running).value_or(ContentSection::live));
        if (st.stage == QLatin1String("error"))
            return PhoneSectionState::failed();
        return requested ? PhoneSectionState::empty() : PhoneSectionState::idle();
    }
    // Live is judged by the list itself, not by the loader's flag, since that list is what will be
    // shown.
    const bool hasItems = !liveSource().isEmpty();
    const bool confirmedEmpty = loader.liveCameBackEmpty();
    // A load that came back empty counts as a sync, even without a recorded sync time.
    const bool everSynced = st.lastSync.has_value() || confirmedEmpty;
    if (hasItems)
        return PhoneSectionState::ready();
    if (st.loading)
        return PhoneSectionState::preparing(LoadingPanelData::fromStatus(st));
    if (otherRunning)
        return PhoneSectionState::busy(contentSectionOf(*running).value_or(ContentSection::live));
    if (st.stage == QLatin1String("error"))
        return PhoneSectionState::failed();
    // With no items and no sync so far, a requested section is "checking" and an unrequested one
    // falls through to "idle". Once a sync is recorded, the same empty list means "empty".
    if (requested && !st.hasData && !everSynced)
        return PhoneSectionState::checking();
    if (!st.lastSync && !confirmedEmpty)
        return PhoneSectionState::idle();
    return PhoneSectionState::empty();
}

// Returns true only if a load was started here. With another load running it refuses, and the
// caller has to ask again later.
bool ServicesPhoneBrowserBackend::requestLoad(ContentSection section, bool force)
{
    if (!_src.loader)
        return false;
    CatalogSectionLoader* loader = _src.loader;
    const CatalogSection own = loaderSectionOf(section);
    if (loader->statusOf(own).loading || loader->runningSection())
        return false;
    auto t = loader->ensureSectionLoaded(own, force);
    // The task is left to run on its own, tied to the loader, so the load does not end with this
    // backend.
    QCoro::connect(std::move(t), loader, [] {});
    return true;
}

// A cheap fingerprint for noticing that a section's data changed. Live uses the list's size and
// the playlist's address, so 1200 channels give {1200, 0, 0, address}; the size also reacts when
// hiding shortens the same playlist. The other sections use the loader's revision, data flag and
// count.
PhoneDataToken ServicesPhoneBrowserBackend::dataToken(ContentSection section)
{
    if (isLive(section)) {
        const PlaylistDataPtr data = _src.catalog ? _src.catalog() : PlaylistDataPtr();
        return {qint64(liveSource().size()), 0, 0, data.get()};
    }
    if (!_src.loader)
        return {};
    const SectionStatus st = _src.loader->statusOf(loaderSectionOf(section));
    return {_src.loader->revision(), st.hasData ? 1 : 0, st.count, nullptr};
}

// The reader is asked for by the loader's revision, or 0 without a loader. The result may be null,
// so callers test it.
QCoro::Task<PreparedCatalogService::ReaderPtr> ServicesPhoneBrowserBackend::readerFor(ContentSection section)
{
    if (!_src.prepared)
        co_return PreparedCatalogService::ReaderPtr();
    auto t = _src.prepared->reader(keyOf(section), _src.loader ? _src.loader->revision() : 0);
    PreparedCatalogService::ReaderPtr reader = co_await t;
    co_return reader;
}

// Puts the hide setting on a reader, once per reader; a later revision brings a new reader and the
// work is done again. It must finish before visible counts are read. A non-null reader implies
// that `_src.prepared` is set, since readerFor() returns null without it.
QCoro::Task<void> ServicesPhoneBrowserBackend::applyHide(ContentSection section,
                                                         PreparedCatalogService::ReaderPtr reader)
{
    if (!reader || reader == _hideAppliedReader)
        co_return;
    QPointer<ServicesPhoneBrowserBackend> self = this;
    auto t = _src.prepared->applyHideArabic(keyOf(section), reader, _hideArabic);
    co_await t;
    // Noted only after the work is done, so a second caller arriving meanwhile does not take a
    // half-prepared reader for a finished one.
    if (self)
        self->_hideAppliedReader = reader;
}

QCoro::Task<QStringList> ServicesPhoneBrowserBackend::liveCategories()
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : PlaylistDataPtr();
    // This reference keeps the cache and its lists alive across the yields below, even if the
    // catalogue is replaced.
    std::shared_ptr<BrowserIndexCache> cache = BrowserIndexCache::acquire(data, _hideArabic);
    if (cache->source(ContentSection::live).isEmpty())
        co_return QStringList();
    const qsizetype length = cache->source(ContentSection::live).size();
    // The guard's facts of the visible list ("all") are worked out in
    // workers meanwhile, for the walk that filters it.
    if (length > kFilterSlice && guard().restricting())
        QCoro::connect(guard().prepareFacts(cache->source(ContentSection::live)), this, [] {});
    // A long list gives the UI loop a turn before any of the walking starts.
    if (length >= kNamesYieldFrom) {
        auto y = yieldOnce();
        co_await y;
        if (!self)
            co_return QStringList();
    }
    OlvoPerfSpan span(QStringLiteral("phone.categories"),
                      {{QStringLiteral("section"), QStringLiteral("live")}, {QStringLiteral("src"), length}});
    // The phone keeps the first-seen order unless sorting (the TV browser's
    // lists, stored beside these, put "Uncategorized" last in every order).
    if (!cache->index(ContentSection::live).categories) {
        // First-seen order, walked in stretches with a yield between them so
        // that a big list does not hold the UI loop. The same walk counts
        // the items of each category, for the counts asked for next.
        const QList<Channel> source = cache->source(ContentSection::live);
        // The hash has no order of its own, so the names are collected separately as they first
        // appear.
        QStringList names;
        QHash<QString, int> counts;
        for (qsizetype i = 0; i < source.size(); ++i) {
            QString cat = browser_data::categoryOf(source.at(i));
            auto it = counts.find(cat);
            if (it == counts.end()) {
                names.append(cat);
                counts.insert(std::move(cat), 1);
            } else {
                ++*it;
            }
            // True at the last item of each full stretch: with stretches of 1000 that is i = 999,
            // 1999 and so on, so a short list is walked without a pause.
            if (i % kCountYieldEvery == kCountYieldEvery - 1) {
                auto y = self->yieldOnce();
                co_await y;
                if (!self)
                    co_return QStringList();
            }
        }
        // The index is fetched anew because another call may have filled it during the yields; the
        // list that is already there is kept.
        BrowserSectionIndex& built = cache->index(ContentSection::live);
        if (!built.categories)
            built.categories = names;
        self->keepLiveCounts(data, source.size(), std::move(counts), names);
    }
    BrowserSectionIndex& index = cache->index(ContentSection::live);
    // Modes that do not sort share the single entry of the provider's order. The offset keeps the
    // phone's entries apart from those stored under the plain mode numbers.
    const int key = kPhoneOrderKey + int(isSortingMode(self->_order) ? self->_order : ChannelSortMode::providerDefault);
    // Each order is worked out once per index and then read from it.
    auto it = index.ordered.find(key);
    if (it == index.ordered.end())
        it = index.ordered.insert(key, orderCategoryNames(*index.categories, self->_order));
    const QStringList names = *it;
    span.end({{QStringLiteral("count"), names.size()}});
    co_return names;
}

QCoro::Task<QStringList> ServicesPhoneBrowserBackend::categoryNames(ContentSection section)
{
    if (isLive(section)) {
        auto t = liveCategories();
        QStringList names = co_await t;
        co_return names;
    }
    QPointer<ServicesPhoneBrowserBackend> self = this;
    // The settings are copied before the first wait, so that one result is built with one set of
    // them even if they change while it is suspended.
    const bool arabicFirst = _seriesArabicFirst && section == ContentSection::series;
    const bool useCollation = section == ContentSection::series;
    const ChannelSortMode order = _order;
    const bool hide = _hideArabic;
    QStringList names;
    if (usePrepared(section)) {
        auto rt = readerFor(section);
        PreparedCatalogService::ReaderPtr reader = co_await rt;
        if (!self || !reader)
            co_return QStringList();
        // The Arabic-first order is stored on the reader, so it is applied again when either the
        // reader or the setting has changed since the last time. Both are noted after the wait,
        // once the order is in place.
        if (reader != self->_arabicFirstReader || arabicFirst != self->_arabicFirstApplied) {
            auto at = self->_src.prepared->applyArabicFirst(keyOf(section), reader, arabicFirst);
            co_await at;
            if (!self)
                co_return QStringList();
            self->_arabicFirstReader = reader;
            self->_arabicFirstApplied = arabicFirst;
        }
        // Has to come before the loop below, whose visible counts depend on the hide setting.
        auto ht = self->applyHide(section, reader);
        co_await ht;
        if (!self)
            co_return QStringList();
        const auto& cats = reader->categories();
        for (int c = 0; c < cats.size(); ++c) {
            // A category left without visible titles disappears only while hiding is on; otherwise
            // an empty category keeps its name in the list.
            if (hide && reader->visibleCount(c) < 1)
                continue;
            names.append(cats[c].name);
        }
    } else {
        if (!_src.database)
            co_return QStringList();
        auto t = _src.database->sectionCategories(keyOf(section), hide);
        const QList<CatalogCategory> cats = co_await t;
        for (const CatalogCategory& c : cats)
            names.append(c.name);
        // The query already takes the hide flag; the names are filtered here as well.
        if (hide)
            names = ArabicContent::filterCategoryNames(names);
    }
    co_return orderCategoryNames(names, order, arabicFirst, useCollation);
}

QCoro::Task<PhoneCounts> ServicesPhoneBrowserBackend::categoryCounts(ContentSection section)
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    PhoneCounts out;
    const bool hide = _hideArabic;
    if (!isLive(section)) {
        if (usePrepared(section)) {
            auto rt = readerFor(section);
            PreparedCatalogService::ReaderPtr reader = co_await rt;
            if (!self || !reader)
                co_return out;
            auto ht = self->applyHide(section, reader);
            co_await ht;
            // From here on only the local reader is used, so the backend itself is not needed any
            // more.
            const auto& cats = reader->categories();
            for (int c = 0; c < cats.size(); ++c) {
                const int n = reader->visibleCount(c);
                if (hide && n < 1)
                    continue;
                out.insert(PhoneCat::category(cats[c].name), n);
            }
            co_return out;
        }
        if (!_src.database)
            co_return out;
        auto t = _src.database->sectionCategories(keyOf(section), hide);
        const QList<CatalogCategory> cats = co_await t;
        for (const CatalogCategory& c : cats) {
            // Applies to the database counts the same rule by name that categoryNames() applies to
            // its list, so that no count is left for a category that is not shown.
            if (hide && ArabicContent::isArabicCategory(c.name))
                continue;
            out.insert(PhoneCat::category(c.name), c.count);
        }
        co_return out;
    }
    // Taken together with the list below, so that the counts are stored under the playlist they
    // were made from.
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : PlaylistDataPtr();
    const QList<Channel> source = liveSource(); // shared copy: the walk survives a catalogue change
    if (source.isEmpty())
        co_return out;
    // The kept counts serve as long as both the playlist and the length match. The length is
    // needed too: hiding can shorten the list of the same playlist.
    if (data.get() != _liveCountsData || source.size() != _liveCountsLength) {
        QHash<QString, int> counts;
        QStringList order;
        for (qsizetype i = 0; i < source.size(); ++i) {
            const QString cat = browser_data::categoryOf(source.at(i));
            auto it = counts.find(cat);
            if (it == counts.end()) {
                counts.insert(cat, 1);
                order.append(cat);
            } else {
                ++*it;
            }
            if (i % kCountYieldEvery == kCountYieldEvery - 1) {
                auto y = yieldOnce();
                co_await y;
                if (!self)
                    co_return out;
            }
        }
        self->keepLiveCounts(data, source.size(), std::move(counts), std::move(order));
    }
    // The full size includes blocked channels, so no total is given for "all" while the guard
    // restricts.
    if (!self->guard().restricting())
        out.insert(PhoneCat::all(), int(source.size()));
    for (const QString& name : std::as_const(self->_liveCountsOrder))
        out.insert(PhoneCat::category(name), self->_liveCounts.value(name));
    co_return out;
}

// Stores the result of a finished walk, from either the names or the counts, for the next caller.
void ServicesPhoneBrowserBackend::keepLiveCounts(const PlaylistDataPtr& data, qsizetype length,
                                                 QHash<QString, int> counts, QStringList order)
{
    _liveCounts = std::move(counts);
    _liveCountsOrder = std::move(order);
    _liveCountsData = data.get();
    // Keeping the playlist alive makes the comparison by address sound: its address cannot be
    // given to a new playlist while these counts refer to it.
    _liveCountsHold = data;
    _liveCountsLength = length;
}

// Filters a list through the guard in slices, with a yield after each. An unrestricted guard
// returns the list as it is, and a list that fits in one slice is filtered in one go.
QCoro::Task<QList<Channel>> ServicesPhoneBrowserBackend::filterVisibleChunked(QList<Channel> list)
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    ParentalGuard* g = &guard();
    if (!g->restricting())
        co_return list;
    if (list.size() <= kFilterSlice)
        co_return g->filterVisible(list);
    // The list's facts from the workers (started with the category names,
    // so usually done by now); the slices then only read them.
    auto pt = g->prepareFacts(list);
    co_await pt;
    if (!self)
        co_return list;
    // The guard may have been released during the wait, and then there is nothing left to filter.
    if (!g->restricting())
        co_return list;
    // Slices of the one list: the guard keeps the list's facts between
    // slices and between walks. A guard change during the walk starts it
    // again, so every slice answers to the same revision.
    QList<Channel> out;
    out.reserve(list.size());
    int rev = g->revision();
    // With slices of 2000 and 4500 items, the starts are 0, 2000 and 4000. The last slice's end,
    // 6000, lies past the list, so appendVisible() is given an end it has to clamp.
    for (qsizetype start = 0; start < list.size();) {
        g->appendVisible(list, start, start + kFilterSlice, out);
        start += kFilterSlice;
        auto y = yieldOnce();
        co_await y;
        // The backend has gone, so the result is partial; callers get only what was filtered so
        // far.
        if (!self)
            co_return out;
        if (g->revision() != rev) {
            if (!g->restricting())
                co_return list;
            rev = g->revision();
            // Rows already passed were judged by the old rules, so they are dropped and the walk
            // begins again at the first item.
            out.clear();
            start = 0;
        }
    }
    co_return out;
}

QCoro::Task<PhoneListingPtr> ServicesPhoneBrowserBackend::vodCategory(ContentSection section, QString name)
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    if (usePrepared(section)) {
        auto rt = readerFor(section);
        PreparedCatalogService::ReaderPtr reader = co_await rt;
        if (!self || !reader)
            co_return std::make_shared<PhoneListListing>();
        auto ht = self->applyHide(section, reader);
        co_await ht;
        if (!self)
            co_return std::make_shared<PhoneListListing>();
        // Stays -1 for a name the reader does not have, which PreparedListing turns into an empty
        // listing.
        int index = -1;
        const auto& cats = reader->categories();
        for (int c = 0; c < cats.size(); ++c)
            if (cats[c].name == name) {
                index = c;
                break;
            }
        co_return std::make_shared<PreparedListing>(reader, index, preparedOrderOf(self->_order));
    }
    if (!_src.database)
        co_return std::make_shared<PhoneListListing>();
    // From here everything is a local copy, so the listing can be finished after the wait without
    // going back to this object.
    CatalogDatabase* db = _src.database;
    const bool hide = _hideArabic;
    // The database path knows two directions only: Z to A is descending, and every other mode uses
    // the ascending query.
    const bool descending = _order == ChannelSortMode::za;
    // Counted with the same hide flag that the listing will use for its pages, so the total and
    // the pages describe the same set.
    auto t = db->sectionViewCount(keyOf(section), name, hide);
    const int total = co_await t;
    co_return std::make_shared<SqliteListing>(db, keyOf(section), name, descending, hide, total);
}

// The stored history gives the order, and the catalogue gives the current records. Titles the
// catalogue no longer resolves are left out, as are entries without a stream address or of another
// section.
QCoro::Task<PhoneListingPtr> ServicesPhoneBrowserBackend::recent(ContentSection section)
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    const QList<Channel> stored = isLive(section) ? (_src.recentLive ? _src.recentLive() : QList<Channel>())
                                                  : (_src.continueWatching ? _src.continueWatching() : QList<Channel>());
    QList<Channel> kept;
    QStringList urls;
    for (const Channel& c : stored)
        if (!c.streamUrl.isEmpty() && isSectionType(section, c)) {
            kept.append(c);
            urls.append(c.streamUrl);
        }
    if (kept.isEmpty() || !_src.resolveByUrls)
        co_return std::make_shared<PhoneListListing>();
    // The limit equals the number of addresses, so it cuts nothing off.
    auto t = _src.resolveByUrls(urls, int(urls.size()));
    const QList<Channel> resolved = co_await t;
    if (!self)
        co_return std::make_shared<PhoneListListing>();
    // Looked up by address so that the order of the resolver does not matter: history A, B, C
    // resolved as C, A gives A, C.
    QHash<QString, Channel> byUrl;
    for (const Channel& c : resolved)
        byUrl.insert(c.streamUrl, c);
    QList<Channel> out;
    for (const Channel& c : std::as_const(kept)) {
        auto it = byUrl.constFind(c.streamUrl);
        if (it == byUrl.cend())
            continue;
        // The guard judges the record from the catalogue, not the stored copy, whose name or group
        // may be out of date.
        if (self->guard().isBlocked(it->groupTitle, it->name))
            continue;
        out.append(*it);
    }
    co_return std::make_shared<PhoneListListing>(out);
}

QCoro::Task<PhoneListingPtr> ServicesPhoneBrowserBackend::favourites(ContentSection section)
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    if (!_src.resolveFavourites)
        co_return std::make_shared<PhoneListListing>();
    // The limit applies to the favourites of all sections together; the section is picked out
    // afterwards, so one section can show fewer.
    auto t = _src.resolveFavourites(kFavouritesLimit);
    const QList<Channel> all = co_await t;
    if (!self)
        co_return std::make_shared<PhoneListListing>();
    QList<Channel> out;
    // Walked from the back, so the last entry of the resolved list is shown first.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (self->isSectionType(section, *it) && !self->guard().isBlocked(it->groupTitle, it->name))
            out.append(*it);
    co_return std::make_shared<PhoneListListing>(out);
}

QCoro::Task<PhoneListingPtr> ServicesPhoneBrowserBackend::listing(ContentSection section, PhoneCat cat)
{
    QPointer<ServicesPhoneBrowserBackend> self = this;
    switch (cat.kind) {
    case PhoneCatKind::recent: {
        auto t = recent(section);
        PhoneListingPtr l = co_await t;
        co_return l;
    }
    case PhoneCatKind::favourites: {
        auto t = favourites(section);
        PhoneListingPtr l = co_await t;
        co_return l;
    }
    case PhoneCatKind::category: {
        if (!isLive(section)) {
            auto t = vodCategory(section, cat.name);
            PhoneListingPtr l = co_await t;
            co_return l;
        }
        const PlaylistDataPtr data = _src.catalog ? _src.catalog() : PlaylistDataPtr();
        // Held until the end of this branch, because `source` is a reference into it.
        std::shared_ptr<BrowserIndexCache> cache = BrowserIndexCache::acquire(data, _hideArabic);
        const QList<Channel>& source = cache->source(ContentSection::live);
        if (source.isEmpty())
            co_return std::make_shared<PhoneListListing>();
        OlvoPerfSpan span(QStringLiteral("phone.category"),
                          {{QStringLiteral("section"), QStringLiteral("live")}, {QStringLiteral("src"), source.size()}});
        QList<Channel> items = browser_data::itemsOf(cache->index(ContentSection::live), source, cat.name, _order);
        span.end({{QStringLiteral("count"), items.size()}});
        // A single category is filtered in one go; only the "all" list below goes through the
        // slices.
        co_return std::make_shared<PhoneListListing>(guard().filterVisible(items));
    }
    case PhoneCatKind::all:
        break;
    }
    // Movies and series have no "all" listing here and answer with an empty one.
    if (!isLive(section))
        co_return std::make_shared<PhoneListListing>();
    QList<Channel> list = liveSource();
    // Sorting runs in one stretch on the UI thread, so a list over the limit keeps its source
    // order even when an alphabetical order is chosen.
    if (!list.isEmpty() && list.size() <= kSortLimit
        && (_order == ChannelSortMode::az || _order == ChannelSortMode::za)) {
        // `list` is an implicitly shared copy: sorting detaches it and leaves the cached list as
        // it was. Z to A is this same order reversed.
        _sortByKey(list);
        if (_order == ChannelSortMode::za)
            std::reverse(list.begin(), list.end());
    }
    auto ft = filterVisibleChunked(std::move(list));
    QList<Channel> visible = co_await ft;
    co_return std::make_shared<PhoneListListing>(visible);
}

// Gives the watched fraction of movies by id, for those begun but not finished. Other sections get
// an empty map.
QCoro::Task<QHash<QString, double>> ServicesPhoneBrowserBackend::progress(ContentSection section)
{
    QHash<QString, double> out;
    if (section != ContentSection::movies || !_src.continueWatching)
        co_return out;
    try {
        for (const Channel& c : _src.continueWatching()) {
            if (c.typeLower() != QLatin1String("movie") || c.id.isEmpty())
                continue;
            const std::optional<qint64> pos = _src.vodPositionMs ? _src.vodPositionMs(c.id) : std::nullopt;
            const std::optional<qint64> dur = _src.vodDurationMs ? _src.vodDurationMs(c.id) : std::nullopt;
            // A length under one second is taken as unknown, which also keeps a zero out of the
            // division.
            if (!pos || !dur || *dur < 1000)
                continue;
            const double f = double(*pos) / double(*dur);
            // 1,800,000 of 6,000,000 ms gives 0.3 and is kept. 5,800,000 of them gives about 0.97,
            // which counts as finished and is left out, as is a start of one percent or less.
            if (f > 0.01 && f < 0.95)
                out.insert(c.id, f);
        }
    } catch (...) {
    }
    co_return out;
}

// Returns an empty function for live and radios, so a caller must test it before use. The lambda
// only passes its captures on by value to masterRun(), so the running search does not depend on
// the lambda staying alive.
MasterSearchController::Fetch ServicesPhoneBrowserBackend::masterFetch(ContentSection section)
{
    if (isLive(section))
        return {};
    QPointer<ServicesPhoneBrowserBackend> self = this;
    return [self, section](QString query, int offset, int pageSize,
                           MasterSearchController::IsStale isStale) -> QCoro::Task<std::optional<MasterPageResult>> {
        return masterRun(self, section, std::move(query), offset, pageSize, std::move(isStale));
    };
}

// Fetches one page of search results for a section. No value is returned when the backend has
// gone, its source is missing, or the search gave no page.
QCoro::Task<std::optional<MasterPageResult>> ServicesPhoneBrowserBackend::masterRun(
    QPointer<ServicesPhoneBrowserBackend> self, ContentSection section, QString query, int offset, int pageSize,
    std::function<bool()> isStale)
{
    if (!self)
        co_return std::nullopt;
    // Besides giving the names for the guard, this puts the Arabic-first and hide settings on the
    // prepared reader before the search.
    auto nt = self->categoryNames(section);
    const QStringList names = co_await nt;
    if (!self)
        co_return std::nullopt;
    QSet<QString> excluded;
    if (self->guard().restricting())
        for (const QString& n : names)
            if (self->guard().isCategoryBlocked(n))
                excluded.insert(n);
    const bool prepared = self->usePrepared(section);
    const bool hide = self->_hideArabic;
    // The names above have already lost the Arabic categories, so the full list is fetched with
    // hiding off to learn which ones to exclude.
    if (hide && !prepared && self->_src.database) {
        auto ct = self->_src.database->sectionCategories(keyOf(section), false);
        const QList<CatalogCategory> all = co_await ct;
        if (!self)
            co_return std::nullopt;
        QStringList allNames;
        for (const CatalogCategory& c : all)
            allNames.append(c.name);
        for (const QString& n : ArabicContent::arabicCategorySet(allNames))
            excluded.insert(n);
    }
    std::optional<MasterSearchPage> page;
    if (prepared) {
        if (!self->_src.prepared)
            co_return std::nullopt;
        PreparedSearchOptions opts;
        opts.excludeCategories = excluded;
        opts.hideArabic = hide;
        opts.isStale = isStale;
        opts.order = preparedOrderOf(self->_order);
        auto st = self->_src.prepared->searchSection(keyOf(section), query, pageSize, offset,
                                                     self->_src.loader ? self->_src.loader->revision() : 0, opts);
        page = co_await st;
    } else {
        if (!self->_src.database)
            co_return std::nullopt;
        const QString key = keyOf(section);
        // The search backend is kept between pages and queries, and made anew when the section
        // changes.
        if (!self->_sqliteSearch || self->_sqliteSearch->section() != key)
            self->_sqliteSearch = std::make_unique<SqliteMasterSearchBackend>(key, self->_src.database);
        SqlMasterSearchOptions opts;
        opts.excludeCategories = excluded;
        opts.hideArabic = hide;
        opts.isStale = isStale;
        auto st = self->_sqliteSearch->search(query, pageSize, offset, opts);
        page = co_await st;
    }
    if (!self || !page)
        co_return std::nullopt;
    ParentalGuard* g = &self->guard();
    // Excluding blocked categories is not enough: a title can also be blocked by its own name, so
    // each row is checked once more.
    co_return masterPageResultOf(*page, [g](const MasterSearchRow& r) {
        return !g->isBlocked(r.channel.groupTitle, r.channel.name);
    });
}

// Builds the names index ahead of the first query, under the same key and revision that
// masterRun() searches with. Only sections served from the prepared store have one.
QCoro::Task<void> ServicesPhoneBrowserBackend::prepareSearch(ContentSection section)
{
    if (isLive(section) || !usePrepared(section) || !_src.prepared)
        co_return;
    auto t = _src.prepared->ensureNamesIndex(keyOf(section), _src.loader ? _src.loader->revision() : 0);
    co_await t;
}

QCoro::Task<void> ServicesPhoneBrowserBackend::toggleFavourite(Channel channel)
{
    if (!_src.toggleFavourite)
        co_return;
    auto t = _src.toggleFavourite(std::move(channel));
    co_await t;
}

// Without a source for it, nothing counts as a favourite.
bool ServicesPhoneBrowserBackend::isFavourite(const Channel& channel)
{
    return _src.isFavourite && _src.isFavourite(channel);
}

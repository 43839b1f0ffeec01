#pragma once

// The phone browser's one road to data: the section loader's statuses, the
// live list in memory, the catalogue database and the prepared store of big
// movie and series sections, the parental guard, favourites and watch
// history. Long walks over the live list yield to the event loop.

#include "models/playlist_data.h"
#include "screens/phone_browser/phone_browser_models.h"
#include "services/master_search.h"
#include "services/prepared/prepared_catalog_service.h"
#include "utils/channel_sort_mode.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class CatalogDatabase;
class CatalogSectionLoader;
class ParentalGuard;

// What the backend reads and calls; `fromApp` wires the application's
// services, tests hand in their own.
struct PhoneBackendSources {
    std::function<PlaylistDataPtr()> catalog;
    CatalogSectionLoader* loader = nullptr;
    PreparedCatalogService* prepared = nullptr;
    CatalogDatabase* database = nullptr;
    ParentalGuard* guard = nullptr;
    // Fires on every change of the app state (a `changed(QString)` signal).
    QObject* appState = nullptr;
    // The prepared store (true) or the database (false) for movies and
    // series; the loader's choice when unset.
    std::function<bool(CatalogSection)> usePrepared;
    std::function<QList<Channel>()> continueWatching;
    std::function<QList<Channel>()> recentLive;
    std::function<std::optional<qint64>(QString id)> vodPositionMs;
    std::function<std::optional<qint64>(QString id)> vodDurationMs;
    std::function<bool(const Channel&)> isFavourite;
    std::function<QCoro::Task<void>(Channel)> toggleFavourite;
    std::function<QCoro::Task<QList<Channel>>(int limit)> resolveFavourites;
    std::function<QCoro::Task<QList<Channel>>(QStringList urls, int limit)> resolveByUrls;
    // The content order and the two Arabic switches (the stored values when unset).
    std::optional<ChannelSortMode> order;
    std::optional<bool> hideArabic;
    std::optional<bool> seriesArabicFirst;

    static PhoneBackendSources fromApp(AppProvider* provider);
};

class ServicesPhoneBrowserBackend final : public PhoneBrowserBackend {
    Q_OBJECT
public:
    static constexpr int kSortLimit = 5000;
    static constexpr int kFilterSlice = 4000;
    static constexpr int kCountYieldEvery = 16384;
    static constexpr int kNamesYieldFrom = 2500;
    static constexpr int kFavouritesLimit = 200;

    explicit ServicesPhoneBrowserBackend(PhoneBackendSources sources, QObject* parent = nullptr);

    PhoneSectionState stateOf(ContentSection section, bool requested) override;
    bool requestLoad(ContentSection section, bool force = false) override;
    PhoneDataToken dataToken(ContentSection section) override;
    QCoro::Task<QStringList> categoryNames(ContentSection section) override;
    QCoro::Task<PhoneCounts> categoryCounts(ContentSection section) override;
    QCoro::Task<PhoneListingPtr> listing(ContentSection section, PhoneCat cat) override;
    QCoro::Task<QHash<QString, double>> progress(ContentSection section) override;
    MasterSearchController::Fetch masterFetch(ContentSection section) override;
    QCoro::Task<void> prepareSearch(ContentSection section) override;
    QCoro::Task<void> toggleFavourite(Channel channel) override;
    bool isFavourite(const Channel& channel) override;

    ChannelSortMode order() const { return _order; }
    bool hideArabic() const { return _hideArabic; }
    // The live source: the catalogue's live list, less Arabic items with hide-Arabic.
    const QList<Channel>& liveSource();
    // How many times the event loop was yielded to, and the longest stretch
    // of work between two yields in nanoseconds (benchmarks and tests).
    int yields() const { return _yields; }
    qint64 longestSliceNs() const { return _longestSliceNs; }
    void resetSlices() { _longestSliceNs = 0; _sliceClock.invalidate(); }

private:
    Q_SLOT void appStateChanged(const QString& tag);
    bool usePrepared(ContentSection section) const;
    ParentalGuard& guard() const;
    QCoro::Task<void> yieldOnce();
    QCoro::Task<PreparedCatalogService::ReaderPtr> readerFor(ContentSection section);
    QCoro::Task<void> applyHide(ContentSection section, PreparedCatalogService::ReaderPtr reader);
    QCoro::Task<QStringList> liveCategories();
    QCoro::Task<QList<Channel>> filterVisibleChunked(QList<Channel> list);
    // The live counts for the catalogue `data` whose live source has `length` items.
    void keepLiveCounts(const PlaylistDataPtr& data, qsizetype length, QHash<QString, int> counts, QStringList order);
    QCoro::Task<PhoneListingPtr> recent(ContentSection section);
    QCoro::Task<PhoneListingPtr> favourites(ContentSection section);
    QCoro::Task<PhoneListingPtr> vodCategory(ContentSection section, QString name);
    static QCoro::Task<std::optional<MasterPageResult>> masterRun(QPointer<ServicesPhoneBrowserBackend> self,
                                                                   ContentSection section, QString query, int offset,
                                                                   int pageSize, std::function<bool()> isStale);
    bool isSectionType(ContentSection section, const Channel& c) const;

    PhoneBackendSources _src;
    ChannelSortMode _order;
    bool _hideArabic;
    bool _seriesArabicFirst;
    PreparedCatalogService::ReaderPtr _hideAppliedReader;
    PreparedCatalogService::ReaderPtr _arabicFirstReader;
    bool _arabicFirstApplied = false;
    const PlaylistData* _liveCountsData = nullptr;
    PlaylistDataPtr _liveCountsHold;
    qsizetype _liveCountsLength = -1;
    QHash<QString, int> _liveCounts;
    QStringList _liveCountsOrder;
    std::unique_ptr<SqliteMasterSearchBackend> _sqliteSearch;
    int _yields = 0;
    qint64 _longestSliceNs = 0;
    QElapsedTimer _sliceClock;
};

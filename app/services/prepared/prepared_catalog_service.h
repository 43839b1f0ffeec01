#pragma once

#include "services/master_search.h"
#include "services/prepared/names_search.h"
#include "services/prepared/prepared_store_reader.h"
#include "utils/async_result.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

enum class ArabicFirstStatus { off, building, active, unavailable };

// What a names-index search worker gets (copies only).
struct _SearchJob {
    QString namesPath;
    QStringList tokens;
    int maxHits = 0;
    int category = -1;
    std::optional<QByteArray> mask;
    qint64 expectedCount = 0;
    qint64 expectedDataBytes = 0;
    bool hideArabic = false;
};

struct _SearchOutcome {
    std::shared_ptr<const SearchHits> hits; // none: no usable names index
    qint64 readMs = 0;
    qint64 scanMs = 0;
};

struct _HitsResult {
    MasterSearchState state = MasterSearchState::ok;
    std::shared_ptr<const SearchHits> hits;
    bool cached = false;
    bool backfilled = false;
    qint64 readMs = 0;
    qint64 scanMs = 0;
};

struct PreparedSearchOptions {
    QSet<QString> excludeCategories;
    bool hideArabic = false;
    std::function<bool()> isStale;
    QString lane = QStringLiteral("main");
    int maxHits = 1500;
    PreparedOrder order = PreparedOrder::az;
    bool waitForBackfill = true;
};

// The app's way to the prepared movies and series sections: one open reader
// per section tied to a catalogue generation, master search over the names
// index in workers with a small hits cache, names-index rebuilds, lookups by
// stream URL, and the sections' hide-Arabic and Arabic-first flags. Lives on
// the UI thread; files are read in one-shot workers.
class PreparedCatalogService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool backfilling READ backfilling NOTIFY backfillingChanged FINAL)
public:
    using ReaderPtr = std::shared_ptr<PreparedStoreReader>;

    using SearchOptions = PreparedSearchOptions;

    static constexpr int kHitsCacheEntries = 8;
    static constexpr qint64 kBackfillBlockMs = 300'000;
    static constexpr int kHideWaitMs = 2500;
    static constexpr int kArabicFirstWaitMs = 400;

    // `directory` empty: "prepared" under the no-backup directory, resolved
    // on first use.
    explicit PreparedCatalogService(QString directory = {}, QObject* parent = nullptr);
    ~PreparedCatalogService() override;

    static PreparedCatalogService& instance();
    // Installs a service for the process (tests); nullptr restores the default.
    static void installInstance(PreparedCatalogService* service);

    QString directory();
    QCoro::Task<QString> dirPath();
    QCoro::Task<std::optional<PreparedMeta>> metaOf(QString section);

    // The open reader for `generation`, or none when the section cannot be
    // opened. Calls for the generation of an open in progress share it.
    QCoro::Task<ReaderPtr> reader(QString section, int generation);
    // Drops the reader, the hits cache, the backfill block and the flags.
    void invalidate(const QString& section);
    // `invalidate`, then deletes the section's files.
    QCoro::Task<void> deleteSection(QString section);

    QCoro::Task<std::optional<MasterSearchPage>> searchSection(QString section, QString query, int limit, int offset,
                                                               int generation, SearchOptions options = {});
    QCoro::Task<bool> ensureNamesIndex(QString section, int generation);
    QCoro::Task<QVector<PreparedRecord>> recordsByStreamUrls(QString section, QStringList urls);

    // Hide-Arabic and Arabic-first flags of a prepared section.
    QCoro::Task<void> applyHideArabic(QString section, ReaderPtr reader, bool hide);
    QCoro::Task<ArabicFirstStatus> applyArabicFirst(QString section, ReaderPtr reader, bool on);
    static std::optional<QByteArray> arabicCategoryMask(const PreparedStoreReader& reader);

    void logCatalogOrder(const QString&) {}
    void logCatalogOrderM3u(const QString&) {}

    // While it answers true for a section, no names backfill starts there.
    void setSectionBusy(std::function<bool(const QString&)> busy) { _busy = std::move(busy); }
    bool backfilling() const { return _activeBackfills > 0; }
    int searchRuns() const { return _searchRuns; }
    int backfillRuns() const { return _backfillRuns; }
    // The waiting limits of the flag switches (tests).
    void setFlagWaitLimits(int hideMs, int arabicFirstMs)
    {
        _hideWaitMs = hideMs;
        _arabicFirstWaitMs = arabicFirstMs;
    }

    // "<count>|<dataBytes>": the data the flags and backfill failures belong to.
    static QString generationKey(const PreparedMeta& meta);
    static _SearchOutcome _runSearchWorker(const _SearchJob& job);

    // Cached state of a section (tests and diagnostics).
    int hitsCacheSize(const QString& section);
    bool hasReader(const QString& section);

signals:
    void backfillingChanged();

private:
    struct Slot {
        ReaderPtr reader;
        int readerGeneration = -1;
        std::shared_ptr<AsyncResult<ReaderPtr>> opening;
        int openingGeneration = -1;
        std::list<std::pair<QString, std::shared_ptr<const SearchHits>>> hits; // oldest first
        std::map<QString, std::unique_ptr<LatestWinsRunner>> runners;
        std::shared_ptr<AsyncResult<bool>> backfill;
        std::optional<std::pair<QString, qint64>> failedBackfill; // key, monotonic ms
        PreparedFlags arabicFlags;
        QString arabicFlagsKey;
        std::shared_ptr<AsyncResult<PreparedFlags>> arabicJob;
        QString arabicJobKey;
        PreparedFlags hideFlags;
        QString hideFlagsKey;
        std::shared_ptr<AsyncResult<PreparedFlags>> hideJob;
        QString hideJobKey;
    };
    using SlotPtr = std::shared_ptr<Slot>;
    enum class FlagKind { hide, arabicFirst };

    SlotPtr slotOf(const QString& section);
    bool sectionBusy(const QString& section) const { return _busy && _busy(section); }

    static QCoro::Task<void> runOpen(QPointer<PreparedCatalogService> self, SlotPtr slot, QString dir,
                                     QString section, int generation, std::shared_ptr<AsyncResult<ReaderPtr>> result);
    QCoro::Task<std::optional<_HitsResult>> getHits(SlotPtr slot, QString section, ReaderPtr reader, int generation,
                                                    QStringList tokens, int maxHits, std::optional<QByteArray> mask,
                                                    QString maskKey, bool providerOrdering, bool hideArabic,
                                                    QString lane, bool waitForBackfill);
    static QCoro::Task<_HitsResult> hitsJob(QPointer<PreparedCatalogService> self, SlotPtr slot, QString section,
                                            ReaderPtr reader, _SearchJob job, QString cacheKey,
                                            std::optional<QVector<quint32>> providerPosition, bool waitForBackfill,
                                            LatestWinsRunner::IsStale isStale);
    std::shared_ptr<AsyncResult<bool>> ensureNames(const SlotPtr& slot, const QString& section, const ReaderPtr& reader);
    static QCoro::Task<void> runBackfill(QPointer<PreparedCatalogService> self, SlotPtr slot, QString dir,
                                         QString section, ReaderPtr reader, std::shared_ptr<AsyncResult<bool>> result);
    std::shared_ptr<AsyncResult<PreparedFlags>> flagJob(FlagKind kind, const SlotPtr& slot, const QString& section,
                                                        const ReaderPtr& reader, const QString& key,
                                                        std::optional<QByteArray> mask);
    static QCoro::Task<void> runFlagJob(QPointer<PreparedCatalogService> self, FlagKind kind, SlotPtr slot,
                                        QString dir, QString section, ReaderPtr reader, QString key,
                                        std::optional<QByteArray> mask,
                                        std::shared_ptr<AsyncResult<PreparedFlags>> result);
    void backfillStarted();
    void backfillEnded();

    QString _dir;
    QHash<QString, SlotPtr> _slots;
    std::function<bool(const QString&)> _busy;
    int _activeBackfills = 0;
    int _searchRuns = 0;
    int _backfillRuns = 0;
    int _hideWaitMs = kHideWaitMs;
    int _arabicFirstWaitMs = kArabicFirstWaitMs;
};

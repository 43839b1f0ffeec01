#pragma once

#include "services/prepared/prepared_store.h"
#include "services/prepared/store_file.h"
#include "utils/async_mutex.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <QCoroTask>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

// The three display orders of a prepared section; the values are the order
// indexes used in cache keys.
enum class PreparedOrder { provider = 0, az = 1, za = 2 };

struct PreparedProviderOrder {
    QVector<quint32> providerPosition;       // per ordinal
    QVector<QVector<quint32>> byCategory;    // per category, ordinals by provider position
    // Index of `ordinal` in category `c`'s provider-order list, or -1.
    int positionInCategory(int c, qint64 ordinal) const;
};

struct PreparedEntry {
    quint32 ordinal = 0;
    PreparedRecord record;
};

// A parsed names index file.
struct NamesIndex {
    quint32 count = 0;
    QByteArray keys;           // " " + search key per ordinal
    QVector<quint32> ends;     // end offset (exclusive) of each key
    QVector<quint32> catOf;    // category of each ordinal, or 0xFFFFFFFF

    static std::optional<NamesIndex> parse(const QByteArray& bytes, qint64 expectedCount, qint64 dataSize);
    // The header check on the first 20 bytes and the file length.
    static bool headerMatches(const char* head, qint64 fileLength, qint64 expectedCount, qint64 dataSize);
};

// Flag sets are shared byte lists; a setter sees a change when it gets
// another list object.
using PreparedFlags = std::shared_ptr<const QByteArray>;

// The read-only view of one committed prepared section. Opened by `open`,
// used on the event loop; reads are serialised on one chain.
class PreparedStoreReader : public std::enable_shared_from_this<PreparedStoreReader> {
public:
    // None when the section is missing or any file fails its check.
    static QCoro::Task<std::shared_ptr<PreparedStoreReader>> open(QString storeDir, QString sectionKey);
    static std::shared_ptr<PreparedStoreReader> openSync(const QString& storeDir, const QString& sectionKey);
    static QCoro::Task<std::optional<PreparedMeta>> readMetaOnly(QString storeDir, QString sectionKey);
    static std::optional<PreparedMeta> readMetaSync(const QString& storeDir, const QString& sectionKey);

    ~PreparedStoreReader();

    // Marks the reader closed, waits for the read chain, closes the file.
    QCoro::Task<void> close();
    bool isClosed() const { return _closed; }

    // Records of the valid requested ordinals in request order (repeats
    // kept); unreadable ones are left out.
    QCoro::Task<QVector<PreparedRecord>> readOrdinals(QVector<qint64> ordinals, std::function<bool()> isStale = {});
    QCoro::Task<QVector<PreparedEntry>> _readEntriesRun(QVector<qint64> ordinals, std::function<bool()> isStale = {});

    static std::optional<PreparedRecord> decodeRecord(const char* payload, qsizetype length);

    const PreparedMeta& meta() const { return _meta; }
    qint64 count() const { return _meta.count; }
    const QVector<PreparedCategory>& categories() const { return _categories; }
    const std::optional<PreparedProviderOrder>& providerOrder() const { return _prov; }
    const QVector<quint64>& offsets() const { return _offsets; }

    int visibleCount(int category);
    void setHideFlags(PreparedFlags flags);
    void setArabicFlags(PreparedFlags flags);
    const PreparedFlags& hideFlags() const { return _hide; }
    const PreparedFlags& arabicFlags() const { return _arabic; }

    qint64 categoryOrdinalAt(int category, qint64 displayIndex, PreparedOrder order);
    qint64 categoryDisplayIndexOf(int category, qint64 ordinal, PreparedOrder order);

    // Entries of the partition cache (tests).
    int partitionCacheEntries() const { return int(_lru.size()); }

    static constexpr qint64 kSpanGap = 64 * 1024;
    static constexpr qint64 kSpanMax = 4 * 1024 * 1024;

private:
    PreparedStoreReader() = default;
    using Partition = std::optional<QVector<quint32>>;
    const Partition& partitioned(int category, PreparedOrder order);
    PreparedOrder effective(PreparedOrder o) const;
    void dropPartitions();

    PreparedMeta _meta;
    QVector<PreparedCategory> _categories;
    std::optional<PreparedProviderOrder> _prov;
    QVector<quint64> _offsets;
    StoreInFile _data;
    qint64 _dataLength = 0;
    bool _closed = false;
    AsyncMutex _chain;
    PreparedFlags _hide;
    PreparedFlags _arabic;
    std::optional<QVector<int>> _visible;
    struct CacheEntry {
        int key;
        Partition value;
    };
    std::list<CacheEntry> _lru; // most recent at the back
    std::unordered_map<int, std::list<CacheEntry>::iterator> _cacheIndex;
    qint64 _cacheTotal = 0;
};

// Parses a categories file for `recordCount` records; with an expected
// count, the stored count must equal it.
std::optional<QVector<PreparedCategory>> parsePreparedCategories(const QByteArray& bytes, qint64 recordCount,
                                                                 std::optional<qint64> expectedCount);
std::optional<PreparedProviderOrder> decodeProviderOrder(const QByteArray& bytes,
                                                         const QVector<PreparedCategory>& categories, qint64 n);
// Arabic-first order of `base` (read backwards when `reverse`): none unless
// some but not all of its ordinals are flagged.
std::optional<QVector<quint32>> partitionArabicFirst(const QVector<quint32>& base, const QByteArray& flags, bool reverse);

// Walks the data file sequentially; the visitor gets (ordinal, buffer,
// payload start, payload end) and answers whether to go on. Answers the
// number of records handed over; stops quietly on damage.
using PreparedRecordVisitor = std::function<bool(qint64 ordinal, const char* buffer, qsizetype start, qsizetype end)>;
qint64 scanPreparedRecords(const QString& dataPath, const PreparedRecordVisitor& visitor);
// Ordinals (ascending, first record per URL) of records carrying the URLs.
QVector<quint32> findPreparedOrdinalsByStreamUrls(const QString& dataPath, const QSet<QString>& urls);
// Rebuilds "<section>.names" from the data file; true when committed.
bool buildNamesIndexFromPrepared(const QString& storeDir, const QString& sectionKey, qint64 recordCount, qint64 dataSize);
// Test hook run by the backfill after its scan, before the second check.
extern std::function<void()> g_namesBackfillAfterScanHook;

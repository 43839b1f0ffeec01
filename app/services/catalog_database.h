#pragma once

// The catalogue database, catalog.db: live channels, radios and (for M3U
// sources) movies and series as rows, one sync-state row per section and a
// small key/value table.
//
// One database thread owns the connection. Every operation is handed to it
// in call order and answered as a QCoro::Task on the caller's event loop, so
// writes run one at a time in the order of the calls (a failed write does
// not hold up the next one), a move or reset of the file runs alone, and
// the UI loop never waits on SQLite. Long reads go page by page.

#include "models/channel.h"
#include "models/playlist_data.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class SerialExecutor;
class SqliteDb;
class CatalogConnection;

// The sync-state row of a written section.
struct CatalogSyncState {
    qint64 lastSyncMs = 0;
    QString contentHash;
    int count = 0;
    bool operator==(const CatalogSyncState&) const = default;
};

// One row of a name search.
struct CatalogSearchRow {
    // The row's category trimmed; "Uncategorized" when empty or absent.
    QString categoryName;
    Channel channel;
    int ord = 0;
};

struct CatalogSearchPage {
    bool hasMore = false;
    QList<CatalogSearchRow> rows;
};

// One entry of a section's category list.
struct CatalogCategory {
    int count = 0;
    QString name;
    bool operator==(const CatalogCategory&) const = default;
};

// Statement text (or a WHERE clause) with its positional arguments.
struct SqlQuery {
    QString sql;
    QVariantList args;
};

// The values of one `channels` row; a null string is stored as NULL.
struct ChannelRow {
    QString section;
    int ord = 0;
    QString id;
    QString name;
    QString streamUrl;
    QString logoUrl;
    QString groupTitle;
    QString type;
    // Part of the row only when withTvgId is true.
    bool withTvgId = false;
    QString tvgId;
};

// The category names a section stores, grouped by their trimmed form, so
// that a category view selects exactly the rows the category list counts.
class CategoryNames {
public:
    // From the distinct non-null stored values of `group_title`.
    static CategoryNames fromStored(const QStringList& stored);
    // Stored values whose trimmed form is `name`. For "Uncategorized": the
    // stored values that trim to "" or to "Uncategorized" (NULL aside).
    QStringList storedFor(const QString& name) const;

private:
    QHash<QString, QStringList> _byTrimmed;
};

class CatalogDatabase {
public:
    using DirectoryProvider = std::function<QCoro::Task<QString>()>;
    using CancelCheck = std::function<bool()>;

    // A database in `directory` (created when missing).
    explicit CatalogDatabase(QString directory);
    // A database in the directory `provider` answers on first use.
    explicit CatalogDatabase(DirectoryProvider provider);
    ~CatalogDatabase();
    CatalogDatabase(const CatalogDatabase&) = delete;
    CatalogDatabase& operator=(const CatalogDatabase&) = delete;

    // The process-wide database. Its directory comes from the provider set
    // with setInstanceDirectoryProvider, else the no-backup directory.
    static CatalogDatabase& instance();
    static void setInstanceDirectoryProvider(DirectoryProvider provider);
    // Installs a database for the process (tests); nullptr restores the default.
    static void installInstance(CatalogDatabase* db);

    static QString fileName() { return QStringLiteral("catalog.db"); }

    // ---- writes ----
    QCoro::Task<> replaceSection(QString section, QList<Channel> items);
    // Rewrites the section only when it differs from what is stored; true
    // when it wrote, false when it only stamped the sync time.
    QCoro::Task<bool> replaceSectionIfChanged(QString section, QList<Channel> items);
    // Sections of one catalogue (the live list and the radios of one load),
    // each stored as replaceSectionIfChanged does and in its own
    // transaction, in one turn of the queue; true when any was rewritten.
    // Until the last is stored the file says it holds part of a catalogue
    // (isWrittenWhole), so a start after an abrupt end in between loads
    // the catalogue again instead of keeping the part.
    QCoro::Task<bool> replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections);
    // The four sections and the metadata, written the same way.
    QCoro::Task<> replaceCatalog(PlaylistData data);
    QCoro::Task<> upsertCatalogIncremental(PlaylistData data);
    QCoro::Task<> setMetadata(QJsonObject metadata);
    QCoro::Task<> setMeta(QString key, QString value);

    // ---- reads ----
    QCoro::Task<std::optional<CatalogSyncState>> getSyncState(QString section);
    QCoro::Task<int> sectionCount(QString section);
    QCoro::Task<QList<Channel>> readSection(QString section);
    QCoro::Task<std::optional<PlaylistData>> readCatalog();
    // False when a write of several sections began and never ended, or
    // when live channels are stored without their radios.
    QCoro::Task<bool> isWrittenWhole();
    QCoro::Task<QJsonObject> readMetadata();
    QCoro::Task<bool> isEmpty();
    QCoro::Task<std::optional<QString>> getMeta(QString key);
    QCoro::Task<QList<Channel>> sectionPage(QString section, std::optional<QString> category, bool descending,
                                            bool hideArabic, int limit, int offset);
    QCoro::Task<int> sectionViewCount(QString section, std::optional<QString> category, bool hideArabic);
    // The item's 0-based index in the view; -1 on any failure.
    QCoro::Task<int> sectionPositionInCategory(QString section, std::optional<QString> category, int ord,
                                               bool hideArabic);
    QCoro::Task<CatalogSearchPage> sectionSearchPage(QString section, QStringList tokens,
                                                     QStringList excludeCategories, bool hideArabic, int limit,
                                                     int offset);
    QCoro::Task<QList<CatalogCategory>> sectionCategories(QString section, bool hideArabic = false);
    QCoro::Task<QList<Channel>> channelsByStreamUrls(QStringList streamUrls);

    // ---- the file ----
    // `isCancelled` is called on the database thread; read an atomic flag.
    QCoro::Task<bool> moveFileOut(QString destination, CancelCheck isCancelled);
    QCoro::Task<bool> moveFileIn(QString source, CancelCheck isCancelled);
    QCoro::Task<> clear();
    QCoro::Task<> clearAll();
    // Closes the handle and deletes the file with its sidecars; calls made
    // while one runs share it.
    QCoro::Task<> hardReset();

    // Runs `fn` on the database thread with the open connection (maintenance
    // and tests).
    QCoro::Task<> withConnection(std::function<void(SqliteDb&)> fn);
    // Runs on the database thread after each section of a write of several
    // is stored (tests: a throw there ends the write where it stands, as an
    // abrupt end of the process would).
    void setSectionStoredHook(std::function<void(const QString& section)> hook);
    // The bound of the VACUUM in clearAll (20 s unless changed).
    void setVacuumTimeoutMs(int ms);
    // The path of catalog.db once the directory is known (empty before).
    QString filePath() const { return _path; }

    // ---- rules, exposed for their callers and tests ----
    static constexpr int kPageRows = 5000;
    static constexpr int kUrlChunk = 256;
    static constexpr int kBoundExclusions = 400;
    static constexpr int kMetadataChars = 262144;

    static QString sectionHashSliced(const QList<Channel>& items, bool includeTvgId);
    // The stored text of the metadata: at most kMetadataChars, without the
    // category lists when they make it longer, "{}" when still too long.
    static QString metadataText(const QJsonObject& metadata);
    static ChannelRow channelRow(const QString& section, int ord, const Channel& item, bool withTvgId);
    // Adds the tvg_id column when missing; true when it is present.
    static bool ensureTvgIdColumn(SqliteDb& db);
    // The Arabic-name rule of the hide-Arabic view, as the SQL condition
    // applies it to a stored name.
    static bool isArabicName(const QString& name);
    static SqlQuery buildViewWhere(const QString& section, bool hideArabic, const CategoryNames& names,
                                   const std::optional<QString>& category = std::nullopt,
                                   const QStringList& excludeCategories = {}, const QStringList& tokens = {});
    static SqlQuery buildPositionSql(const QString& section, const std::optional<QString>& category, int ord,
                                     bool hideArabic, const CategoryNames& names);
    static SqlQuery buildSearchPageSql(const QString& section, const QStringList& tokens,
                                       const QStringList& excludeCategories, bool hideArabic, int limit,
                                       int offset, const CategoryNames& names);

private:
    QCoro::Task<> _ready();
    // Hands `job` to the database thread (after _ready() has run). Callers
    // name the future before awaiting it: g++ 12 mishandles a lambda
    // temporary that sits inside a co_await expression (double destruction).
    template <typename F>
    auto _submit(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>&, CatalogConnection&>>;
    // The sections (and the metadata, when given) in one turn of the queue
    // (CatalogConnection::writeSections); true when any was rewritten.
    QCoro::Task<bool> _writeSections(QList<std::pair<QString, QList<Channel>>> sections, bool onlyChanged,
                                     std::optional<QString> metadata);
    // The four sections of `data` and its metadata.
    QCoro::Task<bool> _writeCatalog(PlaylistData data, bool onlyChanged);

    std::unique_ptr<CatalogConnection> _core;
    std::unique_ptr<SerialExecutor> _executor;
    DirectoryProvider _provider;
    QString _path;
    bool _pathReady = false;
    std::optional<QFuture<void>> _resetRun;
};

// The clear job's database step: every row and the file's free pages
// (`clearAll`); when that fails, the file itself goes (`hardReset`) so no
// stream URL of the cleared catalogue stays behind.
QCoro::Task<void> clearCatalogDatabase(CatalogDatabase* db);

/*
 * Runs the section loader's store calls against the catalogue database. Both replace calls pass
 * through one wrapper that turns a database exception into the loader's own error type, while
 * reads are forwarded without it. A separate reader loads the whole stored catalogue into a
 * shared, read-only object.
 */
#include "services/catalog_section_store.h"

#include "services/catalog_database.h"

// Resolved at each call rather than in the constructor, so building a store with null does not yet
// touch the process-wide database.
CatalogDatabase& CatalogDatabaseSectionStore::db() { return _db ? *_db : CatalogDatabase::instance(); }

namespace {
// A write of the database whose failure reaches the loader as its own: the
// database keeps what it held before, and the error's own text says why (a
// full disk, a file that cannot be opened).
QCoro::Task<bool> saved(QCoro::Task<bool> write)
{
    bool changed = false;
    std::optional<SectionLoadError> failed;
    try {
        changed = co_await write;
    } catch (const std::exception& e) {
        // SectionLoadError does not derive from std::exception, so a handler for std::exception
        // alone would not catch what leaves here.
        failed = SectionLoadError{QStringLiteral("Could not save the catalogue: ") + QString::fromUtf8(e.what()),
                                  QStringLiteral("db")};
    }
    if (failed)
        throw *failed;
    co_return changed;
}
} // namespace

QCoro::Task<bool> CatalogDatabaseSectionStore::replaceSectionIfChanged(QString section, QList<Channel> items)
{
    auto write = saved(db().replaceSectionIfChanged(std::move(section), std::move(items)));
    co_return co_await write;
}

QCoro::Task<bool> CatalogDatabaseSectionStore::replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections)
{
    auto write = saved(db().replaceSectionsIfChanged(std::move(sections)));
    co_return co_await write;
}

QCoro::Task<bool> CatalogDatabaseSectionStore::writtenWhole()
{
    auto check = db().isWrittenWhole();
    co_return co_await check;
}

QCoro::Task<int> CatalogDatabaseSectionStore::sectionCount(QString section)
{
    co_return co_await db().sectionCount(std::move(section));
}

QCoro::Task<std::optional<qint64>> CatalogDatabaseSectionStore::lastSyncMs(QString section)
{
    const std::optional<CatalogSyncState> st = co_await db().getSyncState(std::move(section));
    // A time of zero or below counts as never synced, the same answer as having no state at all.
    if (!st || st->lastSyncMs <= 0)
        co_return std::nullopt;
    co_return st->lastSyncMs;
}

QCoro::Task<PlaylistDataPtr> readStoredCatalog(CatalogDatabase* db)
{
    CatalogDatabase& d = db ? *db : CatalogDatabase::instance();
    auto read = d.readCatalog();
    std::optional<PlaylistData> data = co_await read;
    if (!data)
        co_return PlaylistDataPtr();
    co_return std::make_shared<const PlaylistData>(std::move(*data));
}

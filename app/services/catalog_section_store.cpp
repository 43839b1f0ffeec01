#include "services/catalog_section_store.h"

#include "services/catalog_database.h"

CatalogDatabase& CatalogDatabaseSectionStore::db() { return _db ? *_db : CatalogDatabase::instance(); }

QCoro::Task<bool> CatalogDatabaseSectionStore::replaceSectionIfChanged(QString section, QList<Channel> items)
{
    bool changed = false;
    bool failed = false;
    try {
        auto write = db().replaceSectionIfChanged(std::move(section), std::move(items));
        changed = co_await write;
    } catch (const std::exception&) {
        failed = true; // the database keeps the previous section
    }
    if (failed)
        throw SectionLoadError{QStringLiteral("Could not save the catalogue"), QStringLiteral("db")};
    co_return changed;
}

QCoro::Task<int> CatalogDatabaseSectionStore::sectionCount(QString section)
{
    co_return co_await db().sectionCount(std::move(section));
}

QCoro::Task<std::optional<qint64>> CatalogDatabaseSectionStore::lastSyncMs(QString section)
{
    const std::optional<CatalogSyncState> st = co_await db().getSyncState(std::move(section));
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

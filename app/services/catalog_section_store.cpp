#include "services/catalog_section_store.h"

#include "services/catalog_database.h"

CatalogDatabase& CatalogDatabaseSectionStore::db() { return _db ? *_db : CatalogDatabase::instance(); }

namespace {
// The database keeps what it held before a failed write; the error's own
// text says why (a full disk, a file that cannot be opened).
SectionLoadError notSaved(const std::exception& e)
{
    return SectionLoadError{QStringLiteral("Could not save the catalogue: ") + QString::fromUtf8(e.what()),
                            QStringLiteral("db")};
}
} // namespace

QCoro::Task<bool> CatalogDatabaseSectionStore::replaceSectionIfChanged(QString section, QList<Channel> items)
{
    bool changed = false;
    std::optional<SectionLoadError> failed;
    try {
        auto write = db().replaceSectionIfChanged(std::move(section), std::move(items));
        changed = co_await write;
    } catch (const std::exception& e) {
        failed = notSaved(e);
    }
    if (failed)
        throw *failed;
    co_return changed;
}

QCoro::Task<bool> CatalogDatabaseSectionStore::replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections)
{
    bool changed = false;
    std::optional<SectionLoadError> failed;
    try {
        auto write = db().replaceSectionsIfChanged(std::move(sections));
        changed = co_await write;
    } catch (const std::exception& e) {
        failed = notSaved(e);
    }
    if (failed)
        throw *failed;
    co_return changed;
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

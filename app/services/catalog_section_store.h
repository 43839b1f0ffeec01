#pragma once

#include "services/catalog_section_loader.h"

class CatalogDatabase;

// The section loader's store over the catalogue database.
class CatalogDatabaseSectionStore : public SectionStore {
public:
    explicit CatalogDatabaseSectionStore(CatalogDatabase* db = nullptr) : _db(db) {}
    QCoro::Task<bool> replaceSectionIfChanged(QString section, QList<Channel> items) override;
    QCoro::Task<bool> replaceSectionsIfChanged(QList<std::pair<QString, QList<Channel>>> sections) override;
    QCoro::Task<bool> writtenWhole() override;
    QCoro::Task<int> sectionCount(QString section) override;
    QCoro::Task<std::optional<qint64>> lastSyncMs(QString section) override;

private:
    CatalogDatabase& db();
    CatalogDatabase* _db;
};

// The whole stored catalogue of `db` (null: the process-wide database), or
// null when nothing is stored.
QCoro::Task<PlaylistDataPtr> readStoredCatalog(CatalogDatabase* db = nullptr);

#pragma once

#include "services/catalog_section_loader.h"

#include <QString>

class SectionPreparer;

// Has the section loader prepare movies and series of Xtream sources with
// `preparer` into `storeDir` (empty: "prepared" under the no-backup dir,
// resolved on first use), and read a section's count and sync time from its
// meta file.
void attachPreparedStore(CatalogSectionLoader& loader, SectionPreparer& preparer, QString storeDir = {});

// The adapters themselves (free coroutines over copied arguments).
QCoro::Task<PreparedSectionInfo> prepareSectionForLoader(SectionPreparer* preparer, XtreamCredentials credentials,
                                                         bool force, std::function<void(QString, double)> progress,
                                                         std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)> stage,
                                                         QString storeDir, QString sectionKey);
QCoro::Task<std::optional<PreparedSectionInfo>> preparedSectionInfo(QString storeDir, QString sectionKey);
// The default store folder.
QString defaultPreparedStoreDir();

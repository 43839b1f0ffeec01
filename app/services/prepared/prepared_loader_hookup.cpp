/*
 * Connects a catalogue section loader to the preparer that writes the prepared store and to the
 * metadata read back from it. Attaching installs two callbacks: one runs a preparation, the other
 * looks up an earlier result. Both end in the same count and time summary, and both resolve an
 * empty directory only when called.
 */
#include "services/prepared/prepared_loader_hookup.h"

#include "services/app_paths.h"
#include "services/prepared/prepared_store_reader.h"
#include "services/prepared/section_preparer.h"

QString defaultPreparedStoreDir() { return AppPaths::instance().noBackupDir() + QStringLiteral("/prepared"); }

// Parameters are taken by value because the coroutine still needs them after it suspends; the
// preparer is a bare pointer and must stay alive until the task ends.
QCoro::Task<PreparedSectionInfo> prepareSectionForLoader(SectionPreparer* preparer, XtreamCredentials credentials,
                                                         bool force, std::function<void(QString, double)> progress,
                                                         std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)> stage,
                                                         QString storeDir, QString sectionKey)
{
    if (storeDir.isEmpty())
        storeDir = defaultPreparedStoreDir();
    SectionPreparer::ProgressFn onProgress;
    // An empty callback stays empty; wrapped in the lambda it would look set and throw
    // std::bad_function_call when called.
    if (progress)
        onProgress = [progress](const QString& text, double fraction) { progress(text, fraction); };
    const PreparedMeta meta = co_await preparer->prepare(credentials, force, onProgress, stage, storeDir, sectionKey);
    co_return PreparedSectionInfo{int(meta.count), meta.preparedAtMs};
}

QCoro::Task<std::optional<PreparedSectionInfo>> preparedSectionInfo(QString storeDir, QString sectionKey)
{
    if (storeDir.isEmpty())
        storeDir = defaultPreparedStoreDir();
    const auto meta = PreparedStoreReader::readMetaSync(storeDir, sectionKey);
    if (!meta)
        co_return std::nullopt;
    co_return PreparedSectionInfo{int(meta->count), meta->preparedAtMs};
}

void attachPreparedStore(CatalogSectionLoader& loader, SectionPreparer& preparer, QString storeDir)
{
    // The loader's callback keeps this pointer, so the preparer must outlive its use there.
    SectionPreparer* p = &preparer;
    loader.setPreparedDir(storeDir);
    loader.setPreparer([p](XtreamCredentials c, bool force, std::function<void(QString, double)> progress,
                           std::function<void(PrepareStage, std::optional<qint64>, std::optional<qint64>)> stage,
                           QString dir, QString key) {
        return prepareSectionForLoader(p, std::move(c), force, std::move(progress), std::move(stage), std::move(dir),
                                       std::move(key));
    });
    loader.setPreparedInfo([storeDir](QString key) { return preparedSectionInfo(storeDir, std::move(key)); });
}

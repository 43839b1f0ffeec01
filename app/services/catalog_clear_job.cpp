/*
 * Runs the registered clearing steps one after another in a fixed order and collects the names of
 * those that threw, so a failure does not stop the later ones. One static list drives both
 * registration and the run loop, and the context goes to each step by reference, so a step can
 * leave facts for the next. A separate helper deletes raw download files and reports leftovers by
 * throwing, as a step does.
 */
#include "services/catalog_clear_job.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

const QStringList& CatalogClearJob::stepOrder()
{
    static const QStringList order = {
        QStringLiteral("latch"),    QStringLiteral("readers"),  QStringLiteral("stash"),
        QStringLiteral("stash.drop"), QStringLiteral("prepared"), QStringLiteral("database"),
        QStringLiteral("cache"),    QStringLiteral("temp"),     QStringLiteral("epg"),
        QStringLiteral("catchup"),  QStringLiteral("reset"),
    };
    return order;
}

bool CatalogClearJob::setStep(const QString& name, StepFn fn)
{
    // The run loop walks stepOrder(), so a step under another name would be stored but not
    // reached.
    if (!stepOrder().contains(name))
        return false;
    if (fn)
        _steps.insert(name, std::move(fn));
    else
        _steps.remove(name);
    return true;
}

QCoro::Task<CatalogClearResult> CatalogClearJob::run(CatalogClearContext& context)
{
    CatalogClearResult result;
    for (const QString& name : stepOrder()) {
        if (name == QLatin1String("stash") && !context.switching)
            continue;
        if (name == QLatin1String("stash.drop") && context.switching)
            continue;
        const auto it = _steps.constFind(name);
        if (it == _steps.constEnd())
            continue;
        // A copy, so the callable outlives a setStep() made while the step is suspended.
        const StepFn fn = it.value();
        try {
            co_await fn(context);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[CatalogClear] step" << name << "failed:" << e.what();
            result.fail(name);
        } catch (...) {
            qWarning().noquote() << "[CatalogClear] step" << name << "failed";
            result.fail(name);
        }
    }
    qDebug().noquote() << "[CatalogClear] done" << (result.ok ? QStringLiteral("ok") : result.failedSteps.join(QLatin1Char(',')));
    co_return result;
}

void deleteRawDownloads(const QString& tempDir)
{
    if (tempDir.isEmpty())
        return;
    QDir dir(tempDir);
    if (!dir.exists())
        return;
    // Anchored at the start only: "olv_movies_raw.json" matches, "my_olv_movies_raw" does not.
    static const QRegularExpression raw(QStringLiteral("^olv_[a-z0-9]+_raw"));
    QStringList failed;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!raw.match(name).hasMatch())
            continue;
        if (!QFile::remove(dir.filePath(name)))
            failed << name;
    }
    // Thrown after the loop, so one stuck file does not keep the others on disk.
    if (!failed.isEmpty())
        throw std::runtime_error("temporary downloads not removed: " + failed.join(QStringLiteral(", ")).toStdString());
}

#pragma once

// The catalogue clear job: empties the downloaded channels, movies and
// series, the saved guide and the temporary download files, and keeps the
// playlist and login, favourites and history, PIN and settings. Used by
// "Clear catalogue" in the settings and by the playlist switch.
//
// Steps run in a fixed order; a part that is not present in this build
// registers no step and is skipped. A failing step is named in the result
// and the steps after it still run.

#include "models/catalog_clear_result.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

struct CatalogClearContext {
    // Set while a playlist switch runs: the current catalogue may be set
    // aside for `currentOwner` instead of being dropped.
    bool switching = false;
    std::optional<QString> currentOwner;
    std::optional<QString> incomingOwner;
    // Set by the "stash" step when the incoming playlist's catalogue was
    // set aside earlier and can be restored.
    bool incomingSetAside = false;
};

class CatalogClearJob {
public:
    // A step throws to report failure.
    using StepFn = std::function<QCoro::Task<void>(CatalogClearContext&)>;

    // The order every run keeps. "stash" runs only during a switch,
    // "stash.drop" only outside one.
    static const QStringList& stepOrder();

    // Registers (or replaces) the step `name`, which must be one of
    // `stepOrder()`.
    bool setStep(const QString& name, StepFn fn);
    bool hasStep(const QString& name) const { return _steps.contains(name); }

    QCoro::Task<CatalogClearResult> run(CatalogClearContext& context);

private:
    QHash<QString, StepFn> _steps;
};

// Deletes the raw section downloads ("olv_<section>_raw*") in `tempDir`.
// Throws when one of them cannot be removed.
void deleteRawDownloads(const QString& tempDir);

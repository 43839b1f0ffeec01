#pragma once

#include <QStringList>

// Outcome of the catalogue clear job: `ok` when every step succeeded,
// else the names of the steps that failed, in the order they ran.
struct CatalogClearResult {
    bool ok = true;
    QStringList failedSteps;

    void fail(const QString& step)
    {
        ok = false;
        failedSteps.append(step);
    }
    bool operator==(const CatalogClearResult&) const = default;
};

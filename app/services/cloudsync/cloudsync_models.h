#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One watch-history row pulled from the sync group.
struct SyncHistory {
    QString streamUrl;
    QString kind; // "movie", "series" or "live"
    QString name;
    std::optional<QString> logoUrl;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QDateTime watchedAt;
    std::optional<QString> token; // identity token
};

// True when a synced name is only the placeholder made for its URL: "?", or
// "#" followed by the last path segment of the URL without its extension,
// query and fragment.
bool syncNameIsFallback(const QString& name, const QString& streamUrl);

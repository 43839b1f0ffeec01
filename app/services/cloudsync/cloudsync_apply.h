#pragma once

// How pulled favourites merge into the local list: pending local
// operations win, an incremental pull only adds, a full pull replaces the
// list by the group's (keeping what only this device can hold), and a
// pulled spelling of a local favourite folds under the local URL.

#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/cloudsync_queue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

struct FavoritesMerge {
    QStringList favorites;
    // Local favourite URL → pulled URLs of the same signature.
    QHash<QString, QSet<QString>> spellings;
    // Local-only favourites that stay and are to be uploaded.
    QStringList seed;
    bool operator==(const FavoritesMerge&) const = default;
};

using SignatureIndex = QHash<QString, QString>;

FavoritesMerge mergeIncrementalFavorites(const QStringList& local, const SyncQueue& queue,
                                         const QList<SyncFavorite>& pulled, const std::optional<SignatureIndex>& index);
FavoritesMerge mergeFullFavorites(const QStringList& local, const SyncQueue& queue, const QList<SyncFavorite>& pulled,
                                  const std::optional<SignatureIndex>& index, bool keepLocal);
// The signature of each local URL → the first local URL with it; gives
// the event loop a turn after every 400 URLs.
QCoro::Task<SignatureIndex> localSignatureIndex(QStringList local);
// The pulled URLs that are no local favourite, in pulled order.
QStringList serverOnlyUrls(const QList<SyncFavorite>& pulled, const QSet<QString>& local);
// A URL that can never be synced: not empty, and longer than 2048
// characters or no valid stream URL.
bool neverSyncedUrl(const QString& url);

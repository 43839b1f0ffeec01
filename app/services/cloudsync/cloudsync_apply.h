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

#include <functional>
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

// `pulledSignatures`, when given, holds the signatures of pulled URLs
// computed beforehand (the merge computes those it lacks).
FavoritesMerge mergeIncrementalFavorites(const QStringList& local, const SyncQueue& queue,
                                         const QList<SyncFavorite>& pulled, const std::optional<SignatureIndex>& index,
                                         const QHash<QString, QString>* pulledSignatures = nullptr);
FavoritesMerge mergeFullFavorites(const QStringList& local, const SyncQueue& queue, const QList<SyncFavorite>& pulled,
                                  const std::optional<SignatureIndex>& index, bool keepLocal,
                                  const QHash<QString, QString>* pulledSignatures = nullptr);
// The signatures of the pulled URLs that are no local favourite (pulled URL
// → signature); gives the event loop a turn after every 400, so the merge
// that follows stays short.
QCoro::Task<QHash<QString, QString>> pulledSignatures(QList<SyncFavorite> pulled, QSet<QString> local);
// The signature of each local URL → the first local URL with it; gives
// the event loop a turn after every 400 URLs.
QCoro::Task<SignatureIndex> localSignatureIndex(QStringList local);
// The pulled URLs that are no local favourite, in pulled order.
QStringList serverOnlyUrls(const QList<SyncFavorite>& pulled, const QSet<QString>& local);
// A URL that can never be synced: not empty, and longer than 2048
// characters or no valid stream URL.
bool neverSyncedUrl(const QString& url);

// Which pulled history rows may reach the history merge: a queued or newer
// local change wins, finished titles stay finished, nothing watched before
// the last local clear comes back, and at most 30 rows per bucket (the
// newest) pass.
using HistoryBucketFn = std::function<QString(const SyncHistory&)>;
constexpr int kHistoryBucketCap = 30;

QList<SyncHistory> selectHistoryIncremental(const QList<SyncHistory>& pulled, const SyncQueue& queue,
                                            const QHash<QString, qint64>& stamps, std::optional<qint64> cutoffMs,
                                            const HistoryBucketFn& bucket);
QList<SyncHistory> selectHistoryFull(const QList<SyncHistory>& pulled, const SyncQueue& queue,
                                     std::optional<qint64> cutoffMs, const HistoryBucketFn& bucket);
// Rows in order; at most 30 in all without a bucket function, else at most
// 30 per bucket (a failing bucket function puts the row in "").
QList<SyncHistory> capHistory(const QList<SyncHistory>& rows, const HistoryBucketFn& bucket);

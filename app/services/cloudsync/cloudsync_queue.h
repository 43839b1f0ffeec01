#pragma once

#include "services/cloudsync/cloudsync_models.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// One local change waiting for the backend: a favourite or history upsert
// or delete. Only the members of its type are meaningful.
struct SyncOp {
    enum class Type { favUpsert, favDelete, histUpsert, histDelete };

    Type type = Type::favUpsert;
    qint64 seq = 0; // given by the queue when put
    SyncFavorite fav;   // favUpsert
    SyncHistory hist;   // histUpsert
    QString streamUrl;  // favDelete, histDelete
    QStringList aliases; // favDelete: further URLs deleted with it, no repeats

    static SyncOp favUpsert(SyncFavorite row);
    static SyncOp favDelete(QString url, QStringList aliases = {});
    static SyncOp histUpsert(SyncHistory row);
    static SyncOp histDelete(QString url);

    // "f:" or "h:" and the URL: one queued operation per key.
    QString key() const;
    // The persisted element: "t", the row's wire fields without a carried
    // token, then "idn" when the row has a token.
    QByteArray toJson() const;
    static const char* typeTag(Type type);
};

// The queue of local changes: one operation per family and URL (a newer
// one replaces the older whatever the kinds), oldest first, at most 500
// (upserts shed, history first; deletes are never dropped).
class SyncQueue {
public:
    static constexpr int kMax = 500;
    static constexpr int kPerKindInSnapshot = 100;

    void put(SyncOp op);
    // The operations of the next push, at most 100 of each kind; the queue
    // is left as it is.
    QList<SyncOp> takeSnapshotOps(std::optional<int> maxOps = std::nullopt) const;
    static PushBatch batchFor(const QList<SyncOp>& ops);
    // Removes each acknowledged operation unless a newer one replaced it.
    void ack(const QList<SyncOp>& ops);

    bool hasPendingFor(const QString& url) const;
    QStringList pendingDeleteUrls() const;
    QStringList pendingUpsertUrls() const;
    QList<SyncOp> ops() const;
    int size() const { return int(_ops.size()); }
    bool isEmpty() const { return _ops.empty(); }
    void clear();

    // {"v":1,"ops":[...]} oldest first.
    QByteArray encode() const;
    // Lenient: broken text gives an empty queue, broken elements are skipped.
    static SyncQueue decode(const QString& text);
    static SyncQueue fromJson(const QJsonValue& value);
    // Puts every operation of `text` behind those queued.
    void putAllFrom(const QString& text);

private:
    void enforceMax();
    void putAllOf(const QJsonObject& queue);

    std::map<qint64, SyncOp> _ops;   // by sequence number: the order of last put
    QHash<QString, qint64> _byKey;
    qint64 _seq = 0;
};

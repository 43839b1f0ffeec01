#pragma once

#include "services/cloudsync/title_identity.h"
#include "services/cw/cw_identity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// A JSON object written member by member in the order they are added
// (QJsonObject sorts its keys; the wire keeps a fixed order).
class WireObject {
public:
    WireObject& add(QStringView key, const QJsonValue& value);
    // `json` is a complete JSON value text.
    WireObject& addRaw(QStringView key, const QByteArray& json);
    // Appends every member of `objectText`, a JSON object text.
    WireObject& splice(const QByteArray& objectText);
    QByteArray text() const { return _text + '}'; }

private:
    void addKey(QStringView key);

    QByteArray _text = "{";
};

// One favourite row as it travels to and from the sync group.
struct SyncFavorite {
    QString streamUrl;
    QString kind; // "live", "movie", "series" or "radio"
    QString name;
    std::optional<QString> logoUrl;
    QDateTime addedAt;
    std::optional<QString> token; // identity token

    // A JSON object text with "stream_url", "kind", "name", "logo_url",
    // "added_at" in that order; with `carrier` the token rides in the logo
    // URL's fragment.
    QByteArray toWire(bool carrier, int maxWire = 1024) const;
};

// One watch-history row as it travels to and from the sync group.
struct SyncHistory {
    QString streamUrl;
    QString kind; // "movie", "series" or "live"
    QString name;
    std::optional<QString> logoUrl;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QDateTime watchedAt;
    std::optional<QString> token; // identity token

    // A JSON object text with "stream_url", "kind", "name", "logo_url",
    // "position_ms", "duration_ms", "watched_at" in that order.
    QByteArray toWire(bool carrier, int maxWire = 1024) const;
};

// The body of one push.
struct PushBatch {
    QList<SyncFavorite> favoritesUpsert;
    QStringList favoritesDelete;
    QList<SyncHistory> historyUpsert;
    QStringList historyDelete;

    int length() const
    {
        return int(favoritesUpsert.size() + favoritesDelete.size() + historyUpsert.size() + historyDelete.size());
    }
    bool isEmpty() const { return length() == 0; }
    // The members of the non-empty lists, in the order "favorites_upsert",
    // "favorites_delete", "history_upsert", "history_delete", written into
    // `out` after what it holds.
    void writeInto(class WireObject& out, bool carrier = true, int maxWire = 1024) const;
    // Those members as one JSON object text.
    QByteArray toJson(bool carrier = true, int maxWire = 1024) const;
};

// A device of the sync group.
struct SyncDevice {
    QString id;
    QString mac;
    QString name;     // cleaned, at most 120 characters
    QString platform; // lower case
    std::optional<QDateTime> lastSeenAt;
};

// The parsed pull reply.
struct PullResult {
    QList<SyncFavorite> favorites; // oldest first, at most 5000
    QList<SyncHistory> history;    // newest first, at most 200
    QList<SyncDevice> devices;
    QDateTime serverTime;
    int tokens = 0; // rows that carried an identity token, before the caps
    bool ok = false;

    static PullResult parseFailed();
};

struct PairStartResult {
    QString code;
    int expiresInSec = 300;
    QString syncGroupId;
};

struct PairClaimResult {
    QString syncGroupId;
};

// One continue-watching row of this device as sync sees it: the stored
// item, its position and duration in the scope that holds it (0 when none)
// and that scope's key ("" for the unscoped store).
struct LocalHistory {
    Channel channel;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QString scope;
    std::optional<CwExtras> extras; // the identity facts stored with the row

    std::optional<CwIdentity> identity() const { return CwIdentity::fromChannel(channel, extras); }
    bool operator==(const LocalHistory&) const = default;
};

// One pulled history row prepared for the continue-watching store.
struct RemoteHistoryEntry {
    QString url;
    QString id;
    QString kind; // "movie" or "series"
    QString name;
    std::optional<QString> logoUrl;
    std::optional<QString> groupTitle;
    std::optional<CwIdentity> cwIdentity;
    bool local = false;
    std::optional<QString> scopeKey;
    std::optional<TitleIdentity> identity;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    qint64 watchedAtMs = 0;
};

namespace syncwire {
constexpr int kMaxFavorites = 5000;
constexpr int kMaxHistory = 200;
constexpr int kMaxUrlChars = 2048;
constexpr int kMaxNameChars = 200;
constexpr int kMaxDeviceNameChars = 120;
constexpr qint64 kMaxPositionMs = 172800000;
constexpr int kWorkerParseChars = 65536;

// ISO-8601 in UTC with milliseconds.
QString iso(const QDateTime& time);
// A wire time converted to UTC; none when it does not parse.
std::optional<QDateTime> parseTime(const QJsonValue& value);
} // namespace syncwire

// Validates, bounds and normalises a pull reply; never throws.
PullResult parsePullBody(const QString& body);
// `parsePullBody`, on a worker for bodies over 65,536 characters.
QCoro::Task<PullResult> defaultPullParser(QString body);
QList<SyncDevice> parseDevices(const QJsonValue& value);

// True when a synced name is only the placeholder made for its URL: "?", or
// "#" followed by the last path segment of the URL without its extension,
// query and fragment.
bool syncNameIsFallback(const QString& name, const QString& streamUrl);

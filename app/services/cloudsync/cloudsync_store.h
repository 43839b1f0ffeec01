#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class Prefs;

// Whether identity tokens survive the backend.
enum class CarrierState { unknown, ok, off };

// The saved state of the identity-carrier negotiation.
struct CarrierRecord {
    CarrierState state = CarrierState::unknown;
    int cap = 1024; // 1024 or 480
    std::optional<qint64> offAtMs;
    std::optional<QString> version;

    bool isDefault() const { return state == CarrierState::unknown && cap == 1024 && !offAtMs && !version; }
    // {"s", "c", "t", "v"} in that order, "t" and "v" only when present.
    QByteArray toJson() const;
    static CarrierRecord fromJson(const QJsonValue& value);
    bool operator==(const CarrierRecord&) const = default;
};

// The typed layer over the sync engine's preferences keys: an empty or
// default value removes its key, and a missing, mistyped or broken value
// reads as the default. Reads see every write at once.
class CloudSyncStore {
public:
    static inline const QString kGroupId = QStringLiteral("cloudsync_group_id");
    static inline const QString kRejectedGid = QStringLiteral("cloudsync_rejected_gid");
    static inline const QString kSince = QStringLiteral("cloudsync_since");
    static inline const QString kQueue = QStringLiteral("cloudsync_queue_v1");
    static inline const QString kSeedPending = QStringLiteral("cloudsync_seed_pending");
    static inline const QString kAdoptedPending = QStringLiteral("cloudsync_adopted_pending");
    static inline const QString kHistTs = QStringLiteral("cloudsync_hist_ts_v1");
    static inline const QString kHistCutoff = QStringLiteral("cloudsync_hist_cutoff_v1");
    static inline const QString kCwWire = QStringLiteral("olvo_cw_wire_v1");
    static inline const QString kCarrier = QStringLiteral("cloudsync_carrier_v1");
    static inline const QString kClockOffset = QStringLiteral("cloudsync_clock_off_ms");
    static inline const QString kPairStarts = QStringLiteral("cloudsync_pair_starts");
    static inline const QString kPrivacyAck = QStringLiteral("cloudsync_privacy_ack_v1");
    static constexpr int kMaxHistTs = 60;

    explicit CloudSyncStore(Prefs& prefs) : _prefs(prefs) {}

    std::optional<QString> groupId() const;
    void setGroupId(const std::optional<QString>& id);
    std::optional<QString> rejectedGid() const;
    void setRejectedGid(const std::optional<QString>& id);
    std::optional<QDateTime> since() const;
    void setSince(const std::optional<QDateTime>& time);
    std::optional<QString> queueJson() const;
    void setQueueJson(const std::optional<QString>& text);
    bool seedPending() const;
    void setSeedPending(bool flag);
    bool adoptedPending() const;
    void setAdoptedPending(bool flag);
    QHash<QString, qint64> histTs() const;
    void setHistTs(const QHash<QString, qint64>& map);
    std::optional<qint64> histCutoffMs() const;
    void setHistCutoffMs(std::optional<qint64> ms);
    std::optional<QString> cwWireJson() const;
    void setCwWireJson(const std::optional<QString>& text);
    CarrierRecord carrier() const;
    void setCarrier(const CarrierRecord& record);
    qint64 clockOffsetMs() const;
    void setClockOffsetMs(qint64 ms);
    QList<qint64> pairStarts() const;
    void setPairStarts(const QList<qint64>& times);
    bool privacyAck() const;
    void setPrivacyAck();

    // The keys a fresh install clears (the group, the carrier, the clock
    // offset and the privacy notice stay).
    static QStringList freshInstallKeys();
    static void resetAfterFreshInstall(Prefs& prefs);
    // Registers the reset with the install guard.
    static void registerFreshInstallReset();

private:
    std::optional<QString> str(const QString& key) const;
    void setStr(const QString& key, const std::optional<QString>& value);

    Prefs& _prefs;
};


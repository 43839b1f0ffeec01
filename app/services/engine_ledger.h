#pragma once

// The device's memory of how the native engine failed: events per key in
// sliding windows of days, so a verdict comes on after repeated trouble and
// goes off by itself. Bound to the device and the build by a scope text and
// dropped when the scope differs; without a device key it stays empty.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

struct Media3LedgerRule {
    int windowDays;
    int threshold;
    bool distinctDetails;
    int graceDays;
};

class EngineLedger {
public:
    struct Event {
        int day;
        QString hash; // 4 hex digits
        bool operator==(const Event&) const = default;
    };
    using Events = QMap<QString, QList<Event>>;

    static QCoro::Task<void> load();
    static bool record(const QString& key, const QString& detail);
    static bool recordFallback(const QString& reason, const std::optional<QString>& mime, const QString& streamClass,
                               const QString& detail);
    static bool isEmpty();
    static bool avoidMedia3(bool live, bool uhd);
    static bool bridgeFlaky();
    static bool preferMedia3();
    static std::optional<QString> scopeOf(const std::optional<QString>& deviceKey);

    // Pure parts, for tests and for the day arithmetic of the prefs.
    static std::optional<Media3LedgerRule> ruleFor(const QString& key);
    static const QStringList& validKeys();
    static QString detailHash(const QString& detail);
    static QList<Event> retained(const QList<Event>& events, const Media3LedgerRule& rule, int today);
    static bool active(const QList<Event>& events, const Media3LedgerRule& rule, int today);
    static std::optional<Events> decode(const QString& stored, const QString& scope, int today);
    static QString encode(const Events& events, const QString& scope);

    static Events events();
    static void reset();
};

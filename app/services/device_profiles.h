#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "services/device_performance.h"

class HttpClient;
class Prefs;

// One remote rule: which devices it is for and the engine values it sets.
struct DeviceProfile {
    QString id;
    QString matchManufacturer; // compared without letter case
    QString matchModel;        // compared without letter case
    QString matchFp;           // compared exactly
    QString live;              // engine value for live ("" = not set)
    QString vod;               // engine value for films and episodes ("" = not set)
    bool operator==(const DeviceProfile&) const = default;

    bool matches(const DeviceProfileFacts& facts) const;
};

// The remote device-profile rules ("/player-profiles.json" on the web site):
// {"v": 1, "rules": [{"id", "match": {"manufacturer", "model", "fp"}, "live", "vod"}]}.
// The last good file is cached in the preferences; the first rule that
// matches this device is the selected profile.
class DeviceProfiles : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCacheKey = "device_profiles_v1";
    static constexpr int kRefreshDelayMs = 6000;
    using FactsProvider = std::function<std::optional<DeviceProfileFacts>()>;

    explicit DeviceProfiles(Prefs* prefs = nullptr, HttpClient* http = nullptr, FactsProvider facts = {},
                            QObject* parent = nullptr);
    static DeviceProfiles& instance();

    // The web site's origin ("https://host"); the rules file lives under it.
    void setWebOrigin(const QUrl& origin) { _origin = origin; }
    QUrl webOrigin() const { return _origin; }

    // Start-up step: reads the cached rules (a damaged cache is ignored).
    void loadCached();
    // Fetches the rules once `delayMs` from now (start-up: 6 s).
    void scheduleRefresh(int delayMs = kRefreshDelayMs);
    // Fetches the rules now; true when a valid file was taken. A failing or
    // malformed answer keeps the rules in use.
    QCoro::Task<bool> refresh();

    const QList<DeviceProfile>& rules() const { return _rules; }
    std::optional<DeviceProfile> selected() const;
    // `pref` unless it is "auto" and the selected rule sets the live (or VOD) value.
    QString effectivePref(const QString& pref, bool live) const;

    // Parses a rules file; none when it is not a valid one.
    static std::optional<QList<DeviceProfile>> parse(const QByteArray& json);

signals:
    void changed();

private:
    Prefs& prefs() const;
    HttpClient& http() const;

    Prefs* _prefs;
    HttpClient* _http;
    FactsProvider _facts;
    QUrl _origin;
    QList<DeviceProfile> _rules;
    bool _refreshing = false;
};

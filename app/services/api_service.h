#pragma once

#include "models/auth_status.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// Where the backend is and how its calls are bounded. `defaults()` takes the
// addresses and the key from the build's settings.
struct ApiSettings {
    QString baseUrl;   // the backend's origin, without a trailing "/"
    QString appKey;    // sent in the "apikey" header
    QString webOrigin; // the backend's web site (the playlist-management page)
    int connectTimeoutMs = 15000; // no answer within this bound fails the call
    int sendTimeoutMs = 15000;
    int receiveTimeoutMs = 20000; // no bytes within this bound after the answer began

    static ApiSettings defaults();
    // "<base>/functions/v1/<name>".
    QString functionUrl(const QString& name) const;
    // "<web origin>/manage-playlist".
    QString managePlaylistUrl() const;
};

// The backend's device-record call. Holds no state between calls: every call
// builds its own HTTP client from the settings.
class ApiService {
public:
    static ApiService& instance();

    // The settings in force: those set here, else the build's settings as
    // they stand now (start-up may install them after first use).
    ApiSettings settings() const { return _settings ? *_settings : ApiSettings::defaults(); }
    void setSettings(const std::optional<ApiSettings>& settings) { _settings = settings; }

    // The device record of device identity `mac`. Never fails: a failed
    // fetch gives the record with status "unknown" and a message.
    QCoro::Task<AuthStatus> authMac(QString mac);
    // POST of `body` to "auth-mac" and the record of its answer.
    QCoro::Task<AuthStatus> _postAuth(QJsonObject body);

    // The body as a JSON object; none for an empty text, another JSON value
    // or text that is not JSON.
    static std::optional<QJsonObject> _parseBodyMap(const QByteArray& data);

private:
    std::optional<ApiSettings> _settings;
};

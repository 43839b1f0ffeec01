#pragma once

// The backend's one-time device report ("device-info") that the start-up
// synchronisation sends.

#include "models/auth_status.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class HttpClient;
class Prefs;

class DeviceBackend {
public:
    // Marks that the device report was accepted; it is never sent again.
    static constexpr const char* kReportSentKey = "olvo_device_report_sent_v1";

    DeviceBackend(QString baseUrl, QString appKey, HttpClient* http = nullptr, Prefs* prefs = nullptr);

    // Sends `report` ({"mac", device facts, "app_version"}) once per
    // install; true when it was sent now or before.
    QCoro::Task<bool> sendDeviceReportOnce(QJsonObject report);

private:
    QString functionUrl(const QString& name) const;
    HttpClient& http() const;
    Prefs& prefs() const;

    QString _baseUrl;
    QString _appKey;
    HttpClient* _http;
    Prefs* _prefs;
};

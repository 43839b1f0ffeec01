#include "services/device_backend.h"

#include "core/build_settings.h"
#include "services/http_client.h"
#include "services/prefs.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUrl>

DeviceBackend::DeviceBackend(QString baseUrl, QString appKey, HttpClient* http, Prefs* prefs)
    : _baseUrl(std::move(baseUrl)), _appKey(std::move(appKey)), _http(http), _prefs(prefs)
{
    while (_baseUrl.endsWith(QLatin1Char('/')))
        _baseUrl.chop(1);
}

HttpClient& DeviceBackend::http() const { return _http ? *_http : HttpClient::instance(); }
Prefs& DeviceBackend::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }

QString DeviceBackend::functionUrl(const QString& name) const
{
    return BuildSettings::functionUrlOf(_baseUrl, name);
}

QCoro::Task<bool> DeviceBackend::sendDeviceReportOnce(QJsonObject report)
{
    if (prefs().getBool(QString::fromLatin1(kReportSentKey)).value_or(false))
        co_return true;
    if (_baseUrl.isEmpty())
        co_return false;
    HttpOptions o;
    o.connectTimeoutMs = 15000;
    o.receiveTimeoutMs = 20000;
    o.totalTimeoutMs = 40000;
    o.headers = {{"apikey", _appKey.toUtf8()}};
    const QByteArray payload = QJsonDocument(report).toJson(QJsonDocument::Compact);
    const QUrl url(functionUrl(QStringLiteral("device-info")));
    const HttpResponse r = co_await http().post(url, payload, "application/json", o);
    if (!r.ok()) {
        qDebug().noquote() << "[Backend] device-info failed:" << (r.timedOut ? QStringLiteral("timeout") : QString::number(r.status));
        co_return false;
    }
    prefs().setBool(QString::fromLatin1(kReportSentKey), true);
    co_return true;
}

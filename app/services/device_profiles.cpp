#include "services/device_profiles.h"

#include "services/http_client.h"
#include "services/prefs.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace {
constexpr int kMaxRules = 500;
constexpr qint64 kMaxFileBytes = 512 * 1024;

bool validEngineValue(const QString& v)
{
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    return re.match(v).hasMatch();
}
}

bool DeviceProfile::matches(const DeviceProfileFacts& f) const
{
    if (matchManufacturer.isEmpty() && matchModel.isEmpty() && matchFp.isEmpty())
        return false; // a rule for no device in particular matches none
    if (!matchManufacturer.isEmpty() && matchManufacturer.compare(f.manufacturer, Qt::CaseInsensitive) != 0)
        return false;
    if (!matchModel.isEmpty() && matchModel.compare(f.model, Qt::CaseInsensitive) != 0)
        return false;
    if (!matchFp.isEmpty() && matchFp != f.fp)
        return false;
    return true;
}

DeviceProfiles::DeviceProfiles(Prefs* prefs, HttpClient* http, FactsProvider facts, QObject* parent)
    : QObject(parent), _prefs(prefs), _http(http), _facts(std::move(facts))
{
}

DeviceProfiles& DeviceProfiles::instance()
{
    static DeviceProfiles* shared = new DeviceProfiles();
    return *shared;
}

Prefs& DeviceProfiles::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }
HttpClient& DeviceProfiles::http() const { return _http ? *_http : HttpClient::instance(); }

std::optional<QList<DeviceProfile>> DeviceProfiles::parse(const QByteArray& json)
{
    if (json.size() > kMaxFileBytes)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("v")).toInt(-1) != 1 || !root.value(QStringLiteral("rules")).isArray())
        return std::nullopt;
    QList<DeviceProfile> out;
    for (const QJsonValue& v : root.value(QStringLiteral("rules")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject r = v.toObject();
        const QJsonObject match = r.value(QStringLiteral("match")).toObject();
        DeviceProfile p;
        p.id = r.value(QStringLiteral("id")).toString().left(64);
        p.matchManufacturer = match.value(QStringLiteral("manufacturer")).toString().trimmed();
        p.matchModel = match.value(QStringLiteral("model")).toString().trimmed();
        p.matchFp = match.value(QStringLiteral("fp")).toString().trimmed();
        const QString live = r.value(QStringLiteral("live")).toString();
        const QString vod = r.value(QStringLiteral("vod")).toString();
        p.live = validEngineValue(live) ? live : QString();
        p.vod = validEngineValue(vod) ? vod : QString();
        out << p;
        if (out.size() >= kMaxRules)
            break;
    }
    return out;
}

void DeviceProfiles::loadCached()
{
    const QString cached = prefs().stringOr(QString::fromLatin1(kCacheKey), QString());
    if (cached.isEmpty())
        return;
    if (auto rules = parse(cached.toUtf8())) {
        _rules = *rules;
        emit changed();
    } else {
        qDebug() << "[DeviceProfiles] cached rules unreadable, ignored";
    }
}

void DeviceProfiles::scheduleRefresh(int delayMs)
{
    QTimer::singleShot(qMax(0, delayMs), this, [this] { refresh(); });
}

QCoro::Task<bool> DeviceProfiles::refresh()
{
    if (_refreshing || !_origin.isValid() || _origin.isEmpty())
        co_return false;
    _refreshing = true;
    QUrl url = _origin;
    url.setPath(QStringLiteral("/player-profiles.json"));
    HttpOptions o;
    o.connectTimeoutMs = 10000;
    o.receiveTimeoutMs = 10000;
    o.totalTimeoutMs = 20000;
    const HttpResponse r = co_await http().get(url, o);
    _refreshing = false;
    if (!r.ok()) {
        qDebug().noquote() << "[DeviceProfiles] refresh failed:" << httpErrorText(r.error, r.status);
        co_return false;
    }
    const auto rules = parse(r.body);
    if (!rules) {
        qDebug() << "[DeviceProfiles] rules file malformed, keeping the rules in use";
        co_return false;
    }
    prefs().setString(QString::fromLatin1(kCacheKey), QString::fromUtf8(r.body));
    if (*rules != _rules) {
        _rules = *rules;
        emit changed();
    }
    co_return true;
}

std::optional<DeviceProfile> DeviceProfiles::selected() const
{
    const std::optional<DeviceProfileFacts> facts = _facts ? _facts() : DevicePerformance::instance().profile();
    if (!facts)
        return std::nullopt;
    for (const DeviceProfile& p : _rules) {
        if (p.matches(*facts))
            return p;
    }
    return std::nullopt;
}

QString DeviceProfiles::effectivePref(const QString& pref, bool live) const
{
    if (pref != QLatin1String("auto"))
        return pref;
    const auto p = selected();
    if (!p)
        return pref;
    const QString v = live ? p->live : p->vod;
    return v.isEmpty() ? pref : v;
}

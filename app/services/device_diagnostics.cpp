#include "services/device_diagnostics.h"

#include "core/build_settings.h"
#include "services/crash/crash_reporter.h"
#include "services/device_performance.h"
#include "services/device_profiles.h"
#include "services/http_client.h"
#include "services/prefs.h"
#include "utils/app_version_label.h"
#include "utils/clock.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWindow>

DeviceDiagnostics& DeviceDiagnostics::instance()
{
    static DeviceDiagnostics d;
    return d;
}

DeviceDiagnostics::DeviceDiagnostics()
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { QCoro::connect(flush(), this, [](bool) {}); });
}

QString DeviceDiagnostics::clean(const QString& text)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9:._\\-]{1,40}$"));
    return token.match(text).hasMatch() ? text : QStringLiteral("-");
}

void DeviceDiagnostics::noteRoute(const QString& engine, bool live, const QString& reason)
{
    const QString route = clean(engine) + u'/' + clean(reason);
    if (live)
        _liveRoute = route;
    else
        _vodRoute = route;
}

void DeviceDiagnostics::noteFallback(const QString& reason)
{
    ++_fallbacks;
    _lastFallback = clean(reason);
    scheduleFlush();
}

void DeviceDiagnostics::noteCatalog(const QString& code)
{
    _catalogCode = clean(code);
    scheduleFlush();
}

void DeviceDiagnostics::scheduleStartSnapshot() { arm(kStartDelayMs); }

void DeviceDiagnostics::scheduleFlush()
{
    if (_flushHook)
        _flushHook();
    else
        arm(kFlushDelayMs);
}

void DeviceDiagnostics::arm(int ms)
{
    _timer.stop();
    _timer.start(ms);
}

std::optional<int> DeviceDiagnostics::pendingFlushMs() const
{
    if (!_timer.isActive())
        return std::nullopt;
    return _timer.interval();
}

QString DeviceDiagnostics::compose(std::optional<QSize> screen) const
{
    QStringList f;
    f << QStringLiteral("v=") + clean(app_version_label::appVersion());
    f << QStringLiteral("e=l:") + _liveRoute + QStringLiteral(",v:") + _vodRoute;
    f << QStringLiteral("r=copy");
    const bool matched = _deps.profileMatched ? _deps.profileMatched() : DeviceProfiles::instance().selected().has_value();
    f << QStringLiteral("pf=") + (matched ? QStringLiteral("1") : QStringLiteral("0"));
    if (screen)
        f << QStringLiteral("res=%1x%2").arg(screen->width()).arg(screen->height());
    QString tier = _deps.tier ? _deps.tier() : QString();
    if (tier.isEmpty()) {
        static const char* const names[] = {"low", "mid", "high"};
        tier = QString::fromLatin1(names[int(DevicePerformance::instance().tier())]);
    }
    f << QStringLiteral("ram=") + tier;
    if (_fallbacks > 0)
        f << QStringLiteral("fb=%1/%2").arg(_fallbacks).arg(_lastFallback);
    if (_catalogCode)
        f << QStringLiteral("c=") + *_catalogCode;
    return f.join(QLatin1Char(';')).left(kMaxLine);
}

namespace {
std::optional<QSize> firstViewSize()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty())
        return std::nullopt;
    QWindow* w = windows.first();
    const double dpr = w->devicePixelRatio();
    return QSize(int(std::lround(w->width() * dpr)), int(std::lround(w->height() * dpr)));
}

QString dayOf(qint64 ms)
{
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}
} // namespace

QCoro::Task<bool> DeviceDiagnostics::flush()
{
    if (_busy)
        co_return false;
    _busy = true;
    struct Clear {
        bool* flag;
        ~Clear() { *flag = false; }
    } clear{&_busy};
    bool ok = false;
    int status = 0;
    QString line;
    try {
        CrashReporter& crash = _deps.crash ? *_deps.crash : CrashReporter::instance();
        if (crash.setting() == CrashReporter::Setting::off)
            co_return false;
        Prefs& prefs = _deps.prefs ? *_deps.prefs : Prefs::instance();
        const QString mac = prefs.stringOr(QStringLiteral("mac_address"), QString()).trimmed();
        if (mac.isEmpty())
            co_return false;
        line = compose(_deps.screen ? _deps.screen() : firstViewSize());
        const qint64 now = Clock::instance().nowMs();
        const QString day = dayOf(now);
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha1).toHex());
        int count = 0;
        const QStringList rec = prefs.stringOr(QString::fromLatin1(kSentKey), QString()).split(QLatin1Char('|'));
        if (rec.size() == 4) {
            if (rec[0] == digest)
                co_return false;
            const qint64 last = rec[1].toLongLong();
            if (last <= now && now - last < kMinGapMs)
                co_return false;
            count = rec[2] == day ? rec[3].toInt() : 0;
        }
        if (count >= kMaxPerDay)
            co_return false;
        auto posting = post(mac, line);
        const std::optional<int> answer = co_await posting;
        status = answer.value_or(0);
        ok = status == 200;
        if (ok)
            prefs.setString(QString::fromLatin1(kSentKey), QStringLiteral("%1|%2|%3|%4").arg(digest).arg(now).arg(day).arg(count + 1));
    } catch (...) {
        ok = false;
    }
    qDebug().noquote() << "[Diag] sent" << ok << status << line.size();
    co_return ok;
}

QCoro::Task<std::optional<int>> DeviceDiagnostics::post(QString mac, QString line)
{
    const BuildSettings& s = BuildSettings::instance();
    const QUrl url = _deps.endpoint ? _deps.endpoint() : QUrl(s.functionUrl(QStringLiteral("device-info")));
    const QString key = _deps.appKey ? _deps.appKey() : s.backendAppKey;
    QJsonObject body;
    body.insert(QStringLiteral("mac"), mac);
    body.insert(QStringLiteral("diag"), line);
    HttpOptions o;
    o.connectTimeoutMs = kTimeoutMs;
    o.receiveTimeoutMs = kTimeoutMs;
    o.totalTimeoutMs = 3 * kTimeoutMs;
    o.maxRedirects = 0;
    o.headers = {{"apikey", key.toUtf8()}};
    HttpClient& http = _deps.http ? *_deps.http : HttpClient::instance();
    auto sent = http.post(url, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", o);
    const HttpResponse r = co_await sent;
    if (r.status <= 0)
        co_return std::nullopt;
    co_return r.status;
}

void DeviceDiagnostics::reset()
{
    _liveRoute = QStringLiteral("-");
    _vodRoute = QStringLiteral("-");
    _fallbacks = 0;
    _lastFallback = QStringLiteral("-");
    _catalogCode.reset();
    _busy = false;
    _timer.stop();
    _flushHook = {};
    _deps = {};
}

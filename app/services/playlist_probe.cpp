#include "services/playlist_probe.h"

#include "services/http_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {
constexpr int kProbeMs = 10000;

HttpOptions probeOptions()
{
    HttpOptions o;
    o.connectTimeoutMs = kProbeMs;
    o.receiveTimeoutMs = kProbeMs;
    o.totalTimeoutMs = kProbeMs;
    return o;
}

bool transportFailed(const HttpResponse& r)
{
    return r.timedOut || r.status == 0;
}

QCoro::Task<PlaylistProbeVerdict> probeXtream(PlaylistEntry e, HttpClient* http)
{
    QString base = e.xtreamUrl.value_or(e.url).trimmed();
    if (!base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/player_api.php"));
    if (!url.isValid() || url.host().isEmpty())
        co_return PlaylistProbeVerdict::invalid;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("username"), QString::fromUtf8(QUrl::toPercentEncoding(e.username.value_or(QString()))));
    q.addQueryItem(QStringLiteral("password"), QString::fromUtf8(QUrl::toPercentEncoding(e.password.value_or(QString()))));
    url.setQuery(q);
    const HttpResponse r = co_await http->get(url, probeOptions());
    if (transportFailed(r))
        co_return PlaylistProbeVerdict::unreachable;
    if (r.status == 401 || r.status == 403)
        co_return PlaylistProbeVerdict::invalid;
    if (!r.ok())
        co_return PlaylistProbeVerdict::rejected;
    const QJsonObject info = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("user_info")).toObject();
    const QJsonValue auth = info.value(QStringLiteral("auth"));
    if ((auth.isDouble() && auth.toInt() == 0) || (auth.isString() && auth.toString() == QLatin1String("0")))
        co_return PlaylistProbeVerdict::invalid;
    const QString status = info.value(QStringLiteral("status")).toString().trimmed().toLower();
    if (status == QLatin1String("expired") || status == QLatin1String("banned") || status == QLatin1String("disabled"))
        co_return PlaylistProbeVerdict::rejected;
    co_return PlaylistProbeVerdict::ok;
}

QCoro::Task<PlaylistProbeVerdict> probeM3u(PlaylistEntry e, HttpClient* http)
{
    const QUrl url(e.url.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        co_return PlaylistProbeVerdict::invalid;
    HttpOptions o = probeOptions();
    o.headers = {{"Range", "bytes=0-4095"}};
    const HttpResponse r = co_await http->get(url, o);
    if (transportFailed(r))
        co_return PlaylistProbeVerdict::unreachable;
    if (r.status == 401 || r.status == 403 || r.status == 404)
        co_return PlaylistProbeVerdict::rejected;
    if (!r.ok())
        co_return PlaylistProbeVerdict::unreachable;
    const QByteArray head = r.body.left(4096);
    QByteArray first;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty()) {
            first = t;
            break;
        }
    }
    if (first.startsWith("\xEF\xBB\xBF"))
        first = first.mid(3);
    if (!first.startsWith("#EXTM3U") && !head.contains("#EXTINF"))
        co_return PlaylistProbeVerdict::invalid;
    co_return PlaylistProbeVerdict::ok;
}
} // namespace

QCoro::Task<PlaylistProbeVerdict> probePlaylistEntry(PlaylistEntry entry, HttpClient* http)
{
    HttpClient* client = http ? http : &HttpClient::instance();
    if (entry.type == PlaylistType::xtream) {
        const PlaylistProbeVerdict v = co_await probeXtream(std::move(entry), client);
        co_return v;
    }
    const PlaylistProbeVerdict v = co_await probeM3u(std::move(entry), client);
    co_return v;
}

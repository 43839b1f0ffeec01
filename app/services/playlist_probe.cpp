/*
 * Asks a playlist's source for a small answer and sorts it into ok, rejected or unreachable. probe
 * first turns the entry into a device record, so that PlaylistService decides whether it holds a
 * provider login; it then goes to the account endpoints or reads the start of the M3U file.
 * Nothing is stored between calls.
 */
#include "services/playlist_probe.h"

#include "services/playlist_service.h"
#include "services/xtream_client.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
ProbeResult result(ProbeOutcome o, bool invalid = false) { return ProbeResult{o, invalid}; }

// Every probe request gives up after the same time, in every phase.
HttpOptions probeOptions(int timeoutMs)
{
    HttpOptions o;
    o.connectTimeoutMs = timeoutMs;
    o.receiveTimeoutMs = timeoutMs;
    o.totalTimeoutMs = timeoutMs;
    return o;
}
}

QCoro::Task<ProbeResult> PlaylistProbe::probe(PlaylistEntry entry)
{
    AuthStatus record;
    record.status = QStringLiteral("ok");
    record.playlistUrl = entry.url;
    if (entry.type == PlaylistType::xtream) {
        record.xtreamUrl = entry.xtreamUrl.value_or(entry.url);
        record.xtreamUsername = entry.username;
        record.xtreamPassword = entry.password;
    }
    // A plain playlist entry can yield a login too, when its URL carries a user name and password;
    // it is then probed as an account and not as a file.
    const std::optional<XtreamCredentials> creds = PlaylistService::xtreamCredsFor(record);
    if (creds)
        co_return co_await probeXtream(creds->baseUrl, creds->username, creds->password);
    if (entry.type == PlaylistType::xtream)
        co_return result(ProbeOutcome::rejected, true); // a provider login without its details
    co_return co_await probeM3u(entry.url);
}

QCoro::Task<ProbeResult> PlaylistProbe::probeXtream(QString base, QString user, QString pass)
{
    XtreamClient client(base, user, pass, _http);
    HttpClient* http = _http ? _http : &HttpClient::instance();
    const HttpOptions o = probeOptions(_timeoutMs);
    for (const QString& endpoint : XtreamClient::kEndpoints) {
        const HttpResponse r = co_await http->get(client.apiUrl(endpoint, QString()), o);
        if (r.status == 401 || r.status == 403)
            co_return result(ProbeOutcome::rejected, true);
        // This endpoint is not offered here, so the next is tried. Other failures end the loop at
        // once, which spares a dead server the remaining requests.
        if (r.status == 404 || r.status == 405)
            continue;
        if (!r.ok())
            co_return result(ProbeOutcome::unreachable);
        const QJsonObject user_info = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("user_info")).toObject();
        // A success answer without account data, such as an HTML page, says nothing about the
        // login.
        if (user_info.isEmpty())
            continue;
        const QJsonValue auth = user_info.value(QStringLiteral("auth"));
        // The flag may come as the number 0 or the text "0". A missing flag does not count as a
        // refusal.
        if ((auth.isDouble() && auth.toInt() == 0) || auth.toString() == QLatin1String("0"))
            co_return result(ProbeOutcome::rejected, true);
        const QString status = user_info.value(QStringLiteral("status")).toString().trimmed().toLower();
        // The login itself was accepted, so these are rejected without the invalid mark.
        if (status == QLatin1String("expired") || status == QLatin1String("banned") || status == QLatin1String("disabled"))
            co_return result(ProbeOutcome::rejected);
        co_return result(ProbeOutcome::ok);
    }
    co_return result(ProbeOutcome::unreachable);
}

QCoro::Task<ProbeResult> PlaylistProbe::probeM3u(QString url)
{
    if (!XtreamClient::isValidStreamUrl(url))
        co_return result(ProbeOutcome::rejected, true);
    HttpClient* http = _http ? _http : &HttpClient::instance();
    HttpOptions o = probeOptions(_timeoutMs);
    o.headers = {{"Range", "bytes=0-4095"}};
    const HttpResponse r = co_await http->get(QUrl(url.trimmed()), o);
    if (r.status == 401 || r.status == 403 || r.status == 404)
        co_return result(ProbeOutcome::rejected);
    if (!r.ok())
        co_return result(ProbeOutcome::unreachable);
    // A server may ignore the Range header and send the whole file, so the cut is repeated here.
    QByteArray head = r.body.left(4096);
    // trimmed() does not strip a UTF-8 byte order mark, which would hide the "#EXTM3U" at the
    // start.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QByteArray first = head.trimmed().left(7).toUpper();
    if (first != "#EXTM3U" && !head.contains("#EXTINF"))
        co_return result(ProbeOutcome::rejected, true);
    co_return result(ProbeOutcome::ok);
}

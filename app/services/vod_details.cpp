/*
 * Fetches a film's details from its provider and keeps them in memory. The stream URL is taken
 * apart into server, login and film id, and the server and id form the cache key. A lookup tries
 * the cache, then the recent failures, and then sends the request. An answer with at least one
 * filled field is cached, while all else is noted as a failure with its time.
 */
#include "services/vod_details.h"

#include "services/xtream_catalog.h"
#include "utils/clock.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

VodDetails VodDetails::fromInfo(const QJsonObject& info)
{
    // Gives the first key whose text is not empty, so the order in each list is the order of
    // preference. An empty "plot" therefore still lets "description" through.
    auto pick = [&info](std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            const QString v = xtreamText(info.value(QLatin1String(k)));
            if (!v.isEmpty())
                return v;
        }
        return QString();
    };
    VodDetails d;
    d.plot = pick({"plot", "description"});
    d.genre = pick({"genre"});
    d.cast = pick({"cast", "actors"});
    d.director = pick({"director"});
    const QString date = pick({"releasedate", "release_date", "year"});
    // Takes the first four digits that begin with 19 or 20, so "2019-05-03" and "03.05.2019" both
    // give "2019". Without a match the year stays empty.
    static const QRegularExpression year(QStringLiteral("(?:19|20)[0-9]{2}"));
    d.year = year.match(date).captured(0);
    d.rating = pick({"rating"});
    d.runtime = pick({"duration", "runtime", "episode_run_time"});
    return d;
}

std::optional<ProviderMovieUrl> ProviderMovieUrl::parse(const QString& url)
{
    const QUrl u(url.trimmed());
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^(.*)/movie/([^/]+)/([^/]+)/([0-9]+)(?:\\.[A-Za-z0-9]+)?$"));
    // The path is matched while still percent-encoded, so an encoded slash (%2F) in a user name or
    // password does not split it. The two parts are decoded after the match.
    const QRegularExpressionMatch m = form.match(u.path(QUrl::FullyEncoded));
    if (!m.hasMatch())
        return std::nullopt;
    QString base = u.scheme() + QStringLiteral("://") + u.host();
    // port() is -1 when the URL names none, and then nothing is added.
    if (u.port() > 0)
        base += QLatin1Char(':') + QString::number(u.port());
    base += m.captured(1);
    return ProviderMovieUrl{base, QUrl::fromPercentEncoding(m.captured(2).toUtf8()),
                            QUrl::fromPercentEncoding(m.captured(3).toUtf8()), m.captured(4)};
}

VodDetailsService& VodDetailsService::instance()
{
    static VodDetailsService shared;
    return shared;
}

// Both parameters are taken by value, since the coroutine may still run after the caller's own
// objects are gone.
QCoro::Task<std::optional<VodDetails>> VodDetailsService::lookup(Channel movie, std::optional<XtreamCredentials> creds)
{
    const std::optional<ProviderMovieUrl> parsed = ProviderMovieUrl::parse(movie.streamUrl);
    if (!parsed)
        co_return std::nullopt;
    QString base = parsed->base;
    if (creds && creds->username == parsed->username && creds->password == parsed->password)
        base = creds->baseUrl;
    // The key is built after the server has been chosen, so answers from two servers for the same
    // id stay apart.
    const QString key = base + QLatin1Char('|') + parsed->streamId;
    if (auto it = _cache.constFind(key); it != _cache.cend())
        co_return *it;
    const qint64 now = Clock::instance().nowMs();
    // A failure noted at 1000 ms blocks new requests up to 30999 ms; from 31000 ms on the provider
    // is asked again.
    if (auto it = _failedAt.constFind(key); it != _failedAt.cend() && now - *it < kNegativeMs)
        co_return std::nullopt;

    XtreamClient client(base, parsed->username, parsed->password, _http);
    HttpClient* http = _http ? _http : &HttpClient::instance();
    HttpOptions o;
    o.connectTimeoutMs = 6000;
    o.receiveTimeoutMs = 6000;
    o.totalTimeoutMs = 6000;
    QList<QPair<QString, QString>> extra;
    extra.append({QString::fromLatin1("vod_id"), parsed->streamId});
    const HttpResponse r = co_await http->get(client.apiUrl(XtreamClient::kEndpoints.first(), QString::fromLatin1("get_vod_info"), extra), o);
    VodDetails details;
    // Broken JSON or a missing "info" gives an empty object and so empty details, which puts it on
    // the same failure path as an HTTP error.
    if (r.ok())
        details = VodDetails::fromInfo(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("info")).toObject());
    if (details.isEmpty()) {
        // The clock is read again because the request took time, so the wait counts from the
        // failure itself.
        _failedAt.insert(key, Clock::instance().nowMs());
        co_return std::nullopt;
    }
    _failedAt.remove(key);
    _cache.insert(key, details);
    _order.append(key);
    // The oldest stored key goes first. A cache hit returns earlier and does not move its key, so
    // reading an entry does not keep it longer.
    while (_order.size() > kMaxEntries)
        _cache.remove(_order.takeFirst());
    co_return details;
}

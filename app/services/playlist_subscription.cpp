/*
 * Finds out how long a provider login is still valid and turns the answer into display texts.
 * SubAccount normalises a login and gives it a key; PlaylistSubscriptionService::check looks that
 * key up in the cache, the recent failures and the running requests before _run asks the server.
 * _run alone writes both lists, under one deadline for all endpoints, and _parse reads the JSON.
 * SubscriptionText picks localisation keys from the parsed result, and PlaylistStatusInfo joins
 * them with a tone colour.
 */
#include "services/playlist_subscription.h"

#include "l10n/app_localizations.h"
#include "services/playlist_service.h"
#include "utils/clock.h"
#include "core/shared_flight.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoroSignal>

#include <cmath>
#include <exception>

// ---------------------------------------------------------------- account

namespace {

// One server in two forms: `server` with the scheme for requests, `hostPort` without it for the
// account key.
struct ServerParts {
    QString server;
    QString hostPort;
};

std::optional<ServerParts> parseServer(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A bare host such as "tv:8080" would otherwise have its host read as a scheme.
    if (!t.contains(QStringLiteral("://")))
        t = QStringLiteral("http://") + t;
    const QUrl u(t, QUrl::StrictMode);
    if (!u.isValid())
        return std::nullopt;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    QString host = u.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    // QUrl::host() gives an IPv6 address without brackets; without them its colons would run into
    // the port.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = u.port();
    const QString portPart = (port <= 0 || port == 80 || port == 443) ? QString() : QLatin1Char(':') + QString::number(port);
    return ServerParts{scheme + QStringLiteral("://") + host + portPart, host + portPart};
}

} // namespace

std::optional<SubAccount> SubAccount::tryCreate(const QString& server, const QString& username, const QString& password)
{
    const QString user = username.trimmed();
    const QString pass = password.trimmed();
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;
    const auto parts = parseServer(server);
    if (!parts)
        return std::nullopt;
    // The key holds host, port and user name but not the scheme, so the http and https forms of
    // one server share their entries. The host was lowered before, while the user name keeps its
    // case.
    return SubAccount{parts->server, user, pass, parts->hostPort + QLatin1Char('|') + user};
}

std::optional<SubAccount> SubAccount::fromPlaylistUrl(const QString& url)
{
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    const QUrlQuery q(u);
    // Decoded fully here because _fetchWithFallback encodes the login again; a value left encoded
    // would be encoded twice.
    const QString user = q.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed();
    const QString pass = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).trimmed();
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;
    // Rebuilt from scheme, host and port alone, so path, query and any user part of the URL do not
    // reach the server text. A port of -1 stays unset.
    QUrl origin;
    origin.setScheme(u.scheme());
    origin.setHost(u.host());
    origin.setPort(u.port());
    return tryCreate(origin.toString(), user, pass);
}

std::optional<SubAccount> SubAccount::fromAuth(const std::optional<AuthStatus>& record)
{
    try {
        if (!record || !record->hasPlaylist())
            return std::nullopt;
        // Once the record yields a login, the answer of tryCreate is final: a server it refuses
        // gives none, with no second look at the playlist URL.
        if (auto creds = PlaylistService::xtreamCredsFor(*record))
            return tryCreate(creds->baseUrl, creds->username, creds->password);
        return fromPlaylistUrl(record->playlistUrl.value_or(QString()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- subscription

QString PlaylistSubscription::formattedExpDate() const
{
    if (!expDate)
        return QStringLiteral("—");
    // The day is taken in the date's own time spec, which _parse chooses. The 5th of March 2030
    // gives "05/03/2030".
    const QDate d = expDate->date();
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

// ---------------------------------------------------------------- service

struct PlaylistSubscriptionService::Flight {
    // Kept to tell whether a second caller has the same login, as the account key leaves the
    // password out.
    QString password;
    std::optional<SubResult> result;
    FlightSignal signal;
};

PlaylistSubscriptionService::PlaylistSubscriptionService(Clock* clock, HttpClient* http, QObject* parent)
    : QObject(parent), _clock(clock), _http(http)
{
    // Ages are measured on the monotonic clock from this start, so changing the device's date
    // neither ages nor renews an entry.
    _epoch = (_clock ? _clock : &Clock::instance())->monotonicMs();
}

PlaylistSubscriptionService::~PlaylistSubscriptionService() = default;

PlaylistSubscriptionService& PlaylistSubscriptionService::instance()
{
    static PlaylistSubscriptionService* service = new PlaylistSubscriptionService();
    return *service;
}

qint64 PlaylistSubscriptionService::now() const
{
    return (_clock ? _clock : &Clock::instance())->monotonicMs() - _epoch;
}

HttpClient& PlaylistSubscriptionService::http()
{
    // A client passed in is used but not owned. Otherwise one is created at the first request and
    // lives as long as the service.
    if (_http)
        return *_http;
    if (!_ownHttp)
        _ownHttp = std::make_unique<HttpClient>();
    return *_ownHttp;
}

void PlaylistSubscriptionService::invalidate()
{
    // Running checks are not stopped; their results still enter the lists when they finish.
    _cache.clear();
    _failures.clear();
}

bool PlaylistSubscriptionService::lastCheckFailed(const QString& key) const
{
    // Looks at the key only, not at the age, so it can stay true after the back-off has passed,
    // until a check succeeds, the lists are cleared or newer failures push the entry out.
    for (const auto& f : _failures)
        if (f.first == key)
            return true;
    return false;
}

// Tries the cheapest source first: fresh cache entry, recent failure, running request, then the
// network. With `force` the first two are skipped, but a running request for the same login is
// still joined. Exceptions end as a failed result, so callers need no handler.
QCoro::Task<SubResult> PlaylistSubscriptionService::check(SubAccount account, bool force)
{
    try {
        const qint64 t = now();
        if (!force) {
            for (int i = 0; i < _cache.size(); ++i) {
                if (_cache[i].first != account.key)
                    continue;
                const qint64 age = t - _cache[i].second.at;
                if (age >= 0 && age < kCacheMs) {
                    // Moving the entry to the end marks it as last used, so _run evicts the one
                    // unused for longest. Its time stamp stays, so being read does not prolong its
                    // life.
                    auto entry = _cache.takeAt(i);
                    const PlaylistSubscription sub = entry.second.sub;
                    _cache.append(entry);
                    co_return SubResult{sub, SubSource::cache, 0, age};
                }
                // Keys are unique in the list, so an outdated entry ends the search; it stays
                // until a successful check replaces it.
                break;
            }
            for (const auto& f : _failures) {
                if (f.first != account.key)
                    continue;
                // Within this span the server is not asked again after a failure; the age tells
                // the caller how long ago that was.
                const qint64 age = t - f.second;
                if (age >= 0 && age < kBackoffMs)
                    co_return SubResult{std::nullopt, SubSource::backoff, 0, age};
                break;
            }
        }

        // A different password must not receive this answer, so it starts a request of its own.
        if (auto running = _flights.value(account.key); running && running->password == account.password) {
            // The shared pointer held here keeps the signal alive while waiting, even after the
            // first caller has dropped the flight from the table.
            if (!running->result)
                co_await qCoro(&running->signal, &FlightSignal::done);
            SubResult joined;
            if (running->result)
                joined.subscription = running->result->subscription;
            joined.source = SubSource::joined;
            co_return joined;
        }

        auto flight = std::make_shared<Flight>();
        flight->password = account.password;
        // Replaces a flight under the same key that runs with another password. That one goes on
        // for its own waiters but can no longer be joined.
        _flights.insert(account.key, flight);
        SubResult result;
        try {
            result = co_await _run(account);
        } catch (...) {
            result = SubResult{std::nullopt, SubSource::failed, 0, 0};
        }
        // Removed only if the table still holds this flight. If a check with another password took
        // the slot meanwhile, its entry has to stay.
        if (_flights.value(account.key) == flight)
            _flights.remove(account.key);
        // The result is stored before the signal, because waiters resume on it and read the result
        // straight away.
        flight->result = result;
        emit flight->signal.done();
        co_return result;
    } catch (...) {
        co_return SubResult{std::nullopt, SubSource::failed, 0, 0};
    }
}

QCoro::Task<SubResult> PlaylistSubscriptionService::_run(SubAccount account)
{
    CancelToken token;
    // Counts the requests sent. It is shared with the fetch, so the number is still there when the
    // fetch throws or is cancelled.
    auto counter = std::make_shared<int>(0);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool expired = false;
    // One timer covers the whole series of endpoints, in addition to the limits of each request.
    // The flag and the timer live in the same coroutine frame, so the reference holds while the
    // timer can fire.
    connect(&deadline, &QTimer::timeout, this, [&expired, token] {
        expired = true; // reason: deadline
        token.cancel();
    });
    deadline.start(_timeouts.deadlineMs);

    std::optional<QJsonObject> answer;
    try {
        answer = co_await _fetchWithFallback(account, token, counter);
    } catch (...) {
        answer.reset();
    }
    deadline.stop();
    // An answer that arrives together with the deadline is dropped, so an expired check counts as
    // failed throughout.
    if (expired)
        answer.reset();

    std::optional<PlaylistSubscription> sub;
    if (answer) {
        // Expiry dates are calendar times and need the wall clock; the entry ages below use the
        // monotonic one.
        const qint64 deviceNowSec = (_clock ? _clock : &Clock::instance())->nowMs() / 1000;
        sub = _parse(*answer, deviceNowSec);
    }
    const qint64 t = now();
    if (!sub) {
        // Removing the old entry before appending keeps one entry per key and the newest failure
        // last, so trimming from the front drops the oldest. An earlier cached answer is left as
        // it is and can still be served while fresh.
        for (int i = 0; i < _failures.size(); ++i)
            if (_failures[i].first == account.key) {
                _failures.removeAt(i);
                break;
            }
        _failures.append({account.key, t});
        while (_failures.size() > kFailureSize)
            _failures.removeFirst();
        co_return SubResult{std::nullopt, SubSource::failed, *counter, 0};
    }
    for (int i = 0; i < _cache.size(); ++i)
        if (_cache[i].first == account.key) {
            _cache.removeAt(i);
            break;
        }
    _cache.append({account.key, Entry{*sub, t}});
    while (_cache.size() > kCacheSize)
        _cache.removeFirst();
    // A success ends the back-off and turns lastCheckFailed to false for this account.
    for (int i = 0; i < _failures.size(); ++i)
        if (_failures[i].first == account.key) {
            _failures.removeAt(i);
            break;
        }
    co_return SubResult{sub, SubSource::network, *counter, 0};
}

QCoro::Task<std::optional<QJsonObject>> PlaylistSubscriptionService::_fetchWithFallback(SubAccount account,
                                                                                       CancelToken token,
                                                                                       std::shared_ptr<int> counter)
{
    // The login travels in the query, so a secure server is never asked
    // over plain HTTP; a plain server may still be tried over TLS.
    QStringList bases{account.server};
    if (account.server.startsWith(QLatin1String("http://")))
        bases.append(QStringLiteral("https://") + account.server.mid(7));

    // Encoding keeps characters of the login from splitting the query: the password "a&b" is sent
    // as "a%26b".
    const QByteArray query = "?username=" + QUrl::toPercentEncoding(account.username) + "&password="
        + QUrl::toPercentEncoding(account.password);
    QStringList paths;
    paths << QStringLiteral("/player_api.php") << QStringLiteral("/panel_api.php") << QStringLiteral("/api.php");

    HttpOptions opts;
    // The answer must begin within the connect bound (a request without a
    // body is sent at once); the receive bound then holds between the bytes
    // of the answer. A silent server costs each request the connect bound
    // only, so the deadline leaves room for the other endpoints.
    opts.connectTimeoutMs = _timeouts.connectMs;
    opts.receiveTimeoutMs = _timeouts.receiveMs;
    opts.userAgent = QStringLiteral("okhttp/4.9.0");
    opts.headers = {{"Accept", "application/json"}, {"Connection", "keep-alive"}};
    opts.cancel = token;

    // A plain server gets up to 2 x 3 = 6 requests, a secure one 3. The first non-empty JSON
    // object ends the search.
    for (const QString& base : bases) {
        for (const QString& path : paths) {
            // Tested before each request, so no further endpoint is asked once the deadline has
            // cancelled the token.
            if (token.isCancelled())
                co_return std::nullopt;
            ++*counter;
            // The query is already percent-encoded, so the URL is built from encoded text and the
            // "%" signs are not encoded again.
            const QUrl url = QUrl::fromEncoded(base.toUtf8() + path.toUtf8() + query, QUrl::StrictMode);
            HttpResponse resp;
            try {
                resp = co_await http().get(url, opts);
            } catch (...) {
                continue;
            }
            if (resp.status != 200 || resp.cancelled || resp.timedOut)
                continue;
            if (resp.error != QNetworkReply::NoError)
                continue;
            auto obj = _normalizeBody(resp.body);
            // An empty object holds no account data, so the next endpoint gets its turn.
            if (!obj || obj->isEmpty())
                continue;
            co_return obj;
        }
    }
    co_return std::nullopt;
}

std::optional<QJsonObject> PlaylistSubscriptionService::_normalizeBody(const QByteArray& data)
{
    const QByteArray t = data.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(t, &err);
    // Error pages, lists and bare values are no answer here; the caller then moves on to the next
    // endpoint.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

namespace {

// The text form of a scalar member; none for absent, null, objects and lists.
std::optional<QString> scalarText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers print without exponent or fraction: 1700000000.0 gives "1700000000". The
        // bound is 2^53, up to which a double holds each integer exactly; it also keeps the cast
        // in range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    return std::nullopt;
}

// An integer member: an integral number, or a text that reads as one.
std::optional<qint64> intOf(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        // " 25 " reads as 25, while "12.5" and an empty text give none.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok && std::llabs(n) < 9'007'199'254'740'992LL)
            return n;
    }
    return std::nullopt;
}

} // namespace

std::optional<PlaylistSubscription> PlaylistSubscriptionService::_parse(const QJsonObject& answer, qint64 deviceNowSec)
{
    try {
        const QJsonValue uiv = answer.value(QStringLiteral("user_info"));
        const QJsonValue siv = answer.value(QStringLiteral("server_info"));
        // A missing member is accepted and read as an empty object, but one of another type, null
        // included, makes the whole answer unusable.
        if ((!uiv.isUndefined() && !uiv.isObject()) || (!siv.isUndefined() && !siv.isObject()))
            return std::nullopt;
        const QJsonObject ui = uiv.toObject();
        const QJsonObject si = siv.toObject();

        PlaylistSubscription sub;
        sub.status = scalarText(ui.value(QStringLiteral("status"))).value_or(QStringLiteral("Unknown"));
        const QString word = sub.status.toLower();
        sub.banned = word == QLatin1String("banned");

        // The server's own time is preferred, as its expiry date is meant against that clock; a
        // wrongly set device clock then does not change the time left.
        qint64 now = deviceNowSec;
        if (auto ts = intOf(si.value(QStringLiteral("timestamp_now")))) {
            now = *ts;
            sub.serverClock = true;
        }

        qint64 offset = 0;
        const QString timeNow = scalarText(si.value(QStringLiteral("time_now"))).value_or(QString());
        const bool haveTimeNow = !timeNow.isEmpty();
        if (haveTimeNow) {
            QString iso = timeNow;
            // Only the first blank, the one between date and time, becomes the "T" that the ISO
            // format expects.
            const int blank = iso.indexOf(QLatin1Char(' '));
            if (blank >= 0)
                iso[blank] = QLatin1Char('T');
            const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODate);
            if (parsed.isValid()) {
                // Reading the server's wall time as if it were UTC makes its distance from the
                // true time the server's zone offset: at two hours ahead of UTC the offset is 7200
                // s.
                const QDateTime asUtc(parsed.date(), parsed.time(), Qt::UTC);
                offset = asUtc.toSecsSinceEpoch() - now;
                // More than 18 hours (64,800 s) cannot be a time zone, so such a difference is
                // ignored.
                if (offset > 64'800 || offset < -64'800)
                    offset = 0;
            }
        }

        const qint64 exp = intOf(ui.value(QStringLiteral("exp_date"))).value_or(0);
        // An absent, unreadable or zero date means no known end; expDate and secondsLeft then both
        // stay unset.
        if (exp >= 1) {
            // The offset shifts the date so that its UTC fields show the server's local day. It is
            // for display only; without a server time the device's zone is used.
            sub.expDate = haveTimeNow ? QDateTime::fromSecsSinceEpoch(exp + offset, Qt::UTC)
                                      : QDateTime::fromSecsSinceEpoch(exp, Qt::LocalTime);
            // Taken from the unshifted value, so the zone offset does not enter the time left.
            sub.secondsLeft = exp - now;
        }
        sub.activeCons = intOf(ui.value(QStringLiteral("active_cons")));
        sub.maxConnections = intOf(ui.value(QStringLiteral("max_connections")));
        // The provider's word is enough even when the date lies ahead or is missing.
        sub.expired = (exp >= 1 && exp < now) || word == QLatin1String("expired");
        return sub;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- texts

QString SubText::render(const AppLocalizations& l10n) const { return l10n.fill(key, values); }

namespace SubscriptionText {

namespace {
QString word(const PlaylistSubscription& sub) { return sub.status.trimmed().toLower(); }
SubText plain(const char* key) { return SubText{QString::fromLatin1(key), {}}; }
QString renderOr(const std::optional<SubText>& t, const AppLocalizations& l10n)
{
    return t ? t->render(l10n) : QString();
}
} // namespace

bool isEnded(const PlaylistSubscription& sub)
{
    // Time left of exactly 0 counts as ended here, though `expired` is set by date only once the
    // date has passed.
    return sub.banned || sub.expired || (sub.secondsLeft && *sub.secondsLeft <= 0);
}

bool isDisabled(const PlaylistSubscription& sub)
{
    // Being ended comes first, so a disabled account whose date has passed is shown as expired.
    if (isEnded(sub))
        return false;
    const QString w = word(sub);
    return w == QLatin1String("disabled") || w == QLatin1String("inactive");
}

std::optional<SubText> statusText(const PlaylistSubscription& sub)
{
    // Must come before isEnded, which is true for banned accounts as well and would call them
    // expired.
    if (sub.banned)
        return plain("subStatusBanned");
    if (isEnded(sub))
        return plain("subStatusExpired");
    const QString w = word(sub);
    if (w == QLatin1String("active"))
        return plain("subStatusActive");
    if (w == QLatin1String("trial"))
        return plain("trial");
    // Other words, such as the "Unknown" that _parse fills in, get no text instead of an
    // untranslated one.
    return std::nullopt;
}

std::optional<SubText> timeLeftText(const PlaylistSubscription& sub)
{
    if (sub.banned)
        return plain("subStatusBanned");
    if (isEnded(sub))
        return plain("subStatusExpired");
    // For a disabled account a countdown would suggest that it still works, so none is given.
    if (isDisabled(sub) || !sub.secondsLeft)
        return std::nullopt;
    const qint64 s = *sub.secondsLeft;
    // Only the largest units are shown. 200,000 s gives 2 days and drops the rest; 7,500 s gives
    // hours 2 and minutes "05", padded to two digits.
    const qint64 days = s / 86'400;
    const qint64 hours = (s % 86'400) / 3'600;
    const qint64 minutes = (s % 3'600) / 60;
    if (days == 1)
        return plain("subTimeLeftDay");
    if (days >= 2)
        return SubText{QStringLiteral("subTimeLeftDays"), {{QStringLiteral("n"), QString::number(days)}}};
    if (hours >= 1)
        return SubText{QStringLiteral("subTimeLeftHours"),
                       {{QStringLiteral("h"), QString::number(hours)},
                        {QStringLiteral("m"), QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))}}};
    // Only 1 to 59 seconds get here, since isEnded has already taken 0 and less; this avoids
    // showing "0 minutes".
    if (s < 60)
        return plain("subTimeLeftUnderMinute");
    return SubText{QStringLiteral("subTimeLeftMinutes"), {{QStringLiteral("m"), QString::number(minutes)}}};
}

std::optional<SubText> expiresText(const PlaylistSubscription& sub)
{
    if (!sub.expDate)
        return std::nullopt;
    return SubText{QStringLiteral("subExpires"), {{QStringLiteral("date"), sub.formattedExpDate()}}};
}

std::optional<SubText> devicesText(const PlaylistSubscription& sub)
{
    if (!sub.activeCons && !sub.maxConnections)
        return std::nullopt;
    // One known count is enough: a missing use count shows as 0, a missing limit as "?".
    return SubText{QStringLiteral("subDevices"),
                   {{QStringLiteral("a"), QString::number(sub.activeCons.value_or(0))},
                    {QStringLiteral("m"), sub.maxConnections ? QString::number(*sub.maxConnections) : QStringLiteral("?")}}};
}

std::optional<QString> status(const PlaylistSubscription& sub, const AppLocalizations& l10n)
{
    if (auto t = statusText(sub))
        return t->render(l10n);
    return std::nullopt;
}

QString timeLeft(const PlaylistSubscription& sub, const AppLocalizations& l10n) { return renderOr(timeLeftText(sub), l10n); }
QString expires(const PlaylistSubscription& sub, const AppLocalizations& l10n) { return renderOr(expiresText(sub), l10n); }
QString devices(const PlaylistSubscription& sub, const AppLocalizations& l10n) { return renderOr(devicesText(sub), l10n); }

QStringList parts(const PlaylistSubscription& sub, const AppLocalizations& l10n)
{
    QStringList out;
    // The order is end date, time left, devices. Blank texts are left out, so summary() joins them
    // without stray separators.
    for (const QString& p : {expires(sub, l10n), timeLeft(sub, l10n), devices(sub, l10n)})
        if (!p.trimmed().isEmpty())
            out.append(p);
    return out;
}

QString summary(const PlaylistSubscription& sub, const AppLocalizations& l10n)
{
    return parts(sub, l10n).join(QStringLiteral(" · "));
}

} // namespace SubscriptionText

std::optional<PlaylistStatusInfo> PlaylistStatusInfo::from(const std::optional<PlaylistSubscription>& sub,
                                                           const AppLocalizations& l10n)
{
    if (!sub)
        return std::nullopt;
    using namespace SubscriptionText;
    // Handled first because statusText has no word for a disabled account, and a date still ahead
    // would otherwise colour it green or amber.
    if (isDisabled(*sub))
        return PlaylistStatusInfo{std::nullopt, l10n.text(u"errAccountExpired"), kRed};
    const bool ended = isEnded(*sub);
    // Under 3 hours (10,800 s) is red, under a day (86,400 s) amber, the rest green: 7,200 s is
    // red, 36,000 s amber and exactly 86,400 s green. Without an end date the tone stays green.
    quint32 tone = kGreen;
    if (ended)
        tone = kRed;
    else if (!sub->secondsLeft)
        tone = kGreen;
    else if (*sub->secondsLeft < 10'800)
        tone = kRed;
    else if (*sub->secondsLeft < 86'400)
        tone = kAmber;
    // For an ended account the status already says what the date and time left would repeat, so
    // only the devices follow it.
    PlaylistStatusInfo info{status(*sub, l10n), ended ? devices(*sub, l10n) : summary(*sub, l10n), tone};
    if (info.isEmpty())
        return std::nullopt;
    return info;
}

/*
 * Talks to an Xtream provider over HTTP and turns its answers into JSON documents, files on disk,
 * archive listings and stream URLs. JSON requests go through getJson, which walks the endpoints,
 * and mostly through getJsonWithRetry, which repeats that walk after passing failures; large lists
 * go to a file instead, either in one download or assembled category by category. Category lists
 * are kept in the shared CacheService and series details in a process-wide hash, both outside any
 * one client. The archive listing and the server clock use the first endpoint alone, with their
 * own time limits. Failures travel as XtreamError, or as CatchupException for listings, while
 * series details and the clock answer with nothing instead.
 */
#include "services/xtream_client.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtConcurrent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

#include <QCoroFuture>
#include <QCoroTimer>

#include "services/cache_service.h"

#include <QCryptographicHash>

#include <chrono>
#include <exception>
#include <memory>

// Auth, BadBody and Cancelled fall to the default, since asking again would not change them. Among
// HTTP statuses 429 and 503 are retried, 404 and 408 are not.
bool XtreamError::retryable() const
{
    switch (_kind) {
    case Kind::Network:
    case Kind::Timeout:
        return true;
    case Kind::Http:
        return _status == 429 || _status >= 500;
    default:
        return false;
    }
}

// The order of the tests decides the kind: a cancelled or timed-out response is reported as such
// even if it carries a status, and 401/403 must be taken out before the general non-2xx test would
// claim them.
XtreamError xtreamErrorFor(const HttpResponse& r, const QString& action)
{
    if (r.cancelled)
        return XtreamError(XtreamError::Kind::Cancelled, QStringLiteral("Cancelled"));
    if (r.timedOut)
        return XtreamError(XtreamError::Kind::Timeout, QStringLiteral("Timed out for %1").arg(action));
    if (r.status == 401 || r.status == 403)
        return XtreamError(XtreamError::Kind::Auth, QStringLiteral("Invalid Xtream credentials"), r.status);
    if (r.status > 0 && (r.status < 200 || r.status > 299))
        return XtreamError(XtreamError::Kind::Http, QStringLiteral("HTTP %1 for %2").arg(r.status).arg(action), r.status);
    // Reached with status 0, or with a 2xx status on a response the caller still counts as failed,
    // for instance a body that broke off. The status is left out, so the error reports 0.
    return XtreamError(XtreamError::Kind::Network, QStringLiteral("Network error for %1: %2").arg(action, r.errorText));
}

XtreamClient::XtreamClient(QString baseUrl, QString username, QString password, HttpClient* http)
    : _base(baseUrl.trimmed()), _user(std::move(username)), _pass(std::move(password)),
      _http(http ? http : &HttpClient::instance())
{
    // apiUrl and cacheKey both build on _base. Without this loop, the same server typed with and
    // without a final slash would give double slashes in URLs and two separate sets of cache
    // entries.
    while (_base.endsWith(QLatin1Char('/')))
        _base.chop(1);
}

// Names and values are encoded here first and the query is then set in strict mode, so the percent
// signs are kept as they are: a password "a&b" is sent as "a%26b". Callers must pass plain text,
// or it would be encoded twice.
QUrl XtreamClient::apiUrl(const QString& endpoint, const QString& action, const QList<QPair<QString, QString>>& extra) const
{
    QUrl url(_base + QLatin1Char('/') + endpoint);
    QUrlQuery q;
    // Fully encoded, so that "&", "#", "/", "?", "@", "+" and "=" in a
    // password cannot change the query.
    auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    q.setQueryItems({{QStringLiteral("username"), enc(_user)}, {QStringLiteral("password"), enc(_pass)}});
    if (!action.isEmpty())
        q.addQueryItem(QStringLiteral("action"), enc(action));
    for (const auto& e : extra)
        q.addQueryItem(enc(e.first), enc(e.second));
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

HttpOptions XtreamClient::options() const
{
    HttpOptions o;
    o.connectTimeoutMs = _connectMs;
    o.receiveTimeoutMs = _receiveMs;
    o.userAgent = _userAgent;
    o.cancel = _cancel;
    return o;
}

// Keys are compared exactly, including case; whatever is neither "movies" nor "series" counts as
// live. streamsActionFor follows the same rule, so the two always agree on the section.
QString XtreamClient::categoriesActionFor(const QString& sectionKey)
{
    if (sectionKey == QLatin1String("movies"))
        return QStringLiteral("get_vod_categories");
    if (sectionKey == QLatin1String("series"))
        return QStringLiteral("get_series_categories");
    return QStringLiteral("get_live_categories");
}

QString XtreamClient::streamsActionFor(const QString& sectionKey)
{
    if (sectionKey == QLatin1String("movies"))
        return QStringLiteral("get_vod_streams");
    if (sectionKey == QLatin1String("series"))
        return QStringLiteral("get_series");
    return QStringLiteral("get_live_streams");
}

QString XtreamClient::cacheKey(const QString& action) const
{
    // The login is part of the key but never readable from it.
    const QByteArray who = (_base + QLatin1Char('|') + _user).toUtf8();
    // The first 16 hex digits stand for 8 bytes of the digest. Server and user name go in but the
    // password does not, so a new password for the same user finds the same entries.
    return QStringLiteral("xt_") + QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha1).toHex().left(16)) +
           QLatin1Char('_') + action;
}

// Must build its keys the same way getCachedJson does, through cacheKey and the action name; a key
// built differently on one side would leave the old category list in use.
void XtreamClient::invalidateSectionCache(const QString& sectionKey)
{
    CacheService& cache = CacheService::instance();
    cache.invalidate(cacheKey(categoriesActionFor(sectionKey)));
    cache.invalidate(cacheKey(streamsActionFor(sectionKey)));
}

// Looks in memory, then on disk, then asks the provider. A disk hit is copied into memory so the
// next call skips the file. A failed fetch throws before anything is stored, so errors are never
// cached.
QCoro::Task<QJsonDocument> XtreamClient::getCachedJson(QString action)
{
    // Category lists are small and change rarely: they are kept ten minutes
    // in memory and an hour on disk.
    CacheService& cache = CacheService::instance();
    const QString key = cacheKey(action);
    if (const std::optional<QVariant> hit = cache.getMemory(key))
        co_return QJsonDocument::fromJson(hit->toByteArray());
    auto disk = cache.getDisk(key);
    const std::optional<QString> text = co_await disk;
    if (text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        // Text on disk that no longer parses gives a null document and falls through to a fresh
        // fetch, which then replaces it.
        if (!doc.isNull()) {
            cache.setMemory(key, text->toUtf8(), 600 * 1000);
            co_return doc;
        }
    }
    auto fetch = getJsonWithRetry(action, {});
    const QJsonDocument doc = co_await fetch;
    const QByteArray bytes = doc.toJson(QJsonDocument::Compact);
    cache.setMemory(key, bytes, 600 * 1000);
    auto write = cache.setDisk(key, QString::fromUtf8(bytes));
    Q_UNUSED(write);
    co_return doc;
}

namespace {
// Judges by the first character that is not white space, so an HTML page or an empty body is
// turned away cheaply. It does not prove the JSON is valid; getJson still checks the parse error.
bool looksLikeJson(const QByteArray& body)
{
    for (char c : body) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        return c == '[' || c == '{';
    }
    return false;
}

// A leading byte order mark would be the first character looksLikeJson sees and would make it
// reject a good answer, so the mark has to go first.
QByteArray stripBom(QByteArray b)
{
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    return b;
}
}

// Makes one pass over the endpoints. Only "not here" answers (404, 405, or a body that is not
// JSON) move on; a 401 or 500 ends the pass at once, because it comes from an endpoint that does
// exist.
QCoro::Task<QJsonDocument> XtreamClient::getJson(QString action, QList<QPair<QString, QString>> extra)
{
    std::optional<XtreamError> last;
    for (const QString& endpoint : kEndpoints) {
        const HttpResponse r = co_await _http->get(apiUrl(endpoint, action, extra), options());
        if (r.cancelled)
            throw XtreamError(XtreamError::Kind::Cancelled, QStringLiteral("Cancelled"));
        if (r.status == 404 || r.status == 405) {
            last = xtreamErrorFor(r, action);
            continue; // try the next endpoint
        }
        if (!r.ok())
            throw xtreamErrorFor(r, action);
        const QByteArray body = stripBom(r.body);
        if (!looksLikeJson(body)) {
            last = XtreamError(XtreamError::Kind::BadBody, QStringLiteral("Provider answer is not JSON for %1").arg(action));
            continue;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
        // A body that starts like JSON but does not parse stops the pass instead of trying the
        // next endpoint. BadBody is not retryable, so getJsonWithRetry passes it on too.
        if (err.error != QJsonParseError::NoError)
            throw XtreamError(XtreamError::Kind::BadBody, QStringLiteral("Provider answer is not valid JSON for %1").arg(action));
        co_return doc;
    }
    // The error of the last endpoint tried wins: 404, then an HTML page, then 405 is reported as
    // HTTP 405.
    throw last.value_or(XtreamError(XtreamError::Kind::Network, QStringLiteral("No provider endpoint answered")));
}

// Each attempt is a full pass over the endpoints. With the default policy the waits are 1000 ms
// after the first failure and 3000 ms after the second, and the third failure is thrown.
QCoro::Task<QJsonDocument> XtreamClient::getJsonWithRetry(QString action, QList<QPair<QString, QString>> extra)
{
    for (int attempt = 1;; ++attempt) {
        int delay = 0;
        try {
            co_return co_await getJson(action, extra);
        } catch (const XtreamError& e) {
            if (!e.retryable() || attempt >= _retry.attempts || _cancel.isCancelled())
                throw;
            // Attempts count from 1 and the list from 0. When there are more attempts than delays,
            // the last delay repeats; an empty list means no wait.
            delay = _retry.delaysMs.isEmpty() ? 0 : _retry.delaysMs.value(attempt - 1, _retry.delaysMs.last());
            qDebug().noquote() << "[Xtream] retry" << action << "after" << e.message();
        }
        // The wait stands outside the catch block because C++ does not allow co_await inside a
        // handler; the delay is carried out in a variable.
        if (delay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    }
}

QCoro::Task<QJsonObject> XtreamClient::fetchAccountInfo()
{
    QJsonDocument doc = co_await getJsonWithRetry(QStringLiteral("get_account_info"), {});
    // An answer without "user_info" is not an error to getJson, so it is checked here. The second
    // request leaves the action out, and its answer is returned without the same check.
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("user_info"))) {
        // Panels that do not know the action answer the account on the bare
        // endpoint.
        doc = co_await getJsonWithRetry(QString(), {});
    }
    co_return doc.object();
}

QCoro::Task<XtreamPrelude> XtreamClient::fetchSectionPrelude(QString sectionKey)
{
    // Both requests run at once; each task starts when created.
    auto account = fetchAccountInfo();
    auto categories = getCachedJson(categoriesActionFor(sectionKey));
    XtreamPrelude out;
    // The first failure is held back until both tasks have been awaited, so neither request is
    // still using this client when the function ends. If both fail, the account error is the one
    // thrown.
    std::exception_ptr failure;
    try {
        out.accountInfo = co_await account;
    } catch (...) {
        failure = std::current_exception();
    }
    QJsonDocument cats;
    try {
        cats = co_await categories;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);

    // Some answers wrap the list in an object; _extractChannelsFrom finds it there, because
    // entries with "category_id" and "category_name" also pass its item test.
    const QJsonArray list = cats.isArray() ? cats.array() : _extractChannelsFrom(cats.object());
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QJsonValue idv = o.value(QStringLiteral("category_id"));
        // Numeric ids go through qint64 so they print as plain digits: 1234567 gives "1234567",
        // where formatting the double directly would give "1.23457e+06" and match no other id.
        QString id = idv.isString() ? idv.toString() : (idv.isDouble() ? QString::number(qint64(idv.toDouble())) : QString());
        id = id.trimmed();
        const QString name = o.value(QStringLiteral("category_name")).toString().trimmed();
        if (id.isEmpty() || name.isEmpty())
            continue;
        if (!out.categoriesById.contains(id))
            out.orderedCategoryIds.append(id);
        // For the entries 5=A, 7=B, 5=C the order is 5, 7 and the name of 5 is C.
        out.categoriesById.insert(id, name); // a repeated id keeps its place, takes the later name
    }
    co_return out;
}

// Combines the endpoint pass and the retry loop in one method, with the same rules as getJson and
// getJsonWithRetry, except that the body is not inspected: any successful answer is accepted, JSON
// or not.
QCoro::Task<qint64> XtreamClient::downloadActionToFile(QString action, QString path, HttpProgress onProgress,
                                                        std::function<void(int)> onResponse,
                                                        QList<QPair<QString, QString>> extra)
{
    for (int attempt = 1;; ++attempt) {
        std::optional<XtreamError> failure;
        for (const QString& endpoint : kEndpoints) {
            const HttpResponse r = co_await _http->downloadToFile(apiUrl(endpoint, action, extra), path, onProgress, options());
            // Called for every endpoint tried in every attempt, so one download can report several
            // statuses, such as 404 and then 200.
            if (onResponse)
                onResponse(r.status);
            if (r.ok()) {
                co_return QFileInfo(path).size();
            }
            failure = xtreamErrorFor(r, action);
            if (r.status == 404 || r.status == 405)
                continue;
            break;
        }
        // The endpoint list is not empty and a success returns from inside the loop, so failure is
        // always set here. A cancelled download is not retryable and leaves at this point.
        if (!failure->retryable() || attempt >= _retry.attempts || _cancel.isCancelled())
            throw *failure;
        const int delay = _retry.delaysMs.isEmpty() ? 0 : _retry.delaysMs.value(attempt - 1, _retry.delaysMs.last());
        qDebug().noquote() << "[Xtream] retry" << action << "after" << failure->message();
        if (delay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    }
}

// The size test comes first so that a large list is never read just to find out it is not empty. A
// file of zero bytes counts as empty, and so does "[]" followed by a newline; a file that cannot
// be opened does not.
QCoro::Task<bool> XtreamClient::isEmptyWholeBody(QString path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64)
        co_return false;
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    co_return text.size() <= 2;
}

// Several of these run over one shared state, each taking the next free index until the list ends,
// the login is refused or the client is cancelled. The shared pointer is held by value, so the
// state lives as long as any worker does.
QCoro::Task<void> XtreamClient::perCategoryWorker(std::shared_ptr<PerCategoryState> shared, QString action)
{
    while (shared->next < shared->ids.size() && !shared->authFailure && !_cancel.isCancelled()) {
        // There is no co_await between the loop test and this increment, so workers on one thread
        // cannot take the same index. The counter has no lock and relies on that.
        const int i = shared->next++;
        QJsonArray items;
        bool ok = false;
        try {
            QList<QPair<QString, QString>> extra;
            extra.append({QString::fromLatin1("category_id"), shared->ids.at(i)});
            const QJsonDocument doc = co_await getJsonWithRetry(action, extra);
            items = doc.isArray() ? doc.array() : _extractChannelsFrom(doc.object());
            ok = true;
        } catch (const XtreamError& e) {
            // One failed category does not stop the others; its slot stays empty and is counted. A
            // refused login would fail for every category, so it ends all workers at their next
            // loop test.
            ++shared->failed;
            if (e.kind() == XtreamError::Kind::Auth)
                shared->authFailure = e;
        }
        if (ok)
            shared->answers[i] = items;
    }
}

QCoro::Task<XtreamPerCategoryResult> XtreamClient::downloadSectionPerCategory(QString action, QString path,
                                                                             QStringList orderedCategoryIds,
                                                                             QString sectionKey)
{
    Q_UNUSED(sectionKey);
    auto shared = std::make_shared<PerCategoryState>();
    shared->ids = orderedCategoryIds;
    // Sized before the workers start, because they write by index. That keeps the categories in
    // the asked order whichever answer arrives first: with four ids, the fourth goes to the first
    // worker to finish, yet is merged last.
    shared->answers.resize(orderedCategoryIds.size());
    // Three requests at a time.
    auto w1 = perCategoryWorker(shared, action);
    auto w2 = perCategoryWorker(shared, action);
    auto w3 = perCategoryWorker(shared, action);
    co_await w1;
    co_await w2;
    co_await w3;
    // Cancelling also makes workers stop early or count failures, so it is tested before the
    // results are judged; otherwise a cancelled run could be written out as a short list.
    if (_cancel.isCancelled())
        throw XtreamError(XtreamError::Kind::Cancelled, QStringLiteral("Cancelled"));
    if (shared->authFailure)
        throw *shared->authFailure;

    XtreamPerCategoryResult result;
    QJsonArray all;
    for (const auto& a : shared->answers) {
        if (!a)
            continue;
        // Counts categories that were answered, including those with no items. An item listed in
        // two categories is appended twice, and rows counts both.
        ++result.categories;
        for (const QJsonValue& v : *a)
            all.append(v);
    }
    result.partial = shared->failed > 0;
    // Being given no categories at all is not a failure: the file is then written as an empty
    // array.
    if (result.categories == 0 && !orderedCategoryIds.isEmpty())
        throw XtreamError(XtreamError::Kind::Network, QStringLiteral("No category of %1 could be read").arg(action));
    result.rows = all.size();
    const QByteArray bytes = QJsonDocument(all).toJson(QJsonDocument::Compact);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an earlier list at this path untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw XtreamError(XtreamError::Kind::BadBody, QStringLiteral("Could not write the category lists"));
    result.bytes = bytes.size();
    co_return result;
}

namespace {
// Wants one key containing "name" and one containing "id" or "stream", or one of the direct keys
// such as "url". The test is loose on purpose of matching differing answers: {"stream_id", "name"}
// and {"category_id", "category_name"} both pass.
bool looksLikeItem(const QJsonObject& o)
{
    static const QStringList direct = {QStringLiteral("stream_id"), QStringLiteral("stream_url"), QStringLiteral("url"),
                                       QStringLiteral("direct_source")};
    bool hasName = false, hasId = false;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString k = it.key().toLower();
        if (k.contains(QLatin1String("name")))
            hasName = true;
        if (k.contains(QLatin1String("id")) || k.contains(QLatin1String("stream")) || direct.contains(it.key()))
            hasId = true;
    }
    return hasName && hasId;
}
}

// Searches depth first. An array whose first element looks like an item is returned whole, without
// testing the rest; any other array is flattened, so [[A, B], [C]] gives [A, B, C]. For an object
// the first member that yields something wins, in QJsonObject's sorted key order. Nothing found
// gives an empty array.
QJsonArray XtreamClient::_extractChannelsFrom(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        if (!list.isEmpty() && list.first().isObject() && looksLikeItem(list.first().toObject()))
            return list;
        QJsonArray out;
        for (const QJsonValue& v : list)
            for (const QJsonValue& inner : _extractChannelsFrom(v))
                out.append(inner);
        return out;
    }
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonArray found = _extractChannelsFrom(it.value());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// The quality tag goes first, so "4K - TOP - Heat" becomes "Heat", while "TOP - 4K - Heat" keeps
// "4K - Heat". A separator must follow the tag, which leaves titles such as "HDMI" alone.
QString XtreamClient::_cleanContentTitle(const QString& text)
{
    static const QRegularExpression quality(QStringLiteral("^\\s*(?:4K|8K|UHD|FHD|HD)\\s*[-:]\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression top(QStringLiteral("^\\s*TOP\\s*-\\s*"), QRegularExpression::CaseInsensitiveOption);
    QString t = text.trimmed();
    t.remove(quality);
    t.remove(top);
    return t.trimmed();
}

bool XtreamClient::isValidStreamUrl(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() <= 11 || t.contains(QLatin1Char(' ')))
        return false;
    const QString l = t.left(8).toLower();
    return l.startsWith(QLatin1String("http://")) || l.startsWith(QLatin1String("https://")) ||
           l.startsWith(QLatin1String("rtmp://")) || l.startsWith(QLatin1String("rtsp://"));
}

// All six parameters are strings and not in URL order, so a swapped pair still compiles. For type
// "movie", user "u", password "p/1", id "42" and no extension, the path is /movie/u/p%2F1/42.mp4.
QString XtreamClient::buildStreamUrl(const QString& baseUrl, const QString& extension, const QString& password,
                                     const QString& streamId, const QString& type, const QString& username)
{
    QString base = baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Path segments are percent-encoded so a "/" or "?" in a login keeps the
    // URL's shape.
    auto seg = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    const QString ext = extension.trimmed().isEmpty() ? QStringLiteral("mp4") : extension.trimmed();
    QString kind;
    QString useExt = ext;
    if (type == QLatin1String("movie")) {
        kind = QStringLiteral("movie");
    } else if (type == QLatin1String("series") || type == QLatin1String("episode")) {
        kind = QStringLiteral("series");
    } else {
        // Any other type is treated as live, and live streams always end in ".ts" whatever
        // extension was passed.
        kind = QStringLiteral("live");
        useExt = QStringLiteral("ts");
    }
    return base + QLatin1Char('/') + kind + QLatin1Char('/') + seg(username) + QLatin1Char('/') + seg(password) +
           QLatin1Char('/') + seg(streamId) + QLatin1Char('.') + useExt;
}

namespace {
// One stored answer and the time, in milliseconds since the epoch, from which it no longer counts.
struct SeriesInfoEntry {
    QJsonObject value;
    qint64 expiresMs;
};
// One hash for the whole process, created on first use and shared by every getSeriesInfo call. It
// has no lock, so its users must stay on one thread.
QHash<QString, SeriesInfoEntry>& seriesInfoCache()
{
    static QHash<QString, SeriesInfoEntry> cache;
    return cache;
}
}

void XtreamClient::clearSeriesInfoCache() { seriesInfoCache().clear(); }

QCoro::Task<std::optional<QJsonObject>> XtreamClient::getSeriesInfo(QString baseUrl, QString username, QString password,
                                                                   QString seriesId, HttpClient* http)
{
    // The key holds the series and the server but not the user, so two logins on the same server
    // share an entry.
    const QString key = QStringLiteral("series_info_") + seriesId + QLatin1Char('_') + baseUrl;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto& cache = seriesInfoCache();
    const auto it = cache.constFind(key);
    // The iterator is used only before the first co_await; another call may insert into the hash
    // while this one waits, which would make it invalid.
    if (it != cache.cend() && it->expiresMs > now)
        co_return it->value;
    try {
        XtreamClient client(baseUrl, username, password, http);
        client.setRetryPolicy({1, {}});
        QList<QPair<QString, QString>> extra;
        extra.append({QString::fromLatin1("series_id"), seriesId});
        const QJsonDocument doc = co_await client.getJson(QString::fromLatin1("get_series_info"), extra);
        if (!doc.isObject())
            co_return std::nullopt;
        // The lifetime runs from the arrival of the answer, not from the request: 1800 * 1000 ms
        // is half an hour. Failures and answers that are not objects are not stored, so the next
        // call asks again.
        cache.insert(key, SeriesInfoEntry{doc.object(), QDateTime::currentMSecsSinceEpoch() + 1800 * 1000});
        co_return doc.object();
    } catch (const XtreamError& e) {
        qDebug().noquote() << "getSeriesInfo error: " + e.message();
        co_return std::nullopt;
    }
}

namespace {

// Text above this size is parsed in a worker so the UI loop stays free.
constexpr qsizetype kInlineListingChars = 40'000;
// Counted in decoded characters, not bytes; a longer listing is refused before any parsing.
constexpr qsizetype kMaxListingChars = 3'000'000;

// Here 404 and 503 are both "server"; finalListingStatus is what tells them apart for the retry.
CatchupErrorKind listingFailureKind(const HttpResponse& r)
{
    if (r.timedOut)
        return CatchupErrorKind::timeout;
    if (r.status == 401 || r.status == 403)
        return CatchupErrorKind::auth;
    if (r.status != 0 && (r.status < 200 || r.status > 299))
        return CatchupErrorKind::server;
    return CatchupErrorKind::network; // transport failure, also mid-body
}

// A status that fails at once, without the second try.
bool finalListingStatus(const HttpResponse& r)
{
    // A time-out, a missing status or a broken 2xx answer is never final. Of the rest, 429 and 500
    // to 599 get a second try, while 401 or 404 ends the call.
    if (r.timedOut || r.status == 0 || (r.status >= 200 && r.status <= 299))
        return false;
    return r.status != 429 && (r.status < 500 || r.status > 599);
}

bool retryableListingFailure(CatchupErrorKind k)
{
    return k == CatchupErrorKind::server || k == CatchupErrorKind::timeout || k == CatchupErrorKind::network;
}

} // namespace

// Makes at most two attempts. Failures worth repeating are noted in failure and handled after the
// try block, where waiting is allowed; everything else is thrown from inside it. A 503 followed by
// a 503 waits once and then throws server.
QCoro::Task<QList<CatchupProgramme>> XtreamClient::fetchChannelListings(QString streamId, CancelToken cancel,
                                                                        int archiveDays, qint64 nowSec,
                                                                        std::function<void(int ms)> onParseMs)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (streamId.isEmpty() || !digits.match(streamId).hasMatch())
        throw CatchupException(CatchupErrorKind::badBody);

    HttpOptions o;
    // No status line within 10 s (connecting and sending the request
    // included), then no bytes for 15 s, aborts the request.
    o.connectTimeoutMs = _listingConnectMs;
    o.receiveTimeoutMs = _listingReceiveMs;
    o.userAgent = _userAgent;
    o.cancel = cancel;
    const QUrl url = apiUrl(kEndpoints.first(), QStringLiteral("get_simple_data_table"),
                            {{QStringLiteral("stream_id"), streamId}});

    for (int attempt = 1;; ++attempt) {
        if (cancel.isCancelled())
            throw CatchupException(CatchupErrorKind::network);
        std::optional<CatchupErrorKind> failure;
        QList<CatchupProgramme> programmes;
        try {
            const HttpResponse r = co_await _http->get(url, o);
            // The token is tested again after the wait, since it may have been cancelled while a
            // complete answer was arriving. Cancelling is reported as network.
            if (r.cancelled || cancel.isCancelled())
                throw CatchupException(CatchupErrorKind::network);
            if (!r.ok()) {
                failure = listingFailureKind(r);
                if (finalListingStatus(r))
                    throw CatchupException(*failure); // auth, or a status not worth a retry
            } else {
                CatchupParseRequest request{QString::fromUtf8(stripBom(r.body)), nowSec, archiveDays};
                if (request.text.size() > kMaxListingChars)
                    throw CatchupException(CatchupErrorKind::badBody);
                QElapsedTimer parseClock;
                parseClock.start();
                std::optional<QList<CatchupProgramme>> parsed;
                if (request.text.size() <= kInlineListingChars) {
                    parsed = decodeAndParseListings(request);
                } else {
                    // The request is moved into the job, so the worker owns its text and must not
                    // be given references to this call's data. Awaiting the future lets the event
                    // loop run meanwhile.
                    QFuture<std::optional<QList<CatchupProgramme>>> job =
                        QtConcurrent::run([req = std::move(request)] { return decodeAndParseListings(req); });
                    parsed = co_await job;
                }
                if (!parsed)
                    throw CatchupException(CatchupErrorKind::badBody);
                if (onParseMs)
                    onParseMs(int(parseClock.elapsed()));
                programmes = std::move(*parsed);
            }
        } catch (const CatchupException&) {
            // Must come before the general handler, which would otherwise turn auth and badBody
            // into network.
            throw;
        } catch (...) {
            throw CatchupException(CatchupErrorKind::network);
        }
        if (!failure)
            co_return programmes;
        if (attempt >= 2 || !retryableListingFailure(*failure) || cancel.isCancelled())
            throw CatchupException(cancel.isCancelled() ? CatchupErrorKind::network : *failure);
        // bounded(201) gives 0 to 200, so the wait is 300 to 500 ms.
        const int delayMs = 300 + int(QRandomGenerator::global()->bounded(201));
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    }
}

// Makes a single attempt with its own limits, so setTimeouts and the retry policy have no effect
// here. Every failure, including an exception while parsing, becomes an empty answer, and callers
// must be ready to go without a clock.
QCoro::Task<std::optional<ServerClock>> XtreamClient::fetchServerClock()
{
    HttpOptions o;
    o.connectTimeoutMs = 8'000;
    o.receiveTimeoutMs = 8'000;
    o.totalTimeoutMs = 8'000;
    o.userAgent = _userAgent;
    o.cancel = _cancel;
    try {
        const HttpResponse r = co_await _http->get(apiUrl(kEndpoints.first(), QStringLiteral("get_account_info")), o);
        if (!r.ok())
            co_return std::nullopt;
        const QByteArray body = stripBom(r.body);
        // A UTF-8 body has at most as many characters as bytes: only a
        // long one needs decoding to be measured.
        if (body.trimmed().isEmpty() || (body.size() > 200'000 && QString::fromUtf8(body).size() > 200'000))
            co_return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (!doc.isObject())
            co_return std::nullopt;
        co_return parseServerClock(doc.object());
    } catch (...) {
        co_return std::nullopt;
    }
}

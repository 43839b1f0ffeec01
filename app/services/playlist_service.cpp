/*
 * Keeps the device record, works out its provider login, and brings playlists and catalogues into
 * the app. fetchM3u downloads to a private file, parses it in a worker and turns to the backend
 * proxy when the direct way gives no playlist. saveCatalog and migrateLegacyCache write to the
 * catalogue database, the shared one unless the caller passes its own. Heavy parsing and decoding
 * run in QtConcurrent workers, and the coroutines await their results.
 */
#include "services/playlist_service.h"

#include "core/build_settings.h"
#include "services/app_paths.h"
#include "services/catalog_database.h"
#include "utils/form_query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtConcurrent>

#include <QCoroFuture>

#include <exception>

namespace {
QString trimmedOr(const std::optional<QString>& v) { return v ? v->trimmed() : QString(); }
}

PlaylistService::PlaylistService(QObject* parent) : QObject(parent) {}

PlaylistService& PlaylistService::instance()
{
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static PlaylistService* shared = new PlaylistService();
    return *shared;
}

void PlaylistService::attach(std::optional<AuthStatus> record)
{
    // The record is replaced before the signal, so a slot that reads attachedRecord() sees the new
    // one.
    _record = std::move(record);
    emit recordChanged();
}

std::optional<XtreamCredentials> PlaylistService::xtreamCredsFor(const AuthStatus& record)
{
    const QString url = trimmedOr(record.xtreamUrl);
    const QString user = trimmedOr(record.xtreamUsername);
    const QString pass = trimmedOr(record.xtreamPassword);
    // The three fields count only together. If one is blank, all three are set aside and the
    // playlist URL is read instead, so a login is never mixed from both sources.
    if (!url.isEmpty() && !user.isEmpty() && !pass.isEmpty())
        return XtreamCredentials{url, user, pass};
    const QString playlist = trimmedOr(record.playlistUrl);
    if (playlist.isEmpty())
        return std::nullopt;
    const QUrl u(playlist);
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    const QUrlQuery q(u);
    const QString qu = formQueryValue(q, QStringLiteral("username")).trimmed();
    const QString qp = formQueryValue(q, QStringLiteral("password")).trimmed();
    if (qu.isEmpty() || qp.isEmpty())
        return std::nullopt;
    // Only scheme, host and port form the base; path and query are dropped. A URL on port 8080
    // keeps ":8080", while port() is -1 when none is written and adds nothing.
    QString base = u.scheme() + QStringLiteral("://") + u.host();
    if (u.port() > 0)
        base += QLatin1Char(':') + QString::number(u.port());
    return XtreamCredentials{base, qu, qp};
}

QString PlaylistService::workDir() const
{
    if (!_workDir.isEmpty())
        return _workDir;
    // Playlists carry the provider's credentials in every stream URL: keep
    // their downloads in a folder of the user's own, not a shared one.
    return AppPaths::instance().applicationSupportDir() + QStringLiteral("/downloads");
}

QString failureCodeFor(const HttpResponse& r)
{
    // Tested first, so a time-out that still carries a status is reported as a time-out.
    if (r.timedOut)
        return QStringLiteral("timeout");
    if (r.status == 401 || r.status == 403)
        return QStringLiteral("auth");
    // Status 404 gives "http404". No status at all, or a 2xx whose transfer broke, falls through
    // to "net".
    if (r.status > 0 && (r.status < 200 || r.status > 299))
        return QStringLiteral("http%1").arg(r.status);
    return QStringLiteral("net");
}

QCoro::Task<M3uFetchResult> PlaylistService::parseFile(QString path)
{
    // Parsing runs in a worker on a copied path; the result is moved back.
    QFuture<M3uPlaylist> future = QtConcurrent::run([path] { return parseM3uFile(path); });
    M3uFetchResult out;
    out.playlist = co_await future;
    // The worker has finished with the file here. It goes whether or not parsing found channels,
    // because its stream URLs can hold the provider's login.
    QFile::remove(path);
    // The result keeps the parsed playlist even on failure, since fetchM3u reads hadHeader from it
    // to tell an empty playlist from a page that is none.
    if (out.playlist.size() == 0) {
        out.error = out.playlist.hadHeader ? QStringLiteral("Playlist returned 0 channels")
                                           : QStringLiteral("Playlist holds no channel list");
        out.code = QStringLiteral("empty");
        co_return out;
    }
    out.ok = true;
    co_return out;
}

QCoro::Task<M3uFetchResult> PlaylistService::fetchM3u(QString url, QString mac)
{
    M3uFetchResult out;
    if (url.trimmed().isEmpty()) {
        out.error = QStringLiteral("Playlist input is empty");
        out.code = QStringLiteral("empty");
        co_return out;
    }
    const QUrl target(url.trimmed());
    if (!target.isValid() || !XtreamClient::isValidStreamUrl(url)) {
        out.error = QStringLiteral("Invalid URL");
        out.code = QStringLiteral("net");
        co_return out;
    }
    HttpClient* http = _http ? _http : &HttpClient::instance();
    QDir().mkpath(workDir());
    // Set on each fetch, because mkpath neither narrows the rights of a folder that already exists
    // nor asks for owner-only ones.
    QFile::setPermissions(workDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A name of our own, never derived from the URL.
    const QString path = workDir() + QStringLiteral("/olv_m3u_raw_%1.m3u").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));

    HttpOptions o;
    o.connectTimeoutMs = 15000;
    o.receiveTimeoutMs = 60000;
    o.userAgent = _userAgent;
    const HttpResponse direct = co_await http->downloadToFile(target, path, {}, o);
    if (direct.ok()) {
        M3uFetchResult parsed = co_await parseFile(path);
        // A file with a header but no channels is a real answer from the provider, so it is final
        // and the proxy is not asked.
        if (parsed.ok || parsed.playlist.hadHeader)
            co_return parsed;
        // A 200 answer that is no playlist (an HTML error page): try the proxy.
        out = std::move(parsed);
    } else {
        out.error = (direct.status > 0 && !direct.timedOut) ? QStringLiteral("HTTP %1 for playlist").arg(direct.status)
                                                            : QStringLiteral("Request failed (%1)").arg(direct.errorText);
        out.code = failureCodeFor(direct);
        // The kind is set only when no HTTP answer decided the matter; with a status such as 403,
        // the code and text carry the reason.
        if (direct.timedOut || direct.status <= 0)
            out.kind = user_error_map::classifyException(direct);
    }

    // Values given through setProxy win; the build settings fill in whichever of the two is empty.
    const QString proxy = _proxyUrl.isEmpty() ? BuildSettings::instance().functionUrl(QStringLiteral("fetch-m3u")) : _proxyUrl;
    const QString key = _appKey.isEmpty() ? BuildSettings::instance().backendAppKey : _appKey;
    // The proxy request keeps the timeouts and user agent of the direct one and adds the key
    // header.
    HttpOptions po = o;
    po.headers = {{"apikey", key.toUtf8()}};
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("url"), url.trimmed()}, {QStringLiteral("mac"), mac}})
                                .toJson(QJsonDocument::Compact);
    const HttpResponse viaProxy = co_await http->post(QUrl(proxy), body, "application/json", po);
    if (!viaProxy.ok() || viaProxy.body.isEmpty())
        co_return out; // keep the direct failure: it names the provider's answer
    // The same path is used again: opening for writing truncates what a failed download left, and
    // parseFile deletes the file afterwards.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(viaProxy.body) != viaProxy.body.size()) {
        out.error = QStringLiteral("could not write the download");
        co_return out;
    }
    f.close();
    M3uFetchResult parsed = co_await parseFile(path);
    // From here the proxy's result replaces the direct failure, even when its playlist turns out
    // empty.
    parsed.viaProxy = true;
    co_return parsed;
}

namespace {
// One save attempt. A database exception becomes false, so that saveCatalog can simply try again.
QCoro::Task<bool> saveOnce(CatalogDatabase* db, PlaylistData data)
{
    bool ok = true;
    try {
        auto write = db->upsertCatalogIncremental(data);
        co_await write;
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        co_return false;
    auto empty = db->isEmpty();
    const bool isEmpty = co_await empty;
    // A write that raised nothing still fails if the database is empty although the data was not.
    // Empty data over an empty database counts as saved.
    co_return !(isEmpty && !data.isEmpty());
}

QList<Channel> channelsOf(const QJsonValue& v)
{
    QList<Channel> out;
    // Entries that Channel::fromJson refuses are dropped one by one; a member that is missing or
    // no array gives an empty list.
    for (const QJsonValue& e : v.toArray())
        if (auto c = Channel::fromJson(e.toObject()))
            out.append(*c);
    return out;
}

// Runs in a worker thread, so it touches nothing but the path and its own locals. None means the
// file could not be opened or holds no JSON object.
std::optional<PlaylistData> decodeLegacyCache(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    PlaylistData d;
    d.name = o.value(QStringLiteral("name")).toString(PlaylistData::kDefaultName);
    d.liveTv = channelsOf(o.value(QStringLiteral("liveTv")));
    d.movies = channelsOf(o.value(QStringLiteral("movies")));
    d.series = channelsOf(o.value(QStringLiteral("series")));
    d.radios = channelsOf(o.value(QStringLiteral("radios")));
    d.categories = o.value(QStringLiteral("categories")).toObject();
    d.metadata = o.value(QStringLiteral("metadata")).toObject();
    return d;
}
} // namespace

QCoro::Task<bool> PlaylistService::saveCatalog(PlaylistData data, CatalogDatabase* db)
{
    CatalogDatabase* target = db ? db : &CatalogDatabase::instance();
    // The incremental write gets the same full catalogue on the second attempt, so nothing has to
    // be carried over from the first.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto save = saveOnce(target, data);
        if (co_await save)
            co_return true;
        qWarning().noquote() << "[PlaylistService] catalogue save failed, attempt" << attempt;
    }
    co_return false;
}

QCoro::Task<std::optional<PlaylistData>> PlaylistService::migrateLegacyCache(QString dir, CatalogDatabase* db)
{
    const QString path = dir + QLatin1Char('/') + kLegacyCacheFile;
    if (!QFile::exists(path))
        co_return std::nullopt;
    CatalogDatabase* target = db ? db : &CatalogDatabase::instance();
    // Asked before decoding: a catalogue already in the database wins over the old file, which is
    // then not worth reading.
    auto emptyCheck = target->isEmpty();
    const bool empty = co_await emptyCheck;
    if (!empty) {
        QFile::remove(path); // the database already holds a catalogue
        co_return std::nullopt;
    }
    QFuture<std::optional<PlaylistData>> decode = QtConcurrent::run([path] { return decodeLegacyCache(path); });
    std::optional<PlaylistData> data = co_await decode;
    if (!data || data->isEmpty()) {
        QFile::remove(path);
        qDebug().noquote() << "[PlaylistService] old catalogue cache unreadable; removed";
        co_return std::nullopt;
    }
    // The file is deleted only after the write has finished without an exception, so a failed move
    // leaves the catalogue on disk.
    bool stored = false;
    try {
        auto write = target->replaceCatalog(*data);
        co_await write;
        stored = true;
    } catch (const std::exception&) {
        stored = false;
    }
    if (!stored)
        co_return std::nullopt; // keep the file for the next start
    QFile::remove(path);
    qDebug().noquote() << "[PlaylistService] old catalogue cache moved into the database:" << data->liveTv.size() << "live";
    co_return data;
}

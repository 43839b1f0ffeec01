#pragma once

#include "models/auth_status.h"
#include "models/playlist_data.h"
#include "services/http_client.h"
#include "services/m3u_parser.h"
#include "services/user_error_map.h"
#include "services/xtream_client.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// The outcome of fetching and parsing an M3U playlist.
struct M3uFetchResult {
    bool ok = false;
    M3uPlaylist playlist;
    QString error;      // a short English text for the user error map
    QString code;       // "net", "timeout", "auth", "http<code>", "empty", "json"
    // What the failure tells the user when the request's own facts say it
    // before its text: no answer in time, no connection, an unknown host.
    std::optional<UserMsg> kind;
    bool viaProxy = false;
};

// Owns the device record the catalogue is loaded for, and fetches M3U
// playlists (directly, then through the backend's playlist proxy).
class CatalogDatabase;

class PlaylistService : public QObject {
    Q_OBJECT
public:
    explicit PlaylistService(QObject* parent = nullptr);
    static PlaylistService& instance();

    void attach(std::optional<AuthStatus> record);
    const std::optional<AuthStatus>& attachedRecord() const { return _record; }

    // The provider login of a device record: its Xtream URL, user name and
    // password when all three are non-blank, else the server, "username"
    // and "password" of its playlist URL; none for a plain M3U playlist.
    static std::optional<XtreamCredentials> xtreamCredsFor(const AuthStatus& record);

    void setHttp(HttpClient* http) { _http = http; }
    // Where downloads are written (a folder private to the user).
    void setWorkDir(QString dir) { _workDir = std::move(dir); }
    QString workDir() const;
    void setUserAgent(QString ua) { _userAgent = std::move(ua); }
    // The backend's playlist proxy: "<base>/functions/v1/fetch-m3u" and key.
    void setProxy(QString url, QString appKey) { _proxyUrl = std::move(url); _appKey = std::move(appKey); }

    // Downloads the playlist (gzip accepted) to a file and parses it in a
    // background worker. When the direct download fails, the backend proxy
    // is asked once with the device identity `mac`.
    QCoro::Task<M3uFetchResult> fetchM3u(QString url, QString mac);

    // Saves a whole catalogue into the catalogue database; a second try
    // follows when the first fails or leaves the database empty. True when
    // the catalogue is stored.
    QCoro::Task<bool> saveCatalog(PlaylistData data, CatalogDatabase* db = nullptr);

    // Moves a catalogue cache file of an older version ("playlist_cache.json"
    // in `dir`) into the database when the database is empty; the file is
    // deleted afterwards, and a damaged file is deleted unread. Answers the
    // migrated catalogue, or none.
    QCoro::Task<std::optional<PlaylistData>> migrateLegacyCache(QString dir, CatalogDatabase* db = nullptr);
    static inline const QString kLegacyCacheFile = QStringLiteral("playlist_cache.json");

signals:
    void recordChanged();

private:
    QCoro::Task<M3uFetchResult> parseFile(QString path);

    std::optional<AuthStatus> _record;
    HttpClient* _http = nullptr;
    QString _workDir;
    QString _userAgent;
    QString _proxyUrl;
    QString _appKey;
};

// The short failure code of an HTTP answer ("timeout", "net", "auth",
// "http<code>").
QString failureCodeFor(const HttpResponse& r);

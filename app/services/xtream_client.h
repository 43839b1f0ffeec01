#pragma once

#include "services/catchup/catchup_listing.h"
#include "services/http_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A provider login: server URL, user name and password (plain texts).
struct XtreamCredentials {
    QString baseUrl;
    QString username;
    QString password;
    bool operator==(const XtreamCredentials&) const = default;
};

// A failed provider call. `kind` lets callers branch; the message never
// carries the request URL or the credentials.
class XtreamError : public std::runtime_error {
public:
    enum class Kind { Auth, Http, Network, Timeout, BadBody, Cancelled };
    XtreamError(Kind kind, const QString& message, int status = 0)
        : std::runtime_error(message.toStdString()), _kind(kind), _status(status) {}
    Kind kind() const { return _kind; }
    int status() const { return _status; }
    QString message() const { return QString::fromStdString(what()); }
    // Transport failures, time-outs, 429 and 5xx are worth another try.
    bool retryable() const;

private:
    Kind _kind;
    int _status;
};

// Retries provider calls after transport failures, time-outs, 429 and 5xx.
struct XtreamRetryPolicy {
    int attempts = 3;
    QList<int> delaysMs = {1000, 3000};
};

struct XtreamPrelude {
    QJsonObject accountInfo;
    QHash<QString, QString> categoriesById;
    QStringList orderedCategoryIds;
};

struct XtreamPerCategoryResult {
    qint64 bytes = 0;
    int categories = 0; // categories whose answer was read
    bool partial = false; // at least one category failed
    int rows = 0;
};

// The Xtream-style provider API client ("player_api.php", then the
// fallbacks "panel_api.php" and "api.php"). The user name and password are
// plain texts; every URL built here percent-encodes them.
class XtreamClient {
public:
    XtreamClient(QString baseUrl, QString username, QString password, HttpClient* http = nullptr);
    explicit XtreamClient(const XtreamCredentials& creds, HttpClient* http = nullptr)
        : XtreamClient(creds.baseUrl, creds.username, creds.password, http) {}

    static inline const QStringList kEndpoints = {QStringLiteral("player_api.php"), QStringLiteral("panel_api.php"),
                                                  QStringLiteral("api.php")};

    QString baseUrl() const { return _base; }
    void setRetryPolicy(XtreamRetryPolicy p) { _retry = std::move(p); }
    void setUserAgent(QString ua) { _userAgent = std::move(ua); }
    void setTimeouts(int connectMs, int receiveMs) { _connectMs = connectMs; _receiveMs = receiveMs; }
    void setCancel(CancelToken token) { _cancel = std::move(token); }

    // The API URL of `endpoint` with the credentials, the action (when not
    // empty) and extra query items.
    QUrl apiUrl(const QString& endpoint, const QString& action, const QList<QPair<QString, QString>>& extra = {}) const;

    // Forgets the cached category-list and item-list answers of the section
    // (memory and disk). Never fails.
    void invalidateSectionCache(const QString& sectionKey);

    // Account information and the section's category list, in parallel,
    // each with the retry. Throws `XtreamError` after the retries.
    QCoro::Task<XtreamPrelude> fetchSectionPrelude(QString sectionKey);
    // The account information ("user_info"/"server_info"). Throws.
    QCoro::Task<QJsonObject> fetchAccountInfo();

    static QString categoriesActionFor(const QString& sectionKey);
    static QString streamsActionFor(const QString& sectionKey);

    // Streams the action's answer into "<path>.part" and renames it to
    // `path`; answers the body bytes written. `onProgress(received, total)`
    // after each chunk (total -1 when unknown or compressed); `onResponse`
    // with the status. 401/403 → "Invalid Xtream credentials"; another
    // non-2xx status → "HTTP <code> for <action>". Retried, then throws.
    QCoro::Task<qint64> downloadActionToFile(QString action, QString path, HttpProgress onProgress = {},
                                             std::function<void(int status)> onResponse = {},
                                             QList<QPair<QString, QString>> extra = {});

    // True when the file holds at most 64 bytes whose trimmed text is at most
    // two characters ("[]", "{}"); false otherwise and on any error.
    static QCoro::Task<bool> isEmptyWholeBody(QString path);

    // Rewrites `path` as one JSON array assembled from the action asked once
    // per category ("category_id"), three requests at a time. Throws when no
    // category could be read.
    QCoro::Task<XtreamPerCategoryResult> downloadSectionPerCategory(QString action, QString path,
                                                                   QStringList orderedCategoryIds,
                                                                   QString sectionKey);

    // The item list inside a decoded answer (see the implementation).
    static QJsonArray _extractChannelsFrom(const QJsonValue& value);
    // Drops one leading quality tag and one leading "TOP -" from a title.
    static QString _cleanContentTitle(const QString& text);
    static bool isValidStreamUrl(const QString& text);
    static QString buildStreamUrl(const QString& baseUrl, const QString& extension, const QString& password,
                                  const QString& streamId, const QString& type, const QString& username);

    // Series details ("get_series_info") through the fallback endpoints;
    // object answers are kept 1800 s in memory. None on any failure.
    static QCoro::Task<std::optional<QJsonObject>> getSeriesInfo(QString baseUrl, QString username, QString password,
                                                                QString seriesId, HttpClient* http = nullptr);
    // Forgets the series details kept in memory (tests, playlist switch).
    static void clearSeriesInfoCache();

    // The provider's archive of one live stream ("get_simple_data_table").
    // `onParseMs` receives how long the answer took to parse. Throws
    // `CatchupException`: auth on 401/403; server on 429/5xx and other
    // non-2xx; badBody for a bad stream id, an answer over 3,000,000
    // characters or one that is not a listing; timeout; network (also when
    // cancelled). Server, timeout and network failures are tried once more.
    QCoro::Task<QList<CatchupProgramme>> fetchChannelListings(QString streamId, CancelToken cancel, int archiveDays,
                                                              qint64 nowSec, std::function<void(int ms)> onParseMs = {});
    // The panel's clock from "get_account_info" (8 s at most); none on any
    // failure.
    QCoro::Task<std::optional<ServerClock>> fetchServerClock();
    // Bounds of the archive listing request (10 s to the status line, then
    // 15 s without bytes unless changed).
    void setListingTimeouts(int connectMs, int receiveMs) { _listingConnectMs = connectMs; _listingReceiveMs = receiveMs; }

    struct PerCategoryState {
        QStringList ids;
        int next = 0;
        QVector<std::optional<QJsonArray>> answers;
        int failed = 0;
        std::optional<XtreamError> authFailure;
    };

private:
    QCoro::Task<void> perCategoryWorker(std::shared_ptr<PerCategoryState> shared, QString action);
    // GET through the endpoints in order; a 404/405 or a body that is not
    // JSON moves on to the next endpoint. Throws `XtreamError`.
    QCoro::Task<QJsonDocument> getJson(QString action, QList<QPair<QString, QString>> extra);
    QCoro::Task<QJsonDocument> getJsonWithRetry(QString action, QList<QPair<QString, QString>> extra);
    QCoro::Task<QJsonDocument> getCachedJson(QString action);
    QString cacheKey(const QString& action) const;
    HttpOptions options() const;

    QString _base;
    QString _user;
    QString _pass;
    HttpClient* _http;
    XtreamRetryPolicy _retry;
    QString _userAgent;
    int _connectMs = 15000;
    int _receiveMs = 60000;
    int _listingConnectMs = 10000;
    int _listingReceiveMs = 15000;
    CancelToken _cancel;
};

// Maps a failed HTTP response to the provider error of an action.
XtreamError xtreamErrorFor(const HttpResponse& r, const QString& action);

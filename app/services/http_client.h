#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>

class PlayerTimers;
class QNetworkAccessManager;

// Cancels requests that were given the token; cheap to copy.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;
    // Connects `fn` to run (once) when the token is cancelled.
    QMetaObject::Connection onCancel(QObject* context, std::function<void()> fn) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// Called with bytes received (or sent) so far and the total (-1 when not given).
using HttpProgress = std::function<void(qint64 done, qint64 total)>;

struct HttpOptions {
    // No answer (status line) within this bound aborts the request. With a
    // send bound it covers only the time until the first bytes of the body
    // are out.
    int connectTimeoutMs = 15000;
    // No bytes within this bound after the first answer aborts the request;
    // with a send bound, also the wait for the answer once the body is sent.
    int receiveTimeoutMs = 30000;
    // A body that makes no progress for this long while it is being sent
    // aborts the request (timed out); 0 means none. Each progress of the
    // upload starts the bound again; once the whole body is out, the
    // receive bound takes over.
    int sendTimeoutMs = 0;
    // Told of the request body's progress (bytes handed to the connection).
    HttpProgress uploadProgress;
    // Whole-request bound; 0 means none.
    int totalTimeoutMs = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString userAgent;
    static constexpr int kDefaultMaxRedirects = 8;
    int maxRedirects = kDefaultMaxRedirects;
    // Header names (lower case) dropped when a redirect leaves the origin's
    // host or goes from https to http. Secrets never travel on such hops.
    QList<QByteArray> sensitiveHeaders = {"apikey", "authorization", "cookie"};
    CancelToken cancel;
    // Bodies longer than this (announced or read) end the request with
    // `capped` set; 0 means no cap. Applies to bodies kept in memory.
    qint64 maxBodyBytes = 0;
    // An answer of status 400 or more ends the request once its headers are
    // in, without reading its body (the response carries no error).
    bool skipErrorBodies = false;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;  // never carries the request URL
    bool timedOut = false;
    bool cancelled = false;
    bool capped = false; // the body went over `maxBodyBytes`
    QUrl finalUrl;
    qint64 receivedBytes = 0;

    bool ok() const { return error == QNetworkReply::NoError && !timedOut && !cancelled && status >= 200 && status < 300; }
    // The first header of that (lower-case) name, or an empty array.
    QByteArray header(const QByteArray& lowerName) const;
};

// One HTTP client over QNetworkAccessManager with connect, send, receive and
// total time limits, cancellation, gzip, redirects that shed secret headers, and
// streaming downloads to a file. Lives on the thread that created it. Its
// bounds run on Qt timers of that thread, or on the timers it was given.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr, PlayerTimers* timers = nullptr);
    ~HttpClient() override;

    static HttpClient& instance();

    QCoro::Task<HttpResponse> get(QUrl url, HttpOptions options = {});
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, QByteArray contentType, HttpOptions options = {});
    // Streams the body to `path` (written under "<path>.part" and renamed into
    // place only on a 2xx answer read to its end). The response body is empty.
    QCoro::Task<HttpResponse> downloadToFile(QUrl url, QString path, HttpProgress progress = {}, HttpOptions options = {});

    QNetworkAccessManager* manager() const { return _nam; }

    // Whether a redirect from `from` may be followed to `to`: only to http
    // or https, and never from https down to http (such a hop ends the
    // request with InsecureRedirectError before anything is sent).
    static bool mayFollowRedirect(const QUrl& from, const QUrl& to);

private:
    QCoro::Task<HttpResponse> send(QByteArray verb, QUrl url, QByteArray body, QByteArray contentType,
                                   HttpOptions options, QString filePath, HttpProgress progress);
    QNetworkAccessManager* _nam;
    PlayerTimers* _timers;
};

// Short description of a network error without any URL in it.
QString httpErrorText(QNetworkReply::NetworkError error, int status);

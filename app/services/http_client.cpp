/*
 * Sends HTTP requests as coroutines and returns one HttpResponse for the whole exchange, redirects
 * included. get, post and downloadToFile only arrange arguments for send, which loops once per
 * hop: it builds the request, starts the time bounds, suspends until the reply finishes, then
 * either prepares the next hop or fills in the response. Time bounds, the cancel token, the size
 * cap and disk errors end a request the same way, by aborting the reply; each leaves a flag that
 * the code after the wait reads to tell them apart.
 */
#include "services/http_client.h"
#include "utils/player_timers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>
#include <QCoroSignal>

// Has its own Q_OBJECT in a source file, so the moc output is included at the end. Copies of a
// token share one State, so cancelling one copy reaches the requests that were given another.
struct CancelToken::State : QObject {
    Q_OBJECT
public:
    bool cancelled = false;
signals:
    void fired();
};

CancelToken::CancelToken() : _state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    if (_state->cancelled)
        return;
    // The flag goes up before the signal, since a slot may abort a reply and the code that runs
    // then reads isCancelled().
    _state->cancelled = true;
    emit _state->fired();
}

bool CancelToken::isCancelled() const { return _state->cancelled; }

QMetaObject::Connection CancelToken::onCancel(QObject* context, std::function<void()> fn) const
{
    // A cancelled token does not fire again, so an fn connected too late never runs; send
    // therefore tests isCancelled() at each hop before it connects. The connection also ends with
    // context.
    return QObject::connect(_state.get(), &State::fired, context, std::move(fn), Qt::SingleShotConnection);
}

QByteArray HttpResponse::header(const QByteArray& lowerName) const
{
    for (const auto& h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

// Named errors win over the status: a timeout after a 200 reads "timed out". Without an error, 404
// gives "HTTP 404" and 200 gives an empty string.
QString httpErrorText(QNetworkReply::NetworkError error, int status)
{
    switch (error) {
    case QNetworkReply::NoError:
        return status >= 400 ? QStringLiteral("HTTP %1").arg(status) : QString();
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("connection closed by the server");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError: return QStringLiteral("timed out");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("cancelled");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("TLS handshake failed");
    case QNetworkReply::InsecureRedirectError: return QStringLiteral("redirect from https to http refused");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("network unavailable");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return QStringLiteral("proxy error");
    default:
        // Qt turns many HTTP failures into errors of their own, so a 404 that arrives as
        // ContentNotFoundError also reads "HTTP 404". The bare error number is left for failures
        // without a status.
        if (status > 0)
            return QStringLiteral("HTTP %1").arg(status);
        return QStringLiteral("network error %1").arg(int(error));
    }
}

HttpClient::HttpClient(QObject* parent, PlayerTimers* timers)
    : QObject(parent), _nam(new QNetworkAccessManager(this)), _timers(timers)
{
    // Qt must not follow redirects itself: send has to check each target and drop headers before
    // the next request goes out.
    _nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::instance()
{
    static HttpClient* shared = new HttpClient();
    return *shared;
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpOptions options)
{
    co_return co_await send("GET", std::move(url), {}, {}, std::move(options), {}, {});
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType, HttpOptions options)
{
    co_return co_await send("POST", std::move(url), std::move(body), std::move(contentType), std::move(options), {}, {});
}

QCoro::Task<HttpResponse> HttpClient::downloadToFile(QUrl url, QString path, HttpProgress progress, HttpOptions options)
{
    co_return co_await send("GET", std::move(url), {}, {}, std::move(options), std::move(path), std::move(progress));
}

namespace {
// One time bound of a request: a one-shot timer that calls `fire`, on the
// injected timers when there are any, else a Qt timer of this thread.
// Starting it again restarts it; it is stopped when it goes.
class RequestBound {
public:
    RequestBound(PlayerTimers* timers, std::function<void()> fire) : _timers(timers), _fire(std::move(fire))
    {
        _qt.setSingleShot(true);
        QObject::connect(&_qt, &QTimer::timeout, &_qt, [this] { _fire(); });
    }
    ~RequestBound() { stop(); }
    RequestBound(const RequestBound&) = delete;
    RequestBound& operator=(const RequestBound&) = delete;

    // Negative times become 0, which fires as soon as possible rather than never. Where 0 means no
    // bound, the caller must test for it before starting.
    void start(int ms)
    {
        stop();
        if (_timers)
            _fake = _timers->start(qMax(0, ms), false, _fire);
        else
            _qt.start(qMax(0, ms));
    }
    void stop()
    {
        if (_fake) {
            _fake->cancel();
            _fake.reset();
        }
        _qt.stop();
    }

private:
    PlayerTimers* _timers;
    std::function<void()> _fire;
    QTimer _qt;
    std::shared_ptr<PlayerTimer> _fake;
};

// Decides whether sensitive headers must be dropped. A missing port counts as 443 for https and 80
// for http, so an explicit 443 on https is still the same origin, while http to https on one host
// without ports leaves it (80 against 443).
bool leavesOrigin(const QUrl& from, const QUrl& to)
{
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return true;
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return true;
    return from.port(from.scheme() == QLatin1String("https") ? 443 : 80) != to.port(to.scheme() == QLatin1String("https") ? 443 : 80);
}
}

bool HttpClient::mayFollowRedirect(const QUrl& from, const QUrl& to)
{
    if (!to.isValid())
        return false;
    const QString fromScheme = from.scheme().toLower(), toScheme = to.scheme().toLower();
    if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))
        return false;
    return !(fromScheme == QLatin1String("https") && toScheme != QLatin1String("https"));
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray verb, QUrl url, QByteArray body, QByteArray contentType,
                                           HttpOptions options, QString filePath, HttpProgress progress)
{
    HttpResponse out;
    QList<QPair<QByteArray, QByteArray>> headers = options.headers;
    const QUrl origin = url;
    QUrl current = url;
    QElapsedTimer total;
    total.start();

    for (int hop = 0;; ++hop) {
        // Catches a token cancelled before the first request or between hops; its signal has
        // already fired and would not abort the new reply.
        if (options.cancel.isCancelled()) {
            out.cancelled = true;
            out.error = QNetworkReply::OperationCanceledError;
            out.errorText = httpErrorText(out.error, 0);
            co_return out;
        }
        QNetworkRequest req(current);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!options.userAgent.isEmpty())
            req.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
        if (!contentType.isEmpty())
            req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        for (const auto& h : headers)
            req.setRawHeader(h.first, h.second);
        // The send bound restarts on every step of the upload, so none may
        // be held back (Qt reports at most one a tenth of a second by default).
        if (options.sendTimeoutMs > 0 || options.uploadProgress)
            req.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);

        QNetworkReply* reply = nullptr;
        if (verb == "GET")
            reply = _nam->get(req);
        else
            reply = _nam->sendCustomRequest(req, verb, body);

        // These locals are declared anew for each hop, so flags from one reply cannot leak into
        // the next. The handlers below hold references to them, which stay good while send is
        // suspended because they live in the coroutine frame.
        std::unique_ptr<QFile> file;
        const bool toFile = !filePath.isEmpty();
        bool writeFailed = false;
        bool gotAnswer = false;
        bool timedOut = false;
        bool capped = false;
        bool skippedBody = false;
        qint64 received = 0;

        // Until the first answer one bound runs at a time: the connect
        // bound, then (with a send bound) the send bound while the body goes
        // out, then the receive bound, which also bounds every silence after
        // the answer. The whole-request bound runs beside them.
        // The reply goes with the client's network manager: a bound that
        // comes due after the client went finds it gone and leaves it.
        const QPointer<QNetworkReply> alive(reply);
        // timedOut is set before abort(), because abort() makes the reply finish and the code
        // after the wait reads the flag.
        auto expire = [&] {
            timedOut = true;
            if (alive)
                alive->abort();
        };
        RequestBound idle(_timers, expire);
        RequestBound sending(_timers, expire);
        RequestBound whole(_timers, expire);
        idle.start(options.connectTimeoutMs);
        // The clock runs from the first hop, so redirects share one allowance: of 10000 ms with
        // 4000 used, this hop gets 6000. At least 1 ms is given, so an overdue request still ends
        // through expire.
        if (options.totalTimeoutMs > 0)
            whole.start(int(qMax<qint64>(1, options.totalTimeoutMs - total.elapsed())));
        // With no send bound or no body there is no upload phase, and the connect bound runs until
        // the answer.
        bool bodyOut = options.sendTimeoutMs <= 0 || body.isEmpty();
        // Runs on the headers and again whenever data arrives, so the receive bound measures
        // silence and not the length of the whole transfer. An answer that comes before the upload
        // is over also ends the send bound.
        auto answered = [&] {
            gotAnswer = true;
            bodyOut = true;
            sending.stop();
            idle.start(options.receiveTimeoutMs);
        };
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 sent, qint64 size) {
            if (sent <= 0 && size <= 0)
                return; // the note of a request that sent nothing
            if (!bodyOut && !gotAnswer) {
                // With a body of 1000 bytes, 400 sent swaps the connect bound for a fresh send
                // bound, and 1000 sent swaps that for the receive bound. bodyOut keeps later
                // reports from restarting either.
                if (sent >= body.size()) {
                    bodyOut = true;
                    sending.stop();
                    idle.start(options.receiveTimeoutMs);
                } else if (sent > 0) {
                    idle.stop();
                    sending.start(options.sendTimeoutMs);
                }
            }
            if (options.uploadProgress)
                options.uploadProgress(sent, size);
        });
        auto cancelConn = options.cancel.onCancel(reply, [&] {
            if (alive)
                alive->abort();
        });

        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
            answered();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!toFile && options.skipErrorBodies && status >= 400) {
                skippedBody = true;
                reply->abort();
                return;
            }
            const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!toFile && options.maxBodyBytes > 0 && len.isValid() && len.toLongLong() > options.maxBodyBytes &&
                (status < 300 || status >= 400)) {
                capped = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
            answered();
            if (!toFile) {
                // Nothing is read here in memory mode, so bytesAvailable() is the whole body so
                // far. With a cap of 1000, 1000 bytes pass and 1001 end the request, also when no
                // length was announced.
                if (options.maxBodyBytes > 0 && reply->bytesAvailable() > options.maxBodyBytes) {
                    capped = true;
                    reply->abort();
                }
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400)
                return; // redirect bodies are not kept
            // Opened with the first body bytes, so a request that fails earlier creates neither
            // folder nor file. Error pages are written here too; the status check at the end
            // removes them.
            if (!file) {
                QDir().mkpath(QFileInfo(filePath).absolutePath());
                file = std::make_unique<QFile>(filePath + QStringLiteral(".part"));
                if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    writeFailed = true;
                    reply->abort();
                    return;
                }
            }
            const QByteArray chunk = reply->readAll();
            received += chunk.size();
            if (file->write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
                return;
            }
            if (progress) {
                // A compressed body's announced length is not the length we get.
                const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
                const bool compressed = !reply->rawHeader("Content-Encoding").isEmpty() &&
                                        reply->rawHeader("Content-Encoding").toLower() != "identity";
                progress(received, (len.isValid() && !compressed) ? len.toLongLong() : -1);
            }
        });

        co_await qCoro(reply).waitForFinished();
        // The token may outlive the request, and the reply is only deleted later, so a late cancel
        // could otherwise still call the handler after its captured locals are gone.
        QObject::disconnect(cancelConn);
        idle.stop();
        sending.stop();
        whole.stop();

        out = HttpResponse{};
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.error = reply->error();
        out.finalUrl = current;
        for (const auto& pair : reply->rawHeaderPairs())
            out.headers.append({pair.first.toLower(), pair.second});

        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        // hop counts from 0, so a maxRedirects of 8 allows nine requests. One more redirect is
        // returned as it stands: a 3xx status without an error, for which ok() is false. An
        // aborted hop carries an error and is not followed.
        if (out.status >= 300 && out.status < 400 && location.isValid() && hop < options.maxRedirects &&
            out.error == QNetworkReply::NoError) {
            const QUrl next = current.resolved(location.toUrl());
            reply->deleteLater();
            if (file) {
                file->close();
                file->remove();
            }
            if (!mayFollowRedirect(current, next)) {
                // A secure request never continues in the clear.
                out.error = QNetworkReply::InsecureRedirectError;
                out.errorText = httpErrorText(out.error, out.status);
                co_return out;
            }
            // The comparison is with the first URL, not the previous hop. headers is overwritten,
            // so what is dropped once stays dropped even if a later hop returns to the origin.
            if (leavesOrigin(origin, next)) {
                QList<QPair<QByteArray, QByteArray>> kept;
                for (const auto& h : headers)
                    if (!options.sensitiveHeaders.contains(h.first.toLower()))
                        kept.append(h);
                headers = kept;
            }
            // A POST answered with 302 goes on as a GET without body or content type; 307 and 308
            // repeat the same verb and body.
            if (verb != "GET" && (out.status == 301 || out.status == 302 || out.status == 303)) {
                verb = "GET";
                body.clear();
                contentType.clear();
            }
            current = next;
            continue;
        }

        // Here the abort was deliberate, so the reply's own error is replaced: a skipped 404
        // carries no error and the text "HTTP 404", a capped body carries UnknownContentError. No
        // partial body is returned.
        if ((capped || skippedBody) && !toFile) {
            out.capped = capped;
            out.error = capped ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
            out.timedOut = false;
            out.cancelled = false;
            out.errorText = capped ? QStringLiteral("body over the size cap") : httpErrorText(QNetworkReply::NoError, out.status);
            reply->deleteLater();
            co_return out;
        }
        if (!toFile) {
            out.body = reply->readAll();
            out.receivedBytes = out.body.size();
        } else {
            out.receivedBytes = received;
        }
        out.timedOut = timedOut;
        // Read from the token and not from the reply, so a cancel that arrives just as the reply
        // completes still makes ok() false and discards a download.
        out.cancelled = options.cancel.isCancelled();
        if (timedOut)
            out.error = QNetworkReply::TimeoutError;
        if (writeFailed) {
            out.error = QNetworkReply::UnknownContentError;
            out.errorText = QStringLiteral("could not write the download");
        } else {
            out.errorText = httpErrorText(out.error, out.status);
        }
        Q_UNUSED(gotAnswer);
        reply->deleteLater();

        if (toFile) {
            const QString part = filePath + QStringLiteral(".part");
            if (file) {
                // What the file still buffers reaches the disk here: a full
                // disk shows only now.
                const bool flushed = file->flush();
                file->close();
                if (!writeFailed && (!flushed || file->error() != QFileDevice::NoError)) {
                    writeFailed = true;
                    out.error = QNetworkReply::UnknownContentError;
                    out.errorText = QStringLiteral("could not write the download");
                }
            }
            // Only a complete 2xx answer gets the final name; after an error page, a timeout, a
            // cancel or a failed write the partial file is removed instead.
            if (out.ok() && out.error == QNetworkReply::NoError && !writeFailed) {
                if (!file) { // empty body: still produce an empty file
                    QFile empty(part);
                    empty.open(QIODevice::WriteOnly | QIODevice::Truncate);
                    empty.close();
                }
                // QFile::rename does not overwrite, so an existing file has to go first.
                QFile::remove(filePath);
                if (!QFile::rename(part, filePath)) {
                    QFile::remove(part);
                    out.error = QNetworkReply::UnknownContentError;
                    out.errorText = QStringLiteral("could not write the download");
                }
            } else {
                QFile::remove(part);
            }
        }
        co_return out;
    }
}

#include "http_client.moc"

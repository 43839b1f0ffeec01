/*
 * Downloads a guide on a worker thread, scans it into a compact store, writes that to a temporary
 * file and renames it into place. The first run starts the worker, or waits for an earlier one to
 * end, and later calls await the same result. The worker leaves progress and its outcome in a
 * mutex-guarded Shared and signals the job's thread, where onWorkerMessage drains them and
 * complete settles the result once. Cancelling sets a flag that the worker polls, and a timer
 * settles the job if the worker does not answer in time.
 */
#include "services/epg/epg_refresh_job.h"

#include "services/epg/epg_feed_pipe.h"
#include "services/http_client.h"
#include "utils/async_result.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

QString epgStageText(EpgStage s)
{
    // Indexed by the enum's value, so the order here must follow EpgStage.
    static const char* const kNames[] = {"checking", "downloading", "preparing", "saving"};
    return QStringLiteral("EpgStage.") + QLatin1String(kNames[int(s)]);
}

// What crosses between the two threads: progress and the outcome, queued
// under a lock; the notifier lives in the job's thread.
struct EpgRefreshJob::Shared {
    // Set from the job's thread and read by the worker between steps, hence atomic.
    std::atomic<bool> cancelled{false};
    QMutex mutex;
    QList<EpgJobProgress> progress;
    std::optional<EpgJobResult> outcome;
    // Held here and not by the job, so a worker that outlives its job still has an object to
    // signal.
    std::shared_ptr<EpgJobNotifier> notifier;

    void post(const EpgJobProgress& p)
    {
        {
            QMutexLocker l(&mutex);
            progress.append(p);
        }
        // The signal carries no data; it only tells the receiver to drain the queue. It is sent
        // after the lock is released.
        emit notifier->message();
    }
    void finish(EpgJobResult r)
    {
        {
            QMutexLocker l(&mutex);
            outcome = std::move(r);
        }
        emit notifier->message();
    }
};

namespace {

// As many hops as the HTTP client follows.
constexpr int kMaxRedirects = HttpOptions::kDefaultMaxRedirects;

std::function<void()>& workerStartHook()
{
    // Read on the worker thread without a lock, so it has to be installed before a job starts.
    static std::function<void()> hook;
    return hook;
}

// The last worker thread started; a new one waits for it to end, so only one
// writes a temporary store file at a time.
QPointer<QThread>& lastWorker()
{
    // Becomes null by itself once the finished thread object is deleted, so it never points at a
    // dead thread.
    static QPointer<QThread> t;
    return t;
}

struct JobArgs {
    QString url;
    QString path;
    ScanFilter filter;
    qint64 nowMs = 0;
    QString sourceKey;
    EpgJobTimeouts timeouts;
    std::shared_ptr<EpgCommitGate> gate;
    // The gate's generation when the job was built; if it differs at commit time, the result is
    // dropped.
    quint64 gateGeneration = 0;
};

// The worker side: everything from the HTTP request to the rename.
class Worker {
public:
    Worker(JobArgs args, std::shared_ptr<EpgRefreshJob::Shared> shared) : _a(std::move(args)), _s(std::move(shared)) {}

    // Turns every exception into a failed result, so nothing escapes into the thread function. If
    // cancellation was asked for, that becomes the reason whatever was thrown, since aborting the
    // transfer can itself cause errors.
    EpgJobResult run()
    {
        const QString temp = _a.path + QStringLiteral(".tmp");
        EpgJobResult out;
        try {
            out = go(temp);
        } catch (const EpgAbort& e) {
            out = EpgJobResult::failed(cancelled() ? QStringLiteral("cancelled") : e.reason());
        } catch (...) {
            out = EpgJobResult::failed(cancelled() ? QStringLiteral("cancelled") : QStringLiteral("io"));
        }
        // After a successful rename the temporary file is gone, so this removes only what an
        // unfinished attempt left.
        if (QFile::exists(temp))
            QFile::remove(temp);
        return out;
    }

private:
    bool cancelled() const { return _s->cancelled.load(); }

    void post(EpgStage stage, qint64 received, qint64 total, std::optional<double> fraction)
    {
        _s->post(EpgJobProgress{stage, received, total, fraction});
        // Restarts the pacing clock, so the 250 ms gap is measured from the last report of any
        // stage.
        _paced.restart();
    }

    static EpgJobResult fail(const char* reason) { return EpgJobResult::failed(QString::fromLatin1(reason)); }

    EpgJobResult go(const QString& temp)
    {
        // A total of -1 stands for an unknown length.
        post(EpgStage::checking, 0, -1, std::nullopt);
        const QUrl url(_a.url);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return fail("io");
        if (cancelled())
            return fail("cancelled");

        // The network objects are created here so that they belong to the worker thread and are
        // driven by the local event loop.
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply;
        QEventLoop loop;
        // Measures silence and not total time: it is restarted for each piece read, so a slow but
        // steady download does not time out.
        QTimer idle;
        idle.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            if (reply)
                reply->abort();
        });
        // It also quits the loop every 20 ms, so a signal that fired while the loop was not
        // running delays the next check only briefly.
        QTimer poll; // the cancel flag is set from the job's thread
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancelled() && reply)
                reply->abort();
            loop.quit();
        });
        // Redirects are followed here, one hop at a time, under the HTTP
        // client's rules: http(s) only, never from https down to http, at
        // most eight hops.
        const auto open = [&](const QUrl& target) {
            if (reply) {
                // Disconnected before the abort, so the old reply's finished signal cannot wake
                // the loop on behalf of the new one.
                reply->disconnect();
                reply->abort();
            }
            QNetworkRequest req(target);
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            // Asking for gzip ourselves keeps Qt from decoding the body, so the
            // wire bytes, the gzip magic and its trailer stay visible.
            req.setRawHeader("Accept-Encoding", "gzip");
            req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("VantuPlayer/2.0"));
            reply.reset(nam.get(req));
            // Bounded: the network side waits while the scanner catches up.
            reply->setReadBufferSize(1 << 20);
            // Once the request is out, the server gets the full read limit; until then the smaller
            // of the two limits applies.
            QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] { idle.start(_a.timeouts.readMs); });
            QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            idle.start(std::min(_a.timeouts.readMs, _a.timeouts.connectMs));
        };
        QUrl current = url;
        int hops = 0;
        open(current);

        ScanOptions opts;
        opts.nowMs = _a.nowMs;
        // Two hours in milliseconds; the value below is 36 hours.
        opts.backMs = 7'200'000;
        opts.aheadMs = 129'600'000;
        opts.maxPerChannel = 120;
        opts.filter = _a.filter;
        opts.source = _a.sourceKey;
        opts.maxTitleBytes = 400;
        opts.maxDescChars = 160;
        XmltvScanner scanner(std::move(opts));
        poll.start();

        std::unique_ptr<EpgFeedPipe> pipe;
        qint64 received = 0;
        qint64 total = -1;
        bool headers = false;
        for (;;) {
            if (cancelled()) {
                reply->abort();
                return fail("cancelled");
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The status is handled once per reply. A redirect leaves headers false, so the next
            // hop's status is examined in the same way.
            if (!headers && status.isValid()) {
                const int code = status.toInt();
                const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
                if (code >= 300 && code < 400 && location.isValid()) {
                    // The location may be relative, so it is resolved against the current hop and
                    // not the first address.
                    const QUrl next = current.resolved(location.toUrl());
                    // Counted before the comparison, so exactly kMaxRedirects hops are allowed and
                    // the next one fails.
                    if (++hops > kMaxRedirects || !HttpClient::mayFollowRedirect(current, next)) {
                        reply->abort();
                        return fail("http");
                    }
                    current = next;
                    open(current);
                    continue;
                }
                headers = true;
                // The first body bytes get a full wait of their own.
                idle.start(_a.timeouts.readMs);
                if (code != 200) {
                    reply->abort();
                    return fail("http");
                }
                const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
                total = len.isValid() ? len.toLongLong() : -1;
                // A fraction is given only for a total of at least 1, which also keeps zero out of
                // the division further down.
                post(EpgStage::downloading, 0, total, total >= 1 ? std::optional<double>(0.0) : std::nullopt);
                const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
                // With neither a length nor chunked framing, the body ends when the connection
                // closes, which looks the same as a cut transfer. In that case the pipe is told to
                // insist on the closing tag.
                pipe = std::make_unique<EpgFeedPipe>(scanner, QString::fromLatin1(reply->rawHeader("Content-Encoding")),
                                                     total < 0 && !chunked);
            }
            if (headers) {
                while (reply->bytesAvailable() > 0) {
                    // Checked for each piece of at most 64 KiB, so cancelling does not wait for a
                    // large backlog to be scanned.
                    if (cancelled())
                        return fail("cancelled");
                    const QByteArray chunk = reply->read(65'536);
                    if (chunk.isEmpty())
                        break;
                    idle.start(_a.timeouts.readMs);
                    pipe->add(chunk);
                    // Counts wire bytes before decoding, the same measure as the declared content
                    // length.
                    received += chunk.size();
                    // Limits progress to about four reports a second, however small the pieces
                    // are.
                    if (_paced.elapsed() >= 250)
                        post(EpgStage::downloading, received, total,
                             total >= 1 ? std::optional<double>(std::clamp(double(received) / double(total), 0.0, 1.0))
                                        : std::nullopt);
                }
            }
            // A finished reply may still hold unread bytes, so both conditions are needed before
            // leaving.
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            loop.exec();
        }
        idle.stop();
        poll.stop();
        // Cancelling and timing out both abort the reply, which then reports an error of its own.
        // They are tested before that error so the true reason is returned.
        if (cancelled())
            return fail("cancelled");
        if (timedOut)
            return fail("timeout");
        const QNetworkReply::NetworkError err = reply->error();
        if (!headers) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && status.toInt() != 200)
                return fail("http");
        }
        if (err != QNetworkReply::NoError) {
            if (err == QNetworkReply::TimeoutError || reply->errorString().toLower().contains(QLatin1String("timed out")))
                return fail("timeout");
            return fail("io");
        }
        // The reply finished without an error but no status was ever seen, so no pipe was made.
        if (!pipe)
            return fail("io");
        pipe->close();
        if (cancelled())
            return fail("cancelled");
        // An empty plain body passes close without an exception and is reported here.
        if (pipe->decoded() == 0)
            return fail("empty");

        post(EpgStage::preparing, received, total, std::nullopt);
        // Must come after the pipe is closed, because closing may still hand buffered bytes to the
        // scanner.
        const ScanResult scanned = scanner.finish(received);
        if (cancelled())
            return fail("cancelled");
        if (scanned.channelCount == 0 || scanned.programmeCount == 0)
            return fail("empty");
        EpgStore store;
        try {
            // Decoding the bytes before they are written shows that the file can be read back, and
            // gives the caller the store without loading it from disk.
            store = EpgStore::decode(scanned.bytes);
        } catch (const EpgFormatError&) {
            return fail("io");
        }

        post(EpgStage::saving, received, total, std::nullopt);
        // A file that cannot be written (a full or read-only disk) loses
        // nothing of the download: the store is handed over all the same.
        bool stored = true;
        QDir().mkpath(QFileInfo(temp).absolutePath());
        {
            QFile f(temp);
            stored = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (stored) {
                // Only the owner may read or write the file; the rename keeps these permissions.
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                // A short write, a failed flush or a failed sync all count as not stored. Syncing
                // before the rename keeps the final name from pointing at data that never reached
                // the disk.
                stored = f.write(scanned.bytes) == scanned.bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
            }
            if (!stored)
                qWarning().noquote() << "[EpgRefreshJob] the guide file could not be written:" << f.errorString();
        }
        {
            // Declared outside the condition so that the lock, when there is a gate, lasts until
            // the rename is done.
            std::unique_ptr<QMutexLocker<QMutex>> locked;
            if (_a.gate)
                locked = std::make_unique<QMutexLocker<QMutex>>(&_a.gate->lock);
            // Check and rename happen under one lock, so code that changes the generation while
            // holding it cannot have an outdated file moved into place afterwards.
            if (cancelled() || (_a.gate && _a.gate->generation.load() != _a.gateGeneration))
                return fail("cancelled");
            // The temporary file sits beside the target, so the rename replaces the old guide in
            // one step and a reader finds either the old or the new one.
            if (stored && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(_a.path).constData()) != 0) {
                qWarning().noquote() << "[EpgRefreshJob] the guide file could not be moved into place";
                stored = false;
            }
        }
        EpgJobResult ok;
        ok.ok = true;
        // The job can succeed with this false: the caller then has the store in memory, but the
        // new guide is not on disk.
        ok.stored = stored;
        ok.wireBytes = received;
        ok.xmlBytes = scanned.xmlBytes;
        ok.channels = scanned.channelCount;
        ok.programmes = scanned.programmeCount;
        ok.store = std::move(store);
        return ok;
    }

    JobArgs _a;
    std::shared_ptr<EpgRefreshJob::Shared> _s;
    QElapsedTimer _paced;
};

} // namespace

void EpgRefreshJob::setWorkerStartHook(std::function<void()> hook) { workerStartHook() = std::move(hook); }

EpgRefreshJob::EpgRefreshJob(QString url, QString path, ScanFilter filter, qint64 nowMs, QString sourceKey,
                             EpgJobTimeouts timeouts, std::shared_ptr<EpgCommitGate> gate, QObject* parent)
    : QObject(parent), _url(std::move(url)), _path(std::move(path)), _filter(std::move(filter)), _nowMs(nowMs),
      _sourceKey(std::move(sourceKey)), _timeouts(timeouts), _gate(std::move(gate))
{
    // Taken at construction and not at start, so a change made while this job waits its turn also
    // voids its commit.
    if (_gate)
        _gateGeneration = _gate->generation.load();
}

EpgRefreshJob::~EpgRefreshJob()
{
    // A worker still running stops at its next check and ends by itself.
    if (_shared)
        _shared->cancelled = true;
    // Callers still awaiting run get an answer even though the job is going away.
    if (_result && !_result->done())
        _result->complete(EpgJobResult::failed(QStringLiteral("cancelled")));
}

QCoro::Task<EpgJobResult> EpgRefreshJob::run()
{
    // Only the first call starts work; later ones skip to the wait below and receive the same
    // outcome.
    if (!_result) {
        _result = std::make_shared<AsyncResult<EpgJobResult>>();
        _started = true;
        if (_cancelRequested) {
            complete(EpgJobResult::failed(QStringLiteral("cancelled")));
        } else {
            QThread* previous = lastWorker().data();
            // The earlier worker may still be using its temporary file, so spawn is delayed until
            // that thread has finished.
            if (previous && previous->isRunning())
                connect(previous, &QThread::finished, this, &EpgRefreshJob::spawn, Qt::QueuedConnection);
            else
                spawn();
        }
    }
    // A reference of the coroutine's own keeps the result alive if the job is destroyed during the
    // wait.
    std::shared_ptr<AsyncResult<EpgJobResult>> r = _result;
    auto task = AsyncResult<EpgJobResult>::wait(r);
    EpgJobResult out = co_await task;
    co_return out;
}

void EpgRefreshJob::spawn()
{
    // The job may have been settled by the kill timer while it waited for the earlier worker.
    if (_done || _thread)
        return;
    if (_cancelRequested) {
        complete(EpgJobResult::failed(QStringLiteral("cancelled")));
        return;
    }
    _shared = std::make_shared<Shared>();
    // The last reference may be dropped on the worker thread, so deletion is passed to the thread
    // the notifier lives in.
    _shared->notifier = std::shared_ptr<EpgJobNotifier>(new EpgJobNotifier, [](EpgJobNotifier* n) { n->deleteLater(); });
    // The worker emits from its own thread; the queued connection makes the slot run in the job's.
    connect(_shared->notifier.get(), &EpgJobNotifier::message, this, &EpgRefreshJob::onWorkerMessage,
            Qt::QueuedConnection);
    // The worker gets copies and the shared block but no pointer to the job, so the job can be
    // destroyed while it runs.
    JobArgs args{_url, _path, _filter, _nowMs, _sourceKey, _timeouts, _gate, _gateGeneration};
    std::shared_ptr<Shared> shared = _shared;
    QThread* t = QThread::create([args = std::move(args), shared]() mutable {
        if (auto& hook = workerStartHook())
            hook();
        Worker w(std::move(args), shared);
        EpgJobResult out = w.run();
        shared->finish(std::move(out));
    });
    if (!t) {
        complete(EpgJobResult::failed(QStringLiteral("io")));
        return;
    }
    t->setObjectName(QStringLiteral("epg-refresh"));
    connect(t, &QThread::finished, this, &EpgRefreshJob::onWorkerEnded, Qt::QueuedConnection);
    // The thread object deletes itself, independent of whether the job still exists.
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    _thread = t;
    lastWorker() = t;
    t->start();
    if (_cancelRequested && !_killTimer)
        cancel();
}

void EpgRefreshJob::onWorkerMessage()
{
    if (!_shared)
        return;
    QList<EpgJobProgress> progress;
    std::optional<EpgJobResult> outcome;
    {
        QMutexLocker l(&_shared->mutex);
        // Takes everything queued at once and keeps the lock short. One call may serve several
        // signals, and the later ones then find nothing.
        progress.swap(_shared->progress);
        if (_shared->outcome)
            outcome = std::move(_shared->outcome);
        _shared->outcome.reset();
    }
    // Progress and outcome that arrive after the job was settled are drained and dropped.
    if (_done)
        return;
    for (const EpgJobProgress& p : progress) {
        _progress = p;
        emit progressChanged(p);
    }
    if (outcome) {
        EpgJobResult r = std::move(*outcome);
        // A failure reads as cancelled once cancelling was requested, and as "io" if it came
        // without a reason. A success stands even then, because the worker has already passed its
        // commit.
        if (!r.ok)
            r = EpgJobResult::failed(_cancelRequested ? QStringLiteral("cancelled")
                                                       : (r.reason.isEmpty() ? QStringLiteral("io") : r.reason));
        complete(std::move(r));
    }
}

void EpgRefreshJob::onWorkerEnded()
{
    // Drains first, because the outcome may still be waiting when the thread ends. If none turns
    // up, the grace timer gives it a last chance and then fails the job, so callers are not left
    // waiting.
    onWorkerMessage();
    if (_done || _graceTimer)
        return;
    _graceTimer = new QTimer(this);
    _graceTimer->setSingleShot(true);
    connect(_graceTimer, &QTimer::timeout, this, [this] {
        complete(EpgJobResult::failed(_cancelRequested ? QStringLiteral("cancelled") : QStringLiteral("io")));
    });
    _graceTimer->start(_timeouts.graceMs);
}

// True only between the worker's finish and the next drain, which empties the outcome.
bool EpgRefreshJob::outcomeQueued() const
{
    if (!_shared)
        return false;
    QMutexLocker l(&_shared->mutex);
    return _shared->outcome.has_value();
}

void EpgRefreshJob::cancel()
{
    if (_done)
        return;
    if (!_cancelRequested) {
        _cancelRequested = true;
        if (_shared)
            _shared->cancelled = true;
    }
    // Before run there is nothing to wait for: only the request is noted, and run then settles at
    // once. After it, the worker has killMs to answer before hardKill steps in.
    if (_started && !_killTimer) {
        _killTimer = new QTimer(this);
        _killTimer->setSingleShot(true);
        connect(_killTimer, &QTimer::timeout, this, &EpgRefreshJob::hardKill);
        _killTimer->start(_timeouts.killMs);
    }
}

void EpgRefreshJob::hardKill()
{
    if (_done)
        return;
    // A thread cannot be killed: it was told to stop and ends by itself.
    complete(EpgJobResult::failed(QStringLiteral("cancelled")));
}

void EpgRefreshJob::complete(EpgJobResult result)
{
    // The first outcome wins. The worker's message, the grace timer and the kill timer can each
    // get here, and a later one is ignored.
    if (!_result || _done)
        return;
    _done = true;
    if (_killTimer)
        _killTimer->stop();
    if (_graceTimer)
        _graceTimer->stop();
    if (!result.ok)
        deleteTmp();
    // Comes last, so a caller resumed by it finds the job marked done and its timers stopped.
    _result->complete(std::move(result));
}

void EpgRefreshJob::deleteTmp() const
{
    const QString tmp = _path + QStringLiteral(".tmp");
    if (QFile::exists(tmp))
        QFile::remove(tmp);
}


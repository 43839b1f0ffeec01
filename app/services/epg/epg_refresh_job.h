#pragma once

#include "services/epg/epg_store.h"
#include "services/epg/xmltv_scanner.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;
template <typename T>
class AsyncResult;

enum class EpgStage { checking, downloading, preparing, saving };
QString epgStageText(EpgStage s); // "EpgStage.<name>"

struct EpgJobProgress {
    EpgStage stage = EpgStage::checking;
    qint64 received = 0;
    qint64 total = -1;
    std::optional<double> fraction;
    bool operator==(const EpgJobProgress&) const = default;
};

// The outcome of one job: a store (ok) or a failure reason, one of
// "cancelled", "http", "empty", "notxml", "timeout", "io". A store that was
// downloaded and scanned whole but could not be written to its file is ok
// with `stored` false (it is held in memory only).
struct EpgJobResult {
    bool ok = false;
    bool stored = true;
    QString reason;
    qint64 wireBytes = 0;
    qint64 xmlBytes = 0;
    int channels = 0;
    int programmes = 0;
    EpgStore store;

    static EpgJobResult failed(const QString& reason)
    {
        EpgJobResult r;
        r.reason = reason;
        return r;
    }
};

struct EpgJobTimeouts {
    int connectMs = 30'000;
    int readMs = 60'000;
    int graceMs = 150;
    int killMs = 2'000;
};

// Tells the job's thread that the worker queued a message.
class EpgJobNotifier : public QObject {
    Q_OBJECT
signals:
    void message();
};

// Serialises the last step of a job (the rename into place) with the guide
// service's clear: a job renames only while the generation it started under
// is still current, and the clear deletes under the same lock.
struct EpgCommitGate {
    QMutex lock;
    std::atomic<quint64> generation{0};
};

// One download and scan of a provider's XMLTV guide in a worker thread of
// its own (own network manager); the decoded store moves to the caller's
// thread at the end. Used once.
class EpgRefreshJob : public QObject {
    Q_OBJECT
public:
    EpgRefreshJob(QString url, QString path, ScanFilter filter, qint64 nowMs, QString sourceKey,
                  EpgJobTimeouts timeouts = {}, std::shared_ptr<EpgCommitGate> gate = {}, QObject* parent = nullptr);
    ~EpgRefreshJob() override;

    // Starts the job on the first call; every call awaits the same result.
    // Never throws: every failure is a result.
    QCoro::Task<EpgJobResult> run();
    // The result is then "cancelled" (or ok when the worker had finished).
    void cancel();

    EpgJobProgress progress() const { return _progress; }
    bool done() const { return _done; }
    // True once the worker has handed its outcome over and the job's thread
    // has not taken it yet (safe from any thread).
    bool outcomeQueued() const;

    // Test hook: runs in the worker thread before any work (a test may
    // block there to play a worker that does not react).
    static void setWorkerStartHook(std::function<void()> hook);

    struct Shared;

signals:
    void progressChanged(const EpgJobProgress& progress);

private:
    static QCoro::Task<EpgJobResult> start(QPointer<EpgRefreshJob> self, std::shared_ptr<AsyncResult<EpgJobResult>> result);
    void spawn();
    void complete(EpgJobResult result);
    void onWorkerMessage();
    void onWorkerEnded();
    void hardKill();
    void deleteTmp() const;

    QString _url;
    QString _path;
    ScanFilter _filter;
    qint64 _nowMs;
    QString _sourceKey;
    EpgJobTimeouts _timeouts;
    std::shared_ptr<EpgCommitGate> _gate;
    quint64 _gateGeneration = 0;

    EpgJobProgress _progress;
    std::shared_ptr<AsyncResult<EpgJobResult>> _result;
    std::shared_ptr<Shared> _shared;
    bool _cancelRequested = false;
    bool _done = false;
    bool _started = false;
    QPointer<QThread> _thread;
    QTimer* _killTimer = nullptr;
    QTimer* _graceTimer = nullptr;
};

#pragma once

// One libmpv engine instance behind a small Qt interface: options and
// properties by name, commands, observed properties and events delivered on
// the UI loop. Every call that reaches libmpv runs under `EngineLock` on the
// engine thread, in the order asked; so a call that hangs inside libmpv
// holds the lock (the gate sees it) but never the UI loop.

#include "services/engine_lock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

struct mpv_handle;

// The options an instance is created with.
struct MpvEngineOptions {
    QString vo = QStringLiteral("null");    // "libmpv" for the video item
    QString ao;                             // empty: the engine's default
    QString logLevel = QStringLiteral("error");
    qint64 demuxerMaxBytes = 25165824;
    QString hwdec = QStringLiteral("no");   // applied again by the player's property list
    QString userAgent;                      // empty: `defaultUserAgent()`
    // Further options as text, applied last (tests and tuning).
    QList<QPair<QString, QString>> extra;

    // The user agent of stream requests: "OLVO_USER_AGENT" from the
    // environment when set, else the player's standard one.
    static QString defaultUserAgent();
};

// Why a file ended (libmpv's end-file reasons).
enum class MpvEndReason { eof, stop, quit, error, redirect, unknown };

class MpvEngine : public QObject {
    Q_OBJECT
public:
    ~MpvEngine() override;

    // Creates and initialises an instance under the engine lock. Returns
    // nullptr when libmpv refuses.
    static QCoro::Task<std::unique_ptr<MpvEngine>> create(MpvEngineOptions options = {}, EngineLock* lock = nullptr);

    // Sets a property. Text values are passed as text, lists and maps as
    // nodes. "demuxer-lavf-o" and "stream-lavf-o" always keep our protocol
    // list. False when libmpv refuses or the instance is gone.
    QCoro::Task<bool> setProperty(QString name, QVariant value);
    // Sets text properties in order in one call under the lock, as
    // `setProperty` would one by one; the first refusal ends the list.
    // Answers how many were set.
    QCoro::Task<int> setProperties(QList<QPair<QString, QString>> properties);
    // Reads a property as a node (nothing when unavailable).
    QCoro::Task<QVariant> getProperty(QString name);
    // Runs a command given as its arguments.
    QCoro::Task<bool> command(QStringList args);

    // Opens `url` with these request headers and start position (seconds),
    // replacing the current file. Refuses URLs of non-network schemes.
    QCoro::Task<bool> open(QString url, QList<QPair<QString, QString>> headers = {},
                           std::optional<double> startSecs = std::nullopt);
    QCoro::Task<bool> stop();
    QCoro::Task<bool> setPause(bool paused);
    QCoro::Task<bool> seek(double seconds, bool absolute = true);
    QCoro::Task<bool> setVolume(double volume);

    // Runs any call on the raw handle under the lock (the handle is null
    // once the instance is gone). For calls this class does not wrap.
    QCoro::Task<bool> runRaw(std::function<bool(mpv_handle*)> op);

    // Releases the instance under the lock; later calls do nothing. The
    // object itself may be deleted at once afterwards.
    QCoro::Task<void> dispose();

    // Asks for change events of a property (delivered as `propertyChanged`).
    void observe(const QString& name);

    bool isDisposed() const { return _disposing; }
    // Cores of the process not destroyed yet (any thread).
    static int liveCores();
    quint64 id() const { return _id; }
    // The raw handle, for the render API of the video item.
    mpv_handle* handle() const;
    // A render context's hold on the core (the video item's renderer keeps
    // one while its context exists, and lets it go, on any thread, after
    // freeing the context). libmpv aborts the process when a core is
    // destroyed under a live render context, so a core is destroyed only
    // once no hold is left: `dispose` asks every holder to let go
    // (`aboutToDispose`) and waits a little; a hold that outlives the wait
    // (or the instance) destroys the core when it goes. Taken on the UI
    // thread (or with it blocked, as in a scene graph sync).
    using RenderHold = std::shared_ptr<void>;
    RenderHold holdForRender();
    int renderHolds() const;

    // Process set-up that libmpv and its render API need: the C numeric
    // locale (after the application object exists) and Qt Quick on OpenGL
    // (before the first window).
    static void prepareProcess();

    // Last values seen through events.
    QVariant lastValue(const QString& name) const { return _values.value(name); }

signals:
    void propertyChanged(const QString& name, const QVariant& value);
    void startFile();
    void fileLoadedEvent();
    // The first frame after an open or a seek.
    void playbackRestart();
    // The file ended; `error` is libmpv's error text for `MpvEndReason::error`.
    void endFile(MpvEndReason reason, const QString& error);
    // A scrubbed engine log line.
    void logMessage(const QString& level, const QString& text);
    void idle();
    void aboutToDispose();
    // The last render context holding the handle let it go (UI thread).
    void renderUsersGone();

private:
    struct Box;
    MpvEngine(std::shared_ptr<Box> box, EngineLock* lock);
    void drain();
    void handleEvent(void* event);
    static void wakeup(void* ctx);
    // Marks the instance gone and stops its event delivery.
    void detach();
    // Destroys the handle on the engine thread, after the calls asked before.
    static QCoro::Task<void> releaseUnderLock(EngineLock* lock, std::shared_ptr<Box> box);
    // True when render holds are left: the last one destroys the core.
    bool leaveCoreToHolds();

    std::shared_ptr<Box> _box;
    EngineLock* _lock;
    quint64 _id;
    bool _disposing = false;
    QHash<QString, QVariant> _values;
    quint64 _nextObserveId = 1;
};

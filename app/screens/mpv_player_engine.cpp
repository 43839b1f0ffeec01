/*
 * Runs one libmpv engine for the player. A factory coroutine builds it and binds it to the video
 * item; after that, observed properties and file events are folded into a few flags, which the
 * playing and buffering queries combine. Opening a file goes through a shared record: open()
 * suspends on its latch, and the file-loaded or end-file handler fires it, adding an error text
 * when loading failed. A repeating timer works beside the property handler, because a stall shows
 * itself by updates that stop coming.
 */
#include "screens/mpv_player_engine.h"

#include <QTimer>

#include "services/mpv_engine.h"
#include "services/mpv_safety.h"
#include "services/mpv_tuning.h"
#include "utils/bounded_wait.h"
#include "widgets/mpv_video_item.h"

#include <QPointer>

// Shared by the suspended open() and the event handlers, so it outlives whichever side finishes
// first. An `error` that is still empty when the latch fires means the file loaded.
struct MpvPlayerEngine::PendingOpen {
    bounded::Latch latch;
    // Set by the start-file event. Opening B while A plays first brings the end-file of A; with
    // `started` still false, that event is not taken for a failure of B.
    bool started = false;
    QString error;
    // The file ended with an error before the engine's own line about it
    // arrived (libmpv hands log lines out after queued events).
    bool awaitingReason = false;
};

namespace {
// How long a failed open waits for the engine's line that says why.
constexpr int kReasonGraceMs = 300;

// Fires once `item` reports its render context, or goes, or after 10 s (a
// busy software GL), whichever comes first.
std::shared_ptr<bounded::Latch> renderContextLatch(MpvVideoItem* item)
{
    // Shared because the signal handlers, the bounded wait and the caller each keep the latch for
    // a different length of time.
    auto ready = std::make_shared<bounded::Latch>();
    auto fireWhenReady = [item, ready] {
        if (item->renderReady())
            ready->fire();
    };
    const QMetaObject::Connection readyLink = QObject::connect(item, &MpvVideoItem::renderReadyChanged, item, fireWhenReady);
    // Without this link, a waiter would sit out the whole bound when the item is destroyed before
    // its render context exists.
    const QMetaObject::Connection goneLink = QObject::connect(item, &QObject::destroyed, [ready] { ready->fire(); });
    // The lambda captures nothing and takes its state as parameters: a coroutine copies parameters
    // into its frame, while captures would die with this temporary lambda at the first suspension.
    [](QPointer<MpvVideoItem> surface, std::shared_ptr<bounded::Latch> ready, QMetaObject::Connection readyLink,
       QMetaObject::Connection goneLink) -> QCoro::Task<void> {
        bounded::Work work = [ready]() -> QCoro::Task<void> {
            bounded::LatchAwaiter aw{ready};
            co_await aw;
        };
        auto waiting = bounded::wait(std::move(work), 10000);
        co_await waiting;
        // If the item has gone, its connections went with it and there is nothing left to cut.
        if (surface) {
            QObject::disconnect(readyLink);
            QObject::disconnect(goneLink);
        }
        ready->fire(); // ends the wait of a bound that ran out
    }(QPointer<MpvVideoItem>(item), ready, readyLink, goneLink);
    return ready;
}
} // namespace

// The empty `vo` leaves the choice of video output to createWith(), which decides by the surface.
// A null result means that the engine could not be created.
QCoro::Task<std::shared_ptr<PlayerEngine>> MpvPlayerEngine::create(PlayerEngineConfig config)
{
    // "OLVO_AUDIO_OUTPUT" picks libmpv's audio output ("null" on machines without sound).
    auto making = createWith(config, qEnvironmentVariable("OLVO_AUDIO_OUTPUT"), QString());
    auto engine = co_await making;
    co_return engine;
}

QCoro::Task<std::shared_ptr<PlayerEngine>> MpvPlayerEngine::createWith(PlayerEngineConfig config, QString ao, QString vo)
{
    MpvEngineOptions o;
    // The surface may be destroyed while the engine is being created, so it is tracked weakly and
    // looked up again after the wait.
    QPointer<QQuickItem> surface = config.surface;
    auto* item = qobject_cast<MpvVideoItem*>(surface.data());
    // An explicit `vo` wins. Otherwise a video item gives "libmpv", and a missing surface, or one
    // of another type, gives "null".
    o.vo = !vo.isEmpty() ? vo : (item ? QStringLiteral("libmpv") : QStringLiteral("null"));
    o.ao = ao;
    // Warnings carry the reason of a failed open (an HTTP status).
    o.logLevel = QStringLiteral("warn");
    o.demuxerMaxBytes = config.demuxerMaxBytes;
    o.hwdec = MpvTuning::hwdec();
    // Films keep their last frame at the end; live streams end their file.
    o.extra.append({QStringLiteral("keep-open"), config.live ? QStringLiteral("no") : QStringLiteral("yes")});
    o.extra += MpvTuning::subtitleOptions();
    o.extra += MpvTuning::releaseOptions();
    // The video item draws each picture as soon as it is handed over, so
    // libmpv hands it over at its display time rather than 50 ms ahead (which
    // made the render thread sleep inside the draw until that time).
    if (item && o.vo == QLatin1String("libmpv"))
        o.extra.append({QStringLiteral("video-timing-offset"), QStringLiteral("0")});
    auto creating = MpvEngine::create(o);
    std::unique_ptr<MpvEngine> mpv = co_await creating;
    if (!mpv)
        co_return std::shared_ptr<PlayerEngine>();
    auto engine = std::make_shared<MpvPlayerEngine>(std::move(mpv));
    // The pointer from before the co_await may dangle by now; the tracked surface gives either the
    // live item or null.
    item = qobject_cast<MpvVideoItem*>(surface.data());
    if (item && o.vo == QLatin1String("libmpv")) {
        // The item gets a plain pointer; the engine itself stays owned by `_mpv`.
        item->setEngine(engine->mpv());
        engine->_surface = item;
        // The render context must exist before the first open: without it
        // libmpv plays the sound alone. The render thread makes it while the
        // player sets the engine's properties; the player waits for it
        // (`surfaceReady`) before its first open.
        if (!item->renderReady())
            engine->_surfaceReady = renderContextLatch(item);
    }
    co_return engine;
}

MpvPlayerEngine::MpvPlayerEngine(std::unique_ptr<MpvEngine> engine, QObject* parent) : PlayerEngine(parent), _mpv(std::move(engine))
{
    _positionMoved.start();
    // A stall means that no position update arrives, so property events alone could not reveal it.
    // With the 1000 ms limit in checkStalled(), a tick every 250 ms notices it at most about a
    // quarter of a second late.
    _stallCheck.setInterval(250);
    connect(&_stallCheck, &QTimer::timeout, this, &MpvPlayerEngine::checkStalled);
    _stallCheck.start();
    MpvEngine* m = _mpv.get();
    // Each name here has its branch in onProperty(). A name added only here would end in that
    // method's last branch and be dropped.
    for (const char* p : {"pause", "time-pos", "duration", "width", "demuxer-cache-state", "eof-reached", "track-list", "seeking",
                          "video-params"})
        m->observe(QString::fromLatin1(p));
    connect(m, &MpvEngine::propertyChanged, this, &MpvPlayerEngine::onProperty);
    connect(m, &MpvEngine::startFile, this, [this] {
        _hasMedia = true;
        // Until file-loaded arrives, both playing() and buffering() are false; after that,
        // buffering() holds until the first playback restart.
        _loaded = _restarted = _eof = false;
        if (_pending)
            _pending->started = true;
        emit changed();
    });
    connect(m, &MpvEngine::fileLoadedEvent, this, [this] {
        _loaded = true;
        // A file-loaded event that comes before this open's own start-file belongs to an earlier
        // file and must not complete it.
        if (_pending && _pending->started)
            _pending->latch.fire();
        emit changed();
    });
    // libmpv sends this when playback begins and again after a seek, so it ends both kinds of
    // waiting that buffering() reports.
    connect(m, &MpvEngine::playbackRestart, this, [this] {
        _restarted = true;
        emit changed();
    });
    connect(m, &MpvEngine::endFile, this, &MpvPlayerEngine::onEndFile);
    connect(m, &MpvEngine::logMessage, this, [this](const QString& level, const QString& text) {
        const bool isError = level == QLatin1String("error") || level == QLatin1String("fatal");
        // A line with an HTTP status is worth more than the general error that tends to follow.
        // After a warning "HTTP error 404", an error "Failed to open" is still emitted but does
        // not replace the kept text; a later line with "HTTP error" does.
        if (isError) {
            if (_lastError.isEmpty() || !_lastError.contains(QLatin1String("HTTP error")))
                _lastError = text;
            emit errorText(text);
        } else if (text.contains(QLatin1String("HTTP error"))) {
            _lastError = text;
        }
        // The failed open that waited for its reason ends with it.
        if (isError && _pending && _pending->awaitingReason)
            finishFailedOpen(_pending);
    });
}

MpvPlayerEngine::~MpvPlayerEngine() = default;

QList<EngineTrack> MpvPlayerEngine::tracksFrom(const QVariant& trackList)
{
    QList<EngineTrack> out;
    for (const QVariant& item : trackList.toList()) {
        const QVariantMap m = item.toMap();
        EngineTrack t;
        t.id = m.value(QStringLiteral("id")).toString();
        t.type = m.value(QStringLiteral("type")).toString();
        // An entry without an id could not be selected and one without a type could not be sorted
        // into a kind, so both are skipped.
        if (t.id.isEmpty() || t.type.isEmpty())
            continue;
        t.lang = m.value(QStringLiteral("lang")).toString();
        t.title = m.value(QStringLiteral("title")).toString();
        t.codec = m.value(QStringLiteral("codec")).toString();
        t.isDefault = m.value(QStringLiteral("default")).toBool();
        t.image = m.value(QStringLiteral("image")).toBool();
        t.selected = m.value(QStringLiteral("selected")).toBool();
        // A count of 0 is treated like a missing one: "audio-channels" 0 with
        // "demux-channel-count" 6 gives 6, and 0 remains when neither is known.
        const QVariant channels = m.value(QStringLiteral("audio-channels"));
        t.channels = channels.isValid() && channels.toInt() > 0 ? channels.toInt()
                                                                : m.value(QStringLiteral("demux-channel-count")).toInt();
        t.height = m.value(QStringLiteral("demux-h")).toInt();
        out.append(t);
    }
    return out;
}

// Completes a failed open exactly once. The end-file handler, a late log line and the grace timer
// can each get here; the first fires the latch and the others return at the check.
void MpvPlayerEngine::finishFailedOpen(const std::shared_ptr<PendingOpen>& pending)
{
    if (!pending || pending->latch.set)
        return;
    pending->awaitingReason = false;
    // `_lastError` belongs to the newest open, so it is added only while this record is still the
    // current one. "loading failed" then becomes, say, "loading failed: HTTP error 404".
    if (!_lastError.isEmpty() && _pending == pending)
        pending->error += QStringLiteral(": ") + _lastError;
    pending->latch.fire();
}

// True between a loaded file and its first restart, during a seek, and in a stall. It cannot be
// true together with playing(), which needs `_restarted` set and `_stalled` clear.
bool MpvPlayerEngine::buffering() const { return _loaded && !_eof && (!_restarted || _stalled); }

bool MpvPlayerEngine::playing() const { return _loaded && _restarted && !_paused && !_eof && !_stalled; }

void MpvPlayerEngine::checkStalled()
{
    // An underrun counts once the position has stood still for a full second: 400 ms after the
    // last move it is ignored, at 1000 ms it is a stall. A pause also stops the position, so it is
    // ruled out.
    const bool stalled = _underrun && !_paused && _positionMoved.isValid() && _positionMoved.elapsed() >= 1000;
    if (stalled != _stalled) {
        _stalled = stalled;
        emit changed();
    }
}

// Branches that run to the end share the changed() signal there. The track list and the video
// parameters have signals of their own and return early.
void MpvPlayerEngine::onProperty(const QString& name, const QVariant& v)
{
    if (name == QLatin1String("pause"))
        _paused = v.toBool();
    else if (name == QLatin1String("time-pos")) {
        // A property without a value, as between two files, reads as position 0.
        const double p = v.isValid() ? v.toDouble() : 0;
        // The clock restarts only when the value differs; an update repeating the same position
        // must not hide a stall.
        if (p != _position || !_positionMoved.isValid())
            _positionMoved.start();
        _position = p;
        // Checked at once, so that a stall ends with the first movement rather than at the next
        // timer tick.
        checkStalled();
    }
    else if (name == QLatin1String("duration"))
        _duration = v.isValid() ? v.toDouble() : 0;
    else if (name == QLatin1String("width"))
        _width = v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
    else if (name == QLatin1String("seeking")) {
        // Only the start of a seek matters here. Its end is taken from the playback-restart event,
        // which sets `_restarted` again.
        if (v.toBool())
            _restarted = false;
    } else if (name == QLatin1String("demuxer-cache-state")) {
        const QVariantMap m = v.toMap();
        // A reader at the end of the file has run dry for good reason, so that is not counted as
        // an underrun.
        _underrun = m.value(QStringLiteral("underrun")).toBool() && !m.value(QStringLiteral("eof")).toBool();
        checkStalled();
        _cacheEnd = m.contains(QStringLiteral("cache-end")) ? std::optional<double>(m.value(QStringLiteral("cache-end")).toDouble())
                                                          : std::nullopt;
    } else if (name == QLatin1String("eof-reached")) {
        const bool eof = v.toBool();
        // With "keep-open" the file stays loaded at its end, and this property is what reports it.
        // Only the step from false to true announces the end; seeking back clears `_eof`, so a
        // second run to the end is announced again.
        const bool ended = eof && !_eof && _loaded;
        _eof = eof;
        if (ended) {
            emit changed();
            emit endOfStream();
            return;
        }
    } else if (name == QLatin1String("track-list")) {
        QList<EngineTrack> list = tracksFrom(v);
        // The same list may be reported again; stopping here spares listeners a needless rebuild.
        if (list == _tracks)
            return;
        int n = 0;
        for (const EngineTrack& t : std::as_const(list))
            if (t.type == QLatin1String("video"))
                ++n;
        _videoTracks = n;
        _tracks = std::move(list);
        emit tracksChanged();
        return;
    } else if (name == QLatin1String("video-params")) {
        const QVariantMap params = v.toMap();
        if (!params.isEmpty())
            emit videoParams(params);
        return;
    } else {
        return;
    }
    emit changed();
}

void MpvPlayerEngine::onEndFile(MpvEndReason reason, const QString& error)
{
    // Read before the flags are cleared, because the end-of-file branch below must tell a file
    // that played from one that never loaded.
    const bool wasLoaded = _loaded;
    _hasMedia = false;
    _loaded = _restarted = false;
    // The file's tracks go with it: listeners always see an empty list
    // between two files, even when the engine's own updates run together.
    if (!_tracks.isEmpty()) {
        _tracks.clear();
        _videoTracks = 0;
        emit tracksChanged();
    }
    // Skips the end of a previous file, an open that is already resolved, and one that is already
    // waiting for its reason.
    if (_pending && _pending->started && !_pending->latch.set && !_pending->awaitingReason) {
        QString text = reason == MpvEndReason::error ? (error.isEmpty() ? QStringLiteral("loading failed") : error)
                                                     : QStringLiteral("ended before loading");
        _pending->error = text;
        if (reason == MpvEndReason::error && _lastError.isEmpty()) {
            // The engine's own line says why (an HTTP status, a format); it
            // may still be on its way.
            _pending->awaitingReason = true;
            // Held weakly, so the timer does not keep alive an open that a log line has finished
            // in the meantime.
            std::weak_ptr<PendingOpen> weak = _pending;
            QTimer::singleShot(kReasonGraceMs, this, [this, weak]() {
                if (auto p = weak.lock())
                    finishFailedOpen(p);
            });
        } else {
            finishFailedOpen(_pending);
        }
    }
    // The way a file ends without "keep-open", as live streams do. `_eof` is set before the
    // signals, so a listener that asks completed() gets true.
    if (reason == MpvEndReason::eof && wasLoaded) {
        _eof = true;
        emit changed();
        emit endOfStream();
        return;
    }
    emit changed();
}

QCoro::Task<int> MpvPlayerEngine::setProperties(PropertyList properties)
{
    auto setting = _mpv->setProperties(std::move(properties));
    const int set = co_await setting;
    co_return set;
}

QCoro::Task<bool> MpvPlayerEngine::setProperty(QString name, QString value)
{
    auto setting = _mpv->setProperty(name, QVariant(value));
    const bool ok = co_await setting;
    co_return ok;
}

// Returns an empty text once the file has loaded, else the reason of the failure. The record is
// held by this frame as well as by `_pending`, so the wait can finish even if the engine object
// goes meanwhile.
QCoro::Task<QString> MpvPlayerEngine::open(QString url, HeaderList headers, std::optional<double> startSecs)
{
    QPointer<MpvPlayerEngine> self(this);
    auto pending = std::make_shared<PendingOpen>();
    _pending = pending;
    // (Log lines and events come in separate queues: clear before asking.)
    _lastError.clear();
    auto loading = _mpv->open(url, headers, startSecs);
    const bool ok = co_await loading;
    // A refused command brings no file events, so nothing would fire the latch; return without
    // waiting for it.
    if (!ok) {
        co_return QStringLiteral("the engine refused the file");
    }
    // The aliasing constructor points at the latch but shares ownership of the whole record, which
    // therefore lives as long as the awaiter.
    bounded::LatchAwaiter aw{std::shared_ptr<bounded::Latch>(pending, &pending->latch)};
    co_await aw;
    const QString error = pending->error;
    // A newer open() may have put its own record here during the wait, and that one must stay.
    if (self && self->_pending == pending)
        self->_pending.reset();
    co_return MpvSafety::scrubEngineText(error);
}

QCoro::Task<bool> MpvPlayerEngine::stop()
{
    auto stopping = _mpv->stop();
    const bool ok = co_await stopping;
    co_return ok;
}

QCoro::Task<void> MpvPlayerEngine::dispose()
{
    auto disposing = _mpv->dispose();
    co_await disposing;
}

bool MpvPlayerEngine::drawsInSoftware() const { return _surface && _surface->softwareRenderer(); }

QCoro::Task<void> MpvPlayerEngine::surfaceReady()
{
    // The local copy keeps the latch alive through the wait. None is set when there is no bound
    // item or its context already existed.
    std::shared_ptr<bounded::Latch> ready = _surfaceReady;
    if (!ready)
        co_return;
    bounded::LatchAwaiter aw{ready};
    co_await aw;
}

void MpvPlayerEngine::seek(double seconds) { _mpv->seek(seconds); }
void MpvPlayerEngine::setPaused(bool paused) { _mpv->setPause(paused); }
void MpvPlayerEngine::setVolume(double volume) { _mpv->setVolume(volume); }

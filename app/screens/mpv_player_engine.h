#pragma once

// The player's engine on libmpv: an `MpvEngine` instance whose events and
// observed properties are folded into the few values the player reads.
// With "cache-pause" off libmpv never reports "paused-for-cache", so
// buffering is read from the demuxer cache state (an underrun) and from the
// wait between a loaded file and its first frame.

#include "screens/player_engine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

class MpvEngine;
class MpvVideoItem;
enum class MpvEndReason;
namespace bounded {
struct Latch;
}

class MpvPlayerEngine final : public PlayerEngine {
    Q_OBJECT
public:
    // Creates the engine for the player: video output "libmpv" and the
    // config's surface attached (waiting a little for its render context),
    // or no video output when there is no surface.
    static QCoro::Task<std::shared_ptr<PlayerEngine>> create(PlayerEngineConfig config);
    // The same with the options a test or benchmark chooses.
    static QCoro::Task<std::shared_ptr<PlayerEngine>> createWith(PlayerEngineConfig config, QString ao, QString vo);

    explicit MpvPlayerEngine(std::unique_ptr<MpvEngine> engine, QObject* parent = nullptr);
    ~MpvPlayerEngine() override;

    bool playing() const override;
    bool buffering() const override;
    double position() const override { return _position; }
    double duration() const override { return _duration; }
    std::optional<int> videoWidth() const override { return _width; }
    bool completed() const override { return _eof; }
    bool hasMedia() const override { return _hasMedia; }
    std::optional<double> bufferedPosition() const override { return _cacheEnd; }
    int videoTrackCount() const override { return _videoTracks; }
    QList<EngineTrack> tracks() const override { return _tracks; }
    bool drawsInSoftware() const override;
    QCoro::Task<void> surfaceReady() override;
    // The engine's "track-list" value as tracks: audio channels from
    // "audio-channels", else "demux-channel-count".
    static QList<EngineTrack> tracksFrom(const QVariant& trackList);

    QCoro::Task<bool> setProperty(QString name, QString value) override;
    QCoro::Task<int> setProperties(PropertyList properties) override;
    QCoro::Task<QString> open(QString url, HeaderList headers, std::optional<double> startSecs) override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<void> dispose() override;
    void seek(double seconds) override;
    void setPaused(bool paused) override;
    void setVolume(double volume) override;

    MpvEngine* mpv() const { return _mpv.get(); }

private:
    void onProperty(const QString& name, const QVariant& value);
    void onEndFile(MpvEndReason reason, const QString& error);
    // A reader that waits for data while the picture stands still is
    // buffering; a live stream read at its own pace hits short underruns
    // while it plays on, and those are not.
    void checkStalled();

    std::unique_ptr<MpvEngine> _mpv;
    QPointer<MpvVideoItem> _surface; // the picture's item, when it has one
    std::shared_ptr<bounded::Latch> _surfaceReady; // fires once its render context exists (none: no wait)
    bool _hasMedia = false;
    bool _loaded = false;
    bool _restarted = false;
    bool _paused = false;
    bool _underrun = false;
    bool _stalled = false;
    QElapsedTimer _positionMoved;
    QTimer _stallCheck;
    bool _eof = false;
    double _position = 0;
    double _duration = 0;
    std::optional<int> _width;
    std::optional<double> _cacheEnd;
    int _videoTracks = 0;
    QList<EngineTrack> _tracks;
    QString _lastError; // the last engine error line since the file started
    // The open in flight: resolved at file-loaded or at an end-file after its start-file.
    struct PendingOpen;
    void finishFailedOpen(const std::shared_ptr<PendingOpen>& pending);
    std::shared_ptr<PendingOpen> _pending;
};

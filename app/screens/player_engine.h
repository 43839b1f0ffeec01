#pragma once

// What the player screen needs of a playback engine and of time, behind
// small interfaces: the libmpv engine and real timers in the app, a
// scripted engine and virtual time in tests.

#include "models/stream_headers.h"
#include "utils/player_timers.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

// One track of the open stream as the engine lists it.
struct EngineTrack {
    QString id;    // the engine's id, as text
    QString type;  // "video", "audio" or "sub"
    QString lang;  // empty when absent
    QString title; // empty when absent
    QString codec; // empty when absent
    bool isDefault = false;
    bool image = false; // a picture-based subtitle
    bool selected = false;
    int channels = 0;   // audio channels, 0 when unknown
    int height = 0;     // a video track's picture height, 0 when unknown
    bool operator==(const EngineTrack&) const = default;
};

class PlayerEngine : public QObject {
    Q_OBJECT
public:
    explicit PlayerEngine(QObject* parent = nullptr) : QObject(parent) {}
    // The engine's current state as the screen reads it.
    virtual bool playing() const = 0;     // pictures advance (not paused, not waiting for data)
    virtual bool buffering() const = 0;   // waiting for data, before or after the first frame
    virtual double position() const = 0;  // seconds
    virtual double duration() const = 0;  // seconds, 0 when unknown (live)
    virtual std::optional<int> videoWidth() const = 0;
    virtual bool completed() const = 0;   // the stream played to its end
    virtual bool hasMedia() const = 0;    // a file is loaded (an open ran)
    virtual std::optional<double> bufferedPosition() const = 0;
    virtual int videoTrackCount() const = 0; // real video tracks
    // The open stream's tracks in the engine's order (empty before a file
    // is loaded and after it ends).
    virtual QList<EngineTrack> tracks() const { return {}; }
    // True when the picture is drawn by a CPU rasterizer rather than a GPU
    // (known once `surfaceReady` completed).
    virtual bool drawsInSoftware() const { return false; }
    // Completes once the picture's surface can take the first open (its
    // render context exists), or once it never will (the surface went, a
    // bound ran out); at once for an engine without a surface.
    virtual QCoro::Task<void> surfaceReady() { co_return; }

    // Sets one property as text; false when the engine refuses it.
    virtual QCoro::Task<bool> setProperty(QString name, QString value) = 0;
    using PropertyList = QList<QPair<QString, QString>>;
    // Sets properties in order, as `setProperty` one after the other; the
    // first refusal ends the list and the rest stay unset. Answers how many
    // were set. An engine may do it in one call.
    virtual QCoro::Task<int> setProperties(PropertyList properties)
    {
        int set = 0;
        for (const auto& [name, value] : properties) {
            auto setting = setProperty(name, value);
            const bool ok = co_await setting;
            if (!ok)
                break;
            ++set;
        }
        co_return set;
    }
    // Opens a URL with its request headers and start position; completes
    // when the file is loaded, with an empty text, or with the (scrubbed)
    // error text when the open fails.
    virtual QCoro::Task<QString> open(QString url, HeaderList headers, std::optional<double> startSecs) = 0;
    virtual QCoro::Task<bool> stop() = 0;
    virtual QCoro::Task<void> dispose() = 0;
    virtual void seek(double seconds) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setVolume(double volume) = 0;

signals:
    // Playing, buffering, position, duration or the picture size changed.
    void changed();
    // The stream reported its end (films keep their last frame).
    void endOfStream();
    // An engine message worth a log line (already scrubbed).
    void errorText(const QString& text);
    void videoParams(const QVariantMap& params);
    // The track list changed (a file loaded or ended, a track was selected).
    void tracksChanged();
};

// What an engine is made with.
struct PlayerEngineConfig {
    bool live = false;
    bool uhd = false;
    qint64 demuxerMaxBytes = 25165824;
    QPointer<QQuickItem> surface; // the video item to attach before the first open
};

using PlayerEngineFactory = std::function<QCoro::Task<std::shared_ptr<PlayerEngine>>(PlayerEngineConfig config)>;


#pragma once

// The one place that talks to the native engine: method calls on
// "app.olvoplayer.tv/media3" and the event stream on
// "app.olvoplayer.tv/media3/events". Replies become small values, native
// failures become `Media3Unavailable`, `Media3PlatformError` or (for VOD
// operations) `Media3VodException`, and every raw event is fanned out to a
// VOD stream and a live stream. The bridge bounds nothing in time but the
// wait for the native side's hello before a create; callers bound their
// calls.

#include "media3/media3_events.h"
#include "media3/media3_vod_events.h"

#include "channels/event_channel.h"
#include "channels/method_channel.h"
#include "channels/standard_codec.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BinaryMessenger;
class PlayerTimers;

namespace Media3Channels {
inline constexpr const char* method = "app.olvoplayer.tv/media3";
inline constexpr const char* events = "app.olvoplayer.tv/media3/events";
}

// The native engine is not there: "missing-plugin" (no handler answered) or
// "no-hello" (the native side never said it was ready).
class Media3Unavailable : public std::exception {
public:
    explicit Media3Unavailable(QString reason);
    const QString& reason() const { return _reason; }
    QString text() const { return QStringLiteral("Media3Unavailable(") + _reason + QLatin1Char(')'); }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _reason;
    QByteArray _what;
};

// An error the native side answered with (or a reply that did not decode).
class Media3PlatformError : public std::exception {
public:
    Media3PlatformError(QString code, QString message);
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QString _message;
    QByteArray _what;
};

// The error of a VOD operation, with a normalised code.
class Media3VodException : public std::exception {
public:
    explicit Media3VodException(QString code);
    const QString& code() const { return _code; }
    bool isStale() const { return _code == QLatin1String("STALE_TRACKS"); }
    QString text() const { return QStringLiteral("Media3VodException(") + _code + QLatin1Char(')'); }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QByteArray _what;
};

struct Media3Created {
    int sessionId = 0;
    int textureId = 0;
    int graveyard = 0;
    bool operator==(const Media3Created&) const = default;
};

struct Media3TeardownInfo {
    int ms = 0;
    bool timedOut = false;
    bool already = false;
    bool operator==(const Media3TeardownInfo&) const = default;
};

struct Media3OpenArgs {
    int sessionId = 0;
    int openId = 0;
    QString url;
    QString userAgent;
    QMap<QString, QString> headers;
    QString mediaType; // "hls" or "progressive"
    bool muted = false;
};

struct Media3VodOpenArgs {
    Media3OpenArgs open;
    qint64 startPositionMs = 0;
    bool playWhenReady = true;
    int loadRetry = 0;
    QString text() const;
};

class MethodChannelMedia3Bridge : public QObject {
    Q_OBJECT
public:
    static constexpr int kHelloWaitMs = 2000;
    // Turns a raw event into a VOD event (carried as a QVariant), or
    // nothing when it is not one.
    using VodParser = std::function<std::optional<QVariant>(const QVariant& raw)>;

    // The process's bridge, over the host messenger and real timers, with
    // the VOD event parser installed.
    static MethodChannelMedia3Bridge& instance();

    // A bridge over `messenger`; the hello wait runs on `timers`. Both must
    // outlive it.
    MethodChannelMedia3Bridge(BinaryMessenger* messenger, PlayerTimers* timers, QObject* parent = nullptr);
    ~MethodChannelMedia3Bridge() override;

    void setVodParser(VodParser parser) { _vodParser = std::move(parser); }
    bool helloSeen() const { return _helloSeen; }

    QCoro::Task<Media3Created> create(EncodableMap createArgs);
    QCoro::Task<void> open(Media3OpenArgs args);
    QCoro::Task<void> openVod(Media3VodOpenArgs args);
    QCoro::Task<void> stop(int sessionId);
    QCoro::Task<Media3TeardownInfo> dispose(int sessionId);
    QCoro::Task<void> setVolume(int sessionId, double volume);
    QCoro::Task<void> play(int sessionId);
    QCoro::Task<void> pause(int sessionId);
    QCoro::Task<void> seekTo(int sessionId, qint64 positionMs, QString mode = {});
    QCoro::Task<void> selectAudioTrack(int sessionId, int group, int index, int rev);
    QCoro::Task<void> selectTextTrack(int sessionId, int group, int index, int rev);
    QCoro::Task<void> setTextEnabled(int sessionId);

    // Hands one raw value from the event channel to both streams.
    void route(const QVariant& raw);

signals:
    void liveEvent(const Media3Event& event);
    void vodEvent(const QVariant& event);
    void helloReceived();

private:
    QCoro::Task<QVariant> call(QString method, QVariant args);
    QCoro::Task<QVariant> callVod(QString method, QVariant args);
    QCoro::Task<bool> waitForHello();

    BinaryMessenger* _messenger;
    PlayerTimers* _timers;
    EventSubscription _subscription;
    VodParser _vodParser;
    bool _helloSeen = false;
    std::shared_ptr<bool> _alive;
};

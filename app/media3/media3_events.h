#pragma once

// What the native engine reports about its live sessions: the event maps it
// sends on the event channel, read into immutable values. Also the reading
// and cleaning rules every reader of native maps shares, and the session
// phase and failure types of the native controllers.

#include "media3/media3_fallback_policy.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <variant>

enum class Media3PlayState { idle, buffering, ready, ended };

enum class Media3Phase { idle, creating, opening, buffering, playing, reconnecting, suspended, error, disposed };
QString media3PhaseName(Media3Phase phase);

// Why playback of a native session stopped.
struct Media3Failure {
    Media3ErrorCategory category = Media3ErrorCategory::unknown;
    int code = 0;
    QString codeName;
    std::optional<int> httpStatus;
    QString reason;
    int step = 0;
    bool operator==(const Media3Failure&) const = default;
};

// Keeps A-Z, a-z, 0-9 and . _ < > : + -; every other character becomes "_";
// cut to `max` characters.
QString media3Token(const QString& text, int max);
// Keeps A-Z, a-z, 0-9 and . _ + / -; cut to 40 characters.
QString media3Mime(const QString& text);

// Reading rules for native maps.
namespace Media3Read {
// A map value as a text-keyed map (plain maps and ordered maps alike), or
// nothing when it is not a map.
std::optional<QVariantMap> map(const QVariant& value);
// An integer as it is, a finite floating number truncated toward zero.
std::optional<qint64> intOrNone(const QVariant& value);
qint64 intOr(const QVariant& value, qint64 fallback);
double doubleOr(const QVariant& value, double fallback);
// True only for a boolean true.
bool flag(const QVariant& value);
// A text, else the empty text.
QString text(const QVariant& value);
// `v` held inside the range of int.
int clampedInt(qint64 v);
// What every event map starts with: a text "type" and the ids of the
// session and the open it belongs to (0 when missing).
struct Envelope {
    QVariantMap fields;
    QString type;
    int sessionId = 0;
    int openId = 0;
};
// Nothing when `raw` is not a map or its type is not a text.
std::optional<Envelope> envelope(const QVariant& raw);
}

struct Media3VideoTrack {
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    QString mime;
    bool selected = false;
    bool operator==(const Media3VideoTrack&) const = default;
};

struct Media3AudioTrack {
    bool selected = false;
    bool supported = false;
    bool operator==(const Media3AudioTrack&) const = default;
};

struct Media3Hello {
    bool operator==(const Media3Hello&) const = default;
};
struct Media3Opening {
    bool operator==(const Media3Opening&) const = default;
};
struct Media3StateEvent {
    Media3PlayState state = Media3PlayState::idle;
    bool isPlaying = false;
    bool operator==(const Media3StateEvent&) const = default;
};
struct Media3FirstFrame {
    qint64 sinceOpenMs = 0;
    bool operator==(const Media3FirstFrame&) const = default;
};
struct Media3VideoSize {
    int width = 0;
    int height = 0;
    double par = 1.0;
    int rotation = 0;
    bool operator==(const Media3VideoSize&) const = default;
};
struct Media3DecoderEvent {
    QString kind; // "audio" or "video"
    QString name;
    bool hardware = false;
    bool operator==(const Media3DecoderEvent&) const = default;
};
struct Media3TracksEvent {
    QList<Media3VideoTrack> video;
    QList<Media3AudioTrack> audio;
    // The stream has audio tracks and none of them can play.
    bool audioMissing() const;
    bool operator==(const Media3TracksEvent&) const = default;
};
struct Media3Dropped {
    bool operator==(const Media3Dropped&) const = default;
};
struct Media3ErrorEvent {
    int code = 0;
    QString codeName;
    Media3ErrorCategory category = Media3ErrorCategory::unknown;
    std::optional<int> httpStatus;
    bool operator==(const Media3ErrorEvent&) const = default;
};
struct Media3Stats {
    qint64 positionMs = 0;
    qint64 bufferedAheadMs = 0;
    qint64 droppedTotal = 0;
    qint64 bandwidthBps = 0;
    qint64 javaHeapMb = 0;
    qint64 nativeHeapMb = 0;
    qint64 tMs = 0;
    qint64 renderedTotal = -1;
    qint64 droppedToKeyframe = 0;
    qint64 maxConsecDropped = 0;
    qint64 decoderInits = 0;
    qint64 rebuffers = 0;
    qint64 rebufferMs = 0;
    bool operator==(const Media3Stats&) const = default;
};
struct Media3Teardown {
    qint64 ms = 0;
    bool timedOut = false;
    QString phase;
    bool operator==(const Media3Teardown&) const = default;
};
struct Media3HostStopped {
    bool operator==(const Media3HostStopped&) const = default;
};

using Media3EventBody = std::variant<Media3Hello, Media3Opening, Media3StateEvent, Media3FirstFrame, Media3VideoSize,
                                     Media3DecoderEvent, Media3TracksEvent, Media3Dropped, Media3ErrorEvent, Media3Stats,
                                     Media3Teardown, Media3HostStopped>;

// One live event: the session and open it belongs to (open 0: not tied to
// an open) and what happened.
struct Media3Event {
    int sessionId = 0;
    int openId = 0;
    Media3EventBody body;

    template <typename T>
    const T* as() const { return std::get_if<T>(&body); }
    template <typename T>
    bool is() const { return std::holds_alternative<T>(body); }
    bool operator==(const Media3Event&) const = default;
};

// The event a raw value from the event channel stands for, or nothing (not a
// map, no text type, an unknown type, a state text that is not a play state).
std::optional<Media3Event> parseMedia3Event(const QVariant& raw);

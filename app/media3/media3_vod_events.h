#pragma once

// What the native engine reports about films and episodes: timeline,
// position, seek completion, byte-range answers, tracks and subtitle cues,
// read from the raw event maps into immutable values. Also the states the
// VOD controller publishes to its screen, and the text rules of the VOD
// wire (display texts, cues, range-guard errors, VOD error codes).

#include "media3/media3_events.h"
#include "media3/media3_vod_policies.h"

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

// At most this many tracks are kept per kind.
inline constexpr int kMedia3VodMaxTracks = 24;
// A cue is cut to this many UTF-16 units.
inline constexpr int kMedia3CueMaxUnits = 480;

struct Media3VodVideoTrack {
    bool selected = false;
    QString mime;
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    std::optional<bool> hwCapable;
    bool operator==(const Media3VodVideoTrack&) const = default;
};

struct Media3VodAudioTrack {
    int group = 0;
    int index = 0;
    QString id;
    bool selected = false;
    bool supported = false;
    QString mime;
    QString language;
    QString label;
    int channels = 0;
    bool isDefault = false;
    bool operator==(const Media3VodAudioTrack&) const = default;
};

struct Media3VodTextTrack {
    int group = 0;
    int index = 0;
    QString id;
    bool selected = false;
    bool supported = false;
    QString language;
    QString label;
    bool forced = false;
    bool isDefault = false;
    bool bitmap = false; // image-based subtitles
    bool operator==(const Media3VodTextTrack&) const = default;
};

// One track set of a session. `rev` is the native side's revision of it;
// every track command names the revision it was chosen from.
struct Media3VodTracks {
    int rev = 0;
    QList<Media3VodVideoTrack> video{};
    QList<Media3VodAudioTrack> audio{};
    QList<Media3VodTextTrack> text{};
    bool audioMissing = false;
    bool audioExceeds = false;

    // The first selected track of a kind, or null.
    const Media3VodVideoTrack* selectedVideo() const;
    const Media3VodAudioTrack* selectedAudio() const;
    const Media3VodTextTrack* selectedText() const;
    bool hasBitmapText() const;
    bool operator==(const Media3VodTracks&) const = default;
};
using Media3VodTracksPtr = std::shared_ptr<const Media3VodTracks>;

struct Media3VodTimeline {
    qint64 durationMs = -1;
    bool seekable = false;
    bool operator==(const Media3VodTimeline&) const = default;
};
struct Media3VodPosition {
    qint64 positionMs = 0;
    qint64 durationMs = -1;
    qint64 bufferedMs = 0;
    bool seekable = false;
    bool playWhenReady = false;
    bool operator==(const Media3VodPosition&) const = default;
};
struct Media3VodSeekDone {
    qint64 toMs = 0;
    QString reason;
    bool operator==(const Media3VodSeekDone&) const = default;
};
struct Media3VodCompleted {
    bool operator==(const Media3VodCompleted&) const = default;
};
struct Media3VodSpeed {
    bool operator==(const Media3VodSpeed&) const = default;
};
struct Media3VodSource {
    QString acceptRanges; // "bytes", "none", "absent" or ""
    qint64 contentLength = -1;
    int status = 0;
    int redirects = 0;
    QString contentType;
    bool operator==(const Media3VodSource&) const = default;
};
struct Media3VodRangeIgnored {
    qint64 positionBytes = 0;
    int status = 0;
    bool operator==(const Media3VodRangeIgnored&) const = default;
};
struct Media3VodStateExtra {
    bool operator==(const Media3VodStateExtra&) const = default;
};
struct Media3VodErrorExtra {
    qint64 positionMs = 0;
    int code = 0;
    QString detail;
    bool rangeGuard() const;
    bool operator==(const Media3VodErrorExtra&) const = default;
};
struct Media3VodCues {
    QString text;
    bool operator==(const Media3VodCues&) const = default;
};

using Media3VodEventBody = std::variant<Media3VodTimeline, Media3VodPosition, Media3VodSeekDone, Media3VodCompleted,
                                        Media3VodSpeed, Media3VodSource, Media3VodRangeIgnored, Media3VodStateExtra,
                                        Media3VodErrorExtra, Media3VodTracksPtr, Media3VodCues>;

// One VOD event: the session and open it belongs to and what happened.
struct Media3VodEvent {
    int sessionId = 0;
    int openId = 0;
    Media3VodEventBody body;

    template <typename T>
    const T* as() const { return std::get_if<T>(&body); }
    template <typename T>
    bool is() const { return std::holds_alternative<T>(body); }
    // The track set of a "tracks" event, else null.
    const Media3VodTracks* tracks() const;
};
Q_DECLARE_METATYPE(Media3VodEvent)

// The VOD event a raw value from the event channel stands for, or nothing.
std::optional<Media3VodEvent> parseMedia3VodEvent(const QVariant& raw);
// The same, carried as a QVariant: what the bridge's VOD stream emits.
std::optional<QVariant> media3VodEventVariant(const QVariant& raw);

// Code 2008 with a detail naming the native range guard.
bool media3IsRangeGuardError(int code, const QString& detail);
// A known VOD error code stays; any other is cleaned to 24 characters;
// an empty result is "INTERNAL".
QString media3VodErrorCode(const QString& code);

// Ids and labels: whitespace runs become one space (none leading, one
// trailing removed), zero-width and direction controls and lone surrogates
// are dropped; at most `max` UTF-16 units, a surrogate pair never split.
QString media3Display(const QString& text, int max = 48);
// Subtitle cue text: line breaks and spaces collapsed between words (a
// break wins over a space), control characters dropped, at most 480 UTF-16
// units; a cue of only separators and direction marks is "".
QString media3Cue(const QString& text);

// The immutable state of one native VOD session as the screen sees it.
struct Media3VodSnapshot {
    Media3Phase phase = Media3Phase::idle;
    std::optional<int> textureId;
    std::optional<QSizeF> videoSize;
    bool firstFrame = false;
    bool buffering = false;
    bool playing = false;
    bool playWhenReady = true;
    bool completed = false;
    bool muted = false;
    std::optional<Media3Failure> failure;
    std::optional<QString> videoDecoder;
    std::optional<bool> decoderHardware;
    std::optional<int> decodedWidth;
    std::optional<int> decodedHeight;
    bool audioMissing = false;
    int attempt = 0; // automatic reopens of this open
    int openId = 0;
    bool coverFailsafeFired = false;
    bool canSeek = false;
    Media3VodRangeState rangeState = Media3VodRangeState::unknown;
    bool resumeSkipped = false;
    std::optional<std::chrono::milliseconds> resumedFrom;
    Media3VodTracksPtr tracks; // compared by identity
    std::optional<QString> fallback;

    // What a `copyWith` changes: a given value replaces the field; a clear
    // flag empties its fields and wins over a value given for them.
    struct Change {
        std::optional<Media3Phase> phase{};
        std::optional<int> textureId{};
        std::optional<QSizeF> videoSize{};
        std::optional<bool> firstFrame{};
        std::optional<bool> buffering{};
        std::optional<bool> playing{};
        std::optional<bool> playWhenReady{};
        std::optional<bool> completed{};
        std::optional<bool> muted{};
        std::optional<Media3Failure> failure{};
        std::optional<QString> videoDecoder{};
        std::optional<bool> decoderHardware{};
        std::optional<int> decodedWidth{};
        std::optional<int> decodedHeight{};
        std::optional<bool> audioMissing{};
        std::optional<int> attempt{};
        std::optional<int> openId{};
        std::optional<bool> coverFailsafeFired{};
        std::optional<bool> canSeek{};
        std::optional<Media3VodRangeState> rangeState{};
        std::optional<bool> resumeSkipped{};
        std::optional<std::chrono::milliseconds> resumedFrom{};
        Media3VodTracksPtr tracks{};
        std::optional<QString> fallback{};
        bool clearTexture = false;
        bool clearVideoSize = false; // also the decoded size
        bool clearDecoder = false;   // name and hardware flag
        bool clearFailure = false;
        bool clearResumedFrom = false;
        bool clearTracks = false;
        bool clearFallback = false;
    };
    Media3VodSnapshot copyWith(const Change& change) const;

    bool operator==(const Media3VodSnapshot& other) const;
};
size_t qHash(const Media3VodSnapshot& snapshot, size_t seed = 0);

struct Media3VodProgress {
    qint64 positionMs = 0;
    qint64 durationMs = -1; // unknown
    qint64 aheadMs = 0;
    bool operator==(const Media3VodProgress&) const = default;
};

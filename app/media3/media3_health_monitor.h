/*
 * Holds the running observations of one title and the conclusion drawn from them. The feed methods
 * update the private fields, which the checks combine: the size with the decoder kind, for
 * example, or the counters with the play state. A caller feeds reports, calls tick regularly, and
 * looks at verdict after each. Starting the same title again calls for reset, a different title
 * for resetTitle.
 */
#pragma once

// Decides from what the native engine reports that playback is not healthy
// enough and names the fallback reason. No timers and no calls: the
// controllers feed it and read the verdict. The first verdict sticks until
// a reset; on a low-tier device with a UHD picture the two quality
// verdicts are held back as a suppressed verdict instead.

#include <QList>
#include <QMap>
#include <QString>

#include <deque>
#include <optional>

struct Media3HealthVerdict {
    QString why;
    QString detail;
    // Gives the reason with its detail in brackets, such as "drops(kf=3)".
    QString text() const { return why + QLatin1Char('(') + detail + QLatin1Char(')'); }
    bool operator==(const Media3HealthVerdict&) const = default;
};

enum class Media3VideoClass { sd, hd, fhd, uhd };
Media3VideoClass media3VideoClassOf(int width, int height);

class Media3HealthMonitor {
public:
    static constexpr int kWindow = 8;

    explicit Media3HealthMonitor(bool lowTier, bool vod = false) : _lowTier(lowTier), _vod(vod) {}

    // Height comes before the time and width after it. The integer types convert silently, so
    // swapped arguments still compile.
    void onTracks(bool audioMissing, bool hasVideo, int height, qint64 nowMs, int width, double frameRate);
    void onDecoder(std::optional<bool> hardware, qint64 nowMs);
    void onVideoSize(int width, int height);
    void onFirstFrame(qint64 nowMs);
    void onDiscontinuity();
    void onState(bool buffering, qint64 nowMs, bool playing);
    // The dropped total comes before the rendered one. Totals are cumulative, and a negative
    // rendered total makes the sample neutral.
    void onStats(qint64 bufferedAheadMs, qint64 droppedTotal, qint64 renderedTotal, qint64 tMs, qint64 droppedToKeyframe);
    // startPending stretches the wait for a first frame from 8 to 18 seconds.
    void tick(qint64 nowMs, std::optional<qint64> bufferedAheadMs, bool coverFailsafeFired, bool startPending = false);
    void onError(const QString& categoryWire);
    int errorCountOf(const QString& categoryWire) const { return _errorCounts.value(categoryWire, 0); }
    void onMaxFailures(const std::optional<QString>& categoryWire);
    void onBridgeFailure();

    void reset();
    void resetTitle();
    void clearErrorCounts() { _errorCounts.clear(); }

    const std::optional<Media3HealthVerdict>& verdict() const { return _verdict; }
    const std::optional<Media3HealthVerdict>& suppressed() const { return _suppressed; }
    // True once a UHD size has been reported for the title, while uhdPicture looks at the current
    // size alone.
    bool uhdSeen() const { return _uhdSeen || (_width > 0 && media3VideoClassOf(_width, _height) == Media3VideoClass::uhd); }
    bool uhdPicture() const { return _width > 0 && media3VideoClassOf(_width, _height) == Media3VideoClass::uhd; }

private:
    enum class Sample { good, bad, neutral };
    struct Counters {
        qint64 tMs = 0;
        qint64 rendered = 0;
        qint64 dropped = 0;
        qint64 droppedToKeyframe = 0;
    };

    void trip(const QString& why, const QString& detail);
    void takeSize(int width, int height);
    void checkSoftwareBig();
    void push(Sample s);

    bool _lowTier;
    bool _vod;
    // Unset until a decoder reports its kind, which is different from a known software decoder.
    std::optional<bool> _hardware;
    std::optional<qint64> _decoderAt;
    int _width = 0;
    int _height = 0;
    double _frameRate = 0;
    bool _hasVideo = false;
    bool _playing = false;
    bool _buffering = false;
    // Set only while playing, so a pause restarts the no-frame wait.
    std::optional<qint64> _playingSince;
    bool _firstFrameSeen = false;
    std::optional<qint64> _firstFrameAt;
    int _samplesSinceFirstFrame = 0;
    std::optional<qint64> _audioMissingSince;
    bool _uhdSeen = false;
    QMap<QString, int> _errorCounts;
    std::optional<Counters> _last;
    // The latest samples, oldest first, at most kWindow of them.
    std::deque<Sample> _window;
    // Report times of keyframe drops; entries older than 10 seconds are removed as stats come in.
    QList<qint64> _keyframeDrops;
    std::optional<Media3HealthVerdict> _verdict;
    std::optional<Media3HealthVerdict> _suppressed;
};

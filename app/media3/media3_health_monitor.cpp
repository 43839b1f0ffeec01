/*
 * Judges playback health from reported sizes, decoder facts, frame counters, states and errors.
 * The on... methods record what they are told and may trip at once, while tick covers the
 * conditions that need time to pass: no first frame, and missing audio on a live stream. All
 * findings go through trip, which decides whether they become the verdict or the suppressed
 * verdict. Times come from the caller, so the nowMs values must share one clock; the stats carry
 * their own tMs, which is compared only with other stats.
 */
#include "media3/media3_health_monitor.h"

#include "media3/media3_fallback_policy.h"

#include <algorithm>

Media3VideoClass media3VideoClassOf(int w, int h)
{
    // Either side is enough to reach a class: 2560x1080 is uhd by width alone, and 1920x800 is
    // fhd.
    if (w > 2559 || h > 1439)
        return Media3VideoClass::uhd;
    if (w > 1919 || h > 1079)
        return Media3VideoClass::fhd;
    if (w > 1279 || h > 719)
        return Media3VideoClass::hd;
    return Media3VideoClass::sd;
}

void Media3HealthMonitor::trip(const QString& why, const QString& detail)
{
    if (_verdict)
        return;
    if (_lowTier && (uhdSeen() || uhdPicture()) && (why == QLatin1String("sw-big") || why == QLatin1String("drops"))) {
        // The first suppressed reason stays. A repeat of the same reason refreshes its detail, and
        // a different one is ignored.
        if (!_suppressed)
            _suppressed = Media3HealthVerdict{why, detail};
        else if (_suppressed->why == why)
            _suppressed->detail = detail;
        return;
    }
    _verdict = Media3HealthVerdict{why, detail};
}

void Media3HealthMonitor::takeSize(int width, int height)
{
    _width = width;
    _height = height;
    // Latched: a later switch to a smaller picture does not clear it.
    if (media3VideoClassOf(width, height) == Media3VideoClass::uhd)
        _uhdSeen = true;
}

void Media3HealthMonitor::checkSoftwareBig()
{
    // An unset _hardware means the decoder kind is unknown and does not trip. This runs after both
    // size and decoder reports because they can come in either order.
    if (_hardware && !*_hardware && _width > 0 && (_width > 2559 || _height > 1439))
        trip(QStringLiteral("sw-big"), QStringLiteral("w=%1 h=%2").arg(_width).arg(_height));
}

void Media3HealthMonitor::onTracks(bool audioMissing, bool hasVideo, int height, qint64 nowMs, int width, double frameRate)
{
    _hasVideo = hasVideo;
    // A width of 0 means the track has no known size, so the last size is kept.
    if (width > 0)
        takeSize(width, height);
    // Rates outside 10 to 120 are ignored and the earlier rate stays; while none is known, onStats
    // assumes 25.
    if (frameRate >= 10 && frameRate <= 120)
        _frameRate = frameRate;
    if (audioMissing) {
        // Keeps the first moment audio went missing, so repeated track reports do not restart the
        // wait in tick.
        if (!_audioMissingSince)
            _audioMissingSince = nowMs;
        if (_vod)
            trip(QStringLiteral("audio-missing"), QStringLiteral("vod"));
    } else {
        _audioMissingSince.reset();
    }
    checkSoftwareBig();
}

void Media3HealthMonitor::onDecoder(std::optional<bool> hardware, qint64 nowMs)
{
    _hardware = hardware;
    _decoderAt = nowMs;
    checkSoftwareBig();
}

void Media3HealthMonitor::onVideoSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    takeSize(width, height);
    _hasVideo = true;
    checkSoftwareBig();
}

void Media3HealthMonitor::onFirstFrame(qint64 nowMs)
{
    _firstFrameSeen = true;
    _firstFrameAt = nowMs;
    _samplesSinceFirstFrame = 0;
    // A shown picture ends the run of errors, so the limits in onError count from here again.
    _errorCounts.clear();
}

void Media3HealthMonitor::onDiscontinuity()
{
    _window.clear();
    _keyframeDrops.clear();
    _samplesSinceFirstFrame = 0;
    // With no previous counters, the next stats only set a new baseline instead of being measured
    // across the jump.
    _last.reset();
}

void Media3HealthMonitor::onState(bool buffering, qint64 nowMs, bool playing)
{
    _buffering = buffering;
    if (playing) {
        // A repeated playing report keeps the original start time, which tick measures the
        // no-frame wait from.
        if (!_playing || !_playingSince)
            _playingSince = nowMs;
    } else {
        _playingSince.reset();
    }
    _playing = playing;
}

void Media3HealthMonitor::push(Sample s)
{
    _window.push_back(s);
    while (_window.size() > kWindow)
        _window.pop_front();
}

void Media3HealthMonitor::onStats(qint64 bufferedAheadMs, qint64 droppedTotal, qint64 renderedTotal, qint64 tMs, qint64 droppedToKeyframe)
{
    if (_verdict)
        return;
    const std::optional<Counters> previous = _last;
    // Stored before the checks below, so a rejected sample still serves as the baseline for the
    // next one.
    _last = Counters{tMs, renderedTotal, droppedTotal, droppedToKeyframe};
    if (!previous || renderedTotal < 0 || previous->rendered < 0) {
        push(Sample::neutral);
        return;
    }
    const qint64 dt = tMs - previous->tMs;
    // A rate over a very short or very long gap says little, so the sample counts as neutral.
    if (dt < 500 || dt > 2500) {
        push(Sample::neutral);
        return;
    }
    // Totals that go backwards mean the counters restarted, so the history gathered from the old
    // ones is dropped.
    if (renderedTotal < previous->rendered || droppedTotal < previous->dropped || droppedToKeyframe < previous->droppedToKeyframe) {
        _window.clear();
        _keyframeDrops.clear();
        return;
    }
    // Adds one entry per new drop, so the list size is the number of keyframe drops in the last 10
    // seconds.
    for (qint64 i = 0; i < droppedToKeyframe - previous->droppedToKeyframe; ++i)
        _keyframeDrops.append(tMs);
    _keyframeDrops.removeIf([tMs](qint64 t) { return tMs - t > 10000; });

    // Read before the increment: the first three comparable samples after the first frame are
    // warm-up, and the fourth is the first one judged.
    const bool warm = _firstFrameSeen && _samplesSinceFirstFrame >= 3;
    if (_firstFrameSeen)
        ++_samplesSinceFirstFrame;
    if (warm && _keyframeDrops.size() >= 3) {
        trip(QStringLiteral("drops"), QStringLiteral("kf=%1").arg(_keyframeDrops.size()));
        return;
    }
    // With little data buffered or playback not running, a low frame rate does not point at the
    // decoder, so it is not held against it.
    if (!warm || !_hasVideo || !_playing || _buffering || bufferedAheadMs < 1500) {
        push(Sample::neutral);
        return;
    }
    // Half the frame rate, with the rate capped at 30 and the result at least 8: 50 fps gives 15,
    // 24 gives 12, and 12 gives 8.
    double threshold = _frameRate > 0 ? _frameRate : 25.0;
    threshold = std::max(std::min(threshold, 30.0) / 2.0, 8.0);
    const qint64 renderedInc = renderedTotal - previous->rendered;
    const qint64 droppedInc = droppedTotal - previous->dropped;
    const double rate = double(renderedInc) * 1000.0 / double(dt);
    const double sum = double(renderedInc + droppedInc);
    const double ratio = sum < 1 ? 0.0 : double(droppedInc) / sum;
    // Heavy dropping counts as bad even at a good rate: 20 rendered and 12 dropped in one second
    // passes a threshold of 12.5, but 12 / 32 = 0.375 is over the ratio limit.
    const bool bad = rate < threshold || (droppedInc > 4 && ratio >= 0.35);
    push(bad ? Sample::bad : Sample::good);
    // Neutral samples take up room in the window without counting as bad, so at most two of the
    // eight may be good or neutral.
    if (int(_window.size()) == kWindow && std::count(_window.begin(), _window.end(), Sample::bad) >= 6)
        trip(QStringLiteral("drops"), QStringLiteral("fps=%1 thr=%2").arg(rate, 0, 'f', 1).arg(threshold, 0, 'f', 1));
}

void Media3HealthMonitor::tick(qint64 nowMs, std::optional<qint64> bufferedAheadMs, bool coverFailsafeFired, bool startPending)
{
    if (_verdict)
        return;
    // An unknown buffer level does not block this check; a known one below 1000 ms does, since the
    // picture may then just be waiting for data.
    if (_hasVideo && _decoderAt && !_firstFrameSeen && !coverFailsafeFired && _playingSince
        && (!bufferedAheadMs || *bufferedAheadMs >= 1000)) {
        const qint64 t = nowMs - *_playingSince;
        if (t >= (startPending ? 18000 : 8000)) {
            trip(QStringLiteral("no-frame"), QStringLiteral("ms=%1").arg(t));
            return;
        }
    }
    if (_vod)
        return;
    if (_audioMissingSince && _firstFrameSeen && _firstFrameAt) {
        // Waits from the later of the two moments: audio missing since 1000 and a first frame at
        // 3000 trip at 5500.
        const qint64 t = nowMs - std::max(*_audioMissingSince, *_firstFrameAt);
        if (t >= 2500)
            trip(QStringLiteral("audio-missing"), QStringLiteral("ms=%1").arg(t));
    }
}

void Media3HealthMonitor::onError(const QString& category)
{
    // Counted even when a verdict stands, because errorCountOf is read separately from the
    // verdict.
    const int n = ++_errorCounts[category];
    if (_verdict)
        return;
    // An unsupported format trips on the first error, while decoder, parsing and audio errors need
    // a second. Other categories are only counted here.
    if (category == QLatin1String("unsupported")) {
        trip(QStringLiteral("unsupported"), QStringLiteral("cat=") + category);
    } else if (category == QLatin1String("decoder-init") || category == QLatin1String("decoding") || category == QLatin1String("parsing")) {
        if (n >= 2)
            trip(category, QStringLiteral("n=%1").arg(n));
    } else if (category == QLatin1String("audio")) {
        if (n >= 2)
            trip(QStringLiteral("audio-init"), QStringLiteral("n=%1").arg(n));
    }
}

void Media3HealthMonitor::onMaxFailures(const std::optional<QString>& category)
{
    if (_verdict)
        return;
    trip(Media3FallbackReason::forTerminalCategory(category), QStringLiteral("cat=") + category.value_or(QStringLiteral("none")));
}

void Media3HealthMonitor::onBridgeFailure()
{
    if (_verdict)
        return;
    trip(QStringLiteral("bridge"), QStringLiteral("create-open"));
}

void Media3HealthMonitor::reset()
{
    // Error counts and the UHD memory outlive a reopen of the same title, so repeated errors can
    // still add up; resetTitle drops them as well.
    const bool uhd = _uhdSeen;
    const auto counts = _errorCounts;
    *this = Media3HealthMonitor(_lowTier, _vod);
    _uhdSeen = uhd;
    _errorCounts = counts;
}

void Media3HealthMonitor::resetTitle()
{
    *this = Media3HealthMonitor(_lowTier, _vod);
}

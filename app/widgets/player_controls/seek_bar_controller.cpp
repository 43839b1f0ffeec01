/*
 * Turns engine progress and user input into one drawable frame, five texts and two kinds of seek
 * signal. Progress and scrub changes go through publish(), which rebuilds frame and texts from the
 * raw values and the scrub model and signals only what differs. Key steps arm a timer that ends in
 * commitScrub(); a drag cancels that timer and stays open until dragEnd() or dragCancel(). The
 * input methods read duration and position from the published frame, not from the raw values.
 */
#include "widgets/player_controls/seek_bar_controller.h"

#include "l10n/l10n_qml.h"
#include "utils/clock.h"
#include "utils/playback_format.h"
#include "utils/tv_remote_keys.h"

#include <algorithm>

// Fills the texts for an empty frame, so getters have values before the first setProgress().
SeekBarController::SeekBarController(QObject* parent) : QObject(parent) { publish(); }

// The timer callback captures this, so a pending commit must not outlive the object.
SeekBarController::~SeekBarController() { cancelCommit(); }

qint64 SeekBarController::nowMs() const { return (_clock ? _clock : &Clock::instance())->monotonicMs(); }

void SeekBarController::setProgress(qint64 positionMs, qint64 durationMs, qint64 bufferedAheadMs)
{
    _rawPosition = positionMs;
    _rawDuration = durationMs;
    _rawAhead = bufferedAheadMs;
    publish();
}

void SeekBarController::setCanSeek(bool on)
{
    if (on == _canSeek)
        return;
    _canSeek = on;
    publish();
    // canSeek is not part of the frame, so publish() sees no difference; canSeek and available
    // need this signal of their own.
    emit frameChanged();
}

void SeekBarController::publish()
{
    // An unknown or negative duration becomes 0, which also clamps the position to 0 and makes
    // available() false.
    const qint64 duration = _rawDuration < 1 ? 0 : _rawDuration;
    const qint64 position = std::clamp<qint64>(_rawPosition, 0, duration);
    // With position 60000, 30000 ahead and duration 80000, the sum 90000 is cut to 80000.
    qint64 buffered = _rawAhead < 1 ? position : position + _rawAhead;
    buffered = std::min(buffered, duration);
    const std::optional<qint64> target = _model.target();
    const SeekBarFrame next{position, duration, buffered, target, _model.origin(), target.has_value()};
    // The order is the index the getters below use. A target of 75000 from origin 60000 gives a
    // delta of +15000.
    const QString texts[5] = {
        PlaybackFormat::clockMs(target.value_or(position)),
        PlaybackFormat::clockMs(duration),
        target ? L10nQml::instance().strings().fill(L10nKey::vodSeekJumpTo, {{u"t", PlaybackFormat::clockMs(*target)}})
               : PlaybackFormat::progress(position, duration),
        target ? PlaybackFormat::clockMs(*target) : QString(),
        target ? PlaybackFormat::signedClockMs(*target - _model.origin()) : QString(),
    };
    // Texts and frame are both stored before the first signal, so a frameChanged handler already
    // reads the new texts.
    const bool textsMoved = !std::equal(std::begin(texts), std::end(texts), std::begin(_texts));
    if (textsMoved)
        std::copy(std::begin(texts), std::end(texts), std::begin(_texts));
    if (!(next == _frame)) {
        _frame = next;
        emit frameChanged();
    }
    if (textsMoved)
        emit textsChanged();
}

QString SeekBarController::positionText() const { return _texts[0]; }
QString SeekBarController::durationText() const { return _texts[1]; }
QString SeekBarController::valueText() const { return _texts[2]; }
QString SeekBarController::bubbleTime() const { return _texts[3]; }
QString SeekBarController::bubbleDelta() const { return _texts[4]; }
QString SeekBarController::increaseText() const
{
    return L10nQml::instance().strings().fill(L10nKey::vodSeekForwardSeconds, {{u"s", QString::number(kAccessibleStepSeconds)}});
}
QString SeekBarController::decreaseText() const
{
    return L10nQml::instance().strings().fill(L10nKey::vodSeekBackSeconds, {{u"s", QString::number(kAccessibleStepSeconds)}});
}
QString SeekBarController::accessibleName() const { return L10nQml::instance().strings().text(L10nKey::vodSeekBar); }

void SeekBarController::armCommit(int ms)
{
    // Each step restarts the wait: steps at 0 and 500 ms commit at 1300 ms, not at 800.
    cancelCommit();
    _commitTimer = timers().start(ms, false, [this] { commitScrub(); });
}

void SeekBarController::cancelCommit()
{
    if (_commitTimer) {
        _commitTimer->cancel();
        _commitTimer.reset();
    }
}

void SeekBarController::scrubStep(int direction, bool held)
{
    if (!available())
        return;
    _model.step(direction, _frame.durationMs, nowMs(), _frame.positionMs, held);
    // Stays set after the key is released, until the scrub is committed or dropped.
    if (held)
        _hold = true;
    armCommit(kCommitAfterStepMs);
    publish();
}

void SeekBarController::scrubRelease()
{
    // A single press without repeats is no hold, so its release leaves the 800 ms timer running.
    if (_model.release())
        armCommit(kCommitAfterReleaseMs);
}

bool SeekBarController::commitScrub()
{
    cancelCommit();
    // Read before commit() clears the target. The result is true even when the move was too short
    // to emit a seek.
    const bool ran = _model.target().has_value();
    _hold = false;
    const std::optional<qint64> to = _model.commit();
    // The scrub has left the frame before seekTo goes out, so its receivers see scrubbing as
    // false.
    publish();
    if (to)
        emit seekTo(*to);
    return ran;
}

void SeekBarController::dropScrub()
{
    cancelCommit();
    _hold = false;
    if (_model.target()) {
        _model.clear();
        publish();
    }
}

void SeekBarController::tapAt(qint64 ms)
{
    if (!available())
        return;
    // Ends a running scrub first, or its timer would seek a second time after the tap.
    dropScrub();
    emit seekTo(std::clamp<qint64>(ms, 0, _frame.durationMs));
}

void SeekBarController::dragTo(qint64 ms)
{
    if (!available())
        return;
    _model.setAbsolute(ms, _frame.durationMs, _frame.positionMs);
    // A drag may take over a key scrub; the old timer would commit it under the finger.
    cancelCommit();
    publish();
}

void SeekBarController::stepBy(int seconds)
{
    if (!_canSeek)
        return;
    // Commits the running scrub first, so its seekTo leaves ahead of the relative seekBy.
    if (_model.target())
        commitScrub();
    emit seekBy(seconds);
}

qint64 SeekBarController::msAt(double x, double width, double screenWidth) const
{
    return SeekBarGeometry::msAt(_frame.durationMs, x, width, PlayerMetrics::forWidth(screenWidth).thumbScrub / 2);
}

bool SeekBarController::keyEvent(int type, int key, quint32 nativeScanCode)
{
    return onKey(TvKeyEvent::make(TvKeyEvent::Type(type), key, nativeScanCode));
}

bool SeekBarController::onKey(const TvKeyEvent& e)
{
    const int direction = e.logicalKey == Qt::Key_Left ? -1 : e.logicalKey == Qt::Key_Right ? 1 : 0;
    if (direction != 0) {
        if (!available())
            return false;
        // A repeat without a target is consumed but moves nothing, so a key still held after a
        // commit starts no new scrub.
        if (e.isDown())
            scrubStep(direction, false);
        else if (e.isRepeat() && _model.target())
            scrubStep(direction, true);
        else if (e.isUp())
            scrubRelease();
        return true;
    }
    if (e.isDown() && tvIsOkPress(e) && _model.target()) {
        commitScrub();
        return true;
    }
    return false;
}

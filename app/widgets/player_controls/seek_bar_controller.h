#pragma once

// The state behind one seek bar: the frame it draws (position, duration,
// buffered, scrub target), the clock texts, and the scrub itself. Left and
// Right step the target (a held key speeds up), the release of a held key
// commits after 450 ms, a scrub left alone commits 800 ms after its last
// step; a tap seeks at once, a drag moves the target and its end commits.
// Seeks leave through `seekTo` and `seekBy`; the screen performs them.

#include "utils/player_timers.h"
#include "widgets/player_controls/seek_scrub.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Clock;
struct TvKeyEvent;

class SeekBarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY frameChanged FINAL)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY frameChanged FINAL)
    Q_PROPERTY(qint64 bufferedMs READ bufferedMs NOTIFY frameChanged FINAL)
    Q_PROPERTY(qint64 targetMs READ targetMs NOTIFY frameChanged FINAL) // -1 when none
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY frameChanged FINAL)
    Q_PROPERTY(bool canSeek READ canSeek WRITE setCanSeek NOTIFY frameChanged FINAL)
    Q_PROPERTY(bool available READ available NOTIFY frameChanged FINAL)
    Q_PROPERTY(QString positionText READ positionText NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString durationText READ durationText NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString valueText READ valueText NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString bubbleTime READ bubbleTime NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString bubbleDelta READ bubbleDelta NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString increaseText READ increaseText CONSTANT FINAL)
    Q_PROPERTY(QString decreaseText READ decreaseText CONSTANT FINAL)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT FINAL)
public:
    static constexpr int kCommitAfterStepMs = 800;
    static constexpr int kCommitAfterReleaseMs = 450;
    static constexpr int kAccessibleStepSeconds = 10;

    explicit SeekBarController(QObject* parent = nullptr);
    ~SeekBarController() override;

    // Test seams: the clock the hold is timed by and the commit timer.
    void setClock(Clock* clock) { _clock = clock; }
    void setTimers(PlayerTimers* timers) { _timers = timers; }

    // The engine's progress: position, duration and buffered time ahead.
    Q_INVOKABLE void setProgress(qint64 positionMs, qint64 durationMs, qint64 bufferedAheadMs);
    bool canSeek() const { return _canSeek; }
    void setCanSeek(bool on);
    // Seeking works and the duration is known.
    bool available() const { return _canSeek && _frame.durationMs > 0; }

    const SeekBarFrame& frame() const { return _frame; }
    qint64 positionMs() const { return _frame.positionMs; }
    qint64 durationMs() const { return _frame.durationMs; }
    qint64 bufferedMs() const { return _frame.bufferedMs; }
    qint64 targetMs() const { return _frame.targetMs.value_or(-1); }
    bool scrubbing() const { return _frame.scrubbing; }
    bool holding() const { return _hold; }
    bool commitPending() const { return _commitTimer && _commitTimer->active(); }

    QString positionText() const;
    QString durationText() const;
    QString valueText() const;
    QString bubbleTime() const;
    QString bubbleDelta() const;
    QString increaseText() const;
    QString decreaseText() const;
    QString accessibleName() const;

    // Left/Right down steps, a repeat of a running scrub steps held, the
    // release of a hold arms the short commit; OK commits. Other keys pass.
    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyEvent(int type, int key, quint32 nativeScanCode = 0);

    void scrubStep(int direction, bool held);
    void scrubRelease();
    // True when a scrub ran (its target was sought when far enough).
    Q_INVOKABLE bool commitScrub();
    Q_INVOKABLE void dropScrub();

    // Pointer and accessibility input on the bar.
    Q_INVOKABLE void tapAt(qint64 ms);
    Q_INVOKABLE void dragTo(qint64 ms);
    Q_INVOKABLE void dragEnd() { commitScrub(); }
    Q_INVOKABLE void dragCancel() { dropScrub(); }
    Q_INVOKABLE void stepBy(int seconds);
    // The time under x along a bar of `width` (the track ends inset by half
    // the scrubbing thumb of the metrics for `screenWidth`).
    Q_INVOKABLE qint64 msAt(double x, double width, double screenWidth) const;

signals:
    void frameChanged();
    void textsChanged();
    void seekTo(qint64 ms);
    void seekBy(int seconds);

private:
    qint64 nowMs() const;
    PlayerTimers& timers() const { return _timers ? *_timers : PlayerTimers::real(); }
    void armCommit(int ms);
    void cancelCommit();
    void publish();

    SeekScrubModel _model;
    SeekBarFrame _frame;
    qint64 _rawPosition = 0, _rawDuration = 0, _rawAhead = 0;
    bool _canSeek = false;
    bool _hold = false;
    std::shared_ptr<PlayerTimer> _commitTimer;
    Clock* _clock = nullptr;
    PlayerTimers* _timers = nullptr;
    QString _texts[5];
};

#pragma once

// The loading panel of a catalogue section (or a guide): one status line
// with stage, megabytes and percent, a bar when a ratio is known, one marker
// per step, an elapsed clock with a hint after a delay, and the failure view
// with Retry. The rules are pure functions below; the two controllers feed
// the views SectionLoadingPanel.qml and SectionLoadingBody.qml, which only
// lay out. A tick of the body's clock changes the clock and hint alone.

#include "l10n/app_localizations.h"
#include "models/section_status.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class PlayerTimer;
class PlayerTimers;

struct LoadingPanelData {
    QString stage = QStringLiteral("checking");
    qint64 received = 0;
    qint64 total = -1; // 0 or less: not given
    std::optional<double> fraction;

    // Before any status exists, and for the failed panel.
    static LoadingPanelData checking() { return {}; }
    static LoadingPanelData error() { return {QStringLiteral("error"), 0, -1, std::nullopt}; }
    static LoadingPanelData fromStatus(const SectionStatus& s) { return {s.stage, s.received, s.total, s.fraction}; }
    bool operator==(const LoadingPanelData&) const = default;
};

// The body: spinner, line, bar, steps, clock, hint and extra lines.
class SectionLoadingBody : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SectionLoadingBodyController)
    Q_PROPERTY(QString stage READ stage WRITE setStage NOTIFY dataChanged FINAL)
    Q_PROPERTY(double received READ receivedValue WRITE setReceived NOTIFY dataChanged FINAL)
    Q_PROPERTY(double total READ totalValue WRITE setTotal NOTIFY dataChanged FINAL)
    // Below 0: no fraction.
    Q_PROPERTY(double fraction READ fractionValue WRITE setFraction NOTIFY dataChanged FINAL)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY dataChanged FINAL)
    Q_PROPERTY(QStringList steps READ steps WRITE setSteps NOTIFY dataChanged FINAL)
    Q_PROPERTY(QStringList extraLines READ extraLines WRITE setExtraLines NOTIFY dataChanged FINAL)
    // A caller's own status line; empty keeps the default one.
    Q_PROPERTY(QString lineOverride READ lineOverride WRITE setLineOverride NOTIFY dataChanged FINAL)
    Q_PROPERTY(QString line READ line NOTIFY dataChanged FINAL)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY dataChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY dataChanged FINAL)
    Q_PROPERTY(int stepIndex READ stepIndex NOTIFY dataChanged FINAL)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged FINAL)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged FINAL)
    // The clock runs while set; each time it is set again the clock starts
    // from zero (a panel made ahead and shown when its load starts).
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged FINAL)
public:
    using LineBuilder = std::function<QString(const AppLocalizations&, const LoadingPanelData&)>;
    using HintBuilder = std::function<std::optional<QString>(const AppLocalizations&, const LoadingPanelData&, int elapsedS)>;

    explicit SectionLoadingBody(QObject* parent = nullptr);

    // Index of the current step: the stage's place in `steps`; "saving"
    // outside them marks the last step; otherwise -1.
    static int stepIn(const QStringList& steps, const QString& stage);
    // "Waiting for your provider…" after 5 s of downloading without data,
    // "Still working…" after 120 s of preparing or saving, else nothing.
    static std::optional<QString> defaultHint(const AppLocalizations& l, const LoadingPanelData& d, int elapsedS);
    // Whole minutes (two digits at least, never wrapped into hours) ":" seconds.
    static QString _clock(int seconds);

    const LoadingPanelData& data() const { return _data; }
    void setData(const LoadingPanelData& d);
    void setLineBuilder(LineBuilder b);
    void setHintBuilder(HintBuilder b);

    QString stage() const { return _data.stage; }
    void setStage(const QString& s);
    double receivedValue() const { return double(_data.received); }
    void setReceived(double v);
    double totalValue() const { return double(_data.total); }
    void setTotal(double v);
    double fractionValue() const { return _data.fraction.value_or(-1); }
    void setFraction(double v);
    QString title() const { return _title; }
    void setTitle(const QString& t);
    QStringList steps() const { return _steps; }
    void setSteps(const QStringList& s);
    QStringList extraLines() const { return _extra; }
    void setExtraLines(const QStringList& l);
    QString lineOverride() const { return _lineOverride; }
    void setLineOverride(const QString& l);

    QString line() const { return _line; }
    bool hasProgress() const { return _progress.has_value(); }
    double progress() const { return _progress.value_or(0); }
    int stepIndex() const { return _stepIndex; }
    QString clockText() const { return _clockText; }
    QString hint() const { return _hint; }

    // One second more on the clock (the body's 1 s timer calls it).
    Q_INVOKABLE void tick();
    // Stops the 1 s timer (tests and benchmarks step the clock by hand).
    void stopTimer() { stopClock(); }
    // Runs the 1 s timer on `timers` instead of the body's own QTimer (an
    // owner that keeps its time behind an interface passes it on); the
    // clock keeps its state, running or stopped. The timers outlive the body.
    void setTimers(PlayerTimers* timers);
    bool running() const { return _running; }
    void setRunning(bool running);

signals:
    void dataChanged();
    void clockChanged();
    void hintChanged();
    void runningChanged();

private:
    void refreshData();
    void refreshHint();
    void startClock();
    void stopClock();
    AppLocalizations strings() const;

    LoadingPanelData _data;
    QString _title;
    QStringList _steps;
    QStringList _extra;
    QString _lineOverride;
    LineBuilder _lineBuilder;
    HintBuilder _hintBuilder;
    QString _line;
    std::optional<double> _progress;
    int _stepIndex = -1;
    int _elapsed = 0;
    QString _clockText;
    QString _hint;
    QTimer _timer;
    PlayerTimers* _timers = nullptr;
    std::shared_ptr<PlayerTimer> _tick;
    bool _running = true;
};

// The full-screen panel of one section: header with back button and title,
// then the body or the failure view with Retry.
class SectionLoadingPanel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(SectionLoadingPanelController)
    Q_PROPERTY(bool failed READ failed WRITE setFailed NOTIFY failedChanged FINAL)
    Q_PROPERTY(bool hasRetry READ hasRetry WRITE setHasRetry NOTIFY failedChanged FINAL)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failedChanged FINAL)
    Q_PROPERTY(QStringList steps READ steps CONSTANT FINAL)
public:
    explicit SectionLoadingPanel(QObject* parent = nullptr);

    static QString lineFor(const AppLocalizations& l, const QString& name, const LoadingPanelData& d);
    // 0..1 for a download of known size, or preparing/saving with a
    // fraction; nothing (no bar) otherwise.
    static std::optional<double> progressFor(const LoadingPanelData& d);
    // Megabytes with exactly one decimal and a point.
    static QString _mb(qint64 bytes);
    // The panel's steps.
    static QStringList panelSteps();

    bool failed() const { return _failed; }
    void setFailed(bool f);
    bool hasRetry() const { return _hasRetry; }
    void setHasRetry(bool r);
    QString failureText() const;
    QStringList steps() const { return panelSteps(); }

    void classBegin() override {}
    void componentComplete() override { _complete = true; }

signals:
    void failedChanged();
    // One frame after the panel turned failed, when it offers Retry.
    void focusRetryRequested();

private:
    bool _failed = false;
    bool _hasRetry = false;
    bool _complete = false;
};

/*
 * Turns the load state of a section into text, a ratio and a step index, and runs the elapsed
 * clock beside them. Changed inputs go through refreshData, which rebuilds line, progress and step
 * from _data and emits dataChanged. The hint depends on _data and _elapsed, so refreshHint runs
 * after a data change and after each tick. The clock beats from the body's own QTimer or from a
 * PlayerTimers tick, one at a time. The panel controller keeps the failed and Retry state.
 */
#include "widgets/section_loading_panel.h"

#include "l10n/l10n_qml.h"
#include "services/catalog_load_diagnostics.h"
#include "utils/frame_scheduler.h"
#include "utils/player_timers.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Clamps before rounding, so a download that overruns its announced size still reads 100.
int roundedPercent(double value)
{
    return int(std::round(std::clamp(value, 0.0, 100.0)));
}

} // namespace

// --- pure rules ---

QString SectionLoadingPanel::_mb(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

QString SectionLoadingPanel::lineFor(const AppLocalizations& l, const QString& name, const LoadingPanelData& d)
{
    const QString& s = d.stage;
    if (s == QLatin1String("checking"))
        return l.loadChecking(name);
    if (s == QLatin1String("categories"))
        return l.loadCategories(name);
    if (s == QLatin1String("downloading")) {
        if (d.received <= 0)
            return l.loadDownloading(name);
        if (d.total <= 0)
            return l.loadDownloadingMb(name, _mb(d.received));
        // The total is above 0 here, so the division holds. With 5242880 of 20971520 bytes the
        // percent is 25, next to "5.0" and "20.0".
        const int pct = roundedPercent(double(d.received) * 100.0 / double(d.total));
        return l.loadDownloadingPct(name, pct, _mb(d.received), _mb(d.total));
    }
    if (s == QLatin1String("preparing")) {
        if (!d.fraction)
            return l.loadPreparing(name);
        return l.loadPreparingPct(name, roundedPercent(*d.fraction * 100.0));
    }
    if (s == QLatin1String("saving"))
        return l.loadSaving(name);
    return l.loadGeneric(name);
}

std::optional<double> SectionLoadingPanel::progressFor(const LoadingPanelData& d)
{
    if (d.stage == QLatin1String("downloading")) {
        if (d.received > 0 && d.total > 0)
            return std::clamp(double(d.received) / double(d.total), 0.0, 1.0);
        return std::nullopt;
    }
    if (d.stage == QLatin1String("preparing") || d.stage == QLatin1String("saving")) {
        if (d.fraction)
            return std::clamp(*d.fraction, 0.0, 1.0);
    }
    return std::nullopt;
}

QStringList SectionLoadingPanel::panelSteps()
{
    return {QStringLiteral("checking"), QStringLiteral("categories"), QStringLiteral("downloading"), QStringLiteral("preparing")};
}

int SectionLoadingBody::stepIn(const QStringList& steps, const QString& stage)
{
    const int i = int(steps.indexOf(stage));
    if (i >= 0)
        return i;
    // With the four panel steps "saving" is not listed, so it yields 3 and the "preparing" marker
    // stays current.
    if (stage == QLatin1String("saving") && !steps.isEmpty())
        return int(steps.size()) - 1;
    return -1;
}

std::optional<QString> SectionLoadingBody::defaultHint(const AppLocalizations& l, const LoadingPanelData& d, int elapsedS)
{
    if (d.stage == QLatin1String("downloading") && d.received <= 0 && elapsedS >= 5)
        return l.loadWaitingProvider();
    if ((d.stage == QLatin1String("preparing") || d.stage == QLatin1String("saving")) && elapsedS >= 120)
        return l.loadSlowDevice();
    return std::nullopt;
}

QString SectionLoadingBody::_clock(int seconds)
{
    // Negative input counts as 0; 3725 seconds give "62:05".
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// --- body ---

SectionLoadingBody::SectionLoadingBody(QObject* parent) : QObject(parent), _clockText(_clock(0))
{
    // The clock starts at once, in step with _running being true by default; setRunning(true) on a
    // new body therefore returns early and does not reset it.
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &SectionLoadingBody::tick);
    _timer.start();
    // Line and hint are stored strings, so a new language needs both rebuilt; the clock text holds
    // digits only.
    connect(&L10nQml::instance(), &L10nQml::languageChanged, this, [this] {
        refreshData();
        refreshHint();
    });
    refreshData();
}

AppLocalizations SectionLoadingBody::strings() const
{
    return L10nQml::instance().strings();
}

void SectionLoadingBody::setData(const LoadingPanelData& d)
{
    if (_data == d)
        return;
    _data = d;
    refreshData();
    refreshHint();
}

void SectionLoadingBody::setLineBuilder(LineBuilder b)
{
    _lineBuilder = std::move(b);
    refreshData();
}

void SectionLoadingBody::setHintBuilder(HintBuilder b)
{
    _hintBuilder = std::move(b);
    refreshHint();
}

void SectionLoadingBody::setStage(const QString& s)
{
    LoadingPanelData d = _data;
    d.stage = s;
    setData(d);
}

void SectionLoadingBody::setReceived(double v)
{
    LoadingPanelData d = _data;
    d.received = qint64(v);
    setData(d);
}

void SectionLoadingBody::setTotal(double v)
{
    LoadingPanelData d = _data;
    d.total = qint64(v);
    setData(d);
}

void SectionLoadingBody::setFraction(double v)
{
    LoadingPanelData d = _data;
    // NaN becomes no fraction: it is unequal to itself, so stored in _data it would make the
    // equality test in setData fail every time.
    d.fraction = v < 0 || std::isnan(v) ? std::nullopt : std::optional<double>(v);
    setData(d);
}

void SectionLoadingBody::setTitle(const QString& t)
{
    if (_title == t)
        return;
    _title = t;
    refreshData();
}

void SectionLoadingBody::setSteps(const QStringList& s)
{
    if (_steps == s)
        return;
    _steps = s;
    refreshData();
}

void SectionLoadingBody::setExtraLines(const QStringList& l)
{
    if (_extra == l)
        return;
    _extra = l;
    emit dataChanged();
}

void SectionLoadingBody::setLineOverride(const QString& l)
{
    if (_lineOverride == l)
        return;
    _lineOverride = l;
    refreshData();
}

void SectionLoadingBody::refreshData()
{
    const AppLocalizations l = strings();
    // An override wins over a line builder, and that over the default line.
    if (!_lineOverride.isEmpty())
        _line = _lineOverride;
    else if (_lineBuilder)
        _line = _lineBuilder(l, _data);
    else
        _line = SectionLoadingPanel::lineFor(l, _title, _data);
    _progress = SectionLoadingPanel::progressFor(_data);
    _stepIndex = stepIn(_steps, _data.stage);
    emit dataChanged();
}

void SectionLoadingBody::refreshHint()
{
    const AppLocalizations l = strings();
    const std::optional<QString> h = _hintBuilder ? _hintBuilder(l, _data, _elapsed) : defaultHint(l, _data, _elapsed);
    const QString text = h.value_or(QString());
    if (text == _hint)
        return;
    _hint = text;
    emit hintChanged();
}

void SectionLoadingBody::setRunning(bool running)
{
    if (_running == running)
        return;
    _running = running;
    // A restart resets the count before refreshing the hint, so a default hint from the last run
    // goes away. Stopping leaves the last clock text and hint in place.
    if (running) {
        _elapsed = 0;
        _clockText = _clock(0);
        emit clockChanged();
        refreshHint();
        startClock();
    } else {
        stopClock();
    }
    emit runningChanged();
}

void SectionLoadingBody::setTimers(PlayerTimers* timers)
{
    // Read before stopClock clears both sources. A body stopped through stopTimer stays stopped
    // here even while _running is true.
    const bool on = _tick ? _tick->active() : _timer.isActive();
    stopClock();
    _timers = timers;
    if (on)
        startClock();
}

void SectionLoadingBody::startClock()
{
    if (!_timers) {
        _timer.start();
        return;
    }
    if (_tick)
        _tick->cancel();
    // The callback may outlive the body, since the timers do; the weak pointer turns a late call
    // into nothing.
    QPointer<SectionLoadingBody> self(this);
    _tick = _timers->start(1000, true, [self] {
        if (self)
            self->tick();
    });
}

void SectionLoadingBody::stopClock()
{
    _timer.stop();
    if (_tick)
        _tick->cancel();
    _tick.reset();
}

void SectionLoadingBody::tick()
{
    ++_elapsed;
    _clockText = _clock(_elapsed);
    emit clockChanged();
    refreshHint();
}

// --- panel ---

SectionLoadingPanel::SectionLoadingPanel(QObject* parent) : QObject(parent) {}

void SectionLoadingPanel::setFailed(bool f)
{
    if (_failed == f)
        return;
    // A panel created as failed sets this before componentComplete and so does not ask for focus.
    const bool turnedFailed = f && _complete;
    _failed = f;
    emit failedChanged();
    if (turnedFailed && _hasRetry) {
        QPointer<SectionLoadingPanel> self(this);
        FrameScheduler::instance().addPostFrameCallback([self](qint64) {
            // Checked again, as the failure may have been cleared or the panel destroyed before
            // the callback runs.
            if (self && self->_failed && self->_hasRetry)
                emit self->focusRetryRequested();
        });
        FrameScheduler::instance().scheduleFrame();
    }
}

void SectionLoadingPanel::setHasRetry(bool r)
{
    if (_hasRetry == r)
        return;
    _hasRetry = r;
    emit failedChanged();
}

QString SectionLoadingPanel::failureText() const
{
    // The code is read at the time of the call, so it must be set before failedChanged makes the
    // view read this text.
    return L10nQml::instance().strings().sectionLoadFailure(CatalogLoadDiagnostics::lastCode());
}

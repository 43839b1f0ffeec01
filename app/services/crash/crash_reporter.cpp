/*
 * Decides which keys, breadcrumbs, events and fatal errors reach the crash sink, by the user's
 * setting, allow-lists and limits per run. Until the first frame, non-fatal events wait in
 * _pendingErrors and custom keys in _keys; startSink() then hands both over. Breadcrumbs and fatal
 * errors are not kept, so those arriving before sending begins are dropped. The process hooks
 * report through the shared instance and then pass control on to the handlers they replaced.
 */
#include "services/crash/crash_reporter.h"

#include "services/crash/crash_sink.h"
#include "services/prefs.h"
#include "utils/clock.h"
#include "utils/scrubber.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <cmath>
#include <exception>

CrashReporter::CrashReporter(Prefs* prefs, Clock* clock, std::unique_ptr<CrashSink> sink, QObject* parent)
    : QObject(parent), _prefs(prefs), _clock(clock), _sink(std::move(sink))
{
    if (!_sink)
        _sink = std::make_unique<JsonLinesCrashSink>(JsonLinesCrashSink::defaultPath());
}

CrashReporter::~CrashReporter() = default;

CrashReporter& CrashReporter::instance()
{
    // Never deleted, so the hooks still find a live reporter while other static objects are torn
    // down at exit.
    static CrashReporter* shared = new CrashReporter();
    return *shared;
}

Prefs& CrashReporter::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }
Clock& CrashReporter::clock() const { return _clock ? *_clock : Clock::instance(); }

namespace {
std::atomic<bool> g_hooksInstalled{false};
QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

void fatalMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Recorded before the message is passed on, since Qt ends the process after a fatal message
    // has been handled.
    if (type == QtFatalMsg)
        CrashReporter::instance().recordFatal(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void onTerminate()
{
    QString what = QStringLiteral("uncaught exception");
    // Null when terminate was called with no exception in flight; the general text then stands, as
    // it does for a thrown type not derived from std::exception.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what += QStringLiteral(": ") + QString::fromLocal8Bit(ex.what());
        } catch (...) {
        }
    }
    CrashReporter::instance().recordFatal(what);
    if (g_previousTerminate)
        g_previousTerminate();
    // A terminate handler must not return, so this ends the process if the previous one did or
    // there was none.
    std::abort();
}
}

void CrashReporter::installHandlers()
{
    // A second pass would save fatalMessageHandler as its own predecessor, and every message would
    // then call it without end.
    if (g_hooksInstalled.exchange(true))
        return;
    Scrubber::installLogFilter();
    g_previousHandler = qInstallMessageHandler(fatalMessageHandler);
    g_previousTerminate = std::set_terminate(onTerminate);
    JsonLinesCrashSink::installFatalSignalHook();
}

void CrashReporter::startAfterFirstFrame()
{
    _started = true;
    // A choice already made through setUserEnabled() is known by now and is not read again.
    if (_setting == Setting::unknown)
        loadSetting();
    if (_setting == Setting::on)
        startSink();
}

void CrashReporter::setSetting(Setting s)
{
    if (s == Setting::off)
        _pendingErrors.clear(); // kept while the setting was unknown; never sent now
    if (s == _setting)
        return;
    _setting = s;
    emit settingChanged();
}

void CrashReporter::loadSetting()
{
    setSetting(prefs().boolOr(QString::fromLatin1(kSettingKey), true) ? Setting::on : Setting::off);
}

void CrashReporter::setUserEnabled(bool enabled)
{
    prefs().setBool(QString::fromLatin1(kSettingKey), enabled);
    setSetting(enabled ? Setting::on : Setting::off);
    if (enabled) {
        // Before the first frame only the setting changes; startAfterFirstFrame() starts the sink
        // later.
        if (_started)
            startSink();
        return;
    }
    _pendingErrors.clear();
    // Collection stops before the reports are deleted, so no later record creates the file again.
    // The deletion runs even when the sink was not started, which also removes what an earlier run
    // left.
    if (_sinkRunning) {
        _sink->setCollectionEnabled(false);
        _sinkRunning = false;
    }
    _sink->deleteUnsentReports();
}

void CrashReporter::startSink()
{
    if (_sinkRunning)
        return;
    // The order matters: the file sink drops every record until it is both initialised and
    // collecting. Keys go ahead of the kept errors so that they are already in the file when the
    // errors follow. After the user turns reports off and on again, the keys are written anew,
    // because the old file was deleted.
    _sink->initialise();
    _sink->setCollectionEnabled(true);
    _sinkRunning = true;
    for (auto it = _keys.constBegin(); it != _keys.constEnd(); ++it)
        _sink->setCustomKey(it.key(), it.value());
    for (const QString& m : std::as_const(_pendingErrors))
        _sink->recordError(m, false);
    _pendingErrors.clear();
}

bool CrashReporter::isAllowedKey(const QString& key, const QVariant& value)
{
    // The variant's type must match exactly as well: a flag passed as 1 or "true" is refused. For
    // the locale, "en" and "ara" pass, while "EN" and "en-US" do not.
    if (key == QLatin1String("engine"))
        return value.typeId() == QMetaType::QString
            && (value.toString() == QLatin1String("compat") || value.toString() == QLatin1String("fast"));
    if (key == QLatin1String("fallback_used") || key == QLatin1String("cloudsync_paired") || key == QLatin1String("sync_paused"))
        return value.typeId() == QMetaType::Bool;
    if (key == QLatin1String("locale")) {
        static const QRegularExpression re(QStringLiteral("^[a-z]{2,3}$"));
        return value.typeId() == QMetaType::QString && re.match(value.toString()).hasMatch();
    }
    return false;
}

bool CrashReporter::setKey(const QString& key, const QVariant& value)
{
    try {
        if (!isAllowedKey(key, value))
            return false;
        // Remembered even when nothing is being sent, so that startSink() can replay the latest
        // value of each key.
        _keys.insert(key, value);
        if (sending())
            _sink->setCustomKey(key, value);
        return true;
    } catch (...) {
        return false;
    }
}

void CrashReporter::breadcrumb(const QString& text)
{
    try {
        if (!sending() || _breadcrumbsThisRun >= kMaxBreadcrumbsPerRun)
            return;
        const qint64 now = clock().monotonicMs();
        // A refused breadcrumb does not move the time mark: of calls at 0, 200 and 260 ms, the
        // first and the third are logged.
        if (_lastBreadcrumb >= 0 && now - _lastBreadcrumb < kBreadcrumbGapMs)
            return;
        _lastBreadcrumb = now;
        ++_breadcrumbsThisRun;
        _sink->log(Scrubber::scrub(text.left(500)));
    } catch (...) {
    }
}

bool CrashReporter::isAllowedEvent(const QString& event)
{
    static const QSet<QString> allowed = {
        QStringLiteral("player_fallback"), QStringLiteral("codec_failure"),      QStringLiteral("auth_failure"),
        QStringLiteral("sync_paused"),     QStringLiteral("catalog_load_failure"), QStringLiteral("connection_check_bad"),
    };
    return allowed.contains(event);
}

bool CrashReporter::isValidNumberKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9_]{0,31}$"));
    return re.match(key).hasMatch();
}

QString CrashReporter::eventMessage(const QString& event, const Numbers& numbers)
{
    QString msg = QStringLiteral("OlvoEvent: ") + event;
    int kept = 0;
    for (const auto& [key, value] : numbers) {
        if (kept >= kMaxNumbers)
            break;
        // Skipped numbers do not use up one of the places, so valid ones further on still get in.
        if (!isValidNumberKey(key) || !std::isfinite(value))
            continue;
        QString text;
        // Whole values lose their decimal point: 3.0 gives "3", 2.5 gives "2.5". The bound keeps
        // the cast inside the range of qint64; 1e15 itself takes the other branch and gives
        // "1e+15".
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            text = QString::number(static_cast<qint64>(value));
        else
            text = QString::number(value, 'g', 12);
        msg += QLatin1Char(' ') + key + QLatin1Char('=') + text;
        ++kept;
    }
    return msg;
}

void CrashReporter::nonFatal(const QString& event, const Numbers& numbers)
{
    try {
        // An unknown setting is let through, because the event can wait until the setting is read.
        // The limit per run therefore also bounds the waiting list.
        if (_setting == Setting::off || !isAllowedEvent(event) || _eventsThisRun >= kMaxNonFatalPerRun)
            return;
        const qint64 now = clock().monotonicMs();
        auto it = _lastEvent.constFind(event);
        // The gap counts from the last accepted event of that name: of three at 0, 50 and 61 s,
        // the first and the third are recorded. The refused one does not count towards the run's
        // limit.
        if (it != _lastEvent.constEnd() && now - it.value() < kSameEventGapMs)
            return;
        _lastEvent.insert(event, now);
        ++_eventsThisRun;
        const QString msg = eventMessage(event, numbers);
        if (sending())
            _sink->recordError(msg, false);
        else
            _pendingErrors.append(msg);
    } catch (...) {
    }
}

void CrashReporter::recordFatal(const QString& message)
{
    // No exception may leave here, as the caller can be the terminate handler, which still has to
    // end the process.
    try {
        if (sending())
            _sink->recordError(Scrubber::scrub(message.left(2000)), true);
    } catch (...) {
    }
}

/*
 * Shows notices one at a time, moving from Idle to Showing to Hiding and then on to the next in
 * the queue or back to Idle. One single-shot timer serves both the display time and the hiding
 * transition, and the state decides what its timeout means. A new notice cuts the current one
 * short but not those already waiting.
 */
#include "utils/app_snackbar.h"

#include <QDebug>
#include <QJSEngine>
#include <QQmlEngine>

static const QString kInfoIcon = QStringLiteral("info");

namespace {

SnackTheme& theme()
{
    static SnackTheme installed;
    return installed;
}

} // namespace

// The look is read at each use, but a queued notice keeps the accent it was given on entry.
void AppSnackbar::setTheme(SnackTheme look)
{
    theme() = std::move(look);
}

AppSnackbar::AppSnackbar(QObject* parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &AppSnackbar::onTimer);
}

AppSnackbar& AppSnackbar::instance()
{
    static AppSnackbar* s = new AppSnackbar();
    return *s;
}

AppSnackbar* AppSnackbar::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

int AppSnackbar::transitionMs() const
{
    const SnackTheme& t = theme();
    return t.transitionMs ? t.transitionMs(kTransitionMs) : kTransitionMs;
}

void AppSnackbar::show(SnackNotice notice)
{
    if (!notice.accent.isValid() && theme().defaultAccent)
        notice.accent = theme().defaultAccent();
    if (notice.icon.isEmpty())
        notice.icon = kInfoIcon;
    if (notice.durationMs <= 0)
        notice.durationMs = 3000;
    // With A showing, calls for B and C start hiding A once and queue both; B then gets its full
    // time before C.
    hideCurrent();
    _queue.push_back(std::move(notice));
    if (_state == Idle)
        showNext();
}

bool AppSnackbar::holds(const QString& message) const
{
    // A notice that is already hiding does not count as held.
    if (_state == Showing && _current.message == message)
        return true;
    for (const SnackNotice& n : _queue)
        if (n.message == message)
            return true;
    return false;
}

void AppSnackbar::hideCurrent()
{
    if (_state != Showing)
        return;
    _state = Hiding;
    emit changed();
    const int ms = transitionMs();
    // Without a transition the next step runs at once, inside this call.
    if (ms <= 0) {
        onTimer();
        return;
    }
    // Restarting the shared timer drops what was left of the display time.
    _timer.start(ms);
}

void AppSnackbar::showNext()
{
    if (_queue.empty()) {
        // Read before the state is overwritten, so the log line appears only after a notice has
        // hidden.
        const bool hidden = _state == Hiding;
        _state = Idle;
        emit changed();
        if (hidden)
            qDebug().noquote() << "[Snack] gone";
        return;
    }
    _current = std::move(_queue.front());
    _queue.pop_front();
    // State and notice are both set before `changed`, so receivers read the new one.
    _state = Showing;
    _timer.start(_current.durationMs);
    emit changed();
}

void AppSnackbar::onTimer()
{
    if (_state == Showing)
        hideCurrent();
    else if (_state == Hiding)
        showNext();
}

void AppSnackbar::showSnack(const QString& message, const QColor& accent, int durationMs, const QString& icon)
{
    show(SnackNotice{message, accent, durationMs, icon});
}

void showOlvoSnack(const QString& message, std::optional<QColor> accent, int durationMs, const QString& icon)
{
    // A missing accent becomes an invalid colour, which show() replaces with the theme's default
    // if one is installed.
    AppSnackbar::instance().show(SnackNotice{message, accent.value_or(QColor()), durationMs, icon});
}

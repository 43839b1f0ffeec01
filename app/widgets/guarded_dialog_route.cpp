#include "widgets/guarded_dialog_route.h"

#include "utils/clock.h"

#include <QDebug>
#include <QTimer>

#include <chrono>

GuardedDialogRoute::GuardedDialogRoute(QUrl source, QVariantMap properties, QColor barrier, QObject* parent)
    : Route(std::move(source), std::move(properties), RouteTransition{RouteTransition::Fade, 150, 150, false}, parent),
      _barrier(barrier), _startMs(Clock::instance().monotonicMs())
{
}

qint64 GuardedDialogRoute::elapsedMs() const
{
    return Clock::instance().monotonicMs() - _startMs;
}

RoutePopDisposition GuardedDialogRoute::popDisposition() const
{
    if (elapsedMs() <= kGuardMs)
        return RoutePopDisposition::doNotPop;
    return Route::popDisposition();
}

KeyResult swallowBackKeyUp(const TvKeyEvent& e)
{
    return e.isUp() && tvIsBackKey(e.logicalKey) ? KeyResult::handled : KeyResult::ignored;
}

void logWhenArmed(QObject* dialog, qint64 armMs, const char* name)
{
    // A precise timer never fires early; the millisecond after the guard
    // covers the clock's rounding.
    QTimer::singleShot(std::chrono::milliseconds(armMs + 1), Qt::PreciseTimer, dialog,
                       [name] { qDebug().noquote() << "[Dialog]" << name << "armed"; });
}

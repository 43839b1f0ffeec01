#include "widgets/guarded_dialog_route.h"

#include "utils/clock.h"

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

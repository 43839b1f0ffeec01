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

void logWhenArmed(QObject* owner, qint64 armMs, const char* name, const char* tag)
{
    // One watch per owner and name: a guard started again replaces the
    // watch of the one before, whose line would come while the new guard
    // still holds.
    const QString id = QStringLiteral("armedWatch:") + QLatin1String(name);
    auto* watch = owner->findChild<QTimer*>(id, Qt::FindDirectChildrenOnly);
    if (!watch) {
        watch = new QTimer(owner);
        watch->setObjectName(id);
        watch->setSingleShot(true);
        // A precise timer never fires early.
        watch->setTimerType(Qt::PreciseTimer);
        QObject::connect(watch, &QTimer::timeout, owner, [name, tag] { qDebug().noquote() << tag << name << "armed"; });
    }
    // The millisecond after the guard covers the clock's rounding.
    watch->start(std::chrono::milliseconds(armMs + 1));
}

/*
 * Finds the rail's buttons in an item tree, computes where they sit and unwraps the results of
 * pages the rail replaced. The lookup matches object names built from the same target names that
 * are parsed back here. Nothing is stored between calls, so the parts can be used in any order.
 */
#include "widgets/phone_browser/phone_notch_rail.h"

#include <QQuickItem>

#include <algorithm>

namespace {

bool insideNamed(const QQuickItem* item, const QQuickItem* scope, const QString& name)
{
    for (const QQuickItem* p = item; p; p = p->parentItem()) {
        // The name is compared before the stop at `scope`, so a `scope` that is itself the button
        // still matches.
        if (p->objectName() == name)
            return true;
        if (p == scope)
            break;
    }
    return false;
}

QQuickItem* firstNodeInside(QQuickItem* item, QQuickItem* scope, const QString& name)
{
    for (QQuickItem* child : item->childItems()) {
        // Skipping a hidden or disabled child drops its whole subtree too.
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (child->activeFocusOnTab() && insideNamed(child, scope, name))
            return child;
        if (QQuickItem* hit = firstNodeInside(child, scope, name))
            return hit;
    }
    return nullptr;
}

} // namespace

QString phoneRailTargetName(PhoneRailTarget t)
{
    switch (t) {
    case PhoneRailTarget::live: return QStringLiteral("live");
    case PhoneRailTarget::movies: return QStringLiteral("movies");
    case PhoneRailTarget::series: return QStringLiteral("series");
    case PhoneRailTarget::library: return QStringLiteral("library");
    }
    return QStringLiteral("live");
}

std::optional<PhoneRailTarget> phoneRailTargetFromName(const QString& name)
{
    // Parsing compares against the names written above, case included; a new target must join this
    // list or its name gives none.
    for (PhoneRailTarget t : {PhoneRailTarget::live, PhoneRailTarget::movies, PhoneRailTarget::series,
                              PhoneRailTarget::library})
        if (phoneRailTargetName(t) == name)
            return t;
    return std::nullopt;
}

QQuickItem* PhoneNotchRail::nodeOf(QQuickItem* scope, PhoneRailTarget target)
{
    if (!scope)
        return nullptr;
    return firstNodeInside(scope, scope, QStringLiteral("phone.rail.") + phoneRailTargetName(target));
}

QVector<double> phoneNotchRailCenters(double height, double inset)
{
    const double mid = height / 2;
    // The middle gap yields first: each half keeps 96 until the gap reaches 0. With height 400 and
    // inset 20 the gap is 72, each half 108, the step 54, and the centres 47, 101, 299 and 353.
    const double gap = std::clamp(mid - 96 - inset, 0.0, 72.0);
    const double e = std::max(0.0, mid - gap - inset);
    const double upStep = std::clamp(e / 2, 40.0, 56.0);
    const double l = std::max(0.0, height - inset - (mid + gap));
    const double downStep = std::clamp(l / 2, 40.0, 56.0);
    return {inset + e / 2 - upStep / 2, inset + e / 2 + upStep / 2, mid + gap + l / 2 - downStep / 2,
            mid + gap + l / 2 + downStep / 2};
}

QCoro::Task<QVariant> followSectionSwitches(QCoro::Task<QVariant> result)
{
    QVariant value = co_await std::move(result);
    // A replacing page may have been replaced as well, hence a loop; a switch without a `next`
    // ends as an empty value.
    while (value.canConvert<PhoneSwitchResult>()) {
        const PhoneSwitchResult sw = value.value<PhoneSwitchResult>();
        if (!sw.next)
            co_return QVariant();
        auto t = AsyncResult<QVariant>::wait(sw.next);
        value = co_await t;
    }
    co_return value;
}

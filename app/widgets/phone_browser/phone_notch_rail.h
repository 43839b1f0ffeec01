#pragma once

// The section rail beside a display cut-out in landscape: four buttons,
// two above the middle of the edge and two below it.

#include "utils/async_result.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <QCoroTask>

#include <memory>
#include <optional>

class QQuickItem;

enum class PhoneRailTarget { live, movies, series, library };
enum class NotchRailSide { left, right };

// "live", "movies", "series", "library" (the rail buttons' keys end so).
QString phoneRailTargetName(PhoneRailTarget t);
std::optional<PhoneRailTarget> phoneRailTargetFromName(const QString& name);

// The vertical centres of the four buttons of a rail `height` high that
// keeps `inset` free at the top and the bottom.
QVector<double> phoneNotchRailCenters(double height, double inset);

// The rail's buttons in a view: each is a tap named "phone.rail." followed
// by its target's name.
struct PhoneNotchRail {
    // The first node of `scope`'s key traversal (a visible, enabled
    // descendant that takes focus on tab, depth first in child order) that
    // lies inside the button of `target`, the button itself included; null
    // when there is none.
    static QQuickItem* nodeOf(QQuickItem* scope, PhoneRailTarget target);
};

// What a phone page's route completes with when the rail replaced it by
// another section's page: the replacing page's own result, still to come.
struct PhoneSwitchResult {
    std::shared_ptr<AsyncResult<QVariant>> next;
};
Q_DECLARE_METATYPE(PhoneSwitchResult)

// The result of a pushed page, following rail switches: while the value is
// a `PhoneSwitchResult`, waits for the replacing page's result; answers the
// first value that is not one.
QCoro::Task<QVariant> followSectionSwitches(QCoro::Task<QVariant> result);

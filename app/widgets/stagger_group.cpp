/*
 * Maps one shared progress value onto an eased progress for each item of a group. The controller's
 * animation writes that value and signals each step, and items read their share of it through a
 * fixed slot table. The first resolve call settles whether the group animates, and later calls can
 * only cut a running timeline short.
 */
#include "widgets/stagger_group.h"

#include <algorithm>

const std::array<StaggerSlot, 8>& StaggerItem::_slots()
{
    static const std::array<StaggerSlot, 8> table = [] {
        std::array<StaggerSlot, 8> s{};
        // Slot 7 runs from 280 to 480 ms, so the last item ends exactly with the timeline.
        for (int i = 0; i < 8; ++i)
            s[size_t(i)] = StaggerSlot{i * 40, i * 40 + 200};
        return s;
    }();
    return table;
}

double StaggerItem::t(int index, double groupValue)
{
    if (index < 0 || index >= 8)
        return 1.0;
    const StaggerSlot& s = _slots()[size_t(index)];
    const double ms = std::clamp(groupValue, 0.0, 1.0) * kTimelineMs;
    if (ms <= s.startMs)
        return 0.0;
    if (ms >= s.endMs)
        return 1.0;
    // At group value 0.25 the time is 120 ms, so item 1 (40 to 240 ms) is at 80 / 200 = 0.4 before
    // easing.
    return MotionPolicy::easeOutCubic((ms - s.startMs) / double(s.endMs - s.startMs));
}

StaggerGroupController::StaggerGroupController(QObject* parent) : QObject(parent)
{
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(StaggerItem::kTimelineMs);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toDouble();
        emit progressChanged();
    });
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        _progress = 1;
        emit progressChanged();
    });
}

void StaggerGroupController::resolve(bool fullMotion)
{
    if (!_resolved) {
        _resolved = true;
        _animate = fullMotion;
        emit animateChanged();
        if (_animate) {
            _progress = 0;
            emit progressChanged();
            _anim.start();
        }
        return;
    }
    if (!fullMotion && running()) {
        // stop() does not emit finished, so the end value has to be set and signalled here.
        _anim.stop();
        _progress = 1;
        emit progressChanged();
    }
}

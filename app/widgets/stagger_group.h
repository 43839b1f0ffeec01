#pragma once

// The staggered entrance of a grid or list: one 480 ms timeline per group,
// eight slots of 200 ms starting 40 ms apart; items past the eighth show at once.

#include "design/motion_policy.h"

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <array>

struct StaggerSlot {
    int startMs;
    int endMs;
};

class StaggerItem {
public:
    static constexpr int kTimelineMs = 480;
    static const std::array<StaggerSlot, 8>& _slots();
    // The item's progress t (0..1) at the group's value v (0..1); 1 for an
    // index without a slot.
    static double t(int index, double groupValue);
};

class StaggerGroupController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool animate READ animate NOTIFY animateChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(bool running READ running NOTIFY progressChanged FINAL)
public:
    explicit StaggerGroupController(QObject* parent = nullptr);

    // The first resolution: animate only at full motion. Later calls only
    // let the timeline jump to its end when motion is no longer full.
    Q_INVOKABLE void resolve(bool fullMotion);
    Q_INVOKABLE double itemT(int index) const { return _animate ? StaggerItem::t(index, _progress) : 1.0; }

    bool animate() const { return _animate; }
    double progress() const { return _progress; }
    bool running() const { return _anim.state() == QAbstractAnimation::Running; }

signals:
    void animateChanged();
    void progressChanged();

private:
    QVariantAnimation _anim;
    bool _resolved = false;
    bool _animate = false;
    double _progress = 1;
};

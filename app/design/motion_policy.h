#pragma once

// How much motion the interface may use, asked by every animated component.
// The inputs (the platform's request to disable animations, a view's own
// setting, the device's calm flag) are properties of one object that QML
// binds to as the singleton `Motion`.

#include "utils/motion_level.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

QString motionLevelText(MotionLevel level); // "MotionLevel.full"

struct MotionInputs {
    bool viewDisablesAnimations = false;
    bool systemRemovesAnimations = false;
    bool calm = false;
};

class MotionPolicy : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    Q_PROPERTY(bool calm READ calm WRITE setCalm NOTIFY changed FINAL)
    Q_PROPERTY(bool lowTier READ lowTier WRITE setLowTier NOTIFY changed FINAL)
    Q_PROPERTY(bool systemRemovesAnimations READ systemRemovesAnimations WRITE setSystemRemovesAnimations NOTIFY changed FINAL)
    Q_PROPERTY(bool viewDisablesAnimations READ viewDisablesAnimations WRITE setViewDisablesAnimations NOTIFY changed FINAL)
    // The level for a view (`of`): 0 off, 1 reduced, 2 full.
    Q_PROPERTY(int level READ levelOfView NOTIFY changed FINAL)
    Q_PROPERTY(bool full READ isFull NOTIFY changed FINAL)
public:
    // Pure rules.
    static MotionLevel of(const MotionInputs& in);
    static MotionLevel level(bool systemRemovesAnimations, bool enableAnimations);
    // Scales a duration: off 0; reduced half (floor) but at most 100 ms; full as is.
    static qint64 dUs(qint64 durationUs, MotionLevel level);
    static int d(int durationMs, MotionLevel level) { return int(dUs(qint64(durationMs) * 1000, level) / 1000); }

    static MotionPolicy& instance();
    // Takes the calm flag and the tier from the device's performance facts.
    void syncFromDevice();
    static MotionPolicy* create(QQmlEngine*, QJSEngine*);

    bool calm() const { return _in.calm; }
    void setCalm(bool v);
    bool lowTier() const { return _lowTier; }
    void setLowTier(bool v);
    bool systemRemovesAnimations() const { return _in.systemRemovesAnimations; }
    void setSystemRemovesAnimations(bool v);
    bool viewDisablesAnimations() const { return _in.viewDisablesAnimations; }
    void setViewDisablesAnimations(bool v);

    MotionLevel viewLevel() const { return of(_in); }
    int levelOfView() const { return int(viewLevel()); }
    bool isFull() const { return viewLevel() == MotionLevel::full; }
    // The level without a view (`MotionPolicy.level`).
    MotionLevel staticLevel() const { return level(_in.systemRemovesAnimations, !_in.calm); }
    // `_systemRemovesAnimations`.
    bool _systemRemovesAnimations() const { return _in.systemRemovesAnimations; }

    // A duration scaled for the view's level.
    Q_INVOKABLE int dur(int durationMs) const { return d(durationMs, viewLevel()); }
    Q_INVOKABLE static double easeOutCubic(double t);
    Q_INVOKABLE static double easeInCubic(double t);
    Q_INVOKABLE static double easeInOut(double t);

signals:
    void changed();

private:
    explicit MotionPolicy(QObject* parent = nullptr) : QObject(parent) {}
    MotionInputs _in;
    bool _lowTier = false;
};

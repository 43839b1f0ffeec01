#pragma once

// Makes a focusable control ignore the auto-repeat of a held OK key, so a
// held OK triggers it once. Attached in QML: `RepeatInertFocus.enabled: true`.

#include "utils/tv_remote_keys.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class RepeatInertFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached only")
    QML_ATTACHED(RepeatInertFocus)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)
public:
    explicit RepeatInertFocus(QObject* target);
    static RepeatInertFocus* qmlAttachedProperties(QObject* target) { return new RepeatInertFocus(target); }

    // The rule: a repeat of an activation key is swallowed.
    static bool swallows(const TvKeyEvent& e) { return e.isRepeat() && tvRemoteActivate(e.logicalKey); }

    bool enabled() const { return _enabled; }
    void setEnabled(bool on);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void enabledChanged();

private:
    QPointer<QObject> _target;
    bool _enabled = false;
};

#pragma once

// The rules the phone browser's small views bind to: columns, badges,
// captions, initials, the rail's button centres and the panel's row
// extent and reveal offset. One instance per view; QML only lays out.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class PhoneViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    Q_INVOKABLE int liveColumns(double width) const;
    Q_INVOKABLE int posterColumns(double width) const;
    // "" when the name earns no badge.
    Q_INVOKABLE QString qualityLabel(const QString& name) const;
    Q_INVOKABLE QString captionLead(const QString& year, const QString& quality) const;
    Q_INVOKABLE QString captionTag(const QString& year, const QString& quality, const QString& tag) const;
    // A poster's title parts (as a series when `type` is "series"): name,
    // initial ("?" for a blank name) and the caption's lead and tag.
    Q_INVOKABLE QVariantMap poster(const QString& rawName, const QString& type) const;
    Q_INVOKABLE QString initialOf(const QString& text) const;
    Q_INVOKABLE QVariantList railCenters(double height, double inset) const;
    Q_INVOKABLE double panelRowExtent(double textScale) const;
    Q_INVOKABLE double panelRevealOffset(int index, double rowExtent, double offset, double viewport,
                                         double maxOffset) const;
    Q_INVOKABLE bool viewportMoved(double before, double after) const;
    // Starts resolving a stream's host while the finger is still down.
    Q_INVOKABLE void prewarm(const QString& url) const;
};

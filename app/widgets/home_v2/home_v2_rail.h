#pragma once

// The continue-watching rail of the TV home: its geometry (how many tiles
// fill the width, their size and scroll extent), the scroll offset that
// shows a focused tile whole, and where the rail ends (the TV view places
// its footer below it).

#include "widgets/home_v2/home_v2_metrics.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

struct HomeV2RailGeometry {
    double gap = 26;
    double side = 96;
    double viewWidth = 1920;
    int count = 5;
    double itemW = 0;
    double itemH = 0;
    double extent = 0;

    static HomeV2RailGeometry of(const HomeV2Metrics& m);
    // The offset that shows tile i whole from the current offset: back to
    // the start margin when it is cut at the start, just enough to meet the
    // end margin when it is cut at the end, else unchanged.
    double reveal(int i, double offset) const;
};

namespace HomeV2Rail {
// The title and subtitle lines under the artwork.
double textBlock(double s);
// 0.748·H + artwork height + text block.
double bottomOf(const HomeV2Metrics& m);
} // namespace HomeV2Rail

// The rail's rules for the views.
class HomeV2RailRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeV2RailRules)
    QML_SINGLETON
public:
    static HomeV2RailRules* create(QQmlEngine*, QJSEngine*);
    // {gap, side, count, itemW, itemH, extent, textBlock, bottom}.
    Q_INVOKABLE QVariantMap geometry(double width, double height) const;
    // The target offset for tile i, clamped to 0..maxOffset.
    Q_INVOKABLE double reveal(double width, double height, int i, double offset, double maxOffset) const;

private:
    explicit HomeV2RailRules(QObject* parent = nullptr) : QObject(parent) {}
};

#pragma once

// The rules of the phone home page (portrait and landscape): the hero
// picture's height, the drop before the landscape tiles, the status pill's
// gap and which of its parts fit, and the rail cards across the width.

#include "widgets/home_v2/home_v2_data.h"
#include "widgets/home_v2/home_v2_metrics.h"
#include "widgets/home_v2/home_v2_source.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace HomeV2Phone {
// Portrait: max(0.46 H, 330 u); landscape: max(0.7 H, 260 u).
double heroHeight(double height, double u, bool landscape);
// 6 u + clamp(0.072 H, 18, 34).
double landscapeTilesDrop(double height, double u);
// clamp(0.03 W, 14 u, 26 u).
double pillGap(double width, double u);
// 1.6 below 600, 2.6 below 900, else 3.4.
double cardsAcross(double width);
// max((W − start) / across − 12 u, 140).
double cardWidth(double width, double start, double u);
// The pill's text: the label and the expiry line and hint that fit in
// `available` (parts dropped from the end), joined with " · ".
QStringList pillParts(const HomeV2StatusInfo& info, double available, double u,
                      const std::function<double(const QString&, const HomeV2TextStyle&)>& measure);
// The rail's reveal: the offset that shows card i whole.
double revealRail(int i, double offset, double stride, double cardWidth, double side, double viewport, double maxOffset);
} // namespace HomeV2Phone

// What the phone page draws that needs measuring: the pill's parts.
class HomeV2PhoneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* home READ home WRITE setHome NOTIFY changed FINAL)
    Q_PROPERTY(double pillAvailable READ pillAvailable WRITE setPillAvailable NOTIFY changed FINAL)
    Q_PROPERTY(double unit READ unit WRITE setUnit NOTIFY changed FINAL)
    Q_PROPERTY(QStringList pillParts READ pillPartsList NOTIFY changed FINAL)
public:
    explicit HomeV2PhoneModel(QObject* parent = nullptr);
    ~HomeV2PhoneModel() override;
    QObject* home() const;
    void setHome(QObject* home);
    double pillAvailable() const { return _available; }
    void setPillAvailable(double a);
    double unit() const { return _u; }
    void setUnit(double u);
    QStringList pillPartsList() const { return _parts; }

    Q_INVOKABLE double heroHeight(double height, double u, bool landscape) const { return HomeV2Phone::heroHeight(height, u, landscape); }
    Q_INVOKABLE double tilesDrop(double height, double u) const { return HomeV2Phone::landscapeTilesDrop(height, u); }
    Q_INVOKABLE double pillGap(double width, double u) const { return HomeV2Phone::pillGap(width, u); }
    Q_INVOKABLE double cardWidth(double width, double start, double u) const { return HomeV2Phone::cardWidth(width, start, u); }
    Q_INVOKABLE double revealRail(int i, double offset, double stride, double cardW, double side, double viewport, double maxOffset) const
    {
        return HomeV2Phone::revealRail(i, offset, stride, cardW, side, viewport, maxOffset);
    }

signals:
    void changed();

private:
    void refit();
    HomeV2SourceLink _home;
    double _available = 1e9;
    double _u = 1;
    QStringList _parts;
    HomeV2TextMeasure _measure;
    std::unique_ptr<HomeV2FontWatch> _fontWatch;
};

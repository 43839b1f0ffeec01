#pragma once

// The TV home's top bar: brand, status pill, playlist chip, search,
// settings and clock in one row. The width plan gives the brand a slot of
// at most 0.206 × the width, keeps the wordmark whenever it can and
// shortens the status pill level by level before it gives the wordmark up.

#include "widgets/home_v2/home_v2_data.h"
#include "widgets/home_v2/home_v2_metrics.h"
#include "widgets/home_v2/home_v2_source.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct HomeV2NavPlan {
    double slot = 0;
    bool wordmark = false;
    bool shrunk = false;
    int pillLevel = 0;
    double width = 0;

    QString toString() const;
    bool operator==(const HomeV2NavPlan&) const = default;

    using Measure = std::function<double(const QString&, const HomeV2TextStyle&)>;
    static HomeV2NavPlan compute(const HomeV2Metrics& m, const QString& storeName,
                                 const std::optional<HomeV2StatusInfo>& status, bool chipPresent, const Measure& measure);
    // One level's fit with a pill of width `pill` into `available`.
    static HomeV2NavPlan _fit(double desired, double pill, double available, double need, double s);
    static double pillWidth(const HomeV2StatusInfo& info, double s, const Measure& measure);
};

namespace HomeV2NavBar {
double l1(double s);
double l2(double s);
double pillHeight(double s);
double heightOf(const HomeV2Metrics& m);
HomeV2TextStyle brandStyle(double s);
HomeV2TextStyle clockStyle(double s);
// " Player" or " Pro" with text before it, else no suffix.
std::pair<QString, QString> brandSplit(const QString& storeName);
// The pill's second line: expiry, devices and hint joined with " · ".
QString secondLine(const HomeV2StatusInfo& info);
} // namespace HomeV2NavBar

// The bar's plan and pill content for the view, memoised by its key.
class HomeV2NavModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* home READ home WRITE setHome NOTIFY changed FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY changed FINAL)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY changed FINAL)
    Q_PROPERTY(double scale READ scale NOTIFY changed FINAL)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY changed FINAL)
    Q_PROPERTY(double pillHeight READ pillHeight NOTIFY changed FINAL)
    Q_PROPERTY(double slot READ slot NOTIFY changed FINAL)
    Q_PROPERTY(bool wordmark READ wordmark NOTIFY changed FINAL)
    Q_PROPERTY(bool shrunk READ shrunk NOTIFY changed FINAL)
    Q_PROPERTY(double pillWidth READ pillWidth NOTIFY changed FINAL)
    Q_PROPERTY(bool pillShown READ pillShown NOTIFY changed FINAL)
    Q_PROPERTY(QColor pillColor READ pillColor NOTIFY changed FINAL)
    Q_PROPERTY(QString pillLabel READ pillLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString pillVersion READ pillVersion NOTIFY changed FINAL)
    Q_PROPERTY(QString pillExpiry READ pillExpiry NOTIFY changed FINAL)
    Q_PROPERTY(QString pillDevices READ pillDevices NOTIFY changed FINAL)
    Q_PROPERTY(QString pillHint READ pillHint NOTIFY changed FINAL)
    Q_PROPERTY(int pillTone READ pillTone NOTIFY changed FINAL)
    Q_PROPERTY(QString pillSpoken READ pillSpoken NOTIFY changed FINAL)
    Q_PROPERTY(QString brandMain READ brandMain NOTIFY changed FINAL)
    Q_PROPERTY(QString brandSuffix READ brandSuffix NOTIFY changed FINAL)
public:
    explicit HomeV2NavModel(QObject* parent = nullptr);
    ~HomeV2NavModel() override;

    QObject* home() const;
    void setHome(QObject* home);
    double viewWidth() const { return _w; }
    void setViewWidth(double w);
    double viewHeight() const { return _h; }
    void setViewHeight(double h);

    double scale() const { return _metrics.scale; }
    double barHeight() const { return HomeV2NavBar::heightOf(_metrics); }
    double pillHeight() const { return HomeV2NavBar::pillHeight(_metrics.scale); }
    double slot() const { return _plan.slot; }
    bool wordmark() const { return _plan.wordmark; }
    bool shrunk() const { return _plan.shrunk; }
    double pillWidth() const { return _plan.width; }
    bool pillShown() const { return _pill.has_value(); }
    QColor pillColor() const { return _pill ? _pill->color : QColor(); }
    QString pillLabel() const { return _pill ? _pill->label : QString(); }
    QString pillVersion() const { return _pill ? _pill->versionLabel.value_or(QString()) : QString(); }
    QString pillExpiry() const { return _pill ? _pill->expiryLine.value_or(QString()) : QString(); }
    QString pillDevices() const { return _pill ? _pill->devicesLine.value_or(QString()) : QString(); }
    QString pillHint() const { return _pill ? _pill->hint.value_or(QString()) : QString(); }
    int pillTone() const { return _pill ? int(_pill->tone) : 0; }
    QString pillSpoken() const { return _pill ? _pill->semanticLabel() : QString(); }
    QString brandMain() const { return _brand.first; }
    QString brandSuffix() const { return _brand.second; }
    const HomeV2NavPlan& plan() const { return _plan; }
    int computeCount() const { return _computed; }
    // Re-reads the inputs; the plan is computed again only when its key moved.
    void replan();

signals:
    void changed();

private:
    HomeV2SourceLink _home;
    double _w = 1920, _h = 1080;
    HomeV2Metrics _metrics;
    HomeV2TextMeasure _measure;
    QString _key;
    HomeV2NavPlan _plan;
    std::optional<HomeV2StatusInfo> _pill;
    std::pair<QString, QString> _brand;
    int _computed = 0;
    std::unique_ptr<HomeV2FontWatch> _fontWatch;
};

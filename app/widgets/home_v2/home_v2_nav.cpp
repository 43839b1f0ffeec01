#include "widgets/home_v2/home_v2_nav.h"

#include <algorithm>
#include <cmath>

namespace HomeV2NavBar {

double l1(double s) { return std::max(19 * s, 12.0); }
double l2(double s) { return std::max(15 * s, 11.0); }

double pillHeight(double s)
{
    return (l1(s) + l2(s)) * 1.2 + std::max(3 * s, 1.5) + 2 * std::max(10 * s, 5.0);
}

double heightOf(const HomeV2Metrics& m) { return std::max(64 * m.scale, pillHeight(m.scale)); }

HomeV2TextStyle brandStyle(double s) { return HomeV2Type::style(700, Qt::white, std::max(29 * s, 16.0), 1.15, -0.2); }

HomeV2TextStyle clockStyle(double s) { return HomeV2Type::style(400, QColor(0xB3, 0xA9, 0xC4), std::max(19 * s, 11.0), 1.2); }

std::pair<QString, QString> brandSplit(const QString& name)
{
    for (const QString& suffix : {QStringLiteral(" Player"), QStringLiteral(" Pro")})
        if (name.endsWith(suffix) && name.size() > suffix.size())
            return {name.left(name.size() - suffix.size()), suffix};
    return {name, QString()};
}

QString secondLine(const HomeV2StatusInfo& info)
{
    QStringList parts;
    for (const std::optional<QString>& p : {info.expiryLine, info.devicesLine, info.hint})
        if (p && !p->isEmpty())
            parts.append(*p);
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace HomeV2NavBar

QString HomeV2NavPlan::toString() const
{
    return QStringLiteral("HomeV2NavPlan(slot %1, %2%3, pill level %4 width %5)")
        .arg(slot, 0, 'f', 1)
        .arg(wordmark ? QStringLiteral("wordmark") : QStringLiteral("mark only"))
        .arg(shrunk ? QStringLiteral(", shrunk") : QString())
        .arg(pillLevel)
        .arg(width, 0, 'f', 1);
}

double HomeV2NavPlan::pillWidth(const HomeV2StatusInfo& info, double s, const Measure& measure)
{
    using namespace HomeV2NavBar;
    const double pad = std::max(26 * s, 12.0);
    const double dot = std::max(12 * s, 7.0) + std::max(12 * s, 6.0);
    const HomeV2TextStyle line1 = HomeV2Type::style(600, Qt::white, l1(s), 1.2);
    const HomeV2TextStyle line2 = HomeV2Type::style(400, Qt::white, l2(s), 1.2);
    const HomeV2TextStyle version = HomeV2Type::style(500, Qt::white, l2(s), 1.2);
    double first = dot + measure(info.label, line1);
    if (info.versionLabel && !info.versionLabel->isEmpty())
        first += std::max(24 * s, 10.0) + measure(*info.versionLabel, version);
    const QString second = secondLine(info);
    const double secondW = second.isEmpty() ? 0 : dot + measure(second, line2);
    return 2 * pad + std::max(first, secondW) + 2;
}

HomeV2NavPlan HomeV2NavPlan::_fit(double d, double p, double a, double n, double s)
{
    // A NaN comparison is false: it does not fit.
    if (d + p <= a)
        return {d, true, false, 0, p};
    const double slot = a - p;
    const double room = slot - 18 * s;
    if (room >= n)
        return {slot, true, false, 0, p};
    if (room >= 0.75 * n)
        return {slot, true, true, 0, p};
    const double mark = 44 * s + 18 * s;
    return {std::isnan(slot) ? mark : std::max(slot, mark), false, false, 0, p};
}

HomeV2NavPlan HomeV2NavPlan::compute(const HomeV2Metrics& m, const QString& storeName,
                                     const std::optional<HomeV2StatusInfo>& status, bool chipPresent, const Measure& measure)
{
    const double s = m.scale;
    const double c = 0.9 * m.width;
    const double k = (chipPresent ? 188 + 12 * s : 0) + 56 * s + 26 * s + 56 * s + 40 * s
                     + measure(QStringLiteral("12:00 AM"), HomeV2NavBar::clockStyle(s));
    const double d = 0.206 * m.width;
    const double n = 24 * s + 44 * s + measure(storeName, HomeV2NavBar::brandStyle(s));
    const double a = c - k - 24 * s;
    if (!status)
        return _fit(d, 0, a, n, s);
    HomeV2NavPlan last;
    for (int level = 0; level <= 3; ++level) {
        const double p = pillWidth(status->atLevel(level), s, measure);
        HomeV2NavPlan plan = _fit(d, p, a, n, s);
        plan.pillLevel = level;
        if (plan.wordmark)
            return plan;
        last = plan;
    }
    return last;
}

HomeV2NavModel::HomeV2NavModel(QObject* parent) : QObject(parent)
{
    _fontWatch = std::make_unique<HomeV2FontWatch>([this]() {
        _measure.clear();
        replan();
    });
    replan();
}

HomeV2NavModel::~HomeV2NavModel() = default;

QObject* HomeV2NavModel::home() const { return _home.object(); }

void HomeV2NavModel::setHome(QObject* home)
{
    if (_home.follow(home, this, [this] { replan(); }))
        replan();
}

void HomeV2NavModel::setViewWidth(double w)
{
    if (w == _w)
        return;
    _w = w;
    replan();
}

void HomeV2NavModel::setViewHeight(double h)
{
    if (h == _h)
        return;
    _h = h;
    replan();
}

void HomeV2NavModel::replan()
{
    _metrics = HomeV2Metrics::of(QSizeF(_w, _h));
    const HomeV2Source* src = _home.get();
    const QString store = src ? src->storeName() : QString();
    const std::optional<HomeV2StatusInfo> status = src ? src->statusInfo() : std::nullopt;
    const bool chip = src && src->chipVisible();
    QString statusKey;
    if (status)
        statusKey = QStringList{status->label, status->expiryLine.value_or(QString()), status->devicesLine.value_or(QString()),
                                status->versionLabel.value_or(QString()), status->hint.value_or(QString())}
                        .join(QChar(0x1));
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|").arg(_metrics.width).arg(_metrics.height).arg(chip).arg(_measure.generation())
                        .arg(store)
                        + statusKey;
    if (key != _key) {
        _key = key;
        _plan = HomeV2NavPlan::compute(_metrics, store, status, chip,
                                       [this](const QString& t, const HomeV2TextStyle& st) { return _measure.width(t, st); });
        ++_computed;
    }
    _pill = status ? std::optional<HomeV2StatusInfo>(status->atLevel(_plan.pillLevel)) : std::nullopt;
    _brand = HomeV2NavBar::brandSplit(store);
    emit changed();
}

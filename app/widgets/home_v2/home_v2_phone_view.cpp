#include "widgets/home_v2/home_v2_phone_view.h"

#include <algorithm>
#include <cmath>

namespace HomeV2Phone {

double heroHeight(double h, double u, bool landscape)
{
    return landscape ? std::max(0.7 * h, 260 * u) : std::max(0.46 * h, 330 * u);
}

double landscapeTilesDrop(double h, double u) { return 6 * u + std::clamp(0.072 * h, 18.0, 34.0); }

double pillGap(double w, double u) { return std::clamp(0.03 * w, 14 * u, 26 * u); }

double cardsAcross(double w) { return w < 600 ? 1.6 : w < 900 ? 2.6 : 3.4; }

double cardWidth(double w, double start, double u) { return std::max((w - start) / cardsAcross(w) - 12 * u, 140.0); }

QStringList pillParts(const HomeV2StatusInfo& info, double available, double u,
                      const std::function<double(const QString&, const HomeV2TextStyle&)>& measure)
{
    QStringList parts{info.label};
    if (info.expiryLine && !info.expiryLine->isEmpty())
        parts.append(*info.expiryLine);
    if (info.hint && !info.hint->isEmpty())
        parts.append(*info.hint);
    const double a = std::isfinite(available) ? available : 1e9;
    const double room = a - 2 * 12 * u - 8 * u - 7 * u - 2;
    const HomeV2TextStyle style = HomeV2Type::style(600, Qt::white, 13 * u);
    while (parts.size() > 1 && measure(parts.join(QStringLiteral(" \u00B7 ")), style) > room)
        parts.removeLast();
    return parts;
}

double revealRail(int i, double o, double stride, double cardW, double side, double viewport, double maxOffset)
{
    if (!(stride > 0))
        return o;
    const double start = i * stride;
    double target = o > start ? start : o;
    const double end = start + cardW + 2 * side - viewport;
    if (target < end)
        target = end;
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

} // namespace HomeV2Phone

HomeV2PhoneModel::HomeV2PhoneModel(QObject* parent) : QObject(parent)
{
    _fontWatch = std::make_unique<HomeV2FontWatch>([this]() {
        _measure.clear();
        refit();
    });
}

HomeV2PhoneModel::~HomeV2PhoneModel() = default;

QObject* HomeV2PhoneModel::home() const { return _home.object(); }

void HomeV2PhoneModel::setHome(QObject* home)
{
    if (_home.follow(home, this, [this] { refit(); }))
        refit();
}

void HomeV2PhoneModel::setPillAvailable(double a)
{
    if (a == _available)
        return;
    _available = a;
    refit();
}

void HomeV2PhoneModel::setUnit(double u)
{
    if (u == _u)
        return;
    _u = u;
    refit();
}

void HomeV2PhoneModel::refit()
{
    const HomeV2Source* src = _home.get();
    const std::optional<HomeV2StatusInfo> status = src ? src->statusInfo() : std::nullopt;
    const QStringList parts = status ? HomeV2Phone::pillParts(*status, _available, _u,
                                                              [this](const QString& t, const HomeV2TextStyle& st) {
                                                                  return _measure.width(t, st);
                                                              })
                                     : QStringList();
    if (parts == _parts)
        return;
    _parts = parts;
    emit changed();
}

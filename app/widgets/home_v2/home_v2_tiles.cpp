/*
 * Fits the texts of four tiles into one shared column width and publishes the result to the view.
 * The model's setters store an input and run relayout, which gathers the localized texts and
 * counts, compares them with the last key, and calls compute only when something differs. Compute
 * first trades padding and icon size for text width, then fits each subtitle and decides each
 * badge against the widened column. The tiles share one set of paddings, so the longest text
 * decides for the whole row.
 */
#include "widgets/home_v2/home_v2_tiles.h"

#include "l10n/app_localizations.h"
#include "widgets/home_v2/home_v2_data.h"

#include <algorithm>

QString HomeV2SubFit::toString() const
{
    QStringList sc;
    for (double s : scales)
        sc.append(QString::number(s));
    return QStringLiteral("HomeV2SubFit([") + lines.join(QStringLiteral(", ")) + QStringLiteral("]")
           + (wrap ? QStringLiteral(", wrap") : QString()) + QStringLiteral(", [") + sc.join(QStringLiteral(", "))
           + QStringLiteral("])");
}

int HomeV2TileLayout::subLines() const
{
    int n = 1;
    for (const HomeV2SubFit& f : subs)
        n = std::max(n, f.count());
    return n;
}

// Takes off 5% of the width at each side and three gaps, then shares the rest among four tiles:
// 414 for a width of 1920 at scale 1.
double HomeV2TileLayout::tileWidth(const HomeV2Metrics& m)
{
    return (m.width - 0.1 * m.width - 3 * 24 * m.scale) / 4;
}

HomeV2TextStyle HomeV2TileLayout::titleStyle(double s) { return HomeV2Type::style(600, Qt::white, titleSizeOf(s), 1.2); }
HomeV2TextStyle HomeV2TileLayout::subStyle(double s) { return HomeV2Type::style(400, QColor(0xD2, 0xCA, 0xDF), subSizeOf(s), 1.2); }
HomeV2TextStyle HomeV2TileLayout::countStyle(double s) { return HomeV2Type::style(500, QColor(0xD2, 0xCA, 0xDF), countSizeOf(s), 1.2); }

std::optional<std::pair<QString, QString>> HomeV2TileLayout::_balance(const QString& t, const std::function<double(const QString&)>& w)
{
    const QString sep = t.contains(QStringLiteral(" \u00B7 ")) ? QStringLiteral(" \u00B7 ") : QStringLiteral(" ");
    const QStringList parts = t.split(sep);
    if (parts.size() < 2)
        return std::nullopt;
    std::optional<std::pair<QString, QString>> best;
    double bestWidth = 0;
    for (qsizetype cut = 1; cut < parts.size(); ++cut) {
        const QString a = parts.mid(0, cut).join(sep);
        const QString b = parts.mid(cut).join(sep);
        const double wider = std::max(w(a), w(b));
        // The strict comparison keeps the earliest cut when two are equally good.
        if (!best || wider < bestWidth) {
            best = std::make_pair(a, b);
            bestWidth = wider;
        }
    }
    return best;
}

// Tries one line, then two balanced lines, then wrapping, and takes the first that fits at the
// smallest scale g with 2 units of tolerance. For a column of 200 and g of 0.88, a text 220 wide
// stays on one line, since 193.6 is within 202, and is drawn at 200 / 220, about 0.91.
HomeV2SubFit HomeV2TileLayout::_fit(const QString& t, double o, double g, const std::function<double(const QString&)>& w)
{
    const auto scaleFor = [&](double width) { return width <= o ? 1.0 : std::max(g, o / width); };
    const double width = w(t);
    if (width * g <= o + 2)
        return HomeV2SubFit{{t}, {scaleFor(width)}, false};
    if (const auto split = _balance(t, w)) {
        const double wa = w(split->first);
        const double wb = w(split->second);
        // Both halves must fit, but each gets its own scale, so a short half stays at full size
        // beside a shrunken one.
        if (std::max(wa, wb) * g <= o + 2)
            return HomeV2SubFit{{split->first, split->second}, {scaleFor(wa), scaleFor(wb)}, false};
    }
    // A wrapped result has no scales, so readers must check wrap before pairing lines with scales.
    return HomeV2SubFit{{t}, {}, true};
}

HomeV2TileLayout HomeV2TileLayout::compute(const HomeV2Metrics& m, const QStringList& titles, const QStringList& subtitles,
                                           const QList<std::optional<QString>>& counts, const Measure& measure)
{
    const double s = m.scale;
    HomeV2TileLayout out;
    out.titleSize = titleSizeOf(s);
    out.subSize = subSizeOf(s);
    out.padStart = 48 * s;
    out.iconSize = std::max(66 * s, 24.0);
    out.gap = out.padEnd = 34 * s;
    double o = tileWidth(m) - out.padStart - out.iconSize - 2 * 34 * s;
    // Shrinking stops at 88% or at size 11, whichever is larger. A subtitle size of 18 gives 0.88,
    // 12 gives about 0.92, and 11 gives 1, so the smallest subtitles are not shrunk at all.
    const double g = std::min(1.0, std::max(0.88, 11 / out.subSize));

    const HomeV2TextStyle ts = titleStyle(s);
    const HomeV2TextStyle ss = subStyle(s);
    const HomeV2TextStyle cs = countStyle(s);
    const auto subW = [&](const QString& t) { return measure(t, ss); };
    double need = 0;
    // Titles count at full width because they have no scale to fall back on; subtitles count at
    // their smallest scale.
    for (const QString& t : titles)
        need = std::max(need, measure(t, ts));
    for (const QString& t : subtitles)
        need = std::max(need, subW(t) * g);

    // Each part gives up the same share of what it can spare, down to 14 for the start padding, 24
    // for the icon and 10 for the gap and end padding. At scale 1 they can spare 34 + 42 + 24 + 24
    // = 124, so a shortfall of 62 takes half of each: 31, 45, 22 and 22.
    if (need > o + 2) {
        const double a = std::max(0.0, out.padStart - 14);
        const double b = std::max(0.0, out.iconSize - 24);
        const double c = std::max(0.0, 34 * s - 10);
        const double total = a + b + 2 * c;
        const double x = std::min(need - o, total);
        if (x > 0) {
            o += x;
            const double f = x / total;
            out.padStart -= a * f;
            out.iconSize -= b * f;
            out.gap -= c * f;
            out.padEnd -= c * f;
        }
    }
    // This must follow the widening above, or subtitles would shrink or wrap for a column narrower
    // than the one drawn.
    for (const QString& t : subtitles)
        out.subs.append(_fit(t, o, g, subW));

    out.badgeGap = std::max(12 * s, 6.0);
    const double p = badgePadOf(s);
    // One entry is added per title, empty when the badge does not fit beside it, so that indexes
    // stay aligned with the tiles.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const std::optional<QString> c = i < counts.size() ? counts[i] : std::nullopt;
#pragma GCC diagnostic push
// GCC 12 at -O3 takes the moved empty optional's unset string for a read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        if (c && measure(titles[i], ts) + out.badgeGap + measure(*c, cs) + 2 * p <= o)
            out.counts.append(c);
        else
            out.counts.append(std::nullopt);
#pragma GCC diagnostic pop
    }
    return out;
}

HomeV2TilesModel::HomeV2TilesModel(QObject* parent) : QObject(parent)
{
    // Widths measured with the earlier fonts are dropped before the layout is tried again.
    _fontWatch = std::make_unique<HomeV2FontWatch>([this]() {
        _measure.clear();
        relayout();
    });
    relayout();
}

void HomeV2TilesModel::setViewWidth(double v)
{
    if (v == _w)
        return;
    // As in the other setters, the layout is brought up to date before inputsChanged, so its
    // handlers already read matching values.
    _w = v;
    relayout();
    emit inputsChanged();
}

void HomeV2TilesModel::setViewHeight(double v)
{
    if (v == _h)
        return;
    _h = v;
    relayout();
    emit inputsChanged();
}

void HomeV2TilesModel::setCardsUnavailable(bool v)
{
    if (v == _unavailable)
        return;
    _unavailable = v;
    relayout();
    emit inputsChanged();
}

void HomeV2TilesModel::setCounts(const QVariantList& v)
{
    if (v == _countsIn)
        return;
    _countsIn = v;
    relayout();
    emit inputsChanged();
}

void HomeV2TilesModel::setLanguageCode(const QString& v)
{
    if (v == _lang)
        return;
    _lang = v;
    relayout();
    emit inputsChanged();
}

void HomeV2TilesModel::relayout()
{
    _metrics = HomeV2Metrics::of(QSizeF(_w, _h));
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_lang);
    const QStringList titles = {l10n.liveTv(), l10n.movies(), l10n.series(), l10n.library()};
    const QStringList subs = {l10n.homeSubLive(), l10n.homeSubMovies(), l10n.homeSubSeries(), l10n.homeSubLibrary()};
    QList<std::optional<QString>> counts;
    // Only the first three tiles can carry a count. A missing entry reads as 0, and anything below
    // 1 gives no badge.
    for (int i = 0; i < 3; ++i) {
        const qint64 n = i < _countsIn.size() ? _countsIn[i].toLongLong() : 0;
        counts.append(_unavailable || n < 1 ? std::nullopt : std::optional<QString>(HomeV2Data::groupedCount(n, _lang)));
    }
    counts.append(std::nullopt);

    // The control characters keep neighbouring texts apart, so moving characters from one field to
    // the next still changes the key. The language needs no field of its own, since its effect
    // shows in the texts.
    QStringList keyParts;
    for (int i = 0; i < 4; ++i)
        keyParts.append(titles[i] + QChar(0x1) + subs[i] + QChar(0x1) + counts[i].value_or(QString()));
    const QString key = QStringLiteral("%1x%2|%3|").arg(_metrics.width).arg(_metrics.height).arg(_measure.generation())
                        + keyParts.join(QChar(0x2));
    if (key == _key)
        return;
    _key = key;
    _layout = HomeV2TileLayout::compute(_metrics, titles, subs, counts,
                                        [this](const QString& t, const HomeV2TextStyle& st) { return _measure.width(t, st); });
    ++_computed;
    _tiles.clear();
    for (int i = 0; i < 4; ++i) {
        const HomeV2SubFit& fit = _layout.subs[i];
        QVariantList scales;
        for (double sc : fit.scales)
            scales.append(sc);
        _tiles.append(QVariantMap{{QStringLiteral("index"), i},
                                  {QStringLiteral("title"), titles[i]},
                                  {QStringLiteral("subtitle"), subs[i]},
                                  {QStringLiteral("lines"), fit.lines},
                                  {QStringLiteral("scales"), scales},
                                  {QStringLiteral("wrap"), fit.wrap},
                                  {QStringLiteral("count"), _layout.counts[i].value_or(QString())}});
    }
    emit layoutChanged();
}

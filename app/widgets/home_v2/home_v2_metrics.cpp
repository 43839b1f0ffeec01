/*
 * Scales the home layout to its window, builds the fonts for its text styles and measures text
 * widths. Styles start from a base font shared per weight, and the measurer lays out a text once
 * and then answers from its cache. That cache depends on the fonts, so clear empties it, and the
 * font watch reports a changed application font through its callback.
 */
#include "widgets/home_v2/home_v2_metrics.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Zero, negative, infinite and NaN sizes take the fallback, so the scales stay finite and above 0.
double orDefault(double v, double fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

} // namespace

HomeV2Metrics HomeV2Metrics::of(const QSizeF& size)
{
    const double w = orDefault(size.width(), 1920);
    const double h = orDefault(size.height(), 1080);
    // The tighter side decides: 1280 by 1080 gives 1280 / 1920, about 0.67, so the design fits
    // both ways.
    return {w, h, std::min(w / 1920, h / 1080)};
}

HomeV2Metrics HomeV2Metrics::phone(const QSizeF& size)
{
    const double w = orDefault(size.width(), 390);
    const double h = orDefault(size.height(), 844);
    // The shorter side is used, so turning the phone keeps the unit. A side of 390 gives 0.68; 300
    // is held at 0.9 and gives 0.612.
    return {w, h, 0.68 * phoneUnitOf(std::min(w, h))};
}

double HomeV2Metrics::phoneUnitOf(double x) { return std::clamp(x / 390, 0.9, 1.35); }

const QStringList& HomeV2Type::families()
{
    static const QStringList f = {QStringLiteral("Inter"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Symbols"),
                                  QStringLiteral("Noto Color Emoji")};
    return f;
}

const QFont& HomeV2Type::base(int weight)
{
    // Built on the UI thread only.
    static std::map<int, QFont> fonts;
    // The returned reference stays valid when further weights are added, as map entries do not
    // move.
    auto it = fonts.find(weight);
    if (it == fonts.end()) {
        QFont f;
        f.setFamilies(families());
        f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
        it = fonts.emplace(weight, f).first;
    }
    return it->second;
}

HomeV2TextStyle HomeV2Type::style(int weight, const QColor& color, double size, std::optional<double> height,
                                  std::optional<double> letterSpacing)
{
    return HomeV2TextStyle{weight, color, size, height, letterSpacing};
}

QFont HomeV2TextStyle::font() const
{
    QFont f = HomeV2Type::base(weight);
    // The whole pixel size, at least 1, remains in force only when size is not positive. Otherwise
    // the point size replaces it: 20.5 pixels become 15.375 points.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    if (size > 0)
        f.setPointSizeF(size * 0.75); // 96 dpi: the pixel size, keeping fractions
    if (letterSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

QString HomeV2TextStyle::key() const
{
    // Colour and line height are left out because they do not change a text's width.
    return QStringLiteral("%1|%2|%3").arg(weight).arg(size, 0, 'g', 10).arg(letterSpacing.value_or(0), 0, 'g', 10);
}

double HomeV2TextMeasure::width(const QString& text, const HomeV2TextStyle& style, double textScale, bool rtl)
{
    // The cache is emptied as a whole once it has outgrown its limit, instead of dropping single
    // entries.
    if (_cache.size() > kMaxEntries)
        _cache.clear();
    // Text scale and direction belong to the key since both go into the layout; the separator
    // character keeps the text apart from the style.
    const QString key = text + QChar(0x1) + style.key() + QChar(0x1) + QString::number(textScale, 'g', 10)
                        + (rtl ? QStringLiteral("r") : QStringLiteral("l"));
    const auto it = _cache.constFind(key);
    if (it != _cache.constEnd())
        return *it;
    HomeV2TextStyle scaled = style;
    scaled.size = style.size * textScale;
    QTextLayout layout(text, scaled.font());
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double w = 0;
    if (line.isValid()) {
        // The huge width leaves the line unrestricted, so the natural width is that of the text
        // itself.
        line.setLineWidth(1e9);
        w = line.naturalTextWidth();
    }
    layout.endLayout();
    // Counts real layouts only, since cache hits return earlier.
    ++_measured;
    _cache.insert(key, w);
    return w;
}

void HomeV2TextMeasure::clear()
{
    _cache.clear();
    ++_generation;
}

HomeV2FontWatch::HomeV2FontWatch(std::function<void()> onChange, QObject* parent)
    : QObject(parent), _onChange(std::move(onChange))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

HomeV2FontWatch::~HomeV2FontWatch()
{
    // The application may already be gone when the watch is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool HomeV2FontWatch::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees the events of its other objects too, so the receiver is
    // compared as well. The event is then passed on, not consumed.
    if (event->type() == QEvent::ApplicationFontChange && watched == QCoreApplication::instance() && _onChange)
        _onChange();
    return QObject::eventFilter(watched, event);
}

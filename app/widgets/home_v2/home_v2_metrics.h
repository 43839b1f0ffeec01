#pragma once

// Layout scale, text styles and cached text widths of the home layouts
// (also used by other screens): every size of the TV and phone layouts is a
// multiple of the scale s, 1 at 1920 × 1080 on the TV layout.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

struct HomeV2Metrics {
    double width = 1920;
    double height = 1080;
    double scale = 1;

    // The TV metrics: 1920 × 1080 in place of a size that is not finite or
    // not above 0; scale = min(w / 1920, h / 1080).
    static HomeV2Metrics of(const QSizeF& size);
    // The phone metrics: 390 × 844 defaults; scale = 0.68 × phoneUnitOf(shorter side).
    static HomeV2Metrics phone(const QSizeF& size);
    // x / 390 clamped to 0.9..1.35.
    static double phoneUnitOf(double x);

    bool operator==(const HomeV2Metrics&) const = default;
};

// One text style of the home: Inter at a weight with the Noto fallbacks.
struct HomeV2TextStyle {
    int weight = 400;
    QColor color;
    double size = 14;
    std::optional<double> height;
    std::optional<double> letterSpacing;

    QFont font() const;
    // The fields that change a width, as a cache key.
    QString key() const;
    bool operator==(const HomeV2TextStyle&) const = default;
};

namespace HomeV2Type {
// The families every home text asks for, in order.
const QStringList& families();
// The base font of a weight (built once per weight).
const QFont& base(int weight);
HomeV2TextStyle style(int weight, const QColor& color, double size, std::optional<double> height = std::nullopt,
                      std::optional<double> letterSpacing = std::nullopt);
} // namespace HomeV2Type

// Widths of one-line texts by (text, style, text scale, direction), at most
// 512 entries; `clear` empties it and moves `generation`, which the layout
// memos of the nav bar and the tiles include in their keys.
class HomeV2TextMeasure {
public:
    static constexpr int kMaxEntries = 512;

    double width(const QString& text, const HomeV2TextStyle& style, double textScale = 1.0, bool rtl = false);
    void clear();
    int generation() const { return _generation; }
    int size() const { return int(_cache.size()); }
    // Laid-out measurements so far (cache misses).
    int measured() const { return _measured; }

private:
    QHash<QString, double> _cache;
    int _generation = 0;
    int _measured = 0;
};

// Calls `onChange` whenever the application's fonts change (the event
// `QEvent::ApplicationFontChange`); unsubscribes when destroyed.
class HomeV2FontWatch : public QObject {
    Q_OBJECT
public:
    explicit HomeV2FontWatch(std::function<void()> onChange, QObject* parent = nullptr);
    ~HomeV2FontWatch() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _onChange;
};

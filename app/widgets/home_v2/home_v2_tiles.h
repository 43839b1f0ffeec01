#pragma once

// The row of four section tiles of the TV home: the text-fitting layout
// (how far paddings and icon shrink, how each subtitle is drawn, which
// count badges fit) and the model the view draws from.

#include "widgets/home_v2/home_v2_metrics.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// How one subtitle is drawn: one or two lines with a font scale each, or
// the whole text wrapped to at most two lines.
struct HomeV2SubFit {
    QStringList lines;
    QList<double> scales;
    bool wrap = false;

    int count() const { return wrap ? 2 : int(lines.size()); }
    QString toString() const;
    bool operator==(const HomeV2SubFit&) const = default;
};

struct HomeV2TileLayout {
    double padStart = 0;
    double iconSize = 0;
    double gap = 0;
    double padEnd = 0;
    double titleSize = 0;
    double subSize = 0;
    QList<HomeV2SubFit> subs;
    QList<std::optional<QString>> counts;
    double badgeGap = 0;

    int subLines() const;

    // One-line width of a text in a style.
    using Measure = std::function<double(const QString&, const HomeV2TextStyle&)>;

    static double tileWidth(const HomeV2Metrics& m);
    static double titleSizeOf(double s) { return std::max(24 * s, 13.0); }
    static double subSizeOf(double s) { return std::max(18 * s, 11.0); }
    static double badgePadOf(double s) { return std::max(10 * s, 6.0); }
    static double countSizeOf(double s) { return std::max(15 * s, 11.0); }
    static HomeV2TextStyle titleStyle(double s);
    static HomeV2TextStyle subStyle(double s);
    static HomeV2TextStyle countStyle(double s);

    static HomeV2TileLayout compute(const HomeV2Metrics& m, const QStringList& titles, const QStringList& subtitles,
                                    const QList<std::optional<QString>>& counts, const Measure& measure);
    static HomeV2SubFit _fit(const QString& text, double column, double minScale, const std::function<double(const QString&)>& w);
    // The two lines of a subtitle split at " · " (else at spaces) whose wider
    // line is narrowest; none with fewer than two parts.
    static std::optional<std::pair<QString, QString>> _balance(const QString& text,
                                                                const std::function<double(const QString&)>& w);
};

// The four tile specs' texts and the cached layout, for the view.
class HomeV2TilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool cardsUnavailable READ cardsUnavailable WRITE setCardsUnavailable NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QVariantList counts READ countsIn WRITE setCounts NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double scale READ scale NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double padStart READ padStart NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double gap READ gap NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double padEnd READ padEnd NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double titleSize READ titleSize NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double subSize READ subSize NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double countSize READ countSize NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double badgeGap READ badgeGap NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double badgePad READ badgePad NOTIFY layoutChanged FINAL)
    Q_PROPERTY(int subLines READ subLines NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY layoutChanged FINAL)
public:
    explicit HomeV2TilesModel(QObject* parent = nullptr);

    double viewWidth() const { return _w; }
    void setViewWidth(double v);
    double viewHeight() const { return _h; }
    void setViewHeight(double v);
    bool cardsUnavailable() const { return _unavailable; }
    void setCardsUnavailable(bool v);
    QVariantList countsIn() const { return _countsIn; }
    void setCounts(const QVariantList& v);
    QString languageCode() const { return _lang; }
    void setLanguageCode(const QString& v);

    double scale() const { return _metrics.scale; }
    double padStart() const { return _layout.padStart; }
    double iconSize() const { return _layout.iconSize; }
    double gap() const { return _layout.gap; }
    double padEnd() const { return _layout.padEnd; }
    double titleSize() const { return _layout.titleSize; }
    double subSize() const { return _layout.subSize; }
    double countSize() const { return HomeV2TileLayout::countSizeOf(_metrics.scale); }
    double badgeGap() const { return _layout.badgeGap; }
    double badgePad() const { return HomeV2TileLayout::badgePadOf(_metrics.scale); }
    int subLines() const { return _layout.subLines(); }
    // Per tile: index, title, subtitle, lines, scales, wrap, count ("" none).
    QVariantList tiles() const { return _tiles; }

    const HomeV2TileLayout& layout() const { return _layout; }
    int computeCount() const { return _computed; }
    HomeV2TextMeasure& measure() { return _measure; }
    // Re-reads the inputs; the layout is computed again only when its key moved.
    void relayout();

signals:
    void inputsChanged();
    void layoutChanged();

private:
    double _w = 1920, _h = 1080;
    bool _unavailable = false;
    QVariantList _countsIn;
    QString _lang = QStringLiteral("en");
    HomeV2Metrics _metrics;
    HomeV2TextMeasure _measure;
    QString _key;
    HomeV2TileLayout _layout;
    QVariantList _tiles;
    int _computed = 0;
    std::unique_ptr<HomeV2FontWatch> _fontWatch;
};

#pragma once

// The sizes of the native players' controls, one set per window width, and
// the height of the VOD screen's bottom control band.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

#include <cstddef>

struct PlayerMetrics {
    Q_GADGET
    Q_PROPERTY(double edgePad MEMBER edgePad)
    Q_PROPERTY(double bottomPad MEMBER bottomPad)
    Q_PROPERTY(double topPad MEMBER topPad)
    Q_PROPERTY(double topBarHeight MEMBER topBarHeight)
    Q_PROPERTY(double buttonSize MEMBER buttonSize)
    Q_PROPERTY(double primarySize MEMBER primarySize)
    Q_PROPERTY(double iconSize MEMBER iconSize)
    Q_PROPERTY(double primaryIconSize MEMBER primaryIconSize)
    Q_PROPERTY(double gap MEMBER gap)
    Q_PROPERTY(double groupGap MEMBER groupGap)
    Q_PROPERTY(double titleSize MEMBER titleSize)
    Q_PROPERTY(double timeSize MEMBER timeSize)
    Q_PROPERTY(double timeWidth MEMBER timeWidth)
    Q_PROPERTY(double trackThin MEMBER trackThin)
    Q_PROPERTY(double trackThick MEMBER trackThick)
    Q_PROPERTY(double thumbIdle MEMBER thumbIdle)
    Q_PROPERTY(double thumbFocused MEMBER thumbFocused)
    Q_PROPERTY(double thumbScrub MEMBER thumbScrub)
    Q_PROPERTY(double seekRowHeight MEMBER seekRowHeight)
    Q_PROPERTY(double bandTopPad MEMBER bandTopPad)
    Q_PROPERTY(double captionHeight MEMBER captionHeight)
    QML_VALUE_TYPE(playerMetrics)
public:
    double edgePad = 0, bottomPad = 0, topPad = 0, topBarHeight = 0, buttonSize = 0, primarySize = 0, iconSize = 0,
           primaryIconSize = 0, gap = 0, groupGap = 0, titleSize = 0, timeSize = 0, timeWidth = 0, trackThin = 0,
           trackThick = 0, thumbIdle = 0, thumbFocused = 0, thumbScrub = 0, seekRowHeight = 0, bandTopPad = 0,
           captionHeight = 0;

    // >= 900: the large set; >= 600; >= 560; narrower (no caption line).
    static PlayerMetrics forWidth(double width);
    // Seek row, band top padding, 6, transport row, 4, caption, bottom padding.
    static double bottomBandPx(double width);
    bool operator==(const PlayerMetrics&) const = default;
};

size_t qHash(const PlayerMetrics& m, size_t seed = 0);

// The metrics to QML: `PlayerKit.metricsFor(width)`.
class PlayerKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static PlayerKit& instance();
    static PlayerKit* create(QQmlEngine*, QJSEngine*);
    Q_INVOKABLE PlayerMetrics metricsFor(double width) const { return PlayerMetrics::forWidth(width); }
    Q_INVOKABLE double bottomBandPx(double width) const { return PlayerMetrics::bottomBandPx(width); }
    // The picture fit of the video view for a fit mode ("auto", "contain",
    // "cover", "fill") on a screen and a picture: "contain", "cover" or "fill".
    Q_INVOKABLE QString fitFor(const QString& mode, double screenWidth, double screenHeight, double videoWidth,
                               double videoHeight) const;
    Q_INVOKABLE QString nextFit(const QString& mode) const;
    // Never on this platform: the picture comes as a texture.
    Q_INVOKABLE bool useSurfaceView() const;

private:
    PlayerKit() = default;
};

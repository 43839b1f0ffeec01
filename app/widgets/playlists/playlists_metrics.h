#pragma once

#include <QColor>
#include <QSizeF>

// The size scale of the playlist screens: every size follows from the
// window. A narrow window takes fixed sizes; a wide (television-like) one
// takes a base size times `scale`, never below the size's floor.
struct PlaylistsMetrics {
    double width = 1920;
    bool wide = true;
    double scale = 1;

    static PlaylistsMetrics of(const QSizeF& size);
    static PlaylistsMetrics of(double width, double height);

    double titleSize() const { return pick(22, 40, 24); }
    double subtitleSize() const { return pick(12.5, 19, 13.5); }
    double backSize() const { return pick(40, 52, 40); }
    double addText() const { return pick(13.5, 20, 14.5); }
    double bodySize() const { return pick(14, 19, 14); }
    double hostSize() const { return pick(12.5, 18, 12.5); }
    double nameSize() const { return pick(17, 26, 16.5); }
    double hintSize() const { return pick(12.5, 16, 12); }
    double chipText() const { return pick(11, 15, 11.5); }
    double statusText() const { return pick(12, 17, 12); }
    double badge() const { return pick(44, 68, 44); }
    double gapBadge() const { return pick(14, 22, 12); }
    double padH() const { return pick(14, 26, 16); }
    double padV() const { return pick(12, 20, 12); }
    double moreSize() const { return pick(44, 54, 40); }
    double moreInset() const { return pick(10, 20, 10); }
    // Room kept free at the end of a card for its more button.
    double endSlot() const { return wide ? moreSize() + moreInset() + pick(10, 14, 8) : 64; }

    // `narrow` on a narrow window, else max(base × scale, floor).
    double pick(double narrow, double base, double floor) const;

    bool operator==(const PlaylistsMetrics&) const = default;
};

// One text style of the playlist screens.
struct PlTextStyle {
    int weight = 400;
    QColor color;
    double size = 14;
    double lineHeight = 1.2;
    double letterSpacing = 0;

    bool operator==(const PlTextStyle&) const = default;
};

// The named text styles of the playlist screens.
namespace PlaylistsType {
inline const QColor kMutedLilac = QColor(0xB3, 0xA9, 0xC4);
inline const QColor kSoftLilac = QColor(0xD2, 0xCA, 0xDF);

PlTextStyle title(const PlaylistsMetrics& m);
PlTextStyle subtitle(const PlaylistsMetrics& m);
PlTextStyle name(const PlaylistsMetrics& m);
PlTextStyle body(const PlaylistsMetrics& m, const QColor& color = QColor());
PlTextStyle host(const PlaylistsMetrics& m);
PlTextStyle hint(const PlaylistsMetrics& m);
PlTextStyle button(const PlaylistsMetrics& m, const QColor& color);
PlTextStyle chip(const PlaylistsMetrics& m, const QColor& color);
} // namespace PlaylistsType

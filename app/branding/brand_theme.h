#pragma once

#include <QColor>
#include <QString>

// The seller's brand colours and white-label flag.
struct BrandTheme {
    QColor accent;
    QColor background;
    QColor surface;
    bool whiteLabel = false;

    bool operator==(const BrandTheme&) const = default;

    // accent #A855F7, background #0B0812, surface #191321, white-label off.
    static BrandTheme defaults();
    // A colour from "#RRGGBB", "RRGGBB" or "#AARRGGBB"; `fallback` otherwise.
    static QColor parseColor(const QString& text, const QColor& fallback);
};

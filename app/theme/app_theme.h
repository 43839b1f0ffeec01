#pragma once

// The one dark look: the palette, the application theme with and without
// the seller's brand colours, and the relative-luminance rule for text on
// the primary colour. The QML singleton `Theme` (design/olvo_tokens.h)
// carries the same values to the views.

#include "branding/brand_theme.h"

#include <QColor>
#include <QFont>
#include <QStringList>

namespace Palette {
inline const QColor background{0x0B, 0x08, 0x12};
inline const QColor surface{0x19, 0x13, 0x21};
inline const QColor raisedSurface{0x22, 0x1A, 0x2E};
inline const QColor outline{0x26, 0x1D, 0x33};
inline const QColor text{0xF4, 0xEF, 0xFA};
inline const QColor secondaryText{0xB3, 0xA9, 0xC4};
inline const QColor mutedText{0x97, 0x8C, 0xA8};
inline const QColor softText{0xD2, 0xCA, 0xDF};
inline const QColor accent{0xA8, 0x55, 0xF7};
// Behind and over pictures: bars, covers, scrims and text outlines.
inline const QColor scrim{0x00, 0x00, 0x00};
// Step markers still to come.
inline const QColor dim{0x35, 0x2A, 0x45};
// Notices that warn (a limited list).
inline const QColor warning{0xF5, 0x9E, 0x0B};
// The messaging apps' own colours on the contact card.
inline const QColor whatsApp{0x25, 0xD3, 0x66};
inline const QColor telegram{0x22, 0x9E, 0xD9};
}

struct TextRole {
    QString family;
    int weight = -1; // CSS weight, -1 the default
    int size = 14;
    QColor color;
    bool operator==(const TextRole&) const = default;
};

struct ColorScheme {
    bool dark = true;
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, background, onBackground;
    bool operator==(const ColorScheme&) const = default;
};

struct InputStyle {
    QColor fill, labelColor, hintColor, restBorder, focusBorder;
    double restBorderWidth = 1, focusBorderWidth = 2, radius = 10;
    bool operator==(const InputStyle&) const = default;
};

struct ThemeData {
    QColor scaffoldBackground;
    ColorScheme scheme;
    TextRole displayLarge, displayMedium, titleLarge, bodyLarge, bodyMedium, bodySmall;
    QStringList fallbackFamilies;
    QColor snackBackground;
    TextRole snackContent;
    QColor dialogBackground;
    TextRole dialogTitle, dialogContent;
    QColor textButtonForeground;
    TextRole appBarTitle;
    InputStyle input;
    bool hasBrandExtension = false;
    BrandTheme brand = BrandTheme::defaults();
    bool operator==(const ThemeData&) const = default;
};

struct CardDecoration {
    QColor fill;
    QColor border;
    double borderWidth;
    double radius;
};

class AppTheme {
public:
    static ThemeData darkTheme();
    static ThemeData darkThemeWithBranding(const BrandTheme& brand);
    static CardDecoration glassCard() { return {Palette::surface, Palette::outline, 1, 14}; }

    // Relative luminance of an sRGB colour (channels linearised).
    static double relativeLuminance(const QColor& c);
    // Black above 0.179, white otherwise (0.179 itself gives white).
    static QColor onPrimaryFor(const QColor& accent);
    static QColor onPrimaryForLuminance(double luminance);
    // The contrast ratio of two opaque colours (1 to 21).
    static double contrast(const QColor& a, const QColor& b);
    // `ink` where it reads on `face` (at least `ratio`), else `ink` moved
    // towards white on a dark face (black on a light one) just far enough:
    // the text of a focused control stays readable under every accent.
    static QColor readableOn(const QColor& ink, const QColor& face, double ratio = 4.5);
};

/*
 * Builds the dark theme as a plain value and supplies the colour arithmetic that keeps text
 * legible on it. The branded theme starts as a copy of the dark one and replaces selected colours,
 * taking its on-primary colour from the luminance of the brand's accent. That same luminance feeds
 * the contrast ratio, which in turn drives the search for a readable ink. Nothing here keeps
 * changing state, so calls may come in any order.
 */
#include "theme/app_theme.h"

#include <algorithm>
#include <cmath>

static const QStringList kThemeFallbacks = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Symbols"),
                                            QStringLiteral("Noto Sans Symbols 2"), QStringLiteral("Noto Color Emoji"),
                                            QStringLiteral("Segoe UI Emoji")};

static TextRole role(const char* family, int weight, int size, QColor color)
{
    return TextRole{QString::fromLatin1(family), weight, size, color};
}

ThemeData AppTheme::darkTheme()
{
    ThemeData t;
    t.scaffoldBackground = Palette::background;
    // Filled by position: the values must follow the member order of ColorScheme, and two swapped
    // colours would still compile.
    t.scheme = ColorScheme{true,
                           Palette::accent,
                           Qt::black,
                           QColor(0x03, 0xDA, 0xC6),
                           Qt::black,
                           QColor(0xCF, 0x66, 0x79),
                           Qt::black,
                           Palette::surface,
                           Qt::white,
                           QColor(0x12, 0x12, 0x12),
                           Qt::white};
    t.displayLarge = role("Exo 2", 700, 28, Palette::text);
    t.displayMedium = role("Exo 2", 700, 24, Palette::text);
    t.titleLarge = role("Inter", 700, 20, Palette::text);
    t.bodyLarge = role("Inter", -1, 16, Palette::text);
    t.bodyMedium = role("Inter", -1, 14, Palette::secondaryText);
    t.bodySmall = role("Inter", -1, 12, Palette::mutedText);
    t.fallbackFamilies = kThemeFallbacks;
    t.snackBackground = Palette::raisedSurface;
    t.snackContent = role("Inter", -1, 14, Qt::white);
    t.dialogBackground = Palette::surface;
    t.dialogTitle = role("Inter", 700, 18, Qt::white);
    t.dialogContent = role("Inter", -1, 14, Palette::text);
    t.textButtonForeground = Palette::accent;
    t.appBarTitle = role("Exo 2", 700, 20, Palette::text);
    // Only the five colours are given; border widths 1 and 2 and radius 10 come from the defaults
    // in InputStyle.
    t.input = InputStyle{Palette::raisedSurface, Palette::secondaryText, Palette::mutedText, Palette::outline, Palette::accent};
    return t;
}

ThemeData AppTheme::darkThemeWithBranding(const BrandTheme& brand)
{
    ThemeData t = darkTheme();
    t.scaffoldBackground = brand.background;
    t.scheme.primary = brand.accent;
    // Worked out from the accent, because a seller may choose a light or a dark one and a fixed
    // black would not suit both.
    t.scheme.onPrimary = onPrimaryFor(brand.accent);
    t.scheme.surface = brand.surface;
    t.scheme.onSurface = Palette::text;
    t.hasBrandExtension = true;
    t.brand = brand;
    t.input.focusBorder = brand.accent;
    return t;
}

// Undoes the sRGB transfer curve for one channel in 0 to 1: a straight line near black, a power
// curve above it.
static double linear(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double AppTheme::relativeLuminance(const QColor& c)
{
    // Converted first, so a colour held in another model, such as HSV, is read by its red, green
    // and blue. Alpha plays no part.
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor AppTheme::onPrimaryForLuminance(double luminance)
{
    // Near 0.179 black and white contrast equally, at about 4.58 to 1, so the better choice
    // changes there. Palette::accent has a luminance of about 0.215 and gets black.
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor AppTheme::onPrimaryFor(const QColor& accent)
{
    return onPrimaryForLuminance(relativeLuminance(accent));
}

double AppTheme::contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter colour goes on top, so the argument order does not matter. Black and white give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppTheme::readableOn(const QColor& ink, const QColor& face, double ratio)
{
    const QColor from = ink.toRgb();
    if (contrast(from, face) >= ratio)
        return from;
    const QColor to = onPrimaryFor(face);
    const auto towards = [&](double t) {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t));
    };
    // The least step towards the face's on-colour that reads.
    double lo = 0, hi = 1;
    // Sixteen halvings narrow the step to 1/65536. `hi` is either a step that was tested and
    // reads, or still 1, the plain on-colour, when no tested step reached `ratio`; that is why
    // `hi` is returned and not `lo`.
    for (int i = 0; i < 16; ++i) {
        const double t = (lo + hi) / 2;
        (contrast(towards(t), face) >= ratio ? hi : lo) = t;
    }
    return towards(hi);
}

/*
 * Builds the fonts and colours the views bind to. Six tones map to fixed colours, except brand,
 * which takes the accent passed in. ThemeTokens is one shared object: its fonts are made once in
 * the constructor, while the brand colours and the text scale can change later through setters
 * that signal real changes alone. Branding flows from the service through followBranding into
 * setBrand, and brandChanged then refreshes the bound views.
 */
#include "design/olvo_tokens.h"

#include "services/branding_service.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

QString olvoToneText(OlvoTone tone)
{
    switch (tone) {
    case OlvoTone::brand: return QStringLiteral("OlvoTone.brand");
    case OlvoTone::info: return QStringLiteral("OlvoTone.info");
    case OlvoTone::success: return QStringLiteral("OlvoTone.success");
    case OlvoTone::warn: return QStringLiteral("OlvoTone.warn");
    case OlvoTone::danger: return QStringLiteral("OlvoTone.danger");
    case OlvoTone::neutral: return QStringLiteral("OlvoTone.neutral");
    }
    return {};
}

// Names match exactly, case included: "warn" gives a tone, "Warn" gives nullopt. The caller picks
// the fallback.
std::optional<OlvoTone> olvoToneFromName(const QString& name)
{
    static const struct {
        const char* name;
        OlvoTone tone;
    } table[] = {{"brand", OlvoTone::brand}, {"info", OlvoTone::info}, {"success", OlvoTone::success},
                 {"warn", OlvoTone::warn},   {"danger", OlvoTone::danger}, {"neutral", OlvoTone::neutral}};
    for (const auto& row : table)
        if (name == QLatin1String(row.name))
            return row.tone;
    return std::nullopt;
}

QColor olvoToneColor(OlvoTone tone, const QColor& brandAccent)
{
    switch (tone) {
    case OlvoTone::brand: return brandAccent;
    case OlvoTone::info: return QColor(0x5E, 0x93, 0xE8);
    case OlvoTone::success: return QColor(0x37, 0xD2, 0x7A);
    case OlvoTone::warn: return QColor(0xE2, 0xB9, 0x3B);
    case OlvoTone::danger: return QColor(0xFF, 0x3B, 0x3B);
    case OlvoTone::neutral: return QColor(0xB3, 0xA9, 0xC4);
    }
    // Reached by a value outside the enum, such as a cast integer.
    return brandAccent;
}

QStringList OlvoType::fallbackFamilies()
{
    // Letters of other scripts before symbols, colour emoji last (that font
    // also holds plain digits, which must never come from it).
    return {QStringLiteral("Noto Sans"),          QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Sans CJK SC"),   QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("Noto Sans Symbols 2"), QStringLiteral("Noto Color Emoji")};
}

// Replaces the whole family list, so a family already set on `font` is dropped; its size, weight
// and style stay.
QFont OlvoType::withFontFallback(QFont font)
{
    QStringList families{QStringLiteral("Inter")};
    families += fallbackFamilies();
    font.setFamilies(families);
    return font;
}

// Qt 6 weights use the CSS scale, so 600 casts straight to DemiBold. A negative weight becomes
// Normal (400).
static QFont::Weight qtWeight(int css)
{
    return css < 0 ? QFont::Normal : QFont::Weight(css);
}

QFont OlvoType::style(int cssWeight, int pixelSize)
{
    QFont f;
    QStringList families{QStringLiteral("Inter")};
    families += fallbackFamilies();
    f.setFamilies(families);
    f.setWeight(qtWeight(cssWeight));
    f.setPixelSize(pixelSize);
    return f;
}

QFont OlvoType::display() { return style(600, 26); }
QFont OlvoType::title() { return style(600, 20); }
QFont OlvoType::headline() { return style(500, 17); }
QFont OlvoType::body() { return style(400, 14); }
QFont OlvoType::label() { return style(500, 13); }
QFont OlvoType::caption() { return style(400, 11); }

static QFont roleFont(const TextRole& r, const QStringList& fallbacks)
{
    QFont f;
    QStringList families{r.family};
    families += fallbacks;
    f.setFamilies(families);
    f.setWeight(qtWeight(r.weight));
    f.setPixelSize(r.size);
    return f;
}

ThemeTokens::ThemeTokens()
    : _display(OlvoType::display()), _title(OlvoType::title()), _headline(OlvoType::headline()), _body(OlvoType::body()),
      _label(OlvoType::label()), _caption(OlvoType::caption())
{
    // These three come from the unbranded dark theme and are read once; their properties are
    // CONSTANT, so a later brand must not change them.
    const ThemeData t = AppTheme::darkTheme();
    _displayLarge = roleFont(t.displayLarge, t.fallbackFamilies);
    _titleLarge = roleFont(t.titleLarge, t.fallbackFamilies);
    _bodyLarge = roleFont(t.bodyLarge, t.fallbackFamilies);
}

ThemeTokens& ThemeTokens::instance()
{
    // Made on first use and not deleted, so it outlives static destruction at exit.
    static ThemeTokens* t = new ThemeTokens();
    return *t;
}

ThemeTokens* ThemeTokens::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine could take ownership and delete an object C++ still uses.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ThemeTokens::followBranding(BrandingService* branding)
{
    if (!branding)
        return;
    // Takes the present colours first, since the signal reports later changes alone. Dropping the
    // old link then leaves one service driving the brand; a null service returns earlier and keeps
    // the existing link.
    setBrand(branding->brandThemeExtension());
    disconnect(_brandingLink);
    _brandingLink = connect(branding, &BrandingService::changed, this,
                            [this, branding] { setBrand(branding->brandThemeExtension()); });
}

void ThemeTokens::setBrand(const BrandTheme& brand)
{
    // An equal brand emits nothing, so bindings are not re-evaluated for no change.
    if (_brand == brand)
        return;
    _brand = brand;
    emit brandChanged();
}

QColor ThemeTokens::tone(const QString& name) const
{
    return olvoToneColor(olvoToneFromName(name).value_or(OlvoTone::neutral), _brand.accent);
}

void ThemeTokens::setTextScale(double scale)
{
    // Written as !(scale > 0) so that NaN is refused along with zero and negatives.
    if (!(scale > 0) || qFuzzyCompare(scale, _textScale))
        return;
    _textScale = scale;
    emit textScaleChanged();
}

QFont ThemeTokens::scaled(const QFont& font, double factor)
{
    QFont out = font;
    // A font sized in points reports pixel size -1, hence the second branch. A 13 px font at 1.5
    // gives 19.5, rounded to 20.
    if (font.pixelSize() > 0)
        out.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        out.setPointSizeF(font.pointSizeF() * factor);
    return out;
}

QColor ThemeTokens::on(const QColor& face) { return AppTheme::onPrimaryFor(face); }

QColor ThemeTokens::readable(const QColor& ink, const QColor& face) { return AppTheme::readableOn(ink, face); }

QColor ThemeTokens::alpha(const QColor& c, double opacity)
{
    QColor out = c;
    // The colour's own alpha is multiplied, not replaced: opacity 0.5 on a half-transparent colour
    // gives 0.25.
    out.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * c.alphaF()));
    return out;
}

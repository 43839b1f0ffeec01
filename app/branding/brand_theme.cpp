/*
 * Supplies the fallback brand colours and parses colour text, returning the caller's fallback for
 * whatever does not match.
 */
#include "branding/brand_theme.h"

#include <QRegularExpression>

BrandTheme BrandTheme::defaults()
{
    return {QColor(0xA8, 0x55, 0xF7), QColor(0x0B, 0x08, 0x12), QColor(0x19, 0x13, 0x21), false};
}

QColor BrandTheme::parseColor(const QString& text, const QColor& fallback)
{
    static const QRegularExpression re(QStringLiteral("^#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return fallback;
    // Qt reads eight digits with alpha first, so "80FF0000" is half-transparent red.
    const QColor c = QColor::fromString(QStringLiteral("#") + m.captured(1));
    return c.isValid() ? c : fallback;
}

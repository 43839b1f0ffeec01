#pragma once

// The design tokens the views bind to: the palette, the brand colours of
// the current seller branding, the six tones and the type scale. One object
// serves QML as the singleton `Theme`; C++ feeds it the brand colours.

#include "theme/app_theme.h"

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class BrandingService;
class QQmlEngine;
class QJSEngine;

enum class OlvoTone { brand, info, success, warn, danger, neutral };
QString olvoToneText(OlvoTone tone); // "OlvoTone.danger"
std::optional<OlvoTone> olvoToneFromName(const QString& name);
QColor olvoToneColor(OlvoTone tone, const QColor& brandAccent);

// The type scale of the product's own components.
class OlvoType {
public:
    static QFont display();
    static QFont title();
    static QFont headline();
    static QFont body();
    static QFont label();
    static QFont caption();
    // Body's line height (a factor).
    static constexpr double bodyLineHeight = 1.5;
    static QColor headlineDefaultColor() { return Palette::text; }
    static QColor bodyDefaultColor() { return Palette::secondaryText; }
    static QStringList fallbackFamilies();
    // The one builder: Inter at a weight and size with the fallbacks.
    static QFont style(int cssWeight, int pixelSize);
    // `font` with Inter first and the Noto families after it, for the
    // scripts and emoji Inter lacks (the root sets it as the application
    // font, so every text without a font of its own has them too).
    static QFont withFontFallback(QFont font);
};

class ThemeTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background CONSTANT FINAL)
    Q_PROPERTY(QColor surface READ surface CONSTANT FINAL)
    Q_PROPERTY(QColor raisedSurface READ raisedSurface CONSTANT FINAL)
    Q_PROPERTY(QColor outline READ outline CONSTANT FINAL)
    Q_PROPERTY(QColor text READ text CONSTANT FINAL)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT FINAL)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT FINAL)
    Q_PROPERTY(QColor softText READ softText CONSTANT FINAL)
    Q_PROPERTY(QColor accent READ accent CONSTANT FINAL)
    Q_PROPERTY(QColor dim READ dim CONSTANT FINAL)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT FINAL)
    Q_PROPERTY(QColor warning READ warning CONSTANT FINAL)
    Q_PROPERTY(QColor whatsApp READ whatsApp CONSTANT FINAL)
    Q_PROPERTY(QColor telegram READ telegram CONSTANT FINAL)
    Q_PROPERTY(QColor brandAccent READ brandAccent NOTIFY brandChanged FINAL)
    Q_PROPERTY(QColor brandBackground READ brandBackground NOTIFY brandChanged FINAL)
    Q_PROPERTY(QColor brandSurface READ brandSurface NOTIFY brandChanged FINAL)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY brandChanged FINAL)
    Q_PROPERTY(QFont display READ display CONSTANT FINAL)
    Q_PROPERTY(QFont title READ title CONSTANT FINAL)
    Q_PROPERTY(QFont headline READ headline CONSTANT FINAL)
    Q_PROPERTY(QFont body READ body CONSTANT FINAL)
    Q_PROPERTY(QFont label READ label CONSTANT FINAL)
    Q_PROPERTY(QFont caption READ caption CONSTANT FINAL)
    // Identifiers and codes: the body size in a fixed-pitch face.
    Q_PROPERTY(QFont mono READ mono CONSTANT FINAL)
    Q_PROPERTY(double bodyLineHeight READ bodyLineHeight CONSTANT FINAL)
    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT FINAL)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT FINAL)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT FINAL)
    // The user's text scaling (1 on a host without such a setting); a view
    // that limits it sizes its texts with `scaled`.
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged FINAL)
public:
    static ThemeTokens& instance();
    static ThemeTokens* create(QQmlEngine*, QJSEngine*);

    // The seller branding; the built-in colours until one is known.
    void setBrand(const BrandTheme& brand);
    // Keeps the brand colours in step with the seller branding.
    void followBranding(BrandingService* branding);
    const BrandTheme& brand() const { return _brand; }
    ThemeData theme() const { return AppTheme::darkThemeWithBranding(_brand); }

    QColor background() const { return Palette::background; }
    QColor surface() const { return Palette::surface; }
    QColor raisedSurface() const { return Palette::raisedSurface; }
    QColor outline() const { return Palette::outline; }
    QColor text() const { return Palette::text; }
    QColor secondaryText() const { return Palette::secondaryText; }
    QColor mutedText() const { return Palette::mutedText; }
    QColor softText() const { return Palette::softText; }
    QColor accent() const { return Palette::accent; }
    QColor dim() const { return Palette::dim; }
    QColor scrim() const { return Palette::scrim; }
    QColor warning() const { return Palette::warning; }
    QColor whatsApp() const { return Palette::whatsApp; }
    QColor telegram() const { return Palette::telegram; }
    QColor brandAccent() const { return _brand.accent; }
    QColor brandBackground() const { return _brand.background; }
    QColor brandSurface() const { return _brand.surface; }
    QColor onPrimary() const { return AppTheme::onPrimaryFor(_brand.accent); }
    QFont display() const { return _display; }
    QFont title() const { return _title; }
    QFont headline() const { return _headline; }
    QFont body() const { return _body; }
    QFont label() const { return _label; }
    QFont caption() const { return _caption; }
    QFont mono() const
    {
        QFont f = _body;
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        return f;
    }
    double bodyLineHeight() const { return OlvoType::bodyLineHeight; }
    QFont displayLarge() const { return _displayLarge; }
    QFont titleLarge() const { return _titleLarge; }
    QFont bodyLarge() const { return _bodyLarge; }

    double textScale() const { return _textScale; }
    void setTextScale(double scale);

    // A tone by its name ("brand", "info", …); unknown names are neutral.
    Q_INVOKABLE QColor tone(const QString& name) const;
    // `c` at an opacity (0..1).
    Q_INVOKABLE static QColor alpha(const QColor& c, double opacity);
    // The text colour on a face filled with `face`: black on a light one,
    // white on a dark one (as the brand accent's on-colour).
    Q_INVOKABLE static QColor on(const QColor& face);
    // `ink` lifted just enough to read (4.5:1) on the opaque `face`.
    Q_INVOKABLE static QColor readable(const QColor& ink, const QColor& face);
    // `font` with its pixel size times `factor` (rounded, at least 1).
    Q_INVOKABLE static QFont scaled(const QFont& font, double factor);

signals:
    void brandChanged();
    void textScaleChanged();

private:
    ThemeTokens();
    BrandTheme _brand = BrandTheme::defaults();
    QMetaObject::Connection _brandingLink;
    double _textScale = 1.0;
    QFont _display, _title, _headline, _body, _label, _caption, _displayLarge, _titleLarge, _bodyLarge;
};

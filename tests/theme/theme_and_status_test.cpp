// The theme with and without branding, the tones, the type scale, the
// status chip's model and the header clock's format.
#include "design/olvo_tokens.h"
#include "support/focus_contrast.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "utils/app_snackbar.h"
#include "widgets/app_status_bar.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// The colour on a primary fill is black or white, picked by the fill's relative luminance with the
// switch at 0.179. There the two contrasts meet: white on it gives 1.05 / 0.229, about 4.59, and
// black gives 0.229 / 0.05, about 4.58.
TEST(AppTheme, OnPrimaryByLuminance)
{
    EXPECT_EQ(AppTheme::onPrimaryFor(Qt::white), QColor(Qt::black));
    EXPECT_EQ(AppTheme::onPrimaryFor(Qt::black), QColor(Qt::white));
    // The boundary belongs to white, so the comparison has to be strictly greater than 0.179 for
    // black; the next check sits just above it.
    EXPECT_EQ(AppTheme::onPrimaryForLuminance(0.179), QColor(Qt::white)) << "0.179 itself gives white";
    EXPECT_EQ(AppTheme::onPrimaryForLuminance(0.17901), QColor(Qt::black));
    // At about 0.215 the palette's accent lies above the switch, so it takes black, at a contrast
    // near 0.265 / 0.05 = 5.3.
    EXPECT_NEAR(AppTheme::relativeLuminance(Palette::accent), 0.215, 0.005);
    EXPECT_EQ(AppTheme::onPrimaryFor(Palette::accent), QColor(Qt::black));
    // Greys around the threshold: #757575 is below, #767676 above.
    EXPECT_EQ(AppTheme::onPrimaryFor(QColor(0x75, 0x75, 0x75)), QColor(Qt::white));
    // The two greys are one step apart, with luminances of about 0.178 and 0.181, so a small error
    // in the sRGB conversion or in the threshold flips one of them.
    EXPECT_EQ(AppTheme::onPrimaryFor(QColor(0x76, 0x76, 0x76)), QColor(Qt::black));
}

// Text on a face reads at 4.5:1: a fill's on-colour does under every
// accent; an accent as ink on the dark raised surface keeps its colour where
// it reads and is lifted just enough where it does not.
TEST(AppTheme, TextOnAFaceReadsUnderEveryAccent)
{
    for (const QColor& accent : olvotest::sellerAccents()) {
        SCOPED_TRACE(accent.name().toStdString());
        // This can hold for any accent because the better of black and white never falls below the
        // square root of 21, about 4.58. Moving the switch away from 0.179 uses up that small
        // margin.
        EXPECT_GE(AppTheme::contrast(AppTheme::onPrimaryFor(accent), accent), 4.5);
        const QColor ink = AppTheme::readableOn(accent, Palette::raisedSurface);
        EXPECT_GE(AppTheme::contrast(ink, Palette::raisedSurface), 4.5);
        // An accent that already reaches 4.5 must come back unchanged. One that does not must land
        // between 4.5 and 4.7, so returning plain white for every dark accent would fail.
        if (AppTheme::contrast(accent, Palette::raisedSurface) >= 4.5)
            EXPECT_EQ(ink, accent);
        else
            EXPECT_LT(AppTheme::contrast(ink, Palette::raisedSurface), 4.7) << "lifted no further than it needs";
    }
    // The two extremes give (1 + 0.05) / (0 + 0.05) = 21, the top of the contrast scale.
    EXPECT_NEAR(AppTheme::contrast(Qt::white, Qt::black), 21, 1e-9);
}

TEST(AppTheme, BrandingChangesOnlyWhatItShould)
{
    ThemeData plain = AppTheme::darkTheme();
    ThemeData branded = AppTheme::darkThemeWithBranding(BrandTheme::defaults());
    EXPECT_TRUE(branded.hasBrandExtension);
    EXPECT_EQ(branded.scheme.onSurface, Palette::text);
    EXPECT_EQ(plain.scheme.onSurface, QColor(Qt::white));
    // Apart from on-surface and the extension, the built-in branding is the plain theme.
    branded.scheme.onSurface = plain.scheme.onSurface;
    // The known differences are levelled out first, so the comparison of the whole themes reports
    // any other field that branding touches. A new field that branding is meant to change has to
    // be levelled here too.
    branded.hasBrandExtension = false;
    branded.brand = plain.brand;
    EXPECT_TRUE(branded == plain);

    // The three colours differ from one another, so a theme that mixes up accent, background and
    // surface fails the checks below.
    const BrandTheme seller{QColor(0x10, 0x40, 0x20), QColor(0x01, 0x02, 0x03), QColor(0x04, 0x05, 0x06), false};
    const ThemeData t = AppTheme::darkThemeWithBranding(seller);
    EXPECT_EQ(t.scaffoldBackground, seller.background);
    EXPECT_EQ(t.scheme.primary, seller.accent);
    // All three seller colours are far below the 0.179 switch, so the text on the accent is white.
    EXPECT_EQ(t.scheme.onPrimary, QColor(Qt::white));
    EXPECT_EQ(t.scheme.surface, seller.surface);
    EXPECT_EQ(t.input.focusBorder, seller.accent);
    EXPECT_EQ(t.input.restBorder, Palette::outline) << "the border at rest keeps the palette";
    EXPECT_EQ(t.snackBackground, Palette::raisedSurface);
    EXPECT_EQ(t.fallbackFamilies.size(), 5);
    EXPECT_EQ(t.displayLarge.family, QStringLiteral("Exo 2"));
}

// Besides the token values, this needs the Inter font on the machine: QFontInfo at the end reports
// the font that was really matched, while QFont only repeats the families asked for.
TEST(OlvoTokens, TonesAndTypeScale)
{
    const QColor seller(0x12, 0x34, 0x56);
    // Only the brand tone is shown here to take the colour passed in; danger and neutral keep
    // their fixed colours whatever the seller's is.
    EXPECT_EQ(olvoToneColor(OlvoTone::brand, seller), seller);
    EXPECT_EQ(olvoToneColor(OlvoTone::danger, seller), QColor(0xFF, 0x3B, 0x3B));
    EXPECT_EQ(olvoToneColor(OlvoTone::neutral, seller), Palette::secondaryText);
    EXPECT_EQ(olvoToneText(OlvoTone::warn), QStringLiteral("OlvoTone.warn"));
    // Parsing takes the bare name, while olvoToneText writes it with the type in front, so the two
    // are not shown to be inverses. An unknown name gives an empty optional, not a default tone.
    EXPECT_EQ(olvoToneFromName("success"), OlvoTone::success);
    EXPECT_FALSE(olvoToneFromName("loud").has_value());

    struct Row {
        QFont font;
        int weight;
        int size;
    };
    const Row rows[] = {{OlvoType::display(), 600, 26}, {OlvoType::title(), 600, 20}, {OlvoType::headline(), 500, 17},
                        {OlvoType::body(), 400, 14},    {OlvoType::label(), 500, 13}, {OlvoType::caption(), 400, 11}};
    for (const Row& r : rows) {
        // The lists are compared in order, since an earlier family is preferred and a later one
        // only fills in glyphs it lacks.
        EXPECT_EQ(r.font.families(), (QStringList{"Inter", "Noto Sans", "Noto Sans Arabic", "Noto Sans CJK SC",
                                                  "Noto Sans Symbols", "Noto Sans Symbols 2", "Noto Color Emoji"}));
        EXPECT_EQ(int(r.font.weight()), r.weight);
        // QFont reports -1 here when its size was set in points, so this also holds the scale to
        // pixel sizes.
        EXPECT_EQ(r.font.pixelSize(), r.size);
    }
    EXPECT_EQ(OlvoType::bodyDefaultColor(), QColor(0xB3, 0xA9, 0xC4));
    EXPECT_EQ(OlvoType::headlineDefaultColor(), QColor(0xF4, 0xEF, 0xFA));
    // The setup script installs Inter; the font is found by family name.
    EXPECT_EQ(QFontInfo(OlvoType::body()).family(), QStringLiteral("Inter"));
}

TEST(AppStatusModel, FromTable)
{
    using K = AppStatusKind;
    const DeviceRecordView ok{QStringLiteral("active")};
    const DeviceRecordView unknown{QStringLiteral("unknown")};
    // Passing {} for `remaining` means the time is unknown, which differs from 0, meaning none is
    // left. The status text stays unset, so the labels in the table come from the default texts.
    auto acct = [](bool banned, bool expired, std::optional<qint64> remaining, bool disabled) {
        ProviderAccountView a;
        a.banned = banned;
        a.expired = expired;
        a.remainingSeconds = remaining;
        a.disabled = disabled;
        return a;
    };
    struct Row {
        const char* name;
        std::optional<DeviceRecordView> record;
        std::optional<ProviderAccountView> account;
        K kind;
        const char* label;
    };
    // The rows fix the precedence. A missing or unknown record hides the chip even for a banned
    // account, and banned wins over expired. Zero seconds counts as expired without the flag,
    // while one second or an unknown time stays active.
    const Row rows[] = {
        {"no record", std::nullopt, acct(true, false, {}, false), K::hidden, ""},
        {"backend unreachable", unknown, acct(true, true, {}, false), K::hidden, ""},
        {"no account", ok, std::nullopt, K::active, "Active"},
        {"banned and expired", ok, acct(true, true, 0, false), K::banned, "Banned"},
        {"expired by flag", ok, acct(false, true, {}, false), K::providerExpired, "Provider Expired"},
        {"no time left", ok, acct(false, false, 0, false), K::providerExpired, "Provider Expired"},
        {"one second left", ok, acct(false, false, 1, false), K::active, "Active"},
        {"disabled", ok, acct(false, false, {}, true), K::unverified, ""},
        {"unknown time, active", ok, acct(false, false, {}, false), K::active, "Active"},
    };
    for (const Row& r : rows) {
        const AppStatusModel m = AppStatusModel::from(r.record, r.account);
        EXPECT_EQ(m.kind, r.kind) << r.name;
        EXPECT_EQ(m.label(AppStatusTexts{}), QString::fromUtf8(r.label)) << r.name;
    }
    // A status text from the provider replaces the default "Active" label, and the kind stays
    // active.
    ProviderAccountView trial = acct(false, false, 3600, false);
    trial.statusText = QStringLiteral("Trial");
    EXPECT_EQ(AppStatusModel::from(ok, trial).label({}), QStringLiteral("Trial"));
    EXPECT_EQ(appStatusKindColor(K::active), QColor(0x37, 0xD2, 0x7A));
    EXPECT_EQ(appStatusKindColor(K::banned), QColor(0xFF, 0x3B, 0x3B));
    EXPECT_FALSE(appStatusKindColor(K::unverified).isValid());
    // The labels here are "Active" and "Trial", yet the models are equal, so whoever watches for
    // changes by comparing models misses a new label.
    EXPECT_TRUE(AppStatusModel::from(ok, std::nullopt) == AppStatusModel::from(ok, trial)) << "equal by kind";
    EXPECT_EQ(appStatusKindText(K::providerExpired), QStringLiteral("AppStatusKind.providerExpired"));
}

// Since models compare by kind alone, the chip has to track its label separately. The two counters
// tell a change of kind from a change of label.
TEST(AppStatusModel, ConnectedChipFollowsTheStatusTextUnderTheSameKind)
{
    ConnectedStatusChip chip;
    int kindChanges = 0, labelChanges = 0;
    QObject::connect(&chip, &ConnectedStatusChip::kindChanged, [&] { ++kindChanges; });
    QObject::connect(&chip, &ConnectedStatusChip::labelChanged, [&] { ++labelChanges; });
    const DeviceRecordView ok{QStringLiteral("active")};
    ProviderAccountView a;
    a.statusText = QStringLiteral("Active");
    chip.update(ok, a);
    EXPECT_EQ(chip.label(), QStringLiteral("Active"));
    EXPECT_TRUE(chip.shown());
    EXPECT_EQ(kindChanges, 1);

    a.statusText = QStringLiteral("Trial");
    chip.update(ok, a);
    EXPECT_EQ(kindChanges, 1) << "same kind";
    EXPECT_EQ(chip.label(), QStringLiteral("Trial")) << "the label is not left stale";
    // One change came with "Active" on the first update and one with "Trial".
    EXPECT_EQ(labelChanges, 2);

    chip.update(ok, a); // a notification without a change
    EXPECT_EQ(labelChanges, 2);
    // Disabling turns the kind to unverified, which hides the chip and empties the label although
    // the status text still says "Trial".
    a.disabled = true;
    chip.update(ok, a);
    EXPECT_FALSE(chip.shown());
    EXPECT_EQ(chip.label(), QString());

    // 520 is the smallest value that fits; the bound is inclusive.
    EXPECT_FALSE(AppStatusPlacement::fits(519));
    EXPECT_TRUE(AppStatusPlacement::fits(520));
}

TEST(ClockFormat, ResolvedFromTheLocalePattern)
{
    using app_status_bar::_resolveFormat;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The arguments are the forced 24-hour flag, the always-24-hour setting and the locale. Either
    // flag overrides the locale, and a null locale also gives 24 hours.
    const ClockFormat twelve = _resolveFormat(false, false, &us);
    EXPECT_FALSE(twelve.use24h);
    EXPECT_FALSE(twelve.periodFirst);
    EXPECT_EQ(twelve.am, QStringLiteral("AM"));
    EXPECT_TRUE(_resolveFormat(false, true, &us).use24h) << "the always-24-hour setting";
    EXPECT_TRUE(_resolveFormat(true, false, &us).use24h) << "forced";
    EXPECT_TRUE(_resolveFormat(false, false, nullptr).use24h) << "no localised texts";
    for (QLocale::Language lang : {QLocale::German, QLocale::Finnish, QLocale::Swedish}) {
        const QLocale l(lang);
        EXPECT_TRUE(_resolveFormat(false, false, &l).use24h) << l.name().toStdString() << " "
                                                             << l.timeFormat(QLocale::ShortFormat).toStdString();
    }
    // The Canadian French pattern has a quoted letter h between hours and minutes, so a plain
    // search for a small h would take it for a 12-hour clock.
    const QLocale frCa(QLocale::French, QLocale::Canada);
    EXPECT_TRUE(_resolveFormat(false, false, &frCa).use24h) << frCa.timeFormat(QLocale::ShortFormat).toStdString();
    const QLocale ko(QLocale::Korean, QLocale::SouthKorea);
    const ClockFormat koFmt = _resolveFormat(false, false, &ko);
    EXPECT_FALSE(koFmt.use24h);
    // Korean writes the day period before the hour, so a 12-hour format alone does not settle
    // where AM or PM goes.
    EXPECT_TRUE(koFmt.periodFirst) << ko.timeFormat(QLocale::ShortFormat).toStdString();
}

// The snackbar is one instance for the whole process, so the test waits at its end until nothing
// is showing or hiding.
TEST(Snackbar, ANewNoticeFollowsTheHiddenOne)
{
    AppSnackbar& s = AppSnackbar::instance();
    showOlvoSnack(QStringLiteral("Saved"));
    EXPECT_TRUE(s.shown());
    EXPECT_EQ(s.message(), QStringLiteral("Saved"));
    EXPECT_EQ(s.accent(), ThemeTokens::instance().brandAccent()) << "no accent: the brand colour";
    EXPECT_EQ(s.icon(), QStringLiteral("info"));
    showOlvoSnack(QStringLiteral("Removed"), QColor(Qt::red), 3000, QStringLiteral("delete"));
    EXPECT_TRUE(s.hiding()) << "the first is hidden first";
    EXPECT_EQ(s.message(), QStringLiteral("Saved"));
    // The wait runs the event loop so the hiding can finish. It relies on `shown()` being false
    // while the first notice hides; otherwise it would return at once with "Saved" still there.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.shown(); }, 30000));
    EXPECT_EQ(s.message(), QStringLiteral("Removed"));
    EXPECT_EQ(s.accent(), QColor(Qt::red));
    // It stays for its duration, then goes by itself.
    EXPECT_EQ(s.timerIntervalMs(), 3000);
    // Both flags must be false, since a notice on its way out is no longer shown but not gone
    // either. The 15 s bound leaves ample room over the 3 s duration.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.shown() && !s.hiding(); }, 15000));
}

} // namespace

// The home's data: hero and rail records from the resume list, time-left
// texts, grouped counts and the status pill.
#include "l10n/app_localizations.h"
#include "models/auth_status.h"
#include "services/playlist_subscription.h"
#include "widgets/home_v2/home_v2_data.h"

#include <gtest/gtest.h>

#include <cmath>

void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
// Built during static initialisation, before main runs, so the lookup by language code has to work
// without an application object.
const AppLocalizations en = AppLocalizations::forLanguageCode(QStringLiteral("en"));

// Sets only the fields the records are made from; the rest of Channel keeps its defaults.
Channel entry(const QString& id, const QString& name, const QString& type, const QString& group = QString())
{
    Channel c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.groupTitle = group;
    return c;
}
// The time-left values are in microseconds.
constexpr qint64 sec = 1'000'000;
} // namespace

TEST(HomeV2DataRecords, TimeLeftRoundsPartialMinutesUp)
{
    // Partial seconds are dropped first and partial minutes rounded up after that. Half a second
    // is therefore 0 minutes, while 3541 s is 59 min 1 s, becomes 60 minutes and reads "1h 0m".
    // Zero, negative and absent times give no text at all.
    const struct {
        std::optional<qint64> us;
        const char* text; // null: none
    } cases[] = {
        {30 * sec, "1 min left"}, {3541 * sec, "1h 0m left"}, {sec / 2, "0 min left"}, {3600 * sec, "1h 0m left"},
        {3601 * sec, "1h 1m left"}, {0, nullptr}, {-5 * sec, nullptr}, {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = HomeV2Data::timeLeft(en, c.us);
        // value_or turns an absent result into a readable mismatch instead of reading an empty
        // optional.
        if (c.text)
            EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.text));
        else
            EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
}

TEST(HomeV2DataRecords, GroupedCountByLanguage)
{
    // The sign is kept out of the grouping, so -999 gets no separator. French groups with a
    // no-break space; its literal is split in two because the hex escape would otherwise take the
    // zeros after it as further digits. An unknown language falls back to commas.
    const struct {
        qint64 n;
        const char* lang;
        const char* out;
    } cases[] = {
        {1234567, "de", "1.234.567"}, {-1234, "en", "-1,234"}, {999, "en", "999"}, {1000, "fr", "1\xC2\xA0" "000"},
        {12345, "xx", "12,345"}, {0, "de", "0"}, {-999, "de", "-999"}, {100000, "nb", "100.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeV2Data::groupedCount(c.n, QString::fromLatin1(c.lang)), QString::fromUtf8(c.out)) << c.n << c.lang;
}

TEST(HomeV2DataRecords, HeroIsTheFirstTitleAndRailListsEveryEntry)
{
    // The live channel comes first on purpose: the hero has to skip it and take index 1, while the
    // rail still lists it. The last entry's "E?" looks like an episode marker but has no number.
    const QList<Channel> resume = {
        entry(QStringLiteral("l1"), QStringLiteral("US - CNN News"), QStringLiteral("live")),
        entry(QStringLiteral("m1"), QStringLiteral("Dune (US)"), QStringLiteral("movie"), QStringLiteral("Sci-Fi")),
        entry(QStringLiteral("e1"), QStringLiteral("Lost S1 E2 - The Pilot"), QStringLiteral("series")),
        entry(QStringLiteral("e2"), QStringLiteral("Lost S1 E? - Unknown"), QStringLiteral("series")),
    };
    const HomeTimeLeft left = {{QStringLiteral("m1"), 30 * sec}, {QStringLiteral("e1"), 3541 * sec}};
    // 1.4 and NaN stand for bad stored progress: the first has to be clamped and the second
    // treated as if there were none.
    const HomeProgress progress = {{QStringLiteral("m1"), 0.416}, {QStringLiteral("e1"), 1.4}, {QStringLiteral("e2"), std::nan("")}};

    EXPECT_EQ(HomeV2Data::heroIndex(resume), 1);
    const auto hero = HomeV2Data::hero(en, resume, left, progress);
    ASSERT_TRUE(hero.has_value());
    EXPECT_EQ(hero->title, QStringLiteral("Dune"));
    EXPECT_EQ(hero->subtitle.value_or(QString()), QStringLiteral("Sci-Fi \u00B7 1 min left"));
    // -1 lies outside the valid range, so an absent progress fails the comparison instead of
    // passing as a real value.
    EXPECT_DOUBLE_EQ(hero->progress.value_or(-1), 0.416);

    const auto rail = HomeV2Data::rail(en, resume, progress, left);
    // Has to stop the test on a mismatch, because the lines below index up to rail[3].
    ASSERT_EQ(rail.size(), 4);
    EXPECT_EQ(rail[0].title, QStringLiteral("CNN News"));
    EXPECT_EQ(rail[0].subtitle, QStringLiteral("Live"));
    EXPECT_FALSE(rail[0].progress.has_value());
    EXPECT_EQ(rail[1].subtitle, QStringLiteral("1 min left")) << "a movie's rail line has no category";
    EXPECT_EQ(rail[2].title, QStringLiteral("Lost"));
    EXPECT_EQ(rail[2].subtitle, QStringLiteral("S1 E2 \u00B7 1h 0m left"));
    EXPECT_DOUBLE_EQ(rail[2].progress.value_or(-1), 1.0) << "1.4 clamps to 1";
    EXPECT_EQ(rail[3].subtitle, QStringLiteral("Series")) << "an unknown episode number gives no label";
    EXPECT_FALSE(rail[3].progress.has_value()) << "NaN counts as absent";

    // A live channel never becomes the hero, so a list with nothing else gives none.
    const QList<Channel> liveOnly = {resume[0]};
    EXPECT_FALSE(HomeV2Data::hero(en, liveOnly, {}, {}).has_value());

    // The hero's line carries the episode's own title between the label and the time left; the
    // rail's line for the same entry leaves it out.
    QList<Channel> episodeFirst = {resume[2]};
    const auto epHero = HomeV2Data::hero(en, episodeFirst, left, progress);
    ASSERT_TRUE(epHero.has_value());
    EXPECT_EQ(epHero->subtitle.value_or(QString()), QStringLiteral("S1 E2 \u00B7 The Pilot \u00B7 1h 0m left"));
}

TEST(HomeV2DataRecords, StatusToneAndLevels)
{
    AppStatusModel active;
    active.kind = AppStatusKind::active;
    // Only secondsLeft varies, which ties the tone to it. The expiry date is fixed at 2 January
    // 2027, so the day-first text "02/01/2027" below can be told from a month-first one.
    const auto account = [](std::optional<qint64> left) {
        PlaylistSubscription s;
        s.status = QStringLiteral("Active");
        s.expDate = QDateTime(QDate(2027, 1, 2), QTime(0, 0), Qt::UTC);
        s.secondsLeft = left;
        s.activeCons = 1;
        s.maxConnections = 2;
        return s;
    };
    // Two hours left is danger, five is warn and a full day calm. Zero seconds means run out and
    // is danger, whereas an absent value means no known end and stays calm; the two must not be
    // mixed up.
    const struct {
        std::optional<qint64> left;
        HomeV2Tone tone;
    } tones[] = {{2 * 3600, HomeV2Tone::danger}, {5 * 3600, HomeV2Tone::warn}, {86400, HomeV2Tone::calm},
                 {0, HomeV2Tone::danger},        {std::nullopt, HomeV2Tone::calm}};
    for (const auto& t : tones) {
        const auto info = HomeV2Data::status(en, active, account(t.left), QStringLiteral("v1.0"));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->tone, t.tone) << t.left.value_or(-1);
    }

    // Dereferenced without a check because the loop above has already asserted a value for the
    // same five hours.
    const auto full = *HomeV2Data::status(en, active, account(5 * 3600), QStringLiteral("v1.0"));
    EXPECT_EQ(full.color, QColor(0x37, 0xD2, 0x7A));
    EXPECT_EQ(full.expiryLine.value_or(QString()), QStringLiteral("Playlist: 02/01/2027"));
    ASSERT_TRUE(full.devicesLine.has_value());
    // Level 1 drops the devices line first and keeps the version and expiry. From level 3 on only
    // the label is left, so higher numbers such as 7 change nothing more.
    const HomeV2StatusInfo one = full.atLevel(1);
    EXPECT_TRUE(one.versionLabel.has_value());
    EXPECT_FALSE(one.devicesLine.has_value());
    EXPECT_TRUE(one.expiryLine.has_value());
    const HomeV2StatusInfo three = full.atLevel(3);
    EXPECT_EQ(three, full.atLevel(7));
    EXPECT_FALSE(three.expiryLine || three.versionLabel || three.devicesLine || three.hint);
    EXPECT_EQ(three.label, full.label);
    EXPECT_EQ(full.atLevel(0), full);
    // The spoken text joins label, expiry and devices with commas and leaves the version out.
    EXPECT_EQ(full.semanticLabel(), full.label + QStringLiteral(", Playlist: 02/01/2027, ") + *full.devicesLine);

    // The default kind shows no pill, even with a valid account beside it.
    AppStatusModel hidden;
    EXPECT_FALSE(HomeV2Data::status(en, hidden, account(100), QString()).has_value());
    AppStatusModel expired;
    expired.kind = AppStatusKind::providerExpired;
    // The account still has 100 seconds left, but the expired kind decides: the pill is red and
    // carries no expiry line.
    const auto ex = *HomeV2Data::status(en, expired, account(100), QString());
    EXPECT_EQ(ex.color, QColor(0xFF, 0x3B, 0x3B));
    EXPECT_FALSE(ex.expiryLine.has_value());

    const HomeV2StatusInfo off = HomeV2Data::offline(en);
    EXPECT_EQ(off.semanticLabel(), off.label + QStringLiteral(", ") + *off.hint);
    // Only the status "unknown" counts as offline, and only once nothing is pending. An absent
    // status is not enough, so the pill does not claim to be offline before a status exists.
    AuthStatus unknown;
    unknown.status = QStringLiteral("unknown");
    AuthStatus ok;
    ok.status = QStringLiteral("ok");
    EXPECT_TRUE(HomeV2Data::isOffline(unknown, false));
    EXPECT_FALSE(HomeV2Data::isOffline(unknown, true)) << "not while the record is pending";
    EXPECT_FALSE(HomeV2Data::isOffline(ok, false));
    EXPECT_FALSE(HomeV2Data::isOffline(std::nullopt, false));
}

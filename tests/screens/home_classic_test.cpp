// The classic home layout's rules: count texts, update ages, banners and
// sizes by window width.
#include "l10n/app_localizations.h"
#include "screens/home_classic.h"

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument-dependent lookup because QString lives in the global
// namespace, so it has to stay there too; failed comparisons then print the text in quotes.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

using namespace home_classic;

TEST(HomeClassic, CountTextOfASectionCard)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    const QString word = QStringLiteral("Movies");
    // The rows check precedence: unavailable gives the bare word even with a count of 12, and an
    // unsynced count gets a plus and no thousands separator. With a count of 0, state 1 reads as
    // loading, while in state 2 the synced flag decides between "0 Movies" and the hint.
    const struct {
        bool unavailable;
        qint64 count;
        int state;
        bool synced;
        const char* text;
    } cases[] = {
        {true, 12, 2, true, "Movies"},      {false, 1250, 1, false, "+1250 Movies"},
        {false, 0, 1, false, "Loading..."}, {false, 0, 2, true, "0 Movies"},
        {false, 0, 2, false, "Tap to load your content"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countFor(en, c.unavailable, c.count, c.state, c.synced, word), QString::fromUtf8(c.text));
    EXPECT_EQ(fmtCount(0), QStringLiteral("0"));
    EXPECT_EQ(fmtCount(-3), QStringLiteral("0"));
}

TEST(HomeClassic, UpdatedAge)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
    // Ages are cut down to whole units: 90 minutes is "1h" and 25 hours is "1d". The -50 row puts
    // the update 50 s in the future, which still reads "now".
    const struct {
        qint64 secsAgo;
        const char* label;
    } cases[] = {{30, "now"}, {12 * 60, "12m"}, {90 * 60, "1h"}, {25 * 3600, "1d"}, {3 * 86400 + 5, "3d"}, {-50, "now"}};
    for (const auto& c : cases)
        EXPECT_EQ(updatedLabel(now.addSecs(-c.secsAgo), now), QString::fromLatin1(c.label)) << c.secsAgo;
}

TEST(HomeClassic, BannersAndTheirExclusions)
{
    BannerFacts error;
    error.hasError = true;
    const Banners b = bannersFor(error);
    EXPECT_TRUE(b.error);
    EXPECT_FALSE(b.emptyHint) << "the error banner excludes the empty hint";

    BannerFacts empty;
    EXPECT_EQ(bannersFor(empty), (Banners{false, false, false, true}));
    empty.cardsUnavailable = true;
    EXPECT_FALSE(bannersFor(empty).any());

    BannerFacts connecting;
    connecting.isFirstLoad = true;
    EXPECT_EQ(bannersFor(connecting), (Banners{true, false, false, false}));
    connecting.firstLoadRunning = true;
    connecting.providerExpired = true;
    EXPECT_FALSE(bannersFor(connecting).any()) << "a running first load hides them all";
    // isFirstLoad is still true here, so the last check also proves that an expired provider with
    // items raises the second flag without the first.
    connecting.firstLoadRunning = false;
    connecting.hasItems = true;
    EXPECT_EQ(bannersFor(connecting), (Banners{false, true, false, false}));
}

TEST(HomeClassic, SizesByWidth)
{
    EXPECT_TRUE(narrow(500));
    EXPECT_DOUBLE_EQ(cardHeight(narrow(500)), 150);
    EXPECT_DOUBLE_EQ(cardHeight(narrow(800)), 196);
    // value_or(0) makes a missing width fail the comparison instead of reading an empty optional.
    EXPECT_DOUBLE_EQ(catchupPairWidth(false, 1200).value_or(0), 312);
    EXPECT_FALSE(catchupPairWidth(false, 600).has_value());
    EXPECT_FALSE(catchupPairWidth(true, 1200).has_value());
    EXPECT_DOUBLE_EQ(guideBannerWidth(800), 280);
    EXPECT_DOUBLE_EQ(guideBannerWidth(2000), 380);
    EXPECT_EQ(topBarInsets(900, clockShown(900), true), (Insets{200, 200}));
    EXPECT_EQ(topBarInsets(700, clockShown(700), true), (Insets{58, 168}));
    EXPECT_EQ(topBarInsets(900, true, false), (Insets{168, 168}));
}

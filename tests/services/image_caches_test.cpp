// Poster URL sizing, size classes, cache choice, the image check of poster
// answers and the rewrite guard's patterns.
#include "core/build_settings.h"
#include "services/device_performance.h"
#include "services/image_caches.h"
#include "utils/clock.h"
#include "services/image_cache_sizes.h"
#include "services/poster_art.h"

#include <gtest/gtest.h>

namespace {

// Passed explicitly to posterUrlForWidthOnHost, so the table does not depend on the installed
// build settings.
const QString kHost = QStringLiteral("image.tmdb.org");

// One row of the rewrite table. For a URL that must stay, expected is the input itself, and name
// is printed when the row fails.
struct UrlCase {
    const char* name;
    QString url;
    QString wanted;
    bool allowCrop;
    QString expected;
};

} // namespace

// A URL is rewritten when its width is more than 15 % above the wanted one. For w342 the border is
// 393.3, so w500 shrinks. For w300 it is 345, so w342 stays, as the small saving is not worth
// another request.
TEST(PosterUrlForWidth, RewritesOnlyLargerServiceUrls)
{
    const QString base = QStringLiteral("https://image.tmdb.org/t/p/");
    // A crop segment is replaced when it is a portrait of ratio up to 1.6 and crops are allowed:
    // 450/300 = 1.5 and 800/500 = 1.6 pass, 810/500 = 1.62 and the landscape 282/500 do not.
    // Without a group after the height it is not read as a crop at all.
    const std::vector<UrlCase> cases = {
        {"original becomes the wanted width", base + "original/a.jpg", "w342", true, base + "w342/a.jpg"},
        {"same width stays", base + "w500/a.jpg", "w500", true, base + "w500/a.jpg"},
        {"more than 15 % larger is made smaller", base + "w500/a.jpg", "w342", true, base + "w342/a.jpg"},
        {"at most 15 % larger stays", base + "w342/a.jpg", "w300", true, base + "w342/a.jpg"},
        {"smaller is never enlarged", base + "w92/a.jpg", "w500", true, base + "w92/a.jpg"},
        {"portrait crop loses its token", base + "w300_and_h450_ab/a.jpg", "w185", true, base + "w185/a.jpg"},
        {"portrait crop kept without crop tokens", base + "w300_and_h450_ab/a.jpg", "w185", false, base + "w300_and_h450_ab/a.jpg"},
        {"landscape crop stays", base + "w500_and_h282_ab/a.jpg", "w185", true, base + "w500_and_h282_ab/a.jpg"},
        {"crop of ratio 1.6 is still a poster", base + "w500_and_h800_x_y2/a.jpg", "w185", true, base + "w185/a.jpg"},
        {"crop of ratio 1.62 stays", base + "w500_and_h810_x/a.jpg", "w185", true, base + "w500_and_h810_x/a.jpg"},
        {"crop token needs a group", base + "w500_and_h750/a.jpg", "w185", true, base + "w500_and_h750/a.jpg"},
        {"not an allowed width", base + "w500/a.jpg", "w200", true, base + "w500/a.jpg"},
        {"wanted size not of the w form", base + "w500/a.jpg", "342", true, base + "w500/a.jpg"},
        {"other host", "https://img.example/t/p/w500/a.jpg", "w185", true, "https://img.example/t/p/w500/a.jpg"},
        {"host with a longer name", "https://image.tmdb.org.evil/t/p/w500/a.jpg", "w185", true,
         "https://image.tmdb.org.evil/t/p/w500/a.jpg"},
        {"upper-case scheme", "HTTPS://image.tmdb.org/t/p/w500/a.jpg", "w185", true, "HTTPS://image.tmdb.org/t/p/w500/a.jpg"},
        {"upper-case host", "https://IMAGE.tmdb.org/t/p/w500/a.jpg", "w185", true, "https://IMAGE.tmdb.org/t/p/w500/a.jpg"},
        {"http with a port", "http://image.tmdb.org:8080/t/p/w780/a.jpg", "w154", true, "http://image.tmdb.org:8080/t/p/w154/a.jpg"},
        {"port of six digits", "http://image.tmdb.org:123456/t/p/w780/a.jpg", "w154", true,
         "http://image.tmdb.org:123456/t/p/w780/a.jpg"},
        {"five width digits", base + "w12800/a.jpg", "w154", true, base + "w12800/a.jpg"},
        {"segment without a following slash", base + "w500", "w154", true, base + "w500"},
        {"other image path", "https://image.tmdb.org/x/p/w500/a.jpg", "w154", true, "https://image.tmdb.org/x/p/w500/a.jpg"},
        {"blanks around are trimmed when rewritten", "  " + base + "w500/a.jpg?x=1 ", "w342", true, base + "w342/a.jpg?x=1"},
        {"blanks kept when not rewritten", "  https://img.example/a.jpg ", "w342", true, "  https://img.example/a.jpg "},
    };
    // Whatever does not match exactly comes back byte for byte, with its blanks and upper case.
    // That covers another host, a host that merely begins with the right name, an upper-case
    // scheme, a port of six digits and a width that is not on offer. A rewritten URL keeps its
    // port and its query.
    for (const UrlCase& c : cases)
        EXPECT_EQ(posterUrlForWidthOnHost(c.url, c.wanted, c.allowCrop, kHost), c.expected) << c.name;
}

TEST(PosterUrlForWidth, FollowsTheHostSettingAndTheTierHelpers)
{
    BuildSettings s = BuildSettings::defaults();
    // The setting holds the host alone. The port 18080 in the URL below does not stop the match.
    s.posterImageHost = QStringLiteral("127.0.0.1");
    BuildSettings::install(s);
    const QString url = QStringLiteral("http://127.0.0.1:18080/t/p/w600_and_h900_bestv2/5.jpg");
    EXPECT_EQ(posterUrlForWidth(url, QStringLiteral("w342")), QStringLiteral("http://127.0.0.1:18080/t/p/w342/5.jpg"));
    // Stills and heroes keep crops.
    EXPECT_EQ(stillImageUrl(url), url);
    // The width chosen for a hero is left open. The check asks just that a width has taken the
    // place of original.
    EXPECT_EQ(heroImageUrl(QStringLiteral("http://127.0.0.1/t/p/original/h.jpg")).contains(QLatin1String("/t/p/w")), true);
    // Settings are installed for the whole process, so the defaults must come back. The last check
    // uses this: the same URL is no longer on the poster host and passes unchanged.
    BuildSettings::install(BuildSettings::defaults());
    EXPECT_EQ(posterUrlForWidth(url, QStringLiteral("w342")), url);
}

// The first argument is the URL to be loaded, the second the one from the catalogue. Both are
// trimmed before they are compared, so blanks alone make no difference, and a blank catalogue URL
// gives no header at all.
TEST(PosterHeaders, CarryTheCatalogueUrlOnlyWhenItDiffers)
{
    const auto h = posterHeadersFor(QStringLiteral("https://a/t/p/w185/x.jpg"), QStringLiteral(" https://a/t/p/original/x.jpg "));
    ASSERT_TRUE(h.has_value());
    // The header carries the trimmed catalogue URL, not the text as it was passed.
    EXPECT_EQ(h->value(QString::fromLatin1(kPosterOriginalHeader)).toString(), QStringLiteral("https://a/t/p/original/x.jpg"));
    EXPECT_FALSE(posterHeadersFor(QStringLiteral(" https://a/x.jpg"), QStringLiteral("https://a/x.jpg  ")).has_value());
    EXPECT_FALSE(posterHeadersFor(QStringLiteral("https://a/x.jpg"), QStringLiteral("   ")).has_value());
}

TEST(PosterTier, SizingByTierMemoryAndViewWidth)
{
    struct Case {
        DeviceTier tier;
        int memMb;
        int width;
        PosterSizing expected;
    };
    // High and mid tiers ignore memory and width. On the low tier either value alone can make the
    // device weak: memory up to 1536 MB or a view narrower than 1700. Zero means not known and
    // never counts against the device, so 0 and 0 give low.
    const std::vector<Case> cases = {
        {DeviceTier::high, 512, 800, PosterSizing::high},
        {DeviceTier::mid, 512, 800, PosterSizing::mid},
        {DeviceTier::low, 2048, 1920, PosterSizing::low},
        {DeviceTier::low, 2048, 1600, PosterSizing::weak},
        {DeviceTier::low, 1536, 1920, PosterSizing::weak},
        {DeviceTier::low, 1537, 1920, PosterSizing::low},
        {DeviceTier::low, 0, 0, PosterSizing::low},     // nothing known
        {DeviceTier::low, 0, 1700, PosterSizing::low},  // 1700 is not below 1700
        {DeviceTier::low, 0, 1699, PosterSizing::weak},
    };
    // The numbers in the message identify a failing row, as these cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(PosterTier::sizingFor(c.tier, c.memMb, c.width), c.expected)
            << int(c.tier) << " " << c.memMb << " " << c.width;

    // Decode sizes and request widths follow the size class.
    EXPECT_EQ(ImageCacheSizes::posterMemWidthFor(PosterSizing::weak), 240);
    EXPECT_EQ(ImageCacheSizes::logoMemPxFor(PosterSizing::low), 128);
    EXPECT_EQ(ImageCacheSizes::logoMemPxFor(PosterSizing::high), 192);
    // Smooth scaling begins at the mid tier. Both low size classes are meant to save work, and low
    // is the upper one of them.
    EXPECT_FALSE(ImageCacheSizes::posterSmoothFor(PosterSizing::low));
    EXPECT_TRUE(ImageCacheSizes::posterSmoothFor(PosterSizing::mid));
    // The weaker the class, the smaller the picture that is requested, from w500 down to w185.
    EXPECT_EQ(tieredPosterWidth(PosterSizing::weak), QStringLiteral("w185"));
    EXPECT_EQ(tieredPosterWidth(PosterSizing::low), QStringLiteral("w342"));
    EXPECT_EQ(tieredPosterWidth(PosterSizing::high), QStringLiteral("w500"));
}

// Just series and movie have poster caches, and the type is compared without regard to case. Every
// other type in the table, the empty one included, goes to the logo cache.
TEST(ImageCacheChoice, ByItemType)
{
    const std::vector<std::pair<QString, ImageCacheKind>> cases = {
        {QStringLiteral("series"), ImageCacheKind::seriesPoster}, {QStringLiteral("movie"), ImageCacheKind::moviePoster},
        {QStringLiteral("Movie"), ImageCacheKind::moviePoster},   {QStringLiteral("live"), ImageCacheKind::logo},
        {QStringLiteral("radio"), ImageCacheKind::logo},          {QStringLiteral("catchup"), ImageCacheKind::logo},
        {QString(), ImageCacheKind::logo},
    };
    for (const auto& [type, kind] : cases)
        EXPECT_EQ(cacheForChannelType(type), kind) << type.toStdString();

    // Plain values are enough here, as the checks look at limits, key and age and not at folders.
    const ImageCacheDirs dirs{QStringLiteral("/info"), QStringLiteral("/files")};
    // The low tier keeps half as many movie posters as the mid tier, 3000 against 6000.
    EXPECT_EQ(ImageCaches::configFor(ImageCacheKind::moviePoster, DeviceTier::low, dirs).maxObjects, 3000);
    EXPECT_EQ(ImageCaches::configFor(ImageCacheKind::moviePoster, DeviceTier::mid, dirs).maxObjects, 6000);
    EXPECT_EQ(ImageCaches::configFor(ImageCacheKind::seriesPoster, DeviceTier::low, dirs).maxObjects, 2000);
    const DownloadCacheConfig logos = ImageCaches::configFor(ImageCacheKind::logo, DeviceTier::low, dirs);
    EXPECT_EQ(logos.key, QStringLiteral("olvoLogoCache"));
    EXPECT_EQ(logos.maxObjects, 20000);
    // Thirty days in milliseconds are 2,592,000,000, above the largest 32-bit int of
    // 2,147,483,647. The LL on the first factor keeps the product from overflowing.
    EXPECT_EQ(logos.stalePeriodMs, 30LL * 24 * 3600 * 1000);
}

TEST(PosterArt, PostersAreSizedAndLogosPassAsTheyAre)
{
    BuildSettings s = BuildSettings::defaults();
    // Puts the channel's URL on the poster host. On any other host it would not be resized and the
    // header with the original would not be needed.
    s.posterImageHost = QStringLiteral("img.example");
    BuildSettings::install(s);
    Channel movie;
    movie.type = QStringLiteral("movie");
    // The blanks check that trimming happens on both ways, for the resized URL and for the
    // original in the header.
    movie.logoUrl = QStringLiteral(" https://img.example/t/p/original/m.jpg ");
    const QString art = poster_art::channelArtUrl(movie);
    // Which width is taken depends on the size class of the device, so just the start of the URL
    // is fixed.
    EXPECT_TRUE(art.startsWith(QLatin1String("https://img.example/t/p/w"))) << art.toStdString();
    ASSERT_TRUE(poster_art::channelArtHeaders(movie).has_value());
    EXPECT_EQ(poster_art::channelArtHeaders(movie)->value(QString::fromLatin1(kPosterOriginalHeader)).toString(),
              QStringLiteral("https://img.example/t/p/original/m.jpg"));

    // The same URL under another type. A logo is trimmed but keeps its size, so what is loaded
    // equals the catalogue URL and there is no header to send.
    Channel live = movie;
    live.type = QStringLiteral("live");
    EXPECT_EQ(poster_art::channelArtUrl(live), QStringLiteral("https://img.example/t/p/original/m.jpg"));
    EXPECT_FALSE(poster_art::channelArtHeaders(live).has_value());
    EXPECT_FALSE(poster_art::channelThumbHeaders(live).has_value());

    // A channel without a picture gives an empty URL and no headers, rather than a header with an
    // empty value.
    Channel none;
    none.type = QStringLiteral("series");
    EXPECT_TRUE(poster_art::channelArtUrl(none).isEmpty());
    EXPECT_FALSE(poster_art::channelArtHeaders(none).has_value());
    // Puts the process-wide settings back for the tests that follow.
    BuildSettings::install(BuildSettings::defaults());
}

TEST(PosterAnswer, LooksLikeAnImage)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString ext;
        bool expected;
    };
    // An answer is refused for its extension first, in any case of letters, even if the bytes are
    // those of a picture. Then the first byte after leading blanks decides: markup or JSON is
    // refused, as is an answer that is empty or all blanks. Binary data passes without a check for
    // a known picture format.
    const std::vector<Case> cases = {
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), ".jpg", true},
        {"empty", QByteArray(), ".jpg", false},
        {"html extension", QByteArray("\xFF\xD8", 2), ".HTML", false},
        {"json extension", QByteArray("\x89PNG", 4), ".json", false},
        {"spaces then markup", "   <html>", ".jpg", false},
        {"json object", "{\"error\":1}", "", false},
        {"json array", "\n[1]", "", false},
        {"only blanks, short", QByteArray(16, ' '), ".jpg", false},
        {"17 blanks then markup", QByteArray(16, ' ') + "<", ".jpg", false},
        {"16 blanks then a picture byte", QByteArray(16, ' ') + "\x89", ".jpg", true},
        {"binary after blanks", QByteArray("  \x89PNG", 6), ".png", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeImage(c.bytes, c.ext), c.expected) << c.name;
}

TEST(PosterRewriteGuard, PatternsAndStrikes)
{
    struct Case {
        QString url;
        QString pattern;
    };
    // The pattern is the lower-case host, a bar and the path up to its last slash, so all files of
    // one folder and size share it. A URL without a path ends at the bar, and one that cannot be
    // parsed becomes a question mark.
    const std::vector<Case> cases = {
        {"https://Image.TMDB.org/t/p/w185/abc.jpg", "image.tmdb.org|/t/p/w185/"},
        {"https://image.tmdb.org/t/p/w185_and_h278_bestv2/abc.jpg", "image.tmdb.org|/t/p/w185_and_h278_bestv2/"},
        {"http://cdn.example/posters/2020/a.jpg", "cdn.example|/posters/2020/"},
        {"http://cdn.example", "cdn.example|"},
        {"http://exa mple.com/%zz", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosterRewriteGuard::patternOf(c.url), c.pattern) << c.url.toStdString();

    ManualClock clock;
    Clock::install(&clock);
    // The guard keeps its strikes for the whole process, so marks left by other tests are cleared
    // first.
    PosterRewriteGuard::reset();
    const QString a = QStringLiteral("https://image.tmdb.org/t/p/w185/a.jpg");
    const QString b = QStringLiteral("https://image.tmdb.org/t/p/w185/b.jpg");
    // A missing picture says nothing about the rewritten form of the URL. The codes 403, 400 and
    // 415 used below do count.
    PosterRewriteGuard::strike(a, 404); // does not count
    EXPECT_EQ(PosterRewriteGuard::patternCount(), 0);
    PosterRewriteGuard::strike(a, 403);
    clock.advance(29 * 60 * 1000);
    // The second strike comes from another file, but a and b share the pattern /t/p/w185/. Two
    // strikes do not block yet.
    PosterRewriteGuard::strike(b, 400);
    EXPECT_FALSE(PosterRewriteGuard::blocked(a));
    clock.advance(30 * 60 * 1000);
    // The third strike falls 59 minutes after the first and exactly 30 after the second. It still
    // counts, so the gap is measured from the latest strike and 30 minutes are within it.
    PosterRewriteGuard::strike(a, 415);
    EXPECT_TRUE(PosterRewriteGuard::blocked(b)); // the pattern, not the URL
    // One millisecond past 30 minutes the block is over. The pattern has left the map as well, so
    // later strikes begin at one.
    clock.advance(30 * 60 * 1000 + 1);
    EXPECT_FALSE(PosterRewriteGuard::blocked(a));
    EXPECT_EQ(PosterRewriteGuard::patternCount(), 0);
    // A gap of more than 30 minutes starts the count again.
    PosterRewriteGuard::strike(a, 403);
    // A repeated strike by the same URL counts too. That makes two, and without the gap that
    // follows the next one would block.
    PosterRewriteGuard::strike(a, 403);
    clock.advance(31 * 60 * 1000);
    PosterRewriteGuard::strike(a, 403);
    EXPECT_FALSE(PosterRewriteGuard::blocked(a));
    // More than 64 patterns: the map starts over.
    for (int i = 0; i < 64; ++i)
        PosterRewriteGuard::strike(QStringLiteral("http://h%1.example/p/x.jpg").arg(i), 403);
    // One pattern was there; the 64th new one finds 64 and clears the map.
    EXPECT_EQ(PosterRewriteGuard::patternCount(), 1);
    PosterRewriteGuard::reset();
    // The clock is a local variable, so it must be taken out before the test returns.
    Clock::install(nullptr);
}

// Random names from many blocks through every title rule: no rule fails,
// and the outputs keep their shape.
#include "services/title_split.h"
#include "services/adult_matcher.h"
#include "services/arabic_content.h"
#include "services/cloudsync/fav_match.h"
#include "services/cw/cw_identity.h"
#include "services/display_title.h"
#include "utils/search_keys.h"
#include "models/text_sanitizer.h"
#include "utils/collation_key.h"
#include "widgets/home_v2/home_v2_data.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Joins one to seven parts, since bounded() leaves out its upper end. On average one part in three
// is a fixed piece; the others are runs of one to seven characters drawn from a single pool.
QString randomName(QRandomGenerator& rng)
{
    // Each pair is a half-open range. The ASCII range is listed twice, which gives it two chances
    // in ten. The range from 0xD800 up to 0xE000 yields surrogates that are often unpaired, so the
    // rules also meet malformed UTF-16.
    static const char16_t pools[][2] = {{0x20, 0x7F}, {0x20, 0x7F}, {0x80, 0x250}, {0x600, 0x700}, {0x400, 0x460},
                                        {0x2000, 0x2070}, {0x2190, 0x2C00}, {0xD800, 0xE000}, {0xFE00, 0xFF70},
                                        {0x1D2C, 0x1DC0}};
    // Markers the rules look for, which random characters would rarely spell out by themselves.
    static const char* pieces[] = {"|AR| ", "UK: ", "[HD]", "(2019)", " S01E02", " S1 E?", " - ", "AR-KIDS | ",
                                   "(FR)", " 50 fps", "+", "xxx", " 18+", "[", "(", "|", ":"};
    QString s;
    const int parts = rng.bounded(1, 8);
    for (int p = 0; p < parts; ++p) {
        if (rng.bounded(3) == 0) {
            s += QString::fromUtf8(pieces[rng.bounded(int(std::size(pieces)))]);
            continue;
        }
        const auto& pool = pools[rng.bounded(int(std::size(pools)))];
        const int len = rng.bounded(1, 8);
        for (int i = 0; i < len; ++i)
            s.append(QChar(char16_t(rng.bounded(int(pool[0]), int(pool[1])))));
    }
    return s;
}

} // namespace

TEST(TitleRulesRobustness, RandomNamesKeepInvariants)
{
    // The fixed seed gives the same 4000 names on each run, so a failure can be repeated. A change
    // to the pools or pieces changes the whole sequence.
    QRandomGenerator rng(2024);
    for (int n = 0; n < 4000; ++n) {
        const QString name = randomName(rng);
        SCOPED_TRACE(name.toStdString());

        const QString clean = TextSanitizer::clean(name);
        // Cleaning must be idempotent: a second pass over cleaned text finds nothing more to
        // remove.
        ASSERT_EQ(TextSanitizer::clean(clean), clean);
        ASSERT_FALSE(clean.contains(u"  "));
        if (!clean.isEmpty()) {
            for (QChar edge : {clean.front(), clean.back()})
                ASSERT_TRUE(edge != u' ' && edge != u'|' && edge != u':');
        }

        const QString key = normalizeSearchKey(name);
        ASSERT_EQ(normalizeSearchKey(key), key);
        const QStringList tokens = searchTokens(name);
        ASSERT_LE(tokens.size(), 6);
        // Length is counted in code points, so a surrogate pair counts once.
        for (const QString& t : tokens)
            ASSERT_LE(t.toUcs4().size(), 64);
        // Where a result is dropped, as here, any answer will do; the call only has to return.
        isSearchQueryTooShort(name);

        ASSERT_FALSE(collationKeyFromNormalized(key, name).contains(u"  "));
        ArabicContent::isArabicName(name);
        ArabicContent::isArabicCategory(name);
        const QByteArray bytes = " " + key.toUtf8();
        keyBytesAreArabic(bytes, 0, bytes.size());
        AdultMatcher::isAdultName(name);
        AdultMatcher::isAdultCategory(name);

        const TitleInfo info = FavMatch::info(name);
        ASSERT_EQ(normalizeSearchKey(info.key), info.key);
        FavMatch::episodeOf(name);
        FavMatch::categoryKey(name);
        FavMatch::categoryLang(name);
        CwIdentity::parseEpisode(name);
        HomeV2Data::cleanTitle(name);
        HomeV2Data::stripQualifier(name);
        HomeV2Data::ownEpisodeTitle(name);

        splitTitleForRow(name, QStringLiteral("AR Movies"));
        splitLiveTitle(name, QStringLiteral("UK"));
        for (const char* kind : {"movie", "series", "live", "episode"}) {
            const DisplayParts p = DisplayTitle::of(name, QString::fromLatin1(kind), QStringLiteral("Show"));
            // A blank name may display as nothing. Any other name must leave some text for each
            // kind, even if it consists of separators alone.
            if (!name.trimmed().isEmpty()) {
                ASSERT_FALSE(p.name.isEmpty()) << kind;
            }
        }
    }
}

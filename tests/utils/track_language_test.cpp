#include "utils/audio_memory_policy.h"
#include "services/audio_title_key.h"
#include "utils/subtitle_policy.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

TEST(SubtitleLanguages, CanonicalCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en", "en"},  {"vie", "vie"}, {"en-US", "en"}, {"pt_BR", "pt"}, {"English", ""}, {" ENG ", "en"},
        {"fre", "fr"}, {"no", "nb"},   {"iw", "he"},    {"und", ""},     {"zxx", ""},     {"mul", ""},
        {"e", ""},     {"e1", ""},     {"", ""},        {"-en", ""},     {"de_AT-x", "de"},
    };
    for (const auto& [tag, want] : cases)
        EXPECT_EQ(SubtitleLanguages::canonical(QString::fromUtf8(tag)), QString::fromUtf8(want)) << tag;
}

TEST(SubtitleLanguages, AliasesFollowTableOrderAndStopAtThree)
{
    EXPECT_EQ(SubtitleLanguages::aliases("fr"), (QStringList{"fr", "fra", "fre"}));
    EXPECT_EQ(SubtitleLanguages::aliases("nb"), (QStringList{"nb", "nor", "nob"}));
    EXPECT_EQ(SubtitleLanguages::aliases("he"), (QStringList{"he", "heb"}));
    EXPECT_EQ(SubtitleLanguages::aliases("vie"), (QStringList{"vie"}));
    EXPECT_EQ(SubtitleLanguages::aliases("ger"), (QStringList{"de", "deu", "ger"}));
    EXPECT_TRUE(SubtitleLanguages::aliases("und").isEmpty());
}

TEST(SubtitleLanguages, Endonyms)
{
    EXPECT_EQ(SubtitleLanguages::endonym("ger"), QStringLiteral("Deutsch"));
    EXPECT_EQ(SubtitleLanguages::endonym("fr-CA"), QString::fromUtf8("Français"));
    EXPECT_EQ(SubtitleLanguages::endonym("ara"), QString::fromUtf8("العربية"));
    EXPECT_EQ(SubtitleLanguages::endonym("vie"), std::nullopt);
    EXPECT_EQ(SubtitleLanguages::endonym(""), std::nullopt);
}

TEST(AudioLanguages, FromTagAddsExtraCodes)
{
    EXPECT_EQ(AudioLanguages::fromTag("jap"), "ja");
    EXPECT_EQ(AudioLanguages::fromTag("geo"), "ka");
    EXPECT_EQ(AudioLanguages::fromTag("eng"), "en");
    EXPECT_EQ(AudioLanguages::fromTag("vie"), "vi");
    EXPECT_EQ(AudioLanguages::fromTag("xyz"), "xyz");
    EXPECT_EQ(AudioLanguages::fromTag("und"), "");
}

TEST(AudioLanguages, FromLabel)
{
    const std::pair<const char*, const char*> cases[] = {
        {"English", "en"},
        {"  Français 5.1 ", "fr"},
        {"English / Deutsch", ""},  // two languages
        {"English Dual", ""},       // mixed audio
        {"MULTI English", ""},
        {"FR AC3", "fr"},           // capital code as written
        {"fr ac3", ""},             // a lower-case two-letter code is no word of the table
        {"Fr stereo", ""},          // neither a word nor a capital code
        {"JP", "ja"},
        {"English (eng)", "en"},    // one language named twice
        {"日本語", "ja"},
        {"русский", "ru"},
        {"Stereo", ""},
        {"", ""},
    };
    for (const auto& [label, want] : cases)
        EXPECT_EQ(AudioLanguages::fromLabel(QString::fromUtf8(label)), QString::fromUtf8(want)) << label;
}

TEST(AudioLanguages, OfPrefersTheTag)
{
    EXPECT_EQ(AudioLanguages::of("English", "fre"), "fr");
    EXPECT_EQ(AudioLanguages::of("English", ""), "en");
    EXPECT_EQ(AudioLanguages::of("English", "und"), "en");
}

TEST(AudioLanguages, Commentary)
{
    const std::pair<const char*, bool> cases[] = {
        {"Director commentary", true}, {"Kommentar", true},  {"Audio Description", true}, {"English AD", true},
        {"DVS", true},                 {"Narration", true},  {"English", false},          {"Adventure", false},
        {"", false},                   {"Stereo AD-free", true},
    };
    for (const auto& [label, want] : cases)
        EXPECT_EQ(AudioLanguages::isCommentary(QString::fromUtf8(label)), want) << label;
}

TEST(AudioLanguages, LabelWordsAndKey)
{
    EXPECT_EQ(AudioLanguages::labelWords("  English -- 5.1 (AC3) "), "english 5 1 ac3");
    // 25 characters or more are cut to 24 and trailing blanks dropped.
    EXPECT_EQ(AudioLanguages::labelWords("abcdefghij abcdefghij abcdef"), "abcdefghij abcdefghij ab");
    EXPECT_EQ(AudioLanguages::labelWords("abcdefghij abcdefghijkl abc"), "abcdefghij abcdefghijkl");
    EXPECT_EQ(AudioLanguages::labelWords("--"), "");

    EXPECT_EQ(AudioLanguages::labelKey("--"), "");
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(QString::fromUtf8("lk|français 5 1").toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    EXPECT_EQ(AudioLanguages::labelKey(QString::fromUtf8("Français 5.1")), expected);
    // Same wording, other punctuation and case: the same key.
    EXPECT_EQ(AudioLanguages::labelKey(QString::fromUtf8("FRANÇAIS (5-1)")), expected);
    EXPECT_NE(AudioLanguages::labelKey("French Stereo"), AudioLanguages::labelKey("French 5.1"));
    EXPECT_TRUE(AudioLanguages::isLabelKey(expected));
    EXPECT_FALSE(AudioLanguages::isLabelKey("ABCDEF12"));
    EXPECT_FALSE(AudioLanguages::isLabelKey("abcdef1"));
}

TEST(AudioTitleKey, FilmsAndSeries)
{
    const auto e1 = AudioTitleKey::of("Sample Show S01 E01", "series");
    const auto e2 = AudioTitleKey::of("Sample Show S02 E05", "series");
    ASSERT_TRUE(e1);
    EXPECT_TRUE(e1->startsWith("s|"));
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(AudioTitleKey::of("Sample Show", "series"), std::nullopt);
    EXPECT_EQ(AudioTitleKey::of("Sample Film", "live"), std::nullopt);

    const auto film = AudioTitleKey::of("Sample Film (2019)", "movie");
    ASSERT_TRUE(film);
    EXPECT_TRUE(film->startsWith("m|"));
    EXPECT_TRUE(film->endsWith("|2019"));
    EXPECT_NE(film, AudioTitleKey::of("Sample Film (2020)", "movie"));

    const auto longKey = AudioTitleKey::of(QString(200, u'a'), "movie");
    ASSERT_TRUE(longKey);
    EXPECT_EQ(longKey->size(), AudioTitleKey::kMaxLength);
}

} // namespace

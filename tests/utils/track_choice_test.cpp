#include "utils/audio_memory_policy.h"
#include "utils/compat_audio_policy.h"
#include "utils/compat_subtitle_policy.h"

#include <gtest/gtest.h>

namespace {

using A = CompatAudioTrack;
using S = CompatSubTrack;

CompatAudioDecision sel(const char* id) { return {CompatAudioKind::select, QString::fromLatin1(id)}; }
const CompatAudioDecision keepA{};

// The film of the fixture media: the shape that makes each rule matter.
const QList<A> film{
    {"1", "eng", "English", true, 2},
    {"2", "fra", "Stereo", false, 2},
    {"3", "fra", "Surround 5.1", false, 6},
    {"4", "eng", "Director commentary", false, 2},
    {"5", "", "English / Deutsch", false, 2},
};

TEST(CompatAudioPolicy, Decide)
{
    const QString surroundKey = AudioLanguages::labelKey("Surround 5.1");
    const QString englishKey = AudioLanguages::labelKey("English");
    struct Case {
        const char* name;
        QList<A> tracks;
        std::optional<AudioMemo> memo;
        QString pick;
        CompatAudioDecision want;
    };
    const Case cases[] = {
        {"one track", {film[0]}, AudioMemo{"fr", ""}, "", keepA},
        {"no memo", film, std::nullopt, "", keepA},
        {"memo without language", film, AudioMemo{"", surroundKey}, "", keepA},
        {"french memo: the french track with most channels", film, AudioMemo{"fr", ""}, "", sel("3")},
        {"french stereo memo picks that variant", film, AudioMemo{"fr", AudioLanguages::labelKey("Stereo")}, "", sel("2")},
        {"same language as default is kept", film, AudioMemo{"en", ""}, "", keepA},
        {"same language but another variant is named", {film[0], {"6", "eng", "English 5.1", false, 6}},
         AudioMemo{"en", AudioLanguages::labelKey("English 5.1")}, "", sel("6")},
        {"variant key names the default itself", film, AudioMemo{"en", englishKey}, "", keepA},
        {"no track of that language", film, AudioMemo{"it", ""}, "", keepA},
        {"pick wins over memo", film, AudioMemo{"fr", ""}, "3", sel("3")},
        {"pick of the default keeps", film, AudioMemo{"fr", ""}, "1", keepA},
        {"pick no longer listed is ignored", film, AudioMemo{"fr", ""}, "9", sel("3")},
        {"commentary default does not block the memo",
         {{"1", "eng", "Commentary", true, 2}, {"2", "eng", "English", false, 2}}, AudioMemo{"en", ""}, "", sel("2")},
        {"without default flags the first track is predicted",
         {{"1", "fra", "", false, 2}, {"2", "eng", "", false, 2}}, AudioMemo{"fr", ""}, "", keepA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompatAudioPolicy::decide(c.tracks, c.memo, c.pick), c.want) << c.name;
}

TEST(CompatAudioPolicy, BestForMemoScores)
{
    const AudioMemo fr{"fr", AudioLanguages::labelKey("nothing like it")};
    // Default flag first, then channels, then list order.
    EXPECT_EQ(CompatAudioPolicy::bestForMemo({{"a", "fr", "", false, 6}, {"b", "fr", "", true, 2}}, fr)->id, "b");
    EXPECT_EQ(CompatAudioPolicy::bestForMemo({{"a", "fr", "", false, 2}, {"b", "fr", "", false, 6}}, fr)->id, "b");
    EXPECT_EQ(CompatAudioPolicy::bestForMemo({{"a", "fr", "", false, 2}, {"b", "fr", "", false, 2}}, fr)->id, "a");
    // Language from the label when untagged; commentary never.
    EXPECT_EQ(CompatAudioPolicy::bestForMemo({{"a", "", "French commentary", true, 2}, {"b", "", "French", false, 2}}, fr)->id,
              "b");
    EXPECT_EQ(CompatAudioPolicy::bestForMemo({{"a", "", "French Dual", false, 2}}, fr), std::nullopt);
}

TEST(CompatAudioPolicy, MemoOf)
{
    EXPECT_EQ(CompatAudioPolicy::memoOf(film[2]), (AudioMemo{"fr", AudioLanguages::labelKey("Surround 5.1")}));
    EXPECT_EQ(CompatAudioPolicy::memoOf(film[3]), std::nullopt); // commentary
    EXPECT_EQ(CompatAudioPolicy::memoOf(film[4]), std::nullopt); // two languages
    EXPECT_EQ(CompatAudioPolicy::memoOf({"7", "", "", false, 0}), std::nullopt);
    EXPECT_EQ(CompatAudioPolicy::predictedDefault({}), std::nullopt);
}

TEST(CompatSubtitlePolicy, Decide)
{
    const S en{"1", "eng", "", false, false, "subrip"};
    const S fr{"2", "fre", "", false, false, "subrip"};
    const S frDefault{"3", "fr", "", true, false, "ass"};
    const S frForced{"4", "fra", "Forced", true, false, "subrip"};
    const S frPgs{"5", "fra", "", true, false, " HDMV_PGS_SUBTITLE "};
    const S frImage{"6", "fra", "", true, true, ""};
    const S unknown{"7", "", "", false, false, "subrip"};
    const S de{"8", "ger", "", false, false, "subrip"};
    const CompatSubDecision keep{};
    const CompatSubDecision off{CompatSubKind::off, {}};
    auto sel = [](const S& t) { return CompatSubDecision{CompatSubKind::select, t.id}; };

    struct Case {
        const char* name;
        QList<S> tracks;
        bool turnedOff;
        QString pick;
        QString remembered;
        CompatSubDecision want;
    };
    const Case cases[] = {
        {"no tracks", {}, true, "", "fr", keep},
        {"french chosen", {en, fr}, false, "", "fr", sel(fr)},
        {"one track is enough", {fr}, false, "", "fr", sel(fr)},
        {"only other languages: off", {en, de}, false, "", "fr", off},
        {"an unknown track may be french: keep", {en, unknown}, false, "", "fr", keep},
        {"default flag wins among french", {fr, frDefault}, false, "", "fr", sel(frDefault)},
        {"first french without default flags", {fr, S{"9", "fra", "", false, false, ""}}, false, "", "fr", sel(fr)},
        {"forced, bitmap codec and image never chosen", {en, frForced, frPgs, frImage}, false, "", "fr", off},
        {"turned off wins", {en, fr}, true, "2", "fr", off},
        {"pick wins over memory", {en, fr}, false, "1", "fr", sel(en)},
        {"pick no longer listed is ignored", {en, fr}, false, "42", "fr", sel(fr)},
        {"nothing remembered", {en, fr}, false, "", "", keep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompatSubtitlePolicy::decide(c.tracks, c.turnedOff, c.pick, c.remembered), c.want) << c.name;
}

} // namespace

/*
 * Pins down the texts that the localization accessors build from their arguments, in two passes.
 * The first runs a table of calls, most of them in English, and compares each result with a
 * complete expected string. The second goes through the supported languages and checks only what
 * must hold whatever the wording: padding, signs, line order, and inserted values left intact. A
 * wording change in English therefore shows up in the table, while a translation that breaks a
 * placeholder shows up in the loop.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// One table row: a language, a call on that language's texts, and the exact result. Rows are told
// apart in test names only by their index, so inserting one in the middle renumbers those after
// it.
struct AccessorCase {
    const char* lang;
    // A plain function pointer, so a row's lambda must capture nothing; its arguments are written
    // inside the call. This lets accessors with different parameter lists share one table.
    QString (*make)(const AppLocalizations&);
    // UTF-16 and zero-terminated, since the test converts it without passing a length.
    const char16_t* expected;
};

// Holds no state of its own; each case builds the localization it needs, so rows cannot affect one
// another.
class L10nAccessors : public ::testing::TestWithParam<AccessorCase> {};

TEST_P(L10nAccessors, FormatsItsArguments)
{
    const auto& c = GetParam();
    // The localization is a temporary that lives until the comparison's full expression ends; the
    // accessor returns its QString by value, so nothing refers back to it.
    EXPECT_EQ(c.make(AppLocalizations::forLanguageCode(QString::fromLatin1(c.lang))), QString::fromUtf16(c.expected));
}

// Several rows come in groups that fix an edge: minutes are padded but hours are not (1 and 0 give
// "1h 00m left"), a shift has a plus sign only above zero ("+2 h", "0 h", "-3 h"), and a clock
// offset loses its sign, so -3 and 3 both read "Off by 3 min". The overloads taking strings keep
// them as given: season "01" stays "S01", and an unknown device limit can be "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, L10nAccessors,
    ::testing::Values(
        AccessorCase{"en", [](const AppLocalizations& l) { return l.loadDownloadingPct(u"Movies"_qs, 42, u"3.0"_qs, u"12.5"_qs); },
                     u"Loading your Movies… 2/2 — 42% (3.0 / 12.5 MB)"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.loadPreparingPct(u"Series"_qs, 100); }, u"Preparing Series… 100%"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.cloudSyncDeviceDefaultTv(u"A1B2"_qs); }, u"Android TV A1B2"},
        AccessorCase{"de", [](const AppLocalizations& l) { return l.cloudSyncDeviceDefaultPhone(u"A1B2"_qs); }, u"Android-Gerät A1B2"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.resumedFromAt(u"1:02:03"_qs); }, u"Resumed from 1:02:03"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.vodSeekBack(30); }, u"Rewind 30 seconds"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.vodSeekForward(10); }, u"Forward 10 seconds"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.audioTrackName(2); }, u"Audio 2"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.subtitleTrackName(1); }, u"Subtitles 1"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.homeMinLeft(2); }, u"2 min left"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.homeHrMinLeft(1, 0); }, u"1h 00m left"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.homeHrMinLeft(2, 5); }, u"2h 05m left"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.homeHrMinLeft(3, 45); }, u"3h 45m left"},
        AccessorCase{"de", [](const AppLocalizations& l) { return l.homeSeasonEpisode(2, 7); }, u"S2 F7"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.homeSeasonEpisode(u"01"_qs, u"3"_qs); }, u"S01 E3"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.libraryShowing(20, 31); }, u"Showing 20 of 31 favorites"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.favSimilarConfirmBody(u"الرسالة"_qs); },
                     u"This saved title looks like \"\u2068الرسالة\u2069\" in this playlist. Use it instead?"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.loadBusyOther(u"Movies"_qs, u"Series"_qs); },
                     u"Movies is still preparing.\nSeries stays paused until it finishes — come back after, or wait here."},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.episodeShort(12); }, u"E12"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.guideDownloadingPct(7, u"1.5"_qs, u"20.0"_qs); },
                     u"Downloading the TV Guide… 7% (1.5 / 20.0 MB)"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.guideSearchCapped(50, 812); },
                     u"Showing the first 50 of 812 channels. Type more to narrow down."},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.catchupShiftValue(2); }, u"+2 h"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.catchupShiftValue(0); }, u"0 h"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.catchupShiftValue(-3); }, u"-3 h"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.catchupDaysBadge(7); }, u"7d"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.subTimeLeftHours(5, 7); }, u"5h 07m left"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.subTimeLeftMinutes(9); }, u"9m left"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.subDevices(2, u"?"_qs); }, u"2 / ? devices"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.subDevices(0, 3); }, u"0 / 3 devices"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.settingsPlaylistsCount(3, 10); }, u"3 of 10"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.settingsPlaylistWebHint(u"my.example.org"_qs); },
                     u"Opens my.example.org in your browser, where you can add or change your playlist."},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.pinTryAgainInSeconds(25); }, u"Try again in 25 s"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.connClockOff(-3); }, u"Off by 3 min"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.connClockOff(3); }, u"Off by 3 min"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.connMs(140); }, u"140 ms"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.cloudSyncStatusSynced(l.csJustNow()); }, u"Synced just now"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.cloudSyncLastSeen(l.csHoursAgo(1)); }, u"Last seen 1 h ago"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.csMinutesAgo(59); }, u"59 min ago"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.csDaysAgo(1); }, u"1 d ago"},
        AccessorCase{"en", [](const AppLocalizations& l) { return l.quickPairExpiresIn(u"4:05"_qs); }, u"Expires in 4:05"}));

// A plain test beside the parameterized suite: the table's cases run under the prefix "Cases/", so
// the filter "L10nAccessors.*" selects only this one.
TEST(L10nAccessors, SameShapeInEveryLanguage)
{
    // Follows the supported list, so a language added there is checked without an edit here.
    for (const QString& code : AppLocalizations::supportedLanguageCodes()) {
        const auto l = AppLocalizations::forLanguageCode(code);
        // Streamed into each check, because the same line runs for every language and would not
        // otherwise tell which one failed.
        const std::string c = code.toStdString();
        // The header comes first, then one space and the number.
        EXPECT_EQ(l.audioTrackName(2), l.vodAudioHeader() + u" 2"_qs) << c;
        // Compared with the language's own header instead of a fixed word, so a translation may
        // change the header only together with the numbered name.
        EXPECT_EQ(l.subtitleTrackName(3), l.vodSubtitlesHeader() + u" 3"_qs) << c;
        // The device id goes in as it is.
        EXPECT_TRUE(l.cloudSyncDeviceDefaultTv(u"Z9Q1"_qs).contains(u"Z9Q1"_qs)) << c;
        EXPECT_TRUE(l.cloudSyncDeviceDefaultPhone(u"Z9Q1"_qs).contains(u"Z9Q1"_qs)) << c;
        // Two lines: the running section in the first, the opened one in the second.
        const QStringList lines = l.loadBusyOther(u"RUN"_qs, u"OPEN"_qs).split(u'\n');
        // Must stop the test here, as the next lines index both entries; the remaining languages
        // are then not checked.
        ASSERT_EQ(lines.size(), 2) << c;
        EXPECT_TRUE(lines[0].contains(u"RUN"_qs)) << c;
        // Together with the check above it catches swapped placeholders: the first argument
        // belongs to the first line, the second to the last.
        EXPECT_TRUE(lines[1].contains(u"OPEN"_qs)) << c;
        // Minutes padded, percentages right before the sign, sizes as given.
        EXPECT_TRUE(l.homeHrMinLeft(2, 5).contains(u"05"_qs)) << c;
        // The hour is 5, so "07" can come only from padded minutes.
        EXPECT_TRUE(l.subTimeLeftHours(5, 7).contains(u"07"_qs)) << c;
        // A translation that puts a space before the sign, as in "42 %", fails here.
        EXPECT_TRUE(l.loadDownloadingPct(u"N"_qs, 42, u"3.0"_qs, u"12.5"_qs).contains(u"42%"_qs)) << c;
        // The plus has to be written out, since a plain number conversion gives just "2".
        EXPECT_TRUE(l.catchupShiftValue(2).contains(u"+2"_qs)) << c;
        // Only this accessor isolates the inserted title.
        EXPECT_TRUE(l.favSimilarConfirmBody(u"T"_qs).contains(u"\u2068T\u2069"_qs)) << c;
        // U+2068 opens a directional isolate, which keeps a right-to-left title from reordering
        // the text around it; here the title goes in without one.
        EXPECT_FALSE(l.playlistSwitched(u"T"_qs).contains(QChar(0x2068))) << c;
        // The loading-panel texts end in the ellipsis character.
        EXPECT_TRUE(l.loadGeneric(u"N"_qs).endsWith(QChar(0x2026))) << c;
    }
    // Three ASCII full stops, unlike the single U+2026 character checked in the loop, so the two
    // endings are not interchangeable.
    EXPECT_EQ(AppLocalizations::forLanguageCode(u"en"_qs).loadingEllipsis(), u"Loading..."_qs);
}

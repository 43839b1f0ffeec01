/*
 * Checks how a raw name and its kind are split into display parts, and how those parts are joined
 * back into lines. A table covers the splitting rules; separate tests cover a known series name,
 * the caller's label maker, kind names and right-to-left order. title() keeps its answers in a
 * memo that outlives a single test, so the memo test counts up from whatever size it finds.
 */
#include "services/display_title.h"
#include "support/drawn_text.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// Sits in the global namespace because gtest finds it by argument-dependent lookup, and QString
// lives there.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }
// A null pointer stands for an absent part, so the table can tell no value from an empty one.
std::optional<QString> o(const char* utf8) { return utf8 ? std::optional<QString>(s(utf8)) : std::nullopt; }

// raw and kind go into the splitter; the other fields are the parts expected back. Those from
// episodeTitle on may be null.
struct Case {
    const char* raw;
    const char* kind;
    const char* name;
    const char* episodeTitle;
    const char* episodeLabel;
    const char* year;
    const char* qualifier;
    const char* tag;
};
} // namespace

TEST(DisplayTitle, PartsByTable)
{
    // Rows come in contrasting groups. "FR:" is taken off as a tag but "XX:" stays in the name,
    // and "FR: ..." stays whole. "HD" goes from "Film HD" yet remains when it is the entire name.
    // Live and radio names keep prefix and year. "S01E03" loses its zeros to give "S1 E3", and
    // "E?" leaves the season alone, "S2".
    const Case cases[] = {
        {"FR: Some Film (2019) [FHD]", "movie", "Some Film", nullptr, nullptr, "2019", nullptr, "FR"},
        {"UK | FR: Some Film (2019) [FHD]", "movie", "Some Film", nullptr, nullptr, "2019", nullptr, "UK FR"},
        {"XX: Name", "movie", "XX: Name", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"FR: ...", "movie", "FR: ...", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"HD", "movie", "HD", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Film HD", "movie", "Film", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Film - 1080p (2010) (US)", "movie", "Film", nullptr, nullptr, "2010", "US", nullptr},
        {"Film (US) [4K] (1999)", "catchup", "Film", nullptr, nullptr, "1999", "US", nullptr},
        {"UK | News 24", "live", "UK | News 24", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"UK | News 24 (2019)", "radio", "UK | News 24 (2019)", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Show S2 E5 - Pilot", "series", "Show", "Pilot", "S2 E5", nullptr, nullptr, nullptr},
        {"Show S2 E? - Pilot", "episode", "Show", "Pilot", "S2", nullptr, nullptr, nullptr},
        {"EN: Show (2015) S01E03 Show - The End", "series", "Show", "The End", "S1 E3", "2015", nullptr, "EN"},
        {"Show S1E1 Show", "series", "Show", nullptr, "S1 E1", nullptr, nullptr, nullptr},
        {"Not an episode (2001)", "series", "Not an episode", nullptr, nullptr, "2001", nullptr, nullptr},
        {"  \t ", "movie", "", nullptr, nullptr, nullptr, nullptr, nullptr},
        {" ::| ", "movie", "::|", nullptr, nullptr, nullptr, nullptr, nullptr},
        {" \u2605\u2605 ", "movie", "\u2605\u2605", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // EXPECT lets the remaining rows run after a failure, and the raw text in the message names
    // the row.
    for (const auto& c : cases) {
        const DisplayParts p = DisplayTitle::of(s(c.raw), s(c.kind));
        EXPECT_EQ(p.name, s(c.name)) << c.raw;
        EXPECT_EQ(p.episodeTitle, o(c.episodeTitle)) << c.raw;
        EXPECT_EQ(p.episodeLabel, o(c.episodeLabel)) << c.raw;
        EXPECT_EQ(p.year, o(c.year)) << c.raw;
        EXPECT_EQ(p.qualifier, o(c.qualifier)) << c.raw;
        EXPECT_EQ(p.tag, o(c.tag)) << c.raw;
    }
}

TEST(DisplayTitle, SeriesNameAndLabelMaker)
{
    // An episode's own title repeating the series name before a separator.
    const DisplayParts p = DisplayTitle::of("Show - Pilot", "episode", QString("Show"));
    EXPECT_EQ(p.name, "Show");
    EXPECT_EQ(p.episodeTitle, QString("Pilot"));
    EXPECT_FALSE(p.episodeLabel.has_value());
    // Only the series name: dropped.
    EXPECT_FALSE(DisplayTitle::of("Show", "episode", QString("Show")).episodeTitle.has_value());
    // The label maker is used for numbered episodes.
    const auto label = [](int se, int ep) { return QStringLiteral("Season %1, Ep. %2").arg(se).arg(ep); };
    EXPECT_EQ(DisplayTitle::of("Show S1E12", "series", std::nullopt, label).episodeLabel, QString("Season 1, Ep. 12"));
    // With "E?" there is no episode number to pass on, so the plain "S1" comes back and not the
    // maker's "Season 1" wording.
    EXPECT_EQ(DisplayTitle::of("Show S1 E?", "series", std::nullopt, label).episodeLabel, QString("S1"));
}

TEST(DisplayTitle, LinesAndKinds)
{
    const DisplayParts movie = DisplayTitle::of("Name (2019)", "movie");
    EXPECT_EQ(movie.lineWithYear(), "Name (2019)");
    EXPECT_EQ(movie.line(), "Name");
    const DisplayParts ep = DisplayTitle::of("Name S1E2 Title (2019)", "series");
    EXPECT_EQ(ep.lineWithYear(), s("Name · S1 E2 · Title (2019)"));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(movie.toPhoneParts(), (PhoneTitleParts{"Name", std::nullopt, "2019", std::nullopt}));

    EXPECT_EQ(DisplayTitle::kindOf(u"SERIES"), DisplayKind::series);
    EXPECT_EQ(DisplayTitle::kindOf(u"episode"), DisplayKind::episode);
    // Case is ignored and radio counts as live. Unknown or empty kinds fall back to movie, so
    // their names do get split.
    EXPECT_EQ(DisplayTitle::kindOf(u"Radio"), DisplayKind::live);
    EXPECT_EQ(DisplayTitle::kindOf(u"live"), DisplayKind::live);
    EXPECT_EQ(DisplayTitle::kindOf(u"catchup"), DisplayKind::movie);
    EXPECT_EQ(DisplayTitle::kindOf(u""), DisplayKind::movie);
}

// An Arabic interface's season label after a Latin name: the name stays at
// the reading side (the right), the label follows it; a name with its year
// and a single part are left as they are.
TEST(DisplayTitle, AReadingLineKeepsItsPartsInOrderInEitherDirection)
{
    const auto arabic = [](int se, int ep) { return QString::fromUtf8("م%1 ح%2").arg(se).arg(ep); };
    const DisplayParts ep = DisplayTitle::of("Show S1E2", "series", std::nullopt, arabic);
    const QString rtl = ep.readingLine(true);
    // The positions are searched for because the line may hold invisible direction marks that
    // shift them.
    const int name = int(rtl.indexOf(u'S'));
    const int label = int(rtl.indexOf(QString::fromUtf8("م")));
    ASSERT_GE(name, 0);
    ASSERT_GT(label, name);
    // A larger x is further right, so the name is drawn to the right of the label although it
    // comes first in the string.
    EXPECT_GT(olvotest::drawnX(rtl, name, Qt::LayoutDirectionAuto), olvotest::drawnX(rtl, label, Qt::LayoutDirectionAuto));
    const QString ltr = ep.readingLine(false);
    EXPECT_LT(olvotest::drawnX(ltr, int(ltr.indexOf(u'S')), Qt::LayoutDirectionAuto),
              olvotest::drawnX(ltr, int(ltr.indexOf(QString::fromUtf8("م"))), Qt::LayoutDirectionAuto));
    // What a person reads is the plain line.
    QString seen = rtl;
    seen.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{2066}-\\x{2069}]")));
    EXPECT_EQ(seen, ep.lineWithYear());

    // Compared without stripping marks, so these lines must come back with nothing added.
    EXPECT_EQ(DisplayTitle::of("Heat (1995)", "movie").readingLine(true), "Heat (1995)");
    EXPECT_EQ(DisplayTitle::of("Heat", "movie").readingLine(true), "Heat");
}

TEST(DisplayTitle, TitleMemoHoldsAtMost256)
{
    EXPECT_EQ(DisplayTitle::title("FR: Film (2019)", "movie"), "Film");
    // The same text under another kind needs its own answer, so a memo looked up by text alone
    // would wrongly return "Film" here.
    EXPECT_EQ(DisplayTitle::title("FR: Film (2019)", "live"), "FR: Film (2019)");
    // Runs on the memo's size, not a fixed count, since the lines above and other tests may
    // already have added entries.
    for (int i = 0; DisplayTitle::_memoSize() < 256; ++i)
        DisplayTitle::title(QStringLiteral("Film %1").arg(i), "movie");
    EXPECT_EQ(DisplayTitle::_memoSize(), 256);
    DisplayTitle::title("One more", "movie");
    // The entry that would be number 257 empties the memo first, leaving just itself.
    EXPECT_EQ(DisplayTitle::_memoSize(), 1);
}

TEST(DisplayTitle, SurvivesHostileInput)
{
    QString longName;
    // The pattern has 25 characters, so i % 25 repeats it 400 times without reaching the
    // terminating zero.
    for (int i = 0; i < 10000; ++i)
        longName.append(QChar(char16_t("AR | (2019) S1E2 - [HD] :"[i % 25])));
    // A high surrogate with no partner ends the text in malformed UTF-16.
    longName.append(QChar(0xDBFF));
    for (const char* kind : {"movie", "series", "live"})
        EXPECT_FALSE(DisplayTitle::of(longName, kind).name.isEmpty());
    // Text made only of direction marks comes back as it was, unlike plain white space, which
    // gives an empty name.
    EXPECT_EQ(DisplayTitle::of(s("\u200F\u200E"), "movie").name, s("\u200F\u200E"));
}

/*
 * Pins how raw feed titles become display text, through three static calls on HomeV2Data. The
 * tests walk tables of input and expected output, convert both from UTF-8 and print the raw input
 * on a mismatch, so one failing row does not hide the rows after it.
 */
#include "widgets/home_v2/home_v2_data.h"

#include <gtest/gtest.h>

// gtest finds this overload by argument-dependent lookup on QString, so it has to stay in the
// global namespace and out of the unnamed one.
void PrintTo(const QString& v, std::ostream* os) { *os << '"' << v.toStdString() << '"'; }

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }
struct Case {
    const char* in;
    const char* out;
};
} // namespace

TEST(HomeV2DataTitles, CleanTitleDropsFeedTags)
{
    // A tag goes only when it is an upper-case known code followed by a spaced dash: "TV", "OK",
    // "us" and "US -CNN" stay. A region suffix may follow the code, but "US-EASTERN" is too long
    // for one. "US - " has no title after the tag, so it is merely trimmed.
    const Case cases[] = {
        {"US - CNN News", "CNN News"}, {"US-EAST - CNN", "CNN"}, {"TV - Show", "TV - Show"},
        {"OK - Computer", "OK - Computer"}, {"US - ", "US -"}, {"USA - News", "USA - News"},
        {"US-EASTERN - CNN", "US-EASTERN - CNN"}, {"us - cnn", "us - cnn"}, {"| UK - BBC |", "BBC"},
        {"US -CNN", "US -CNN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeV2Data::cleanTitle(s(c.in)), s(c.out)) << c.in;
}

TEST(HomeV2DataTitles, StripQualifierRemovesKnownCodes)
{
    // Known codes go wherever they stand, so "(FR) (ZZ) (UK)" keeps its middle part. "(FR)" alone
    // stays, as the title would otherwise be empty.
    const Case cases[] = {
        {"Film (US)", "Film"}, {"Film (ZZ)", "Film (ZZ)"}, {"Film (TV)", "Film (TV)"},
        {"Film (FR) (ZZ) (UK)", "Film (ZZ)"}, {"Film", "Film"}, {"(FR)", "(FR)"},
        {"A  (b)   c", "A (b) c"}, {"Film(DE)", "Film"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeV2Data::stripQualifier(s(c.in)), s(c.out)) << c.in;
}

TEST(HomeV2DataTitles, OwnEpisodeTitleAfterLastMarker)
{
    // No marker returns the whole name, while a marker with nothing after it returns an empty
    // string. Callers can tell the two apart. Five episode digits do not count as a marker.
    const Case cases[] = {
        {"Show S01E02 - Pilot", "Pilot"}, {"Show s1 e2: Pilot", "Pilot"}, {"Show S1E1 S1E2 | Finale", "Finale"},
        {"No marker here", "No marker here"}, {"Show S01E02", ""}, {"Show S1E12345 x", "Show S1E12345 x"},
        {"Show S2E3 \u2014 \u00B7 Title", "Title"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeV2Data::ownEpisodeTitle(s(c.in)), s(c.out)) << c.in;
}

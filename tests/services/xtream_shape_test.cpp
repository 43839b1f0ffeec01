/*
 * Checks how series episodes in differently shaped JSON are grouped into seasons, how a value
 * becomes a map and which year is read from a film title. Episode results are flattened to one
 * line of text, so that a table row can state them and a mismatch is readable.
 */
#include "services/xtream_shape.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QJsonValue json(const char* text)
{
    // Text that does not parse ends as an empty object, so a typo in a case behaves like "{}".
    const QJsonDocument d = QJsonDocument::fromJson(text);
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}
// "season:count,season:count"
QString shape(const QList<QPair<QString, QList<QJsonObject>>>& seasons)
{
    QStringList parts;
    for (const auto& s : seasons)
        parts << s.first + ":" + QString::number(s.second.size());
    return parts.join(',');
}
}

TEST(XtreamShape, NormalizeSeriesEpisodes)
{
    // Object keys sort as numbers, 2 before 10. In a list of lists the position names the season,
    // and the skipped text still uses up number 2. In a flat list an episode without a season
    // joins "1", and seasons keep the order of first appearance.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"1":[{"id":1},{"id":2}],"2":[{"id":3}]})", "1:2,2:1"},
        {R"({"10":[{"id":1}],"2":[{"id":3}]})", "2:1,10:1"},
        {R"({"1":{"a":{"id":1},"b":{"id":2},"c":5}})", "1:2"},
        {R"([[{"id":1}],"skip",[{"id":2},{"id":3}]])", "1:1,3:2"},
        {R"([{"id":1,"season":"2"},{"id":2,"season":" 1 "},{"id":3},{"id":4,"season":2}])", "2:2,1:2"},
        {R"([1,2])", ""},
        {R"({})", ""},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(shape(xtream_shape::normalizeSeriesEpisodes(json(in))), QString(want)) << in;
    EXPECT_EQ(shape(xtream_shape::normalizeSeriesEpisodes(QJsonValue("text"))), "");
    EXPECT_TRUE(xtream_shape::asStringMap(QJsonValue(3)).isEmpty());
    EXPECT_EQ(xtream_shape::asStringMap(json(R"({"a":1})")).value("a").toInt(), 1);
}

TEST(XtreamShape, VodYearFromTitle)
{
    // The first bracketed year wins; 1899 is too early.
    const std::pair<QString, QString> cases[] = {{"The Matrix (1999)", "1999"}, {"Dune (2021) (1984)", "2021"},
                                                 {"Blade Runner 2049", ""},    {"Old (1899)", ""},
                                                 {"(2010", ""},                {"", ""}};
    for (const auto& [in, want] : cases)
        EXPECT_EQ(vodYearFromTitle(in), want) << in.toStdString();
}

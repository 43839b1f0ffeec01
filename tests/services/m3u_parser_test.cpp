/*
 * Feeds playlist text to the M3U parser and compares the entries, header values and skip counters
 * that come out. The table of short playlists runs twice, once through parseM3u and once through
 * M3uParser::feed and finish, and expectEntries judges both results. Two more tests cover header
 * and entry attributes, bad UTF-8 and the line cap. The last one reads a corpus folder from disk
 * and weighs the parsed entries against the raw count of "#EXTINF" in each playlist, so it needs
 * no expected list.
 */
#include "services/m3u_parser.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// One expected entry. Logo and tvgId default to empty, so a case that leaves them out still checks
// that the parser reports none; QString compares null and empty as equal.
struct Want {
    QString name;
    QString url;
    QString group;
    QString logo = {};
    QString tvgId = {};
};

void expectEntries(const M3uPlaylist& p, const std::vector<Want>& want, const char* label)
{
    // A wrong count leaves this helper before want[i] could be read past its end. In gtest a fatal
    // check returns only from the function it stands in, so the calling test goes on to its next
    // case.
    ASSERT_EQ(p.size(), int(want.size())) << label;
    for (int i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p.text(i, M3uField::Name), want[i].name) << label << " #" << i;
        EXPECT_EQ(p.text(i, M3uField::Url), want[i].url) << label << " #" << i;
        EXPECT_EQ(p.text(i, M3uField::Group), want[i].group) << label << " #" << i;
        EXPECT_EQ(p.text(i, M3uField::Logo), want[i].logo) << label << " #" << i;
        EXPECT_EQ(p.text(i, M3uField::TvgId), want[i].tvgId) << label << " #" << i;
    }
}

} // namespace

TEST(M3uParser, MessyFormsOfRealPlaylists)
{
    struct Case {
        const char* label;
        QByteArray text;
        std::vector<Want> want;
    };
    const QByteArray url = "http://host.example/live/u/p/1.ts";
    // Titles and attributes share one line, so several cases pin where one ends: text after the
    // first comma is read as attributes when it has the form tvg-logo="...", yet "E=mc2, the film"
    // stays a whole title. An address with no EXTINF is named by its last path part without the
    // query, here news.m3u8.
    const std::vector<Case> cases = {
        {"bom and crlf", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 group-title=\"News\",One\r\n" + url + "\r\n",
         {{"One", url, "News"}}},
        {"no header", "#EXTINF:-1,One\n" + url + "\n", {{"One", url, ""}}},
        {"cr only", "#EXTM3U\r#EXTINF:-1,One\r" + url + "\r", {{"One", url, ""}}},
        {"space after colon and positive duration",
         "#EXTINF: -1 tvg-id=\"a\",One\n" + url + "\n#EXTINF:300,Two\n" + url + "\n",
         {{"One", url, "", "", "a"}, {"Two", url, ""}}},
        {"unquoted and single-quoted values",
         "#EXTINF:-1 tvg-id=abc group-title='Kids' tvg-logo=http://l/x.png,One\n" + url + "\n",
         {{"One", url, "Kids", "http://l/x.png", "abc"}}},
        {"comma inside quoted group, commas in title",
         "#EXTINF:-1 group-title=\"News, World\",Hello, World, Again\n" + url + "\n",
         {{"Hello, World, Again", url, "News, World"}}},
        {"quotes inside the title", "#EXTINF:-1,The \"Best\" Channel\n" + url + "\n", {{"The \"Best\" Channel", url, ""}}},
        {"extgrp", "#EXTINF:-1,One\n#EXTGRP:Sports\n" + url + "\n", {{"One", url, "Sports"}}},
        {"directives and a blank line between extinf and url",
         "#EXTINF:-1,One\n#EXTVLCOPT:http-user-agent=x\n#KODIPROP:inputstream=y\n\n" + url + "\n",
         {{"One", url, ""}}},
        {"url without extinf", "#EXTM3U\nhttp://host.example/streams/news.m3u8?token=1\n",
         {{"news.m3u8", "http://host.example/streams/news.m3u8?token=1", ""}}},
        {"extinf without url at the end", "#EXTINF:-1,One\n" + url + "\n#EXTINF:-1,Dangling\n", {{"One", url, ""}}},
        {"title empty takes tvg-name", "#EXTINF:-1 tvg-name=\"From Attr\",\n" + url + "\n", {{"From Attr", url, ""}}},
        {"invalid and non-network urls skipped",
         "#EXTINF:-1,Bad\nfile:///etc/passwd\n#EXTINF:-1,Short\nhttp://a.b\n#EXTINF:-1,Space\nhttp://host/a b.ts\n"
         "#EXTINF:-1,Good\n" + url + "\n",
         {{"Good", url, ""}}},
        {"separator entries are kept", "#EXTINF:-1,##### SPORTS #####\n" + url + "\n", {{"##### SPORTS #####", url, ""}}},
        {"rtmp and rtsp", "#EXTINF:-1,R\nrtmp://host.example/app/x\n#EXTINF:-1,S\nrtsp://host.example/cam\n",
         {{"R", "rtmp://host.example/app/x", ""}, {"S", "rtsp://host.example/cam", ""}}},
        {"attributes after the first comma",
         "#EXTINF:-1, tvg-logo=\"http://l/x.png\" group-title=\"News\",Name\n" + url + "\n",
         {{"Name", url, "News", "http://l/x.png"}}},
        {"attributes after the first comma, a name with commas",
         "#EXTINF:-1, tvg-id=\"a\" group-title='Docs',Planet Earth, Part 2\n" + url + "\n",
         {{"Planet Earth, Part 2", url, "Docs", "", "a"}}},
        {"attributes and no comma",
         "#EXTINF:-1 tvg-id=\"b\" tvg-logo=\"http://l/y.png\" group-title=\"Kids\"  Cartoon Time \n" + url + "\n",
         {{"Cartoon Time", url, "Kids", "http://l/y.png", "b"}}},
        {"attributes, no comma and no name", "#EXTINF:-1 tvg-name=\"Sky News\" group-title=\"News\"\n" + url + "\n",
         {{"Sky News", url, "News"}}},
        {"a title that only looks like an attribute", "#EXTINF:-1,E=mc2, the film\n" + url + "\n",
         {{"E=mc2, the film", url, ""}}},
    };
    for (const Case& c : cases) {
        const M3uPlaylist whole = parseM3u(c.text);
        expectEntries(whole, c.want, c.label);
        // The same bytes fed one at a time give the same result.
        M3uParser p;
        // Chunk borders now fall inside the byte order mark, between CR and LF and within quoted
        // values, so the parser has to carry its state from one feed to the next.
        for (char ch : c.text)
            p.feed(QByteArrayView(&ch, 1));
        const M3uPlaylist fed = p.finish();
        expectEntries(fed, c.want, c.label);
        // Want holds neither of these two results, so they are compared between the two ways of
        // parsing.
        EXPECT_EQ(fed.hadHeader, whole.hadHeader) << c.label;
        EXPECT_EQ(fed.skippedInvalidUrl, whole.skippedInvalidUrl) << c.label;
    }
}

TEST(M3uParser, HeaderGuideUrlAttributesAndCounts)
{
    const QByteArray text =
        "#EXTM3U url-tvg=\"http://g.example/one.xml.gz,http://g.example/two.xml\" refresh=\"3600\"\n"
        "#EXTINF:-1 tvg-chno=\"12\" tvg-program=\"Morning\" catchup-days=\"7\" radio=\"true\",Radio One\n"
        "http://host.example/radio/1.mp3\n"
        "#EXTINF:-1 tvg-chno=\"x\" tvg-rec=\"900\",Two\n"
        "http://host.example/live/u/p/2.ts\n"
        "#EXTINF:-1,NoUrl\n"
        "#EXTINF:-1,Three\n"
        "ftp://nope/3\n";
    const M3uPlaylist p = parseM3u(text);
    EXPECT_TRUE(p.hadHeader);
    // The header lists two guides separated by a comma; the first is taken.
    EXPECT_EQ(p.epgUrl, "http://g.example/one.xml.gz");
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p.records[0].tvgChno, 12);
    EXPECT_EQ(p.text(0, M3uField::TvgProgram), "Morning");
    EXPECT_EQ(p.records[0].catchupDays, 7);
    EXPECT_TRUE(p.records[0].radioMark);
    // A channel number that is not a number, here "x", gives -1.
    EXPECT_EQ(p.records[1].tvgChno, -1);
    // tvg-rec fills the same field as catchup-days, and its 900 comes out as 365.
    EXPECT_EQ(p.records[1].catchupDays, 365);
    EXPECT_FALSE(p.records[1].radioMark);
    // "NoUrl" is followed by another EXTINF instead of an address, so it counts here. "Three" has
    // an address, but an ftp one, and counts as invalid instead.
    EXPECT_EQ(p.skippedWithoutUrl, 1);
    EXPECT_EQ(p.skippedInvalidUrl, 1);
    EXPECT_EQ(parseM3u("#EXTM3U x-tvg-url=\"http://g/x.xml\"\n").epgUrl, "http://g/x.xml");
}

TEST(M3uParser, InvalidUtf8AndOverlongLines)
{
    QByteArray text = "#EXTINF:-1 group-title=\"Caf\xE9\",Bad \xFF\xFE Name\nhttp://host.example/live/1.ts\n";
    // A 1 MB title line: cut to the cap, counted, entry kept.
    text += "#EXTINF:-1," + QByteArray(1 << 20, 'x') + "\nhttp://host.example/live/2.ts\n";
    const M3uPlaylist p = parseM3u(text);
    ASSERT_EQ(p.size(), 2);
    // Each undecodable byte becomes one U+FFFD, so the two bytes FF FE give two of them and the
    // rest of the title survives.
    EXPECT_EQ(p.text(0, M3uField::Name), QString::fromUtf8("Bad \xEF\xBF\xBD\xEF\xBF\xBD Name"));
    EXPECT_TRUE(p.text(0, M3uField::Group).contains(QChar(0xFFFD)));
    EXPECT_EQ(p.overlongLines, 1);
    EXPECT_LE(p.text(1, M3uField::Name).size(), kM3uLineCap);
    // One capped title plus the few short strings fit below two caps, so the cut part of the
    // 1,048,576 letter title is not kept in the arena.
    EXPECT_LT(p.arena.size(), 2 * kM3uLineCap);
}

TEST(M3uParser, RealPublicPlaylistsParse)
{
    const QString dir = olvotest::sourcePath("../shared/corpus/m3u");
    QDir d(dir);
    if (!d.exists())
        GTEST_SKIP() << "corpus folder absent";
    int files = 0;
    for (const QString& name : d.entryList({"*.m3u", "*.m3u8"}, QDir::Files)) {
        QFile f(d.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Addresses without an EXTINF make entries too, so a playlist can hold more entries than
        // this count; the qMax below allows for that. With 100 marks, 90 parsed, 6 invalid and 4
        // without an address add up to 100.
        const int extinf = int(bytes.count("#EXTINF"));
        bool ok = false;
        const M3uPlaylist p = parseM3uFile(d.filePath(name), &ok);
        ASSERT_TRUE(ok) << name.toStdString();
        ++files;
        // Every entry is accounted for: parsed, or skipped for a reason.
        EXPECT_EQ(p.size() + p.skippedInvalidUrl + p.skippedWithoutUrl, qMax(extinf, p.size()))
            << name.toStdString();
        // In a short playlist a few bad entries would upset the ratio. From 50 marks on, four
        // fifths must parse: 50 * 8 / 10 asks for 40.
        if (extinf >= 50) {
            EXPECT_GE(p.size(), extinf * 8 / 10) << name.toStdString();
        }
        for (int i = 0; i < p.size(); ++i)
            ASSERT_TRUE(isNetworkStreamUrl(p.bytes(i, M3uField::Url))) << name.toStdString();
    }
    // A folder that exists but holds no playlist fails here instead of passing with nothing
    // checked.
    EXPECT_GT(files, 0);
}

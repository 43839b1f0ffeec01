// The live list of a downloaded answer: the row scan gives what the whole
// document gives, for every shape and odd value, and the channels it makes.
#include "services/xtream_catalog.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The login is picked to need care in a URL: the base ends in a slash, the user name holds a space
// and the password a slash and a question mark.
const XtreamCredentials kCreds{QStringLiteral("http://panel.example:8080/"), QStringLiteral("us er"),
                               QStringLiteral("p/ss?")};

// Names exist for 7 and 8 only, so a row with category "99" has an id that finds no group.
QHash<QString, QString> categories()
{
    return {{QStringLiteral("7"), QStringLiteral("News")}, {QStringLiteral("8"), QStringLiteral("Radio")}};
}

// The document's way, as the loader read answers before the scan.
std::optional<XtreamLiveLists> fromDocument(const QByteArray& text)
{
    QByteArray bytes = text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Text that does not parse gives no result at all. An empty array parses, so it goes on to the
    // conversion instead.
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray items;
    if (doc.isArray()) {
        // An array is searched for channels first, and only when that finds none is it taken as
        // the rows itself. An object has no such second try.
        items = XtreamClient::_extractChannelsFrom(doc.array());
        if (items.isEmpty())
            items = doc.array();
    } else {
        items = XtreamClient::_extractChannelsFrom(doc.object());
    }
    return xtreamLiveToChannels(items, categories(), kCreds);
}

class XtreamLiveList : public ::testing::Test {
protected:
    // Both ways use the same categories and login, so a difference between their results comes
    // from how the text is read. Each call overwrites the same file, which lets one test go
    // through many texts.
    std::optional<XtreamLiveLists> fromFile(const QByteArray& text)
    {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("live.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        // Closing writes out what QFile still buffers; without it the reader, which opens the path
        // on its own, could meet a shortened file.
        f.close();
        return xtreamLiveFromFile(path, categories(), kCreds);
    }
    olvotest::TempDir dir;
};

} // namespace

TEST_F(XtreamLiveList, ScanMatchesTheDocumentOnEveryShape)
{
    // The raw literals pass backslash escapes to the JSON reader as written. The broken UTF-8
    // therefore sits in an ordinary literal between two raw ones: 0xC3 opens a two-byte character
    // and 0x28 cannot continue it.
    const char* const cases[] = {
        // numbers and strings, trimmed; categories by number or text; radio;
        // archive days clamped; a channel number that is not a number
        R"([{"num":3,"name":" News One ","stream_type":"live","stream_id":101,"stream_icon":"http://l/1.png",
             "epg_channel_id":"one.tv","category_id":7,"tv_archive":1,"tv_archive_duration":"400"},
            {"num":"x","name":"Radio","stream_type":"radio_streams","stream_id":" 102 ","category_id":"8",
             "tv_archive":"1","tv_archive_duration":5},
            {"num":-4,"name":"Lost","stream_id":"103","category_id":"99","tv_archive":0}])",
        // a usable direct source, an unusable one, ids that need encoding
        R"([{"name":"D","stream_id":"a b/c","direct_source":"https://cdn.example/live/1.m3u8"},
            {"name":"E","stream_id":"caf\u00e9","direct_source":"  "},{"name":"F","stream_id":"x~y-z.1_2"}])",
        // nulls, booleans, missing members, duplicate keys (the later wins)
        R"([{"name":"A","stream_id":true},{"name":null,"stream_id":2},{"name":"B","stream_id":3,"stream_id":null},
            {"name":"C","name":"C2","stream_id":4,"stream_icon":false,"epg_channel_id":"e","epg_channel_id":"f"},
            {"stream_id":5}])",
        // escapes and raw UTF-8, nested values in members nobody reads
        R"([{"name":"Tab\tquote\" \ud83d\ude00 \u0627","stream_id":6,"extra":{"a":[1,{"b":null}]},"tags":[]},
            {"name":"قناة","stream_id":7,"e":[true,false,null,1.5e3]}])",
        // values the scan leaves to the document
        R"([{"name":"Big","stream_id":12345678901234567}])",
        R"([{"name":"Frac","stream_id":8,"num":1.5}])",
        R"([{"name":"Neg","stream_id":-9}])",
        R"([{"name":{"first":"x"},"stream_id":10}])",
        R"([{"name":"Bad utf8 )" "\xC3\x28" R"(","stream_id":11}])",
        // other shapes
        "\xEF\xBB\xBF[{\"stream_id\":12,\"name\":\"Bom\"}]",
        R"({"data":[{"stream_id":13,"name":"Wrapped"}]})",
        R"([{"x":1},{"stream_id":14,"name":"Second"}])",
        R"([[{"stream_id":15,"name":"Nested"}]])",
        R"([{"stream_id":16,"name":"First"},"text",3])",
        "[]",
        "[   ]",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const std::optional<XtreamLiveLists> want = fromDocument(text);
        const std::optional<XtreamLiveLists> got = fromFile(text);
        // Refusing the text on both sides counts as agreement. The assertion also guards the
        // dereferences below: once it holds, an empty `got` means an empty `want`.
        ASSERT_EQ(got.has_value(), want.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->live, want->live);
        EXPECT_EQ(got->radios, want->radios);
    }
    // Many rows over several reads of the file.
    QByteArray many = "[";
    // The comma goes before each row but the first, as JSON allows none after the last. A row
    // takes about 60 bytes, so the text comes to roughly 1.2 MB.
    for (int i = 0; i < 20000; ++i)
        many += (i ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) +
                R"(,"name":"Channel )" + QByteArray::number(i) + R"(","category_id":"7"})";
    many += "]";
    const std::optional<XtreamLiveLists> got = fromFile(many);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->live, fromDocument(many)->live);
    // The fixed count keeps the two ways from passing by agreeing on a list that is too short.
    EXPECT_EQ(got->live.size(), 20000);
}

// Compares with written-out values rather than with the document's way, so a mistake shared by
// both ways shows here.
TEST_F(XtreamLiveList, ChannelsCarryTheMembersAndTheLoginsURL)
{
    const std::optional<XtreamLiveLists> got = fromFile(
        R"([{"num":3,"name":" News One ","stream_id":101,"stream_icon":"http://l/1.png","epg_channel_id":"one.tv",
             "category_id":7,"tv_archive":1,"tv_archive_duration":"400"},
            {"name":"Radio","stream_type":"radio_streams","stream_id":"a b","category_id":"99"}])");
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->live.size(), 1);
    ASSERT_EQ(got->radios.size(), 1);
    const Channel& c = got->live[0];
    EXPECT_EQ(c.id, "101");
    EXPECT_EQ(c.name, "News One");
    // The base's closing slash is not doubled, and the password's "/" and "?" become %2F and %3F,
    // so that it stays one path segment.
    EXPECT_EQ(c.streamUrl, "http://panel.example:8080/live/us%20er/p%2Fss%3F/101.ts");
    EXPECT_EQ(c.logoUrl, QStringLiteral("http://l/1.png"));
    EXPECT_EQ(c.tvgId, QStringLiteral("one.tv"));
    EXPECT_EQ(c.tvgChno, 3);
    EXPECT_EQ(c.groupTitle, "News");
    // The duration arrives as the text "400", is read as a number and is cut to the limit of 365
    // days.
    EXPECT_EQ(c.catchupDays, 365);
    EXPECT_EQ(c.type, "live");
    const Channel& r = got->radios[0];
    // A radio row still gets a URL of the "live" kind; just its type and list differ.
    EXPECT_EQ(r.streamUrl, XtreamClient::buildStreamUrl(kCreds.baseUrl, "ts", kCreds.password, "a b", "live", kCreds.username));
    EXPECT_EQ(r.groupTitle, Channel::kUncategorized);
    EXPECT_EQ(r.type, "radio");
}

TEST_F(XtreamLiveList, UnreadableOrBrokenAnswersGiveNothing)
{
    // An empty file, a row cut short, a web page, and a complete array with text after it. In the
    // last one the row itself is readable, yet the tail voids the whole answer instead of leaving
    // a partial list.
    for (const char* text : {"", "[{\"stream_id\":1,\"name\":\"Cut", "<html>busy</html>", "[{\"stream_id\":1,\"name\":\"A\"}] tail"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fromFile(text).has_value());
    }
    EXPECT_FALSE(xtreamLiveFromFile(QDir(dir.path()).filePath("missing.json"), categories(), kCreds).has_value());
}

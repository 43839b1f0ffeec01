#include "utils/ordered_json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

TEST(OrderedJson, WritesAndReadsInOrder)
{
    const orderedjson::Members m{{"z", 1}, {"a", QString::fromUtf8("\xC3\xA9\"\\\n")}, {"m", QJsonArray{1, "x", QJsonValue()}}};
    const QByteArray text = orderedjson::writeObject(m);
    EXPECT_EQ(text, QByteArray("{\"z\":1,\"a\":\"\xC3\xA9\\\"\\\\\\n\",\"m\":[1,\"x\",null]}"));
    const auto r = orderedjson::readObject(text);
    ASSERT_TRUE(r.valid && r.isObject);
    EXPECT_EQ(r.members, m);
    EXPECT_EQ(r.rawValues, (QList<QByteArray>{"1", "\"\xC3\xA9\\\"\\\\\\n\"", "[1,\"x\",null]"}));

    // Every control character is escaped; plain runs around them are kept.
    QByteArray esc;
    orderedjson::appendString(esc, QString::fromLatin1("a\bb\fc\td\re\x01" "f\x1f"));
    EXPECT_EQ(esc, QByteArray(R"("a\bb\fc\td\re\u0001f\u001f")"));

    // Escaped keys, nested values, white space and a key written twice.
    const auto d = orderedjson::readObject(R"( { "b\u00e9" : {"x":[1,2]} , "k":1, "a":2.5, "k":3 } )");
    ASSERT_TRUE(d.isObject);
    ASSERT_EQ(d.members.size(), 3);
    EXPECT_EQ(d.members[0].first, QString::fromUtf8("b\xC3\xA9"));
    EXPECT_EQ(d.members[1].first, "k");
    EXPECT_EQ(d.rawValues[1], "3");
    EXPECT_EQ(d.members[1].second.toInt(), 3);
    EXPECT_EQ(d.members[2].first, "a");
    EXPECT_FALSE(orderedjson::isIntegerText(d.rawValues[2]));
    EXPECT_TRUE(orderedjson::isIntegerText("-12"));

    EXPECT_FALSE(orderedjson::readObject("{\"a\":").valid);
    const auto arr = orderedjson::readObject("[1]");
    EXPECT_TRUE(arr.valid);
    EXPECT_FALSE(arr.isObject);
}

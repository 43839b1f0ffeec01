#include "models/text_sanitizer.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* label;
    QString in;
    QString out;
};

QString u32(std::initializer_list<char32_t> cps)
{
    QString s;
    for (char32_t c : cps)
        s.append(QString::fromUcs4(&c, 1));
    return s;
}

} // namespace

TEST(TextSanitizer, CleansByTable)
{
    const QString flag = u32({0x1F1F8, 0x1F1E6}); // two regional indicators
    const QString arabic = QString::fromUtf8("قناة");
    const Case cases[] = {
        {"double space", "Foo  Bar", "Foo Bar"},
        {"edge separators", "| Foo :", "Foo"},
        {"only separators", "::|", ""},
        {"tab and no-break space only", QString::fromUtf8("\t\u00A0"), ""},
        {"tab between words leaves no space", "Foo\tBar", "FooBar"},
        {"dropped mark between spaces collapses", QString::fromUtf8("Foo \u200B Bar"), "Foo Bar"},
        {"flag and arabic kept", flag + " " + arabic, flag + " " + arabic},
        {"zwj and variation selector dropped",
         u32({0x1F468, 0x200D, 0x1F469}) + u32({0x2764, 0xFE0F}) + "x", u32({0x1F468, 0x1F469}) + "x"},
        {"C1 control and soft hyphen dropped", QString::fromUtf8("A\u0085B\u00ADC"), "ABC"},
        {"latin signs from the degree sign kept", QString::fromUtf8("20\u00B0C caf\u00E9"),
         QString::fromUtf8("20\u00B0C caf\u00E9")},
        {"direction marks dropped", QString::fromUtf8("\u200FHello\u200E"), "Hello"},
        {"lone surrogates dropped", QString(QChar(0xD800)) + "a" + QString(QChar(0xDC00)), "a"},
        {"other scripts dropped", QString::fromUtf8("Devanagari \u0915\u0916 end"), "Devanagari end"},
        {"leading run mixes separators", " :| : Name |", "Name"},
        {"cjk and thai kept", QString::fromUtf8("\u4E2D\u6587 \u0E44\u0E17\u0E22"),
         QString::fromUtf8("\u4E2D\u6587 \u0E44\u0E17\u0E22")},
        {"newline dropped", "Line1\nLine2", "Line1Line2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextSanitizer::clean(c.in), c.out) << c.label;
}

TEST(TextSanitizer, NothingAndEmptyGiveEmptyText)
{
    EXPECT_TRUE(TextSanitizer::clean(QString()).isEmpty());
    EXPECT_FALSE(TextSanitizer::clean(QString()).isNull());
    EXPECT_TRUE(TextSanitizer::clean(QString("")).isEmpty());
}

TEST(TextSanitizer, CleanAsciiNameIsReturnedWithoutCopy)
{
    const QString name = QStringLiteral("BBC One HD").toLower() + "x"; // heap string
    const QString out = TextSanitizer::clean(name);
    EXPECT_EQ(out, name);
    EXPECT_EQ(out.constData(), name.constData());
}

TEST(TextSanitizer, SurvivesHostileInput)
{
    QString longName;
    for (int i = 0; i < 10000; ++i)
        longName.append(QChar(char16_t(i % 3 == 0 ? 0xD83D : (i % 3 == 1 ? u' ' : u'a'))));
    const QString out = TextSanitizer::clean(longName);
    EXPECT_FALSE(out.contains(u"  "));
    EXPECT_FALSE(out.startsWith(u' '));
    EXPECT_FALSE(out.endsWith(u' '));
    for (QChar c : out)
        EXPECT_FALSE(c.isSurrogate());
}

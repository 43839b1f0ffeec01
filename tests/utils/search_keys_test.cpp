#include "utils/search_keys.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
QString u(const char16_t* s) { return QString::fromUtf16(s); }
}

TEST(SearchKeys, FoldsNames)
{
    struct Case {
        QString in;
        QString key;
    };
    const Case cases[] = {
        {"Café Noir", "cafe noir"},
        {"CAFE-NOIR", "cafe noir"},
        {"Rock'n'Roll", "rocknroll"},
        {u(u"l'\u00e9t\u00e9"), "lete"},
        {u(u"\u2026Hello\u2026World"), "hello world"},
        {"  --  ", ""},
        {"", ""},
        {u(u"Stra\u00dfe"), u(u"stra\u00dfe")},
        {u(u"\u00c6sir \u00d8ster"), u(u"\u00e6sir \u00f8ster")},
        {u(u"\u0141\u00f3d\u017a \u0130stanbul"), "lodz istanbul"},
        {u(u"\u0132ssel \u0152uvre"), u(u"\u0133ssel \u0153uvre")},
        {u(u"\u01c4"), u(u"\u01c6")},           // lower-cased, not split into letters
        {u(u"\u212a"), "k"},                    // Kelvin sign folds again to k
        {u(u"\u212b"), "a"},                    // Angstrom sign -> å -> a
        {u(u"Ne\u0301e"), "nee"},               // combining acute dropped
        {u(u"it\u02bcs \u2019quoted\u2019"), "its quoted"},
        {u(u"5\u00d73 \u00bd"), "5 3"},         // multiplication sign, vulgar fraction
        {u(u"\u041c\u0410\u0422\u0420\u0418\u0426\u0410"), u(u"\u043c\u0430\u0442\u0440\u0438\u0446\u0430")},
        {u(u"\u0645\u064f\u0633\u064e\u0644\u0652\u0633\u064e\u0644"), u(u"\u0645\u0633\u0644\u0633\u0644")},
        {u(u"\u0623\u062d\u0645\u062f \u0625\u0633\u0644\u0627\u0645 \u0622\u0645\u0646\u0629 \u0671"), u(u"\u0627\u062d\u0645\u062f \u0627\u0633\u0644\u0627\u0645 \u0627\u0645\u0646\u0647 \u0627")},
        {u(u"\u0645\u0635\u0637\u0641\u0649 \u0661\u0662\u06f3"), u(u"\u0645\u0635\u0637\u0641\u064a 123")},
        {u(u"\u0642\u0640\u0640\u0646\u0627\u0629\u060c\u0627\u0644\u0639\u0631\u0628"), u(u"\u0642\u0646\u0627\u0647 \u0627\u0644\u0639\u0631\u0628")},
        {QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b"), u(u"a\ufffdb")}, // lone surrogate
        {u(u"\U0001D400x"), u(u"\U0001D400x")}, // supplementary letter kept
        {"Tab\tNew\nLine", "tab new line"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeSearchKey(c.in), c.key) << c.in.toStdString();
        EXPECT_EQ(normalizeSearchKeyFast(c.in), c.key) << c.in.toStdString();
    }
}

TEST(SearchKeys, TokensAndTooShort)
{
    EXPECT_EQ(searchTokens(u"one two three four five six seven eight"),
              QStringList({"one", "two", "three", "four", "five", "six"}));
    EXPECT_EQ(searchTokens(u"news NEWS news sport"), QStringList({"news", "sport"}));
    EXPECT_EQ(searchTokens(QString(70, 'x')), QStringList({QString(64, 'x')}));
    EXPECT_TRUE(searchTokens(u"...").isEmpty());
    // A long word of supplementary characters is cut by code points.
    QString wide;
    for (int i = 0; i < 70; ++i)
        wide += u(u"\U0001D400");
    const QStringList t = searchTokens(wide);
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.first().size(), 128);

    EXPECT_TRUE(isSearchQueryTooShort(u"a"));
    EXPECT_TRUE(isSearchQueryTooShort(u" a  "));
    EXPECT_TRUE(isSearchQueryTooShort(u""));
    EXPECT_TRUE(isSearchQueryTooShort(u"!!"));
    EXPECT_FALSE(isSearchQueryTooShort(u"ab"));
    EXPECT_FALSE(isSearchQueryTooShort(u"a b"));
    EXPECT_FALSE(isSearchQueryTooShort(u(u"\u4e2d")));
    EXPECT_TRUE(isSearchQueryTooShort(u(u"\u0645")));
}

TEST(SearchKeys, FastPathMatchesGeneralOnMixedText)
{
    // Random text drawn from ASCII, Latin-1, Latin Extended-A, Arabic,
    // Cyrillic, punctuation blocks, surrogates and CJK: both paths agree.
    const char16_t pools[][2] = {{0x20, 0x7F}, {0x80, 0x100}, {0x100, 0x180}, {0x600, 0x700},
                                 {0x400, 0x460}, {0x2000, 0x2070}, {0xD800, 0xE000}, {0x4E00, 0x4E40}};
    QRandomGenerator rng(42);
    QString buf;
    for (int n = 0; n < 20000; ++n) {
        QString s;
        const int len = rng.bounded(1, 24);
        const bool asciiOnly = n % 2 == 0;
        for (int i = 0; i < len; ++i) {
            const auto& pool = pools[asciiOnly ? 0 : rng.bounded(int(std::size(pools)))];
            s.append(QChar(char16_t(rng.bounded(int(pool[0]), int(pool[1])))));
        }
        const QString key = normalizeSearchKey(s);
        ASSERT_EQ(normalizeSearchKeyFast(s), key);
        normalizeSearchKeyInto(s, buf);
        ASSERT_EQ(buf, key);
        ASSERT_FALSE(key.startsWith(' '));
        ASSERT_FALSE(key.endsWith(' '));
        ASSERT_FALSE(key.contains("  "));
    }
}

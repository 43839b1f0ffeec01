#include "utils/bidi_text.h"

#include "support/drawn_text.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using olvotest::drawnX;

namespace {

const QString kArabicWatch = QStringLiteral("شاهد ");
const QString kTitle = QStringLiteral("Who Wants to Be a Millionaire?");
const QString kArabicNow = QStringLiteral(" الآن");

} // namespace

TEST(BidiText, IsolatesARunOnce)
{
    struct Case {
        QString run;
        QString out;
    };
    const Case cases[] = {
        {QString(), QString()},
        {u"Sport TV (HD)"_qs, u"\u2068Sport TV (HD)\u2069"_qs},
        {u"\u2068قناة\u2069"_qs, u"\u2068قناة\u2069"_qs},   // already one isolate
        {u"\u2067x\u2069"_qs, u"\u2067x\u2069"_qs},          // a right-to-left isolate too
        {u"\u2068a\u2069 \u2068b\u2069"_qs, u"\u2068\u2068a\u2069 \u2068b\u2069\u2069"_qs}, // two, not one
        {u"\u2068a"_qs, u"\u2068\u2068a\u2069"_qs},          // an opening without its end
    };
    for (const Case& c : cases)
        EXPECT_EQ(bidi::isolated(c.run), c.out) << c.run.toStdString();
}

// The marks do what they are for in Qt's own layout: an isolated Latin
// title keeps its question mark after its last word inside an Arabic
// sentence, and a directed line takes the interface's direction whatever
// its first word is.
TEST(BidiText, IsolatedAndDirectedTextsReadInOrderInQtsLayout)
{
    const QString plain = kArabicWatch + kTitle + kArabicNow;
    const QString isolated = kArabicWatch + bidi::isolated(kTitle) + kArabicNow;
    const int mark = int(plain.indexOf(u'?'));
    const int last = mark - 1; // the title's last letter
    // Without the isolate the question mark takes the sentence's direction
    // and is drawn before the title's first word.
    EXPECT_LT(drawnX(plain, mark, Qt::RightToLeft), drawnX(plain, last, Qt::RightToLeft));
    EXPECT_GT(drawnX(isolated, mark + 1, Qt::RightToLeft), drawnX(isolated, last + 1, Qt::RightToLeft));
    // The title as a whole stays left of the Arabic word that comes first.
    EXPECT_LT(drawnX(isolated, mark + 1, Qt::RightToLeft), drawnX(isolated, 0, Qt::RightToLeft));

    const QString hint = QStringLiteral("OK: تشغيل");
    EXPECT_FALSE(hint.isRightToLeft());
    EXPECT_TRUE(bidi::directed(hint, true).isRightToLeft());
    const QString detail = QStringLiteral("قناة · News");
    EXPECT_TRUE(detail.isRightToLeft());
    EXPECT_FALSE(bidi::directed(detail, false).isRightToLeft());
    EXPECT_EQ(bidi::directed(bidi::directed(hint, true), true), bidi::directed(hint, true)) << "one mark";
    // A line that reads the interface's way already is left as it is.
    EXPECT_EQ(bidi::directed(hint, false), hint);
    EXPECT_EQ(bidi::directed(detail, true), detail);
    EXPECT_EQ(bidi::directed(QString(), true), QString());
    // Isolated names alone set no direction: the mark gives the Arabic one.
    const QString isolates = bidi::isolated(QStringLiteral("News")) + QStringLiteral(" · ") + bidi::isolated(QStringLiteral("قناة"));
    EXPECT_TRUE(bidi::directed(isolates, true).isRightToLeft());
    EXPECT_EQ(bidi::directed(isolates, false), isolates);
}

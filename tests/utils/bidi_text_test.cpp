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

// Parts of a line keep their order from the reading side: a Latin
// category before an Arabic time left is drawn at the right in Arabic; a
// line of one direction is the plain join.
TEST(BidiText, JoinedPartsReadFromTheInterfacesSide)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    const QStringList mixed = {QStringLiteral("News"), QStringLiteral("متبقي 3 د")};
    const QString ar = bidi::joined(mixed, dot, true);
    EXPECT_TRUE(ar.isRightToLeft());
    EXPECT_GT(drawnX(ar, int(ar.indexOf(u'N')), Qt::LayoutDirectionAuto),
              drawnX(ar, int(ar.indexOf(QChar(0x0645))), Qt::LayoutDirectionAuto));
    const QString en = bidi::joined({QStringLiteral("قناة"), QStringLiteral("1 min left")}, dot, false);
    EXPECT_FALSE(en.isRightToLeft());
    EXPECT_LT(drawnX(en, int(en.indexOf(QChar(0x0642))), Qt::LayoutDirectionAuto),
              drawnX(en, int(en.indexOf(u'1')), Qt::LayoutDirectionAuto));
    EXPECT_EQ(bidi::joined({QStringLiteral("Sci-Fi"), QStringLiteral("1 min left")}, dot, false), QStringLiteral("Sci-Fi · 1 min left"));
    EXPECT_EQ(bidi::joined({QStringLiteral("دراما"), QStringLiteral("متبقي 3 د")}, dot, true), QStringLiteral("دراما · متبقي 3 د"));
    EXPECT_EQ(bidi::joined({QStringLiteral("News")}, dot, true), QStringLiteral("News")) << "one part reads its own way";
    EXPECT_EQ(bidi::joined({}, dot, true), QString());
}

/*
 * Checks the catch-up archive, which maps channel ids to the number of days they can be replayed
 * and belongs to one account's fingerprint. The tests build it from a channel list, encode it to
 * text and decode it again, through helpers that run each coroutine to its end. The text is a
 * header "v1|fingerprint|count" followed by lines of "days:id,id". An empty result stands for a
 * cancelled run or a text that is refused. Bad entries inside a good text are skipped instead.
 */
#include "services/catchup/catchup_archive.h"

#include "models/auth_status.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

Channel live(QString id, int days)
{
    Channel c;
    c.id = std::move(id);
    // Reads `c.id`, because `id` has already been moved from.
    c.name = c.id;
    c.catchupDays = days;
    c.type = QStringLiteral("live");
    return c;
}

// The cancel check always answers no, so the build runs through. The default fingerprint has 12
// characters, the length catchupFingerprint gives.
std::optional<CatchupArchive> build(const QList<Channel>& list, const QString& fp = QStringLiteral("0123456789ab"))
{
    return olvotest::run(CatchupArchive::build(list, fp, [] { return false; }));
}

std::optional<CatchupEncoded> encode(const CatchupArchive& a)
{
    return olvotest::run(CatchupArchive::encodeSliced(a, [] { return false; }));
}

std::optional<CatchupArchive> decode(const QString& text)
{
    return olvotest::run(CatchupArchive::decodeSliced(text, [] { return false; }));
}

} // namespace

TEST(CatchupArchive, FingerprintRules)
{
    // Spaces around both parts, the case of the URL and its trailing slashes make no difference,
    // so this equals the plain form below. The user name keeps its case: "User" is another
    // account.
    const auto fp = catchupFingerprint(QStringLiteral(" HTTP://Panel.Example:8080/// "), QStringLiteral(" user "));
    ASSERT_TRUE(fp);
    EXPECT_EQ(fp->size(), 12);
    EXPECT_EQ(fp, catchupFingerprint(QStringLiteral("http://panel.example:8080"), QStringLiteral("user")));
    EXPECT_NE(fp, catchupFingerprint(QStringLiteral("http://panel.example:8080"), QStringLiteral("User")));
    // " / " has nothing left once spaces and slashes are gone, and a part that ends up empty gives
    // no fingerprint.
    EXPECT_FALSE(catchupFingerprint(QStringLiteral(" / "), QStringLiteral("u")));
    EXPECT_FALSE(catchupFingerprint(QStringLiteral("http://x"), QStringLiteral("  ")));
    EXPECT_FALSE(catchupFingerprintOf(nullptr));

    // A record changed in place gives the new account's fingerprint.
    AuthStatus record;
    record.xtreamUrl = QStringLiteral("http://panel.example:8080/");
    record.xtreamUsername = QStringLiteral("user");
    record.xtreamPassword = QStringLiteral("pw");
    EXPECT_EQ(catchupFingerprintOf(&record), fp);
    record.xtreamUsername = QStringLiteral("other");
    EXPECT_EQ(catchupFingerprintOf(&record), catchupFingerprint(QStringLiteral("http://panel.example:8080"), QStringLiteral("other")));
    record.xtreamPassword.reset();
    record.playlistUrl.reset();
    // The URL and user name are still set, but with neither password nor playlist URL the record
    // doesn't count as an account.
    EXPECT_FALSE(catchupFingerprintOf(&record));
}

TEST(CatchupArchive, BuildKeepsDigitIdsInListOrder)
{
    // Of seven entries three ids remain. "x1" and the empty id are not digits, "11" has 0 days,
    // 999 is capped to 365, and the second "10" replaces 3 days with 7.
    const auto a = build({live(QStringLiteral("10"), 3), live(QStringLiteral("x1"), 3), live(QStringLiteral("11"), 0),
                          live(QStringLiteral("12"), 999), live(QString(), 2), live(QStringLiteral("10"), 7),
                          live(QStringLiteral("13"), 3)});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->count(), 3);
    EXPECT_EQ(a->daysForId(QStringLiteral("10")), 7); // a repeat overwrites, keeps its place
    EXPECT_EQ(a->daysForId(QStringLiteral("12")), 365);
    EXPECT_EQ(a->daysForId(QStringLiteral("x1")), 0);
    const auto enc = encode(*a);
    ASSERT_TRUE(enc);
    // Groups are written by rising number of days, compared as numbers: 7 comes before 365.
    EXPECT_EQ(enc->text, QStringLiteral("v1|0123456789ab|3\n3:13\n7:10\n365:12"));
    EXPECT_FALSE(enc->cut);
    // A cancelled build returns nothing rather than a partial archive.
    EXPECT_FALSE(olvotest::run(CatchupArchive::build({live(QStringLiteral("1"), 1)}, QStringLiteral("f"), [] { return true; })));
}

TEST(CatchupArchive, DecodeTable)
{
    // A bad header refuses the whole text: another version, an empty fingerprint, a negative or
    // missing count. The count need not match the ids, though: the third row says 2 and yields 3,
    // namely ids 1, 2 and 5.
    const struct {
        const char* text;
        bool ok;
        int count;
        const char* probeId;
        int probeDays;
    } cases[] = {
        {"v1|0123456789ab|3\n3:13\n7:10\n365:12", true, 3, "10", 7},
        {"v1|fp|0", true, 0, "1", 0},
        {"v1|fp|2\n5:1,x,,2\nbad line\n0:3\n-1:4\n900:5\n6:1", true, 3, "1", 6}, // later days win, 900 → 365
        {"v1|fp|1\n5:7", true, 1, "7", 5},
        {"v2|fp|1\n5:7", false, 0, "7", 0},
        {"v1||1\n5:7", false, 0, "7", 0},
        {"v1|fp|-1\n5:7", false, 0, "7", 0},
        {"v1|fp\n5:7", false, 0, "7", 0},
        {"", false, 0, "7", 0},
    };
    for (const auto& c : cases) {
        const auto a = decode(QString::fromLatin1(c.text));
        EXPECT_EQ(a.has_value(), c.ok) << c.text;
        if (!a)
            continue;
        EXPECT_EQ(a->count(), c.count) << c.text;
        EXPECT_EQ(a->daysForId(QString::fromLatin1(c.probeId)), c.probeDays) << c.text;
    }
    // The lines "0:3" and "-1:4" add nothing, so id 3 reads as 0 days, the same as an id that
    // isn't there.
    const auto mixed = decode(QStringLiteral("v1|fp|2\n5:1,x,,2\nbad line\n0:3\n-1:4\n900:5\n6:1"));
    EXPECT_EQ(mixed->daysForId(QStringLiteral("5")), 365);
    EXPECT_EQ(mixed->daysForId(QStringLiteral("3")), 0);
}

TEST(CatchupArchive, LimitsAndRoundTrip)
{
    QList<Channel> many;
    // One id more than the encoder writes. At 7 digits and a comma each, 60,000 ids take about
    // 480,000 characters, so the id limit cuts the text and not the 600,000 character limit.
    for (int i = 0; i < 60'001; ++i)
        many << live(QString::number(1'000'000 + i), 1 + i % 3);
    const auto a = build(many);
    ASSERT_EQ(a->count(), 60'001);
    const auto enc = encode(*a);
    ASSERT_TRUE(enc);
    EXPECT_TRUE(enc->cut);
    EXPECT_TRUE(enc->text.startsWith(QLatin1String("v1|0123456789ab|60000\n")));
    EXPECT_LT(enc->text.size(), 600'000);
    const auto back = decode(enc->text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count(), 60'000);
    int same = 0;
    for (const Channel& c : many)
        same += back->daysForId(c.id) == c.catchupDays;
    // The id that was cut reads as 0 days, while its channel has at least 1, so exactly one
    // comparison fails.
    EXPECT_EQ(same, 60'000);

    // The decoder stops at a 60,001st new id.
    QString text = QStringLiteral("v1|fp|60001\n1:");
    for (int i = 0; i < 60'001; ++i)
        text += (i ? QStringLiteral(",") : QString()) + QString::number(i);
    EXPECT_EQ(decode(text)->count(), 60'000);
    // Ids start at 0, so "60000" is the 60,001st and is left out.
    EXPECT_EQ(decode(text)->daysForId(QStringLiteral("60000")), 0);

    // Long ids hit the character limit first.
    QList<Channel> wide;
    // Padding with '1' makes some numbers equal, such as 5 and 15, which leaves 30,000 different
    // ids. At 21 characters each with the comma that is about 630,000, over the character limit
    // but well under the id limit.
    for (int i = 0; i < 40'000; ++i)
        wide << live(QString::number(i).rightJustified(20, QLatin1Char('1')), 2);
    const auto w = encode(*build(wide));
    EXPECT_TRUE(w->cut);
    EXPECT_LE(w->text.size(), 600'000);
    // The header must state the number of ids that were really written after the cut, not the
    // number in the archive.
    EXPECT_EQ(decode(w->text)->count(), w->text.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('|'), 2).toInt());
}

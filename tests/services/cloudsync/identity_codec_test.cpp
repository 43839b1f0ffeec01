/*
 * Pins down how a TitleIdentity becomes a short text token and how that token travels in the
 * fragment of a logo URL. The token is unpadded Base64url over a compact JSON object. Two helpers
 * build and unpack that layer without the codec, so encode and decode are checked against raw
 * bytes as well as against each other. In the carrier test data runs the whole way: encode, attach
 * to a logo, split off again, decode. Text cleaning and episode names are tested on their own.
 */
#include "services/cloudsync/identity_codec.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Wraps any bytes as a token without going through encode, so decode can be given broken JSON and
// values that encode would have left out.
QString tokenOf(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray payloadOf(const QString& token)
{
    QByteArray b = token.toLatin1();
    // Restores the padding that tokens omit: a 6-character token gets two '=' to reach 8.
    while (b.size() % 4)
        b.append('=');
    return QByteArray::fromBase64(b, QByteArray::Base64UrlEncoding);
}

// Nine fields, all within the codec's rules, so a round trip must give back an equal object. The
// accent in c and the punctuation in i take the less ordinary characters through as well.
TitleIdentity full()
{
    TitleIdentity id;
    id.c = "Drama Séries";
    id.y = 2019;
    id.i = "12:ab-c.d_e";
    id.g = "news.uk";
    id.t = 27205;
    id.sn = "Show";
    id.si = "77";
    id.s = 2;
    id.e = 5;
    return id;
}

} // namespace

TEST(IdentityCodecToken, ValidTokenShape)
{
    EXPECT_FALSE(IdentityCodec::isToken(std::nullopt));
    EXPECT_FALSE(IdentityCodec::isToken(QString("abcde")));
    EXPECT_TRUE(IdentityCodec::isToken(QString("abcdef")));
    // 320 characters are 80 groups of four, which hold 240 bytes, the same bound the payload test
    // below sets for decode.
    EXPECT_TRUE(IdentityCodec::isToken(QString(320, u'A')));
    EXPECT_FALSE(IdentityCodec::isToken(QString(321, u'A')));
    // A last group of one character carries 6 bits, too few for a byte, so no Base64 encoder
    // produces this length.
    EXPECT_FALSE(IdentityCodec::isToken(QString(9, u'A'))); // 4k + 1
    EXPECT_FALSE(IdentityCodec::isToken(QString("abcdef==")));
    EXPECT_FALSE(IdentityCodec::isToken(QString("abc+def/")));
    EXPECT_TRUE(IdentityCodec::isToken(QString("ab-_cd")));
}

TEST(IdentityCodecToken, RoundTripInFieldOrder)
{
    const auto token = IdentityCodec::encode(full());
    ASSERT_TRUE(token);
    // The raw bytes are compared because QJsonObject sorts its keys; a parsed object would not
    // reveal a changed field order.
    EXPECT_EQ(payloadOf(*token),
              QByteArray("{\"c\":\"Drama S\xC3\xA9ries\",\"y\":2019,\"i\":\"12:ab-c.d_e\",\"g\":\"news.uk\","
                         "\"t\":27205,\"sn\":\"Show\",\"si\":\"77\",\"s\":2,\"e\":5}"));
    EXPECT_EQ(IdentityCodec::decode(*token), full());

    TitleIdentity only;
    // Zero is a real episode number here, distinct from an unset field, so it must survive the
    // round trip.
    only.e = 0;
    EXPECT_EQ(IdentityCodec::decode(*IdentityCodec::encode(only)), only);
    EXPECT_EQ(IdentityCodec::encode(TitleIdentity{}), std::nullopt);
    // Invalid values are left out; nothing valid left gives nothing.
    TitleIdentity bad;
    // Each value breaks a different rule: the year is just under the accepted range, the id
    // contains a space and the text holds a URL.
    bad.y = 1899;
    bad.i = "has space";
    bad.c = "http://x";
    EXPECT_EQ(IdentityCodec::encode(bad), std::nullopt);
}

TEST(IdentityCodecToken, DecodeValidatesEveryField)
{
    EXPECT_EQ(IdentityCodec::decode(tokenOf("{}")), std::nullopt);
    EXPECT_EQ(IdentityCodec::decode(tokenOf("[1,2,3]")), std::nullopt);
    EXPECT_EQ(IdentityCodec::decode(tokenOf("{\"y\":20")), std::nullopt);
    EXPECT_EQ(IdentityCodec::decode(tokenOf("{\"c\":\"\xC0\xAF\"}")), std::nullopt); // overlong UTF-8

    // A bad field is dropped by itself and the rest is kept. The unknown key zz is ignored, y is
    // out of range, t is a string, i has a space and g is 61 characters long; e, si and the
    // cleaned c remain.
    const auto id = IdentityCodec::decode(tokenOf(
        "{\"zz\":1,\"y\":1899,\"t\":\"5\",\"s\":2.0,\"e\":3,\"i\":\"a b\",\"g\":\"" + QByteArray(61, 'g')
        + "\",\"si\":\"ok\",\"c\":\"  Kids \\t Films \"}"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->y, std::nullopt);
    EXPECT_EQ(id->t, std::nullopt);
    // 2.0 equals 2 as a number, so what counts is how it is written: a decimal point disqualifies
    // an integer field.
    EXPECT_EQ(id->s, std::nullopt);
    EXPECT_EQ(id->e, 3);
    EXPECT_EQ(id->i, std::nullopt);
    EXPECT_EQ(id->g, std::nullopt);
    EXPECT_EQ(id->si, QString("ok"));
    EXPECT_EQ(id->c, QString("Kids Films"));
    EXPECT_EQ(IdentityCodec::decode(tokenOf("{\"y\":2001.0}")), std::nullopt);

    // 240 payload bytes pass, 241 do not.
    const QByteArray pad240 = "{\"c\":\"" + QByteArray(240 - 9, 'a') + "\"}";
    const QByteArray pad241 = "{\"c\":\"" + QByteArray(241 - 9, 'a') + "\",\"y\":1}";
    // 6 bytes before the letters, 231 letters and 2 bytes after them make 239. The space added
    // below is legal JSON whitespace and brings the payload to exactly 240.
    ASSERT_EQ(pad240.size(), 240 - 1);
    EXPECT_TRUE(IdentityCodec::decode(tokenOf(pad240 + " ")));
    EXPECT_FALSE(IdentityCodec::decode(tokenOf(pad241.left(241))));
}

// Each call allows one character less than the previous token used, which forces the next level.
// With these values the tokens are 310, 182, 130 and 76 characters long: texts cut to 80, texts
// cut to 32, c removed, then sn removed as well.
TEST(IdentityCodecToken, ShrinksLevelByLevel)
{
    TitleIdentity id;
    id.c = QString(200, u'c');
    id.sn = QString(200, u's');
    id.y = 2020;
    id.i = QString(40, u'i');

    auto fields = [](const QString& token) { return QJsonDocument::fromJson(payloadOf(token)).object(); };
    const auto l0 = IdentityCodec::encode(id);
    ASSERT_TRUE(l0);
    EXPECT_EQ(fields(*l0).value("c").toString().size(), 80);
    EXPECT_EQ(fields(*l0).value("sn").toString().size(), 80);

    const auto l1 = IdentityCodec::encode(id, int(l0->size()) - 1);
    ASSERT_TRUE(l1);
    EXPECT_EQ(fields(*l1).value("c").toString().size(), 32);
    EXPECT_EQ(fields(*l1).value("sn").toString().size(), 32);

    const auto l2 = IdentityCodec::encode(id, int(l1->size()) - 1);
    ASSERT_TRUE(l2);
    EXPECT_FALSE(fields(*l2).contains("c"));
    EXPECT_EQ(fields(*l2).value("sn").toString().size(), 32);

    const auto l3 = IdentityCodec::encode(id, int(l2->size()) - 1);
    ASSERT_TRUE(l3);
    EXPECT_FALSE(fields(*l3).contains("c"));
    EXPECT_FALSE(fields(*l3).contains("sn"));
    EXPECT_EQ(fields(*l3).value("i").toString(), QString(40, u'i'));
    EXPECT_EQ(fields(*l3).value("y").toInt(), 2020);

    // Ids and numbers are not shortened, so once both texts are gone a limit of 75 leaves no token
    // at all.
    EXPECT_EQ(IdentityCodec::encode(id, int(l3->size()) - 1), std::nullopt);

    // A text-only identity ends at the level where nothing is left.
    TitleIdentity cat;
    cat.c = QString(200, u'c');
    // Cut to 32 letters, the JSON is 40 bytes and the token 54 characters, still over 40. The next
    // level removes c, the only field.
    EXPECT_EQ(IdentityCodec::encode(cat, 40), std::nullopt);
}

TEST(IdentityCodecText, CleanText)
{
    using IC = IdentityCodec;
    EXPECT_EQ(IC::cleanText(QJsonValue(5), 80), std::nullopt);
    EXPECT_EQ(IC::cleanText(QString("  Kids   Films  "), 80), QString("Kids Films"));
    EXPECT_EQ(IC::cleanText(QString("Kids\tFilms"), 80), QString("Kids Films"));
    // A tab counts as white space and becomes a blank, but a line feed is removed without one,
    // joining the words.
    EXPECT_EQ(IC::cleanText(QString("Kids\nFilms"), 80), QString("KidsFilms"));
    EXPECT_EQ(IC::cleanText(QString("A\u200Bb\u202Ec\uFEFFd"), 80), QString("Abcd"));
    EXPECT_EQ(IC::cleanText(QString("user:secret@host.example"), 80), std::nullopt);
    EXPECT_EQ(IC::cleanText(QString("see http://x.example"), 80), std::nullopt);
    // Colon and at sign are harmless when a space stands between them; the unbroken
    // user:secret@host form above is refused.
    EXPECT_EQ(IC::cleanText(QString("a:b c@d"), 80), QString("a:b c@d"));
    EXPECT_EQ(IC::cleanText(QString(4097, u'x'), 8000), std::nullopt);
    // The 4096 cap applies to the raw input and refuses it outright, whatever the requested
    // length; up to that size the text is cut instead.
    EXPECT_EQ(IC::cleanText(QString(4096, u'x'), 3), QString("xxx"));
    // Cutting after three characters leaves a trailing blank, which is trimmed again.
    EXPECT_EQ(IC::cleanText(QString("ab cd"), 3), QString("ab"));
    // The limit counts code points, not UTF-16 units: both emoji, two units each, fit into 2, and
    // no surrogate pair is split.
    EXPECT_EQ(IC::cleanText(QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80x"), 2),
              QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
    EXPECT_EQ(IC::cleanText(QString(" \t "), 80), std::nullopt);
    QString lone = "a";
    lone.append(QChar(0xD800));
    lone.append(u'b');
    EXPECT_EQ(IC::cleanText(lone, 80), QString("ab"));

    EXPECT_TRUE(IC::isId("a:b.c-d_9"));
    EXPECT_FALSE(IC::isId(QString(41, u'a')));
    EXPECT_FALSE(IC::isTvg(QString("a:b")));
    EXPECT_FALSE(IC::isTvg(std::nullopt));
    EXPECT_TRUE(IC::isTvg(QString(60, u'g')));
}

TEST(IdentityCodecCarrier, AttachAndSplit)
{
    TitleIdentity id;
    id.y = 2004;
    id.c = "Kids";
    const QString token = *IdentityCodec::encode(id);
    const QString logo = "https://img.example/p.jpg";

    // An existing fragment is replaced, so the result has a single '#'.
    const auto carried = IdentityCodec::attach(logo + "#old", token, 1024);
    EXPECT_EQ(carried, logo + "#olv1=" + token);
    EXPECT_EQ(IdentityCodec::split(carried), qMakePair(std::optional<QString>(logo), std::optional<QString>(token)));

    const auto sentinel = IdentityCodec::attach(std::nullopt, token, 1024);
    ASSERT_TRUE(sentinel);
    EXPECT_TRUE(IdentityCodec::isSentinel(sentinel));
    EXPECT_TRUE(sentinel->endsWith(token));
    // The sentinel stands in when there is no logo; split reports it as no logo, so callers do not
    // receive it as an image address.
    EXPECT_EQ(IdentityCodec::split(sentinel), qMakePair(std::optional<QString>(), std::optional<QString>(token)));
    EXPECT_EQ(IdentityCodec::split(IdentityCodec::sentinelBase()), qMakePair(std::optional<QString>(), std::optional<QString>()));

    // "#olv1=" takes 6 characters and leaves 5, less than the shortest token, so the logo comes
    // back unchanged.
    EXPECT_EQ(IdentityCodec::attach(logo, token, int(logo.size()) + 6 + 5), logo); // room below 6
    EXPECT_EQ(IdentityCodec::attach(logo, QString("bad token"), 1024), logo);
    EXPECT_EQ(IdentityCodec::attach(std::nullopt, std::nullopt, 1024), std::nullopt);

    // A tight limit shrinks the texts instead of cutting the token.
    TitleIdentity big;
    big.c = QString(80, u'c');
    big.y = 2001;
    const QString bigToken = *IdentityCodec::encode(big);
    // 20 characters are left for the token. With c cut to 32 it still needs 66, so c is dropped
    // and the year alone fits in 14.
    const int limit = int(logo.size()) + 6 + 20;
    const auto shrunk = IdentityCodec::attach(logo, bigToken, limit);
    // Must be an ASSERT: a plain logo would carry no token, and the dereference of split's second
    // value below would be undefined.
    ASSERT_NE(shrunk, logo);
    EXPECT_LE(shrunk->size(), limit);
    const auto back = IdentityCodec::decode(*IdentityCodec::split(shrunk).second);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->y, 2001);

    using Pair = QPair<std::optional<QString>, std::optional<QString>>;
    EXPECT_EQ(IdentityCodec::split(logo + "#olv2=" + token), (Pair{logo, std::nullopt}));
    EXPECT_EQ(IdentityCodec::split(logo + "%23olv1=" + token), (Pair{logo, token}));
    EXPECT_EQ(IdentityCodec::split("ftp://x/y#olv1=" + token), (Pair{QString("ftp://x/y"), std::nullopt}));
    // An invalid token leaves the whole string untouched, unlike the other version tag and the ftp
    // address above, where the fragment is removed and no token is returned.
    EXPECT_EQ(IdentityCodec::split(logo + "#olv1=" + token + "!"), (Pair{logo + "#olv1=" + token + "!", std::nullopt}));
    EXPECT_EQ(IdentityCodec::split("#olv1=" + token), (Pair{std::nullopt, token}));
    EXPECT_EQ(IdentityCodec::split(QString("  ")), (Pair{}));
    const QString huge = logo + QString(2400, u'a') + "#olv1=" + token;
    EXPECT_EQ(IdentityCodec::split(huge), (Pair{huge, std::nullopt}));

    EXPECT_TRUE(IdentityCodec::isSentinel(QString("HTTP://ID.OLVO.INVALID%2F")));
    // The host must match in full; a longer name that merely starts with the sentinel host does
    // not count.
    EXPECT_FALSE(IdentityCodec::isSentinel(QString("https://id.olvo.invalid.example/")));
    EXPECT_FALSE(IdentityCodec::isSentinel(std::nullopt));
}

TEST(IdentityCodecText, EpisodeNames)
{
    EXPECT_EQ(IdentityCodec::fromEpisodeName("Show S1 E2"), (EpisodeRef{"Show", 1, 2}));
    EXPECT_EQ(IdentityCodec::fromEpisodeName("Show - S01E02"), (EpisodeRef{"Show", 1, 2}));
    EXPECT_EQ(IdentityCodec::fromEpisodeName("Show: S1 E2 Pilot"), (EpisodeRef{"Show", 1, 2}));
    EXPECT_EQ(IdentityCodec::fromEpisodeName("Show s1 e2"), std::nullopt);
    EXPECT_EQ(IdentityCodec::fromEpisodeName("- S1 E2"), std::nullopt);
    EXPECT_EQ(IdentityCodec::fromEpisodeName("Show S1 E12345"), std::nullopt);
}

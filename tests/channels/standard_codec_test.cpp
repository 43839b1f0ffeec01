#include "channels/standard_codec.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QRandomGenerator>

#include <limits>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

QVariant roundTrip(const QVariant& v)
{
    const auto bytes = StandardMessageCodec::encode(v);
    EXPECT_TRUE(bytes.has_value());
    QString error;
    const auto back = StandardMessageCodec::decode(bytes.value_or(QByteArray()), &error);
    EXPECT_TRUE(back.has_value()) << error.toStdString();
    return back.value_or(QVariant());
}

} // namespace

// Byte-exact encodings from the documented wire format, including the
// alignment padding that is counted from the start of the message.
TEST(StandardMessageCodec, EncodesTheDocumentedBytes)
{
    struct Case {
        const char* name;
        QVariant value;
        const char* bytes;
    };
    const QList<Case> cases = {
        {"null", QVariant(), "00"},
        {"true", true, "01"},
        {"false", false, "02"},
        {"int32", 1, "0301000000"},
        {"negative int32", -2, "03feffffff"},
        {"int64 that fits in 32 bits", qint64(7), "0307000000"},
        {"int64", qint64(1) << 40, "040000000000010000"},
        {"double is aligned to 8", 1.5, "0600000000000000000000000000f83f"},
        {"string", QStringLiteral("hé"), "070368c3a9"},
        {"empty string", QString(""), "0700"},
        {"bytes", QByteArray("\x01\x02", 2), "08020102"},
        {"int32 list aligned to 4", QVariant::fromValue(QList<qint32>{1}), "0901000001000000"},
        {"int64 list aligned to 8", QVariant::fromValue(QList<qint64>{1}), "0a010000000000000100000000000000"},
        {"float64 list", QVariant::fromValue(QList<double>{1.0}), "0b01000000000000000000000000f03f"},
        {"float32 list", QVariant::fromValue(QList<float>{1.0f}), "0e0100000000803f"},
        {"list", QVariantList{1, QStringLiteral("a")}, "0c0203010000000701" "61"},
        {"ordered map", QVariant::fromValue(EncodableMap{{QStringLiteral("b"), 1}, {QStringLiteral("a"), true}}), "0d02070162030100000007016101"},
    };
    for (const auto& c : cases) {
        const auto bytes = StandardMessageCodec::encode(c.value);
        ASSERT_TRUE(bytes.has_value()) << c.name;
        EXPECT_EQ(bytes->toHex().toStdString(), std::string(c.bytes)) << c.name;
    }
}

TEST(StandardMessageCodec, SizesUseOneThreeOrFiveBytes)
{
    struct Case {
        int length;
        const char* prefix;
    };
    for (const Case c : {Case{253, "07fd"}, Case{254, "07fefe00"}, Case{0xffff, "07feffff"}, Case{0x10000, "07ff00000100"}}) {
        const auto bytes = StandardMessageCodec::encode(QString(c.length, QLatin1Char('x')));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(bytes->toHex().startsWith(c.prefix)) << c.length;
        EXPECT_EQ(roundTrip(QString(c.length, QLatin1Char('x'))).toString().size(), c.length);
    }
}

TEST(StandardMessageCodec, RoundTripsEveryTypeAndNesting)
{
    const QVariantMap nested{
        {QStringLiteral("null"), QVariant()},
        {QStringLiteral("flags"), QVariantList{true, false}},
        {QStringLiteral("i32"), std::numeric_limits<qint32>::min()},
        {QStringLiteral("i64"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("f"), -0.25},
        {QStringLiteral("text"), QStringLiteral("Ünïcødé ✓ 📺")},
        {QStringLiteral("bytes"), QByteArray("\0\xff\x10", 3)},
        {QStringLiteral("i32s"), QVariant::fromValue(QList<qint32>{-1, 0, 1})},
        {QStringLiteral("i64s"), QVariant::fromValue(QList<qint64>{qint64(1) << 50})},
        {QStringLiteral("f64s"), QVariant::fromValue(QList<double>{0.5, -3})},
        {QStringLiteral("f32s"), QVariant::fromValue(QList<float>{2.5f})},
        {QStringLiteral("deep"), QVariantList{QVariantList{QVariantMap{{QStringLiteral("k"), QVariantList{}}}}}},
        {QStringLiteral("emptyMap"), QVariantMap{}},
    };
    const QVariant back = roundTrip(nested);
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    const QVariantMap m = back.toMap();
    EXPECT_EQ(m.size(), nested.size());
    EXPECT_FALSE(m.value(QStringLiteral("null")).isValid());
    EXPECT_EQ(m.value(QStringLiteral("flags")), nested.value(QStringLiteral("flags")));
    EXPECT_EQ(m.value(QStringLiteral("i32")).typeId(), QMetaType::Int);
    EXPECT_EQ(m.value(QStringLiteral("i32")).toInt(), std::numeric_limits<qint32>::min());
    EXPECT_EQ(m.value(QStringLiteral("i64")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value(QStringLiteral("i64")).toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(m.value(QStringLiteral("f")).toDouble(), -0.25);
    EXPECT_EQ(m.value(QStringLiteral("text")).toString(), QStringLiteral("Ünïcødé ✓ 📺"));
    EXPECT_EQ(m.value(QStringLiteral("bytes")).toByteArray(), QByteArray("\0\xff\x10", 3));
    EXPECT_EQ(m.value(QStringLiteral("i32s")).value<QList<qint32>>(), (QList<qint32>{-1, 0, 1}));
    EXPECT_EQ(m.value(QStringLiteral("i64s")).value<QList<qint64>>(), (QList<qint64>{qint64(1) << 50}));
    EXPECT_EQ(m.value(QStringLiteral("f64s")).value<QList<double>>(), (QList<double>{0.5, -3}));
    EXPECT_EQ(m.value(QStringLiteral("f32s")).value<QList<float>>(), (QList<float>{2.5f}));
    EXPECT_EQ(m.value(QStringLiteral("deep")), nested.value(QStringLiteral("deep")));
    EXPECT_TRUE(m.value(QStringLiteral("emptyMap")).toMap().isEmpty());
}

TEST(StandardMessageCodec, MapsKeepOrderAndNonTextKeys)
{
    const EncodableMap ordered{{QStringLiteral("z"), 1}, {QStringLiteral("a"), 2}, {3, QStringLiteral("three")}, {QVariant(), false}};
    const QVariant back = roundTrip(QVariant::fromValue(ordered));
    ASSERT_EQ(back.typeId(), qMetaTypeId<EncodableMap>());
    EXPECT_EQ(back.value<EncodableMap>(), ordered);

    const auto bytes = StandardMessageCodec::encode(QVariant::fromValue(EncodableMap{{QStringLiteral("z"), 1}, {QStringLiteral("a"), 2}}));
    StandardMessageCodec::DecodeOptions keep;
    keep.preserveMapOrder = true;
    const auto kept = StandardMessageCodec::decode(*bytes, keep);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value<EncodableMap>().textKeys(), (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
    // Without the option a text-keyed map is a plain QVariantMap.
    EXPECT_EQ(StandardMessageCodec::decode(*bytes)->toMap().value(QStringLiteral("a")).toInt(), 2);
}

TEST(StandardMessageCodec, IntegerTypesPickTheNarrowestWidth)
{
    EXPECT_EQ(roundTrip(QVariant::fromValue(uint(4000000000u))).toLongLong(), 4000000000LL);
    EXPECT_EQ(roundTrip(QVariant::fromValue(qulonglong(5))).typeId(), QMetaType::Int);
    EXPECT_EQ(roundTrip(QVariant::fromValue(float(0.5f))).toDouble(), 0.5);
    EXPECT_EQ(roundTrip(QStringList{QStringLiteral("a"), QStringLiteral("b")}).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const QJsonObject json{{QStringLiteral("n"), 3}, {QStringLiteral("l"), QJsonArray{true, QStringLiteral("x")}}, {QStringLiteral("z"), QJsonValue::Null}};
    const QVariantMap fromJson = roundTrip(json).toMap();
    EXPECT_EQ(fromJson.value(QStringLiteral("n")).toInt(), 3);
    EXPECT_EQ(fromJson.value(QStringLiteral("l")).toList(), (QVariantList{true, QStringLiteral("x")}));
    EXPECT_TRUE(fromJson.contains(QStringLiteral("z")));
}

TEST(StandardMessageCodec, RefusesValuesItCannotCarry)
{
    QString error;
    EXPECT_FALSE(StandardMessageCodec::encode(QVariant::fromValue(QPoint(1, 2)), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(StandardMessageCodec::encode(QVariantList{1, QVariant::fromValue(QPoint(1, 2))}).has_value());
    EXPECT_FALSE(StandardMessageCodec::encode(QVariant::fromValue(std::numeric_limits<qulonglong>::max())).has_value());
}

TEST(StandardMessageCodec, MalformedInputIsAnErrorNotACrash)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\0');
    const QList<Case> cases = {
        {"unknown type byte", hex("0f")},
        {"type byte 5 (large int) is not carried", hex("050130")},
        {"truncated int32", hex("030100")},
        {"truncated int64", hex("04010000000000")},
        {"truncated double padding", hex("060000")},
        {"truncated double", hex("0600000000000000000000f83f")},
        {"string length past the end", hex("070568")},
        {"string size prefix truncated", hex("07fe01")},
        {"oversize 32-bit length", hex("07ffffffffff41")},
        {"bytes past the end", hex("08ff00000001")},
        {"int32 list past the end", hex("0902000001000000")},
        {"int64 list of 2^32-1 elements", hex("0affffffffff")},
        {"float64 list truncated in padding", hex("0b01")},
        {"list size larger than the bytes", hex("0cff00000100")},
        {"list with a truncated element", hex("0c020301000000")},
        {"map with a missing value", hex("0d01070161")},
        {"map size larger than the bytes", hex("0dfeffff01")},
        {"bytes left over", hex("0000")},
        {"invalid UTF-8", hex("0702c328")},
        {"nesting past the limit", deep},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(StandardMessageCodec::decode(c.bytes, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(StandardMessageCodec, RandomBytesNeverCrash)
{
    QRandomGenerator rng(12345);
    const auto valid = *StandardMessageCodec::encode(QVariantMap{{QStringLiteral("a"), QVariantList{1, 2.5, QStringLiteral("x"), QByteArray("yz")}},
                                                                {QStringLiteral("b"), QVariant::fromValue(QList<double>{1, 2})}});
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        if (i % 2) {
            bytes = valid;
            bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
            bytes.truncate(rng.bounded(int(bytes.size()) + 1));
        } else {
            bytes.resize(rng.bounded(24));
            for (auto& b : bytes)
                b = char(rng.bounded(16));
        }
        (void)StandardMessageCodec::decode(bytes);
        (void)StandardMethodCodec::decodeEnvelope(bytes);
        (void)StandardMethodCodec::decodeMethodCall(bytes);
    }
}

TEST(StandardMethodCodec, CallsAndEnvelopes)
{
    const auto call = StandardMethodCodec::encodeMethodCall({QStringLiteral("getDeviceProfile"), QVariant()});
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->toHex(), QByteArray("071067657444657669636550726f66696c6500"));
    const auto decoded = StandardMethodCodec::decodeMethodCall(*call);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->method, QStringLiteral("getDeviceProfile"));
    EXPECT_FALSE(decoded->arguments.isValid());

    const auto withArgs = StandardMethodCodec::decodeMethodCall(
        *StandardMethodCodec::encodeMethodCall({QStringLiteral("setTestFlags"), QVariantMap{{QStringLiteral("verbose"), false}}}));
    ASSERT_TRUE(withArgs.has_value());
    EXPECT_EQ(withArgs->arguments.toMap().value(QStringLiteral("verbose")), QVariant(false));

    EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(true)->toHex(), QByteArray("0001"));
    const MethodResponse ok = StandardMethodCodec::decodeEnvelope(hex("0001"));
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.result, QVariant(true));

    const MethodResponse err = StandardMethodCodec::decodeEnvelope(
        *StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("E1"), QStringLiteral("broken"), QVariantList{1}));
    EXPECT_TRUE(err.isError());
    EXPECT_EQ(err.errorCode, QStringLiteral("E1"));
    EXPECT_EQ(err.errorMessage, QStringLiteral("broken"));
    EXPECT_EQ(err.errorDetails, QVariant(QVariantList{1}));
    // Error envelopes with a null message and with a trailing stack trace.
    const MethodResponse nullMessage = StandardMethodCodec::decodeEnvelope(hex("0107014500" "00"));
    EXPECT_TRUE(nullMessage.isError());
    EXPECT_EQ(nullMessage.errorCode, QStringLiteral("E"));
    const MethodResponse withTrace = StandardMethodCodec::decodeEnvelope(hex("010701450701" "6d" "00" "0701" "74"));
    EXPECT_TRUE(withTrace.isError());
    EXPECT_EQ(withTrace.errorMessage, QStringLiteral("m"));

    EXPECT_TRUE(StandardMethodCodec::decodeEnvelope(QByteArray()).isNotImplemented());
}

TEST(StandardMethodCodec, MalformedEnvelopesAndCalls)
{
    for (const char* bytes : {"02", "00", "000f", "0001" "01", "0103", "01030100000000", "010701450301000000" "00", "0107014500" "00" "03"}) {
        const MethodResponse r = StandardMethodCodec::decodeEnvelope(hex(bytes));
        EXPECT_TRUE(r.isError()) << bytes;
        EXPECT_EQ(r.errorCode, QString::fromLatin1(ChannelErrors::malformedReply)) << bytes;
    }
    for (const char* bytes : {"", "00", "0301000000" "00", "070161", "07016100" "00"}) {
        QString error;
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex(bytes), &error).has_value()) << bytes;
    }
}

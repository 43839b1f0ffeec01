#pragma once

// The toolkit's standard binary message codec and method codec.
//
// Wire format of one value: a type byte, then the payload, little endian.
//   0 null · 1 true · 2 false · 3 int32 · 4 int64 · 6 float64 (aligned to 8)
//   7 string (size + UTF-8) · 8 uint8 list (size + bytes)
//   9 int32 list (size, aligned to 4) · 10 int64 list (size, aligned to 8)
//   11 float64 list (size, aligned to 8) · 14 float32 list (size, aligned to 4)
//   12 list (size + values) · 13 map (size + key, value pairs)
// A size below 254 is one byte; 254 is followed by a uint16, 255 by a uint32.
// Alignment is counted from the start of the message.
//
// Values are QVariants:
//   null        QVariant() (also std::nullptr_t when encoding)
//   booleans    bool
//   integers    int when the value fits in 32 bits, else qint64 (any Qt
//               integer type encodes; decoding gives int or qint64)
//   doubles     double (float encodes as a double)
//   strings     QString
//   byte lists  QByteArray
//   typed lists QList<qint32>, QList<qint64>, QList<double>, QList<float>
//   lists       QVariantList (QStringList encodes as a list)
//   maps        QVariantMap, QVariantHash or EncodableMap (keeps its order
//               and allows keys that are not texts)
//   JSON        QJsonObject, QJsonArray and QJsonValue encode as the maps,
//               lists and values they hold
// Decoding gives a QVariantMap for a map whose keys are all distinct texts,
// else an EncodableMap (always an EncodableMap with `preserveMapOrder`).

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// A map that keeps its entries in insertion order, with keys of any type.
struct EncodableMap {
    QList<QPair<QVariant, QVariant>> entries;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<QPair<QVariant, QVariant>> init) : entries(init) {}

    void insert(const QVariant& key, const QVariant& value) { entries.append({key, value}); }
    qsizetype size() const { return entries.size(); }
    bool contains(const QVariant& key) const;
    QVariant value(const QVariant& key) const; // first entry with that key
    QStringList textKeys() const;             // keys that are texts, in order
    bool operator==(const EncodableMap& other) const { return entries == other.entries; }
};
Q_DECLARE_METATYPE(EncodableMap)

class StandardMessageCodec {
public:
    struct DecodeOptions {
        bool preserveMapOrder = false; // every map decodes as an EncodableMap
    };

    // The encoded message, or nothing when `value` holds a type the codec
    // does not carry (the reason goes to `error`).
    static std::optional<QByteArray> encode(const QVariant& value, QString* error = nullptr);
    // The decoded value, or nothing for malformed bytes (truncated, unknown
    // type byte, sizes past the end, nesting deeper than `maxDepth`, bytes
    // left over). An empty message decodes as null.
    static std::optional<QVariant> decode(const QByteArray& message, QString* error = nullptr);
    static std::optional<QVariant> decode(const QByteArray& message, DecodeOptions options, QString* error = nullptr);

    // Lists and maps nested deeper than this are refused.
    static constexpr int maxDepth = 256;

    // Building blocks for the method codec: append one value / read one value
    // at `pos` (advanced past it).
    static bool writeValue(QByteArray& out, const QVariant& value, QString* error = nullptr);
    static std::optional<QVariant> readValue(const QByteArray& in, qsizetype& pos, DecodeOptions options, QString* error = nullptr);
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// What the other side answered to a method call.
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant result;        // success only
    QString errorCode;      // error only
    QString errorMessage;   // error only (may be empty)
    QVariant errorDetails;  // error only (may be null)

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    static MethodResponse success(const QVariant& result);
    static MethodResponse error(const QString& code, const QString& message = {}, const QVariant& details = {});
    static MethodResponse notImplemented();
};

// Codes of the errors that the channel layer makes up itself.
namespace ChannelErrors {
inline constexpr const char* malformedReply = "malformed-reply";  // the reply bytes did not decode
inline constexpr const char* malformedCall = "malformed-call";    // the call bytes did not decode
inline constexpr const char* encodeFailed = "encode-failed";      // a value the codec does not carry
inline constexpr const char* timeout = "timeout";                 // no reply within the caller's bound
inline constexpr const char* handlerFailed = "handler-failed";    // the handler threw
}

// Method calls and reply envelopes over the standard message codec.
//   call:      value(method name) value(arguments)
//   success:   0x00 value(result)
//   error:     0x01 value(code) value(message or null) value(details) [value(stack trace or null)]
//   not implemented: the empty message
class StandardMethodCodec {
public:
    static std::optional<QByteArray> encodeMethodCall(const MethodCall& call, QString* error = nullptr);
    static std::optional<MethodCall> decodeMethodCall(const QByteArray& message, QString* error = nullptr);

    static std::optional<QByteArray> encodeSuccessEnvelope(const QVariant& result, QString* error = nullptr);
    static std::optional<QByteArray> encodeErrorEnvelope(const QString& code, const QString& message, const QVariant& details, QString* error = nullptr);
    // Any reply: the empty message is not implemented; bytes that do not
    // decode give an error response with code "malformed-reply".
    static MethodResponse decodeEnvelope(const QByteArray& reply);
};

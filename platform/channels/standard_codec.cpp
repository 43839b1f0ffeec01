#include "channels/standard_codec.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <cstring>
#include <limits>

namespace {

enum Type : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

template <typename T>
void appendRaw(QByteArray& out, T v)
{
    static_assert(std::is_trivially_copyable_v<T>);
    // Little endian on every platform the player runs on.
    out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

void writeSize(QByteArray& out, quint64 size)
{
    if (size < 254) {
        out.append(char(quint8(size)));
    } else if (size <= 0xffff) {
        out.append(char(254));
        appendRaw<quint16>(out, quint16(size));
    } else {
        out.append(char(255));
        appendRaw<quint32>(out, quint32(size));
    }
}

void writeAlignment(QByteArray& out, int alignment)
{
    const qsizetype mod = out.size() % alignment;
    if (mod)
        out.append(QByteArray(alignment - mod, '\0'));
}

void writeInteger(QByteArray& out, qint64 v)
{
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        out.append(char(kInt32));
        appendRaw<qint32>(out, qint32(v));
    } else {
        out.append(char(kInt64));
        appendRaw<qint64>(out, v);
    }
}

template <typename T>
void writeTypedList(QByteArray& out, Type type, const QList<T>& list)
{
    out.append(char(type));
    writeSize(out, quint64(list.size()));
    writeAlignment(out, int(sizeof(T)));
    if (!list.isEmpty())
        out.append(reinterpret_cast<const char*>(list.constData()), list.size() * qsizetype(sizeof(T)));
}

bool write(QByteArray& out, const QVariant& v, int depth, QString* error);

// A map or hash with string keys, each key followed by its value.
template <typename Map>
bool writeMap(QByteArray& out, const Map& map, int depth, QString* error)
{
    out.append(char(kMap));
    writeSize(out, quint64(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        write(out, it.key(), depth + 1, error);
        if (!write(out, it.value(), depth + 1, error))
            return false;
    }
    return true;
}

bool write(QByteArray& out, const QVariant& v, int depth, QString* error)
{
    if (depth > StandardMessageCodec::maxDepth) {
        setError(error, QStringLiteral("nesting deeper than %1").arg(StandardMessageCodec::maxDepth));
        return false;
    }
    if (!v.isValid()) {
        out.append(char(kNull));
        return true;
    }
    const int id = v.typeId();
    switch (id) {
    case QMetaType::Nullptr:
        out.append(char(kNull));
        return true;
    case QMetaType::Bool:
        out.append(char(v.toBool() ? kTrue : kFalse));
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        writeInteger(out, v.toLongLong());
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) {
            setError(error, QStringLiteral("unsigned integer too large for 64 bits"));
            return false;
        }
        writeInteger(out, qint64(u));
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(char(kFloat64));
        writeAlignment(out, 8);
        appendRaw<double>(out, v.toDouble());
        return true;
    case QMetaType::QString: {
        const QByteArray utf8 = v.toString().toUtf8();
        out.append(char(kString));
        writeSize(out, quint64(utf8.size()));
        out.append(utf8);
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        out.append(char(kUint8List));
        writeSize(out, quint64(bytes.size()));
        out.append(bytes);
        return true;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        out.append(char(kList));
        writeSize(out, quint64(list.size()));
        for (const QVariant& item : list)
            if (!write(out, item, depth + 1, error))
                return false;
        return true;
    }
    case QMetaType::QVariantMap:
        return writeMap(out, v.toMap(), depth, error);
    case QMetaType::QVariantHash:
        return writeMap(out, v.toHash(), depth, error);
    case QMetaType::QJsonValue:
        return write(out, v.toJsonValue().toVariant(), depth, error);
    case QMetaType::QJsonObject:
        return write(out, QVariant(v.toJsonObject().toVariantMap()), depth, error);
    case QMetaType::QJsonArray:
        return write(out, QVariant(v.toJsonArray().toVariantList()), depth, error);
    default:
        break;
    }
    if (id == qMetaTypeId<EncodableMap>()) {
        const EncodableMap map = v.value<EncodableMap>();
        out.append(char(kMap));
        writeSize(out, quint64(map.entries.size()));
        for (const auto& [key, value] : map.entries)
            if (!write(out, key, depth + 1, error) || !write(out, value, depth + 1, error))
                return false;
        return true;
    }
    if (id == qMetaTypeId<QList<qint32>>()) {
        writeTypedList(out, kInt32List, v.value<QList<qint32>>());
        return true;
    }
    if (id == qMetaTypeId<QList<qint64>>()) {
        writeTypedList(out, kInt64List, v.value<QList<qint64>>());
        return true;
    }
    if (id == qMetaTypeId<QList<double>>()) {
        writeTypedList(out, kFloat64List, v.value<QList<double>>());
        return true;
    }
    if (id == qMetaTypeId<QList<float>>()) {
        writeTypedList(out, kFloat32List, v.value<QList<float>>());
        return true;
    }
    setError(error, QStringLiteral("cannot encode a value of type %1").arg(QString::fromLatin1(v.typeName())));
    return false;
}

class Reader {
public:
    Reader(const QByteArray& in, qsizetype& pos, StandardMessageCodec::DecodeOptions options, QString* error)
        : _in(in), _pos(pos), _options(options), _error(error) {}

    std::optional<QVariant> value(int depth)
    {
        if (depth > StandardMessageCodec::maxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(StandardMessageCodec::maxDepth));
        quint8 type;
        if (!readRaw(type))
            return fail(QStringLiteral("truncated: no type byte"));
        switch (type) {
        case kNull:
            return QVariant();
        case kTrue:
            return QVariant(true);
        case kFalse:
            return QVariant(false);
        case kInt32: {
            qint32 v;
            if (!readRaw(v))
                return fail(QStringLiteral("truncated int32"));
            return QVariant(int(v));
        }
        case kInt64: {
            qint64 v;
            if (!readRaw(v))
                return fail(QStringLiteral("truncated int64"));
            return QVariant(v);
        }
        case kFloat64: {
            double v;
            if (!align(8) || !readRaw(v))
                return fail(QStringLiteral("truncated float64"));
            return QVariant(v);
        }
        case kString: {
            const auto bytes = readBytes(1);
            if (!bytes)
                return std::nullopt;
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8.decode(*bytes);
            if (utf8.hasError())
                return fail(QStringLiteral("string is not UTF-8"));
            return QVariant(text);
        }
        case kUint8List: {
            const auto bytes = readBytes(1);
            if (!bytes)
                return std::nullopt;
            return QVariant(*bytes);
        }
        case kInt32List:
            return typedList<qint32>(4);
        case kInt64List:
            return typedList<qint64>(8);
        case kFloat64List:
            return typedList<double>(8);
        case kFloat32List:
            return typedList<float>(4);
        case kList: {
            const auto size = readSize();
            if (!size)
                return std::nullopt;
            if (*size > quint64(remaining())) // every element takes at least one byte
                return fail(QStringLiteral("list size past the end"));
            QVariantList list;
            list.reserve(qsizetype(*size));
            for (quint64 i = 0; i < *size; ++i) {
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(std::move(*item));
            }
            return QVariant(list);
        }
        case kMap: {
            const auto size = readSize();
            if (!size)
                return std::nullopt;
            if (*size > quint64(remaining()) / 2) // each key and value takes at least one byte
                return fail(QStringLiteral("map size past the end"));
            EncodableMap map;
            map.entries.reserve(qsizetype(*size));
            bool textKeys = true;
            QSet<QString> seen;
            for (quint64 i = 0; i < *size; ++i) {
                auto key = value(depth + 1);
                if (!key)
                    return std::nullopt;
                auto val = value(depth + 1);
                if (!val)
                    return std::nullopt;
                if (textKeys) {
                    if (key->typeId() != QMetaType::QString || seen.contains(key->toString()))
                        textKeys = false;
                    else
                        seen.insert(key->toString());
                }
                map.entries.append({std::move(*key), std::move(*val)});
            }
            if (textKeys && !_options.preserveMapOrder) {
                QVariantMap plain;
                for (const auto& [key, val] : map.entries)
                    plain.insert(key.toString(), val);
                return QVariant(plain);
            }
            return QVariant::fromValue(map);
        }
        default:
            return fail(QStringLiteral("unknown type byte %1").arg(type));
        }
    }

private:
    qsizetype remaining() const { return _in.size() - _pos; }

    std::optional<QVariant> fail(const QString& text)
    {
        setError(_error, text);
        return std::nullopt;
    }

    template <typename T>
    bool readRaw(T& v)
    {
        if (remaining() < qsizetype(sizeof(T)))
            return false;
        std::memcpy(&v, _in.constData() + _pos, sizeof(T));
        _pos += qsizetype(sizeof(T));
        return true;
    }

    bool align(int alignment)
    {
        const qsizetype mod = _pos % alignment;
        if (!mod)
            return true;
        const qsizetype skip = alignment - mod;
        if (remaining() < skip)
            return false;
        _pos += skip;
        return true;
    }

    std::optional<quint64> readSize()
    {
        quint8 b;
        if (!readRaw(b)) {
            setError(_error, QStringLiteral("truncated size"));
            return std::nullopt;
        }
        if (b < 254)
            return b;
        if (b == 254) {
            quint16 v;
            if (!readRaw(v)) {
                setError(_error, QStringLiteral("truncated size"));
                return std::nullopt;
            }
            return v;
        }
        quint32 v;
        if (!readRaw(v)) {
            setError(_error, QStringLiteral("truncated size"));
            return std::nullopt;
        }
        return v;
    }

    std::optional<QByteArray> readBytes(int elementSize)
    {
        const auto size = readSize();
        if (!size)
            return std::nullopt;
        const quint64 bytes = *size * quint64(elementSize);
        if (bytes > quint64(remaining())) {
            setError(_error, QStringLiteral("length %1 past the end").arg(*size));
            return std::nullopt;
        }
        QByteArray out(_in.constData() + _pos, qsizetype(bytes));
        _pos += qsizetype(bytes);
        return out;
    }

    template <typename T>
    std::optional<QVariant> typedList(int alignment)
    {
        const auto size = readSize();
        if (!size)
            return std::nullopt;
        if (!align(alignment))
            return fail(QStringLiteral("truncated typed list"));
        const quint64 bytes = *size * quint64(sizeof(T));
        if (bytes > quint64(remaining()))
            return fail(QStringLiteral("typed list length %1 past the end").arg(*size));
        QList<T> list;
        list.resize(qsizetype(*size));
        if (bytes)
            std::memcpy(list.data(), _in.constData() + _pos, size_t(bytes));
        _pos += qsizetype(bytes);
        return QVariant::fromValue(list);
    }

    const QByteArray& _in;
    qsizetype& _pos;
    StandardMessageCodec::DecodeOptions _options;
    QString* _error;
};

} // namespace

bool EncodableMap::contains(const QVariant& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return true;
    return false;
}

QVariant EncodableMap::value(const QVariant& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return e.second;
    return {};
}

QStringList EncodableMap::textKeys() const
{
    QStringList keys;
    for (const auto& e : entries)
        if (e.first.typeId() == QMetaType::QString)
            keys.append(e.first.toString());
    return keys;
}

bool StandardMessageCodec::writeValue(QByteArray& out, const QVariant& value, QString* error)
{
    return write(out, value, 0, error);
}

std::optional<QVariant> StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos, DecodeOptions options, QString* error)
{
    Reader reader(in, pos, options, error);
    return reader.value(0);
}

std::optional<QByteArray> StandardMessageCodec::encode(const QVariant& value, QString* error)
{
    QByteArray out;
    if (!writeValue(out, value, error))
        return std::nullopt;
    return out;
}

std::optional<QVariant> StandardMessageCodec::decode(const QByteArray& message, QString* error)
{
    return decode(message, DecodeOptions{}, error);
}

std::optional<QVariant> StandardMessageCodec::decode(const QByteArray& message, DecodeOptions options, QString* error)
{
    if (message.isEmpty())
        return QVariant();
    qsizetype pos = 0;
    auto value = readValue(message, pos, options, error);
    if (!value)
        return std::nullopt;
    if (pos != message.size()) {
        setError(error, QStringLiteral("%1 bytes left over").arg(message.size() - pos));
        return std::nullopt;
    }
    return value;
}

MethodResponse MethodResponse::success(const QVariant& result)
{
    MethodResponse r;
    r.kind = Kind::Success;
    r.result = result;
    return r;
}

MethodResponse MethodResponse::error(const QString& code, const QString& message, const QVariant& details)
{
    MethodResponse r;
    r.kind = Kind::Error;
    r.errorCode = code;
    r.errorMessage = message;
    r.errorDetails = details;
    return r;
}

MethodResponse MethodResponse::notImplemented()
{
    return MethodResponse{};
}

std::optional<QByteArray> StandardMethodCodec::encodeMethodCall(const MethodCall& call, QString* error)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    if (!StandardMessageCodec::writeValue(out, call.arguments, error))
        return std::nullopt;
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& message, QString* error)
{
    qsizetype pos = 0;
    auto name = StandardMessageCodec::readValue(message, pos, {}, error);
    if (!name)
        return std::nullopt;
    if (name->typeId() != QMetaType::QString) {
        setError(error, QStringLiteral("method name is not a string"));
        return std::nullopt;
    }
    auto args = StandardMessageCodec::readValue(message, pos, {}, error);
    if (!args)
        return std::nullopt;
    if (pos != message.size()) {
        setError(error, QStringLiteral("%1 bytes left over").arg(message.size() - pos));
        return std::nullopt;
    }
    return MethodCall{name->toString(), *args};
}

std::optional<QByteArray> StandardMethodCodec::encodeSuccessEnvelope(const QVariant& result, QString* error)
{
    QByteArray out(1, '\0');
    if (!StandardMessageCodec::writeValue(out, result, error))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message, const QVariant& details, QString* error)
{
    QByteArray out(1, '\1');
    StandardMessageCodec::writeValue(out, code);
    StandardMessageCodec::writeValue(out, message.isNull() ? QVariant() : QVariant(message));
    if (!StandardMessageCodec::writeValue(out, details, error))
        return std::nullopt;
    return out;
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray& reply)
{
    if (reply.isEmpty())
        return MethodResponse::notImplemented();
    QString error;
    const auto malformed = [&error](const QString& why) {
        return MethodResponse::error(QString::fromLatin1(ChannelErrors::malformedReply), why.isEmpty() ? error : why);
    };
    const quint8 tag = quint8(reply.at(0));
    qsizetype pos = 1;
    if (tag == 0) {
        auto result = StandardMessageCodec::readValue(reply, pos, {}, &error);
        if (!result)
            return malformed({});
        if (pos != reply.size())
            return malformed(QStringLiteral("bytes left over"));
        return MethodResponse::success(*result);
    }
    if (tag != 1)
        return malformed(QStringLiteral("unknown envelope byte %1").arg(tag));
    auto code = StandardMessageCodec::readValue(reply, pos, {}, &error);
    if (!code)
        return malformed({});
    if (code->typeId() != QMetaType::QString)
        return malformed(QStringLiteral("error code is not a string"));
    auto message = StandardMessageCodec::readValue(reply, pos, {}, &error);
    if (!message)
        return malformed({});
    if (message->isValid() && message->typeId() != QMetaType::QString)
        return malformed(QStringLiteral("error message is not a string"));
    auto details = StandardMessageCodec::readValue(reply, pos, {}, &error);
    if (!details)
        return malformed({});
    if (pos < reply.size()) { // newer peers add a stack trace
        auto trace = StandardMessageCodec::readValue(reply, pos, {}, &error);
        if (!trace)
            return malformed({});
        if (trace->isValid() && trace->typeId() != QMetaType::QString)
            return malformed(QStringLiteral("stack trace is not a string"));
    }
    if (pos != reply.size())
        return malformed(QStringLiteral("bytes left over"));
    return MethodResponse::error(code->toString(), message->toString(), *details);
}

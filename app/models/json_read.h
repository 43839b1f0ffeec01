#pragma once

// Typed reads of JSON members: a member of another type reads as none.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

namespace jsonread {

inline std::optional<QString> text(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

inline std::optional<bool> flag(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// An integer: a JSON number with an integral, finite value within 2^53.
inline std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

inline std::optional<qint64> integer(const QJsonObject& o, const QString& key) { return integer(o.value(key)); }

// The first of `keys` that holds a text.
inline std::optional<QString> firstText(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (auto t = text(o, QString::fromLatin1(k)))
            return t;
    return std::nullopt;
}

} // namespace jsonread

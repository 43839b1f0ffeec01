#include "utils/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orderedjson {

void appendString(QByteArray& out, QStringView s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 15]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendValue(QByteArray& out, const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        appendString(out, v.toString());
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        return;
    case QJsonValue::Array:
        out.append(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        return;
    case QJsonValue::Object:
        out.append(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        return;
    case QJsonValue::Double: {
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        out.append(a.mid(1, a.size() - 2));
        return;
    }
    }
}

QByteArray writeObject(const Members& members)
{
    QByteArray out;
    out.append('{');
    bool first = true;
    for (const auto& [k, v] : members) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, k);
        out.append(':');
        appendValue(out, v);
    }
    out.append('}');
    return out;
}

namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipWs(const QByteArray& t, qsizetype i)
{
    while (i < t.size() && isWs(t[i]))
        ++i;
    return i;
}

// The end of the string that starts at `i` (just after its closing quote).
qsizetype stringEnd(const QByteArray& t, qsizetype i)
{
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return -1;
}

// The end of the value that starts at `i`.
qsizetype valueEnd(const QByteArray& t, qsizetype i)
{
    int depth = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            i = stringEnd(t, i);
            if (i < 0)
                return -1;
            --i;
            if (depth == 0)
                return i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || isWs(c))) {
            return i;
        }
    }
    return depth == 0 ? i : -1;
}

} // namespace

ReadResult readObject(const QByteArray& text)
{
    ReadResult r;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull())
        return r;
    r.valid = true;
    if (!doc.isObject()) {
        r.value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
        return r;
    }
    r.isObject = true;
    // The text is valid JSON: walk the top-level keys in written order.
    QHash<QString, qsizetype> seen;
    qsizetype i = skipWs(text, 0);
    if (i >= text.size() || text[i] != '{')
        return r;
    i = skipWs(text, i + 1);
    while (i < text.size() && text[i] == '"') {
        const qsizetype ke = stringEnd(text, i);
        if (ke < 0)
            break;
        const QJsonDocument keyDoc = QJsonDocument::fromJson("[" + text.mid(i, ke - i) + "]");
        const QString key = keyDoc.array().at(0).toString();
        i = skipWs(text, ke);
        if (i >= text.size() || text[i] != ':')
            break;
        i = skipWs(text, i + 1);
        const qsizetype ve = valueEnd(text, i);
        if (ve < 0)
            break;
        const QByteArray raw = text.mid(i, ve - i);
        const QJsonValue value = QJsonDocument::fromJson("[" + raw + "]").array().at(0);
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            r.members[*it].second = value;
            r.rawValues[*it] = raw;
        } else {
            seen.insert(key, r.members.size());
            r.members.append({key, value});
            r.rawValues.append(raw);
        }
        i = skipWs(text, ve);
        if (i < text.size() && text[i] == ',')
            i = skipWs(text, i + 1);
        else
            break;
    }
    return r;
}

bool isIntegerText(const QByteArray& raw)
{
    qsizetype i = 0;
    if (i < raw.size() && raw[i] == '-')
        ++i;
    if (i >= raw.size())
        return false;
    for (; i < raw.size(); ++i)
        if (raw[i] < '0' || raw[i] > '9')
            return false;
    return true;
}

} // namespace orderedjson

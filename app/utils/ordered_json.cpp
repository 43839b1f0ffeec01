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
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    // Plain bytes are copied in runs; only what JSON requires is escaped.
    const char* run = p;
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
        }
    }
    out.append(run, end - run);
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

// The text of a JSON string token (quotes included), unescaped.
QString unescapeString(QByteArrayView tok)
{
    QString out;
    const QByteArrayView body = tok.sliced(1, tok.size() - 2);
    if (!body.contains('\\'))
        return QString::fromUtf8(body);
    QByteArray plain;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            plain.append(c);
            continue;
        }
        const char e = body[++i];
        switch (e) {
        case 'b': plain.append('\b'); break;
        case 'f': plain.append('\f'); break;
        case 'n': plain.append('\n'); break;
        case 'r': plain.append('\r'); break;
        case 't': plain.append('\t'); break;
        case 'u': {
            if (i + 4 >= body.size())
                break;
            bool ok = false;
            char16_t unit = char16_t(body.sliced(i + 1, 4).toUShort(&ok, 16));
            i += 4;
            if (!ok)
                break;
            QString piece{QChar(unit)};
            if (QChar::isHighSurrogate(unit) && i + 6 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u') {
                const char16_t low = char16_t(body.sliced(i + 3, 4).toUShort(&ok, 16));
                if (ok && QChar::isLowSurrogate(low)) {
                    piece.append(QChar(low));
                    i += 6;
                }
            }
            plain.append(piece.toUtf8());
            break;
        }
        default: plain.append(e); break; // \" \\ \/
        }
    }
    return QString::fromUtf8(plain);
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
    const QJsonObject obj = doc.object();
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
        const QString key = unescapeString(QByteArrayView(text).sliced(i, ke - i));
        i = skipWs(text, ke);
        if (i >= text.size() || text[i] != ':')
            break;
        i = skipWs(text, i + 1);
        const qsizetype ve = valueEnd(text, i);
        if (ve < 0)
            break;
        const QByteArray raw = text.mid(i, ve - i);
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            r.rawValues[*it] = raw;
        } else {
            seen.insert(key, r.members.size());
            r.members.append({key, obj.value(key)});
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

/*
 * Keeps a bounded, ordered list of entries, each a scope and an id joined into one key with its
 * stream URLs, and turns it to and from compact JSON text. Writes go through put, which applies
 * the limits and moves the written entry to the end. Both move and decode build on it, so merged
 * or loaded data obeys the same limits.
 */
#include "services/cw/cw_wire_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

qsizetype CwWireMap::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < _entries.size(); ++i)
        if (_entries[i].first == key)
            return i;
    return -1;
}

bool CwWireMap::put(const QString& scope, const QString& id, const QString& url)
{
    if (id.isEmpty() || url.isEmpty() || url.size() > kMaxUrlChars)
        return false;
    const QString key = keyOf(scope, id);
    const qsizetype at = indexOf(key);
    bool changed = at < 0;
    QStringList urls;
    // Taking the entry out lets the append below put it back last, so the entry written longest
    // ago goes first when a 201st arrives.
    if (at >= 0)
        urls = _entries.takeAt(at).second;
    // A known URL keeps its place, and the call then returns false even though its entry moves to
    // the end.
    if (!urls.contains(url)) {
        urls.append(url);
        changed = true;
    }
    while (urls.size() > kMaxUrls) {
        urls.removeFirst();
        changed = true;
    }
    _entries.append({key, urls});
    while (_entries.size() > kMaxEntries) {
        _entries.removeFirst();
        changed = true;
    }
    return changed;
}

QStringList CwWireMap::urlsFor(const QString& scope, const QString& id) const
{
    const qsizetype at = indexOf(keyOf(scope, id));
    return at < 0 ? QStringList() : _entries[at].second;
}

bool CwWireMap::removeKey(const QString& scope, const QString& id)
{
    const qsizetype at = indexOf(keyOf(scope, id));
    if (at < 0)
        return false;
    _entries.removeAt(at);
    return true;
}

bool CwWireMap::move(const QString& scope, const QString& from, const QString& to)
{
    if (from == to)
        return false;
    const qsizetype at = indexOf(keyOf(scope, from));
    if (at < 0)
        return false;
    const QStringList urls = _entries.takeAt(at).second;
    // The target's own URLs stay in front: 3 there plus 2 new ones make 5, so the target's oldest
    // is dropped.
    for (const QString& u : urls)
        put(scope, to, u);
    return true;
}

QStringList CwWireMap::allUrls() const
{
    QStringList out;
    for (const auto& e : _entries)
        out.append(e.second);
    return out;
}

std::optional<QString> CwWireMap::encode() const
{
    // An empty map gives no text, which decode reads back as an empty map.
    if (_entries.isEmpty())
        return std::nullopt;
    QJsonArray list;
    for (const auto& [key, urls] : _entries) {
        // The first separator ends the scope, so a scope must not contain that character, while an
        // id may.
        const qsizetype cut = key.indexOf(QChar(1));
        list.append(QJsonArray{key.left(cut), key.mid(cut + 1), QJsonArray::fromStringList(urls)});
    }
    // QJsonObject writes its keys sorted: "e", then "v".
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), 1}, {QStringLiteral("e"), list}})
                                 .toJson(QJsonDocument::Compact));
}

CwWireMap CwWireMap::decode(const std::optional<QString>& text)
{
    CwWireMap map;
    if (!text || text->isEmpty())
        return map;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return map;
    const QJsonObject o = doc.object();
    const QJsonValue v = o.value(u"v");
    if (!v.isDouble() || v.toDouble() != 1 || !o.value(u"e").isArray())
        return map;
    // Malformed items are skipped and the rest kept. Replaying them in stored order through put
    // preserves which entry is oldest.
    for (const QJsonValue& e : o.value(u"e").toArray()) {
        const QJsonArray item = e.toArray();
        if (!e.isArray() || item.size() != 3 || !item[0].isString() || !item[1].isString() || !item[2].isArray())
            continue;
        for (const QJsonValue& u : item[2].toArray())
            if (u.isString())
                map.put(item[0].toString(), item[1].toString(), u.toString());
    }
    return map;
}

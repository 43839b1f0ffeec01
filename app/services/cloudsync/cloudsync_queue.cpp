/*
 * Holds local favourite and history changes until they are pushed, and converts them to and from
 * persisted JSON. put numbers an operation and files it under its key, takeSnapshotOps copies the
 * oldest ones out, batchFor turns that copy into a push, and ack removes what was sent. Two
 * containers must stay in step: _ops orders operations by sequence number, and _byKey maps a key
 * to the sequence number of its live operation. A snapshot leaves the queue untouched, so changes
 * put while a push is running survive its ack.
 */
#include "services/cloudsync/cloudsync_queue.h"

#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QTimeZone>

#include <cmath>

namespace {
constexpr int kMaxUrlChars = 2048;

std::optional<QString> textOf(const QJsonValue& v)
{
    if (v.isString() && !v.toString().isEmpty())
        return v.toString();
    return std::nullopt;
}

// Accepts just the four exact lower-case kinds; a missing, misspelt or non-string value is
// inferred from the URL instead.
QString kindOf(const QJsonValue& v, const QString& url)
{
    const QString k = v.toString();
    if (v.isString() && (k == u"live" || k == u"movie" || k == u"series" || k == u"radio"))
        return k;
    return SyncKey::inferKind(url);
}

// A missing or unreadable time becomes 1970-01-01 UTC, so the row still loads.
QDateTime timeOr(const QJsonValue& v)
{
    return syncwire::parseTime(v).value_or(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
}

// Truncates towards zero, so 1500.9 gives 1500; a negative, non-finite or non-number value gives
// 0.
qint64 countOf(const QJsonValue& v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < 0)
        return 0;
    return qint64(v.toDouble());
}

// The logo and token of a persisted upsert.
void logoIdn(const QJsonObject& o, std::optional<QString>& logo, std::optional<QString>& token)
{
    logo = textOf(o.value(u"logo_url"));
    token.reset();
    if (logo) {
        const auto parts = IdentityCodec::split(*logo);
        // The logo stays untouched when split finds no token and hands back the same trimmed text.
        // Otherwise the two halves are taken apart, and an empty logo half becomes no logo.
        if (!(parts.second == std::nullopt && parts.first == std::optional(logo->trimmed()))) {
            logo = parts.first && !parts.first->isEmpty() ? parts.first : std::nullopt;
            token = parts.second;
        }
    }
    // A valid "idn" wins over a token found in the logo; an invalid one leaves that token in
    // place.
    const QJsonValue idn = o.value(u"idn");
    if (idn.isString() && IdentityCodec::isToken(idn.toString()))
        token = idn.toString();
}

std::optional<SyncOp> opFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // All four operation types need a URL, so it is checked before the tag is looked at.
    const auto url = textOf(o.value(u"stream_url"));
    if (!url || url->size() > kMaxUrlChars)
        return std::nullopt;
    const QString t = o.value(u"t").toString();
    if (t == u"fu") {
        SyncFavorite f;
        f.streamUrl = *url;
        logoIdn(o, f.logoUrl, f.token);
        f.kind = kindOf(o.value(u"kind"), *url);
        f.name = textOf(o.value(u"name")).value_or(QStringLiteral("Favorite"));
        f.addedAt = timeOr(o.value(u"added_at"));
        return SyncOp::favUpsert(std::move(f));
    }
    if (t == u"fd") {
        QStringList aliases;
        // A bad alias is dropped alone and the delete itself survives. A missing "aliases" reads
        // as an empty array.
        for (const QJsonValue& a : o.value(u"aliases").toArray()) {
            const QString s = a.toString();
            if (a.isString() && !s.isEmpty() && s.size() <= kMaxUrlChars && !aliases.contains(s))
                aliases.append(s);
        }
        return SyncOp::favDelete(*url, aliases);
    }
    if (t == u"hu") {
        SyncHistory h;
        h.streamUrl = *url;
        logoIdn(o, h.logoUrl, h.token);
        h.kind = kindOf(o.value(u"kind"), *url);
        h.name = textOf(o.value(u"name")).value_or(QStringLiteral("?"));
        h.positionMs = countOf(o.value(u"position_ms"));
        h.durationMs = countOf(o.value(u"duration_ms"));
        h.watchedAt = timeOr(o.value(u"watched_at"));
        return SyncOp::histUpsert(std::move(h));
    }
    if (t == u"hd")
        return SyncOp::histDelete(*url);
    return std::nullopt;
}
} // namespace

SyncOp SyncOp::favUpsert(SyncFavorite row)
{
    SyncOp op;
    op.type = Type::favUpsert;
    op.fav = std::move(row);
    return op;
}

SyncOp SyncOp::favDelete(QString url, QStringList aliases)
{
    SyncOp op;
    op.type = Type::favDelete;
    op.streamUrl = std::move(url);
    // Drops repeats among the aliases; one equal to url stays in the list.
    aliases.removeDuplicates();
    op.aliases = std::move(aliases);
    return op;
}

SyncOp SyncOp::histUpsert(SyncHistory row)
{
    SyncOp op;
    op.type = Type::histUpsert;
    op.hist = std::move(row);
    return op;
}

SyncOp SyncOp::histDelete(QString url)
{
    SyncOp op;
    op.type = Type::histDelete;
    op.streamUrl = std::move(url);
    return op;
}

// These tags are persisted and must match the ones opFromJson compares, or stored operations are
// skipped on loading.
const char* SyncOp::typeTag(Type type)
{
    switch (type) {
    case Type::favUpsert: return "fu";
    case Type::favDelete: return "fd";
    case Type::histUpsert: return "hu";
    case Type::histDelete: return "hd";
    }
    return "";
}

// An upsert keeps its URL inside the row and a delete in streamUrl, yet both give the same key.
// That is how a delete replaces a queued upsert of the same URL, and the reverse.
QString SyncOp::key() const
{
    switch (type) {
    case Type::favUpsert: return QStringLiteral("f:") + fav.streamUrl;
    case Type::favDelete: return QStringLiteral("f:") + streamUrl;
    case Type::histUpsert: return QStringLiteral("h:") + hist.streamUrl;
    case Type::histDelete: return QStringLiteral("h:") + streamUrl;
    }
    return {};
}

QByteArray SyncOp::toJson() const
{
    WireObject o;
    o.add(u"t", QString::fromLatin1(typeTag(type)));
    switch (type) {
    case Type::favUpsert:
        o.splice(fav.toWire(false));
        if (fav.token)
            o.add(u"idn", *fav.token);
        break;
    case Type::histUpsert:
        o.splice(hist.toWire(false));
        if (hist.token)
            o.add(u"idn", *hist.token);
        break;
    case Type::favDelete:
        o.add(u"stream_url", streamUrl);
        if (!aliases.isEmpty())
            o.add(u"aliases", QJsonArray::fromStringList(aliases));
        break;
    case Type::histDelete:
        o.add(u"stream_url", streamUrl);
        break;
    }
    return o.text();
}

// Replacing an operation also moves it to the back. Put A, B, then A again: the numbers are 1, 2,
// 3, _ops holds 2 and 3, and A's key points to 3.
void SyncQueue::put(SyncOp op)
{
    op.seq = ++_seq;
    // The key must be read before op is moved into _ops, because an upsert's URL moves with it.
    const QString key = op.key();
    const auto old = _byKey.constFind(key);
    if (old != _byKey.constEnd())
        _ops.erase(*old);
    _byKey.insert(key, op.seq);
    _ops.emplace(op.seq, std::move(op));
    enforceMax();
}

void SyncQueue::enforceMax()
{
    while (int(_ops.size()) > kMax) {
        auto victim = _ops.end();
        // The scan runs oldest first and stops at the first history upsert. The oldest favourite
        // upsert is remembered on the way and used if no history upsert turns up. With 500 deletes
        // queued, a newly put upsert is itself the victim.
        for (auto it = _ops.begin(); it != _ops.end(); ++it) {
            if (it->second.type == SyncOp::Type::histUpsert) {
                victim = it;
                break;
            }
            if (it->second.type == SyncOp::Type::favUpsert && victim == _ops.end())
                victim = it;
        }
        if (victim == _ops.end())
            return; // deletes only: never dropped
        // The key comes from the victim, so _byKey is cleaned before the victim is erased.
        _byKey.remove(victim->second.key());
        _ops.erase(victim);
    }
}

QList<SyncOp> SyncQueue::takeSnapshotOps(std::optional<int> maxOps) const
{
    QList<SyncOp> out;
    // Indexed by the enum value of SyncOp::Type, so a fifth type would need a fifth slot.
    int perKind[4] = {0, 0, 0, 0};
    for (const auto& [seq, op] : _ops) {
        if (maxOps && out.size() >= *maxOps)
            break;
        int& n = perKind[int(op.type)];
        // A full kind is passed over without ending the walk. With 150 favourite upserts followed
        // by 20 history deletes and no maxOps, the result holds 100 + 20 operations and the other
        // 50 upserts wait in the queue.
        if (n >= kPerKindInSnapshot)
            continue;
        ++n;
        out.append(op);
    }
    return out;
}

PushBatch SyncQueue::batchFor(const QList<SyncOp>& ops)
{
    PushBatch b;
    for (const SyncOp& op : ops) {
        switch (op.type) {
        case SyncOp::Type::favUpsert: b.favoritesUpsert.append(op.fav); break;
        // One delete contributes its own URL and its aliases, so the list can be longer than the
        // number of delete operations.
        case SyncOp::Type::favDelete:
            b.favoritesDelete.append(op.streamUrl);
            b.favoritesDelete.append(op.aliases);
            break;
        case SyncOp::Type::histUpsert: b.historyUpsert.append(op.hist); break;
        case SyncOp::Type::histDelete: b.historyDelete.append(op.streamUrl); break;
        }
    }
    return b;
}

void SyncQueue::ack(const QList<SyncOp>& ops)
{
    for (const SyncOp& op : ops) {
        const QString key = op.key();
        const auto it = _byKey.constFind(key);
        // If number 7 was pushed and the same URL was put again as 9 meanwhile, the key now points
        // to 9; the ack of 7 is ignored and 9 stays queued.
        if (it == _byKey.constEnd() || *it != op.seq)
            continue;
        // Erase from _ops first: the iterator points into _byKey and is invalid once the key is
        // removed.
        _ops.erase(*it);
        _byKey.remove(key);
    }
}

// Compares keys, so a URL that appears just as an alias of a queued delete is not found here.
bool SyncQueue::hasPendingFor(const QString& url) const
{
    return _byKey.contains(QStringLiteral("f:") + url) || _byKey.contains(QStringLiteral("h:") + url);
}

QStringList SyncQueue::pendingDeleteUrls() const
{
    QStringList out;
    QSet<QString> seen;
    for (const auto& [seq, op] : _ops) {
        if (op.type != SyncOp::Type::favDelete)
            continue;
        // Two deletes may share an alias, and an alias may equal its own URL; seen keeps the first
        // occurrence, so the order stays oldest first.
        for (const QString& u : QStringList{op.streamUrl} + op.aliases)
            if (!seen.contains(u)) {
                seen.insert(u);
                out.append(u);
            }
    }
    return out;
}

QStringList SyncQueue::pendingUpsertUrls() const
{
    QStringList out;
    // Needs no check for repeats, since a favourite key occurs once in the queue.
    for (const auto& [seq, op] : _ops)
        if (op.type == SyncOp::Type::favUpsert)
            out.append(op.fav.streamUrl);
    return out;
}

QList<SyncOp> SyncQueue::ops() const
{
    QList<SyncOp> out;
    out.reserve(qsizetype(_ops.size()));
    for (const auto& [seq, op] : _ops)
        out.append(op);
    return out;
}

void SyncQueue::clear()
{
    // The sequence keeps growing: an acknowledgement of an operation from
    // before the clear never matches a newer one.
    _ops.clear();
    _byKey.clear();
}

QByteArray SyncQueue::encode() const
{
    QByteArray list = "[";
    bool first = true;
    // The elements are already JSON text, so they are joined by hand and added raw instead of
    // being parsed again.
    for (const auto& [seq, op] : _ops) {
        if (!first)
            list += ',';
        first = false;
        list += op.toJson();
    }
    list += ']';
    WireObject o;
    o.add(u"v", 1).addRaw(u"ops", list);
    return o.text();
}

void SyncQueue::putAllOf(const QJsonObject& queue)
{
    const QJsonValue ops = queue.value(u"ops");
    if (!ops.isArray())
        return;
    // Elements get new sequence numbers in array order through put, so a later element with the
    // same key replaces an earlier one and the size limit applies while loading.
    for (const QJsonValue& v : ops.toArray()) {
        // The try sits inside the loop so that an exception loses one element and not the rest.
        try {
            if (auto op = opFromJson(v))
                put(std::move(*op));
        } catch (...) {
        }
    }
}

void SyncQueue::putAllFrom(const QString& text)
{
    if (text.isEmpty())
        return;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Text that is not a JSON object adds nothing and leaves the operations already queued as they
    // were.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return;
    putAllOf(doc.object());
}

SyncQueue SyncQueue::decode(const QString& text)
{
    SyncQueue q;
    q.putAllFrom(text);
    return q;
}

SyncQueue SyncQueue::fromJson(const QJsonValue& value)
{
    SyncQueue q;
    if (value.isObject())
        q.putAllOf(value.toObject());
    return q;
}

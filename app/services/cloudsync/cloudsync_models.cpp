#include "services/cloudsync/cloudsync_models.h"

#include "models/text_sanitizer.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"
#include "services/xtream_client.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
const QRegularExpression& idTail()
{
    static const QRegularExpression re(QStringLiteral("/([^/.?#]+)(?:\\.[A-Za-z0-9]+)?(?:[?#][\\s\\S]*)?$"));
    return re;
}

// A value in compact form; whole numbers as integers (a double-stored
// 1e15 is written out digit by digit, not in exponent form).
void appendValue(QByteArray& out, const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
            out += QByteArray::number(qint64(d));
            return;
        }
    }
    orderedjson::appendValue(out, value);
}

QJsonValue optText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue logoOnWire(const std::optional<QString>& logo, const std::optional<QString>& token, bool carrier,
                      int maxWire)
{
    if (!carrier)
        return optText(logo);
    return optText(IdentityCodec::attach(logo, token, maxWire));
}

QString nameOf(const QJsonValue& value, const QString& url)
{
    if (value.isString()) {
        QString name = TextSanitizer::clean(value.toString());
        if (name.size() > syncwire::kMaxNameChars)
            name.truncate(syncwire::kMaxNameChars);
        if (!name.isEmpty())
            return name;
    }
    const QRegularExpressionMatch m = idTail().match(url);
    if (m.hasMatch() && m.capturedLength(1) > 0)
        return QLatin1Char('#') + m.captured(1);
    return QStringLiteral("?");
}

std::optional<QString> okLogo(const std::optional<QString>& value)
{
    if (!value || value->size() > syncwire::kMaxUrlChars)
        return std::nullopt;
    const QString t = value->trimmed();
    const QString lower = t.toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://"))
        return t;
    return std::nullopt;
}

bool isKnownKind(const QString& kind)
{
    return kind == u"live" || kind == u"movie" || kind == u"series" || kind == u"radio";
}

// The fields shared by favourite and history rows; none when the row is
// unusable.
struct RowBase {
    QString url;
    QString kind;
    QString name;
    std::optional<QString> logo;
    std::optional<QString> token;
};

std::optional<RowBase> readRowBase(const QJsonObject& o)
{
    const QJsonValue urlValue = o.value(u"stream_url");
    if (!urlValue.isString())
        return std::nullopt;
    const QString raw = urlValue.toString();
    if (raw.size() > syncwire::kMaxUrlChars || !XtreamClient::isValidStreamUrl(raw))
        return std::nullopt;
    RowBase row;
    row.url = raw.trimmed();
    std::optional<QString> plainLogo;
    const QJsonValue logoValue = o.value(u"logo_url");
    if (logoValue.isString()) {
        auto parts = IdentityCodec::split(logoValue.toString());
        plainLogo = parts.first;
        row.token = parts.second;
    }
    if (!row.token) {
        const QJsonValue meta = o.value(u"meta");
        if (meta.isString() && IdentityCodec::isToken(meta.toString()))
            row.token = meta.toString();
    }
    const QJsonValue kindValue = o.value(u"kind");
    row.kind = kindValue.isString() && isKnownKind(kindValue.toString()) ? kindValue.toString()
                                                                         : SyncKey::inferKind(row.url);
    row.name = nameOf(o.value(u"name"), row.url);
    row.logo = okLogo(plainLogo);
    return row;
}

qint64 boundedMs(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d < 0 || d > double(syncwire::kMaxPositionMs))
        return 0;
    return qint64(d); // toward zero
}

PullResult parseInline(const QString& body)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return PullResult::parseFailed();
    const QJsonObject root = doc.object();
    PullResult out;
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());

    const QJsonValue favs = root.value(u"favorites");
    if (favs.isArray()) {
        for (const QJsonValue& v : favs.toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            auto base = readRowBase(o);
            if (!base)
                continue;
            SyncFavorite f;
            f.streamUrl = base->url;
            f.kind = base->kind;
            f.name = base->name;
            f.logoUrl = base->logo;
            f.token = base->token;
            f.addedAt = syncwire::parseTime(o.value(u"added_at")).value_or(epoch);
            if (f.token)
                ++out.tokens;
            out.favorites.append(std::move(f));
        }
        std::stable_sort(out.favorites.begin(), out.favorites.end(),
                         [](const SyncFavorite& a, const SyncFavorite& b) { return a.addedAt < b.addedAt; });
        if (out.favorites.size() > syncwire::kMaxFavorites)
            out.favorites = out.favorites.mid(out.favorites.size() - syncwire::kMaxFavorites);
    }

    const QJsonValue hist = root.value(u"watch_history");
    if (hist.isArray()) {
        for (const QJsonValue& v : hist.toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            auto base = readRowBase(o);
            if (!base || base->kind == u"live" || base->kind == u"radio")
                continue;
            SyncHistory h;
            h.streamUrl = base->url;
            h.kind = base->kind;
            h.name = base->name;
            h.logoUrl = base->logo;
            h.token = base->token;
            h.positionMs = boundedMs(o.value(u"position_ms"));
            h.durationMs = boundedMs(o.value(u"duration_ms"));
            h.watchedAt = syncwire::parseTime(o.value(u"watched_at")).value_or(epoch);
            if (h.token)
                ++out.tokens;
            out.history.append(std::move(h));
        }
        std::stable_sort(out.history.begin(), out.history.end(),
                         [](const SyncHistory& a, const SyncHistory& b) { return a.watchedAt > b.watchedAt; });
        if (out.history.size() > syncwire::kMaxHistory)
            out.history.resize(syncwire::kMaxHistory);
    }

    const auto serverTime = syncwire::parseTime(root.value(u"server_time"));
    if (!serverTime)
        return PullResult::parseFailed();
    out.serverTime = *serverTime;
    out.devices = parseDevices(root.value(u"devices"));
    out.ok = true;
    return out;
}

std::optional<SyncDevice> deviceOf(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(u"id");
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    SyncDevice d;
    d.id = id.toString();
    d.mac = o.value(u"mac").isString() ? o.value(u"mac").toString() : QString();
    if (o.value(u"device_name").isString()) {
        d.name = TextSanitizer::clean(o.value(u"device_name").toString());
        if (d.name.size() > syncwire::kMaxDeviceNameChars)
            d.name.truncate(syncwire::kMaxDeviceNameChars);
    }
    d.platform = o.value(u"platform").isString() ? o.value(u"platform").toString().toLower() : QString();
    d.lastSeenAt = syncwire::parseTime(o.value(u"last_seen_at"));
    return d;
}
} // namespace

void WireObject::addKey(QStringView key)
{
    if (_text.size() > 1)
        _text += ',';
    orderedjson::appendString(_text, key);
    _text += ':';
}

WireObject& WireObject::add(QStringView key, const QJsonValue& value)
{
    addKey(key);
    appendValue(_text, value);
    return *this;
}

WireObject& WireObject::addRaw(QStringView key, const QByteArray& json)
{
    addKey(key);
    _text += json;
    return *this;
}

WireObject& WireObject::splice(const QByteArray& objectText)
{
    const QByteArray inner = objectText.trimmed().mid(1).chopped(1);
    if (inner.trimmed().isEmpty())
        return *this;
    if (_text.size() > 1)
        _text += ',';
    _text += inner;
    return *this;
}

QByteArray SyncFavorite::toWire(bool carrier, int maxWire) const
{
    WireObject o;
    o.add(u"stream_url", streamUrl)
        .add(u"kind", kind)
        .add(u"name", name)
        .add(u"logo_url", logoOnWire(logoUrl, token, carrier, maxWire))
        .add(u"added_at", syncwire::iso(addedAt));
    return o.text();
}

QByteArray SyncHistory::toWire(bool carrier, int maxWire) const
{
    WireObject o;
    o.add(u"stream_url", streamUrl)
        .add(u"kind", kind)
        .add(u"name", name)
        .add(u"logo_url", logoOnWire(logoUrl, token, carrier, maxWire))
        .add(u"position_ms", QJsonValue(positionMs))
        .add(u"duration_ms", QJsonValue(durationMs))
        .add(u"watched_at", syncwire::iso(watchedAt));
    return o.text();
}

void PushBatch::writeInto(WireObject& out, bool carrier, int maxWire) const
{
    auto rows = [&](const auto& list) {
        QByteArray t = "[";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                t += ',';
            t += list[i].toWire(carrier, maxWire);
        }
        return t + ']';
    };
    if (!favoritesUpsert.isEmpty())
        out.addRaw(u"favorites_upsert", rows(favoritesUpsert));
    if (!favoritesDelete.isEmpty())
        out.add(u"favorites_delete", QJsonArray::fromStringList(favoritesDelete));
    if (!historyUpsert.isEmpty())
        out.addRaw(u"history_upsert", rows(historyUpsert));
    if (!historyDelete.isEmpty())
        out.add(u"history_delete", QJsonArray::fromStringList(historyDelete));
}

QByteArray PushBatch::toJson(bool carrier, int maxWire) const
{
    WireObject o;
    writeInto(o, carrier, maxWire);
    return o.text();
}

PullResult PullResult::parseFailed()
{
    PullResult r;
    r.serverTime = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    r.ok = false;
    return r;
}

namespace syncwire {
QString iso(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseTime(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    // A time without an offset is read as UTC.
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeZone(QTimeZone::utc());
    return t.toUTC();
}
} // namespace syncwire

PullResult parsePullBody(const QString& body)
{
    try {
        return parseInline(body);
    } catch (...) {
        return PullResult::parseFailed();
    }
}

QCoro::Task<PullResult> defaultPullParser(QString body)
{
    if (body.size() <= syncwire::kWorkerParseChars)
        co_return parsePullBody(body);
    // The text goes to the worker as it is (its data is shared, never
    // written, so nothing is copied) and the rows come back by value.
    QFuture<PullResult> future = QtConcurrent::run([text = std::move(body)] { return parsePullBody(text); });
    co_return co_await future;
}

QList<SyncDevice> parseDevices(const QJsonValue& value)
{
    QList<SyncDevice> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue& v : value.toArray()) {
        try {
            if (auto d = deviceOf(v))
                out.append(std::move(*d));
        } catch (...) {
        }
    }
    return out;
}

bool syncNameIsFallback(const QString& name, const QString& streamUrl)
{
    if (name == u"?")
        return true;
    if (!name.startsWith(u'#'))
        return false;
    const QRegularExpressionMatch m = idTail().match(streamUrl);
    if (!m.hasMatch() || m.capturedLength(1) == 0)
        return false;
    return QStringView(name).sliced(1) == m.capturedView(1);
}

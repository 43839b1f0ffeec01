/*
 * Translates between typed values and the text, flags, numbers and lists held in the preferences.
 * Nothing is cached here: a getter reads the preferences and checks or parses what it finds, and a
 * setter writes or removes the key directly, so several stores over one Prefs see the same state.
 * The store holds Prefs by reference, which must therefore outlive it. Structured values pass
 * through JSON, and the carrier record checks its own members when read. The fresh-install reset
 * works on a Prefs passed in and needs no store object.
 */
#include "services/cloudsync/cloudsync_store.h"

#include "services/cloudsync/cloudsync_models.h"
#include "services/install_guard.h"
#include "services/prefs.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace {
// Accepts JSON numbers without a fraction: 480.0 gives 480, while 480.5 or the string "480" gives
// nothing.
std::optional<qint64> wholeOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Infinity equals its own floor, so the finite test has to be there to refuse it before the
    // cast.
    if (!std::isfinite(d) || d != std::floor(d))
        return std::nullopt;
    return qint64(d);
}
} // namespace

// A QJsonObject would sort its keys and put c before s. An off record with cap 480, time 5 and no
// version becomes {"s":2,"c":480,"t":5}.
QByteArray CarrierRecord::toJson() const
{
    // Written by hand: the members keep the order s, c, t, v.
    QByteArray out = "{\"s\":" + QByteArray::number(int(state)) + ",\"c\":" + QByteArray::number(cap);
    if (offAtMs)
        out += ",\"t\":" + QByteArray::number(*offAtMs);
    if (version) {
        out += ",\"v\":";
        orderedjson::appendString(out, *version);
    }
    return out + '}';
}

// Each member is checked on its own, and a bad one keeps its default without spoiling the rest:
// {"s":2,"c":500} gives state off with cap 1024.
CarrierRecord CarrierRecord::fromJson(const QJsonValue& value)
{
    CarrierRecord r;
    if (!value.isObject())
        return r;
    const QJsonObject o = value.toObject();
    const auto s = wholeOf(o.value(u"s"));
    // The range check comes before the cast so that state can only hold one of the three
    // enumerators. Their numeric values are the saved format, so reordering them would change the
    // meaning of stored records.
    if (s && *s >= 0 && *s <= 2)
        r.state = CarrierState(*s);
    const auto c = wholeOf(o.value(u"c"));
    if (c && (*c == 1024 || *c == 480))
        r.cap = int(*c);
    const auto t = wholeOf(o.value(u"t"));
    // Zero is a valid time here, distinct from an absent one, and toJson writes it back because it
    // tests presence and not the value.
    if (t && *t >= 0)
        r.offAtMs = *t;
    const QJsonValue v = o.value(u"v");
    if (v.isString() && !v.toString().isEmpty() && v.toString().size() <= 40)
        r.version = v.toString();
    return r;
}

std::optional<QString> CloudSyncStore::str(const QString& key) const { return _prefs.getString(key); }

// Only nullopt removes the key; an empty string is stored as it is. Setters for which empty means
// absent convert it first, as setGroupId does.
void CloudSyncStore::setStr(const QString& key, const std::optional<QString>& value)
{
    if (!value)
        _prefs.remove(key);
    else
        _prefs.setString(key, *value);
}

std::optional<QString> CloudSyncStore::groupId() const
{
    auto v = str(kGroupId);
    return v && !v->isEmpty() ? v : std::nullopt;
}

void CloudSyncStore::setGroupId(const std::optional<QString>& id)
{
    setStr(kGroupId, id && !id->isEmpty() ? id : std::nullopt);
}

std::optional<QString> CloudSyncStore::rejectedGid() const
{
    auto v = str(kRejectedGid);
    return v && !v->isEmpty() ? v : std::nullopt;
}

void CloudSyncStore::setRejectedGid(const std::optional<QString>& id) { setStr(kRejectedGid, id); }

std::optional<QDateTime> CloudSyncStore::since() const
{
    const auto v = str(kSince);
    if (!v)
        return std::nullopt;
    return syncwire::parseTime(QJsonValue(*v));
}

// An invalid time counts as no time and clears the key. The text written here is what since()
// parses, so the two syncwire calls must remain a matching pair.
void CloudSyncStore::setSince(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid())
        return _prefs.remove(kSince);
    _prefs.setString(kSince, syncwire::iso(*time));
}

std::optional<QString> CloudSyncStore::queueJson() const { return str(kQueue); }
void CloudSyncStore::setQueueJson(const std::optional<QString>& text) { setStr(kQueue, text); }

bool CloudSyncStore::seedPending() const { return _prefs.getBool(kSeedPending).value_or(false); }
void CloudSyncStore::setSeedPending(bool flag) { flag ? _prefs.setBool(kSeedPending, true) : _prefs.remove(kSeedPending); }
bool CloudSyncStore::adoptedPending() const { return _prefs.getBool(kAdoptedPending).value_or(false); }
void CloudSyncStore::setAdoptedPending(bool flag)
{
    flag ? _prefs.setBool(kAdoptedPending, true) : _prefs.remove(kAdoptedPending);
}

QHash<QString, qint64> CloudSyncStore::histTs() const
{
    QHash<QString, qint64> out;
    const auto v = str(kHistTs);
    if (!v)
        return out;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(v->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return out;
    const QJsonObject o = doc.object();
    // Entries are judged singly: one that is not a number is skipped and the others are kept. A
    // fraction is cut off, so 12.7 reads as 12.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isDouble() && std::isfinite(it.value().toDouble()))
            out.insert(it.key(), qint64(it.value().toDouble()));
    return out;
}

void CloudSyncStore::setHistTs(const QHash<QString, qint64>& map)
{
    QList<std::pair<QString, qint64>> entries;
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.append({it.key(), it.value()});
    // Over the limit, the entries with the largest times win: of 61 entries, the one with the
    // smallest time is dropped. Among equal times at the boundary, which one stays is unspecified,
    // because the sort is not stable.
    if (entries.size() > kMaxHistTs) {
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        entries.resize(kMaxHistTs);
    }
    if (entries.isEmpty())
        return _prefs.remove(kHistTs);
    QJsonObject o;
    for (const auto& [url, ms] : entries)
        o.insert(url, ms);
    _prefs.setString(kHistTs, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Zero and negative numbers read as no cutoff, matching the setter, which removes the key for
// anything below 1.
std::optional<qint64> CloudSyncStore::histCutoffMs() const
{
    const auto v = _prefs.getInt(kHistCutoff);
    return v && *v > 0 ? v : std::nullopt;
}

void CloudSyncStore::setHistCutoffMs(std::optional<qint64> ms)
{
    if (!ms || *ms < 1)
        return _prefs.remove(kHistCutoff);
    _prefs.setInt(kHistCutoff, *ms);
}

std::optional<QString> CloudSyncStore::cwWireJson() const
{
    auto v = str(kCwWire);
    return v && !v->isEmpty() ? v : std::nullopt;
}

void CloudSyncStore::setCwWireJson(const std::optional<QString>& text)
{
    setStr(kCwWire, text && !text->isEmpty() ? text : std::nullopt);
}

CarrierRecord CloudSyncStore::carrier() const
{
    const auto v = str(kCarrier);
    if (!v || v->isEmpty())
        return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(v->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return CarrierRecord::fromJson(doc.object());
}

// Removing the key for a default record loses nothing, since carrier() returns that same default
// when the key is missing.
void CloudSyncStore::setCarrier(const CarrierRecord& record)
{
    if (record.isDefault())
        return _prefs.remove(kCarrier);
    _prefs.setString(kCarrier, QString::fromUtf8(record.toJson()));
}

qint64 CloudSyncStore::clockOffsetMs() const { return _prefs.getInt(kClockOffset).value_or(0); }
void CloudSyncStore::setClockOffsetMs(qint64 ms) { _prefs.setInt(kClockOffset, ms); }

QList<qint64> CloudSyncStore::pairStarts() const
{
    QList<qint64> out;
    // Times are kept as decimal strings, and an entry that does not parse is dropped alone: "12",
    // " 7 " and "x" give 12 and 7.
    for (const QString& s : _prefs.getStringList(kPairStarts).value_or(QStringList())) {
        bool ok = false;
        const qint64 n = s.trimmed().toLongLong(&ok);
        if (ok)
            out.append(n);
    }
    return out;
}

void CloudSyncStore::setPairStarts(const QList<qint64>& times)
{
    QStringList list;
    for (qint64 t : times)
        list.append(QString::number(t));
    _prefs.setStringList(kPairStarts, list); // an empty list removes the key
}

bool CloudSyncStore::privacyAck() const { return _prefs.getBool(kPrivacyAck).value_or(false); }
void CloudSyncStore::setPrivacyAck() { _prefs.setBool(kPrivacyAck, true); }

// Both the direct reset and the guard registration take their keys from this list, so a new key
// that must not outlive a fresh install has to be added here.
QStringList CloudSyncStore::freshInstallKeys()
{
    return {kSince, kQueue, kHistTs, kSeedPending, kAdoptedPending, kPairStarts, kRejectedGid, kHistCutoff, kCwWire};
}

void CloudSyncStore::resetAfterFreshInstall(Prefs& prefs)
{
    for (const QString& key : freshInstallKeys())
        prefs.remove(key);
}

void CloudSyncStore::registerFreshInstallReset()
{
    // The callback captures nothing and clears whichever Prefs the guard hands it, so it depends
    // on no store's lifetime.
    InstallGuard::setSyncReset({freshInstallKeys(), [](Prefs& prefs) { resetAfterFreshInstall(prefs); }});
}

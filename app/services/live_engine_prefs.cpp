#include "services/live_engine_prefs.h"

#include "services/engine_context.h"
#include "services/live_engine_policy.h"
#include "services/storage_service.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int kCap = 100;
constexpr int kMaxPinDays = 90;

StorageService& storage() { return StorageService::instance(); }

struct LiveState {
    QString current = QStringLiteral("auto");
    QStringList forceMpv;
    QStringList forceMedia3;
    QStringList sessionMpv;
    QList<QPair<QString, int>> autoMpv;
    QString pinScope = QStringLiteral("|e13");
};
LiveState& L()
{
    static LiveState s;
    return s;
}

struct VodState {
    QString current = QStringLiteral("auto");
    QStringList forceMpv;
};
VodState& V()
{
    static VodState s;
    return s;
}

QStringList cleanList(const QStringList& stored, bool dropUrls)
{
    QStringList out;
    for (const QString& k : stored) {
        if (k.isEmpty() || (dropUrls && k.contains(QLatin1String("://"))))
            continue;
        addCapped(out, k, 1 << 30);
    }
    while (out.size() > kCap)
        out.removeFirst();
    return out;
}

void capPins(QList<QPair<QString, int>>& pins)
{
    if (pins.size() <= kCap)
        return;
    QList<int> expiries;
    for (const auto& p : pins)
        expiries << p.second;
    std::sort(expiries.begin(), expiries.end(), std::greater<int>());
    const int threshold = expiries.at(kCap - 1);
    // Keep the latest expiries; among equal ones at the threshold, the first in order.
    int aboveCount = int(std::count_if(pins.begin(), pins.end(), [&](const auto& p) { return p.second > threshold; }));
    int equalRoom = kCap - aboveCount;
    QList<QPair<QString, int>> kept;
    for (const auto& p : pins) {
        if (p.second > threshold)
            kept << p;
        else if (p.second == threshold && equalRoom > 0) {
            kept << p;
            --equalRoom;
        }
    }
    pins = kept;
}

// Adds a pin, or moves an existing pin of the same hash to the later expiry.
void mergePin(QList<QPair<QString, int>>& pins, const QString& hash, int day)
{
    auto it = std::find_if(pins.begin(), pins.end(), [&](const auto& p) { return p.first == hash; });
    if (it == pins.end())
        pins.append({hash, day});
    else
        it->second = std::max(it->second, day);
}

QString pinHash(const QString& key) { return EngineContext::sha1HexOfUnits(L().pinScope + u'|' + key).left(12); }

void writeAutoPins()
{
    QStringList out;
    for (const auto& [hash, day] : L().autoMpv)
        out << hash + u'|' + QString::number(day);
    storage().setLiveEngineAutoMpv(out);
}
} // namespace

void addCapped(QStringList& set, const QString& key, int cap)
{
    set.removeAll(key);
    set.append(key);
    while (set.size() > cap)
        set.removeFirst();
}

// ---- LiveEnginePrefs

QCoro::Task<void> LiveEnginePrefs::load()
{
    StorageService& s = storage();
    L().current = s.getLiveEnginePref();
    L().forceMpv = cleanList(s.getLiveEngineForceMpv(), false);
    L().forceMedia3 = cleanList(s.getLiveEngineForceMedia3(), false);
    L().pinScope = EngineContext::deviceKey().value_or(QString()) + QStringLiteral("|e13");
    const QStringList stored = s.getLiveEngineAutoMpv();
    L().autoMpv = parseAutoPins(stored, EngineContext::today());
    if (L().autoMpv.size() != stored.size())
        writeAutoPins();
    co_return;
}

QList<QPair<QString, int>> LiveEnginePrefs::parseAutoPins(const QStringList& stored, int today)
{
    static const QRegularExpression re(QStringLiteral("^([0-9a-f]{12})\\|(\\d{1,7})$"));
    QList<QPair<QString, int>> pins;
    for (const QString& text : stored) {
        const auto m = re.match(text);
        if (!m.hasMatch())
            continue;
        int day = m.captured(2).toInt();
        if (day < today)
            continue;
        mergePin(pins, m.captured(1), std::min(day, today + kMaxPinDays));
    }
    capPins(pins);
    return pins;
}

QCoro::Task<void> LiveEnginePrefs::set(QString pref)
{
    L().current = LiveEnginePolicy::normalizePrefOr(pref);
    L().sessionMpv.clear();
    storage().setLiveEnginePref(L().current);
    co_return;
}

QCoro::Task<void> LiveEnginePrefs::clearForceLists()
{
    L().forceMpv.clear();
    L().forceMedia3.clear();
    L().sessionMpv.clear();
    L().autoMpv.clear();
    storage().setLiveEngineForceMpv();
    storage().setLiveEngineForceMedia3();
    writeAutoPins();
    co_return;
}

QCoro::Task<void> LiveEnginePrefs::clearAutoPins()
{
    L().autoMpv.clear();
    writeAutoPins();
    co_return;
}

void LiveEnginePrefs::addSessionMpv(const QString& key)
{
    if (!key.isEmpty())
        addCapped(L().sessionMpv, key, kCap);
}

QString LiveEnginePrefs::current() { return L().current; }
QStringList LiveEnginePrefs::forceMpvIds() { return L().forceMpv; }
QStringList LiveEnginePrefs::forceMedia3Ids() { return L().forceMedia3; }
QStringList LiveEnginePrefs::sessionMpvIds() { return L().sessionMpv; }
QString LiveEnginePrefs::pinScope() { return L().pinScope; }
QList<QPair<QString, int>> LiveEnginePrefs::autoPins() { return L().autoMpv; }

QSet<QString> LiveEnginePrefs::effectiveForceMpvIds()
{
    QSet<QString> out(L().forceMpv.begin(), L().forceMpv.end());
    for (const QString& k : L().sessionMpv)
        out.insert(k);
    return out;
}

QSet<QString> LiveEnginePrefs::forceMedia3Set() { return QSet<QString>(L().forceMedia3.begin(), L().forceMedia3.end()); }

QString LiveEnginePrefs::autoPinKey(const QString& type, const QString& id, const QString& url)
{
    const QString t = type.trimmed().toLower();
    if (t.isEmpty())
        return {};
    const QString i = id.trimmed();
    if (!i.isEmpty() && !i.contains(QLatin1String("://")))
        return t + u':' + i;
    const QString u = LiveEnginePolicy::stripRawTsMarker(url.trimmed());
    if (u.isEmpty())
        return {};
    return t + QStringLiteral(":h:") + EngineContext::sha1HexOfUnits(u).left(16);
}

QCoro::Task<void> LiveEnginePrefs::addAutoMpv(QString type, QString id, QString url, int days)
{
    const QString key = autoPinKey(type, id, url);
    if (key.isEmpty() || days <= 0)
        co_return;
    const int today = EngineContext::today();
    auto& pins = L().autoMpv;
    pins.erase(std::remove_if(pins.begin(), pins.end(), [&](const auto& p) { return p.second < today; }), pins.end());
    mergePin(pins, pinHash(key), today + std::min(days, kMaxPinDays));
    capPins(pins);
    writeAutoPins();
}

bool LiveEnginePrefs::isAutoMpv(const QString& type, const QString& id, const QString& url)
{
    if (L().autoMpv.isEmpty())
        return false;
    const QString key = autoPinKey(type, id, url);
    if (key.isEmpty())
        return false;
    const QString hash = pinHash(key);
    const int today = EngineContext::today();
    for (const auto& [h, day] : L().autoMpv)
        if (h == hash)
            return day >= today;
    return false;
}

void LiveEnginePrefs::reset() { L() = LiveState(); }

// ---- VodEnginePrefs

QCoro::Task<void> VodEnginePrefs::load()
{
    StorageService& s = storage();
    std::optional<QString> vodPref = s.getVodEnginePref();
    if (!s.getVodEngineSeeded()) {
        // The first start copies a live "mpv" choice over to VOD.
        if (!vodPref && s.getLiveEnginePrefRaw().value_or(QString()).trimmed().toLower() == QLatin1String("mpv")) {
            s.setVodEnginePref(QStringLiteral("mpv"));
            vodPref = QStringLiteral("mpv");
        }
        s.setVodEngineSeeded();
    }
    V().current = LiveEnginePolicy::normalizePrefOr(vodPref);
    V().forceMpv = cleanList(s.getVodEngineForceMpv(), true);
    co_return;
}

QCoro::Task<void> VodEnginePrefs::set(QString pref)
{
    V().current = LiveEnginePolicy::normalizePrefOr(pref);
    storage().setVodEnginePref(V().current);
    co_return;
}

QString VodEnginePrefs::current() { return V().current; }
QStringList VodEnginePrefs::forceMpvKeys() { return V().forceMpv; }

QString VodEnginePrefs::titleKey(const QString& type, const QString& id)
{
    const QString t = type.trimmed().toLower();
    const QString i = id.trimmed();
    if (t.isEmpty() || i.isEmpty() || i.contains(QLatin1String("://")))
        return {};
    return t + u':' + i;
}

QCoro::Task<void> VodEnginePrefs::addForceMpv(QString type, QString id)
{
    const QString key = titleKey(type, id);
    if (key.isEmpty())
        co_return;
    addCapped(V().forceMpv, key, kCap);
    storage().setVodEngineForceMpv(V().forceMpv);
}

bool VodEnginePrefs::isForcedMpv(const QString& type, const QString& id)
{
    if (V().forceMpv.isEmpty())
        return false;
    const QString key = titleKey(type, id);
    return !key.isEmpty() && V().forceMpv.contains(key);
}

QCoro::Task<void> VodEnginePrefs::clearForceList()
{
    V().forceMpv.clear();
    co_await LiveEnginePrefs::clearAutoPins();
    storage().setVodEngineForceMpv({});
}

void VodEnginePrefs::reset() { V() = VodState(); }

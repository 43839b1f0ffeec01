/*
 * Keeps dated failure events per key in one process-wide state and turns them into yes/no verdicts
 * about the playback engine. load has to run first, because it sets the scope without which record
 * refuses and nothing is written. record trims a key's list, appends the event, drops the cached
 * verdicts and writes the whole ledger to storage. The verdict queries read a set of active keys
 * that is computed once per day, and stored text is accepted again only under the same scope.
 */
#include "services/engine_ledger.h"

#include "media3/media3_fallback_policy.h"
#include "services/engine_context.h"
#include "services/storage_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct LedgerState {
    std::optional<QString> scope;
    EngineLedger::Events events;
    // Day for which activeCache was computed; load and record empty it to force a rebuild.
    std::optional<int> cacheDay;
    QSet<QString> activeCache;
};
LedgerState& S()
{
    static LedgerState s;
    return s;
}

void store()
{
    if (!S().scope)
        return;
    StorageService::instance().setEngineLedger(EngineLedger::encode(S().events, *S().scope));
}

QSet<QString> activeSet()
{
    if (S().events.isEmpty())
        return {};
    const int today = EngineContext::today();
    // A new day misses the cache even without a new event, because the windows slide and a verdict
    // may lapse overnight.
    if (S().cacheDay == today)
        return S().activeCache;
    QSet<QString> set;
    for (auto it = S().events.begin(); it != S().events.end(); ++it)
        if (auto rule = EngineLedger::ruleFor(it.key()); rule && EngineLedger::active(it.value(), *rule, today))
            set.insert(it.key());
    S().cacheDay = today;
    S().activeCache = set;
    return set;
}
} // namespace

const QStringList& EngineLedger::validKeys()
{
    static const QStringList keys = {"swBig:video/hevc", "swBig:video/avc", "swBig:other",
                                     "drops:live-uhd",   "drops:live-hd",   "drops:vod-uhd",
                                     "drops:vod-hd",     "bridge",          "mpvWedge"};
    return keys;
}

std::optional<Media3LedgerRule> EngineLedger::ruleFor(const QString& key)
{
    // Keys outside the fixed list have no rule, so record refuses them and decode skips them.
    if (!validKeys().contains(key))
        return std::nullopt;
    // The values are window days, threshold, distinct details and grace days: here a single event
    // within 60 days is enough.
    if (key.startsWith(QLatin1String("swBig:")))
        return Media3LedgerRule{60, 1, false, 0};
    // Three different details are needed within 30 days; the same detail repeated three times
    // counts once.
    if (key.startsWith(QLatin1String("drops:")))
        return Media3LedgerRule{30, 3, true, 14};
    if (key == QLatin1String("bridge"))
        return Media3LedgerRule{7, 3, false, 0};
    return Media3LedgerRule{14, 2, false, 14}; // mpvWedge
}

QString EngineLedger::detailHash(const QString& detail)
{
    // Still four hex digits, so an event without a detail passes the pattern in decode.
    if (detail.isEmpty())
        return QStringLiteral("0000");
    return EngineContext::sha1HexOfUnits(detail).left(4);
}

// The cutoff is window plus grace: for a "drops:" key on day 100 it is 100 - 30 - 14 = 56, so day
// 56 stays and day 55 goes. A day in the future counts as today, so events survive a clock that
// was set back.
QList<EngineLedger::Event> EngineLedger::retained(const QList<Event>& events, const Media3LedgerRule& rule, int today)
{
    QList<Event> out;
    for (const Event& e : events)
        if (std::min(e.day, today) >= today - rule.windowDays - rule.graceDays)
            out << e;
    return out;
}

// With grace days the window ends at the last event instead of today. Take a "drops:" key with
// different details on days 70, 80 and 90: the anchor is 90, the window runs from 60 to 90, and
// the verdict holds through day 104 (90 + 14) and is off on day 105.
bool EngineLedger::active(const QList<Event>& events, const Media3LedgerRule& rule, int today)
{
    const QList<Event> kept = retained(events, rule, today);
    if (kept.isEmpty())
        return false;
    int anchor = today;
    if (rule.graceDays >= 1) {
        // Takes the last entry as the newest, which relies on decode sorting by day and record
        // appending.
        anchor = std::min(kept.last().day, today);
        if (anchor + rule.graceDays < today)
            return false;
    }
    QSet<QString> details;
    int count = 0;
    for (const Event& e : kept) {
        const int d = std::min(e.day, today);
        // Both ends are included, so a 30-day window covers 31 day numbers.
        if (d >= anchor - rule.windowDays && d <= anchor) {
            ++count;
            details.insert(e.hash);
        }
    }
    return (rule.distinctDetails ? int(details.size()) : count) >= rule.threshold;
}

std::optional<QString> EngineLedger::scopeOf(const std::optional<QString>& deviceKey)
{
    if (!deviceKey || deviceKey->isEmpty())
        return std::nullopt;
    // Changing this suffix makes load discard a ledger stored under the earlier one.
    return *deviceKey + QStringLiteral("|1.0.0|e13");
}

QString EngineLedger::encode(const Events& events, const QString& scope)
{
    QJsonObject k;
    for (auto it = events.begin(); it != events.end(); ++it) {
        QJsonArray list;
        // Each event becomes text such as "19000:0000", the form the pattern in decode expects.
        for (const Event& e : it.value())
            list.append(QString::number(e.day) + u':' + e.hash);
        k.insert(it.key(), list);
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"v", 1}, {"s", scope}, {"k", k}}).toJson(QJsonDocument::Compact));
}

std::optional<EngineLedger::Events> EngineLedger::decode(const QString& stored, const QString& scope, int today)
{
    if (stored.size() > 16384)
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue v = o.value("v");
    if (!v.isDouble() || v.toDouble() != 1.0 || o.value("s") != QJsonValue(scope) || !o.value("k").isObject())
        return std::nullopt;
    // Seven digits at most keep toInt within range. An entry that does not match is skipped alone,
    // without rejecting the ledger.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,7}):([0-9a-f]{4})$"));
    Events out;
    const QJsonObject k = o.value("k").toObject();
    for (auto it = k.begin(); it != k.end(); ++it) {
        const auto rule = ruleFor(it.key());
        if (!rule || !it.value().isArray())
            continue;
        QList<Event> events;
        for (const QJsonValue& e : it.value().toArray()) {
            const auto m = re.match(e.toString());
            if (e.isString() && m.hasMatch())
                events << Event{std::min(m.captured(1).toInt(), today), m.captured(2)};
        }
        // The order matters twice: active reads the last entry as the newest, and the cap below
        // drops from the front.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.day < b.day; });
        events = retained(events, *rule, today);
        if (events.isEmpty())
            continue;
        while (events.size() > 8)
            events.removeFirst();
        out.insert(it.key(), events);
    }
    return out;
}

QCoro::Task<void> EngineLedger::load()
{
    S().scope = scopeOf(EngineContext::deviceKey());
    // Cleared before the scope check, so loading again without a device key leaves no earlier
    // events behind.
    S().events.clear();
    S().cacheDay.reset();
    if (!S().scope)
        co_return;
    StorageService& storage = StorageService::instance();
    const std::optional<QString> stored = storage.getEngineLedger();
    if (!stored)
        co_return;
    auto decoded = decode(*stored, *S().scope, EngineContext::today());
    if (!decoded)
        storage.clearEngineLedger();
    else
        S().events = *decoded;
}

bool EngineLedger::record(const QString& key, const QString& detail)
{
    if (!S().scope)
        return false;
    const auto rule = ruleFor(key);
    if (!rule)
        return false;
    const int today = EngineContext::today();
    QList<Event> events = retained(S().events.value(key), *rule, today);
    events << Event{today, detailHash(detail)};
    // The same cap of eight as in decode; the oldest go first, and no rule needs more than three.
    while (events.size() > 8)
        events.removeFirst();
    S().events.insert(key, events);
    S().cacheDay.reset();
    store();
    return true;
}

bool EngineLedger::recordFallback(const QString& reason, const std::optional<QString>& mime, const QString& streamClass,
                                  const QString& detail)
{
    const auto key = Media3FallbackPolicy::ledgerKey(reason, mime, streamClass);
    // A reason that maps to no ledger key is not recorded and gives false.
    return key ? record(*key, detail) : false;
}

bool EngineLedger::isEmpty()
{
    for (const auto& list : S().events)
        if (!list.isEmpty())
            return false;
    return true;
}

bool EngineLedger::avoidMedia3(bool live, bool uhd)
{
    const QSet<QString> set = activeSet();
    if (set.isEmpty())
        return false;
    // This verdict covers live and on-demand UHD alike; otherwise the key is built from both
    // flags, for example "drops:live-uhd".
    if (uhd && set.contains("swBig:video/hevc"))
        return true;
    return set.contains(QStringLiteral("drops:") + (live ? "live" : "vod") + "-" + (uhd ? "uhd" : "hd"));
}

bool EngineLedger::bridgeFlaky() { return activeSet().contains("bridge"); }
bool EngineLedger::preferMedia3() { return activeSet().contains("mpvWedge"); }
EngineLedger::Events EngineLedger::events() { return S().events; }
// Forgets the scope too, so record returns false until load has run again.
void EngineLedger::reset() { S() = LedgerState(); }

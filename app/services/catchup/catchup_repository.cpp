/*
 * Answers requests for archived listings and panel clock offsets, letting callers with the same
 * key share one running job. load() tries the cache, then the running request, and only then
 * starts fetchListing() under driveListing(); panelOffset() tries the stored offset, then a
 * running measurement, then driveOffset(). Each driver puts its outcome into a shared Pending, on
 * which guard() or awaitOffset() waits for every caller. The drivers hold State only weakly, so
 * they can end properly after the repository is gone. The remaining methods read and write the
 * learned settings, which loadPrefs() checks on the way in.
 */
#include "services/catchup/catchup_repository.h"

#include "services/catchup/panel_zone.h"
#include "services/epg_service.h"
#include "services/prefs.h"
#include "models/text_sanitizer.h"
#include "services/xtream_client.h"
#include "utils/clock.h"
#include "core/shared_flight.h"

#include <QDebug>
#include <QJsonValue>
#include <QUrl>

#include <QCoroSignal>

#include <algorithm>
#include <exception>

namespace {

// One pending outcome that several callers may await.
template <typename T>
struct Pending {
    // For offsets this is an optional inside an optional: the outer one says the job has ended,
    // the inner one whether it found an offset.
    std::optional<T> value;
    std::exception_ptr error;
    // Must be tested before awaiting `signal`, because a signal emitted earlier is not repeated
    // for late callers.
    bool finished = false;
    FlightSignal signal;

    // Call this last, after `value` or `error` is stored: waiters read them as soon as the signal
    // resumes them.
    void finish()
    {
        finished = true;
        emit signal.done();
    }
};

using PendingListing = Pending<CatchupListing>;
using PendingOffset = Pending<std::optional<qint64>>;

struct CacheEntry {
    CatchupListing listing;
    // The moment load() was called, not when the answer arrived, so the request time counts
    // towards the age.
    qint64 atSec = 0;
};

qint64 wallSec() { return Clock::instance().nowMs() / 1000; }

} // namespace

// `token`, `tokenKey` and `tokenOwner` are set together and cleared together; they describe the
// one listing request that may be running.
struct CatchupRepository::State {
    QHash<QString, QString> zones;
    QHash<QString, std::shared_ptr<PendingOffset>> offsetJobs;
    // A hit moves its entry to the end, so the first entry is the one unused for longest.
    QList<QPair<QString, CacheEntry>> cache; // oldest first
    QHash<QString, std::shared_ptr<PendingListing>> inflight;
    std::optional<CancelToken> token;
    std::optional<QString> tokenKey;
    std::shared_ptr<PendingListing> tokenOwner; // the request `token` belongs to

    int indexOf(const QString& key) const
    {
        for (int i = 0; i < cache.size(); ++i)
            if (cache[i].first == key)
                return i;
        return -1;
    }
    // Removes an older entry of the same key first, so a key occurs at most once. With six entries
    // cached, a seventh key pushes out the first.
    void remember(const QString& key, const CatchupListing& listing, qint64 at)
    {
        if (const int i = indexOf(key); i >= 0)
            cache.removeAt(i);
        cache.append({key, CacheEntry{listing, at}});
        while (cache.size() > kCacheEntries)
            cache.removeFirst();
    }
};

namespace {

using StatePtr = std::shared_ptr<CatchupRepository::State>;

// Asks the panel first and turns to the guide when the panel fails or has no programmes. Login
// errors and cancellation skip the guide and reach the waiters as exceptions. Parameters are taken
// by value because the coroutine outlives the call that starts it.
QCoro::Task<CatchupListing> fetchListing(std::weak_ptr<CatchupRepository::State> weak, QString key, Channel channel,
                                         CatchupCreds creds, int days, CancelToken token, qint64 now,
                                         CatchupRepository::ClientFor clientFor, CatchupRepository::GuideFor guideFor)
{
    bool failed = false;
    QList<CatchupProgramme> programmes;
    try {
        std::shared_ptr<XtreamClient> client = clientFor(creds);
        // Caught below like any other failure, so a missing client also leads to the guide.
        if (!client)
            throw CatchupException(CatchupErrorKind::network);
        auto task = client->fetchChannelListings(creds.streamId, token, days, now);
        programmes = co_await task;
    } catch (const CatchupException& e) {
        // Tested before cancellation, so a rejected login is reported as such even when the
        // request was cancelled meanwhile.
        if (e.kind() == CatchupErrorKind::auth)
            throw;
        // A cancelled request must not pass for a panel failure, or its waiters would get a guide
        // listing for a channel that was left.
        if (token.isCancelled())
            throw CatchupException(CatchupErrorKind::network);
        failed = true;
    } catch (...) {
        if (token.isCancelled())
            throw CatchupException(CatchupErrorKind::network);
        failed = true;
    }
    if (!programmes.isEmpty()) {
        CatchupListing listing;
        // Has to read the programmes before the next line moves them away.
        listing.panelOffsetSec = offsetFromListing(programmes);
        listing.programmes = std::move(programmes);
        // When the repository is gone the waiters still get the listing; it is just not cached.
        if (StatePtr s = weak.lock())
            s->remember(key, listing, now);
        qInfo().noquote() << "catch-up listing:" << listing.programmes.size() << "programmes";
        co_return listing;
    }
    // Listings from here on are not cached, so the next load asks the panel again.
    QList<CatchupProgramme> guide;
    try {
        if (guideFor)
            guide = guideFor(channel);
    } catch (...) {
        guide.clear();
    }
    CatchupListing listing;
    if (guide.isEmpty()) {
        // Tells a panel error from a panel that answered with no programmes. With guide entries at
        // hand the error is dropped and `limited` is set instead.
        listing.failed = failed;
    } else {
        listing.programmes = std::move(guide);
        listing.limited = true;
    }
    qInfo().noquote() << "catch-up listing from the guide:" << listing.programmes.size() << "programmes, failed"
                      << listing.failed;
    co_return listing;
}

// Runs without being awaited by load(), so it catches everything and hands it over through
// `pending`. The tables are tidied before finish(), so that a resumed waiter calling load() again
// does not join a finished request.
QCoro::Task<void> driveListing(std::weak_ptr<CatchupRepository::State> weak, std::shared_ptr<PendingListing> pending,
                               QCoro::Task<CatchupListing> work, QString key)
{
    try {
        pending->value = co_await work;
    } catch (...) {
        pending->error = std::current_exception();
    }
    if (StatePtr s = weak.lock()) {
        // After a cancel and a new load of the same channel, this key can belong to a newer
        // request, which must stay.
        if (auto it = s->inflight.find(key); it != s->inflight.end() && it.value() == pending)
            s->inflight.erase(it);
        if (s->tokenOwner == pending) {
            s->token.reset();
            s->tokenKey.reset();
            s->tokenOwner.reset();
        }
    }
    // Outside the lock on the state: waiters have to be woken even when the repository is gone.
    pending->finish();
}

// Gives one caller its share of a request. `cancelled` is asked before and after the wait, not
// during it, and ends only this caller's wait; the request goes on for the others.
QCoro::Task<CatchupListing> guard(std::shared_ptr<PendingListing> pending, std::function<bool()> cancelled)
{
    if (cancelled && cancelled())
        throw CatchupException(CatchupErrorKind::network);
    if (!pending->finished)
        co_await qCoro(&pending->signal, &FlightSignal::done);
    if (pending->error)
        std::rethrow_exception(pending->error);
    if (cancelled && cancelled())
        throw CatchupException(CatchupErrorKind::network);
    // Finished without an error means driveListing() has set the value. It is copied since other
    // waiters read the same one.
    CatchupListing copy = *pending->value;
    co_return copy;
}

// Any exception ends as "no offset", so waiters never see an error.
QCoro::Task<void> driveOffset(std::weak_ptr<CatchupRepository::State> weak, std::shared_ptr<PendingOffset> pending,
                              CatchupRepository* repo, CatchupCreds creds, QString fp,
                              CatchupRepository::ClientFor clientFor)
{
    std::optional<qint64> offset;
    try {
        std::optional<ServerClock> clock;
        if (std::shared_ptr<XtreamClient> client = clientFor ? clientFor(creds) : nullptr) {
            auto task = client->fetchServerClock();
            clock = co_await task;
        }
        offset = offsetFromServerClock(clock);
        // The repository owns the state, so a successful lock also shows that the raw `repo`
        // pointer is still valid.
        StatePtr s = weak.lock();
        // The zone is kept even when no offset could be derived.
        if (s && clock && clock->zone)
            s->zones.insert(fp, *clock->zone);
        if (s && offset)
            repo->saveOffset(fp, *offset, clock ? clock->zone : std::nullopt);
        qInfo().noquote() << "catch-up panel clock measured:" << (offset ? "offset known" : "no offset");
    } catch (...) {
        offset.reset();
    }
    pending->value = offset;
    // clearCache() may have dropped this job and a newer one may hold the key, hence the
    // comparison.
    if (StatePtr s = weak.lock())
        if (auto it = s->offsetJobs.find(fp); it != s->offsetJobs.end() && it.value() == pending)
            s->offsetJobs.erase(it);
    pending->finish();
}

QCoro::Task<std::optional<qint64>> awaitOffset(std::shared_ptr<PendingOffset> pending)
{
    if (!pending->finished)
        co_await qCoro(&pending->signal, &FlightSignal::done);
    std::optional<qint64> copy = pending->value ? *pending->value : std::nullopt;
    co_return copy;
}

// The whole text must be a number in range: "12x" and an empty text give none.
std::optional<qint64> parseDecimal(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

CatchupRepository::CatchupRepository()
    : _clientFor(&CatchupRepository::_defaultClient)
    , _clock(&wallSec)
    , _guideFor(&CatchupRepository::_defaultXmltv)
    , _s(std::make_shared<State>())
{
}

// The driver finds the state gone afterwards but still wakes its waiters.
CatchupRepository::~CatchupRepository()
{
    if (_s->token)
        _s->token->cancel();
}

CatchupRepository& CatchupRepository::instance()
{
    static CatchupRepository repo;
    return repo;
}

Prefs& CatchupRepository::prefs() const { return _prefs ? *_prefs : Prefs::instance(); }

std::shared_ptr<XtreamClient> CatchupRepository::_defaultClient(const CatchupCreds& creds)
{
    // The client encodes the login itself: a login cut out of a live URL is
    // decoded once so that it is not encoded twice.
    QString user = creds.user;
    QString password = creds.password;
    // Logins given as separate parts are left alone, so a literal "%" in them survives.
    if (creds.preEncoded) {
        user = QUrl::fromPercentEncoding(user.toUtf8());
        password = QUrl::fromPercentEncoding(password.toUtf8());
    }
    return std::make_shared<XtreamClient>(creds.base, user, password);
}

// Keeps programmes that have begun, including the one now on air, and drops those without a
// positive length. Being static it reads the wall clock itself; a replaced `_clock` has no effect
// here.
QList<CatchupProgramme> CatchupRepository::_defaultXmltv(const Channel& channel)
{
    const EpgService& epg = EpgService::instance();
    if (!epg.hasData())
        return {};
    const qint64 now = wallSec();
    const EpgSchedule& schedule = epg._resolve(channel.tvgId.value_or(QString()), TextSanitizer::clean(channel.name));
    QList<CatchupProgramme> out;
    for (const EpgEntry& e : schedule) {
        const qint64 start = e.start.toMSecsSinceEpoch() / 1000;
        const qint64 stop = e.stop.toMSecsSinceEpoch() / 1000;
        if (start > now || start >= stop)
            continue;
        out.append(CatchupProgramme{start, stop, e.title, e.description, std::nullopt});
    }
    return out;
}

QCoro::Task<CatchupListing> CatchupRepository::load(Channel channel, CatchupCreds creds, std::function<bool()> cancelled,
                                                    int days, QString fp)
{
    // The fingerprint keeps equal stream ids of two providers apart.
    const QString key = fp + QLatin1Char(':') + creds.streamId;
    const qint64 now = _clock();
    if (const int i = _s->indexOf(key); i >= 0) {
        const qint64 age = now - _s->cache[i].second.atSec;
        // An entry aged 599 s is served, one aged 600 s is fetched again. A negative age means the
        // clock was set back, and the entry is dropped.
        if (age >= 0 && age < kCacheTtlSec) {
            auto entry = _s->cache.takeAt(i);
            // The entry keeps its `atSec`: use delays eviction, not expiry.
            _s->cache.append(entry);
            // Wrapped as a finished request so that guard() applies the same cancellation checks
            // to cached listings.
            auto pending = std::make_shared<PendingListing>();
            pending->value = entry.second.listing;
            pending->finished = true;
            auto t = guard(pending, std::move(cancelled));
            co_return co_await t;
        }
        _s->cache.removeAt(i);
    }
    if (auto pending = _s->inflight.value(key)) {
        auto t = guard(pending, std::move(cancelled));
        co_return co_await t;
    }
    // Reached only when a new request is needed, so a cache hit for another channel leaves the
    // running one alone.
    if (_s->tokenKey && *_s->tokenKey != key)
        cancelInFlight();
    CancelToken token;
    // Everything is registered before the fetch starts. A fetch that ends without suspending
    // cleans up inside the driveListing() call and must find its entries there.
    _s->token = token;
    _s->tokenKey = key;
    auto pending = std::make_shared<PendingListing>();
    _s->tokenOwner = pending;
    _s->inflight.insert(key, pending);
    auto work = fetchListing(_s, key, channel, creds, days, token, now, _clientFor, _guideFor);
    driveListing(_s, pending, std::move(work), key);
    auto t = guard(pending, std::move(cancelled));
    co_return co_await t;
}

void CatchupRepository::cancelInFlight()
{
    if (_s->token && !_s->token->isCancelled())
        _s->token->cancel();
    // Without this a later load of the same channel would join the cancelled request. Current
    // waiters hold their own pointer and are still woken.
    if (_s->tokenKey)
        _s->inflight.remove(*_s->tokenKey);
    _s->token.reset();
    _s->tokenKey.reset();
    _s->tokenOwner.reset();
}

void CatchupRepository::clearCache()
{
    cancelInFlight();
    _s->cache.clear();
    _s->inflight.clear();
    // Running measurements are not stopped and still answer their waiters; the next panelOffset()
    // simply starts a new one.
    _s->offsetJobs.clear();
}

QStringList CatchupRepository::cachedKeys() const
{
    QStringList out;
    for (const auto& e : _s->cache)
        out << e.first;
    return out;
}

QCoro::Task<std::optional<qint64>> CatchupRepository::panelOffset(CatchupCreds creds, CatchupPrefs p, QString fp)
{
    const qint64 now = _clock();
    if (p.storedOffsetSec && p.storedOffsetAtSec && p.zoneRecorded) {
        const qint64 age = now - *p.storedOffsetAtSec;
        // 43,200 s is twelve hours. An offset stamped in the future counts as untrusted and is
        // measured again.
        if (age >= 0 && age < kOffsetTrustSec)
            co_return p.storedOffsetSec;
    }
    std::shared_ptr<PendingOffset> pending = _s->offsetJobs.value(fp);
    if (!pending) {
        pending = std::make_shared<PendingOffset>();
        _s->offsetJobs.insert(fp, pending);
        driveOffset(_s, pending, this, creds, fp, _clientFor);
    }
    auto t = awaitOffset(pending);
    co_return co_await t;
}

std::optional<QString> CatchupRepository::measuredZone(const QString& fp) const
{
    if (auto it = _s->zones.constFind(fp); it != _s->zones.cend())
        return it.value();
    return std::nullopt;
}

// Stores offset and time as one text, such as "3600@1700000000". The zone key is written even
// without a zone, because loadPrefs() derives `zoneRecorded` from its presence and panelOffset()
// needs that to trust the offset.
void CatchupRepository::saveOffset(const QString& fp, qint64 offsetSec, const std::optional<QString>& zone)
{
    prefs().setString(_kOff(fp), QString::number(offsetSec) + QLatin1Char('@') + QString::number(_clock()));
    prefs().setString(_kZone(fp), zone.value_or(QString()));
}

CatchupPrefs CatchupRepository::loadPrefs(const QString& fp) const
{
    const Prefs& store = prefs();
    CatchupPrefs p;
    if (std::optional<qint64> h = store.getInt(_kShift(fp)))
        p.shiftHours = int(std::clamp<qint64>(*h, -12, 14));
    // A missing or unknown form falls back to path.
    p.form = store.getString(_kForm(fp)) == QStringLiteral("query") ? CatchupForm::query : CatchupForm::path;
    p.hadSuccess = store.getBool(_kOk(fp)) == true;
    p.exactDuration = store.getBool(_kExact(fp)) == true;
    if (std::optional<QString> off = store.getString(_kOff(fp))) {
        const qsizetype at = off->indexOf(QLatin1Char('@'));
        // At least one character must stand before the "@".
        if (at >= 1) {
            const std::optional<qint64> sec = parseDecimal(off->left(at));
            const std::optional<qint64> when = parseDecimal(off->mid(at + 1));
            // Offset and time are accepted together or not at all, within the ±14 h that
            // quantizeOffsetSec() can produce.
            if (sec && when && *when >= 1 && std::abs(*sec) <= 50'400) {
                p.storedOffsetSec = sec;
                p.storedOffsetAtSec = when;
            }
        }
    }
    const std::optional<QString> zone = store.getString(_kZone(fp));
    // Presence is noted apart from validity: a stored name that cleanName() rejects still counts
    // as recorded.
    p.zoneRecorded = zone.has_value();
    if (zone)
        p.storedZone = PanelZone::cleanName(QJsonValue(*zone));
    return p;
}

std::optional<QString> CatchupRepository::loadNegative(const QString& fp) const { return prefs().getString(_kNeg(fp)); }

void CatchupRepository::saveExactDuration(const QString& fp) { prefs().setBool(_kExact(fp), true); }

void CatchupRepository::saveShift(const QString& fp, int hours) { prefs().setInt(_kShift(fp), std::clamp(hours, -12, 14)); }

void CatchupRepository::saveNegative(const QString& fp, const QString& text) { prefs().setString(_kNeg(fp), text); }

// The form that worked becomes the one loadPrefs() returns next time.
void CatchupRepository::markSuccess(const QString& fp, CatchupForm form)
{
    prefs().setBool(_kOk(fp), true);
    prefs().setString(_kForm(fp), catchupFormName(form));
}

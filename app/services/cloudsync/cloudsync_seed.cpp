// The first upload of this device's favourites and history to its group,
// and the identity carrier: title identity tokens ride in the logo URL's
// fragment for as long as the backend keeps them.
#include "services/cloudsync/cloudsync_service.h"

#include "models/text_sanitizer.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"
#include "services/xtream_client.h"
#include "utils/clock.h"

#include <QCoroTimer>
#include <QDebug>
#include <QTimeZone>

#include <chrono>
#include <exception>

namespace {

// Time budget for resolving favourites, shared by all chunks of one upload and not granted per
// chunk.
constexpr qint64 kSeedResolveMs = 3'000;
constexpr int kResolveChunk = 200;
constexpr int kYieldEvery = 50;
constexpr int kMaxSentTokens = 64;
constexpr int kMaxUndecodable = 8;
// The smaller length limit tried after a bad request; _loadCarrier compares with the same value as
// a literal, so the two must change together.
constexpr int kNextCap = 480;
// One day in milliseconds.
constexpr qint64 kStrikeWindowMs = 86'400'000;
constexpr qint64 kManualReprobeMs = 3'600'000;
// Fourteen days; the LL suffix makes the product 64-bit, as it would overflow a 32-bit int.
constexpr qint64 kReprobeMs = 14 * 86'400'000LL;

QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); }

// A zero sleep hands control back to the event loop, so long row-building loops do not hold it up.
QCoro::Task<void> loopTurn() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

const QStringList& favoriteKinds()
{
    static const QStringList kinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                   QStringLiteral("radio")};
    return kinds;
}

// Gives the logo URL with the token in it, or nothing when no token would travel. An attach result
// that is missing or equal to the plain logo counts as not carried.
std::optional<QString> attached(const std::optional<QString>& logo, const std::optional<QString>& token, int cap)
{
    if (!token)
        return std::nullopt;
    const std::optional<QString> wire = IdentityCodec::attach(logo, token, cap);
    if (!wire || wire == logo)
        return std::nullopt;
    return wire;
}

// Tells whether sending this batch with tokens would differ from sending it without; if not, a
// failed push says nothing about the carrier.
bool batchCarries(const PushBatch& b, int cap)
{
    for (const SyncFavorite& f : b.favoritesUpsert)
        if (attached(f.logoUrl, f.token, cap))
            return true;
    for (const SyncHistory& h : b.historyUpsert)
        if (attached(h.logoUrl, h.token, cap))
            return true;
    return false;
}

// Length of the longest logo URL that carries a token, or 0 when none does. _carrierBlamed uses it
// to tell whether a smaller limit would have changed the push.
int longestWire(const PushBatch& b, int cap)
{
    qsizetype longest = 0;
    for (const SyncFavorite& f : b.favoritesUpsert)
        if (const auto w = attached(f.logoUrl, f.token, cap))
            longest = std::max(longest, w->size());
    for (const SyncHistory& h : b.historyUpsert)
        if (const auto w = attached(h.logoUrl, h.token, cap))
            longest = std::max(longest, w->size());
    return int(longest);
}

} // namespace

// ---------------------------------------------------------------- row builders

std::optional<QString> CloudSyncService::_seedIdn(const Channel& channel, const QString& url)
{
    // The identity stored with the favourite comes first and the channel's own identity fills the
    // gaps; without a stored one the channel alone decides. An exception costs the row its token
    // but not its place in the upload.
    try {
        std::optional<FavoriteInfo> info;
        if (_host && _host->favoriteInfoOf)
            info = _host->favoriteInfoOf(url);
        if (!info || !info->identity)
            return _idnOf(channel);
        TitleIdentity merged = *info->identity;
        std::optional<TitleIdentity> own;
        if (_host && _host->identityOf)
            own = _host->identityOf(channel);
        else
            own = TitleIdentityOf::fromChannel(channel);
        // Fields already set are kept even where the channel's differ.
        if (own) {
            if (!merged.c)
                merged.c = own->c;
            if (!merged.y)
                merged.y = own->y;
            if (!merged.i)
                merged.i = own->i;
            if (!merged.g)
                merged.g = own->g;
            if (!merged.t)
                merged.t = own->t;
            if (!merged.sn)
                merged.sn = own->sn;
            if (!merged.si)
                merged.si = own->si;
            if (!merged.s)
                merged.s = own->s;
            if (!merged.e)
                merged.e = own->e;
        }
        return IdentityCodec::encode(merged);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SyncFavorite> CloudSyncService::_favOf(const Channel& channel, const QString& url, qint64 addedAtMs)
{
    if (!_syncable(url))
        return std::nullopt;
    SyncFavorite f;
    f.streamUrl = url;
    // Cut to the length limit before the empty test, so the fallback name also covers a channel
    // without a name.
    const QString name = channel.displayName().left(syncwire::kMaxNameChars);
    f.name = name.isEmpty() ? QStringLiteral("Favorite") : name;
    const QString type = channel.typeLower();
    f.kind = favoriteKinds().contains(type) ? type : SyncKey::inferKind(url);
    f.logoUrl = _logoOf(channel.logoUrl);
    f.token = _seedIdn(channel, url);
    f.addedAt = utc(addedAtMs);
    return f;
}

// Row for a favourite whose channel could not be resolved, built from what the host remembers
// about it. When the host knows nothing, the name is "Favorite", the kind is inferred from the URL
// and there is no logo. It does not test _syncable, so the caller must have filtered the URL.
SyncFavorite CloudSyncService::_unresolvedFav(const QString& url, qint64 addedAtMs)
{
    std::optional<FavoriteInfo> info;
    try {
        if (_host && _host->favoriteInfoOf)
            info = _host->favoriteInfoOf(url);
    } catch (...) {
    }
    SyncFavorite f;
    f.streamUrl = url;
    const QString name = info ? info->name.trimmed().left(syncwire::kMaxNameChars) : QString();
    f.name = name.isEmpty() ? QStringLiteral("Favorite") : name;
    f.kind = info && favoriteKinds().contains(info->kind) ? info->kind : SyncKey::inferKind(url);
    if (info) {
        f.logoUrl = _logoOf(info->logoUrl);
        if (info->identity) {
            // Has its own try so that an identity that cannot be encoded leaves name, kind and
            // logo in place.
            try {
                f.token = IdentityCodec::encode(*info->identity);
            } catch (...) {
            }
        }
    }
    f.addedAt = utc(addedAtMs);
    return f;
}

// ---------------------------------------------------------------- the first upload

QCoro::Task<bool> CloudSyncService::_seedPhase1(quint64 epoch, QString groupId, QString mac)
{
    // The service may be destroyed while this coroutine is suspended, so self is tested after a
    // co_await before members are touched again.
    QPointer<CloudSyncService> self(this);
    const QStringList favorites = _hostFavorites();
    // Row i is stamped base + i, which keeps the list order in the times. With a stamp of 10000
    // and three favourites the rows get 9997, 9998 and 9999, all before the stamp.
    const qint64 base = _stamp() - favorites.size();
    QHash<QString, Channel> items;
    {
        const qint64 started = now();
        for (qsizetype i = 0; i < favorites.size(); i += kResolveChunk) {
            // With 450 favourites the chunks are 200, 200 and 50; if the first takes 2,000 ms, the
            // second gets the remaining 1,000 ms. When the budget is gone, the rest stay
            // unresolved.
            const qint64 left = kSeedResolveMs - (now() - started);
            if (left <= 0)
                break;
            auto ask = _resolve(favorites.mid(i, kResolveChunk), left);
            const QHash<QString, Channel> found = co_await ask;
            if (!self)
                co_return false;
            for (auto it = found.begin(); it != found.end(); ++it)
                items.insert(it.key(), it.value());
        }
    }
    // A changed epoch means the work was begun under an earlier state, so it is given up before
    // anything is sent.
    if (_epoch != epoch)
        co_return false;
    QList<SyncFavorite> favRows;
    for (qsizetype i = 0; i < favorites.size(); ++i) {
        if (i > 0 && i % kYieldEvery == 0) {
            auto turn = loopTurn();
            co_await turn;
            if (!self || _epoch != epoch)
                co_return false;
        }
        // An unresolved favourite gets no row here, and the shortfall in favRows is what later
        // keeps the seed pending.
        if (const auto it = items.constFind(favorites[i]); it != items.constEnd())
            if (const auto f = _favOf(*it, favorites[i], base + i))
                favRows.append(*f);
    }
    QList<SyncHistory> histRows;
    // Trouble with the history must not hold back the favourites, so a standard exception drops
    // the history rows, including those already built, and the upload goes on.
    try {
        QList<LocalHistory> snapshot;
        if (_host && _host->historySnapshot) {
            auto read = _host->historySnapshot();
            snapshot = co_await read;
            if (!self)
                co_return false;
        }
        const qint64 clock = _stamp();
        qsizetype n = 0;
        for (const LocalHistory& h : snapshot) {
            if (n > 0 && n % kYieldEvery == 0) {
                auto turn = loopTurn();
                co_await turn;
                if (!self || _epoch != epoch)
                    co_return false;
            }
            // Counted before the filters below, so skipped entries still use up a position.
            const qsizetype index = n++;
            const QString type = h.channel.typeLower();
            if (type != QLatin1String("movie") && type != QLatin1String("series"))
                continue;
            const QString url = h.channel.streamUrl.trimmed();
            if (!_syncable(url))
                continue;
            SyncHistory r;
            r.streamUrl = url;
            r.kind = type;
            const QString name = TextSanitizer::clean(h.channel.name).left(syncwire::kMaxNameChars);
            r.name = name.isEmpty() ? QStringLiteral("?") : name;
            r.logoUrl = _logoOf(h.channel.logoUrl);
            r.positionMs = h.positionMs;
            r.durationMs = h.durationMs;
            // Times are made up from the position, one second apart with the first entry newest.
            // If entry 1 is a live channel and skipped, entries 0 and 2 get clock and clock - 2000
            // ms.
            r.watchedAt = utc(clock - index * 1000);
            r.token = _idnOf(h.channel);
            histRows.append(r);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CloudSync] history left out of the first upload:" << e.what();
        histRows.clear();
    }
    if (!self || _epoch != epoch)
        co_return false;
    try {
        auto push = _pushSeed(epoch, groupId, mac, favRows, histRows);
        co_await push;
    } catch (const CloudSyncApiException& e) {
        // The failure is reported just when the service still exists and the epoch still matches;
        // an outdated run ends silently.
        if (self && _epoch == epoch)
            fail(e);
        co_return false;
    }
    if (!self || _epoch != epoch)
        co_return false;
    _seedRan = true;
    // The pending mark goes away once every favourite had a row. With 9 rows for 10 favourites it
    // stays set, although the push itself succeeded.
    if (favRows.size() == favorites.size() && _store)
        _store->setSeedPending(false);
    qDebug().noquote() << QStringLiteral("[CloudSync] first upload: %1 of %2 favourites, %3 history rows")
                              .arg(favRows.size())
                              .arg(favorites.size())
                              .arg(histRows.size());
    co_return true;
}

// Uploads the given favourites without history. Unlike _seedPhase1 it gives a row to each syncable
// URL, resolved or not, and lets a push error reach the caller.
QCoro::Task<void> CloudSyncService::_seedFavorites(QStringList urls, quint64 epoch)
{
    QPointer<CloudSyncService> self(this);
    const std::optional<QString> group = _store ? _store->groupId() : std::nullopt;
    auto ask = _mac();
    const std::optional<QString> mac = co_await ask;
    if (!self || !group || !mac || _epoch != epoch)
        co_return;
    QStringList wanted;
    for (const QString& u : urls)
        if (_syncable(u))
            wanted.append(u);
    // Counted after the filter, so the times base + i run without gaps up to just before the
    // stamp.
    const qint64 base = _stamp() - wanted.size();
    QHash<QString, Channel> items;
    const qint64 started = now();
    for (qsizetype i = 0; i < wanted.size(); i += kResolveChunk) {
        const qint64 left = kSeedResolveMs - (now() - started);
        if (left <= 0)
            break;
        auto resolve = _resolve(wanted.mid(i, kResolveChunk), left);
        const QHash<QString, Channel> found = co_await resolve;
        if (!self || _epoch != epoch)
            co_return;
        for (auto it = found.begin(); it != found.end(); ++it)
            items.insert(it.key(), it.value());
    }
    QList<SyncFavorite> rows;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (i > 0 && i % kYieldEvery == 0) {
            auto turn = loopTurn();
            co_await turn;
            if (!self || _epoch != epoch)
                co_return;
        }
        std::optional<SyncFavorite> f;
        if (const auto it = items.constFind(wanted[i]); it != items.constEnd())
            f = _favOf(*it, wanted[i], base + i);
        // Falls back when the channel was not found in time or _favOf refused it.
        rows.append(f ? *f : _unresolvedFav(wanted[i], base + i));
    }
    auto push = _pushSeed(epoch, *group, *mac, rows, {});
    co_await push;
}

// ---------------------------------------------------------------- the carrier

bool CloudSyncService::_carrierOn()
{
    // Asking can change the state: a due reprobe turns off into unknown first. Unknown counts as
    // on, because sending tokens is how the carrier gets tested.
    _reprobeIfDue(false);
    return _carrier != CarrierState::off;
}

// Pushes with tokens when the carrier is on and the batch has some to carry. If the failure may be
// due to the tokens, the same batch is sent once more without them; a plain push that passes puts
// the blame on the tokens, and the rows still arrive.
QCoro::Task<QDateTime> CloudSyncService::_pushNegotiated(QString mac, QString groupId, PushBatch batch)
{
    QPointer<CloudSyncService> self(this);
    // The local shared pointer keeps the api alive across the awaits even if the service is
    // destroyed meanwhile.
    std::shared_ptr<CloudSyncApi> api = _deps.api;
    if (!api)
        throw CloudSyncApiException(CloudSyncErrorKind::cancelled, 0);
    // Copied so that _noteSent and the retry work with the limit this push was made with, whatever
    // happens to _carrierCap during the await.
    const int cap = _carrierCap;
    const bool tokens = _carrierOn() && batchCarries(batch, cap);
    const int longest = tokens ? longestWire(batch, cap) : 0;
    // The error is kept and handled below because C++ does not allow co_await inside a catch
    // block.
    std::optional<CloudSyncApiException> error;
    QDateTime serverTime;
    try {
        auto push = api->statePush(batch, tokens, groupId, mac, cap);
        serverTime = co_await push;
    } catch (const CloudSyncApiException& e) {
        error = e;
    }
    if (!error) {
        if (self && tokens) {
            _carrierServerErrors = 0;
            _noteSent(batch, cap);
        }
        co_return serverTime;
    }
    if (!self)
        throw *error;
    const bool bad = error->kind == CloudSyncErrorKind::badRequest;
    // A bad request is blamed at once. A server error needs a second one: the first sets the
    // counter to 1 and is rethrown, the next makes it 2 and leads to the plain retry. The counter
    // moves just for pushes that carried tokens.
    const bool blamed = tokens && (bad || (error->kind == CloudSyncErrorKind::server && ++_carrierServerErrors >= 2));
    if (!blamed)
        throw *error;
    std::optional<CloudSyncApiException> again;
    try {
        auto push = api->statePush(batch, false, groupId, mac, cap);
        serverTime = co_await push;
    } catch (const CloudSyncApiException& e) {
        again = e;
    }
    if (!self)
        throw again ? *again : *error;
    // The plain push failed too, so the tokens are not the cause; the count starts over and the
    // newer error is thrown.
    if (again) {
        _carrierServerErrors = 0;
        throw *again;
    }
    _carrierBlamed(bad, longest);
    co_return serverTime;
}

// Decides what a push that failed with tokens and passed without them means for the carrier. After
// a bad request at limit 1024, a longest URL of 700 leads to another trial at 480, while one of
// 300 turns the carrier off, since the smaller limit would not have changed what was sent.
void CloudSyncService::_carrierBlamed(bool badRequest, int longest)
{
    _sentTokens.clear();
    _carrierServerErrors = 0;
    if (badRequest) {
        const bool smaller = _carrierCap > kNextCap;
        if (!smaller || longest <= kNextCap)
            _carrierOff();
        else
            _setCarrier(CarrierState::unknown, kNextCap);
        return;
    }
    const qint64 n = now();
    // The window opens with its first strike and is not extended by later ones. Strikes at 0 and
    // 20 hours turn an unconfirmed carrier off; with the second at 25 hours a new window opens and
    // holds one strike.
    if (!_strikeWindowAt || n - *_strikeWindowAt > kStrikeWindowMs) {
        _strikeWindowAt = n;
        _carrierStrikes = 0;
    }
    ++_carrierStrikes;
    // A confirmed carrier survives server errors; of the two causes handled here, just a bad
    // request can turn it off.
    if (_carrierStrikes >= 2 && _carrier != CarrierState::ok)
        _carrierOff();
}

void CloudSyncService::_noteSent(const PushBatch& batch, int cap)
{
    const auto note = [&](const QString& prefix, const QString& url, const std::optional<QString>& logo,
                          const std::optional<QString>& token) {
        if (!token || !attached(logo, token, cap))
            return;
        ++_carrierSent;
        // Tokens are remembered for comparison just while the carrier is unproven; in the other
        // states they are merely counted.
        if (_carrier == CarrierState::unknown)
            _trackSent(prefix + url, logo, *token, cap);
    };
    for (const SyncFavorite& f : batch.favoritesUpsert)
        note(QStringLiteral("f:"), f.streamUrl, f.logoUrl, f.token);
    for (const SyncHistory& h : batch.historyUpsert)
        note(QStringLiteral("h:"), h.streamUrl, h.logoUrl, h.token);
}

void CloudSyncService::_trackSent(const QString& key, const std::optional<QString>& logoUrl, const QString& token, int cap)
{
    // Stores the token as split reads it back from the finished URL, so _noteEcho compares with
    // what really went out.
    const auto parts = IdentityCodec::split(IdentityCodec::attach(logoUrl, token, cap));
    if (!parts.second)
        return;
    _sentTokens.insertNewest(key, *parts.second);
    // Bounds the memory to 64 entries. A dropped entry counts as neither proof nor miss.
    while (_sentTokens.size() > kMaxSentTokens)
        _sentTokens.removeOldest();
}

// One decodable token is enough for true. Failures are counted across favourites and history
// together, so five bad favourites leave room for two more bad history rows before the eighth ends
// the search; rows without a token do not count.
bool CloudSyncService::_anyTokenDecodes(const PullResult& reply)
{
    int failed = 0;
    const auto check = [&](const std::optional<QString>& token) {
        if (!token)
            return false;
        if (IdentityCodec::decode(*token))
            return true;
        ++failed;
        return false;
    };
    for (const SyncFavorite& f : reply.favorites) {
        if (check(f.token))
            return true;
        if (failed >= kMaxUndecodable)
            return false;
    }
    for (const SyncHistory& h : reply.history) {
        if (check(h.token))
            return true;
        if (failed >= kMaxUndecodable)
            return false;
    }
    return false;
}

// Judges the carrier by what a pull brings back. A sent token returned unchanged confirms it and
// the third miss turns it off; once confirmed, replies merely add to the echo count.
void CloudSyncService::_noteEcho(const PullResult& reply)
{
    _carrierEchoes += reply.tokens;
    if (_carrier == CarrierState::ok)
        return;
    if (_carrier == CarrierState::unknown && !_sentTokens.isEmpty()) {
        const auto look = [&](const QString& key, const std::optional<QString>& token) -> int {
            // take removes the entry, so a sent token is judged once. Rows that were not sent from
            // here give no verdict.
            const std::optional<QString> sent = _sentTokens.take(key);
            if (!sent)
                return 0;
            if (token && *token == *sent) {
                _carrierConfirmed();
                return 1;
            }
            // A missing token and a different one both count as a miss. The count is a member and
            // adds up over several replies.
            if (++_carrierMisses >= 3) {
                _carrierOff();
                return -1;
            }
            return 0;
        };
        // A nonzero result means the carrier was just confirmed or turned off, both of which clear
        // _sentTokens, so there is nothing left to compare.
        for (const SyncFavorite& f : reply.favorites)
            if (look(QStringLiteral("f:") + f.streamUrl, f.token) != 0)
                return;
        for (const SyncHistory& h : reply.history)
            if (look(QStringLiteral("h:") + h.streamUrl, h.token) != 0)
                return;
    }
    // Reached with the carrier off as well, so a decodable token in a reply can switch it back on
    // without waiting for a reprobe.
    if (reply.tokens > 0 && _anyTokenDecodes(reply))
        _carrierConfirmed();
}

void CloudSyncService::_setCarrier(CarrierState state, std::optional<int> cap)
{
    // Compared before the members are overwritten. It governs the log line alone; the record is
    // stored even when nothing changed.
    const bool changed = state != _carrier || (cap && *cap != _carrierCap);
    _carrier = state;
    if (cap)
        _carrierCap = *cap;
    // Setting off again restarts the wait for the next reprobe, and any other state clears the
    // time.
    _carrierOffAtMs = state == CarrierState::off ? std::optional<qint64>(now()) : std::nullopt;
    _carrierVersion = _host ? std::optional<QString>(_host->appVersion) : std::nullopt;
    if (changed)
        qDebug().noquote() << QStringLiteral("[CloudSync] identity carrier: state %1, cap %2")
                                  .arg(int(_carrier))
                                  .arg(_carrierCap);
    // A store that throws is ignored: the new state still holds in memory.
    try {
        if (_store)
            _store->setCarrier(CarrierRecord{_carrier, _carrierCap, _carrierOffAtMs, _carrierVersion});
    } catch (...) {
    }
}

void CloudSyncService::_carrierOff()
{
    _sentTokens.clear();
    _setCarrier(CarrierState::off);
}

// Proof wipes the evidence gathered against the carrier, so old strikes and misses do not add to
// later ones.
void CloudSyncService::_carrierConfirmed()
{
    _sentTokens.clear();
    _carrierMisses = 0;
    _carrierStrikes = 0;
    _strikeWindowAt.reset();
    _carrierServerErrors = 0;
    _setCarrier(CarrierState::ok);
}

// The stored record has no strikes, misses or sent tokens, so these start empty on each load.
void CloudSyncService::_loadCarrier()
{
    _carrierStrikes = 0;
    _carrierServerErrors = 0;
    _carrierMisses = 0;
    _strikeWindowAt.reset();
    _sentTokens.clear();
    const CarrierRecord r = _store ? _store->carrier() : CarrierRecord();
    // Assigned directly and not through _setCarrier, which would replace the stored off time and
    // app version with current ones and so defeat the reprobe check below.
    _carrier = r.state;
    // A stored limit other than 480 is read as 1024, so just these two values are in use.
    _carrierCap = r.cap == 480 ? 480 : 1024;
    _carrierOffAtMs = r.offAtMs;
    _carrierVersion = r.version;
    _reprobeIfDue(false);
}

// Gives a switched-off carrier another trial. It is due when no off time is known, after 14 days,
// after one hour if manual, or as soon as the app version differs from the recorded one.
void CloudSyncService::_reprobeIfDue(bool manual)
{
    if (_carrier != CarrierState::off)
        return;
    bool due = !_carrierOffAtMs;
    if (!due) {
        const qint64 away = now() - *_carrierOffAtMs;
        due = away >= (manual ? kManualReprobeMs : kReprobeMs);
    }
    if (!due && _host && _carrierVersion != std::optional<QString>(_host->appVersion))
        due = true;
    if (!due)
        return;
    _carrierStrikes = 0;
    _carrierMisses = 0;
    _carrierServerErrors = 0;
    _strikeWindowAt.reset();
    _sentTokens.clear();
    // The trial starts again at the larger limit, even if 480 was in use when the carrier was
    // turned off. Leaving the off state also clears the off time, so a second call does nothing.
    _setCarrier(CarrierState::unknown, 1024);
}

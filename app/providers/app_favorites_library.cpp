// The favourites as the library and the phone browser show them: the ones
// found on the line in use, placeholders for the others, and the similar
// titles offered for them.

#include "providers/app_favorites.h"

#include "providers/app_provider.h"
#include "providers/favorite_lookups.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/parental_service.h"

#include <QCoroTimer>
#include <QDebug>

#include <chrono>

namespace {

using favorite_lookups::yieldToLoop;

// Caps the described missing favourites one library pass takes up. The walk starts at the newest,
// so with 500 described ones, positions 499 down to 200 get a row or a match and older ones are
// left out.
constexpr qsizetype kMaxRefs = 300;
constexpr qsizetype kMaxOffers = 300;
constexpr int kTileYield = 256;
constexpr int kRelinkYield = 25;

// The kinds a row can carry as they are. The comparison is case-sensitive, so callers with a
// channel's type pass it in lower case.
bool isShownKind(const QString& kind)
{
    return kind == QLatin1String("live") || kind == QLatin1String("movie") || kind == QLatin1String("series")
        || kind == QLatin1String("radio");
}

// Builds a row for a favourite with no channel here. The id is the prefix plus the URL's hash in
// base 36; the fixed seed 0 keeps it the same from one run to the next, where Qt's default hash
// seed would vary. An empty or unlisted kind becomes "live".
Channel placeholderOf(const FavRef& ref, const QString& prefix)
{
    Channel c;
    c.id = prefix + QString::number(quint32(qHash(ref.url, 0)), 36);
    c.name = ref.name;
    c.streamUrl = ref.url;
    c.logoUrl = ref.logo;
    c.groupTitle = ref.category;
    c.type = isShownKind(ref.kind) ? ref.kind : QStringLiteral("live");
    c.catchupDays = 0;
    return c;
}

// Live channels and radios share one kind here, so a radio favourite can be recognised in a found
// live tile of the same title. Other types are just lowered: "Movie" gives "movie".
QString tileKind(const QString& type)
{
    const QString t = type.toLower();
    return (t == QLatin1String("live") || t == QLatin1String("radio")) ? QStringLiteral("live") : t;
}

} // namespace

bool AppFavorites::pinSet() const
{
    if (_pinSetCheck)
        return _pinSetCheck();
    return ParentalGuard::instance().pinSet();
}

// Looks the set up in the stores of the line in use. A limit of 200 or more asks for the newest
// favourites first, so a set larger than the limit loses its oldest entries, not its latest.
QCoro::Task<QList<Channel>> AppFavorites::resolveFavoriteChannels(int limit)
{
    if (_ids.isEmpty() || limit < 1)
        co_return QList<Channel>();
    // A long list (the library's) shows the newest favourites first.
    const bool newestFirst = limit >= 200;
    // The filter reads the set as it stands when a store answers, so a favourite removed during
    // the lookup does not come back as a tile.
    auto found = channelsInStores(_ids.list(), limit, newestFirst, [this](const QString& url) { return _ids.contains(url); },
                                  QStringLiteral("favourite"));
    co_return co_await std::move(found);
}

// Runs one matching pass for the library that may outlast the call that started it. Hence it is
// static, takes its arguments by value and holds the object through a QPointer. Every path
// completes `done`, a failed match too, so a waiter is not left to run into its timeout.
QCoro::Task<void> AppFavorites::driveLibraryMatch(QPointer<AppFavorites> self, QList<FavRef> refs,
                                                  std::shared_ptr<ForeignMatch> state, int nameBudget,
                                                  std::shared_ptr<AsyncResult<bool>> done, std::shared_ptr<bool> abandoned)
{
    try {
        if (!self) {
            done->complete(false);
            co_return;
        }
        auto match = self->matchForeignTitles(std::move(refs), state, true, nameBudget);
        co_await std::move(match);
        // Nobody waited for the end: its matches are adopted now.
        if (*abandoned && self && !state->into.isEmpty()) {
            auto adopt = self->adoptFavoriteLinks(state->into);
            co_await std::move(adopt);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] library matching failed:" << e.what();
    }
    done->complete(true);
}

// Finds the favourites on the line in use, has the missing ones matched, adopts the matches and
// makes placeholders for the rest. The set can change at each co_await, so membership is tested
// again before a placeholder is made.
QCoro::Task<LibraryFavorites> AppFavorites::resolveFavoritesForLibrary(int limit, bool matchNames)
{
    LibraryFavorites out;
    {
        auto found = resolveFavoriteChannels(limit);
        out.found = co_await std::move(found);
    }
    // Both counters describe the latest pass, so they restart here, before the early returns
    // below.
    _hiddenFavoriteDuplicates = 0;
    _otherLineFavorites = 0;
    FavLinkStore* links = _links();
    if (!_ids.isEmpty() && links) {
        try {
            links->noteIdentFrom(out.found, _ids.members());
            links->pruneIdent(_ids.members());
        } catch (const std::exception& e) {
            qWarning().noquote() << "[AppProvider] favourite identities not noted:" << e.what();
        }
    }
    // A full page has no room for more rows, so nothing is matched and no placeholder is made.
    if (_ids.isEmpty() || out.found.size() >= limit)
        co_return out;
    QSet<QString> foundUrls;
    for (const Channel& c : out.found)
        foundUrls.insert(c.streamUrl);
    QStringList missing;
    for (const QString& u : _ids.list()) {
        if (!foundUrls.contains(u))
            missing.append(u);
    }
    // A favourite of another of this device's playlists belongs there: it is
    // neither listed nor counted as missing here.
    const Lines lines = _syncLines();
    // Counted before the test for a link store, so the number is right without one too.
    for (const QString& u : missing) {
        if (FavMatch::lineState(u, lines.all, lines.active) == FavLine::ownOther)
            ++_otherLineFavorites;
    }
    if (missing.isEmpty() || !links)
        co_return out;

    // The most recently added missing favourites first.
    // A favourite made here whose URL names no provider account (a
    // tokenised link) cannot be matched; it is still listed, as absent.
    QList<FavRef> refs;
    QList<FavRef> all;
    QSet<QString> unmatchable;
    for (qsizetype i = missing.size() - 1; i >= 0 && all.size() < kMaxRefs; --i) {
        const QString& u = missing[i];
        // Without stored details there is no name to show or to match by, so the favourite is
        // passed over and does not use up one of the 300 places.
        const bool described = links->metaOf(u).has_value() || links->identOf(u).has_value();
        if (!described)
            continue;
        const bool eligible = _favEligible(u, lines.all, lines.active, links);
        // An ineligible favourite stays in the list when its line is opaque or unknown; in any
        // other line state it is dropped without a row.
        if (!eligible) {
            const FavLine state = FavMatch::lineState(u, lines.all, lines.active);
            if (state != FavLine::opaque && state != FavLine::unknown)
                continue;
        }
        // `all` gets every row candidate and `refs` the part that goes to the matcher. The
        // remainder is kept in `unmatchable` and can get a plain placeholder without a match
        // result.
        if (auto ref = links->refOf(u)) {
            all.append(*ref);
            if (eligible)
                refs.append(*ref);
            else
                unmatchable.insert(u);
        }
    }
    if (all.isEmpty())
        co_return out;

    // These are shared with the matching pass, which may still be writing to them after this call
    // has returned.
    auto state = std::make_shared<ForeignMatch>();
    auto done = std::make_shared<AsyncResult<bool>>();
    auto abandoned = std::make_shared<bool>(false);
    if (!refs.isEmpty()) {
        // The task is not awaited: a QCoro task starts at once and runs on by itself. If it never
        // had to suspend, `done` is already set on return and the wait is skipped. Without name
        // matching the name budget is 0.
        driveLibraryMatch(QPointer<AppFavorites>(this), refs, state, matchNames ? 10 : 0, done, abandoned);
        bool finished = done->done();
        if (!finished && _libraryMatchWaitMs > 0) {
            const std::optional<bool> waited = co_await AsyncResult<bool>::waitFor(done, _libraryMatchWaitMs);
            finished = waited.has_value();
        }
        // Hands the late matches to the pass itself. With the default wait of 1500 ms and a
        // matcher that may take about 4 s, this call goes on with what has arrived, and the pass
        // adopts the rest at its end.
        if (!finished)
            *abandoned = true;
    }
    // Copies, since an abandoned pass goes on filling `state` during the waits below. Every later
    // step must see the same matches and results.
    const LinkedMap<Channel> into = state->into;
    const QSet<QString> examined = state->examined;
    const QHash<QString, MatchResult> results = state->results;

    if (!into.isEmpty()) {
        auto adopt = adoptFavoriteLinks(into);
        co_await std::move(adopt);
        for (const auto& entry : into) {
            // Two favourites can match the same local channel, and that channel may already be
            // among the found ones; it is listed once.
            if (!foundUrls.contains(entry.second.streamUrl)) {
                foundUrls.insert(entry.second.streamUrl);
                out.found.append(entry.second);
            }
        }
    }

    // Read after the waits, so offers are kept and recorded under the revision now in force.
    // Offers of another revision point into a catalogue that has since been replaced or changed.
    const int rev = _app.sectionsRevision();
    for (const QString& k : _similarOffers.keys()) {
        if (const Offer* o = _similarOffers.find(k); o && o->rev != rev)
            _similarOffers.remove(k);
    }
    QSet<QString> matchedTargets;
    for (const auto& entry : into)
        matchedTargets.insert(entry.second.streamUrl);

    // The foreign links of every offered channel, read once.
    QHash<QString, QSet<QString>> foreigns;
    // One read for the first candidate of each offer, the same one examined in the loop below. If
    // it fails, the map is empty and just the matches of this pass can claim a candidate.
    try {
        QSet<QString> offered;
        for (const FavRef& ref : refs) {
            const auto it = results.constFind(ref.url);
            if (it == results.constEnd())
                continue;
            if (const auto* a = std::get_if<MatchAmbiguous>(&*it); a && a->isOffer())
                offered.insert(a->candidates.first().streamUrl);
        }
        if (!offered.isEmpty())
            foreigns = links->foreignsOfAll(offered);
    } catch (...) {
        foreigns.clear();
    }

    // Found tiles by kind and title key, built on first need.
    std::optional<QHash<QString, QList<Channel>>> tiles;
    const bool pin = pinSet();
    for (const FavRef& ref : all) {
        const QString& url = ref.url;
        // Skips what was matched, what has no name to show, and what left the set during the
        // waits.
        if (into.contains(url) || ref.name.trimmed().isEmpty() || !_ids.contains(url))
            continue;
        if (unmatchable.contains(url)) {
            // While a PIN is set, a favourite with no known category gets no placeholder, as the
            // row would carry no category either.
            if (!(pin && ref.category.trimmed().isEmpty()))
                out.unavailable.append(placeholderOf(ref, QStringLiteral("unavail:")));
            continue;
        }
        const auto it = results.constFind(url);
        const MatchAmbiguous* ambiguous = it != results.constEnd() ? std::get_if<MatchAmbiguous>(&*it) : nullptr;
        bool otherVersion = false;
        if (ambiguous) {
            otherVersion = true;
        } else {
            // Neither a result nor an examination means the matcher had not got to this favourite.
            // It is not called absent yet; a later pass may settle it.
            if (!examined.contains(url))
                continue;
            const MatchNone* none = it != results.constEnd() ? std::get_if<MatchNone>(&*it) : nullptr;
            otherVersion = none && !none->near.isEmpty();
        }
        if (pin && ref.category.trimmed().isEmpty())
            continue;
        // A missing favourite whose title is already among the found tiles is counted as a hidden
        // duplicate instead of being shown as absent. Ambiguous ones skip this, as they may carry
        // an offer.
        if (!ambiguous && _hasLookupName(ref)) {
            const QString key = FavMatch::titleKey(ref.name);
            if (!key.isEmpty()) {
                if (!tiles) {
                    tiles.emplace();
                    int n = 0;
                    for (const Channel& c : out.found) {
                        if (++n % kTileYield == 0)
                            co_await yieldToLoop();
                        const QString k = FavMatch::titleKey(c.name);
                        if (!k.isEmpty())
                            (*tiles)[tileKind(c.type) + u'|' + k].append(c);
                    }
                }
                const auto group = tiles->constFind(tileKind(ref.kind) + u'|' + key);
                if (group != tiles->constEnd() && !group->isEmpty()) {
                    // The URL is cleared so that the comparison rests on the other details. The
                    // shared title key only picks the group; the matcher has the last word.
                    FavRef bare = ref;
                    bare.url.clear();
                    if (std::holds_alternative<MatchFound>(FavMatch::match(bare, *group))) {
                        ++_hiddenFavoriteDuplicates;
                        continue;
                    }
                }
            }
        }
        std::optional<Channel> offer;
        if (ambiguous && ambiguous->isOffer()) {
            const Channel& cand = ambiguous->candidates.first();
            // A candidate claimed by another favourite is not offered. The row then falls back to
            // the "v" prefix, because an ambiguous result has set `otherVersion`.
            if (!_rowClaimedByOther(cand.streamUrl, url, matchedTargets, &foreigns))
                offer = cand;
        }
        if (offer)
            recordOffer(url, *offer, rev);
        // The prefix carries the row's state: "unavail:s:" has an offer that similarOfferFor can
        // return, "unavail:v:" has another version but no offer, and "unavail:" has neither. The
        // hash after it is the same in all three.
        const QString prefix = offer ? QStringLiteral("unavail:s:")
            : otherVersion           ? QStringLiteral("unavail:v:")
                                     : QStringLiteral("unavail:");
        out.unavailable.append(placeholderOf(ref, prefix));
    }
    co_return out;
}

// Tells whether a candidate already stands for a different favourite, through a match of this pass
// or a stored link. A link from `favUrl` itself is no claim. Without a prepared map the store is
// asked directly; an error counts as unclaimed.
bool AppFavorites::_rowClaimedByOther(const QString& offerUrl, const QString& favUrl, const QSet<QString>& matchedTargets,
                                      const QHash<QString, QSet<QString>>* foreigns)
{
    try {
        if (matchedTargets.contains(offerUrl))
            return true;
        QSet<QString> linked;
        if (foreigns)
            linked = foreigns->value(offerUrl);
        else if (FavLinkStore* links = _links())
            linked = links->foreignsOf(offerUrl);
        for (const QString& f : linked) {
            if (f != favUrl)
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

void AppFavorites::recordOffer(const QString& url, const Channel& cand, int rev)
{
    // Room is made just for a new URL: with 300 offers held, a 301st drops the oldest, while
    // renewing one of the 300 drops none.
    if (!_similarOffers.contains(url) && _similarOffers.size() >= kMaxOffers)
        _similarOffers.removeOldest();
    if (!_similarOffers.replace(url, Offer{cand, rev}))
        _similarOffers.insertNewest(url, Offer{cand, rev});
}

std::optional<Channel> AppFavorites::similarOfferFor(const QString& url) const
{
    const Offer* o = _similarOffers.find(url);
    // An offer counts only in the revision it was recorded under, so a stale channel is not handed
    // out even before the next library pass clears it.
    if (o && o->rev == _app.sectionsRevision())
        return o->cand;
    return std::nullopt;
}

// Drops what matching remembers of this URL, so that if it becomes a favourite again it is not
// judged by old results.
void AppFavorites::forgetMatchMemory(const QString& url)
{
    _similarOffers.remove(url);
    _favMatchMemo.remove(url);
    _favExaminedRev.remove(url);
    _favExtendedRev.remove(url);
}

// Works in two stages. Up to notify() there is no suspension, so listeners see the set, links and
// marks changed together. The slower work on the store follows in slices, and by then the user may
// have changed the set.
QCoro::Task<void> AppFavorites::adoptFavoriteLinks(LinkedMap<Channel> matches)
{
    if (matches.isEmpty())
        co_return;
    struct Relink {
        QString foreign;
        QString local;
        Channel channel;
    };
    QList<Relink> relinks;
    QStringList next;
    next.reserve(_ids.size());
    // The local URL takes the place of the foreign one, so the order stands. If it was already in
    // the set, the earlier position wins: with A matched to L, A, B, L becomes L, B.
    for (const QString& fav : _ids.list()) {
        const Channel* m = matches.find(fav);
        if (m && !m->streamUrl.isEmpty() && m->streamUrl != fav) {
            next.append(m->streamUrl);
            relinks.append(Relink{fav, m->streamUrl, *m});
        } else {
            next.append(fav);
        }
    }
    if (relinks.isEmpty())
        co_return;
    replaceIds(OrderedUrlSet(next));
    FavLinkStore* links = _links();
    for (const Relink& r : relinks) {
        // Each entry has its own guard, so one that fails does not keep the others from being
        // recorded.
        try {
            if (links) {
                links->link(r.foreign, r.local);
                // The local mark belongs to the favourite, not to its spelling, so it moves along
                // to the new URL.
                if (links->isLocal(r.foreign)) {
                    links->unmarkLocal(r.foreign);
                    links->markLocal(r.local);
                }
            }
            if (_noteForeign)
                _noteForeign(r.local, r.foreign);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[AppProvider] relink not recorded:" << e.what();
        }
    }
    // The result can be ignored: a failed write arms its own retry, and the change stands in
    // memory.
    persist();
    notify();
    qDebug().noquote() << "[AppProvider] favourites relinked:" << relinks.size();

    QList<Relink> kept;
    for (qsizetype i = 0; i < relinks.size(); ++i) {
        if (i > 0 && i % kRelinkYield == 0)
            co_await yieldToLoop();
        const Relink& r = relinks[i];
        // A favourite removed during a yield must not have its stored details moved to the new
        // URL.
        if (!matches.contains(r.foreign) || !_ids.contains(r.local))
            continue;
        if (links)
            links->repoint(r.foreign, r.local);
        kept.append(r);
    }
    if (!links || kept.isEmpty())
        co_return;
    try {
        const Lines lines = _syncLines();
        QSet<QString> locals;
        for (const Relink& r : kept)
            locals.insert(r.local);
        const QHash<QString, QSet<QString>> foreigns = links->foreignsOfAll(locals);
        QList<FavRef> notes;
        LoopSlice slice(8);
        for (const Relink& r : kept) {
            if (slice.due())
                co_await yieldToLoop();
            for (const QString& f : foreigns.value(r.local)) {
                // Other foreign spellings of the same channel are reported too, except those that
                // are favourites in their own right or belong to another of this device's
                // playlists.
                if (_ids.contains(f) || _isOwnOtherLine(f, lines.all, lines.active) || !_noteForeign)
                    continue;
                try {
                    _noteForeign(r.local, f);
                } catch (...) {
                }
            }
            // Both are read before moveIdent takes the identity away from the foreign URL. Stored
            // details come before the channel's own, so a relinked favourite keeps the name and
            // logo it was known by.
            const std::optional<FavRef> meta = links->metaOf(r.foreign);
            const std::optional<FavRef> old = links->refOf(r.foreign);
            FavRef ref;
            ref.url = r.local;
            const QString channelKind = r.channel.typeLower();
            // Without a stored kind, the channel's type is used if it is one of the four shown
            // kinds, otherwise "live".
            ref.kind = meta && !meta->kind.isEmpty() ? meta->kind
                : isShownKind(channelKind)           ? channelKind
                                                     : QStringLiteral("live");
            ref.name = meta && !meta->name.isEmpty() ? meta->name : r.channel.name;
            ref.logo = meta && meta->logo ? meta->logo : r.channel.logoUrl;
            if (old) {
                ref.category = old->category;
                ref.tvg = old->tvg;
                ref.tmdb = old->tmdb;
                ref.year = old->year;
            }
            if (meta)
                ref.token = meta->token;
            links->moveIdent(r.foreign, r.local, r.channel, ref);
            notes.append(ref);
        }
        links->noteAll(notes);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] relinked favourites not noted:" << e.what();
    }
}

// Matches one favourite afresh and answers with an adopted channel, an offer, "other version", or
// an empty answer when it has left the set or nothing similar exists. `undecided` is kept for
// errors, missing details and a match that did not get to it.
QCoro::Task<SimilarOffer> AppFavorites::rederiveSimilarOffer(QString url)
{
    SimilarOffer undecided;
    undecided.undecided = true;
    try {
        if (!_ids.contains(url))
            co_return SimilarOffer{};
        FavLinkStore* links = _links();
        const std::optional<FavRef> ref = links ? links->refOf(url) : std::nullopt;
        if (!ref || ref->name.trimmed().isEmpty())
            co_return undecided;
        // Taken before the wait on purpose: if the catalogue changes during matching, the offer is
        // recorded under the old revision and similarOfferFor will not return it.
        const int rev = _app.sectionsRevision();
        auto state = std::make_shared<ForeignMatch>();
        QList<FavRef> one;
        one.append(*ref);
        auto match = matchForeignTitles(one, state, true);
        co_await std::move(match);
        if (!_ids.contains(url))
            co_return SimilarOffer{};
        if (const Channel* c = state->into.find(url)) {
            const Channel found = *c;
            auto adopt = adoptFavoriteLinks(state->into);
            co_await std::move(adopt);
            SimilarOffer r;
            // Reported as adopted only if the local URL really is in the set; the favourite may
            // have been removed while the links were written.
            if (_ids.contains(found.streamUrl))
                r.adopted = found;
            co_return r;
        }
        const auto it = state->results.constFind(url);
        if (it != state->results.constEnd()) {
            if (const auto* a = std::get_if<MatchAmbiguous>(&*it)) {
                SimilarOffer r;
                if (a->isOffer()) {
                    const Channel cand = a->candidates.first();
                    if (_rowClaimedByOther(cand.streamUrl, url, {}, nullptr)) {
                        r.otherVersion = true;
                    } else {
                        recordOffer(url, cand, rev);
                        r.offer = cand;
                    }
                } else {
                    r.otherVersion = true;
                }
                co_return r;
            }
            if (const auto* n = std::get_if<MatchNone>(&*it); n && !n->near.isEmpty()) {
                SimilarOffer r;
                r.otherVersion = true;
                co_return r;
            }
        }
        // A settled "none" or an examined URL gives the empty answer. With neither, the matcher
        // ran out of time or stopped early, and the caller is told so.
        const bool none = it != state->results.constEnd() && std::holds_alternative<MatchNone>(*it);
        if (!none && !state->examined.contains(url))
            co_return undecided;
        co_return SimilarOffer{};
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] similar offer not derived:" << e.what();
    }
    co_return undecided;
}

// Takes up an offer the user accepted. It may be old by now, so the channel is looked up again and
// must have exactly the offered URL. Returns nothing when the favourite has gone, the channel is
// missing or another favourite claims it.
QCoro::Task<std::optional<Channel>> AppFavorites::adoptSimilarFavorite(QString url, Channel offer)
{
    try {
        if (!_ids.contains(url))
            co_return std::nullopt;
        QStringList wanted;
        wanted.append(offer.streamUrl);
        auto lookup = resolveChannelsByUrls(wanted, 2);
        const QList<Channel> got = co_await std::move(lookup);
        std::optional<Channel> found;
        for (const Channel& c : got) {
            if (c.streamUrl == offer.streamUrl) {
                found = c;
                break;
            }
        }
        const auto dropOffer = [this, &url, &offer]() {
            // Only the offer that was tried is removed; a different one recorded for this URL
            // during the lookup stays.
            if (const Offer* o = _similarOffers.find(url); o && o->cand.streamUrl == offer.streamUrl)
                _similarOffers.remove(url);
        };
        if (!found) {
            dropOffer();
            co_return std::nullopt;
        }
        if (!_ids.contains(url))
            co_return std::nullopt;
        if (_rowClaimedByOther(found->streamUrl, url, {}, nullptr)) {
            dropOffer();
            co_return std::nullopt;
        }
        LinkedMap<Channel> one;
        one.insertNewest(url, *found);
        auto adopt = adoptFavoriteLinks(one);
        co_await std::move(adopt);
        // adoptFavoriteLinks returns no result, so success is read from the set itself.
        if (!_ids.contains(found->streamUrl))
            co_return std::nullopt;
        forgetMatchMemory(url);
        co_return found;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] similar favourite not adopted:" << e.what();
    }
    co_return std::nullopt;
}

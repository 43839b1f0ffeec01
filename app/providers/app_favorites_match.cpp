// Cross-playlist matching of favourites and the shared catalogue lookups.

#include "providers/app_favorites.h"

#include "providers/app_provider.h"
#include "providers/favorite_lookups.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/master_search.h"
#include "services/prepared/prepared_catalog_service.h"
#include "utils/search_keys.h"
#include "utils/async_result.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QThreadPool>

#include <chrono>
#include <climits>

namespace {

using favorite_lookups::boundedBy;
using favorite_lookups::channelOfRecord;
using favorite_lookups::dbChannels;
using favorite_lookups::kDbLookupMs;
using favorite_lookups::preparedRecords;
using favorite_lookups::yieldToLoop;

// Time allowed for one matchForeignTitles call. It is tested between steps, not enforced inside
// them: late() turns true after 4000 ms and the steps that check it then stop or are skipped.
constexpr qint64 kCallBudgetMs = 4000;
// Floor for the time handed to a single lookup. With 3900 ms gone, 100 ms would remain, but left()
// returns 200, so a lookup that has been started gets a real chance. A call may therefore run
// somewhat past the budget.
constexpr qint64 kMinLeftMs = 200;
// Favourites beyond this number are not selected in the same call and get no new result from it.
constexpr int kMaxSelected = 300;
// A memory map that grows past this size is emptied whole, not trimmed. That costs repeated
// lookups but no correctness, because the maps only record what was already tried or settled.
constexpr qsizetype kMemoryCap = 2000;
// The live scan gives way to the loop at least once per this many channels, and that is also where
// it notices that time is up.
constexpr int kLiveScanYield = 4096;
// A favourite with more equally named channels than this is marked capped and gets no result from
// the scan, as its candidate list would be partial.
constexpr int kExactCap = 1000;
// Past this count a channel whose title is only compatible is kept just when its stream id and
// host family also fit.
constexpr int kCompatibleCap = 200;

// The words of a title key without "plus", one space apart; the key itself
// when nothing is left.
QString queryOf(const QString& text)
{
    // "canal plus sport" becomes "canal sport", while "plus" alone comes back unchanged, so the
    // search is not left with an empty query.
    QStringList words;
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts)) {
        if (w != QLatin1String("plus"))
            words.append(w);
    }
    return words.isEmpty() ? text : words.join(u' ');
}

QList<Channel> channelsOf(const MasterSearchPage& page)
{
    QList<Channel> out;
    out.reserve(page.rows.size());
    for (const MasterSearchRow& r : page.rows)
        out.append(r.channel);
    return out;
}

// Tries the words one by one; the first page with rows, else the last page.
QCoro::Task<std::optional<MasterSearchPage>> sqlTitleSearch(SqliteMasterSearchBackend* backend, QStringList words,
                                                            int offset)
{
    // Stays empty only if no word produced a page, which lets the caller tell "no answer" from
    // "answered without rows".
    std::optional<MasterSearchPage> last;
    for (const QString& w : words) {
        std::optional<MasterSearchPage> page = co_await backend->search(w, 40, offset);
        if (!page)
            continue;
        if (!page->rows.isEmpty())
            co_return page;
        last = page;
    }
    co_return last;
}

QCoro::Task<std::optional<MasterSearchPage>> preparedTitleSearch(PreparedCatalogService* svc, QString section,
                                                                 QString query, int offset, int generation)
{
    // 80 hits cover the two pages of 40 that matchForeignTitles reads at most for a title. The
    // task is awaited here rather than passed on, so the options live until the search has ended.
    PreparedSearchOptions o;
    o.maxHits = 80;
    o.waitForBackfill = false;
    o.lane = QStringLiteral("favmatch");
    std::optional<MasterSearchPage> page =
        co_await svc->searchSection(std::move(section), std::move(query), 40, offset, generation, o);
    co_return page;
}

} // namespace

// An instance set on this object takes precedence over the process-wide one; prepared() follows
// the same rule.
CatalogDatabase& AppFavorites::db() const { return _db ? *_db : CatalogDatabase::instance(); }

PreparedCatalogService& AppFavorites::prepared() const
{
    return _prepared ? *_prepared : PreparedCatalogService::instance();
}

// Creates one backend per section on first use and keeps it, bound to the db() of that moment.
// Running searches hold its address across suspensions, so entries must stay in the map; the
// unique_ptr keeps that address fixed when the map grows.
SqliteMasterSearchBackend& AppFavorites::titleBackend(const QString& section)
{
    auto it = _titleSearchBackends.find(section);
    if (it == _titleSearchBackends.end())
        it = _titleSearchBackends.emplace(section, std::make_unique<SqliteMasterSearchBackend>(section, &db())).first;
    return *it->second;
}

// ---------------------------------------------------------------- small tests

bool AppFavorites::_favEligible(const QString& url, const QList<SyncLine>& lines, const std::optional<SyncLine>& active,
                                FavLinkStore* links) const
{
    // A favourite on the active line or on a dead line may be matched, one on another own line may
    // not. When the line can't be told, only a url the link store knows as local is excluded;
    // without a store it is eligible.
    switch (FavMatch::lineState(url, lines, active)) {
    case FavLine::ownActive:
    case FavLine::dead:
        return true;
    case FavLine::ownOther:
        return false;
    case FavLine::opaque:
    case FavLine::unknown:
        return !(links && links->isLocal(url));
    }
    return false;
}

// Kinds other than "movie" and "series" are judged by the playlist, where either live channels or
// radios suffice. Selection depends on this: searching a catalogue that has not arrived would make
// a favourite look absent and settle it wrongly.
bool AppFavorites::_kindLoaded(const QString& kind) const
{
    if (kind == QLatin1String("movie"))
        return _app.moviesCount() > 0;
    if (kind == QLatin1String("series"))
        return _app.seriesCount() > 0;
    const PlaylistDataPtr data = _app.playlistData();
    return data && (!data->liveTv.isEmpty() || !data->radios.isEmpty());
}

// Decides whether the name says enough to search by. A favourite that fails here can be settled by
// its candidate urls alone, see the last step of matchForeignTitles.
bool AppFavorites::_hasLookupName(const FavRef& ref)
{
    return !FavMatch::titleKey(ref.name).isEmpty() && !FavMatch::isPlaceholderName(ref.name)
        && !syncNameIsFallback(ref.name, ref.url);
}

// Tells whether a find holds even when the search returned only part of its rows: it came through
// the provider id, or both logos have the same key.
bool AppFavorites::_strongFound(const FavRef& ref, const MatchFound& found)
{
    if (found.rung == MatchRung::providerId)
        return true;
    const QString key = ref.logoKey();
    // The empty check comes first, since a missing logo on both sides would otherwise compare as
    // equal.
    return !key.isEmpty() && FavMatch::logoKey(found.channel.logoUrl).value_or(QString()) == key;
}

// True only for a url that fits an own line other than the active one and does not fit the active
// one as well. With no active line, all the lines count as others.
bool AppFavorites::_isOwnOtherLine(const QString& url, const QList<SyncLine>& lines, const std::optional<SyncLine>& active)
{
    QList<SyncLine> others;
    for (const SyncLine& l : lines) {
        if (!active || !(l == *active))
            others.append(l);
    }
    if (others.isEmpty() || !FavMatch::isOwnLine(url, others))
        return false;
    if (!active)
        return true;
    return !FavMatch::isOwnLine(url, {*active});
}

// Fingerprint of the fields of a favourite besides its url, by which the memo is keyed. A
// remembered ambiguous result is reused only while this value is unchanged, so an edited name or
// logo leads to a new search.
size_t AppFavorites::_favSig(const FavRef& ref)
{
    // The separator keeps field borders apart: name "ab" with category "c" must not give the same
    // text as "a" with "bc".
    const QString text = ref.name + QChar(0x1f) + ref.category + QChar(0x1f)
        + (ref.year ? QString::number(*ref.year) : QString()) + QChar(0x1f) + ref.tvg + QChar(0x1f) + ref.logoKey();
    return qHash(text);
}

namespace {
template <typename Pred>
QString longestRun(const QString& text, Pred inWord)
{
    // at is the start of the open run, or -1 between runs. "the matrix 2" yields "matrix"; a text
    // with no fitting character yields an empty string.
    qsizetype bestAt = 0, bestLen = 0, at = -1;
    // Runs one step past the end so that a run reaching the last character is closed too. The size
    // test must stay ahead of text[i] for that extra step.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool in = i < text.size() && inWord(text[i]);
        if (in && at < 0)
            at = i;
        if (!in && at >= 0) {
            // Strictly greater, so the first of several equally long runs wins.
            if (i - at > bestLen) {
                bestLen = i - at;
                bestAt = at;
            }
            at = -1;
        }
    }
    return text.mid(bestAt, bestLen);
}
} // namespace

QString AppFavorites::_longestWord(const QString& text)
{
    return longestRun(text, [](QChar c) { return c.isLetterOrNumber(); });
}

// An accented letter ends the run here: "Amélie" splits into "Am" and "lie" and gives "lie",
// whereas _longestWord returns the whole word.
QString AppFavorites::_longestAsciiWord(const QString& text)
{
    return longestRun(text, [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
}

// ---------------------------------------------------------------- lookups

QCoro::Task<std::shared_ptr<const AppFavorites::UrlIndex>> AppFavorites::urlIndex()
{
    // Maps stream urls to positions counted through live channels first, then radios. With 500
    // live channels, the third radio has position 502, and index->at() must count the same way.
    const PlaylistDataPtr data = _app.playlistData();
    if (!data)
        co_return std::shared_ptr<const UrlIndex>();
    // The cached index is valid only for the very catalogue object it was built from, so comparing
    // the pointers is enough and a replaced playlist triggers a rebuild.
    if (_urlIndex && _urlIndex->data == data) {
        auto current = _urlIndex;
        co_return current;
    }
    auto index = std::make_shared<UrlIndex>();
    index->data = data;
    index->pos.reserve(data->liveTv.size() + data->radios.size());
    LoopSlice slice;
    int p = 0;
    const QList<Channel>* lists[2] = {&data->liveTv, &data->radios};
    for (const QList<Channel>* list : lists) {
        for (const Channel& c : *list) {
            if (slice.due())
                co_await yieldToLoop();
            // For a url that occurs twice the first position is kept. The counter below still
            // advances, or later positions would shift.
            if (!index->pos.contains(c.streamUrl))
                index->pos.insert(c.streamUrl, p);
            ++p;
        }
    }
    // Another catalogue may have arrived meanwhile: this one is only kept
    // while it is the current one.
    if (_app.playlistData() == data) {
        // The old index is let go off the UI loop (100,000 entries take a
        // while to free).
        std::shared_ptr<const UrlIndex> old = std::exchange(_urlIndex, index);
        // Only when nobody else holds the old index is it freed here; otherwise its last holder,
        // such as a suspended lookup, releases it.
        if (old && old.use_count() == 1)
            QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    }
    // Returned even when it was not kept, so the caller works with one consistent catalogue, the
    // one that was current when the call began.
    co_return index;
}

QCoro::Task<QList<Channel>> AppFavorites::loadedChannelsOf(QStringList urls, int limit)
{
    QList<Channel> out;
    auto built = urlIndex();
    const std::shared_ptr<const UrlIndex> index = co_await std::move(built);
    if (!index || limit < 1)
        co_return out;
    // Urls that are not in the loaded catalogue are simply skipped and remain for the caller to
    // find elsewhere.
    QList<int> positions;
    positions.reserve(urls.size());
    for (const QString& u : urls) {
        const auto it = index->pos.constFind(u);
        if (it != index->pos.constEnd())
            positions.append(*it);
    }
    // Puts the result in catalogue order instead of request order and drops repeats: positions 7,
    // 2, 7 become 2, 7. Sorting has to come first, as std::unique removes only neighbours.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions) {
        if (out.size() >= limit)
            break;
        out.append(index->at(p));
    }
    co_return out;
}

QCoro::Task<QList<Channel>> AppFavorites::resolveChannelsByUrls(QStringList urls, int limit)
{
    auto found = channelsInStores(std::move(urls), limit, true, {}, QStringLiteral("url"));
    co_return co_await std::move(found);
}

// Asks the loaded playlist, then the catalogue database, then the prepared movies and series, each
// only for urls still missing. Each store has its own try block, so a failing one is logged and
// the next still gets its turn. The result holds a url once, from the first store that delivered
// it.
QCoro::Task<QList<Channel>> AppFavorites::channelsInStores(QStringList urls, int limit, bool newestFirst,
                                                           std::function<bool(const QString& url)> wanted, QString what)
{
    QList<Channel> out;
    if (urls.isEmpty() || limit < 1)
        co_return out;
    QSet<QString> taken;
    const auto take = [&](const Channel& c) {
        // The one gate into the result: it keeps the limit, drops repeated urls and applies the
        // filter, where an empty wanted accepts everything. A url the filter rejects stays
        // untaken, so later stores are asked for it again.
        if (out.size() >= limit || taken.contains(c.streamUrl) || (wanted && !wanted(c.streamUrl)))
            return;
        taken.insert(c.streamUrl);
        out.append(c);
    };
    // The urls still to be found, without repeats and in request order.
    const auto untaken = [&]() {
        QStringList rest;
        QSet<QString> seen;
        for (const QString& u : urls) {
            if (!taken.contains(u) && !seen.contains(u)) {
                seen.insert(u);
                rest.append(u);
            }
        }
        return rest;
    };
    try {
        auto loaded = loadedChannelsOf(urls, limit);
        const QList<Channel> got = co_await std::move(loaded);
        for (const Channel& c : got)
            take(c);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider]" << what << "lookup in the loaded catalogue failed:" << e.what();
    }
    const QStringList rest = out.size() < limit ? untaken() : QStringList();
    if (!rest.isEmpty()) {
        try {
            CatalogDatabase* database = &db();
            std::function<QCoro::Task<QList<Channel>>(QStringList)> fetch = [database](QStringList u) {
                return dbChannels(database, std::move(u));
            };
            std::function<QString(const Channel&)> key = [](const Channel& c) { return c.streamUrl; };
            // The database gets only the room left under the limit, and a bounded time. Running
            // out of time gives no value, which leaves the urls to the prepared sections.
            auto lookup = boundedBy(lookupFavoriteKeys<Channel>(rest, fetch, key, newestFirst, true, limit - int(out.size())),
                                    kDbLookupMs);
            const std::optional<QList<Channel>> got = co_await std::move(lookup);
            if (got) {
                for (const Channel& c : *got)
                    take(c);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "[AppProvider]" << what << "lookup in the catalogue failed:" << e.what();
        }
    }
    QStringList sections;
    sections << QStringLiteral("movies") << QStringLiteral("series");
    for (const QString& section : sections) {
        if (out.size() >= limit)
            break;
        const QStringList left = untaken();
        if (left.isEmpty())
            break;
        try {
            PreparedCatalogService* svc = &prepared();
            std::function<QCoro::Task<QList<PreparedRecord>>(QStringList)> fetch = [svc, section](QStringList u) {
                return preparedRecords(svc, section, std::move(u));
            };
            std::function<QString(const PreparedRecord&)> key = [](const PreparedRecord& r) { return r.streamUrl; };
            auto lookup = lookupFavoriteKeys<PreparedRecord>(left, fetch, key, newestFirst, false, limit - int(out.size()));
            const QList<PreparedRecord> got = co_await std::move(lookup);
            for (const PreparedRecord& r : got)
                take(channelOfRecord(r));
        } catch (const std::exception& e) {
            qWarning().noquote() << "[AppProvider]" << what << "lookup in the prepared" << section << "failed:" << e.what();
        }
    }
    co_return out;
}

// Searches the prepared catalogue with the cleaned query when it serves this section, else the
// database with single words of the title. No value means the search gave no usable answer, which
// callers must not read as "no such title".
QCoro::Task<std::optional<MasterSearchPage>> AppFavorites::_vodNameSearch(QString section, QString query, QString title,
                                                                          int revision, int timeoutMs, int offset)
{
    const CatalogSection sec = section == QLatin1String("series") ? CatalogSection::series : CatalogSection::movies;
    if (_app.sectionLoader().usePreparedFor(sec)) {
        auto search = boundedBy(preparedTitleSearch(&prepared(), section, query, offset, revision), timeoutMs);
        // The outer optional is empty when time ran out, the inner one when the search itself gave
        // no page. Both reach the caller as no value.
        const std::optional<std::optional<MasterSearchPage>> page = co_await std::move(search);
        if (!page)
            co_return std::nullopt;
        co_return *page;
    }
    QStringList words;
    QStringList longest;
    // "Amélie" is searched as "lie" first, then as "Amélie".
    longest << _longestAsciiWord(title) << _longestWord(title);
    for (const QString& w : longest) {
        // Words of one or two characters are left out, so the title "Up" yields no words and the
        // function returns no value without searching.
        if (w.size() > 2 && !words.contains(w))
            words.append(w);
    }
    if (words.isEmpty())
        co_return std::nullopt;
    auto search = boundedBy(sqlTitleSearch(&titleBackend(section), words, offset), timeoutMs);
    const std::optional<std::optional<MasterSearchPage>> page = co_await std::move(search);
    if (!page)
        co_return std::nullopt;
    co_return *page;
}

QCoro::Task<CwSearch> AppFavorites::searchTitles(QString kind, QString text, QString title, int timeoutMs, int offset)
{
    // A default CwSearch is the answer for a missing page, a state other than ok and an exception
    // alike; errors do not leave this function.
    CwSearch out;
    try {
        const QString section = kind == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movies");
        auto search = _vodNameSearch(section, queryOf(text), title, _app.sectionsRevision(), timeoutMs, offset);
        const std::optional<MasterSearchPage> page = co_await std::move(search);
        if (!page || page->state != MasterSearchState::ok)
            co_return out;
        out.rows = channelsOf(*page);
        // Complete means no further page exists and the hits were not cut off, so absence from the
        // rows says something.
        out.complete = !page->hasMore && !page->capped;
        // The second test demands that this page moved forward; without it a page that ends where
        // it began would be requested again and again.
        if (page->hasMore && page->offset < page->end) {
            const int next = page->end;
            // Continues at the end of this page and reads the sections revision afresh. It
            // captures this, so it must not be called after the object is gone.
            out.more = [this, kind, text, title, next](int t) { return searchTitles(kind, text, title, t, next); };
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] title search failed:" << e.what();
        out = CwSearch{};
    }
    co_return out;
}

// ---------------------------------------------------------------- live names

QCoro::Task<QSet<QString>> AppFavorites::_matchLiveByName(QList<FavRef> refs, std::shared_ptr<ForeignMatch> state,
                                                          std::function<bool()> late,
                                                          std::shared_ptr<QHash<QString, MatchResult>> out,
                                                          std::function<std::optional<QString>(const QString&)> linkOf)
{
    // Holds the urls with a clear answer, found or none. An ambiguous favourite appears only in
    // out, so the caller does not treat it as settled.
    QSet<QString> decided;
    // This local pointer keeps the whole scan on one catalogue, although the playlist may be
    // replaced during the yields.
    const PlaylistDataPtr data = _app.playlistData();
    if (!data)
        co_return decided;
    // Working state for one favourite: its title words, the candidates collected so far, and
    // counters for the two caps.
    struct Rec {
        FavRef ref;
        TitleInfo info;
        QStringList toks;
        std::optional<FavUrlParts> parts;
        QList<Channel> cands;
        bool capped = false;
        int exact = 0;
        int compatible = 0;
    };
    std::vector<Rec> recs;
    for (const FavRef& ref : refs) {
        if (!_hasLookupName(ref))
            continue;
        Rec r;
        r.ref = ref;
        r.info = FavMatch::refInfo(ref);
        r.toks = r.info.key.split(u' ', Qt::SkipEmptyParts);
        if (r.toks.isEmpty())
            continue;
        r.parts = FavMatch::parse(ref.url);
        recs.push_back(std::move(r));
    }
    if (recs.empty())
        co_return decided;

    // One pass over the channels tests each against all favourites, so the catalogue is walked
    // once however many names are wanted.
    int seen = 0;
    LoopSlice slice;
    QString norm;
    const QList<Channel>* lists[2] = {&data->liveTv, &data->radios};
    for (const QList<Channel>* list : lists) {
        for (const Channel& ch : *list) {
            if (++seen % kLiveScanYield == 0 || slice.due()) {
                co_await yieldToLoop();
                // Nothing has been written to out or state yet, so giving up here leaves no
                // verdict drawn from half a scan.
                if (late())
                    co_return QSet<QString>();
            }
            norm = ch.name;
            // Title keys spell the sign as a word, so "Canal+" has to contain "plus" to pass the
            // word test below.
            if (norm.contains(u'+'))
                norm.replace(u'+', QLatin1String(" plus "));
            bool ascii = true;
            for (const QChar c : norm) {
                if (c.unicode() > 127) {
                    ascii = false;
                    break;
                }
            }
            // Plain ASCII names, which need no full normalisation, take this cheaper route: lower
            // case, apostrophes dropped, "Bob's" becoming "bobs".
            if (ascii) {
                norm = norm.toLower();
                norm.remove(u'\'');
            } else {
                norm = normalizeSearchKey(norm);
            }
            std::optional<TitleInfo> chInfo;
            for (Rec& r : recs) {
                bool all = true;
                // A cheap filter that looks for substrings: "art" also passes on "smart". It only
                // spares the costlier title comparison, which makes the decision.
                for (const QString& t : r.toks) {
                    if (!norm.contains(t)) {
                        all = false;
                        break;
                    }
                }
                if (!all)
                    continue;
                // Parsed at most once per channel, on the first favourite that passes the filter,
                // and from the original name rather than norm.
                if (!chInfo)
                    chInfo = FavMatch::info(ch.name);
                if (FavMatch::_keysEqual(r.info, *chInfo)) {
                    if (r.exact < kExactCap) {
                        ++r.exact;
                        r.cands.append(ch);
                    } else {
                        r.capped = true;
                    }
                } else if (FavMatch::titlesCompatible(r.info.key, chInfo->key)) {
                    if (r.compatible < kCompatibleCap) {
                        ++r.compatible;
                        r.cands.append(ch);
                    } else if (r.parts) {
                        // The list of compatible titles is full, but the channel with the
                        // favourite's own id on the same host family must not be lost to the cap.
                        const auto cp = FavMatch::parse(ch.streamUrl);
                        if (cp && cp->id == r.parts->id && FavMatch::family(cp->host) == FavMatch::family(r.parts->host))
                            r.cands.append(ch);
                    }
                }
            }
        }
    }
    for (Rec& r : recs) {
        // No entry in out at all, so the favourite stays open instead of being judged on a cut
        // list.
        if (r.capped)
            continue;
        MatchOptions o;
        o.rememberedUrl = linkOf(r.ref.url);
        const MatchResult res = FavMatch::match(r.ref, r.cands, o);
        out->insert(r.ref.url, res);
        if (const auto* f = std::get_if<MatchFound>(&res)) {
            state->into.insertNewest(r.ref.url, f->channel);
            decided.insert(r.ref.url);
        } else if (std::holds_alternative<MatchNone>(res)) {
            decided.insert(r.ref.url);
        }
        // Matching against up to a thousand or more candidates takes time, so the loop gets a turn
        // after each favourite.
        co_await yieldToLoop();
    }
    co_return decided;
}

// ---------------------------------------------------------------- matching

QCoro::Task<void> AppFavorites::matchForeignTitles(QList<FavRef> refs, std::shared_ptr<ForeignMatch> st, bool extend,
                                                   int nameBudget)
{
    // Without a state from the caller the results are not visible outside, but memory and links
    // are still updated.
    if (!st)
        st = std::make_shared<ForeignMatch>();
    if (refs.isEmpty())
        co_return;
    QElapsedTimer clock;
    clock.start();
    // The copied timer keeps its start time, so this function can be handed to the live scan and
    // still measures from the start of the call.
    const std::function<bool()> late = [clock]() { return clock.elapsed() > kCallBudgetMs; };
    const auto left = [&clock]() { return std::max(kMinLeftMs, kCallBudgetMs - clock.elapsed()); };
    // Read once. If the sections change during the call, what is remembered carries the older
    // revision and will not count as current next time.
    const int rev = _app.sectionsRevision();
    FavLinkStore* links = _links();
    const Lines lines = _syncLines();
    const std::function<std::optional<QString>(const QString&)> linkOf =
        [links](const QString& url) -> std::optional<QString> { return links ? links->linkOf(url) : std::nullopt; };

    // Outcomes wait here until the final step. handled holds favourites answered from memory,
    // linesSettled and namesSettled those for which that kind of lookup reached a conclusion, and
    // memoSet the ambiguous ones worth remembering.
    QHash<QString, MatchResult> recorded;
    QSet<QString> handled, linesSettled, namesSettled, memoSet;
    QList<FavRef> selected;
    try {
        // Has to come before everything else, since signatures, title keys and matches are all
        // computed from these refs.
        for (FavRef& r : refs)
            r = FavIdent::withIdentity(r);

        // 1. What this revision already settled.
        for (const FavRef& ref : refs) {
            const QString& url = ref.url;
            const auto memoIt = _favMatchMemo.constFind(url);
            const Memo* memo = memoIt != _favMatchMemo.constEnd() && memoIt->rev == rev ? &*memoIt : nullptr;
            const MatchNone* memoNone = memo ? std::get_if<MatchNone>(&memo->res) : nullptr;
            // A plain examination does not satisfy a call with extend: such a favourite is
            // searched again unless it was already examined with extend, or its remembered result
            // lists near titles. INT_MIN stands for "not examined yet".
            if (_favExaminedRev.value(url, INT_MIN) == rev
                && (!extend || _favExtendedRev.value(url, INT_MIN) == rev || (memoNone && !memoNone->near.isEmpty()))) {
                st->examined.insert(url);
                handled.insert(url);
                st->results.insert(url, memoNone ? MatchResult(*memoNone) : MatchResult(MatchNone{}));
                continue;
            }
            // Answers without a new search, but does not add the url to examined, because an
            // ambiguous favourite is still open.
            if (memo && memo->sig == _favSig(ref) && std::holds_alternative<MatchAmbiguous>(memo->res)) {
                handled.insert(url);
                st->results.insert(url, memo->res);
            }
        }

        // 2. Selection.
        for (const FavRef& ref : refs) {
            if (selected.size() >= kMaxSelected)
                break;
            if (!handled.contains(ref.url) && _kindLoaded(ref.kind) && _favEligible(ref.url, lines.all, lines.active, links))
                selected.append(ref);
        }
        if (selected.isEmpty())
            co_return;

        // 3. Known links.
        if (links) {
            QList<std::pair<QString, QString>> pairs;
            QStringList linked;
            for (const FavRef& ref : selected) {
                if (const auto local = links->linkOf(ref.url)) {
                    pairs.append(std::make_pair(ref.url, *local));
                    // Two favourites may point to the same local url. It is looked up once, while
                    // pairs keeps both so each receives the channel.
                    if (!linked.contains(*local))
                        linked.append(*local);
                }
            }
            if (!pairs.isEmpty()) {
                // A missing channel proves something only when no section is still loading and the
                // lookup finished in time.
                bool conclusive = !_app.sectionLoader().runningSection().has_value();
                auto lookup = boundedBy(resolveChannelsByUrls(linked, int(pairs.size()) + 1), left());
                const std::optional<QList<Channel>> got = co_await std::move(lookup);
                if (!got)
                    conclusive = false;
                QHash<QString, Channel> byUrl;
                for (const Channel& c : got.value_or(QList<Channel>()))
                    byUrl.insert(c.streamUrl, c);
                for (const auto& [fav, local] : pairs) {
                    // If four of five links resolve, the fifth is removed. If none resolves, all
                    // are kept, since an empty answer may come from the stores rather than from
                    // the links.
                    if (const auto it = byUrl.constFind(local); it != byUrl.constEnd())
                        st->into.insertNewest(fav, *it);
                    else if (conclusive && got && !got->isEmpty())
                        links->unlink(fav);
                }
            }
        }

        // 4. The same stream id on an own line.
        QHash<QString, QStringList> candidatesOf;
        QStringList allCandidates;
        QSet<QString> candidateSet;
        for (const FavRef& ref : selected) {
            if (st->into.contains(ref.url))
                continue;
            const QStringList c = FavMatch::candidateUrls(ref.url, lines.all, lines.active);
            // No url to try on the own lines means this step has nothing left to find, so it
            // counts as concluded right away.
            if (c.isEmpty()) {
                linesSettled.insert(ref.url);
                continue;
            }
            candidatesOf.insert(ref.url, c);
            for (const QString& u : c) {
                if (!candidateSet.contains(u)) {
                    candidateSet.insert(u);
                    allCandidates.append(u);
                }
            }
        }
        if (!allCandidates.isEmpty() && !late()) {
            bool conclusive = !_app.sectionLoader().runningSection().has_value();
            auto lookup = boundedBy(resolveChannelsByUrls(allCandidates, int(allCandidates.size())), left());
            const std::optional<QList<Channel>> got = co_await std::move(lookup);
            if (!got)
                conclusive = false;
            QHash<QString, Channel> byUrl;
            for (const Channel& c : got.value_or(QList<Channel>()))
                byUrl.insert(c.streamUrl, c);
            LoopSlice slice(1);
            for (const FavRef& ref : selected) {
                if (slice.due())
                    co_await yieldToLoop();
                const auto it = candidatesOf.constFind(ref.url);
                if (it == candidatesOf.constEnd())
                    continue;
                // Recorded even if a channel turns up below; that does no harm, as the final step
                // passes over favourites that were found.
                if (conclusive)
                    linesSettled.insert(ref.url);
                QList<Channel> found;
                for (const QString& u : *it) {
                    if (const auto c = byUrl.constFind(u); c != byUrl.constEnd())
                        found.append(*c);
                }
                if (found.isEmpty())
                    continue;
                MatchOptions o;
                o.rememberedUrl = linkOf(ref.url);
                const MatchResult res = FavMatch::match(ref, found, o);
                // Only a clear find is used here. With an ambiguous or empty result the favourite
                // goes on to the name lookup.
                if (const auto* f = std::get_if<MatchFound>(&res)) {
                    st->into.insertNewest(ref.url, f->channel);
                    recorded.insert(ref.url, res);
                }
            }
        }

        // 5. Who gets a name lookup: the least tried first.
        QList<FavRef> named;
        for (const FavRef& ref : selected) {
            if (!st->into.contains(ref.url) && _hasLookupName(ref))
                named.append(ref);
        }
        // Makes a small budget rotate. With a budget of 2 and counts A 1, B 0, C 0, this call
        // takes B and C; next time all stand at 1 and A comes first again. Being stable, the sort
        // keeps the caller's order among equals.
        std::stable_sort(named.begin(), named.end(), [this](const FavRef& a, const FavRef& b) {
            return _favLookupCount.value(a.url, 0) < _favLookupCount.value(b.url, 0);
        });
        if (named.size() > nameBudget)
            named.resize(std::max(0, nameBudget));
        // Counted before the search, so a favourite whose search fails or comes too late also
        // moves back in the queue.
        for (const FavRef& ref : named)
            ++_favLookupCount[ref.url];
        if (_favLookupCount.size() > kMemoryCap)
            _favLookupCount.clear();

        if (!named.isEmpty() && !late()) {
            // 6. Live channels and radios, in one pass.
            QList<FavRef> live;
            for (const FavRef& ref : named) {
                if (ref.kind == QLatin1String("live") || ref.kind == QLatin1String("radio"))
                    live.append(ref);
            }
            if (!live.isEmpty()) {
                auto out = std::make_shared<QHash<QString, MatchResult>>();
                auto scan = _matchLiveByName(live, st, late, out, linkOf);
                const QSet<QString> decided = co_await std::move(scan);
                // Finds are already in st->into, written by the scan itself; only the verdicts
                // need collecting here.
                namesSettled += decided;
                for (auto it = out->cbegin(); it != out->cend(); ++it) {
                    recorded.insert(it.key(), it.value());
                    if (std::holds_alternative<MatchAmbiguous>(it.value()))
                        memoSet.insert(it.key());
                }
            }

            // 7. Films and series by title.
            for (const FavRef& ref : named) {
                if (ref.kind == QLatin1String("live") || ref.kind == QLatin1String("radio"))
                    continue;
                if (late())
                    break;
                const QString section = ref.kind == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movies");
                const QString query = queryOf(FavMatch::titleKey(ref.name));
                auto first = _vodNameSearch(section, query, ref.name, rev, int(left()));
                const std::optional<MasterSearchPage> page = co_await std::move(first);
                // Neither settled nor recorded, so a later call will search this title again.
                if (!page || page->state != MasterSearchState::ok)
                    continue;
                QList<Channel> rows = channelsOf(*page);
                bool complete = !page->hasMore && !page->capped;
                // At most one more page is read, which limits the main query to 80 rows per title.
                // complete then depends on the second page alone.
                if (!complete && page->hasMore && page->offset < page->end && !late()) {
                    auto second = _vodNameSearch(section, query, ref.name, rev, int(left()), page->end);
                    const std::optional<MasterSearchPage> next = co_await std::move(second);
                    if (next && next->state == MasterSearchState::ok) {
                        rows += channelsOf(*next);
                        complete = !next->hasMore && !next->capped;
                    }
                }
                std::optional<MatchResult> res;
                MatchOptions o;
                o.rememberedUrl = linkOf(ref.url);
                o.extend = extend;
                if (!rows.isEmpty())
                    res = FavMatch::match(ref, rows, o);
                bool extIncomplete = false;
                bool extCut = false;
                const auto* none = res ? std::get_if<MatchNone>(&*res) : nullptr;
                // The extra queries run only if the normal search found nothing, not even a near
                // title.
                if (extend && (!res || (none && none->near.isEmpty()))) {
                    QList<Channel> extRows;
                    for (const QString& q : FavMatch::extensionQueries(ref)) {
                        if (late()) {
                            // extCut means an extension query was skipped or failed, extIncomplete
                            // that one answered with rows missing. The first prevents settling as
                            // "none", the second weakens a find.
                            extCut = true;
                            break;
                        }
                        auto ext = _vodNameSearch(section, q, q, rev, int(left()));
                        const std::optional<MasterSearchPage> ep = co_await std::move(ext);
                        if (!ep || ep->state != MasterSearchState::ok) {
                            extCut = true;
                            continue;
                        }
                        if (ep->hasMore || ep->capped)
                            extIncomplete = true;
                        extRows += channelsOf(*ep);
                    }
                    if (!extRows.isEmpty()) {
                        o.extend = true;
                        // The earlier rows are passed in again so that the verdict weighs both
                        // sets together.
                        res = FavMatch::match(ref, rows + extRows, o);
                    }
                }
                const QString& url = ref.url;
                if (!res) {
                    if (complete && !extCut) {
                        namesSettled.insert(url);
                        recorded.insert(url, MatchNone{});
                    }
                } else if (const auto* f = std::get_if<MatchFound>(&*res)) {
                    if (f->rung == MatchRung::extension) {
                        // Found by extension while some rows were not seen: a better title may be
                        // among those, so without strong proof the channel is offered as a single
                        // candidate instead of being taken.
                        if ((!complete || extIncomplete) && !_strongFound(ref, *f)) {
                            MatchAmbiguous offer;
                            offer.candidates.append(f->channel);
                            offer.reasons.append(AmbiguityReason::extension);
                            offer.proven = true;
                            recorded.insert(url, offer);
                        } else {
                            st->into.insertNewest(url, f->channel);
                            recorded.insert(url, *res);
                        }
                    } else if (complete || _strongFound(ref, *f)) {
                        // An ordinary find from partial rows without strong proof reaches neither
                        // branch and is not recorded, so the favourite stays open for a later
                        // call.
                        st->into.insertNewest(url, f->channel);
                        recorded.insert(url, *res);
                    }
                } else if (const auto* a = std::get_if<MatchAmbiguous>(&*res)) {
                    recorded.insert(url, *res);
                    // The ambiguity is reported in any case, but remembered only if further rows
                    // could not have changed it.
                    if (complete && (!extIncomplete || !a->reasons.contains(AmbiguityReason::extension)))
                        memoSet.insert(url);
                } else if (complete && !extCut) {
                    namesSettled.insert(url);
                    recorded.insert(url, *res);
                }
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] favourite matching ended early:" << e.what();
        // Skips the settling below, so nothing is marked as examined and no link is written from
        // an interrupted run. Finds already placed in st->into stay there.
        co_return;
    }

    // 8. Settle.
    for (const FavRef& ref : selected) {
        const QString& url = ref.url;
        if (st->into.contains(url))
            continue;
        const auto rec = recorded.constFind(url);
        // A favourite without a usable name is settled once its candidate urls are exhausted. One
        // with a usable name needs a conclusive name search, even if its urls led nowhere.
        const bool settled = (!_hasLookupName(ref) && linesSettled.contains(url)) || namesSettled.contains(url);
        if (settled) {
            _favExaminedRev.insert(url, rev);
            if (extend)
                _favExtendedRev.insert(url, rev);
            st->examined.insert(url);
            MatchNone none;
            if (rec != recorded.constEnd()) {
                if (const auto* n = std::get_if<MatchNone>(&*rec))
                    none = *n;
            }
            st->results.insert(url, none);
            // Near titles are worth keeping for the next call. A plain "none" is fully expressed
            // by _favExaminedRev, so an older memo entry is dropped.
            if (!none.near.isEmpty())
                _favMatchMemo.insert(url, Memo{none, rev, _favSig(ref)});
            else
                _favMatchMemo.remove(url);
        } else if (rec != recorded.constEnd() && std::holds_alternative<MatchAmbiguous>(*rec)) {
            st->results.insert(url, *rec);
            // Without a memo entry the result is shown this time and searched again on the next
            // call.
            if (memoSet.contains(url))
                _favMatchMemo.insert(url, Memo{*rec, rev, _favSig(ref)});
        }
    }
    if (_favMatchMemo.size() > kMemoryCap)
        _favMatchMemo.clear();
    if (_favExtendedRev.size() > kMemoryCap)
        _favExtendedRev.clear();
    if (links) {
        for (const auto& [fav, ch] : st->into) {
            // Remembers the find for step 3 of later calls. A favourite that resolved to its own
            // url needs no link.
            if (!ch.streamUrl.isEmpty() && ch.streamUrl != fav)
                links->link(fav, ch.streamUrl);
        }
    }
    // A favourite resolved through a known link has no entry in recorded, so it appears in into
    // and examined but gets no MatchFound here.
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        if (std::holds_alternative<MatchFound>(it.value()))
            st->results.insert(it.key(), it.value());
    }
    for (const auto& entry : st->into)
        st->examined.insert(entry.first);
}

/*
 * Finds out what a stored row can play on the lines at hand. resolve() tries the cheap answers
 * first: the stored link, a remembered miss, a resolution already running for the same key.
 * Otherwise driveShared runs movieOf or episodeOf, which try the provider's item id before a title
 * search, and links from the catalog pass safeOf before they are handed out. Results and misses
 * live in a State that running work shares, keyed by CwIdentity::ik. Failures become CwUndecided,
 * so "not here" is said only after the search or the series reply has shown it.
 */
#include "services/cw/cw_resolver.h"

#include "services/cloudsync/cloudsync_localize.h"
#include "services/cloudsync/fav_match.h"
#include "utils/async_result.h"
#include "utils/player_timers.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace {

// Links with a kind segment: the path "/movie/user/password/42.mkv" gives "user" and "password".
const QRegularExpression& kindedLogin()
{
    static const QRegularExpression re(QStringLiteral("^https?://[^/]+/(?:live|movie|series)/([^/]+)/([^/]+)/[^/]+$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Links without a kind segment, such as the path "/user/password/42.ts". The last part must be
// digits with an optional extension, which keeps other three-part paths out.
const QRegularExpression& bareLogin()
{
    static const QRegularExpression re(QStringLiteral("^https?://[^/]+/([^/]+)/([^/]+)/\\d+(?:\\.[A-Za-z0-9]+)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A link can carry the password percent-encoded, so "p%40ss" and "p@ss" count as equal.
bool sameSecret(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QByteArray da = QByteArray::fromPercentEncoding(a.toUtf8());
    const QByteArray db = QByteArray::fromPercentEncoding(b.toUtf8());
    return !da.isEmpty() && da == db;
}

QString lineHost(const SyncLine& line) { return SyncLocalize::hostPart(line.authority()); }

// ASCII digits only, at least one; signs and other scripts' digits fail.
bool isDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Ids and numbers can come as text or as JSON numbers: 42 and "42" both give "42", 1.5 gives
// "1.5". Null, arrays and objects give an empty text, which pickEpisode takes as a missing id.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// 2 and "02" give 2; 2.5 and "2a" give none. Digits too large for int fail in toInt and give none
// as well.
std::optional<int> intOf(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == double(int(d)))
            return int(d);
        return std::nullopt;
    }
    const QString t = textOf(v).trimmed();
    if (!isDigits(t))
        return std::nullopt;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// While `complete` is false there can be rows that were not seen, so an empty list proves nothing.
struct SearchRecord {
    bool complete = false;
    QList<Channel> rows;
};

} // namespace

// The state every resolution shares; running work holds it, so the
// resolver may go while work still runs.
struct CwResolver::State {
    PlayerTimers* timers = nullptr;
    // One running result for each identity key; later callers with the same key wait for it
    // instead of searching again.
    QHash<QString, std::shared_ptr<AsyncResult<CwResolution>>> inflight;
    // The keys of noMatch, oldest first.
    QStringList noMatchOrder;
    // The catalog revision at which a complete search found nothing; resolve() trusts the entry
    // only while the revision is the same.
    QHash<QString, int> noMatch;

    void rememberNoMatch(const QString& ik, int revision)
    {
        // Removing the key first moves a repeated one to the back and keeps it listed once, so
        // trimming drops the oldest miss and the list and the map hold the same keys.
        noMatchOrder.removeAll(ik);
        noMatchOrder.append(ik);
        noMatch.insert(ik, revision);
        while (noMatchOrder.size() > kNoMatchMax)
            noMatch.remove(noMatchOrder.takeFirst());
    }
};

namespace {

using StatePtr = std::shared_ptr<CwResolver::State>;

// Lets a channel out only with a login that belongs to one of the lines. A link with another login
// is rebuilt on a line and tested again; if that fails the answer is unsafeLink. Only the link of
// the copy changes, the id and name stay.
CwResolution safeOf(const Channel& channel, CwVia via, bool categoryVerified, CwEnv* env)
{
    const QList<SyncLine> lines = env->lines();
    if (CwResolver::ownLogin(channel.streamUrl, lines))
        return CwPlayable{channel, via, categoryVerified};
    const auto moved = CwResolver::rebuildOnLine(channel.streamUrl, lines, env->activeLine());
    if (!moved || !CwResolver::validUrl(*moved) || !CwResolver::ownLogin(*moved, lines))
        return CwUndecided{CwWhy::unsafeLink};
    Channel copy = channel;
    copy.streamUrl = *moved;
    return CwPlayable{copy, via, categoryVerified};
}

// Evidence that holds without the unseen rows: the provider's item id, or the same non-empty
// poster key. A match by name alone could still have a rival further on.
bool strongMatch(const CwIdentity& identity, const MatchFound& found)
{
    if (found.rung == MatchRung::providerId)
        return true;
    const QString key = identity.logoKey.value_or(QString());
    return !key.isEmpty() && FavMatch::logoKey(found.channel.logoUrl).value_or(QString()) == key;
}

// Reads at most two pages, each with its own time budget. A failure of the first page passes to
// runOf; a failure of the second keeps the first page's rows and leaves `complete` false. The
// parameters are taken by value because the coroutine goes on after its caller's locals may be
// gone.
QCoro::Task<SearchRecord> searchOf(CwEnv* env, QString kind, CwIdentity identity)
{
    SearchRecord out;
    auto first = env->searchTitles(kind, identity.info.key, identity.title, CwResolver::kSearchBudgetMs);
    CwSearch page = co_await first;
    out.rows = page.rows;
    out.complete = page.complete;
    if (!page.complete && page.more) {
        try {
            auto next = page.more(CwResolver::kSearchBudgetMs);
            CwSearch second = co_await next;
            out.rows += second.rows;
            out.complete = second.complete;
        } catch (...) {
            // the first page stands
        }
    }
    co_return out;
}

QCoro::Task<CwResolution> movieOf(CwEntry entry, CwIdentity identity, CwEnv* env)
{
    QString probe;
    if (identity.host && identity.streamId) {
        // A link in the provider's form with "_" for user and password: id 42 and extension "mkv"
        // end it in "/movie/_/_/42.mkv". candidateUrls turns it into links for the lines at hand.
        probe = QStringLiteral("http://") + *identity.host + QStringLiteral("/movie/_/_/") + *identity.streamId;
        if (identity.ext && !identity.ext->isEmpty())
            probe += u'.' + *identity.ext;
        const QStringList candidates = FavMatch::candidateUrls(probe, env->lines(), env->activeLine());
        if (!candidates.isEmpty()) {
            // Asking by link comes before the catalog test below, so a film known by its id can be
            // found even when the movie catalog is not loaded. A hit must still rank as this
            // title, as an id alone could belong to something else.
            auto lookup = env->resolveChannelsByUrls(candidates);
            const QList<Channel> found = co_await lookup;
            if (!found.isEmpty()) {
                const MatchRank rank = FavMatch::rank(identity.toRef(entry.channel.logoUrl, probe), found);
                if (rank.found)
                    co_return safeOf(*rank.found, CwVia::sameId, true, env);
            }
        }
    }
    // Searching an unloaded catalog could come back empty and be taken for a miss.
    if (!env->kindLoaded(QStringLiteral("movie")))
        co_return CwUndecided{CwWhy::needsCatalog};
    auto searching = searchOf(env, QStringLiteral("movie"), identity);
    const SearchRecord search = co_await searching;
    const MatchResult m = FavMatch::match(identity.toRef(entry.channel.logoUrl, probe), search.rows);
    if (const auto* found = std::get_if<MatchFound>(&m)) {
        // With rows still unseen, a match by name alone is held back as undecided instead of
        // risking the wrong film.
        if (!search.complete && !strongMatch(identity, *found))
            co_return CwUndecided{CwWhy::network};
        co_return safeOf(found->channel, CwVia::identity, true, env);
    }
    if (const auto* amb = std::get_if<MatchAmbiguous>(&m))
        co_return CwAmbiguous{int(amb->candidates.size())};
    // Only a complete search may say "not here"; `searched` lets runOf remember it.
    if (search.complete)
        co_return CwNotHere{true};
    co_return CwUndecided{CwWhy::network};
}

QCoro::Task<CwResolution> episodeOf(CwEntry entry, CwIdentity identity, CwEnv* env, bool pinSet)
{
    const Channel& stored = entry.channel;
    const std::optional<SyncLine> active = env->activeLine();
    // An item id means something only at its own provider, so the shortcut needs the active line
    // to be on the stored host. With a PIN set, title-only rows skip it and go through the
    // catalog, which supplies their category.
    if (identity.host && identity.streamId && active
        && SyncLocalize::hostPart(SyncLocalize::authorityOf(active->base)) == identity.host->trimmed().toLower()
        && !(pinSet && entry.identityOnly())) {
        const QString ext = identity.ext && !identity.ext->isEmpty() ? *identity.ext : QStringLiteral("mp4");
        // For id 42 without a known extension the path is "/series/_/_/42.mp4"; localize then
        // places it on the active line.
        const QString probe = QStringLiteral("http://") + *identity.host + QStringLiteral("/series/_/_/") + *identity.streamId
            + u'.' + ext;
        const auto moved = SyncLocalize::localize(probe, {*active}, active);
        QString category;
        bool verified = false;
        bool legacy = false;
        // A row with a link brings its own category, which counts as verified. A title-only row
        // named like "Show S1 E2" gets the series title as its category and stays unverified,
        // which the caller passes on to the parental check.
        if (entry.hasStoredLink() && !stored.groupTitle.trimmed().isEmpty()) {
            category = stored.groupTitle;
            verified = true;
        } else if (entry.identityOnly() && CwResolver::legacyEpisodeShape(stored.name, identity.title)) {
            category = identity.title;
            legacy = true;
        }
        // A title-only row without the legacy name has no category to show the guard, so it falls
        // through to the catalog search.
        if (moved && CwResolver::validUrl(*moved) && CwResolver::ownLogin(*moved, env->lines())
            && (verified || !entry.identityOnly() || legacy)) {
            Channel c;
            c.id = QStringLiteral("ep_") + *identity.streamId;
            c.name = stored.name;
            c.streamUrl = *moved;
            c.logoUrl = stored.logoUrl;
            c.groupTitle = category;
            c.type = QStringLiteral("series");
            c.catchupDays = 0;
            co_return CwPlayable{c, CwVia::sameId, verified};
        }
    }
    if (!env->kindLoaded(QStringLiteral("series")))
        co_return CwUndecided{CwWhy::needsCatalog};
    auto searching = searchOf(env, QStringLiteral("series"), identity);
    const SearchRecord search = co_await searching;
    const MatchResult m = FavMatch::match(identity.toRef(stored.logoUrl, QString()), search.rows);
    if (const auto* amb = std::get_if<MatchAmbiguous>(&m))
        co_return CwAmbiguous{int(amb->candidates.size())};
    const auto* found = std::get_if<MatchFound>(&m);
    // An incomplete search is undecided, so a miss that may come from missing rows is not
    // remembered.
    if (!found)
        co_return search.complete ? CwResolution(CwNotHere{true}) : CwResolution(CwUndecided{CwWhy::network});
    if (!search.complete && !strongMatch(identity, *found))
        co_return CwUndecided{CwWhy::network};
    // The search finds the series, not the episode; its details are asked for next and the episode
    // is picked from them.
    const Channel series = found->channel;

    auto asking = env->getSeriesInfo(series.id);
    const std::optional<QJsonObject> reply = co_await asking;
    if (!reply)
        co_return CwUndecided{CwWhy::network};
    const auto ep = CwResolver::pickEpisode(*reply, identity);
    // The series is here but this episode is not. `searched` is false, so the miss is not
    // remembered and the next attempt asks again.
    if (!ep)
        co_return CwNotHere{false};
    const auto creds = env->creds();
    if (!creds)
        co_return CwUndecided{CwWhy::network};
    const QString url = CwResolver::episodeUrl(creds->baseUrl, creds->username, creds->password, ep->id, ep->containerExtension);
    if (!CwResolver::validUrl(url))
        co_return CwUndecided{CwWhy::network};
    Channel c;
    c.id = QStringLiteral("ep_") + ep->id;
    // Season 1 and number 2 give "Show S1 E2 · Pilot", and an episode without a number gives "E?",
    // a form CwIdentity::parseEpisode reads. legacyEpisodeShape looks for the same start, so the
    // two must change together.
    c.name = series.name + QStringLiteral(" S") + ep->seasonText + QStringLiteral(" E") + ep->numberText
        + QStringLiteral(" \u00b7 ") + ep->title;
    c.streamUrl = url;
    // The episode's own picture wins; an empty one falls back on the series poster.
    c.logoUrl = ep->movieImage.isEmpty() ? series.logoUrl : std::optional<QString>(ep->movieImage);
    c.groupTitle = series.groupTitle;
    c.type = QStringLiteral("series");
    c.catchupDays = 0;
    // A series without a category leaves the answer unverified, so the parental check is told that
    // the category is not known.
    co_return safeOf(c, CwVia::identity, !series.groupTitle.trimmed().isEmpty(), env);
}

// The resolution proper; a searched not-here answer is remembered.
QCoro::Task<CwResolution> runOf(StatePtr s, CwEntry entry, CwIdentity identity, CwEnv* env, bool pinSet)
{
    // What throws below ends as a network answer, which is not remembered, so a passing failure
    // cannot hide a title until the catalog changes.
    CwResolution answer = CwUndecided{CwWhy::network};
    try {
        if (identity.kind == CwKind::episode) {
            auto work = episodeOf(entry, identity, env, pinSet);
            answer = co_await work;
        } else {
            auto work = movieOf(entry, identity, env);
            answer = co_await work;
        }
        // The revision stored with the miss is what later ends it: once sectionsRevision differs,
        // resolve() searches again.
        if (const auto* n = std::get_if<CwNotHere>(&answer); n && n->searched)
            s->rememberNoMatch(identity.ik(), env->sectionsRevision());
    } catch (const std::exception& e) {
        qWarning().noquote() << "[CwResolver] resolution failed:" << e.what();
        answer = CwUndecided{CwWhy::network};
    } catch (...) {
        answer = CwUndecided{CwWhy::network};
    }
    co_return answer;
}

// Runs one resolution and completes its shared result, unless the time
// limit completed it first; the entry leaves the in-flight map with it.
QCoro::Task<void> driveShared(StatePtr s, QString ik, std::shared_ptr<AsyncResult<CwResolution>> result, CwEntry entry,
                              CwIdentity identity, CwEnv* env, bool pinSet)
{
    auto work = runOf(s, std::move(entry), std::move(identity), env, pinSet);
    CwResolution answer = co_await work;
    result->complete(std::move(answer));
    // After the time limit a new attempt can have put its own result under this key; comparing
    // first keeps this late finish from removing it.
    if (s->inflight.value(ik) == result)
        s->inflight.remove(ik);
}

} // namespace

CwResolver::CwResolver(PlayerTimers* timers) : _s(std::make_shared<State>())
{
    _s->timers = timers ? timers : &PlayerTimers::real();
}

CwResolver::~CwResolver() = default;

int CwResolver::inflightCount() const { return int(_s->inflight.size()); }

int CwResolver::noMatchCount() const { return int(_s->noMatch.size()); }

// Answers in order of cost and turns exceptions into CwUndecided. The state is copied into a local
// first, so it stays alive across the awaits even if the resolver is destroyed.
QCoro::Task<CwResolution> CwResolver::resolve(CwEntry entry, CwEnv* env, bool pinSet)
{
    StatePtr s = _s;
    std::shared_ptr<AsyncResult<CwResolution>> pending;
    try {
        // Comes before the identity, so a row whose name cannot be read still plays through its
        // stored link. A retired login goes on to the search, although the link is on a line.
        if (entry.hasStoredLink() && ownLogin(entry.channel.streamUrl, env->lines())) {
            bool retired = false;
            try {
                retired = env->isRetiredLogin(entry.channel.streamUrl);
            } catch (...) {
                // If the question itself fails the link counts as still in use, so that it plays
                // instead of starting a search.
                retired = false;
            }
            if (!retired)
                co_return CwPlayable{entry.channel, CwVia::own, true};
        }
        const std::optional<CwIdentity> identity = entry.identity();
        // Without a key there is nothing to search for, and an opaque row does not say which
        // episode it means.
        if (!identity || identity->info.key.isEmpty() || identity->kind == CwKind::opaque)
            co_return CwUndecided{CwWhy::noName};
        const QString ik = identity->ik();
        if (const auto it = s->noMatch.constFind(ik); it != s->noMatch.constEnd() && it.value() == env->sectionsRevision())
            co_return CwNotHere{true};
        pending = s->inflight.value(ik);
        if (!pending) {
            pending = std::make_shared<AsyncResult<CwResolution>>();
            // Entered before the work starts: driveShared can finish before it returns, and it
            // must then find the entry to remove it.
            s->inflight.insert(ik, pending);
            // The timer holds weak pointers, so it does not keep the result or the state alive
            // once the work and the waiting callers are gone.
            std::weak_ptr<AsyncResult<CwResolution>> weak = pending;
            std::weak_ptr<State> weakState = s;
            auto timer = s->timers->start(kTimeoutMs, false, [weak, weakState, ik] {
                auto r = weak.lock();
                if (!r)
                    return;
                // Completes the result for the waiting callers and frees the key, so the next
                // attempt starts anew. The work itself is not stopped; its later answer no longer
                // reaches them.
                r->complete(CwUndecided{CwWhy::timeout});
                if (auto st = weakState.lock(); st && st->inflight.value(ik) == r)
                    st->inflight.remove(ik);
            });
            // The task is not awaited and runs on by itself, past the time limit if need be. It
            // uses env through a plain pointer, so env must live until the work has ended.
            driveShared(s, ik, pending, entry, *identity, env, pinSet);
            if (!pending->done()) {
                auto waiting = AsyncResult<CwResolution>::wait(pending);
                CwResolution answer = co_await waiting;
                timer->cancel();
                co_return answer;
            }
            timer->cancel();
        }
    } catch (...) {
        co_return CwUndecided{CwWhy::network};
    }
    // Callers that joined running work wait here, under the time limit set by the call that
    // started it; work that finished at once is read here too.
    try {
        auto waiting = AsyncResult<CwResolution>::wait(pending);
        CwResolution answer = co_await waiting;
        co_return answer;
    } catch (...) {
        co_return CwUndecided{CwWhy::network};
    }
}

// The form with a kind segment is tried first; the form without one would read its parts wrongly
// if the order did not hold for links that fit both.
std::optional<CwLogin> CwResolver::loginOf(const QString& url)
{
    const QString u = url.trimmed();
    if (const auto m = kindedLogin().match(u); m.hasMatch())
        return CwLogin{m.captured(1), m.captured(2)};
    if (const auto m = bareLogin().match(u); m.hasMatch()) {
        // In the path "/movie/user/42" the first part is a kind and not a user, so no login is
        // read from it.
        const QString first = m.captured(1).toLower();
        if (first == QLatin1String("live") || first == QLatin1String("movie") || first == QLatin1String("series"))
            return std::nullopt;
        return CwLogin{m.captured(1), m.captured(2)};
    }
    return std::nullopt;
}

// Drops one trailing slash from the base, so the path does not start with two. User and password
// go in as given, without encoding.
QString CwResolver::episodeUrl(const QString& baseUrl, const QString& user, const QString& password, const QString& id,
                               const QString& ext)
{
    QString base = baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/series/") + user + u'/' + password + u'/' + id + u'.'
        + (ext.isEmpty() ? QStringLiteral("mp4") : ext);
}

// Sorts a link by whose login it carries: own, another login at a known provider, or unknown. With
// no lines, or with a link that cannot be parsed, there is nothing to compare and the answer is
// own.
CwLoginState CwResolver::loginState(const QString& url, const QList<SyncLine>& lines)
{
    if (lines.isEmpty())
        return CwLoginState::own;
    const auto parts = FavMatch::parse(url);
    if (!parts)
        return CwLoginState::own;
    const auto login = loginOf(url);
    for (const SyncLine& line : lines) {
        if (login) {
            // The host is not compared, so the same account reached through another host is still
            // own. The user name must be equal as written; the password may differ in
            // percent-encoding.
            if (line.user == login->user && sameSecret(line.password, login->password))
                return CwLoginState::own;
        } else if (FavMatch::isOwnLine(url, {line})) {
            return CwLoginState::own;
        }
    }
    // The login fits no line. If a line shares the host or its family, the link belongs to another
    // account there; otherwise the provider is not known.
    const QString family = FavMatch::family(parts->host);
    for (const SyncLine& line : lines) {
        const QString host = lineHost(line);
        if (host == parts->host || FavMatch::family(host) == family)
            return CwLoginState::other;
    }
    return CwLoginState::unknown;
}

bool CwResolver::validUrl(const QString& url)
{
    const QString t = url.trimmed().toLower();
    return (t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"))) && !t.contains(u' ')
        && t.size() >= 12;
}

// True for "Show S1 E2" with the series title "Show", false for "Show - S1 E2". Capitals matter,
// and only what directly follows the title is looked at.
bool CwResolver::legacyEpisodeShape(const QString& name, const QString& seriesTitle)
{
    if (seriesTitle.isEmpty() || !name.startsWith(seriesTitle))
        return false;
    static const QRegularExpression re(QStringLiteral("^ S\\d+ E"));
    return re.match(QStringView(name).mid(seriesTitle.size())).hasMatch();
}

// Falls back on a line with the same host when localize gives nothing, and puts that line's user
// and password before the link's own id and extension. No line on that host means no link.
std::optional<QString> CwResolver::rebuildOnLine(const QString& url, const QList<SyncLine>& lines,
                                                 const std::optional<SyncLine>& active)
{
    if (auto moved = SyncLocalize::localize(url, lines, active))
        return moved;
    const auto parts = FavMatch::parse(url);
    if (!parts)
        return std::nullopt;
    QList<SyncLine> onHost;
    for (const SyncLine& line : lines)
        if (lineHost(line) == parts->host)
            onHost.append(line);
    if (onHost.isEmpty())
        return std::nullopt;
    // The active line is preferred when it is on this host; otherwise the first such line in the
    // list is used.
    const SyncLine line = active && lineHost(*active) == parts->host ? *active : onHost.first();
    QString out = line.base + u'/';
    if (parts->kind)
        out += *parts->kind + u'/';
    out += line.user + u'/' + line.password + u'/' + parts->id + parts->ext;
    return out;
}

// Expects "episodes" as an object from season to list, like "1" to its episodes; another shape or
// an identity without a season gives none.
std::optional<CwResolver::Ep> CwResolver::pickEpisode(const QJsonObject& reply, const CwIdentity& identity)
{
    const QJsonValue episodes = reply.value(QStringLiteral("episodes"));
    if (!episodes.isObject() || !identity.season)
        return std::nullopt;
    const QJsonObject bySeason = episodes.toObject();
    QList<Ep> eps;
    for (auto it = bySeason.begin(); it != bySeason.end(); ++it) {
        // Compared as numbers, so the key "01" fits season 1, while a key like "Specials" is
        // passed over.
        const QString key = it.key().trimmed();
        if (!isDigits(key) || key.toInt() != *identity.season || !it.value().isArray())
            continue;
        for (const QJsonValue& v : it.value().toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject o = v.toObject();
            const QString id = textOf(o.value(QStringLiteral("id")));
            // Without an id no link can be built, so the entry is left out.
            if (id.isEmpty())
                continue;
            Ep ep;
            ep.id = id;
            ep.seasonText = it.key();
            const QJsonValue num = o.value(QStringLiteral("episode_num"));
            // The text is for the name and shows "?" for a missing number; `number` is for
            // comparing and stays empty then.
            ep.numberText = num.isUndefined() || num.isNull() ? QStringLiteral("?") : textOf(num);
            ep.number = intOf(num);
            ep.title = textOf(o.value(QStringLiteral("title")));
            const QJsonValue ext = o.value(QStringLiteral("container_extension"));
            ep.containerExtension = ext.isUndefined() || ext.isNull() ? QStringLiteral("mp4") : textOf(ext);
            ep.movieImage = textOf(o.value(QStringLiteral("info")).toObject().value(QStringLiteral("movie_image")));
            eps.append(ep);
        }
    }
    // Stays empty when the row has no episode title, which switches off the title steps below, so
    // a missing title cannot match untitled episodes.
    const QString wantKey = identity.episodeTitle.isEmpty() ? QString() : FavMatch::titleKey(identity.episodeTitle);
    // A known number decides, and the first of duplicates wins. The title helps only with episodes
    // that have no number: when 5 is wanted, a like-named episode 6 is not taken.
    if (identity.episode) {
        for (const Ep& ep : eps)
            if (ep.number == identity.episode)
                return ep;
        if (!wantKey.isEmpty())
            for (const Ep& ep : eps)
                if (!ep.number && FavMatch::titleKey(ep.title) == wantKey)
                    return ep;
        return std::nullopt;
    }
    // With "E?" the provider's id is the best lead left, then the episode title.
    if (identity.streamId)
        for (const Ep& ep : eps)
            if (ep.id == *identity.streamId)
                return ep;
    if (!wantKey.isEmpty())
        for (const Ep& ep : eps)
            if (FavMatch::titleKey(ep.title) == wantKey)
                return ep;
    return std::nullopt;
}

// Writes the channel id but not its link, which would put user and password into the log.
QDebug operator<<(QDebug d, const CwResolution& r)
{
    QDebugStateSaver saver(d);
    d.nospace();
    // Both tables are indexed by enum value, so a value added to or moved in CwVia or CwWhy needs
    // the same change here.
    static const char* const vias[] = {"own", "sameId", "identity"};
    static const char* const whys[] = {"timeout", "needsCatalog", "network", "noName", "unsafeLink"};
    if (const auto* p = std::get_if<CwPlayable>(&r))
        d << "CwPlayable(" << p->channel.id << ", " << vias[int(p->via)] << ", verified " << p->categoryVerified << ")";
    else if (const auto* a = std::get_if<CwAmbiguous>(&r))
        d << "CwAmbiguous(" << a->count << ")";
    else if (const auto* n = std::get_if<CwNotHere>(&r))
        d << "CwNotHere(searched " << n->searched << ")";
    else if (const auto* u = std::get_if<CwUndecided>(&r))
        d << "CwUndecided(" << whys[int(u->why)] << ")";
    return d;
}

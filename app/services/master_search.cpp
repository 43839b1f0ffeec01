/*
 * Runs paged text searches on one catalogue section and reports them as pages with a state.
 * search() turns the query into tokens and passes a job to the runner, which calls searchJob() to
 * query the database. An empty optional means the answer is no longer wanted, while a query that
 * is too short or a failed search gives an empty page with its own state. Staleness is checked
 * before the query and again after it, since a newer search can start meanwhile.
 */
#include "services/master_search.h"

#include "services/catalog_database.h"
#include "utils/search_keys.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

MasterSearchPage MasterSearchPage::empty(MasterSearchState state, int offset)
{
    MasterSearchPage p;
    p.state = state;
    p.offset = offset;
    p.end = offset;
    p.total = 0;
    return p;
}

QStringList sqlSearchTokens(const QString& query)
{
    QStringList out;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return out;
    static const QRegularExpression ws(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = trimmed.split(ws, Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        // size() counts UTF-16 units, of which an emoji takes two, so this is a cheap first test;
        // the exact count by code points follows. Cutting by code points also keeps a surrogate
        // pair whole.
        if (piece.size() > kSearchMaxTokenCodePoints) {
            const QList<uint> cps = piece.toUcs4();
            if (cps.size() > kSearchMaxTokenCodePoints)
                piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()),
                                          kSearchMaxTokenCodePoints);
        }
        // Duplicates are tested after the cut, so two long words with the same beginning become
        // one token. The comparison is case-sensitive.
        if (!out.contains(piece))
            out.append(piece);
        if (out.size() >= kSearchMaxTokens)
            break;
    }
    return out;
}

SqliteMasterSearchBackend::SqliteMasterSearchBackend(QString section, CatalogDatabase* database)
    : _section(std::move(section)), _db(database ? database : &CatalogDatabase::instance())
{
}

// The arguments are taken by value because a coroutine keeps its own copies of them. It therefore
// depends neither on the lambda that starts it nor on the caller's variables, apart from the
// database pointer.
QCoro::Task<std::optional<MasterSearchPage>> SqliteMasterSearchBackend::searchJob(
    CatalogDatabase* db, QString section, QStringList tokens, QStringList excluded, bool hideArabic, int limit,
    int offset, std::function<bool()> callerStale, LatestWinsRunner::IsStale runnerStale)
{
    if (runnerStale() || (callerStale && callerStale()))
        co_return std::nullopt;
    const CatalogSearchPage found = co_await db->sectionSearchPage(section, tokens, excluded, hideArabic, limit, offset);
    MasterSearchPage page;
    page.rows.reserve(found.rows.size());
    for (const CatalogSearchRow& r : found.rows)
        page.rows.append(MasterSearchRow{r.channel, r.categoryName, r.ord});
    page.offset = offset;
    // `end` is one past the last row returned: offset 50 with 20 rows gives 70.
    page.end = offset + int(page.rows.size());
    // No total is counted here; whether more rows follow comes from the database's hasMore.
    page.total = -1;
    page.hasMore = found.hasMore;
    page.capped = false;
    page.state = MasterSearchState::ok;
    co_return page;
}

QCoro::Task<std::optional<MasterSearchPage>> SqliteMasterSearchBackend::search(QString query, int limit, int offset,
                                                                               Options options)
{
    if (offset < 0)
        offset = 0;
    const QStringList tokens = sqlSearchTokens(query);
    if (tokens.isEmpty() || isSearchQueryTooShort(query))
        co_return MasterSearchPage::empty(MasterSearchState::tooShort, offset);
    QStringList excluded(options.excludeCategories.begin(), options.excludeCategories.end());
    // Sorting makes the list the same whatever order the options hold the categories in.
    std::sort(excluded.begin(), excluded.end());
    const std::function<bool()> callerStale = options.isStale;
    try {
        // Members are copied to locals so that the job does not capture `this`.
        CatalogDatabase* db = _db;
        const QString section = _section;
        const bool hideArabic = options.hideArabic;
        LatestWinsRunner::Job<std::optional<MasterSearchPage>> job =
            [db, section, tokens, excluded, hideArabic, limit, offset, callerStale](LatestWinsRunner::IsStale s) {
                return searchJob(db, section, tokens, excluded, hideArabic, limit, offset, callerStale, s);
            };
        std::optional<std::optional<MasterSearchPage>> answer =
            co_await _runner.run<std::optional<MasterSearchPage>>(std::move(job));
        // Both layers of the optional can be empty: the outer one from the runner, the inner one
        // from searchJob(). The caller may also have gone stale while the query ran.
        if (!answer || !*answer || (callerStale && callerStale()))
            co_return std::nullopt;
        co_return **answer;
    } catch (const std::exception& e) {
        qWarning() << "[MasterSearch] database search failed:" << e.what();
    } catch (...) {
        qWarning() << "[MasterSearch] database search failed";
    }
    // Reached only after a failure was logged. A stale caller gets no page, so an old error can't
    // replace newer results.
    if (callerStale && callerStale())
        co_return std::nullopt;
    co_return MasterSearchPage::empty(MasterSearchState::error, offset);
}

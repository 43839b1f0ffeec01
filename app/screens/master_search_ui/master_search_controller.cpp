/*
 * Runs a paged search as the user types: text is debounced, the first page replaces the results
 * and later pages are appended. A generation counter ties the asynchronous steps together: a new
 * query or first page raises it, and an answer that comes back under an older number is dropped.
 * While the source reports that it is still preparing, the first page is asked for again on the
 * same timer that serves the debounce, so one of the two is pending at most. Listeners are told of
 * state changes through a single signal, which falls silent after disposal.
 */
#include "screens/master_search_ui/master_search_controller.h"
#include "utils/exception_text.h"

#include "services/device_performance.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace {
// A one-shot QTimer. Cancelling may happen from inside its own timeout (a
// re-poll started by the page it fired), so the timer object is released
// with deleteLater rather than destroyed on the spot.
class QtOneShot : public MasterSearchTimer {
public:
    QtOneShot(int ms, std::function<void()> fire) : _timer(new QTimer)
    {
        _timer->setSingleShot(true);
        QObject::connect(_timer, &QTimer::timeout, _timer, [fire] { fire(); });
        _timer->start(ms);
    }
    ~QtOneShot() override { cancel(); }
    void cancel() override
    {
        if (!_timer)
            return;
        _timer->stop();
        _timer->deleteLater();
        // The null pointer makes a second cancel, such as the one from the destructor, do nothing.
        _timer = nullptr;
    }

private:
    QTimer* _timer;
};

} // namespace

// The filter thins out the hits but not the paging: total and next offset still count the source's
// rows. If 60 rows are read and keep accepts 5, the next page starts at page.end, not at 5. A page
// can therefore be empty and still have more behind it.
MasterPageResult masterPageResultOf(const MasterSearchPage& page, const std::function<bool(const MasterSearchRow&)>& keep)
{
    MasterPageResult r;
    r.hits.reserve(page.rows.size());
    for (const MasterSearchRow& row : page.rows)
        if (!keep || keep(row))
            r.hits.append(MasterHit{row.channel, row.categoryName, row.ord});
    r.total = page.total;
    r.hasMore = page.hasMore;
    r.nextOffset = page.end;
    r.capped = page.capped;
    r.failed = page.state == MasterSearchState::notReady || page.state == MasterSearchState::error;
    r.preparing = page.state == MasterSearchState::preparing;
    return r;
}

MasterSearchController::MasterSearchController(Fetch fetch, TimerFactory timers, std::optional<int> pageSize,
                                               QObject* parent)
    : QObject(parent), _fetch(std::move(fetch)), _timers(std::move(timers))
{
    if (!_timers)
        _timers = [](int ms, std::function<void()> fire) -> std::unique_ptr<MasterSearchTimer> {
            return std::make_unique<QtOneShot>(ms, std::move(fire));
        };
    // An explicit page size wins over the one chosen by device tier.
    _pageSize = pageSize ? *pageSize : (DevicePerformance::instance().tier() == DeviceTier::low ? 48 : 60);
}

MasterSearchController::~MasterSearchController()
{
    *_disposedFlag = true;
    cancelTimer();
}

void MasterSearchController::notify()
{
    if (!_disposed)
        emit changed();
}

// Leaves the next offset and the loading flags alone; callers set those to suit their case.
void MasterSearchController::clearResults()
{
    _hits.clear();
    _total = 0;
    _hasMore = false;
    _capped = false;
    _failed = false;
}

void MasterSearchController::cancelTimer()
{
    if (_timer) {
        _timer->cancel();
        _timer.reset();
    }
}

void MasterSearchController::startTimer(int ms, QString query)
{
    cancelTimer();
    QPointer<MasterSearchController> self(this);
    _timer = _timers(ms, [self, query] {
        if (self && !self->_disposed)
            runFirstPage(self, query);
    });
}

// The returned test may outlive the controller, so it holds shared state instead of this. It
// reports stale once the controller is disposed or gone, or the generation has moved on.
MasterSearchController::IsStale MasterSearchController::staleTest(quint64 generation) const
{
    std::weak_ptr<quint64> gen = _generation;
    std::shared_ptr<bool> disposed = _disposedFlag;
    return [gen, disposed, generation] {
        const auto g = gen.lock();
        return *disposed || !g || *g != generation;
    };
}

void MasterSearchController::onQueryChanged(const QString& text)
{
    if (_disposed)
        return;
    const QString trimmed = text.trimmed();
    cancelTimer();
    _repolls = 0;
    if (trimmed.size() >= 2) {
        // Compared after trimming, so going from "abc" to "abc " keeps the results on screen and
        // just restarts the debounce.
        if (trimmed != _query) {
            // Raised here and not when the debounce ends, so an answer for the previous text
            // cannot land in between.
            ++*_generation;
            _query = trimmed;
            clearResults();
            _nextOffset = 0;
            _loading = true;
            _loadingMore = false;
            notify();
        }
        startTimer(kDebounceMs, trimmed);
        return;
    }
    // Below two characters nothing is searched; the raised generation also drops a request still
    // in flight.
    ++*_generation;
    _query.clear();
    clearResults();
    _loading = false;
    _loadingMore = false;
    notify();
}

void MasterSearchController::submitNow()
{
    if (_disposed)
        return;
    // Without this the pending debounce would run the same query a second time.
    cancelTimer();
    if (_query.size() >= 2)
        runFirstPage(QPointer<MasterSearchController>(this), _query);
}

void MasterSearchController::reset()
{
    if (_disposed)
        return;
    onQueryChanged(QString());
}

void MasterSearchController::refresh(bool clear)
{
    if (_disposed || _query.size() < 2)
        return;
    cancelTimer();
    _repolls = 0;
    // Without clear the old hits stay visible until the new answer replaces them.
    if (clear) {
        ++*_generation;
        clearResults();
        _nextOffset = 0;
        _loadingMore = false;
        _loading = true;
        notify();
    }
    runFirstPage(QPointer<MasterSearchController>(this), _query);
}

// Takes a guarded pointer and a copy of the query because the controller may be destroyed while
// the fetch is awaited.
QCoro::Task<void> MasterSearchController::runFirstPage(QPointer<MasterSearchController> self, QString query)
{
    if (!self || self->_disposed)
        co_return;
    const quint64 mine = ++*self->_generation;
    self->_loading = true;
    self->_loadingMore = false;
    self->notify();
    std::optional<MasterPageResult> answer;
    try {
        const int pageSize = self->_pageSize;
        IsStale stale = self->staleTest(mine);
        QCoro::Task<std::optional<MasterPageResult>> task = self->_fetch(query, 0, pageSize, stale);
        answer = co_await std::move(task);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[MasterSearch] query failed: ") + exceptionText(std::current_exception());
        answer.reset();
    }
    // Nothing of the controller may be touched after the await until this check has passed.
    if (!self || self->_disposed || *self->_generation != mine)
        co_return;
    // Loading stays on between polls, so the wait looks like one long search. Once kMaxRepolls is
    // used up, a preparing answer falls through and counts as failed below.
    if (answer && answer->preparing && self->_repolls < kMaxRepolls) {
        ++self->_repolls;
        self->_loading = true;
        self->_failed = false;
        self->notify();
        self->startTimer(kRepollMs, query);
        co_return;
    }
    self->_repolls = 0;
    self->_loading = false;
    if (!answer) {
        self->clearResults();
        self->_nextOffset = 0;
        self->_failed = true;
    } else {
        self->_hits = answer->hits;
        self->_total = answer->total;
        self->_nextOffset = answer->nextOffset;
        self->_hasMore = answer->hasMore;
        self->_capped = answer->capped;
        self->_failed = answer->failed || answer->preparing;
    }
    self->notify();
    // A first page whose rows were all filtered out would leave the list empty with nothing to
    // scroll, so the next page is fetched at once.
    if (self->_hits.isEmpty() && self->_hasMore)
        self->loadMore();
}

void MasterSearchController::loadMore()
{
    if (_disposed || !_hasMore || _loading || _loadingMore || _query.size() < 2)
        return;
    runLoadMore(QPointer<MasterSearchController>(this));
}

QCoro::Task<void> MasterSearchController::runLoadMore(QPointer<MasterSearchController> self)
{
    // Reads the generation without raising it: a page belongs to the current search, and a new
    // first page makes it stale. Whatever raises the number also resets the loading-more flag, so
    // the early return below need not.
    const quint64 mine = *self->_generation;
    const int offset = self->_nextOffset;
    const QString query = self->_query;
    self->_loadingMore = true;
    if (self->_hits.isEmpty())
        self->notify();
    std::optional<MasterPageResult> answer;
    try {
        const int pageSize = self->_pageSize;
        IsStale stale = self->staleTest(mine);
        QCoro::Task<std::optional<MasterPageResult>> task = self->_fetch(query, offset, pageSize, stale);
        answer = co_await std::move(task);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[MasterSearch] page failed: ") + exceptionText(std::current_exception());
        answer.reset();
    }
    if (!self || self->_disposed || *self->_generation != mine)
        co_return;
    self->_loadingMore = false;
    // A failed or final empty page ends the paging but keeps the hits already shown.
    if (!answer || (answer->hits.isEmpty() && !answer->hasMore)) {
        self->_hasMore = false;
    } else {
        self->_hits += answer->hits;
        self->_total = answer->total;
        self->_nextOffset = answer->nextOffset;
        self->_hasMore = answer->hasMore;
        self->_capped = answer->capped;
    }
    self->notify();
    if (self->_hits.isEmpty() && self->_hasMore)
        self->loadMore();
}

void MasterSearchController::dispose()
{
    if (_disposed)
        return;
    // The member silences this object's own methods, the shared flag reaches stale tests already
    // handed to a running fetch.
    _disposed = true;
    *_disposedFlag = true;
    cancelTimer();
}

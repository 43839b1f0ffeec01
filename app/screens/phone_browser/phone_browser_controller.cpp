/*
 * Drives one section of the phone browser: it follows the backend's load state, reads category
 * names once the section is ready, opens a listing for the selected category and serves its rows
 * by index. Control runs from start() through _onBackend, _loadNames and _openListingNow to
 * _openListing, with single pages read on demand from itemAt. A listing either holds its items in
 * memory, where the query filters a view of them, or is paged, where rows arrive later and a list
 * revision tells the views to ask again. The loading coroutines reach the controller through a
 * QPointer and most compare a generation number after waiting, because it may be deleted or have
 * moved on meanwhile.
 */
#include "screens/phone_browser/phone_browser_controller.h"

#include "services/parental_service.h"
#include "utils/exception_text.h"

#include <QDebug>

#include <cstdlib>
#include <limits>

// Clamps the range to the list: with 10 items, offset 8 and count 5 give the two items 8 and 9. An
// offset outside the list or a count of zero or less gives an empty page.
QCoro::Task<PhonePage> PhoneListListing::read(int offset, int count)
{
    PhonePage out;
    const int size = int(_items.size());
    if (offset < 0 || offset >= size || count <= 0)
        co_return out;
    const int end = std::min(size, offset + count);
    out.reserve(end - offset);
    for (int i = offset; i < end; ++i)
        out.append(_items.at(i));
    co_return out;
}

namespace {

// Lets the search controller hold a player timer through its own timer interface. Destruction
// cancels the timer, so dropping the handle is enough to call off a pending search.
class PhoneMasterTimer final : public MasterSearchTimer {
public:
    explicit PhoneMasterTimer(std::shared_ptr<PlayerTimer> t) : _t(std::move(t)) {}
    ~PhoneMasterTimer() override { cancel(); }
    void cancel() override
    {
        if (_t)
            _t->cancel();
    }

private:
    std::shared_ptr<PlayerTimer> _t;
};

// Takes the place of a missing backend fetch, so the search controller can be built for every
// section. Its answer is always "no page".
QCoro::Task<std::optional<MasterPageResult>> noMasterPage(QString, int, int, MasterSearchController::IsStale)
{
    co_return std::nullopt;
}

void logFailure(const char* what, const std::exception_ptr& e)
{
    // The + binds tighter than <<, so prefix and exception text are joined into one string first,
    // and noquote keeps QDebug from putting quotes round it.
    qDebug().noquote() << QStringLiteral("[PhoneBrowser] %1 failed: ").arg(QLatin1String(what)) + exceptionText(e);
}

} // namespace

PhoneBrowserController::PhoneBrowserController(PhoneBrowserBackend* backend, ContentSection section, QObject* parent)
    : PhoneBrowserController(backend, section, Deps{}, parent)
{
}

PhoneBrowserController::PhoneBrowserController(PhoneBrowserBackend* backend, ContentSection section, Deps deps,
                                               QObject* parent)
    : QObject(parent), _backend(backend), _section(section), _deps(deps)
{
    const DeviceTier tier = _deps.tier ? *_deps.tier : DevicePerformance::instance().tier();
    _pageSize = tier == DeviceTier::low ? kLowTierPageSize : kPageSize;
    MasterSearchController::Fetch fetch = _backend->masterFetch(section);
    if (!fetch)
        fetch = noMasterPage;
    // The pointer is captured by the factory below, so timers handed in through Deps must live as
    // long as the search controller may start one.
    PlayerTimers* timers = _deps.timers ? _deps.timers : &PlayerTimers::real();
    MasterSearchController::TimerFactory factory = [timers](int ms, std::function<void()> fire) {
        return std::unique_ptr<MasterSearchTimer>(new PhoneMasterTimer(timers->start(ms, false, std::move(fire))));
    };
    _master = std::make_unique<MasterSearchController>(std::move(fetch), std::move(factory), _pageSize);
    _masterConn = connect(_master.get(), &MasterSearchController::changed, this, [this] { _notify(); });
}

PhoneBrowserController::~PhoneBrowserController()
{
    dispose();
}

ParentalGuard& PhoneBrowserController::guard() const
{
    return _deps.guard ? *_deps.guard : ParentalGuard::instance();
}

// Takes effect once, and not after dispose(). The signals tell only of later changes, so the
// closing _onBackend() call picks up the state the backend is in already.
void PhoneBrowserController::start()
{
    if (_started || _disposed)
        return;
    _started = true;
    _backendConn = connect(_backend, &PhoneBrowserBackend::changes, this, [this] { _onBackend(); });
    _guardConn = connect(&guard(), &ParentalGuard::revisionChanged, this, [this] { _onGuard(); });
    _favouritesConn = connect(_backend, &PhoneBrowserBackend::favouritesChanged, this, [this] { _onFavourites(); });
    // Remembered so that _onGuard can ignore a signal that brings no new revision.
    _lastGuardRevision = guard().revision();
    _onBackend();
}

// May run early by hand and again from the destructor; the second call does nothing. The flag is
// set first, since coroutines still waiting test it when they resume and then leave the state
// alone.
void PhoneBrowserController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _cancelFilter();
    disconnect(_backendConn);
    disconnect(_guardConn);
    disconnect(_favouritesConn);
    disconnect(_masterConn);
    if (_master)
        _master->dispose();
}

void PhoneBrowserController::_notify()
{
    if (!_disposed)
        emit changed();
}

// The number goes up even after disposal; only the signal is held back.
void PhoneBrowserController::_bumpList()
{
    ++_listRevision;
    if (!_disposed)
        emit listRevisionChanged();
}

void PhoneBrowserController::_cancelFilter()
{
    if (_filterTimer) {
        _filterTimer->cancel();
        _filterTimer.reset();
    }
}

// Runs on every backend change. It asks for the load if nobody has, takes over the new state, and
// starts reading names when the section is ready and its data token differs from the last one
// seen.
void PhoneBrowserController::_onBackend()
{
    if (_disposed)
        return;
    PhoneSectionState next = _backend->stateOf(_section, _loadRequested);
    if (next.kind == PhoneLoadKind::idle && !_loadRequested) {
        // The flag is set only when the request is accepted, so a refused one is tried again at
        // the next backend change. The state is then read anew, because the request may have
        // changed it.
        if (_backend->requestLoad(_section)) {
            _loadRequested = true;
            next = _backend->stateOf(_section, true);
        }
    }
    const auto panelMoved = [](const std::optional<LoadingPanelData>& a, const std::optional<LoadingPanelData>& b) {
        if (a.has_value() != b.has_value())
            return true;
        if (!a)
            return false;
        return a->stage != b->stage || a->received != b->received || a->fraction != b->fraction;
    };
    // Backend signals can come often during a load; comparing the visible parts keeps the page
    // from being notified when none of them moved.
    const bool moved = next.kind != _state.kind || next.busySection != _state.busySection
                       || panelMoved(next.panel, _state.panel);
    _state = next;
    if (_state.kind == PhoneLoadKind::ready) {
        const PhoneDataToken token = _backend->dataToken(_section);
        if (!_namesLoaded) {
            _lastToken = token;
            // A QCoro task starts at once and runs on after its returned object is dropped, so
            // this call needs no owner. If a further change arrives before the names do, another
            // read starts and the generation number voids this one.
            _loadNames(this);
        } else if (!_lastToken || !(*_lastToken == token)) {
            _lastToken = token;
            _loadNames(this);
        }
    }
    if (moved)
        _notify();
}

// Reads the names, repairs the selection if its category is gone, then opens the listing and
// starts progress and, if wanted, counts. A failed read counts as an empty name list, so the page
// still opens with its fixed entries.
QCoro::Task<void> PhoneBrowserController::_loadNames(QPointer<PhoneBrowserController> self)
{
    const int gen = ++self->_namesGen;
    QStringList names;
    try {
        auto task = self->_backend->categoryNames(self->_section);
        names = co_await task;
    } catch (...) {
        logFailure("categories", std::current_exception());
        names.clear();
    }
    if (!self || self->_disposed || self->_namesGen != gen)
        co_return;
    self->_names = names;
    self->_buildPanel();
    self->_namesLoaded = true;
    const PhoneCat sel = self->_selected;
    const bool valid = sel.isCategory() && self->_names.contains(sel.name);
    // VOD sections have no "all" entry to fall back on. They take the first category the guard
    // does not block: with A blocked and B open, B is picked. If all are blocked the first name
    // stays and _openListingNow shows it locked; with no names at all, favourites is chosen.
    if (content_section::isVod(self->_section)) {
        if (!valid && sel.kind != PhoneCatKind::favourites && sel.kind != PhoneCatKind::recent) {
            if (self->_names.isEmpty()) {
                self->_selected = PhoneCat::favourites();
            } else {
                QString pick = self->_names.first();
                for (const QString& n : std::as_const(self->_names))
                    if (!self->guard().isCategoryBlocked(n)) {
                        pick = n;
                        break;
                    }
                self->_selected = PhoneCat::category(pick);
            }
        }
    } else if (sel.isCategory() && !valid) {
        self->_selected = PhoneCat::all();
    }
    self->_notify();
    self->_openListingNow();
    // Opening the listing emits signals, and a slot may delete the controller, so the pointer is
    // tested again before further use.
    if (!self)
        co_return;
    _loadProgress(self);
    if (self && self->_countsWanted)
        _loadCounts(self);
}

void PhoneBrowserController::_buildPanel()
{
    QList<PhoneCat> p;
    if (_section == ContentSection::live || _section == ContentSection::radios)
        p.append(PhoneCat::all());
    p.append(PhoneCat::favourites());
    if (_section != ContentSection::series)
        p.append(PhoneCat::recent());
    for (const QString& n : std::as_const(_names))
        p.append(PhoneCat::category(n));
    _panel = p;
}

// Puts a selected category first, then the fixed entries, then up to 16 other categories in name
// order. In a live section with 20 names and one selected that makes 1 + 3 + 16 = 20 chips; the
// selected name is skipped in the loop so it does not appear twice.
QList<PhoneCat> PhoneBrowserController::chips() const
{
    QList<PhoneCat> out;
    if (_selected.isCategory())
        out.append(_selected);
    if (!content_section::isVod(_section))
        out.append(PhoneCat::all());
    out.append(PhoneCat::favourites());
    if (_section != ContentSection::series)
        out.append(PhoneCat::recent());
    int added = 0;
    for (const QString& n : _names) {
        if (added >= 16)
            break;
        if (_selected.isCategory() && n == _selected.name)
            continue;
        out.append(PhoneCat::category(n));
        ++added;
    }
    return out;
}

void PhoneBrowserController::select(const PhoneCat& cat)
{
    if (_disposed)
        return;
    // Picking the current entry again does nothing while it has a listing. Without one, for
    // instance when it is locked, the call goes on and tries to open it.
    if (cat == _selected && _listing)
        return;
    _clearSearchState();
    _selected = cat;
    _notify();
    _openListingNow();
}

// Going to the category already open only drops the query and keeps the loaded listing.
void PhoneBrowserController::goToCategory(const QString& name)
{
    const PhoneCat cat = PhoneCat::category(name);
    if (cat == _selected && _listing)
        clearQuery();
    else
        select(cat);
}

void PhoneBrowserController::_openListingNow()
{
    if (_disposed)
        return;
    // Raised before the lock test, so that results still on their way under the old number are
    // discarded even when the new category turns out to be blocked.
    ++_listGen;
    if (_selected.isCategory() && guard().isCategoryBlocked(_selected.name)) {
        _locked = true;
        _listing.reset();
        _view.reset();
        _pages.clear();
        _inFlight.clear();
        _listLoading = false;
        _notify();
        return;
    }
    _locked = false;
    // The previous listing stays in place until the new one lands; this flag marks that time, and
    // countFor relies on it to avoid giving the old count to the new selection.
    _listLoading = true;
    _notify();
    _openListing(this);
}

QCoro::Task<void> PhoneBrowserController::_openListing(QPointer<PhoneBrowserController> self)
{
    // The coroutine runs straight into its body when called, so this reads the number
    // _openListingNow has just raised.
    const int gen = self->_listGen;
    const PhoneCat cat = self->_selected;
    PhoneListingPtr listing;
    try {
        auto task = self->_backend->listing(self->_section, cat);
        listing = co_await task;
    } catch (...) {
        logFailure("listing", std::current_exception());
        listing.reset();
    }
    if (!self || self->_disposed || self->_listGen != gen)
        co_return;
    // A failed or null listing becomes an empty one, so the page shows an empty list and not an
    // endless load.
    if (!listing)
        listing = std::make_shared<PhoneListListing>();
    self->_listing = listing;
    // Page numbers and in-flight marks mean nothing in another listing, so both are emptied before
    // the view is rebuilt with whatever query stands by now.
    self->_pages.clear();
    self->_inFlight.clear();
    self->_currentPage = 0;
    self->_applyView();
    self->_listLoading = false;
    self->_bumpList();
    self->_notify();
}

// Builds the view from an in-memory listing; a paged one has none. Matching ignores case and outer
// spaces, so " News " finds "Evening News". VOD lists stay whole, since their query goes to the
// search controller instead.
void PhoneBrowserController::_applyView()
{
    if (!_listing || !_listing->items()) {
        _view.reset();
        return;
    }
    const QList<Channel>& all = *_listing->items();
    const QString needle = _query.trimmed().toLower();
    if (needle.isEmpty() || content_section::isVod(_section)) {
        _view = all;
        return;
    }
    QList<Channel> v;
    for (const Channel& c : all)
        if (c.name.toLower().contains(needle))
            v.append(c);
    _view = v;
}

int PhoneBrowserController::count() const
{
    if (_locked || !_listing)
        return 0;
    if (_listing->items())
        return _view ? int(_view->size()) : 0;
    return _listing->total();
}

// The pointer leads into _view and holds only until the view is rebuilt or reset.
const QList<Channel>* PhoneBrowserController::memoryList() const
{
    if (_listing && _listing->items() && _view)
        return &*_view;
    return nullptr;
}

// An empty result means either an index out of range or a row not loaded yet. In the second case
// the call itself starts the page read, and the list revision rises when the page is stored.
std::optional<Channel> PhoneBrowserController::itemAt(int index)
{
    if (index < 0 || _locked || !_listing)
        return std::nullopt;
    if (_listing->items()) {
        if (_view && index < _view->size())
            return _view->at(index);
        return std::nullopt;
    }
    if (index >= _listing->total())
        return std::nullopt;
    // With a page size of 50, index 120 lies on page 2 at slot 20.
    const int page = index / _pageSize;
    auto it = _pages.find(page);
    if (it == _pages.end()) {
        _ensurePage(page);
        return std::nullopt;
    }
    const int slot = index - page * _pageSize;
    if (slot < it->items.size() && it->items.at(slot))
        return *it->items.at(slot);
    // A gap: the page came back without this item. Read it again once.
    if (it->gaps && !it->settled)
        _ensurePage(page, true);
    return std::nullopt;
}

// Keeps one read per page under way. The page last asked for becomes _currentPage, the centre from
// which _readPage measures distance when it discards pages.
void PhoneBrowserController::_ensurePage(int page, bool again)
{
    if (!_listing || _inFlight.contains(page))
        return;
    if (_pages.contains(page) && !again)
        return;
    _inFlight.insert(page);
    _currentPage = page;
    _readPage(this, _listing, page, _listGen);
}

// Holds its own pointer to the listing, so the read can finish even if the controller has opened
// another one meanwhile.
QCoro::Task<void> PhoneBrowserController::_readPage(QPointer<PhoneBrowserController> self, PhoneListingPtr listing,
                                                    int page, int gen)
{
    const int size = self->_pageSize;
    PhonePage items;
    try {
        auto task = listing->read(page * size, size);
        items = co_await task;
    } catch (...) {
        // Clearing the mark lets the next itemAt call try the page again. With a newer generation
        // the marks belong to another listing and must not be touched.
        if (self && !self->_disposed && self->_listGen == gen) {
            self->_inFlight.remove(page);
            logFailure("page read", std::current_exception());
        }
        co_return;
    }
    if (!self || self->_disposed || self->_listGen != gen)
        co_return;
    self->_inFlight.remove(page);
    // The last page is allowed to be short: with 120 rows and a page size of 50, page 2 should
    // bring 20. Fewer than that, or an empty slot, counts as a gap.
    const int expected = std::max(0, std::min(size, listing->total() - page * size));
    bool gaps = items.size() < expected;
    for (const auto& slot : std::as_const(items))
        if (!slot)
            gaps = true;
    auto old = self->_pages.find(page);
    if (old != self->_pages.end()) {
        // A second read of a page with gaps: nothing new means the gaps stay
        // placeholders until the listing is opened again.
        if (old->items == items) {
            old->settled = true;
            co_return;
        }
        old->items = items;
        old->gaps = gaps;
        old->settled = false;
        self->_bumpList();
        co_return;
    }
    StoredPage stored;
    stored.items = items;
    stored.order = ++self->_storeSeq;
    stored.gaps = gaps;
    self->_pages.insert(page, stored);
    // Drops the page farthest from the current one, and among equals the one stored first. With
    // page 5 current and pages 1, 4, 6 and 9 held, 1 and 9 are both 4 away, so the older of the
    // two goes.
    while (self->_pages.size() > kMaxPages) {
        int victim = -1;
        int far = -1;
        quint64 order = std::numeric_limits<quint64>::max();
        for (auto it = self->_pages.cbegin(); it != self->_pages.cend(); ++it) {
            const int d = std::abs(it.key() - self->_currentPage);
            if (d > far || (d == far && it->order < order)) {
                far = d;
                order = it->order;
                victim = it.key();
            }
        }
        self->_pages.remove(victim);
    }
    self->_bumpList();
}

// VOD text goes to the search controller at once. Other sections filter in memory after a pause of
// kFilterMs, and each new text restarts that wait; a blank text shows the full list without
// waiting.
void PhoneBrowserController::setQuery(const QString& text)
{
    if (_disposed || text == _query)
        return;
    _query = text;
    if (content_section::isVod(_section)) {
        _master->onQueryChanged(text);
    } else {
        _cancelFilter();
        if (!text.trimmed().isEmpty()) {
            PlayerTimers* timers = _deps.timers ? _deps.timers : &PlayerTimers::real();
            QPointer<PhoneBrowserController> self = this;
            _filterTimer = timers->start(kFilterMs, false, [self] {
                if (!self || self->_disposed)
                    return;
                self->_filterTimer.reset();
                self->_applyView();
                self->_bumpList();
                self->_notify();
            });
        } else {
            _applyView();
            _bumpList();
        }
    }
    _notify();
}

// Leaves the view as it is, so the caller must rebuild it: clearQuery applies it again, select
// opens a new listing.
void PhoneBrowserController::_clearSearchState()
{
    _cancelFilter();
    _query.clear();
    _master->reset();
}

void PhoneBrowserController::clearQuery()
{
    if (_disposed)
        return;
    _clearSearchState();
    _applyView();
    _bumpList();
    _notify();
}

void PhoneBrowserController::onSearchFocus()
{
    if (_searchPrepared || !content_section::isVod(_section))
        return;
    _searchPrepared = true;
    // Backend and section are passed as arguments because a coroutine copies its parameters into
    // its frame, while captures would die with this temporary lambda. Failure is ignored and not
    // retried, as the flag is already set.
    [](PhoneBrowserBackend* backend, ContentSection section) -> QCoro::Task<void> {
        try {
            auto t = backend->prepareSearch(section);
            co_await t;
        } catch (...) {
        }
    }(_backend, _section);
}

bool PhoneBrowserController::masterActive() const
{
    // A search needs two characters after trimming, so " a " does not count as one.
    return content_section::isVod(_section) && _master->query().trimmed().size() >= 2;
}

void PhoneBrowserController::retry()
{
    if (_disposed)
        return;
    _loadRequested = true;
    // Makes _onBackend read the names again once the section is ready, even if the data token has
    // not changed.
    _namesLoaded = false;
    _backend->requestLoad(_section, true);
    _onBackend();
    _notify();
}

// Counts are read only once someone asks. If the names are not in yet, _loadNames starts the read
// when it finishes.
void PhoneBrowserController::ensureCounts()
{
    if (_countsWanted)
        return;
    _countsWanted = true;
    if (_namesLoaded)
        _loadCounts(this);
}

QCoro::Task<void> PhoneBrowserController::_loadCounts(QPointer<PhoneBrowserController> self)
{
    const int gen = ++self->_countsGen;
    PhoneCounts counts;
    try {
        auto task = self->_backend->categoryCounts(self->_section);
        counts = co_await task;
    } catch (...) {
        logFailure("counts", std::current_exception());
        counts.clear();
    }
    if (!self || self->_disposed || self->_countsGen != gen)
        co_return;
    self->_counts = counts;
    self->_notify();
}

// While the guard restricts, the backend's counts are passed over outside VOD. The selected entry
// can then still show the size of its own listing, but not during a load or with a query, when
// count() may cover only the matches.
std::optional<int> PhoneBrowserController::countFor(const PhoneCat& cat) const
{
    const bool cut = !content_section::isVod(_section) && guard().restricting();
    auto it = _counts.constFind(cat);
    if (it != _counts.cend() && !cut)
        return *it;
    if (cat == _selected && !_locked && !_listLoading && _listing && _query.trimmed().isEmpty())
        return count();
    return std::nullopt;
}

QCoro::Task<void> PhoneBrowserController::_loadProgress(QPointer<PhoneBrowserController> self)
{
    QHash<QString, double> map;
    try {
        auto task = self->_backend->progress(self->_section);
        map = co_await task;
    } catch (...) {
        // A failed read keeps the progress values already held.
        co_return;
    }
    if (!self || self->_disposed)
        co_return;
    self->_progress = map;
    self->_bumpList();
}

std::optional<double> PhoneBrowserController::progressOf(const Channel& channel) const
{
    auto it = _progress.constFind(channel.id);
    if (it == _progress.cend())
        return std::nullopt;
    return *it;
}

void PhoneBrowserController::_onGuard()
{
    if (_disposed)
        return;
    const int rev = guard().revision();
    if (rev == _lastGuardRevision)
        return;
    _lastGuardRevision = rev;
    // A running search is refreshed under the new guard state, and the listing below is reopened,
    // since the selected category may have become locked or unlocked.
    if (content_section::isVod(_section) && _master->query().trimmed().size() >= 2)
        _master->refresh(guard().restricting());
    if (_namesLoaded)
        _openListingNow();
    if (_countsWanted && _namesLoaded && !content_section::isVod(_section))
        _loadCounts(this);
}

// The favourites changed, here or elsewhere (another screen, a sync, a
// restore): the hearts follow, and so does the favourites list on show
// when the change came from elsewhere (this page's own toggle leaves its
// rows in place).
void PhoneBrowserController::_onFavourites()
{
    if (_disposed)
        return;
    // Also tells a toggleFavourite call still waiting that the change has been announced.
    ++_favouritesRevision;
    emit favouritesRevisionChanged();
    if (_ownToggles == 0 && _namesLoaded && _selected.kind == PhoneCatKind::favourites)
        _openListingNow();
}

QCoro::Task<void> PhoneBrowserController::toggleFavourite(Channel channel)
{
    QPointer<PhoneBrowserController> self = this;
    // Compared after the wait: if it was 4 and still is, no signal came and this method raises it
    // to 5 itself; if _onFavourites has already done so, nothing more is sent.
    const int revision = _favouritesRevision;
    ++_ownToggles;
    try {
        auto task = _backend->toggleFavourite(channel);
        co_await task;
    } catch (...) {
        // The count must come down on failure too, or _onFavourites would go on taking outside
        // changes for this page's own and never reopen the favourites list.
        if (self)
            --self->_ownToggles;
        // Unlike the loading coroutines, which absorb their errors, this one hands the failure to
        // its caller.
        throw;
    }
    if (!self)
        co_return;
    --self->_ownToggles;
    // The hearts follow once, when the favourites did not tell of it already.
    if (self->_disposed || self->_favouritesRevision != revision)
        co_return;
    ++self->_favouritesRevision;
    emit self->favouritesRevisionChanged();
}

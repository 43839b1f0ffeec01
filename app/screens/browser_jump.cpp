// The browser's landings: from a master hit to its category and item, from
// a live search hit to its category, the top bar's back chip, and the
// movie that goes to the native engine through the playback router.
#include "screens/browser_screen.h"

#include "services/catalog_section_loader.h"
#include "services/xtream_client.h"
#include "utils/clock.h"

namespace {
// How long a jump may stay pending before the timer lands it.
constexpr int kJumpFallbackMs = 4000;
} // namespace

void BrowserScreenState::tapTopBack()
{
    // From the top bar the chip leaves the browser at once; from any other zone it takes the same
    // path as the Back key.
    if (_zone == Zone::top)
        _popBrowser();
    else
        _handleNavigateBack();
}

void BrowserScreenState::onSearchFocus(int node, bool focused)
{
    if (!_mounted || (node != int(BrowserNode::catSearch) && node != int(BrowserNode::chSearch)))
        return;
    const BrowserNode field = BrowserNode(node);
    if (!focused) {
        // Cleared only when the field that lost the focus is still the recorded one. If the other
        // field reported its focus first, its entry must stay.
        if (_searchFocusNode == field)
            _searchFocusNode.reset();
        return;
    }
    _searchFocusNode = field;
    const Zone zone = field == BrowserNode::catSearch ? Zone::cat : Zone::ch;
    // Rebuilds only on a real change of column, as the focus often arrives after _goToNode has
    // already set the zone.
    if (_zone != zone) {
        setZone(zone);
        rebuild();
    }
    if (field != BrowserNode::chSearch)
        return;
    // The first query finds its index or corpus ready.
    if (!isVodSection()) {
        auto corpus = ensureLiveCorpus(QPointer<BrowserScreenState>(this));
        QCoro::connect(std::move(corpus), this, [](GuideSearchCorpusPtr) {});
    } else if (isPrepared() && _src.prepared && _src.loader) {
        // Warms the names index for the loader's current revision. The result is ignored, since
        // only the preparation matters here.
        auto warm = _src.prepared->ensureNamesIndex(catalogSectionKey(loaderSectionOf()), _src.loader->revision());
        QCoro::connect(std::move(warm), this, [](bool) {});
    }
}

void BrowserScreenState::tapMasterCategory(int index)
{
    if (!_master || index < 0 || index >= _master->hitCount())
        return;
    setMasterFocus(index);
    // The hit is passed by value, so the coroutine keeps its own copy while the master results are
    // cleared under it.
    auto task = _jumpToCategory(QPointer<BrowserScreenState>(this), _master->hits().at(index));
    QCoro::connect(std::move(task), this, []() {});
}

// ---------------------------------------------------------------- master hit → category

QCoro::Task<void> BrowserScreenState::_jumpToCategory(QPointer<BrowserScreenState> self, MasterHit hit)
{
    if (!self || !self->_mounted)
        co_return;
    const QString cat = hit.categoryName;
    // 1.
    auto allowed = self->_ensureCategoryAllowed(cat);
    // The screen can be closed during an await, so self and _mounted are checked again after each
    // one before any member is touched.
    const bool ok = co_await allowed;
    if (!ok || !self || !self->_mounted)
        co_return;
    // 2.
    if (!self->_dbCats || !self->_dbCats->contains(cat))
        co_return;
    // 3.
    auto position = self->_displayIndexInCategory(cat, hit.ord);
    // The position is fetched before anything on screen changes. A refused, unknown or abandoned
    // jump therefore leaves the search and the selection as they were.
    const int pos = co_await position;
    if (!self || !self->_mounted)
        co_return;
    // 4.
    self->_catSearchCtl.clear();
    self->_catQuery.clear();
    self->_clearMaster();
    self->_applyCatFilter();
    // The row is looked up after the filter is emptied, because a filtered list might not hold the
    // category. A missing row or position (-1) becomes 0.
    const int row = std::max(0, int(self->_cats.indexOf(cat)));
    self->_selCatName = cat;
    self->_selCatChosen = true;
    self->_catIndex = row;
    self->setCatFocus(row);
    self->setChFocus(std::max(pos, 0));
    self->setZone(Zone::ch);
    self->_dataDirty = true;
    // While this is set, _chGridKey ignores keys on a filled grid, so the focus can't wander
    // before the landing.
    self->_jumpPending = true;
    self->rebuild();
    // 5.
    const int token = ++self->_jumpToken;
    self->after(kJumpFallbackMs, [self, token]() {
        if (self && self->_mounted && token == self->_jumpToken)
            self->_landJump();
    });
    // 6.
    self->postFrame([self]() {
        if (!self || !self->_mounted)
            return;
        emit self->scrollRequested(int(BrowserList::categories), self->_catIndex);
        emit self->rootFocusRequested();
    });
}

void BrowserScreenState::_landJump()
{
    // Raised even when no jump is pending, which also disarms a fallback timer still running.
    ++_jumpToken;
    if (!_jumpPending)
        return;
    _jumpPending = false;
    QPointer<BrowserScreenState> self(this);
    postFrame([self]() {
        if (!self || !self->_mounted)
            return;
        emit self->scrollRequested(int(BrowserList::grid), self->_chFocus);
        emit self->rootFocusRequested();
    });
}

// ---------------------------------------------------------------- live hit → category

void BrowserScreenState::_landOnChannelCategory(const Channel& channel)
{
    if (!_mounted || !liveSearchActive())
        return;
    // 1.
    QString cat = channel.groupTitle.trimmed();
    if (cat.isEmpty())
        cat = QStringLiteral("Uncategorized");
    // 2.
    _catSearchCtl.clear();
    _catQuery.clear();
    _clearLiveSearchText();
    _applyCatFilter();
    // 3.
    const int row = int(_cats.indexOf(cat));
    // A category missing from the list leaves the current category and its focus in place.
    if (row >= 0) {
        _catIndex = row;
        setCatFocus(row);
    }
    // 4.
    _dataDirty = true;
    // Computed now rather than with the rebuild, because the loop below searches the new
    // category's _items.
    _recomputeDataNow();
    // 5.
    int focus = 0;
    for (int i = 0; i < _items.size(); ++i)
        if (_items.at(i).streamUrl == channel.streamUrl) {
            focus = i;
            break;
        }
    setChFocus(focus);
    // 6.
    rebuild();
    QPointer<BrowserScreenState> self(this);
    postFrame([self]() {
        if (!self || !self->_mounted)
            return;
        emit self->scrollRequested(int(BrowserList::categories), self->_catIndex);
        emit self->scrollRequested(int(BrowserList::items), self->_chFocus);
    });
}

// ---------------------------------------------------------------- native engine

Media3PreviewVerdict BrowserScreenState::_m3PreviewVerdict(const Channel&) const
{
    // This host never runs where a native preview is permitted.
    return Media3PreviewVerdict::notLockedDown;
}

void BrowserScreenState::_stopPreview()
{
    // Nothing plays in the pane: only a pending native start is forgotten.
    _m3Driver.cancel();
}

QCoro::Task<void> BrowserScreenState::forcedStandardRun(QPointer<BrowserScreenState> self, Channel channel)
{
    if (!self)
        co_return;
    // Makes playRun skip its native branch. Without it the run could go back to _openMedia3Movie,
    // which returns at once while _openingMovie is set, and the movie would not open. The flag is
    // dropped on success and on an exception alike.
    self->_forceStandardPlayer = true;
    try {
        auto play = playRun(self, channel);
        co_await play;
    } catch (...) {
        if (self)
            self->_forceStandardPlayer = false;
        throw;
    }
    if (self)
        self->_forceStandardPlayer = false;
}

QCoro::Task<void> BrowserScreenState::_openMedia3Movie(QPointer<BrowserScreenState> self, Channel movie)
{
    // 1.
    if (!self || self->_openingMovie)
        co_return;
    // Blocks a second opening while the first is awaited. Every way out below clears it as long as
    // the screen object exists.
    self->_openingMovie = true;
    try {
        // 2.
        self->_backGuardUntil = Clock::instance().monotonicMs() + 1000;
        // 3.
        LiveEngineRouter::OpenStandard standard = [self](Channel channel) {
            return forcedStandardRun(self, channel);
        };
        std::optional<Media3ExitResult> result;
        if (self->_src.routerOpen) {
            auto open = self->_src.routerOpen(self.data(), movie, standard);
            result = co_await open;
        } else {
            auto open = LiveEngineRouter::open(self.data(), movie, standard);
            result = co_await open;
        }
        // 4.
        if (!self || !self->_mounted) {
            if (self)
                self->_openingMovie = false;
            co_return;
        }
        // 5.
        if (result && result->openedStandard()) {
            // The standard run has already restored zone, focus and Back guard in playRun, so
            // doing it again here would be redundant.
            self->_openingMovie = false;
            co_return;
        }
        // 6.
        self->setZone(Zone::ch);
        self->rebuild();
        self->postFrame([self]() {
            if (!self || !self->_mounted)
                return;
            if (self->masterActive())
                emit self->scrollRequested(int(BrowserList::master), self->_masterFocus);
            else
                emit self->scrollRequested(int(BrowserList::grid), self->_chFocus);
            emit self->rootFocusRequested();
        });
        // The guard set before opening has normally run out by the time the player closes, so a
        // new second starts at the return.
        self->_backGuardUntil = Clock::instance().monotonicMs() + 1000;
        self->_openingMovie = false;
    } catch (...) {
        // 7.
        if (self)
            self->_openingMovie = false;
        throw;
    }
}

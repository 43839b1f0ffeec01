// The browser's master search of movies and series: the search over the
// whole section through the prepared store or the catalogue database, the
// result list and its keys, and leaving it.
#include "screens/browser_screen.h"

#include "screens/master_search_ui/master_result_row.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "utils/search_keys.h"
#include "services/content_order_pref.h"
#include "utils/dpad_direction.h"
#include "utils/tv_key_release.h"
#include "utils/tv_remote_keys.h"
#include "widgets/olvo_confirm_dialog.h"

#include <QCoroSignal>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

// Serves two kinds of search from one query text, and also holds the section picker and the
// category lock dialog. In the movie and series sections the text goes to a paged controller,
// which calls back into masterFetch for rows and signals onMasterChanged when its hits change. In
// the live section the text is debounced, then matched against a corpus built in memory from the
// current channel list. Coroutines hold the screen through a QPointer and test it again after
// waiting, because the screen can be destroyed meanwhile. Counters make late live answers
// harmless: a timer or search whose number is no longer current drops its work.
void BrowserScreenState::makeMaster()
{
    QPointer<BrowserScreenState> self(this);
    // Stays empty when no tier was given, which leaves the page size to the controller.
    std::optional<int> pageSize;
    if (_src.tier)
        pageSize = *_src.tier == DeviceTier::low ? 48 : 60;
    _master = std::make_unique<MasterSearchController>(
        [self](QString query, int offset, int limit, MasterSearchController::IsStale isStale) {
            return masterFetch(self, query, offset, limit, isStale);
        },
        _src.masterTimers, pageSize);
    connect(_master.get(), &MasterSearchController::changed, this, &BrowserScreenState::onMasterChanged);
    // The model keeps no rows of its own: it reads count and hits from the controller on demand,
    // so onMasterChanged has to reset it when they change.
    _masterModel.setSource({
        [this]() { return _master ? _master->hitCount() : 0; },
        [this](int row) -> std::optional<Channel> {
            if (!_master || row < 0 || row >= _master->hitCount())
                return std::nullopt;
            return _master->hits().at(row).channel;
        },
        [this](const Channel& c) { return _isChBlocked(c); },
        true,
        {},
        {},
    });
}

bool BrowserScreenState::masterActive() const
{
    // Spaces at the ends don't count: " a " trims to one character and is not a search, "ab" is.
    return isVodSection() && _chQuery.trimmed().size() >= 2;
}

QCoro::Task<std::optional<MasterPageResult>> BrowserScreenState::masterFetch(QPointer<BrowserScreenState> self,
                                                                             QString query, int offset, int limit,
                                                                             std::function<bool()> isStale)
{
    // An empty result stands for no answer, as opposed to a page with no rows. It covers a
    // destroyed screen and a section that has turned live since the request.
    if (!self || !self->isVodSection())
        co_return std::nullopt;
    // Blocked categories and the hidden Arabic ones stay out.
    QSet<QString> excluded = self->_arabicCats;
    // The category list may not be loaded yet; then just the Arabic set is excluded here. Names
    // are added to a copy, so _arabicCats itself stays as it was.
    if (self->_dbCats)
        for (const QString& name : *self->_dbCats)
            if (self->_isCatBlocked(name))
                excluded.insert(name);
    // The hide setting is read before the wait, so one page is searched under one setting even if
    // it is changed meanwhile.
    const bool hide = ContentOrderPref::hideArabic().value();
    const QString section = catalogSectionKey(self->loaderSectionOf());
    std::optional<MasterSearchPage> page;
    if (self->isPrepared()) {
        PreparedSearchOptions options;
        options.excludeCategories = excluded;
        options.hideArabic = hide;
        options.isStale = isStale;
        // The chosen sort order is passed on in this branch; the database search below gets no
        // order. Modes other than az and za fall back to the provider's order.
        options.order = self->_order == ChannelSortMode::az   ? PreparedOrder::az
                        : self->_order == ChannelSortMode::za ? PreparedOrder::za
                                                              : PreparedOrder::provider;
        auto search = self->_src.prepared->searchSection(section, query, limit, offset, self->_src.loader->revision(),
                                                         options);
        page = co_await search;
    } else {
        // The backend is tied to one section, so it is kept from page to page and rebuilt when the
        // section differs.
        if (!self->_masterBackend || self->_masterBackend->section() != section)
            self->_masterBackend = std::make_unique<SqliteMasterSearchBackend>(section, self->_src.database);
        SqlMasterSearchOptions options;
        options.excludeCategories = excluded;
        options.hideArabic = hide;
        options.isStale = isStale;
        auto search = self->_masterBackend->search(query, limit, offset, options);
        page = co_await search;
    }
    // The search may have outlived the screen, so self is tested before the guard is read from it.
    if (!page || !self)
        co_return std::nullopt;
    ParentalGuard* guard = self->_src.guard;
    // Excluding categories does not catch a channel blocked by its own name, so rows are also
    // tested one by one. Without a guard the test passes them all.
    co_return masterPageResultOf(*page, [guard](const MasterSearchRow& row) {
        return !guard || !guard->isBlocked(row.channel.groupTitle, row.channel.name);
    });
}

void BrowserScreenState::onMasterChanged()
{
    if (!_mounted || !_master)
        return;
    const int hits = _master->hitCount();
    qDebug().noquote() << "[Browser] master hits" << hits;
    // A shorter list pulls the focus back to its last row: with 5 hits and focus 9 it becomes 4.
    // This comes before the model reset, so rows are read again with a valid focus.
    if (hits > 0 && _masterFocus >= hits)
        setMasterFocus(hits - 1);
    else if (hits == 0)
        setMasterFocus(0);
    _masterModel.reset();
    rebuild();
}

void BrowserScreenState::setChQuery(const QString& text)
{
    // Setting the same text again is ignored, so it neither moves the focus nor restarts the
    // search.
    if (!_mounted || text == _chQuery)
        return;
    if (!isVodSection()) {
        _onLiveQueryChanged(text);
        return;
    }
    _chQuery = text;
    if (isVodSection()) {
        // A new text means new rows, so the highlight goes back to the first row and its first
        // column.
        _masterCol = 0;
        setMasterFocus(0);
        if (_master)
            _master->onQueryChanged(text);
    }
    rebuild();
}

void BrowserScreenState::submitChQuery()
{
    // Hands the typed text over at once, then ends typing and moves the keys from the field to the
    // result list.
    if (isVodSection() && _master)
        _master->submitNow();
    _typing = false;
    emit rootFocusRequested();
    setZone(Zone::ch);
}

void BrowserScreenState::_clearMaster()
{
    // Field, query, focus and controller are cleared together; if one were left, the old text or
    // hits could show up against an empty search.
    _chSearchCtl.clear();
    _chQuery.clear();
    _masterCol = 0;
    setMasterFocus(0);
    if (_master)
        _master->reset();
    _masterModel.reset();
    rebuild();
}

void BrowserScreenState::clearChQuery()
{
    if (isVodSection()) {
        _clearMaster();
        return;
    }
    // The live list was showing search results, so the data is marked dirty before the rebuild.
    _clearLiveSearchText();
    _dataDirty = true;
    rebuild();
}

void BrowserScreenState::_carryCatQueryToMaster()
{
    // Uses the same two-character minimum as masterActive, so a carried query is one that opens
    // the master search.
    const QString q = _catQuery.trimmed();
    if (q.size() < 2)
        return;
    _chSearchCtl.setText(q);
    _chQuery = q;
    _masterCol = 0;
    setMasterFocus(0);
    setZone(Zone::ch);
    rebuild();
    if (_master) {
        // The controller must get the text first, since submitNow takes none and acts on what it
        // was last given.
        _master->onQueryChanged(q);
        _master->submitNow();
    }
}

void BrowserScreenState::setMasterFocus(int v)
{
    // The signal is sent for a real change alone, so callers may set the focus freely.
    if (v == _masterFocus)
        return;
    _masterFocus = v;
    emit masterFocusChanged();
}

void BrowserScreenState::_masterKey(int key, const TvKeyEvent& event)
{
    // True on the press and not on the release, so one OK acts once.
    const bool ok = tvRemoteActivateEvent(event) && event.isDown();
    const int count = _master ? _master->hitCount() : 0;
    // With no rows there is nothing to move through or play; Left and Up still lead out, so the
    // user is not stuck in an empty list.
    if (count < 1) {
        if (key == Qt::Key_Left)
            setZone(Zone::cat);
        else if (key == Qt::Key_Up)
            _goToNode(BrowserNode::chSearch);
        return;
    }
    const int last = count - 1;
    // The stored focus may lie past a list that has shrunk, so the row is clamped before it is
    // used as an index.
    const int i = std::clamp(_masterFocus, 0, last);
    switch (key) {
    case Qt::Key_Up:
        if (i > 0) {
            _masterCol = 0;
            setMasterFocus(i - 1);
            emit scrollRequested(int(BrowserList::master), i - 1);
        } else {
            _goToNode(BrowserNode::chSearch);
        }
        return;
    case Qt::Key_Down:
        if (i < last) {
            _masterCol = 0;
            setMasterFocus(i + 1);
            emit scrollRequested(int(BrowserList::master), i + 1);
            // Asks for the next page before the end is reached: with 60 hits, stepping onto row 48
            // or later triggers it. In a list of 12 or fewer, each step down does.
            if (i + 1 >= count - 12)
                _master->loadMore();
        }
        return;
    case Qt::Key_Right:
        // Column 0 is the hit itself and column 1 its jump to the category. Left undoes this step
        // first and leaves for the categories on the next press.
        if (_masterCol == 0) {
            _masterCol = 1;
            rebuild();
        }
        return;
    case Qt::Key_Left:
        if (_masterCol == 1) {
            _masterCol = 0;
            rebuild();
        } else {
            setZone(Zone::cat);
        }
        return;
    default: break;
    }
    // Copied out of the list, so the actions below don't depend on the row staying where it is.
    const MasterHit hit = _master->hits().at(i);
    // A movie on column 0 has two meanings for OK, so the press does not play it here: it starts
    // the gesture, and holding the key until the gesture says so opens the options. The other
    // types play on the press.
    if (_masterCol == 0 && hit.channel.isType(QStringLiteral("movie")) && _isOkEvent(event)) {
        if (event.isDown()) {
            _okHeld = true;
            _okGesture.down();
        } else if (event.isRepeat() && _okHeld && _okGesture.repeat() == LibraryOkAction::openMenu &&
                   !_isChBlocked(hit.channel)) {
            // Cleared before the menu opens, so further repeats of the same held key don't open it
            // again.
            _okHeld = false;
            _movieOptions(hit.channel, hit.categoryName);
        }
        return;
    }
    if (ok && _masterCol == 0)
        _play(hit.channel);
    else if (ok && _masterCol == 1) {
        // The jump gets a QPointer because it can still be running when the screen goes away.
        auto task = _jumpToCategory(QPointer<BrowserScreenState>(this), hit);
        QCoro::connect(std::move(task), this, []() {});
    }
}

void BrowserScreenState::configureMasterRow(QObject* row, int index)
{
    auto* controller = qobject_cast<MasterResultRowController*>(row);
    // The cast gives null for an object of another type, and the index may come from a row the
    // list no longer has; both are ignored.
    if (!controller || !_master || index < 0 || index >= _master->hitCount())
        return;
    const bool lowTier = _src.tier.value_or(DevicePerformance::instance().tier()) == DeviceTier::low;
    controller->setHit(_master->hits().at(index), strings(), lowTier);
    // Scrolling without keys also fetches ahead: with 60 hits, setting up row 52 or later asks for
    // more. The call is put off to a frame callback, so the list does not grow while this row is
    // still being set up, and the screen is tested again there.
    if (_master->hasMore() && index >= _master->hitCount() - 8) {
        QPointer<BrowserScreenState> self(this);
        postFrame([self]() {
            if (self && self->_master)
                self->_master->loadMore();
        });
    }
}

void BrowserScreenState::tapMasterRow(int index)
{
    if (!_master || index < 0 || index >= _master->hitCount())
        return;
    // Puts the key focus on the tapped row as well, so the remote carries on from there.
    setMasterFocus(index);
    _masterCol = 0;
    setZone(Zone::ch);
    rebuild();
    _play(_master->hits().at(index).channel);
}

bool BrowserScreenState::wideWindow() const
{
    if (_src.shortestSide)
        return _src.shortestSide() >= 600;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Judged by the shorter side, so turning the screen changes nothing: 1920 by 1080 counts as
    // wide, 800 by 480 does not. With no screen to ask, wide is assumed.
    return !screen || std::min(screen->size().width(), screen->size().height()) >= 600;
}

// ---------------------------------------------------------------- section picker

void BrowserScreenState::_showSectionPicker()
{
    if (!_mounted)
        return;
    // A supplied picker takes over completely, and none of the picker state below is touched.
    if (_src.sectionPicker) {
        _src.sectionPicker();
        return;
    }
    _pickerCursor = int(_section);
    _pickerOpen = true;
    // The picker holds the keys while it is open: a search field that had
    // them gives them up, and has them back when the picker closes without
    // a switch.
    _pickerReturnNode = _searchFocusNode;
    qDebug().noquote() << "[Browser] picker" << _pickerCursor;
    rebuild();
    emit rootFocusRequested();
}

void BrowserScreenState::_closeSectionPicker()
{
    _pickerOpen = false;
    qDebug().noquote() << "[Browser] picker closed";
    rebuild();
    // Taken and emptied in one step, so a later close cannot send the focus back a second time.
    const std::optional<BrowserNode> field = std::exchange(_pickerReturnNode, std::nullopt);
    if (!field)
        return;
    // Once the OK that closed it is up: the field would take its release
    // for an OK of its own and start typing.
    QPointer<BrowserScreenState> self(this);
    tvRunWhenActivationKeysUp(
        [self, field]() {
            // Time has passed since the close, so the state is tested again: a picker opened
            // meanwhile must keep the keys.
            if (self && self->_mounted && !self->_pickerOpen)
                emit self->searchFocusRequested(int(*field));
        },
        [self]() { return self && self->_mounted && !self->_pickerOpen; });
}

bool BrowserScreenState::pickerKey(const TvKeyEvent& event)
{
    // Repeats are swallowed, so a held key moves the cursor one step and cannot pick a section by
    // itself.
    if (event.isRepeat())
        return true;
    // Left and Right are mapped by the layout direction before they are compared, so they follow
    // the order of the entries on screen.
    const int key = DpadHorizontal::toLogical(event.logicalKey, layoutDirection());
    if (event.isDown() && (key == Qt::Key_Left || key == Qt::Key_Up)) {
        if (_pickerCursor > 0) {
            --_pickerCursor;
            qDebug().noquote() << "[Browser] picker" << _pickerCursor;
            rebuild();
        }
        return true;
    }
    if (event.isDown() && (key == Qt::Key_Right || key == Qt::Key_Down)) {
        // The cursor runs from 0 to 3 and stops at both ends without wrapping.
        if (_pickerCursor < 3) {
            ++_pickerCursor;
            qDebug().noquote() << "[Browser] picker" << _pickerCursor;
            rebuild();
        }
        return true;
    }
    if (tvRemoteActivateEvent(event)) {
        pickSection(_pickerCursor);
        return true;
    }
    if (event.isDown() && tvIsBackKey(key)) {
        _closeSectionPicker();
        return true;
    }
    // Other presses are taken too, so they don't reach the browser behind the picker; their
    // releases are passed on.
    return event.isDown();
}

void BrowserScreenState::pickSection(int index)
{
    const auto section = content_section::fromIndex(index);
    if (!section || !_pickerOpen)
        return;
    // An empty live section is refused with a hint while the picker stays open, so another entry
    // can be chosen.
    if (*section == ContentSection::live && _src.loader && _src.loader->liveCount() == 0) {
        if (_src.snack)
            _src.snack(strings().text("emptyLibraryHint"));
        return;
    }
    if (*section == _section) {
        _closeSectionPicker();
        return;
    }
    _pickerOpen = false;
    // After a real switch the old search field must not get the keys back, so the stored node is
    // dropped without being used.
    _pickerReturnNode.reset();
    rebuild();
    _switchSection(*section);
}

// ---------------------------------------------------------------- category lock

QCoro::Task<void> BrowserScreenState::categoryLockDialog(QPointer<BrowserScreenState> self, QString category)
{
    ParentalService* parental = self->_src.parental ? self->_src.parental : &ParentalService::instance();
    QSet<QString> groups = parental->lockedGroups();
    // Read before the dialog, so the question asked and the change made afterwards agree.
    const bool locked = groups.contains(category);
    // Without a PIN a lock could not be enforced, so the user gets a message in place of the
    // dialog.
    if (!self->_src.guard || !self->_src.guard->pinSet()) {
        if (self->_src.snack)
            self->_src.snack(self->strings().text("parentalOffSubtitle"));
        co_return;
    }
    const AppLocalizations strings = self->strings();
    OlvoConfirmOptions options;
    options.title = self->categoryLabel(category);
    options.confirm = strings.text(locked ? "unlockCategory" : "lockCategory");
    options.cancel = strings.text("cancel");
    options.icon = QStringLiteral("\U0001F512");
    options.destructive = false;
    auto ask = showOlvoConfirm(self.data(), options);
    const bool confirmed = co_await ask;
    if (!confirmed || !self || !self->_mounted)
        co_return;
    // Unlocking needs the guard's consent on top of the confirmation; locking needs the
    // confirmation alone.
    if (locked) {
        auto allowed = self->_src.guard->ensureAllowed(self.data(), category);
        const bool ok = co_await allowed;
        if (!ok || !self)
            co_return;
        groups.remove(category);
    } else {
        groups.insert(category);
    }
    parental->setLockedGroups(groups);
    // The change is stored even if the screen was unmounted during the guard's check; the refresh
    // is skipped then.
    if (self && self->_mounted) {
        self->_dataDirty = true;
        self->rebuild();
    }
}

// ---------------------------------------------------------------- live search

void BrowserScreenState::_onLiveQueryChanged(const QString& text)
{
    _chQuery = text;
    const QString q = text.trimmed();
    // Each change takes a new number and so outdates the timers before it: three keystrokes within
    // 180 ms take 1, 2 and 3, and only the third timer finds its number still current.
    const int token = ++_liveDebounceToken;
    if (!q.isEmpty() && !isSearchQueryTooShort(q)) {
        const DeviceTier tier = _src.tier.value_or(DevicePerformance::instance().tier());
        QPointer<BrowserScreenState> self(this);
        after(tier == DeviceTier::low ? 250 : 180, [self, token, q]() {
            if (!self || !self->_mounted || token != self->_liveDebounceToken)
                return;
            auto task = runLiveSearch(self, q);
            QCoro::connect(std::move(task), self.data(), []() {});
        });
        rebuild();
        return;
    }
    // The text is now empty or too short. Raising the generation stops a search already running
    // from bringing its results back, and the list scrolls to the top only if results were
    // showing.
    ++_liveSearchGen;
    if (_liveResults)
        emit scrollRequested(int(BrowserList::items), 0);
    _liveResults.reset();
    _liveCapped = false;
    _dataDirty = true;
    rebuild();
}

QCoro::Task<void> BrowserScreenState::runLiveSearch(QPointer<BrowserScreenState> self, QString query)
{
    // Starting a search outdates the one before it, so a slow earlier query cannot overwrite a
    // later one.
    const int gen = ++self->_liveSearchGen;
    auto stale = [self, gen]() { return !self || !self->_mounted || self->_liveSearchGen != gen; };
    auto corpusTask = ensureLiveCorpus(self);
    GuideSearchCorpusPtr corpus = co_await corpusTask;
    if (!corpus || stale())
        co_return;
    auto search = searchGuideChannels(corpus, query, stale, 1500);
    const std::optional<GuideSearchResult> result = co_await search;
    if (!result || stale())
        co_return;
    QList<Channel> channels;
    channels.reserve(result->hits.size());
    // Hits carry positions in the corpus, not channels, so they are looked up in the same corpus
    // that was searched.
    for (const GuideSearchHit& hit : result->hits)
        if (hit.index >= 0 && hit.index < corpus->channels.size())
            channels.append(corpus->channels.at(hit.index));
    self->_liveResults = self->_src.guard ? self->_src.guard->filterVisible(channels) : channels;
    // Compares the counts before the guard's filter: 1500 hits out of 4000 are capped, while
    // channels hidden by the guard don't make a result look cut off.
    self->_liveCapped = result->hits.size() < result->total;
    qDebug().noquote() << "[Browser] search found" << self->_liveResults->size() << "of" << result->total;
    self->setChFocus(0);
    self->_dataDirty = true;
    self->rebuild();
    self->emit scrollRequested(int(BrowserList::items), 0);
}

QCoro::Task<GuideSearchCorpusPtr> BrowserScreenState::ensureLiveCorpus(QPointer<BrowserScreenState> self)
{
    const PlaylistDataPtr data = self->_src.catalog ? self->_src.catalog() : nullptr;
    const QList<Channel> src = BrowserIndexCache::acquire(data, ContentOrderPref::hideArabic().value())->source(self->_section);
    // Lists are compared by buffer address and size, which is cheap for long ones. Keeping a copy
    // in _liveCorpusSrc holds the buffer, so its address cannot be reused by another list.
    auto same = [](const QList<Channel>& a, const QList<Channel>& b) {
        return a.constData() == b.constData() && a.size() == b.size();
    };
    if (self->_liveCorpus && same(self->_liveCorpusSrc, src)) {
        GuideSearchCorpusPtr ready = self->_liveCorpus; // (co_return would move the member)
        co_return ready;
    }
    // A build of the same list in flight (the field's warm-up, then the
    // first query) is waited for, not started again.
    if (self->_liveCorpusBuilding && same(self->_liveCorpusSrc, src)) {
        // The signal tells that a build ended, not which one, so the conditions are tested again
        // after each wake.
        while (self && self->_mounted && self->_liveCorpusBuilding && same(self->_liveCorpusSrc, src)) {
            auto settled = qCoro(self.data(), &BrowserScreenState::liveCorpusSettled);
            co_await settled;
        }
        // Stays null if the source changed during the wait or the build brought nothing;
        // runLiveSearch then ends quietly.
        GuideSearchCorpusPtr built;
        if (self && self->_mounted && same(self->_liveCorpusSrc, src))
            built = self->_liveCorpus;
        co_return built;
    }
    self->_liveCorpus.reset();
    // Source and flag are set before the wait, so a second caller meanwhile sees this build and
    // joins it.
    self->_liveCorpusSrc = src;
    self->_liveCorpusBuilding = true;
    const int build = ++self->_liveCorpusBuilds;
    auto stale = [self, src, same]() { return !self || !self->_mounted || !same(self->_liveCorpusSrc, src); };
    auto task = buildGuideSearchCorpus(src, QByteArray(), stale);
    GuideSearchCorpusPtr corpus = co_await task;
    if (!self)
        co_return corpus;
    if (corpus && same(self->_liveCorpusSrc, src))
        self->_liveCorpus = corpus;
    // Only the latest build may clear the flag. If build 2 starts for a new list while build 1
    // runs, the end of build 1 finds 1 against 2 and leaves the flag to build 2.
    if (build == self->_liveCorpusBuilds) {
        self->_liveCorpusBuilding = false;
        emit self->liveCorpusSettled();
    }
    co_return corpus;
}

bool BrowserScreenState::_liveSourceChanged()
{
    if (isVodSection())
        return false;
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : nullptr;
    const QList<Channel>& src = BrowserIndexCache::acquire(data, ContentOrderPref::hideArabic().value())->source(_section);
    // Uses the same address and size test as ensureLiveCorpus, so it tells whether the corpus was
    // made from the present list.
    return src.constData() != _liveCorpusSrc.constData() || src.size() != _liveCorpusSrc.size();
}

void BrowserScreenState::_refreshLiveSearch()
{
    if (!_mounted || isVodSection() || !_liveResults)
        return;
    // Shown results are filtered right away, so a channel locked just now disappears before the
    // new search has answered.
    if (_src.guard)
        _liveResults = _src.guard->filterVisible(*_liveResults);
    const QString q = _chQuery.trimmed();
    if (q.isEmpty() || isSearchQueryTooShort(q))
        return;
    // Cancels a debounce still waiting, which would otherwise run the same search again.
    ++_liveDebounceToken;
    auto task = runLiveSearch(QPointer<BrowserScreenState>(this), q);
    QCoro::connect(std::move(task), this, []() {});
}

void BrowserScreenState::_resetLiveSearch()
{
    // Both counters are needed: the first stops a timer that has not fired yet, the second a
    // search already under way.
    ++_liveDebounceToken;
    ++_liveSearchGen;
    _liveResults.reset();
    _liveCapped = false;
}

void BrowserScreenState::_clearLiveSearchText()
{
    _chSearchCtl.clear();
    _chQuery.clear();
    _resetLiveSearch();
}

// The guide screen's channel search: the strip and its field, the search
// and results zones, the query flow over a corpus built once per channel
// set, the results panel and what a chosen hit does.
#include "screens/epg_guide_screen.h"

#include "services/device_performance.h"
#include "utils/search_keys.h"
#include "models/text_sanitizer.h"
#include "utils/guide_nav.h"
#include "utils/keyboard_state.h"
#include "widgets/tv_search_field.h"

#include <QDebug>

#include <algorithm>

// Zero for every kind but results, so callers can test hitCount() alone and need not check the
// kind or the optional first.
int GuideSearchView::hitCount() const { return kind == GuideSearchKind::results && result ? int(result->hits.size()) : 0; }

// Null both without a source and when the source offers no search, since GuideSource::search()
// returns null by default. Callers have to test it before use.
GuideSearchSource* EpgGuideScreenState::srch() const { return _src ? _src->search() : nullptr; }

bool EpgGuideScreenState::_searchEnabled() const { return srch() && !_live.isEmpty() && !_needsLive(); }

bool EpgGuideScreenState::_panelOpen() const { return _view.kind != GuideSearchKind::hidden; }

// The view is replaced as a whole, so hits and the corpus they index into change together and a
// message view drops both. There is no equality check: each call emits searchChanged.
void EpgGuideScreenState::setView(GuideSearchView v)
{
    _view = std::move(v);
    emit searchChanged();
}

// Position 0 is the field and 1 is the clear action, as _activateSearch shows. Setting the same
// position again emits nothing.
void EpgGuideScreenState::setSearchPos(int p)
{
    if (p == _searchPos)
        return;
    _searchPos = p;
    emit searchChanged();
}

// ---------------------------------------------------------------- zones

void EpgGuideScreenState::_enterSearch(GuideZone from)
{
    // Leaving the rail commits the category under its cursor before the zone changes.
    if (from == GuideZone::rail)
        _commitCat();
    // Only a zone outside the header and the search is remembered. Coming from the grid stores the
    // grid; passing on between header, search and results keeps that value, so the way back down
    // is not lost.
    if (from != GuideZone::header && from != GuideZone::search && from != GuideZone::results)
        _hdrReturn = from;
    setSearchPos(0);
    setZone(GuideZone::search);
    // The corpus build starts on entry, before any text is typed, so that the first query is more
    // likely to find it finished.
    _ensureCorpus();
}

// From the results a tap only steps back to the search zone, without going through _enterSearch
// again. While the guide is not ready the panel opens with the reason, even if the zone was the
// search already.
void EpgGuideScreenState::tapStrip()
{
    if (!_open || !_searchEnabled())
        return;
    if (_zone == GuideZone::results)
        setZone(GuideZone::search);
    else if (_zone != GuideZone::search)
        _enterSearch(_zone);
    if (!ready())
        setView({GuideSearchKind::explain, std::nullopt, nullptr});
}

void EpgGuideScreenState::_enterHeaderFromSearch()
{
    _hdrN = 0;
    setZone(GuideZone::header);
}

void EpgGuideScreenState::_leaveSearchDown()
{
    // A panel that holds just a message has no row to focus. Down then closes it and leaves the
    // header area, while a panel with at least one hit takes the focus.
    if (_view.hitCount() < 1) {
        _closePanel();
        _leaveHeader();
    } else {
        setZone(GuideZone::results);
    }
}

// ---------------------------------------------------------------- the field

void EpgGuideScreenState::setSearchField(QObject* field)
{
    auto* f = qobject_cast<TvSearchField*>(field);
    if (f == _field)
        return;
    // The old field's connections go first; otherwise its editing changes would keep calling
    // _onFieldEditing, which reads the state of the new field.
    if (_field)
        disconnect(_field, nullptr, this, nullptr);
    _field = f;
    if (f)
        connect(f, &TvSearchField::editingChanged, this, [this](bool) { _onFieldEditing(); });
    // The new field may already be editing and would send no signal for that, so the flag is read
    // from it here. A null field gives false.
    _editing = f && f->editing();
    emit searchChanged();
}

void EpgGuideScreenState::_onFieldEditing()
{
    const bool editing = _field && _field->editing();
    _editing = editing;
    if (editing) {
        _swallowOkUp = false;
    } else {
        // The release of the OK that closed the keyboard must not start
        // editing again.
        const KeyboardState& keys = KeyboardState::instance();
        // One held activate key is enough. Both the logical key and the usage code are compared,
        // so a key that is recognised by just one of them still counts as held.
        bool held = false;
        for (int i = 0; i < keys.count() && !held; ++i) {
            const KeyboardState::Pressed& p = keys.at(i);
            held = tvRemoteActivate(p.logicalKey) || p.usage == TvKeys::UsageEnter || p.usage == TvKeys::UsageNumpadEnter
                   || p.usage == TvKeys::UsageSelect;
        }
        _swallowOkUp = held;
        // Focus returns to the guide only while its route is the current one or it has no route;
        // otherwise the guide would pull focus away from a route above it.
        if (_open && (!_route || _route->isCurrent()))
            reclaimFocus();
    }
    emit searchChanged();
}

void EpgGuideScreenState::_endEditing()
{
    if (_field && _field->editing())
        _field->endEdit();
}

// Activation happens on the release, not on the press. A press clears the swallow flag and sets
// _okDown, so a full press and release acts. If OK closed the keyboard while held, its release
// arrives with _swallowOkUp true and _okDown false and is consumed once; the next press works
// normally. The method returns true for every event, so none of them travels further.
bool EpgGuideScreenState::_searchActivateKey(const TvKeyEvent& e)
{
    if (e.isDown()) {
        _swallowOkUp = false;
        _okDown = true;
        return true;
    }
    if (e.isUp()) {
        if (_swallowOkUp && !_okDown) {
            _swallowOkUp = false;
            return true;
        }
        _swallowOkUp = false;
        const bool act = _okDown || tvRemoteActivateEvent(e);
        _okDown = false;
        if (act)
            _activateSearch();
    }
    return true;
}

void EpgGuideScreenState::_activateSearch()
{
    if (_searchPos == 1) {
        clearSearch();
        return;
    }
    if (ready()) {
        if (_field)
            _field->beginEdit();
    } else {
        setView({GuideSearchKind::explain, std::nullopt, nullptr});
    }
}

// Left and right swap in a right-to-left layout: there Key_Left moves on to the clear position and
// Key_Right moves back to the field. Up and Down act only when isDown is set but are consumed
// either way, so other events of the same key cannot trigger a second zone change.
bool EpgGuideScreenState::_searchZoneKey(int key, bool isDown)
{
    const bool rtl = _dir == Qt::RightToLeft;
    const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
    const int back = rtl ? Qt::Key_Right : Qt::Key_Left;
    if (key == Qt::Key_Up) {
        if (isDown)
            _enterHeaderFromSearch();
        return true;
    }
    if (key == Qt::Key_Down) {
        if (isDown)
            _leaveSearchDown();
        return true;
    }
    if (key == forward) {
        if (!searchText().trimmed().isEmpty() || !searchText().isEmpty())
            setSearchPos(1);
        return true;
    }
    if (key == back) {
        setSearchPos(0);
        return true;
    }
    return false;
}

// Only up and down leave the field; any other direction returns before the focus is touched. The
// zone check further down holds once one of the two calls has moved the zone out of the search.
void EpgGuideScreenState::onSearchExit(int direction)
{
    switch (TvSearchExit(direction)) {
    case TvSearchExit::up: _enterHeaderFromSearch(); break;
    case TvSearchExit::down: _leaveSearchDown(); break;
    default: return;
    }
    // The arrow has left the field, which no longer edits: the next key is
    // the guide's at once. Waiting for the frame would hand an OK pressed
    // right after the arrow to the field, which drops it.
    if (_zone != GuideZone::search && _keyNode && !(_deps.typing && _deps.typing()))
        _keyNode->forceActiveFocus();
}

// Each call undoes one layer, in this order: editing, then the panel, then the route. With the
// keyboard open over a results panel it takes three calls to leave the guide.
void EpgGuideScreenState::_backFromSearch()
{
    if (!_open)
        return;
    if (_field && _field->editing())
        _endEditing();
    else if (_panelOpen())
        _closePanel();
    else if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

// ---------------------------------------------------------------- queries

int EpgGuideScreenState::debounceMs() const
{
    // A positive value in the dependencies overrides the tuning for the device tier; zero or less
    // means it is not set.
    if (_deps.debounceMs > 0)
        return _deps.debounceMs;
    return guideSearchTuning(DevicePerformance::instance().tier()).debounceMs;
}

// The pointer is reset as well as cancelled, and the caller's own member is changed through the
// reference. An empty pointer is accepted, so callers cancel without checking.
void EpgGuideScreenState::cancel(std::shared_ptr<PlayerTimer>& t)
{
    if (t)
        t->cancel();
    t.reset();
}

void EpgGuideScreenState::onSearchChanged(const QString& text)
{
    if (!_open)
        return;
    // 1.
    setSoon(std::nullopt);
    // Every text change drops the pending timer, so quick typing leads to one query, started
    // debounceMs() after the last change.
    cancel(_debounce);
    // 2.
    if (text.trimmed().isEmpty()) {
        // Raising the generation makes a query that is still running stale. Without it, its hits
        // would reopen the panel after the text was emptied.
        ++_queryGen;
        _querying = false;
        setSearchPos(0);
        setView({});
        return;
    }
    // 3.
    if (!ready()) {
        setView({GuideSearchKind::explain, std::nullopt, nullptr});
        return;
    }
    // 4.
    if (isSearchQueryTooShort(text)) {
        ++_queryGen;
        _querying = false;
        setView({GuideSearchKind::tooShort, std::nullopt, nullptr});
        return;
    }
    // 5.
    QPointer<EpgGuideScreenState> self(this);
    _debounce = _deps.timers->start(debounceMs(), false, [self] {
        if (self && self->_open)
            self->startQuery();
    });
}

// The work runs in a static coroutine that holds a QPointer, so it can notice after each wait that
// the screen is gone instead of using a dangling this.
void EpgGuideScreenState::startQuery()
{
    auto task = queryRun(QPointer<EpgGuideScreenState>(this));
    QCoro::connect(std::move(task), this, []() {});
}

// Submitting skips the debounce and waits for the query to end. Focus moves to the results only if
// there are hits and the zone is still the search, so a user who has moved elsewhere meanwhile is
// not pulled back.
void EpgGuideScreenState::onSearchSubmitted(const QString&)
{
    if (!_open)
        return;
    cancel(_debounce);
    QPointer<EpgGuideScreenState> self(this);
    // The pointer is a parameter and not a capture. The lambda object dies at the end of this
    // statement while the coroutine may still be suspended; parameters are copied into the
    // coroutine's frame, captures are not.
    auto task = [](QPointer<EpgGuideScreenState> self) -> QCoro::Task<void> {
        auto run = queryRun(self);
        co_await run;
        if (self && self->_open && self->_zone == GuideZone::search && self->_view.hitCount() > 0)
            self->setZone(GuideZone::results);
    }(self);
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> EpgGuideScreenState::_runQuery() { return queryRun(QPointer<EpgGuideScreenState>(this)); }

// The checks of onSearchChanged are repeated here because text and guide state can change during
// the debounce, and because submitting, a finished corpus and a new index reach this method
// without passing through them.
QCoro::Task<void> EpgGuideScreenState::queryRun(QPointer<EpgGuideScreenState> self)
{
    // 1.
    if (!self)
        co_return;
    cancel(self->_debounce);
    if (!self->srch() || !self->_open)
        co_return;
    const QString text = self->searchText();
    // 2.
    if (text.trimmed().isEmpty()) {
        ++self->_queryGen;
        self->_querying = false;
        self->setView({});
        co_return;
    }
    // 3.
    if (!self->ready()) {
        self->setView({GuideSearchKind::explain, std::nullopt, nullptr});
        co_return;
    }
    // 4.
    if (isSearchQueryTooShort(text)) {
        ++self->_queryGen;
        self->_querying = false;
        self->setView({GuideSearchKind::tooShort, std::nullopt, nullptr});
        co_return;
    }
    // 5.
    if (!self->_corpus) {
        // Without a corpus the query is parked. corpusRun sees the flag when the build ends and
        // runs queryRun again, which then reads the text as it is at that moment. If a build is
        // already under way, _ensureCorpus starts no second one.
        self->_queryPending = true;
        self->setView({GuideSearchKind::preparing, std::nullopt, nullptr});
        self->_ensureCorpus();
        co_return;
    }
    // 6.
    const int gen = ++self->_queryGen;
    self->_querying = true;
    // The local pointer keeps this corpus alive across the wait, even if _onIndexAdopted resets
    // the member. Comparing the two also cancels a search over a replaced channel set.
    GuideSearchCorpusPtr corpus = self->_corpus;
    auto isCancelled = [self, gen, corpus]() {
        return !self || !self->_open || self->_queryGen != gen || self->_corpus != corpus;
    };
    auto search = self->srch()->searchChannels(corpus, text, isCancelled);
    const std::optional<GuideSearchResult> result = co_await search;
    // 7.
    if (!result || !self || !self->_open || self->_queryGen != gen)
        co_return;
    self->_querying = false;
    self->setSoon(std::nullopt);
    // The cursor belongs to the previous hits, so it returns to the first row before the new view
    // is announced.
    self->_resCur = 0;
    if (result->hits.isEmpty())
        self->setView({GuideSearchKind::empty, std::nullopt, nullptr});
    else
        self->setView({GuideSearchKind::results, *result, corpus});
    qDebug().noquote() << "[EpgGuide] search found" << result->hits.size() << "of" << result->total;
}

// At most one build starts per channel generation. _corpusBuildGen records the generation last
// started: after _onIndexAdopted raises _corpusGen from 3 to 4, the recorded 3 no longer matches
// and one new build may start.
void EpgGuideScreenState::_ensureCorpus()
{
    // 1.
    if (!srch() || !_corpusFlags || !ready() || _corpus || _corpusBuildGen == _corpusGen)
        return;
    // 2.
    const int gen = _corpusGen;
    _corpusBuildGen = gen;
    auto task = corpusRun(QPointer<EpgGuideScreenState>(this), gen);
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> EpgGuideScreenState::corpusRun(QPointer<EpgGuideScreenState> self, int gen)
{
    // 3.
    auto isCancelled = [self, gen]() { return !self || !self->_open || self->_corpusGen != gen; };
    auto build = self->srch()->buildSearchCorpus(self->_corpusLive, *self->_corpusFlags, isCancelled);
    GuideSearchCorpusPtr corpus = co_await build;
    // 4.
    if (!corpus || !self || !self->_open || self->_corpusGen != gen)
        co_return;
    self->_corpus = corpus;
    if (self->_queryPending) {
        self->_queryPending = false;
        auto run = queryRun(self);
        co_await run;
    }
}

// The query is made stale and the timer stopped before the text is emptied. The cursor leaves the
// clear position, and the zone ends on the search from wherever the call came.
void EpgGuideScreenState::clearSearch()
{
    cancel(_debounce);
    ++_queryGen;
    _querying = false;
    if (_searchText && !_searchText->text().isEmpty())
        _searchText->setText(QString());
    setSearchPos(0);
    _closePanel();
    if (_zone != GuideZone::search)
        setZone(GuideZone::search);
}

// This closes the panel but keeps the typed text. Stopping the timer, raising the generation and
// dropping the pending flag shut the three ways by which earlier work could open it again: a
// debounced query, a running search and a corpus build that finishes.
void EpgGuideScreenState::_closePanel()
{
    cancel(_debounce);
    ++_queryGen;
    cancel(_soonTimer);
    setSoon(std::nullopt);
    _queryPending = false;
    _querying = false;
    if (_view.kind != GuideSearchKind::hidden)
        setView({});
    // The results zone needs rows to stand on, so the focus falls back to the search once they are
    // gone.
    if (_zone == GuideZone::results)
        setZone(GuideZone::search);
}

void EpgGuideScreenState::_onIndexAdopted(const GuideIndex& index, const QList<Channel>& channels)
{
    _corpusLive = channels;
    // The flags have to run parallel to the channels, one byte for each. If the index brings none,
    // or a different number than there are channels, they are derived anew from the index.
    _corpusFlags = index.dataFlags && index.dataFlags->size() == channels.size() ? *index.dataFlags
                                                                                  : guideDataFlagsFromIndex(channels, index);
    _corpus.reset();
    ++_corpusGen;
    ++_queryGen;
    // An open panel or a running query is repeated against the new channels. The condition is
    // tested again inside the callback, because the panel may have been closed before the frame
    // passed.
    if (_view.kind != GuideSearchKind::hidden || _querying)
        afterFrame([this] {
            if (_view.kind != GuideSearchKind::hidden || _querying)
                startQuery();
        });
}

QString EpgGuideScreenState::searchText() const { return _searchText ? _searchText->text() : QString(); }

// ---------------------------------------------------------------- results

void EpgGuideScreenState::setSoon(std::optional<QString> name)
{
    if (name == _soon)
        return;
    _soon = std::move(name);
    emit searchChanged();
}

std::optional<QString> EpgGuideScreenState::_searchBanner() const
{
    const AppLocalizations l = strings();
    // The short notice about a channel takes precedence over whatever the view would say, and the
    // view's own text returns when _soon is cleared.
    if (_soon)
        return l.guideSearchNoEpgSoon(*_soon);
    switch (_view.kind) {
    case GuideSearchKind::hidden: return std::nullopt;
    case GuideSearchKind::explain:
        switch (_gate()) {
        case GuideGate::connecting:
        case GuideGate::preparing:
        case GuideGate::indexing: return l.guidePreparing();
        case GuideGate::expired: return l.guideExpired();
        case GuideGate::needsLive: return l.guideNeedsLive();
        case GuideGate::noData: return _noSource ? l.guideNoData() : l.guideSearchNeedsGuide();
        case GuideGate::failed: return l.guideSearchNeedsGuide();
        case GuideGate::ready: return l.masterSearchPreparing();
        }
        return std::nullopt;
    case GuideSearchKind::preparing: return l.masterSearchPreparing();
    case GuideSearchKind::tooShort: return l.masterSearchMinChars();
    case GuideSearchKind::results:
        // A message accompanies the hits only when the list was cut. With 60 hits kept of 214
        // found, the text is given 60 and 214.
        if (_view.result && _view.result->capped())
            return l.guideSearchCapped(int(_view.result->hits.size()), _view.result->total);
        return std::nullopt;
    case GuideSearchKind::empty: return l.noResults();
    }
    return std::nullopt;
}

QString EpgGuideScreenState::bannerText() const { return _searchBanner().value_or(QString()); }

QVariantList EpgGuideScreenState::resultRows() const
{
    QVariantList out;
    if (_view.kind != GuideSearchKind::results || !_view.result || !_view.corpus)
        return out;
    const AppLocalizations l = strings();
    for (const GuideSearchHit& h : _view.result->hits) {
        // The index is resolved in the view's own corpus and not in _corpusLive, which may already
        // hold a newer list in which the same position is another channel.
        const Channel& c = _view.corpus->channels.at(h.index);
        const QString key = guideCategoryKey(c);
        QVariantMap m;
        m.insert(QStringLiteral("name"), TextSanitizer::clean(c.name));
        m.insert(QStringLiteral("category"), key == Channel::kUncategorized ? l.uncategorized() : TextSanitizer::clean(key));
        m.insert(QStringLiteral("hasData"), h.hasData);
        m.insert(QStringLiteral("logo"), c.logoUrl.value_or(QString()));
        m.insert(QStringLiteral("letter"), logoLetter(c.name));
        out.append(m);
    }
    return out;
}

bool EpgGuideScreenState::_resultsKey(int key, const TvKeyEvent& e, bool isDown)
{
    const int hits = _view.hitCount();
    // 1.
    if (hits < 1) {
        setZone(GuideZone::search);
        return true;
    }
    // 2.
    const int cur = std::clamp(_resCur, 0, hits - 1);
    switch (key) {
    case Qt::Key_Up:
        if (cur > 0)
            _moveRes(cur - 1);
        else if (isDown)
            setZone(GuideZone::search);
        return true;
    case Qt::Key_Down: _moveRes(cur + 1); return true;
    // A page is six rows and _moveRes limits the target: from row 3 of 8 hits, 3 + 6 = 9 becomes
    // row 7, the last one.
    case Qt::Key_PageDown: _moveRes(cur + 6); return true;
    case Qt::Key_PageUp: _moveRes(cur - 6); return true;
    case Qt::Key_Home: _moveRes(0); return true;
    case Qt::Key_End: _moveRes(hits - 1); return true;
    case Qt::Key_Left:
    // Sideways keys have no meaning in the list but are consumed, so they cause no movement
    // elsewhere.
    case Qt::Key_Right: return true;
    default: break;
    }
    if (e.isDown() && tvRemoteActivateEvent(e)) {
        _selectHit(cur);
        return true;
    }
    return false;
}

void EpgGuideScreenState::_moveRes(int target)
{
    const int hits = _view.hitCount();
    if (hits < 1)
        return;
    // Targets beyond either end are allowed and limited here. A move that ends on the same row
    // emits nothing, so no scrolling is requested at the ends of the list.
    const int i = std::clamp(target, 0, hits - 1);
    if (i == _resCur)
        return;
    _resCur = i;
    emit searchChanged();
    emit revealResultRequested(i);
}

void EpgGuideScreenState::tapResult(int index)
{
    if (!_open)
        return;
    _resCur = index;
    setZone(GuideZone::results);
    emit searchChanged();
    _selectHit(index);
}

void EpgGuideScreenState::tapScrim()
{
    if (_open)
        _closePanel();
}

void EpgGuideScreenState::_selectHit(int i)
{
    // 1.
    if (_view.kind != GuideSearchKind::results || !_view.corpus || !_view.result || i < 0 || i >= _view.hitCount())
        return;
    // 2.
    const GuideSearchHit hit = _view.result->hits.at(i);
    const Channel channel = _view.corpus->channels.at(hit.index);
    // 3.
    if (hit.hasData) {
        if (ready() && _jumpToChannel(channel))
            return;
        _showSoon(channel);
        return;
    }
    // 4.
    _watchHit(channel);
}

void EpgGuideScreenState::_showSoon(const Channel& channel)
{
    // The timer of an earlier notice has to go first, or it would clear the new name too soon.
    cancel(_soonTimer);
    setSoon(TextSanitizer::clean(channel.name));
    QPointer<EpgGuideScreenState> self(this);
    _soonTimer = _deps.timers->start(kSoonMs, false, [self] {
        if (self && self->_open)
            self->setSoon(std::nullopt);
    });
}

bool EpgGuideScreenState::_jumpToChannel(const Channel& channel)
{
    // 1.
    if (!_index || _index->cats.isEmpty())
        return false;
    // 2.
    const int c = _index->indexOfKey(guideCategoryKey(channel));
    if (c < 0)
        return false;
    // 3.
    const QList<GuideRow>& R = _index->cats.at(c).rows();
    int r = -1;
    for (int k = 0; k < R.size() && r < 0; ++k)
        if (&R.at(k).channel() == &channel)
            r = k;
    for (int k = 0; k < R.size() && r < 0; ++k)
        if (R.at(k).channel().id == channel.id)
            r = k;
    if (r < 0)
        return false;
    // 4.
    _endEditing();
    // Everything that can fail lies above, so a return of false leaves panel, category and time
    // untouched. The panel must close before the zone is set below, because closing it from the
    // results moves the zone to the search.
    _closePanel();
    cancel(_glideTimer);
    // _commitCat is given no category index, so the rail cursor is placed on the channel's
    // category first.
    _railN = c;
    emit revealRailRequested(c);
    _commitCat(true);
    // 5.
    const qint64 now = _src->nowMs();
    const QTimeZone zone = zoneOf();
    // The time is read once, and cursor time, view start and anchor all derive from it, so they
    // cannot disagree when the clock ticks between the lines. The programme under the cursor is
    // looked up after that, since it depends on the anchor.
    _nowN = now;
    _viewStartN = guideClampViewStart(guideFloor30(now, zone), now, zone);
    _anchorMs = now;
    layoutMoved();
    // 6.
    r = std::clamp(r, 0, int(_rows.size()) - 1);
    _cur = GuideCur{r, _progAt(_rows.at(r).programmes, _anchorInView())};
    // 7.
    _zone = GuideZone::grid;
    focusMoved();
    reclaimFocus();
    // 8.
    cancel(_flashTimer);
    _flash = r;
    emit searchChanged();
    QPointer<EpgGuideScreenState> self(this);
    _flashTimer = _deps.timers->start(kFlashMs, false, [self] {
        if (self && self->_open) {
            self->_flash = -1;
            emit self->searchChanged();
        }
    });
    // 9.
    afterFrame([this, r] { emit centreRowRequested(r); });
    qDebug().noquote() << "[EpgGuide] search jumps to" << channel.id;
    return true;
}

void EpgGuideScreenState::_watchHit(const Channel& channel)
{
    // A second choice is ignored while a player is opening or a watch is running. The flag is set
    // before the coroutine starts, so two quick presses cannot both pass.
    if (_opening || _watching)
        return;
    _watching = true;
    cancel(_soonTimer);
    setSoon(std::nullopt);
    // The channel is taken by value because the caller's reference ends with this call, while the
    // coroutine lives until the player run is over. Exceptions are swallowed so that the reset of
    // _watching is reached; otherwise no further hit could be watched.
    auto task = [](QPointer<EpgGuideScreenState> self, Channel c) -> QCoro::Task<void> {
        try {
            auto play = playRun(self, std::move(c));
            co_await play;
        } catch (...) {
        }
        if (self)
            self->_watching = false;
    }(QPointer<EpgGuideScreenState>(this), channel);
    QCoro::connect(std::move(task), this, []() {});
}

// The catch-up screen's search strip: a query over the channels of the
// catch-up index, its results as the rail's first item, the banner texts,
// and the field's editing and OK handling.
#include "screens/catchup_screen.h"

#include "services/parental_service.h"
#include "utils/search_keys.h"

#include <QDebug>

#include <algorithm>

// Installs the search zone's handlers. They capture this, so they must not outlive the state.
// Position 0 of the strip is the field and position 1 the clear action, as the OK handler below
// shows.
void CatchupScreenState::wireSearch()
{
    editing = [this] { return _editing; };
    endEditing = [this] {
        if (!_editing)
            return;
        _editing = false;
        emit searchChanged();
        // With another route current, editing still ends but no focus is requested.
        if (!_route || _route->isCurrent())
            emit focusRequested();
    };
    onNewIndex = [this] {
        _corpus.reset();
        // Raising both counters makes a corpus build or a query still in flight see itself as
        // stale and drop its result, which belongs to the old index.
        ++_corpusGen;
        ++_queryGen;
        _resetSearchForNewIndex();
    };
    onEnterSearch = [this] {
        _searchPos = 0;
        emit searchChanged();
        _ensureCorpus();
    };
    searchZoneKey = [this](int key, int step, const TvKeyEvent&, bool) -> std::optional<bool> {
        // A forward step is consumed even when the field is empty; the position then stays where
        // it was. Step 0 falls through to nullopt.
        if (step > 0) {
            if (!_searchText.isEmpty())
                _searchPos = 1;
            emit searchChanged();
            return true;
        }
        if (step < 0) {
            _searchPos = 0;
            emit searchChanged();
            return true;
        }
        return std::nullopt;
    };
    // OK acts on its release; repeats do nothing.
    searchActivateKey = [this](const TvKeyEvent& e) {
        if (e.isDown()) {
            _okDown = true;
        } else if (e.isUp() && _okDown) {
            // A release counts only after its press was seen here, so an OK pressed elsewhere and
            // let go in this zone does nothing.
            _okDown = false;
            if (_searchPos == 1)
                clearSearch();
            else if (_ready()) {
                _editing = true;
                emit searchChanged();
                emit editRequested();
            }
        }
        return true;
    };
}

QString CatchupScreenState::bannerText() const
{
    const AppLocalizations l = strings();
    switch (_searchKind) {
    case SearchKind::tooShort: return l.text("masterSearchMinChars");
    case SearchKind::preparing: return l.text("masterSearchPreparing");
    case SearchKind::empty: return l.text("noResults");
    case SearchKind::hidden:
    case SearchKind::results: return {};
    }
    return {};
}

void CatchupScreenState::stripPressed()
{
    if (_zone != CatchupZone::search)
        _enterSearch(_zone);
}

void CatchupScreenState::_ensureCorpus()
{
    // The last test stops a second build for a generation whose build has already been started.
    if (!_index || _index->channels.isEmpty() || _corpus || _corpusBuildGen == _corpusGen)
        return;
    _corpusBuildGen = _corpusGen;
    QCoro::connect(corpusRun(QPointer<CatchupScreenState>(this), _corpusGen), this, [] {});
}

QCoro::Task<void> CatchupScreenState::corpusRun(QPointer<CatchupScreenState> self, int gen)
{
    // The build works on its own copy of the list, since _index may be replaced while the
    // coroutine is suspended.
    const QList<Channel> channels = self->_index->channels;
    auto building = buildGuideSearchCorpus(channels, QByteArray(channels.size(), 1),
                                           [self, gen] { return !self || !self->_open || self->_corpusGen != gen; },
                                           self->searchTuning().slice);
    GuideSearchCorpusPtr corpus = co_await building;
    // The state may have been deleted, closed or given a new index during the wait, so self is
    // tested first and the rest before anything is written.
    if (!self || !self->_open || self->_corpusGen != gen || !corpus)
        co_return;
    self->_corpus = std::move(corpus);
    // A query that had to wait for the corpus runs now, with the text as it stands at this moment.
    if (self->_queryPending) {
        self->_queryPending = false;
        self->_runQuery();
    }
}

// The callback is run by queryRun after the results are in place; the early returns here drop it.
void CatchupScreenState::_runQuery(std::function<void()> then)
{
    if (_debounce)
        _debounce->cancel();
    if (!_open)
        return;
    const QString text = _searchText;
    if (_settleUnrunnable(text))
        return;
    if (!_corpus) {
        _queryPending = true;
        _setBanner(SearchKind::preparing);
        _ensureCorpus();
        return;
    }
    // Each run takes a new number, so an earlier run finds _queryGen changed and ends without
    // writing.
    QCoro::connect(queryRun(QPointer<CatchupScreenState>(this), ++_queryGen, text, std::move(then)), this, [] {});
}

QCoro::Task<void> CatchupScreenState::queryRun(QPointer<CatchupScreenState> self, int gen, QString text,
                                               std::function<void()> then)
{
    // Hits are positions in this corpus's channel list, so the same corpus is held until they have
    // been turned into channels.
    const GuideSearchCorpusPtr corpus = self->_corpus;
    const GuideSearchTuning tuning = self->searchTuning();
    auto searching = searchGuideChannels(corpus, text, [self, gen, corpus] {
        return !self || !self->_open || self->_queryGen != gen || self->_corpus != corpus;
    }, tuning.cap, tuning.slice);
    const std::optional<GuideSearchResult> result = co_await searching;
    if (!self || !self->_open || self->_queryGen != gen || !result)
        co_return;
    QList<Channel> kept;
    const ParentalGuard& guard = self->guard();
    for (const GuideSearchHit& h : result->hits) {
        const Channel& c = corpus->channels.at(h.index);
        if (!guard.isBlocked(c.groupTitle, c.name))
            kept.append(c);
    }
    const int dropped = int(result->hits.size() - kept.size());
    self->_hits = kept;
    // The total can exceed the listed hits because of the cap. With a total of 250, 200 hits
    // listed and 5 of them blocked, the count is 245; the clamp keeps it from falling below the
    // number of channels kept.
    self->_hitCount = dropped == 0 ? result->total : std::clamp(result->total - dropped, int(kept.size()), result->total);
    self->_searchKind = kept.isEmpty() ? SearchKind::empty : SearchKind::results;
    // The rail is rebuilt before the signals go out, so listeners read hits and rail that agree.
    self->_rebuildRail(kept.isEmpty(), !kept.isEmpty());
    qDebug().noquote() << "[Catchup] search results" << self->_hitCount;
    emit self->searchChanged();
    emit self->changed();
    if (then)
        then();
}

void CatchupScreenState::setSearchText(const QString& text)
{
    if (text == _searchText)
        return;
    _searchText = text;
    if (_debounce)
        _debounce->cancel();
    emit searchChanged();
    // Text of spaces alone counts as empty. There is nothing left to clear, so the position
    // returns to the field.
    if (text.trimmed().isEmpty()) {
        _queryPending = false;
        _searchPos = 0;
    }
    if (_settleUnrunnable(text))
        return;
    QPointer<CatchupScreenState> self(this);
    // The timer starts anew with each change, so the query waits for a pause in typing. The
    // guarded pointer covers a state deleted before it fires.
    _debounce = timers().start(searchTuning().debounceMs, false, [self] {
        if (self)
            self->_runQuery();
    });
}

void CatchupScreenState::submitSearch()
{
    if (_debounce)
        _debounce->cancel();
    QPointer<CatchupScreenState> self(this);
    // The move to the channels happens when results arrive, and only if the user is still in the
    // search zone by then.
    _runQuery([self] {
        if (self && self->_open && self->_zone == CatchupZone::search && !self->_hits.isEmpty()) {
            self->endEditing();
            self->_toChannels();
        }
    });
}

void CatchupScreenState::searchExit(int how)
{
    endEditing();
    if (how == 0) {
        setHdr(0);
        setZone(CatchupZone::header);
    } else if (how == 1) {
        _leaveSearchDown();
    }
}

void CatchupScreenState::clearSearch()
{
    if (_debounce)
        _debounce->cancel();
    // A query still running must not bring its results back after the field was cleared.
    ++_queryGen;
    _queryPending = false;
    _searchText.clear();
    _searchPos = 0;
    _resetSearchView();
    setZone(CatchupZone::search);
    emit searchChanged();
}

// Returns true when the text cannot be queried now and the caller must stop. Blank text also hides
// the results, short text shows its banner, and a state that is not ready changes nothing.
bool CatchupScreenState::_settleUnrunnable(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        ++_queryGen;
        _resetSearchView();
        return true;
    }
    if (!_ready())
        return true;
    if (isSearchQueryTooShort(text)) {
        ++_queryGen;
        _setBanner(SearchKind::tooShort);
        return true;
    }
    return false;
}

void CatchupScreenState::_setBanner(SearchKind kind)
{
    if (kind == _searchKind && _hits.isEmpty())
        return;
    const bool hadResults = !_hits.isEmpty();
    _searchKind = kind;
    _hits.clear();
    _hitCount = 0;
    // Without earlier hits the rail has no results to lose, so only the banner changes.
    if (hadResults)
        _rebuildRail(true);
    emit searchChanged();
    emit changed();
}

void CatchupScreenState::_resetSearchView()
{
    if (_searchKind == SearchKind::hidden && _hits.isEmpty())
        return;
    _searchKind = SearchKind::hidden;
    _hits.clear();
    _hitCount = 0;
    _rebuildRail(true);
    emit searchChanged();
    emit changed();
}

void CatchupScreenState::_resetSearchForNewIndex()
{
    _hits.clear();
    _hitCount = 0;
    const QString t = _searchText.trimmed();
    if (t.isEmpty()) {
        _queryPending = false;
        _searchKind = SearchKind::hidden;
    } else if (isSearchQueryTooShort(t)) {
        _queryPending = false;
        _searchKind = SearchKind::tooShort;
    } else {
        _searchKind = SearchKind::preparing;
        // The query is not run here: it stays pending until corpusRun delivers the new corpus.
        _queryPending = true;
    }
    emit searchChanged();
}

void CatchupScreenState::_settleSearchWithoutIndex()
{
    _queryPending = false;
    // Without an index no corpus will come to end the preparing banner, so it is settled here.
    if (_searchKind == SearchKind::preparing) {
        _searchKind = _searchText.trimmed().isEmpty() ? SearchKind::hidden : SearchKind::empty;
        emit searchChanged();
    }
}

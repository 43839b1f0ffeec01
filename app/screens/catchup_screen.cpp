/*
 * Holds the state behind the catch-up screen: live channels and the provider's archive become an
 * index of channels and categories, over which focus, Back, the hour shift and the clock are
 * handled. start() opens it and rebuild() rereads the source; a changed list, guard revision or
 * provider key queues an index build for after the frame. _adoptIndex takes in the result, and
 * another rebuild shows it. Generation counters and _open discard results that come too late.
 * dispose() closes the state for good, saving a pending shift on the way.
 */
#include "screens/catchup_screen.h"

#include "l10n/app_localizations.h"
#include "navigation/route_of_item.h"
#include "providers/app_provider.h"
#include "providers/live_list_restoring.h"
#include "services/catchup/catchup_availability.h"
#include "services/parental_service.h"
#include "services/playlist_service.h"
#include "models/text_sanitizer.h"
#include "utils/app_clock.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/frame_scheduler.h"
#include "utils/page_transitions.h"

#include <QDebug>

#include <algorithm>

// ---------------------------------------------------------------- source

LiveCatchupSource::LiveCatchupSource(AppProvider* provider, QObject* parent) : QObject(parent), _app(provider)
{
    if (provider)
        connect(provider, &AppProvider::changed, this, [this](const QString&) {
            // dispose() clears onChanged while the source may live on through its shared pointer,
            // so it is tested at each signal.
            if (onChanged)
                onChanged();
        });
}

QList<Channel> LiveCatchupSource::liveChannels() const
{
    if (!_app || !_app->playlistData())
        return {};
    return _app->playlistData()->liveTv;
}

std::optional<AuthStatus> LiveCatchupSource::auth() const { return _app ? _app->deviceRecord() : std::nullopt; }

bool LiveCatchupSource::providerRestoring() const
{
    return _app && liveListRestoring(*_app);
}

std::optional<CatchupCreds> LiveCatchupSource::credsFor(const Channel& channel) const
{
    // The provider's own record comes first and the attached one stands in when there is none.
    // Without Xtream credentials from either, the channel alone has to yield what is needed.
    std::optional<AuthStatus> record = _app ? _app->deviceRecord() : std::nullopt;
    if (!record)
        record = PlaylistService::instance().attachedRecord();
    const std::optional<XtreamCredentials> creds =
        record ? PlaylistService::xtreamCredsFor(*record) : std::optional<XtreamCredentials>();
    if (!creds)
        return CatchupCreds::forChannel(channel, std::nullopt, std::nullopt, std::nullopt);
    return CatchupCreds::forChannel(channel, creds->baseUrl, creds->username, creds->password);
}

QCoro::Task<CatchupArchivePtr> LiveCatchupSource::loadArchive(QString providerKey, CatchupCancelled cancelled)
{
    return CatchupAvailability::instance().loadArchive(std::move(providerKey), std::move(cancelled));
}

qint64 LiveCatchupSource::nowMs() const { return Clock::instance().nowMs(); }

// ---------------------------------------------------------------- route

Route* CatchupScreen::route() { return new Route(viewUrl(), {}, PageTransitions::fadeSlideRoute()); }

QUrl CatchupScreen::viewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/CatchupScreen.qml")); }

// Scroll offset that shows the row at index with one spare row above and below, or nothing if no
// move is needed. With rows of 50, a viewport of 200 and offset 0, row 5 needs 200 to 350 visible,
// so the target is 150. If the viewport is too small for three rows, the upper edge is tested
// first and wins.
std::optional<double> catchupRevealTarget(double offset, double viewport, double maxOffset, int index, double extent)
{
    std::optional<double> target;
    const double top = index * extent - extent;
    const double bottom = index * extent + 2 * extent;
    if (offset > top)
        target = top;
    else if (bottom > offset + viewport)
        target = bottom - viewport;
    if (!target)
        return std::nullopt;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not permit.
    // For row 0 at offset 0 the target is -50, clamps to 0 and so causes no scrolling.
    const double clamped = std::clamp(*target, 0.0, std::max(0.0, maxOffset));
    if (clamped == offset)
        return std::nullopt;
    return clamped;
}

// ---------------------------------------------------------------- channel model

CatchupChannelModel::CatchupChannelModel(CatchupScreenState* state) : QAbstractListModel(state), _state(state) {}

// Answers from the count taken in reset(), not from the state's live count, so the view sees the
// number of rows change only between beginResetModel and endResetModel.
int CatchupChannelModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _count; }

QVariant CatchupChannelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _count)
        return {};
    const Channel c = _state->_chAt(index.row());
    switch (role) {
    case NameRole: return TextSanitizer::clean(c.name);
    case DaysRole: {
        const int days = _state->daysFor(c);
        return days > 0 ? _state->strings().fill("catchupDaysBadge", {{QStringLiteral("n"), QString::number(days)}})
                        : QString();
    }
    case LogoRole: return c.logoUrl.value_or(QString());
    case CategoryRole: {
        // The category is shown on search results alone, where rows from different categories mix;
        // under a category in the rail it would repeat the rail.
        const auto item = _state->_selItem();
        if (!item || item->kind != CatchupRailItem::search)
            return QString();
        const QString key = guideCategoryKey(c);
        return key == Channel::kUncategorized ? _state->strings().text("uncategorized") : TextSanitizer::clean(key);
    }
    case IdRole: return c.id;
    case OpenRole: return _state->openChannel() && _state->openChannel()->id == c.id;
    default: return {};
    }
}

QHash<int, QByteArray> CatchupChannelModel::roleNames() const
{
    return {{NameRole, "name"}, {DaysRole, "days"}, {LogoRole, "logo"}, {CategoryRole, "category"},
            {IdRole, "channelId"}, {OpenRole, "isOpen"}};
}

void CatchupChannelModel::reset()
{
    beginResetModel();
    _count = _state->_chCount();
    endResetModel();
}

void CatchupChannelModel::openChanged()
{
    // The model does not track which row was open before, so the role is refreshed on all rows.
    // With no rows the last index would be -1, hence the test.
    if (_count > 0)
        emit dataChanged(index(0), index(_count - 1), {OpenRole});
}

// ---------------------------------------------------------------- life

CatchupScreenState::CatchupScreenState(QObject* parent) : QObject(parent)
{
    // One line for each move of the focus: where the keys went.
    connect(this, &CatchupScreenState::focusChanged, this, [this, logged = QString()]() mutable {
        // The order must match the numbers zoneIndex() returns, since they index this array
        // directly.
        static const char* const kZones[] = {"header", "search", "rail", "channels", "days", "progs", "gate"};
        QString at = QString::fromLatin1(kZones[zoneIndex()]);
        switch (_zone) {
        case CatchupZone::header: at += QStringLiteral(" %1%2").arg(_hdr).arg(_shiftEdit ? QStringLiteral(" editing") : QString()); break;
        case CatchupZone::rail: at += QStringLiteral(" %1").arg(_railN); break;
        case CatchupZone::channels: at += QStringLiteral(" %1").arg(_chN); break;
        case CatchupZone::days: at += QStringLiteral(" %1").arg(_dayN); break;
        case CatchupZone::progs: at += QStringLiteral(" %1").arg(_progN); break;
        case CatchupZone::search:
        case CatchupZone::gate: break;
        }
        // rebuild() emits focusChanged even when the focus has not moved; comparing with the last
        // text keeps those out of the log.
        if (at == logged)
            return;
        logged = at;
        qDebug().noquote() << "[Catchup] focus" << at;
    });
}

CatchupScreenState::~CatchupScreenState() { dispose(); }

void CatchupScreenState::setProvider(QObject* p)
{
    // The provider is fixed once start() has run, because the source built there keeps the one it
    // was given.
    if (_started || _provider == p)
        return;
    _provider = p;
    emit changed();
}

// From here to timers(), a service handed in through _deps takes precedence over the shared
// instance.
CatchupAvailability& CatchupScreenState::availability() const
{
    return _deps.availability ? *_deps.availability : CatchupAvailability::instance();
}
CatchupRepository& CatchupScreenState::repo() const { return _deps.repo ? *_deps.repo : CatchupRepository::instance(); }
ParentalGuard& CatchupScreenState::guard() const { return _deps.guard ? *_deps.guard : ParentalGuard::instance(); }
FrameScheduler& CatchupScreenState::frames() const { return _deps.frames ? *_deps.frames : FrameScheduler::instance(); }
PlayerTimers& CatchupScreenState::timers() const { return _deps.timers ? *_deps.timers : PlayerTimers::real(); }

GuideSearchTuning CatchupScreenState::searchTuning() const
{
    return guideSearchTuning(_deps.tier ? *_deps.tier : DevicePerformance::instance().tier());
}

// Runs fn after the next frame if the state still exists and is open. Because of that test,
// callers may capture a bare this.
void CatchupScreenState::afterFrame(std::function<void()> fn)
{
    QPointer<CatchupScreenState> self(this);
    frames().addPostFrameCallback([self, fn = std::move(fn)](qint64) {
        if (self && self->_open)
            fn();
    });
    // Without this request an idle screen might draw no frame, and the callback would wait
    // indefinitely.
    frames().scheduleFrame();
}

void CatchupScreenState::start()
{
    if (_started)
        return;
    _started = true;
    _open = true;
    // A source set beforehand is kept; the live one is built only when there is none.
    if (!_srcPtr) {
        auto live = std::make_shared<LiveCatchupSource>(qobject_cast<AppProvider*>(_provider.data()));
        _srcPtr = live;
    }
    QPointer<CatchupScreenState> self(this);
    wireSearch();
    // Set before the first rebuild so that a change from then on is not missed. The weak pointer
    // covers a source that outlives this state.
    _srcPtr->onChanged = [self] {
        if (self && self->_open)
            self->rebuild();
    };
    _connections.push_back(connect(&guard(), &ParentalGuard::revisionChanged, this, &CatchupScreenState::_onGuardChanged));
    qDebug().noquote() << "[Catchup] open";
    rebuild();
    afterFrame([this] { emit focusRequested(); });
}

void CatchupScreenState::dispose()
{
    // May be called repeatedly: the route's pop handler and the destructor both end up here, and
    // only the first call does the work. A state that was never started has nothing to undo.
    if (!_open)
        return;
    // Must come before the cancelling: the callbacks test this flag, and _probe would otherwise
    // replace the cancelled token with a new one.
    _open = false;
    _probeCancel.cancel();
    if (_sweepCancel)
        _sweepCancel->cancel();
    // Every pending result is dropped.
    ++_indexGen;
    ++_loadGen;
    ++_corpusGen;
    ++_queryGen;
    if (_debounce)
        _debounce->cancel();
    if (_railTimer)
        _railTimer->cancel();
    _railTimer.reset();
    // A shift changed just before leaving is still saved.
    _flushShift();
    for (auto& c : _connections)
        disconnect(c);
    _connections.clear();
    // A value below 0 means no listener is registered.
    if (_clockListener >= 0) {
        AppClock::instance().removeListener(_clockListener);
        _clockListener = -1;
    }
    try {
        repo().cancelInFlight();
    } catch (...) {
    }
    if (_srcPtr)
        _srcPtr->onChanged = nullptr;
    if (_route)
        _route->setWillPop({});
}

// ---------------------------------------------------------------- build

void CatchupScreenState::setViewWidth(double w)
{
    // A width of 0 or less, as can be reported before layout, would switch the screen to narrow
    // for a moment, so it is ignored.
    if (w <= 0 || w == _width)
        return;
    _width = w;
    if (_open)
        rebuild();
    else
        emit changed();
}

void CatchupScreenState::rebuild()
{
    if (!_open)
        return;
    // 1.
    _live = _srcPtr->liveChannels();
    _restoring = _srcPtr->providerRestoring();
    _auth = _srcPtr->auth();
    // Set before _syncIndex, which compares it with the key of the last build and loads the
    // preferences when it has changed.
    _providerKey = CatchupAvailability::fingerprintOf(_auth ? &*_auth : nullptr);
    const bool wasNarrow = _narrow;
    _narrow = _width < kNarrowBelow;
    // The pane state has a meaning only in the narrow layout; clearing it on widening prevents the
    // pane from being open when the screen narrows again.
    if (wasNarrow != _narrow && !_narrow)
        _paneOpen = false;
    // 2.
    _syncIndex();
    // 4.
    _schedulePostBuild();
    emit changed();
    emit focusChanged();
}

CatchupGate CatchupScreenState::_gate() const
{
    // A filled index wins over the other states, so the screen stays usable while a new build
    // runs.
    if (_index && !_index->channels.isEmpty())
        return CatchupGate::ready;
    if (_live.isEmpty())
        return _restoring ? CatchupGate::restoring : CatchupGate::needsLive;
    // Live channels without an index mean a build is queued or running. A failed build stores an
    // empty index, so the screen goes on to noChannels and does not remain here.
    if (!_index)
        return CatchupGate::indexing;
    return CatchupGate::noChannels;
}

void CatchupScreenState::_syncIndex()
{
    const int rev = guard().revision();
    const QString key = _providerKey.value_or(QString());
    if (!_prefsKey || *_prefsKey != key)
        _loadPrefsFor(key);
    // Compares the buffer address and size, not each channel. _indexedLive shares the buffer
    // through QList's implicit sharing and keeps it alive, so an equal address means the same
    // unchanged list and not a reused block of memory.
    const bool sameList = _indexedLive && _indexedLive->constData() == _live.constData()
                          && _indexedLive->size() == _live.size();
    if (sameList && _indexedGuardRev == rev && _indexedKey == _providerKey)
        return;
    // Recorded before the build has run, so further rebuilds in the meantime, and the one after
    // adoption, do not queue the same work again.
    _indexedLive = _live;
    _indexedGuardRev = rev;
    _indexedKey = _providerKey;
    if (_live.isEmpty()) {
        // Raising the number invalidates a build under way, which would otherwise bring back
        // channels of a list that is gone.
        ++_indexGen;
        _index.reset();
        _ordered.reset();
        _cats.clear();
        _catByKey.clear();
        _settleSearchWithoutIndex();
        _rebuildRail();
        return;
    }
    // Each request gets its own number. If two changes arrive before the frame, the first callback
    // finds a newer number and does nothing, so one build runs.
    const int g = ++_indexGen;
    afterFrame([this, g] {
        if (_indexGen == g)
            _runIndexBuild(g);
    });
}

void CatchupScreenState::_loadPrefsFor(const QString& key)
{
    _prefsKey = key;
    // The measured offset and a running measurement belong to the previous provider and must not
    // be applied to this one.
    _offsetSec.reset();
    _offsetJob.reset();
    _prefs = repo().loadPrefs(key);
    _neg = CatchupNegativeCache::decode(repo().loadNegative(key), wallSec());
    _prefs.zoneRecorded = true;
    // _providerKey already names the new provider at this point, so a save still waiting would
    // write the old shift under the wrong key; it is dropped.
    if (_shiftTimer)
        _shiftTimer->cancel();
    _shiftDirty = false;
    // A stored value outside the permitted range is pulled to the nearest limit.
    _shift = std::clamp(_prefs.shiftHours, kShiftMin, kShiftMax);
    if (!key.isEmpty())
        qDebug().noquote() << "[Catchup] shift loaded" << _shift;
    emit shiftChanged();
}

void CatchupScreenState::_runIndexBuild(int gen)
{
    QCoro::connect(indexRun(QPointer<CatchupScreenState>(this), gen), this, [] {});
}

// Works through a weak pointer because the state can vanish at any await. The list, key, guard and
// source are copied out before the first one, and the shared pointer keeps the source alive for
// the load.
QCoro::Task<void> CatchupScreenState::indexRun(QPointer<CatchupScreenState> self, int g)
{
    if (!self || !self->_open || self->_indexGen != g)
        co_return;
    ++self->_indexBuilds;
    const CatchupCancelled cancelled = [self, g] { return !self || !self->_open || self->_indexGen != g; };
    const QList<Channel> live = self->_live;
    const std::optional<QString> key = self->_providerKey;
    QPointer<ParentalGuard> guard(&self->guard());
    const int rev = guard->revision();
    // Read before any await and passed to store() with the guard revision, so both describe the
    // moment the build began and not the moment it ended.
    const quint64 cacheGen = CatchupIndexCache::generation();
    std::shared_ptr<CatchupSource> source = self->_srcPtr;
    bool failed = false;
    CatchupArchivePtr archive;
    CatchupIndexPtr index;
    try {
        // Without a provider key there is no archive to load, and the index is built from the live
        // list with a null archive.
        if (key) {
            auto loading = source->loadArchive(*key, cancelled);
            archive = co_await loading;
        }
        if (cancelled())
            co_return;
        index = CatchupIndexCache::lookup(live, archive, rev);
        if (!index) {
            // Asked while the build runs; if the guard no longer exists, channels count as not
            // hidden.
            const CatchupHidden hidden = [guard](const Channel& c) { return guard && guard->isHidden(c); };
            auto building = buildCatchupIndex(live, archive, cancelled, hidden);
            index = co_await building;
            if (index)
                CatchupIndexCache::store(live, archive, rev, index, cacheGen);
        }
    } catch (...) {
        failed = true;
    }
    if (!self || !self->_open || self->_indexGen != g)
        co_return;
    if (failed || !index) {
        // An empty but complete index stands in after a failure, so that code reading guide and
        // archive finds objects there.
        auto empty = std::make_shared<CatchupIndex>();
        empty->guide = GuideIndex::empty();
        empty->archive = std::make_shared<const CatchupArchive>();
        self->_adoptIndex(empty);
        qDebug().noquote() << "[Catchup] index failed";
        self->rebuild();
        co_return;
    }
    self->_adoptIndex(index);
    qDebug().noquote() << "[Catchup] index" << index->channels.size() << "channels in" << self->_cats.size()
                       << "categories";
    self->rebuild();
    // The provider is marked as having no catch-up only when the emptiness is real: not while the
    // guard is hiding channels, and not when a null archive comes from a failed read.
    if (index->channels.isEmpty() && key && guard && !guard->restricting()) {
        try {
            CatchupAvailability& a = self->availability();
            if (archive || !a.archiveReadFailed(*key))
                a.markEmpty(*key);
        } catch (...) {
        }
    }
}

void CatchupScreenState::_adoptIndex(CatchupIndexPtr index)
{
    // A delayed rail move would refer to positions in the old category list, which is replaced
    // below.
    if (_railTimer)
        _railTimer->cancel();
    _railTimer.reset();
    _index = std::move(index);
    _ordered = _index->guide ? _index->guide->orderedFor(ContentOrderPref::current()) : GuideIndex::empty();
    _cats.clear();
    _catByKey.clear();
    for (const GuideCat& c : _ordered->cats)
        if (c.count > 0) {
            // The size before the append is the position the category is about to take, so the
            // third one kept is stored under 2. Categories without channels are skipped and take
            // up no position.
            _catByKey.insert(c.key, int(_cats.size()));
            _cats.append(c);
        }
    if (onNewIndex)
        onNewIndex();
    _rebuildRail();
    if (_channel) {
        const QString id = _channel->id;
        const bool kept = std::any_of(_index->channels.begin(), _index->channels.end(),
                                      [&](const Channel& c) { return c.id == id; });
        // The open channel is matched by id, since the new index holds new copies. If it is gone,
        // its programmes are closed and their requests cancelled.
        if (!kept) {
            try {
                repo().cancelInFlight();
            } catch (...) {
            }
            _closeProgrammes();
        }
    }
    if (!_index->channels.isEmpty()) {
        if (_zone == CatchupZone::gate)
            setZone(CatchupZone::rail);
        // A search typed before the index was ready is still waiting; it can go ahead now.
        if (_queryPending)
            _ensureCorpus();
        _schedulePostBuild();
    } else {
        _settleSearchWithoutIndex();
        setZone(CatchupZone::gate);
    }
}

// Maps a zone to the nearest one that can hold the focus. Days and programmes need an open channel
// and, in the narrow layout, an open pane; an empty channel list sends the focus to the rail.
CatchupZone CatchupScreenState::_validZone(CatchupZone z) const
{
    if (!_ready())
        return CatchupZone::gate;
    if (z == CatchupZone::gate)
        return CatchupZone::rail;
    if ((z == CatchupZone::days || z == CatchupZone::progs) && (!_channel || (_narrow && !_paneOpen)))
        return CatchupZone::channels;
    if (z == CatchupZone::channels && _chCount() == 0)
        return CatchupZone::rail;
    return z;
}

void CatchupScreenState::_clampZone()
{
    const CatchupZone v = _validZone(_zone);
    if (v != _zone)
        setZone(v);
}

void CatchupScreenState::_schedulePostBuild()
{
    // Several rebuilds in one frame share one callback.
    if (_postBuildQueued)
        return;
    _postBuildQueued = true;
    QPointer<CatchupScreenState> self(this);
    // Registered directly and not through afterFrame, because the flag has to be lowered even if
    // the screen has closed meanwhile.
    frames().addPostFrameCallback([self](qint64) {
        if (!self)
            return;
        self->_postBuildQueued = false;
        if (self->_open)
            self->_clampZone();
    });
    frames().scheduleFrame();
}

void CatchupScreenState::setZone(CatchupZone z)
{
    if (z == _zone)
        return;
    _zone = z;
    emit focusChanged();
}

// ---------------------------------------------------------------- clock and guard

qint64 CatchupScreenState::wallSec() const
{
    // Reads the clock at each call, for URLs and the negative cache, where the cached second of
    // nowSec() could be old.
    return (_srcPtr ? _srcPtr->nowMs() : Clock::instance().nowMs()) / 1000;
}

qint64 CatchupScreenState::nowSec()
{
    // Filled on first use and then moved on by _onClock, so rows drawn together judge their times
    // by the same second.
    if (!_nowSec)
        _nowSec = _srcPtr ? _srcPtr->nowMs() / 1000 : Clock::instance().nowMs() / 1000;
    return *_nowSec;
}

void CatchupScreenState::_onClock()
{
    if (!_open)
        return;
    const qint64 now = _srcPtr->nowMs() / 1000;
    if (_nowSec && *_nowSec == now)
        return;
    _nowSec = now;
    _progs.timesChanged();
}

void CatchupScreenState::_routeActiveChanged(bool active)
{
    // Has no effect before start(), so the clock is not subscribed while the screen is closed.
    if (!_open)
        return;
    if (active && _clockListener < 0) {
        QPointer<CatchupScreenState> self(this);
        _clockListener = AppClock::instance().addListener([self] {
            if (self)
                self->_onClock();
        });
        // Time went by while the route was not active, so the rows are brought up to date without
        // waiting for the next tick.
        _onClock();
    } else if (!active && _clockListener >= 0) {
        AppClock::instance().removeListener(_clockListener);
        _clockListener = -1;
    }
}

void CatchupScreenState::_onGuardChanged()
{
    if (!_open)
        return;
    ParentalGuard& g = guard();
    // Only a restricting guard can make something visible inadmissible, so the open channel and
    // the search hits are checked at once and do not wait for the new index.
    if (g.restricting()) {
        if (_channel && g.isHidden(*_channel)) {
            try {
                repo().cancelInFlight();
            } catch (...) {
            }
            _closeProgrammes();
        }
        const bool hitHidden = std::any_of(_hits.begin(), _hits.end(), [&](const Channel& c) { return g.isHidden(c); });
        if (hitHidden) {
            if (onNewIndex)
                onNewIndex();
            _rebuildRail(true);
        }
    }
    // The new guard revision differs from the recorded one, which makes _syncIndex queue a fresh
    // build.
    rebuild();
}

// ---------------------------------------------------------------- Back

bool CatchupScreenState::_canPop() const
{
    if (editing && editing())
        return false;
    return !_shiftEdit && _zone != CatchupZone::days && _zone != CatchupZone::progs;
}

// Undoes one layer per press, innermost first: text editing, then shift editing, then the
// programme side, and finally the route itself. The conditions mirror _canPop; a new layer has to
// be added to both.
void CatchupScreenState::_stepBack()
{
    if (!_open)
        return;
    if (editing && editing()) {
        if (endEditing)
            endEditing();
        return;
    }
    if (_shiftEdit) {
        _shiftEdit = false;
        emit focusChanged();
        return;
    }
    if (_zone == CatchupZone::days || _zone == CatchupZone::progs) {
        _toChannels();
        return;
    }
    popRoute();
}

// Returns true when the press leaves the screen and false when it was used up inside it.
bool CatchupScreenState::backPressed()
{
    if (_canPop()) {
        popRoute();
        return true;
    }
    _stepBack();
    return false;
}

void CatchupScreenState::popRoute()
{
    if (_route && _route->navigator()) {
        Route* r = _route;
        // The handler is removed first, since the pop would otherwise ask it again for a decision
        // already made.
        r->setWillPop({});
        r->navigator()->popRoute(r);
    }
    // Emitted with or without a route, so a host that shows the view outside a navigator also
    // learns of the exit.
    emit leaveRequested();
}

void CatchupScreenState::_leave()
{
    if (endEditing)
        endEditing();
    backPressed();
}

void CatchupScreenState::attachRoute(QQuickItem* view)
{
    if (Route* r = routeOfItem(view))
        setRoute(r);
}

void CatchupScreenState::setRoute(Route* route)
{
    _route = route;
    if (!route)
        return;
    QPointer<CatchupScreenState> self(this);
    // True lets the pop proceed, false keeps the route. The state is disposed before the pop, so
    // work still pending is cancelled while the route is on its way out.
    route->setWillPop([self]() {
        if (!self || !self->_open)
            return true;
        if (self->_canPop()) {
            self->dispose();
            return true;
        }
        self->_stepBack();
        return false;
    });
    _connections.push_back(connect(route, &Route::currentChanged, this, [this] { _routeActiveChanged(_route && _route->isCurrent()); }));
    // A route that is not yet current still counts as active here unless it is already leaving, so
    // the clock starts without waiting for currentChanged.
    _routeActiveChanged(route->isCurrent() || route->phase() != Route::Leaving);
}

// ---------------------------------------------------------------- header and shift

AppLocalizations CatchupScreenState::strings() const
{
    // An explicitly set language wins over the provider's, and English is used when neither is
    // there.
    if (!languageCode.isEmpty())
        return AppLocalizations::forLanguageCode(languageCode);
    if (auto* app = qobject_cast<AppProvider*>(_provider.data()))
        return app->strings();
    return AppLocalizations::forLanguageCode(QStringLiteral("en"));
}

QString CatchupScreenState::detailLine() const { return _channel ? TextSanitizer::clean(_channel->name) : QString(); }

void CatchupScreenState::setHdr(int v)
{
    if (v == _hdr)
        return;
    _hdr = v;
    emit focusChanged();
}

void CatchupScreenState::_onShiftTap()
{
    setHdr(1);
    _toggleShiftEdit();
}

void CatchupScreenState::_toggleShiftEdit()
{
    // Text editing ends first, so that the keys do not belong to the search field and the shift
    // control at the same time.
    if (endEditing)
        endEditing();
    _shiftEdit = !_shiftEdit;
    emit focusChanged();
}

void CatchupScreenState::_bumpShift(int delta)
{
    const int v = std::clamp(_shift + delta, kShiftMin, kShiftMax);
    // A press at either limit changes nothing and so causes no save.
    if (v == _shift)
        return;
    _shift = v;
    // Kept equal to _shift: _offsetForPlay adds _shift, while _sweep checks its limits against
    // _prefs.shiftHours, and a difference would make the sweep learn a wrong hour.
    _prefs.shiftHours = v;
    _prefs.zoneRecorded = true;
    _shiftDirty = true;
    // Each press restarts the wait, so a quick series of presses ends in one save of the last
    // value.
    if (_shiftTimer)
        _shiftTimer->cancel();
    QPointer<CatchupScreenState> self(this);
    _shiftTimer = timers().start(kShiftSaveMs, false, [self] {
        if (self)
            self->_flushShift();
    });
    emit shiftChanged();
}

// Called by the timer and by dispose(). It cancels the timer itself, so a direct call leaves no
// second save behind, and without a pending change it writes nothing.
void CatchupScreenState::_flushShift()
{
    if (_shiftTimer)
        _shiftTimer->cancel();
    _shiftTimer.reset();
    if (!_shiftDirty)
        return;
    _shiftDirty = false;
    repo().saveShift(_providerKey.value_or(QString()), _shift);
    qDebug().noquote() << "[Catchup] shift saved" << _shift;
}

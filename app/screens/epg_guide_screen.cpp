/*
 * Runs the guide screen: the time window, the index of categories and rows, the focus and its
 * keys, and the loading and updating of the guide. `setDeps` and `setProvider` have to come before
 * `start`, which connects the source; its changes then lead to `rebuild`, which reads the live
 * list again and has `_syncIndex` take a cached index or queue a build. `_adoptIndex` swaps the
 * index in and carries the focus over. Keys go from `onKey` to the handler of the focused zone,
 * which moves the cursor or the view and announces it through `focusMoved` and `layoutMoved`. Long
 * work runs in static coroutines that hold the state by QPointer and look again after each wait
 * whether it still exists and is open.
 */
#include "screens/epg_guide_screen.h"

#include "engine/process_clock.h"
#include "l10n/l10n_qml.h"
#include "navigation/route_of_item.h"
#include "providers/app_provider.h"
#include "services/device_performance.h"
#include "services/parental_service.h"
#include "services/xtream_client.h"
#include "utils/app_snackbar.h"
#include "utils/bidi_text.h"
#include "services/content_order_pref.h"
#include "utils/dpad_direction.h"
#include "utils/frame_scheduler.h"
#include "utils/guide_nav.h"
#include "utils/page_transitions.h"
#include "widgets/section_loading_panel.h"
#include "widgets/tv_search_field.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <deque>
#include <memory>

namespace {

// The channels one parental filter pass kept, per live list (by identity),
// parental revision and length. A few recent lists are kept.
struct VisMemo {
    // Holding the list keeps its shared storage alive, so the address that `sameList` compares
    // cannot come to belong to another list while the entry exists.
    QList<Channel> live;
    int revision = 0;
    qsizetype length = 0;
    QList<Channel> list;
};
std::deque<VisMemo>& visMemo() // "guide.visible"
{
    static std::deque<VisMemo> memo;
    return memo;
}

// Compares the storage address and the length, not the channels, so it costs the same for a list
// of any size. A list with equal channels in other storage counts as different, which costs a new
// filter pass or build but gives no wrong result.
bool sameList(const QList<Channel>& a, const QList<Channel>& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

QString catLabel(const AppLocalizations& l, const GuideCat& cat)
{
    return cat.isUncategorized() ? l.uncategorized() : cat.label();
}

} // namespace

void EpgGuideScreenState::forgetVisibleMemo() { visMemo().clear(); }

Route* EpgGuideScreen::route() { return new Route(viewUrl(), {}, PageTransitions::fadeSlideRoute()); }

QUrl EpgGuideScreen::viewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/EpgGuideScreen.qml")); }

// ---------------------------------------------------------------- life

EpgGuideScreenState::EpgGuideScreenState(QObject* parent) : QObject(parent), _searchText(new OlvoTextController(this))
{
    // One line for each move of the focus: where the keys went.
    const auto logFocus = [this, logged = std::make_shared<QString>()]() {
        // Indexed by the zone's number, so the names have to stay in the order of `GuideZone`.
        static const char* const kZones[] = {"header", "rail", "grid", "gate", "search", "results"};
        QString at = QString::fromLatin1(kZones[zoneIndex()]);
        switch (_zone) {
        case GuideZone::header: at += QStringLiteral(" %1").arg(headerItem()); break;
        case GuideZone::rail: at += QStringLiteral(" %1").arg(railIndex()); break;
        case GuideZone::grid: at += QStringLiteral(" row %1 programme %2").arg(curRow()).arg(curProg()); break;
        case GuideZone::search: at += _editing ? QStringLiteral(" editing") : QString(); break;
        case GuideZone::results: at += QStringLiteral(" %1").arg(_searchPos); break;
        case GuideZone::gate: break;
        }
        // Both signals below can come without a move of the focus. The handler is copied for each
        // connection, and the shared string gives both copies the same last line to compare with.
        if (at == *logged)
            return;
        *logged = at;
        qDebug().noquote() << "[EpgGuide] focus" << at;
    };
    connect(this, &EpgGuideScreenState::focusChanged, this, logFocus);
    connect(this, &EpgGuideScreenState::searchChanged, this, logFocus);
}

EpgGuideScreenState::~EpgGuideScreenState() { dispose(); }

void EpgGuideScreenState::setDeps(EpgGuideDeps deps)
{
    // Once started, the source, timers and frames are in use and connected, so a later set is
    // ignored rather than swapped in under them.
    if (_started)
        return;
    _deps = std::move(deps);
    _depsSet = true;
}

void EpgGuideScreenState::setProvider(QObject* p)
{
    if (_started)
        return;
    _provider = p;
    emit changed();
}

QObject* EpgGuideScreenState::provider() const { return _provider.data(); }

AppLocalizations EpgGuideScreenState::strings() const
{
    // A language given in the dependencies wins over the provider's, and the provider's over the
    // interface's current one.
    if (!_deps.languageCode.isEmpty())
        return AppLocalizations::forLanguageCode(_deps.languageCode);
    if (auto* app = qobject_cast<AppProvider*>(_provider.data()))
        return app->strings();
    return AppLocalizations::forLanguageCode(L10nQml::instance().language());
}

QTimeZone EpgGuideScreenState::zoneOf() const
{
    // A zone from the dependencies is fixed. The system's is looked up once and kept, because
    // layouts and labels ask for it often; `_tickNow` is what notices a change of it.
    if (_deps.zone)
        return *_deps.zone;
    if (!_systemZone)
        _systemZone = QTimeZone::systemTimeZone();
    return *_systemZone;
}

void EpgGuideScreenState::afterFrame(std::function<void()> fn)
{
    // Without a frame scheduler the work is dropped, not run at once; `start` fills the scheduler
    // in. The work is also skipped when the screen has closed or gone by the time the frame is
    // done.
    if (!_deps.frames)
        return;
    QPointer<EpgGuideScreenState> self(this);
    _deps.frames->addPostFrameCallback([self, fn = std::move(fn)](qint64) {
        if (self && self->_open)
            fn();
    });
    _deps.frames->scheduleFrame();
}

void EpgGuideScreenState::start()
{
    if (_started)
        return;
    _started = true;
    // Dependencies that were not given get their real counterparts here. A source made here
    // belongs to this state, while one passed in is only pointed to and has to outlive its use.
    if (!_deps.source) {
        _ownSource = std::make_unique<LiveGuideSource>(qobject_cast<AppProvider*>(_provider.data()));
        _deps.source = _ownSource.get();
    }
    _src = _deps.source;
    if (!_deps.guard)
        _deps.guard = &ParentalGuard::instance();
    if (!_deps.frames)
        _deps.frames = &FrameScheduler::instance();
    if (!_deps.timers)
        _deps.timers = &PlayerTimers::real();
    if (!_deps.snack)
        _deps.snack = [](QString text, QString icon, int ms) { showOlvoSnack(text, std::nullopt, ms, icon); };
    if (!_deps.sortMode)
        _deps.sortMode = []() { return ContentOrderPref::current(); };
    if (!_deps.typing)
        _deps.typing = []() { return tvPrimaryFocusInsideEditableText(); };
    _open = true;
    _garbage = 0;

    // 1–2.
    const qint64 now = _src->nowMs();
    const QTimeZone zone = zoneOf();
    _nowN = now;
    _viewStartN = guideClampViewStart(guideFloor30(now, zone), now, zone);
    _anchorMs = now;
    // 3.
    _connections.push_back(connect(_src, &GuideSource::epgChanged, this, &EpgGuideScreenState::_onEpg));
    _connections.push_back(connect(_src, &GuideSource::watchedChanged, this, &EpgGuideScreenState::rebuild));
    _connections.push_back(connect(_src, &GuideSource::updateProgressChanged, this, [this] {
        refreshStagedBody();
        emit headerChanged();
    }));
    if (_deps.guard)
        _connections.push_back(connect(_deps.guard, &ParentalGuard::revisionChanged, this, &EpgGuideScreenState::_onGuardChanged));
    // 4.
    QPointer<EpgGuideScreenState> self(this);
    // The timer repeats until `dispose` cancels it, and its callback holds the state weakly, so a
    // late tick after destruction does nothing.
    _tickTimer = _deps.timers->start(kTickMs, true, [self] {
        if (self)
            self->_tickNow();
    });
    qDebug().noquote() << "[EpgGuide] open";
    // Runs before the first frame, so an index found in the cache is on screen at once. Loading
    // waits until after that frame, so opening the screen is not held up by it.
    rebuild();
    // 5.
    afterFrame([this] {
        reclaimFocus();
        _ensureEpgLoaded();
    });
}

void EpgGuideScreenState::dispose()
{
    // Also called by the destructor, so a second call has to be harmless: `_open` tells that the
    // work below is done already.
    if (!_open)
        return;
    // Cleared before the rest, so that whatever the cancelling below sets off finds the screen
    // closed. The raised generation numbers then make builds and searches still under way see that
    // their results are out of date.
    _open = false;
    // 1.
    ++_indexGen;
    ++_corpusGen;
    ++_queryGen;
    // 2.
    cancel(_debounce);
    cancel(_soonTimer);
    cancel(_flashTimer);
    cancel(_piecesTimer);
    if (_field)
        disconnect(_field, nullptr, this, nullptr);
    if (_glideTimer)
        _glideTimer->cancel();
    if (_tickTimer)
        _tickTimer->cancel();
    _glideTimer.reset();
    _tickTimer.reset();
    // 3.
    for (auto& c : _connections)
        disconnect(c);
    _connections.clear();
    // 4.
    _cancelRunningUpdate();
    qDebug().noquote() << "[EpgGuide] closed";
}

void EpgGuideScreenState::_tickNow()
{
    if (!_open)
        return;
    _nowN = _src->nowMs();
    if (!_deps.zone) {
        const QTimeZone system = QTimeZone::systemTimeZone();
        // The start labels are cached by their instant alone, so labels made for the old zone
        // would go on showing the old times.
        if (_systemZone != system)
            _startLabels.clear();
        _systemZone = system;
    }
    // As time passes the allowed range of the view moves along, and a view left behind by it is
    // pulled back in.
    const qint64 clamped = guideClampViewStart(_viewStartN, _nowN, zoneOf());
    if (clamped != _viewStartN)
        _viewStartN = clamped;
    layoutMoved();
    emit headerChanged();
    emit detailChanged();
}

void EpgGuideScreenState::_onEpg()
{
    if (_open)
        rebuild();
}

void EpgGuideScreenState::_onGuardChanged()
{
    if (_open)
        _reindex();
}

void EpgGuideScreenState::_reindex()
{
    // Forgetting both the version and the live list makes `_syncIndex` miss its "nothing changed"
    // exit. A change of the parental rules alters which channels are visible without altering
    // either of them.
    _seenVersion = -1;
    _seenLive.reset();
    if (_open)
        rebuild();
}

void EpgGuideScreenState::rebuild()
{
    // A call that arrives while a rebuild runs is dropped, not queued. Work that needs a rebuild
    // of its own is therefore put off until after the frame, as below.
    if (!_open || _building)
        return;
    _building = true;
    // 1.
    _live = _src->liveChannels();
    _restoring = _src->providerRestoring();
    // 2.
    if (_noSource && !_src->epgHasData() && !_src->epgLoading()) {
        // The guide's address was missing earlier and may have turned up since. The load is put
        // off because it calls `rebuild` itself, which would be ignored while `_building` is set.
        const auto url = _src->deriveEpgUrl();
        if (url && !url->isEmpty()) {
            _noSource = false;
            afterFrame([this] { _ensureEpgLoaded(); });
        }
    }
    // 3.
    if (upd() && _awaitLive && !_live.isEmpty()) {
        // `_updateUrl` set this flag when it had no channels to match the guide with. The first
        // live list that is not empty clears it and takes up the opening again.
        _awaitLive = false;
        afterFrame([this] { _ensureEpgLoaded(); });
    }
    // 4.
    _syncIndex();
    // Cleared before the signals go out, so that a handler which leads to another rebuild is not
    // turned away.
    _building = false;
    refreshStagedBody();
    emit changed();
    emit headerChanged();
    emit detailChanged();
}

bool EpgGuideScreenState::ready() const { return _index && !_index->cats.isEmpty(); }

QObject* EpgGuideScreenState::stagedBodyObject() const { return _stagedBody; }

void EpgGuideScreenState::reclaimFocus()
{
    if (!_keyNode || !_deps.frames)
        return;
    // The checks run after the frame, not now: by then another page may lie on top, and its focus
    // must not be taken away.
    QPointer<EpgGuideScreenState> self(this);
    _deps.frames->addPostFrameCallback([self](qint64) {
        if (self && self->_open && self->_keyNode && (!self->_route || self->_route->isCurrent()))
            tvReclaimFocusUnlessTyping(self->_keyNode);
    });
    _deps.frames->scheduleFrame();
}

void EpgGuideScreenState::attachRoute(QQuickItem* view)
{
    Route* r = routeOfItem(view);
    if (!r)
        return;
    setRoute(r);
    QPointer<EpgGuideScreenState> self(this);
    // The route may outlive this state; it then gets "yes" and can close without it.
    r->setWillPop([self]() { return !self || self->willPop(); });
}

bool EpgGuideScreenState::willPop()
{
    // False keeps the page: with the search panel open or its field being edited, Back first
    // closes the search, and the next Back leaves.
    if (!_open || !srch() || (!_panelOpen() && !(_field && _field->editing())))
        return true;
    _backFromSearch();
    return false;
}

// ---------------------------------------------------------------- gate

bool EpgGuideScreenState::_expired() const
{
    if (!upd())
        return false;
    const auto info = upd()->cacheInfo();
    // No stored guide counts as not expired, so a first start does not show the gate that offers
    // to renew one.
    return info && !info->stillValid;
}

bool EpgGuideScreenState::_needsLive() const
{
    // Asks for the live list only after an attempt was made and with neither a restore nor an
    // update running, so the message does not flash up while the channels are still on their way.
    return upd() && _tried && !_noSource && !_updating && _live.isEmpty() && !_restoring;
}

GuideGateFacts EpgGuideScreenState::gateFacts() const
{
    GuideGateFacts f;
    f.hasUpdateSource = upd() != nullptr;
    f.ready = ready();
    f.hasIndex = _index != nullptr;
    f.noSource = _noSource;
    f.restoring = _restoring;
    f.needsLive = _needsLive();
    f.epgHasData = _src && _src->epgHasData();
    f.epgLoading = _src && _src->epgLoading();
    f.expired = _expired();
    f.updating = _updating;
    f.updateFailed = _updateFailed;
    f.loading = _loading;
    f.awaitLive = _awaitLive;
    f.tried = _tried;
    return f;
}

GuideGate EpgGuideScreenState::_gate() const
{
    if (!_src)
        return GuideGate::preparing;
    return guideGate(gateFacts());
}

GuideGateFace EpgGuideScreenState::face() const
{
    const auto info = upd() ? upd()->cacheInfo() : std::nullopt;
    return guideGateFace(strings(), _gate(), _noSource, _indexProgN, info ? info->wireBytes : 0);
}

void EpgGuideScreenState::_ensureEpgLoaded()
{
    if (!_open)
        return;
    // With an update source the opening tries the stored guide and then an update. Without one,
    // the guide is loaded straight from its address unless it is in memory already.
    if (upd()) {
        auto task = openPathRun(QPointer<EpgGuideScreenState>(this));
        QCoro::connect(std::move(task), this, []() {});
        return;
    }
    if (_src->epgHasData())
        return;
    _loadDirect();
}

void EpgGuideScreenState::_loadDirect()
{
    const auto url = _src->deriveEpgUrl();
    if (url && !url->isEmpty()) {
        _tried = true;
        _noSource = false;
        rebuild();
        _track(_src->loadEpg(*url));
    } else {
        _noSource = true;
        rebuild();
    }
}

std::optional<QString> EpgGuideScreenState::_updateUrl()
{
    // Gives the address when a run may start, and otherwise nothing. It also records why not: no
    // address sets `_noSource`, no channels set `_awaitLive`, and both rebuild so that the gate
    // changes. A run already under way returns without a trace, which keeps two from overlapping.
    if (!_open || !upd() || _loading || _updating)
        return std::nullopt;
    const auto url = _src->deriveEpgUrl();
    if (!url || url->isEmpty()) {
        _noSource = true;
        rebuild();
        return std::nullopt;
    }
    if (_live.isEmpty()) {
        _tried = true;
        _awaitLive = true;
        _noSource = false;
        rebuild();
        return std::nullopt;
    }
    return url;
}

QCoro::Task<void> EpgGuideScreenState::openPathRun(QPointer<EpgGuideScreenState> self)
{
    const auto url = self ? self->_updateUrl() : std::nullopt;
    if (!url)
        co_return;
    // The guide is in memory already: nothing to restore.
    if (self->_src->epgHasData()) {
        self->_tried = true;
        self->_noSource = false;
        self->rebuild();
        co_return;
    }
    self->_tried = true;
    self->_loading = true;
    self->_noSource = false;
    self->rebuild();
    qDebug().noquote() << "[EpgGuide] restoring the stored guide";
    bool found = false;
    try {
        auto restore = self->upd()->restoreCache(*url);
        found = co_await restore;
    } catch (...) {
        found = false;
    }
    if (!self)
        co_return;
    // Has to be cleared before `updateRun` below, because `_updateUrl` refuses while `_loading` is
    // set. It is cleared on a closed screen too, so the flag does not outlast the restore.
    self->_loading = false;
    if (!self->_open)
        co_return;
    // Memory is looked at again because the guide may have arrived by another way during the wait.
    // An error while restoring counts as not found and leads to the update as well.
    if (!found && !self->_src->epgHasData()) {
        auto update = updateRun(self);
        co_await update;
    } else {
        self->rebuild();
    }
}

void EpgGuideScreenState::_retryEpg()
{
    if (!_open)
        return;
    if (upd()) {
        auto task = updateRun(QPointer<EpgGuideScreenState>(this));
        QCoro::connect(std::move(task), this, []() {});
        return;
    }
    if (_loading || _src->epgLoading())
        return;
    _loadDirect();
}

void EpgGuideScreenState::_track(QCoro::Task<void> load)
{
    // Set before the coroutine starts: when the load is finished already, `trackRun` can clear the
    // flag before it returns, and setting it afterwards would leave it on.
    _loading = true;
    auto task = trackRun(QPointer<EpgGuideScreenState>(this), std::move(load));
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> EpgGuideScreenState::trackRun(QPointer<EpgGuideScreenState> self, QCoro::Task<void> load)
{
    // An error is swallowed here. The gate shows it: with an attempt made, nothing loading and no
    // data, `guideGate` answers failed.
    try {
        co_await load;
    } catch (...) {
    }
    if (!self)
        co_return;
    self->_loading = false;
    if (self->_open)
        self->rebuild();
}

QCoro::Task<void> EpgGuideScreenState::updateRun(QPointer<EpgGuideScreenState> self)
{
    const auto url = self ? self->_updateUrl() : std::nullopt;
    if (!url)
        co_return;
    self->_tried = true;
    self->_noSource = false;
    self->_updating = true;
    self->_updateFailed = false;
    // Neither a guide in memory nor a stored one: the panel then adds its hint about the first
    // load. Read before the update starts, since the update changes both.
    self->_firstLoad = !self->_src->epgHasData() && !self->upd()->cacheInfo();
    self->_loading = true;
    // The staged panel's clock counts from here.
    self->dropStagedBody();
    // A new panel for each run, so its elapsed time, which the waiting hints depend on, does not
    // carry over from an earlier run.
    self->_stagedBody = new SectionLoadingBody(self);
    self->_stagedBody->setTimers(self->_deps.timers);
    self->_stagedBody->setLineBuilder(guideUpdateLine);
    self->_stagedBody->setHintBuilder(guideUpdateHint);
    self->_stagedBody->setTitle(QString());
    // The names match those from `guideUpdateStageName`, which `guidePanelData` hands to the panel
    // as the current stage.
    self->_stagedBody->setSteps({QStringLiteral("checking"), QStringLiteral("downloading"), QStringLiteral("preparing"),
                                 QStringLiteral("saving")});
    self->rebuild();
    qDebug().noquote() << "[EpgGuide] update starts" << (self->_firstLoad ? "(first load)" : "");
    GuideUpdateResult result = GuideUpdateResult::failed;
    try {
        auto update = self->upd()->update(*url, self->_live);
        result = co_await update;
    } catch (...) {
        result = GuideUpdateResult::failed;
    }
    if (!self)
        co_return;
    // Cleared before the check for a closed screen, so the state does not keep saying that an
    // update runs.
    self->_loading = false;
    self->_updating = false;
    self->dropStagedBody();
    qDebug().noquote() << "[EpgGuide] update ends" << guideUpdateResultText(result);
    if (!self->_open)
        co_return;
    const AppLocalizations l = self->strings();
    const bool hasData = self->_src->epgHasData();
    // Success and a guide that could not be stored each get a message. With no guide in memory the
    // result goes to the gate instead, and a cancelled run does too, so that a retry can be
    // offered. With a guide in memory a failure is a passing message, and a cancel says nothing.
    if (result == GuideUpdateResult::ok) {
        self->_deps.snack(l.guideUpdateDone(), QStringLiteral("check"), 2000);
    } else if (result == GuideUpdateResult::notStored) {
        self->_deps.snack(l.storageNotSaved(), QStringLiteral("error"), 5000);
    } else if (!hasData) {
        self->_updateFailed = true;
    } else if (result != GuideUpdateResult::cancelled) {
        self->_deps.snack(self->ready() ? l.guideUpdateFailed() : l.guideUnavailable(), QStringLiteral("cloudOff"), 3000);
    }
    self->rebuild();
}

void EpgGuideScreenState::_toggleUpdate()
{
    if (!_open || !upd())
        return;
    if (_updating) {
        // Only asks for the end: `_updating` stays set until the awaited update returns in
        // `updateRun`, so the chip and the panel stay until then.
        upd()->cancelUpdate();
        return;
    }
    auto task = updateRun(QPointer<EpgGuideScreenState>(this));
    QCoro::connect(std::move(task), this, []() {});
}

void EpgGuideScreenState::_cancelRunningUpdate()
{
    GuideUpdateSource* u = upd();
    if (!u)
        return;
    // The source is asked as well, since it may be updating without this state's flag being set.
    // Errors of the cancel are swallowed because this also runs on the way out of the destructor.
    if (_updating || u->isUpdating()) {
        try {
            u->cancelUpdate();
        } catch (...) {
        }
    }
}

void EpgGuideScreenState::dropStagedBody()
{
    if (!_stagedBody)
        return;
    // The view lets go of it before it goes.
    SectionLoadingBody* old = _stagedBody;
    _stagedBody = nullptr;
    emit changed();
    old->deleteLater();
}

void EpgGuideScreenState::refreshStagedBody()
{
    if (!_stagedBody)
        return;
    // The first-load line appears for a run that began without any guide. The texts are set again
    // on each refresh, so they follow a change of language.
    _stagedBody->setExtraLines(_firstLoad ? QStringList{strings().guideFirstLoadHint(), strings().guideCancelHint()}
                                          : QStringList{strings().guideCancelHint()});
    _stagedBody->setData(guidePanelData(upd() ? upd()->updateProgress() : std::nullopt));
}

// ---------------------------------------------------------------- header

bool EpgGuideScreenState::_updChipShown() const { return upd() && !_noSource && !_needsLive(); }

QString EpgGuideScreenState::updChipLabel() const
{
    return guideUpdateChipLabel(strings(), _updating, upd() ? upd()->updateProgress() : std::nullopt);
}

QString EpgGuideScreenState::caption() const
{
    const auto info = upd() ? upd()->cacheInfo() : std::nullopt;
    if (!info)
        return {};
    return guideUpdatedCaption(strings(), info->builtAt, QDateTime::fromMSecsSinceEpoch(_nowN), zoneOf());
}

bool EpgGuideScreenState::captionStale() const
{
    const auto info = upd() ? upd()->cacheInfo() : std::nullopt;
    return info && guideCacheStale(info->builtAt, QDateTime::fromMSecsSinceEpoch(_nowN));
}

bool EpgGuideScreenState::showCaption() const
{
    return headerLayout().showCaption && upd() && upd()->cacheInfo().has_value();
}

GuideHeaderLayout EpgGuideScreenState::headerLayout() const { return guideHeaderLayout(_viewWidth, _updChipShown()); }

void EpgGuideScreenState::setViewWidth(double w)
{
    if (w == _viewWidth)
        return;
    _viewWidth = w;
    emit headerChanged();
}

QString EpgGuideScreenState::detailTitle() const
{
    if (!_index || _rows.isEmpty() || _cur.row < 0 || _cur.row >= _rows.size())
        return {};
    const GuideRow& row = _rows.at(_cur.row);
    // With no programme under the cursor (-1, or past the end) the channel's name stands in for
    // the title, while `detailTime` stays empty.
    if (_cur.prog >= 0 && _cur.prog < row.programmes.size())
        return row.programmes.at(_cur.prog).title;
    return row.name();
}

QString EpgGuideScreenState::detailTime() const
{
    if (!_index || _rows.isEmpty() || _cur.row < 0 || _cur.row >= _rows.size())
        return {};
    const GuideRow& row = _rows.at(_cur.row);
    if (_cur.prog >= 0 && _cur.prog < row.programmes.size())
        return row.programmes.at(_cur.prog).timeRange(zoneOf());
    return {};
}

void EpgGuideScreenState::_leaveGuide()
{
    if (!_open)
        return;
    // The search is ended first, because `willPop` says no while its panel is open or its field is
    // being edited.
    if (srch()) {
        _endEditing();
        _closePanel();
    }
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

// ---------------------------------------------------------------- index

void EpgGuideScreenState::_syncIndex()
{
    // 1.
    if (!_src->epgHasData() || _src->epgLoading())
        return;
    // 2.
    if (!_index && _expired())
        return;
    // 3.
    const int version = _src->epgDataVersion();
    // Both have to match, since new channels need a new index even for the same guide data. The
    // values are noted when a build is queued, so further rebuilds during that build end here and
    // do not restart it.
    if (version == _seenVersion && _seenLive && sameList(*_seenLive, _live))
        return;
    // 4.
    _seenVersion = version;
    _seenLive = _live;
    // 5.
    if (!_index && !_indexing && !(_deps.guard && _deps.guard->restricting())) {
        // Reached only when no channels are restricted. Under restrictions the full list must not
        // be looked up, as its index would hold hidden channels; `buildRun` then looks up the
        // filtered list instead.
        if (GuideIndexPtr hit = GuideIndexCache::lookup(_live, version)) {
            _adoptIndex(hit, _live);
            return;
        }
    }
    // 6.
    const int generation = ++_indexGen;
    // The number taken just above makes an older build out of date, and that build stops at its
    // next check. The new one starts after the frame, so the gate can be drawn first.
    _indexing = true;
    afterFrame([this, generation, version] {
        if (_indexGen != generation)
            return;
        auto task = buildRun(QPointer<EpgGuideScreenState>(this), generation, version);
        QCoro::connect(std::move(task), this, []() {});
    });
}

QCoro::Task<void> EpgGuideScreenState::_runIndexBuild(int generation, int version)
{
    return buildRun(QPointer<EpgGuideScreenState>(this), generation, version);
}

QCoro::Task<void> EpgGuideScreenState::buildRun(QPointer<EpgGuideScreenState> self, int generation, int version)
{
    if (!self || !self->_open)
        co_return;
    const auto current = [self, generation]() { return self && self->_open && self->_indexGen == generation; };
    // 1.
    self->_indexProgN = 0.0;
    ++self->_indexBuilds;
    GuideIndexPtr index;
    QList<Channel> channels;
    try {
        // 2.
        // An error of the filter leaves `channels` empty.
        auto filter = self->_visibleChannelsSliced(generation);
        const std::optional<QList<Channel>> visible = co_await filter;
        // Nothing is left from the filter when this build was overtaken or the screen closed.
        // `_indexing` is not cleared here, because a newer build may own it by now.
        if (!visible || !current())
            co_return;
        channels = *visible;
        // 3.
        if (!self->_index)
            index = GuideIndexCache::lookup(channels, version);
        // 4.
        if (self->_index || !index) {
            // With an index on screen the cache is not asked and a build is run; without one, a
            // build is run only when the cache had nothing. The builder asks this function whether
            // to go on.
            auto isCancelled = [self, generation]() { return !self || !self->_open || self->_indexGen != generation; };
            auto onProgress = [self, generation](double p) {
                if (self && self->_open && self->_indexGen == generation) {
                    self->_indexProgN = p;
                    emit self->changed();
                }
            };
            auto build = self->_src->buildIndex(channels, isCancelled, onProgress, version);
            index = co_await build;
        }
    } catch (...) {
        // 5.
        index = GuideIndex::empty();
    }
    // 6.
    if (!current())
        co_return;
    self->_indexing = false;
    self->_adoptIndex(index ? index : GuideIndex::empty(), channels);
    // If the data version or the live list changed during the build, this rebuild queues the next
    // one. Otherwise it refreshes the view, which now finds the index.
    self->rebuild();
}

QCoro::Task<std::optional<QList<Channel>>> EpgGuideScreenState::_visibleChannelsSliced(int generation)
{
    QPointer<EpgGuideScreenState> self(this);
    // 1.
    if (!_deps.guard || !_deps.guard->restricting()) {
        QList<Channel> live = _live;
        co_return live;
    }
    // 2.
    const int revision = _deps.guard->revision();
    const QList<Channel> live = _live;
    // The revision is part of the key because the same channels pass or fail by the parental rules
    // of the moment.
    for (const VisMemo& m : visMemo())
        if (sameList(m.live, live) && m.revision == revision && m.length == live.size()) {
            QList<Channel> hit = m.list;
            co_return hit;
        }
    // 3.
    ParentalGuard* guard = _deps.guard;
    QList<Channel> kept;
    QElapsedTimer watch;
    watch.start();
    for (qsizetype i = 0; i < live.size(); ++i) {
        const Channel& c = live.at(i);
        if (!guard->isHidden(c))
            kept.append(c);
        // The clock is read once per slice of channels, since reading it for each one would add to
        // the cost. Over the budget, the filter gives the event loop a turn. The state may be gone
        // or the build overtaken after that turn, so this is checked before going on.
        if (i % kFilterSlice == kFilterSlice - 1 && watch.elapsed() > kFilterBudgetMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || !self->_open || self->_indexGen != generation)
                co_return std::nullopt;
            watch.restart();
        }
    }
    // 4.
    auto& memo = visMemo();
    // Keeps at most four entries and drops the oldest. A filter that was given up midway has
    // returned before this point, so a partial list is not stored.
    if (memo.size() >= 4)
        memo.pop_front();
    memo.push_back({live, revision, live.size(), kept});
    co_return kept;
}

void EpgGuideScreenState::_adoptIndex(GuideIndexPtr index, const QList<Channel>& channels)
{
    // 1.
    if (_glideTimer)
        _glideTimer->cancel();
    // 2.
    if (srch())
        _onIndexAdopted(*index, channels);
    // 3.
    GuideIndexPtr ordered = index->orderedFor(_deps.sortMode ? _deps.sortMode() : ChannelSortMode::providerDefault);
    // Categories without rows are dropped, because the rail would otherwise offer entries with
    // nothing to show. The index is copied only if there is such a category.
    const bool hasEmpty = std::any_of(ordered->cats.begin(), ordered->cats.end(), [](const GuideCat& c) { return c.count == 0; });
    if (hasEmpty) {
        QList<GuideCat> kept;
        for (const GuideCat& c : ordered->cats)
            if (c.count > 0)
                kept.append(c);
        ordered = std::make_shared<GuideIndex>(kept, std::nullopt, ordered->channels());
    }
    // 4. The category is remembered by its key: a label is the cleaned key
    // and would not find a key such as "News:" again.
    std::optional<QString> key;
    std::optional<QString> channelId;
    if (_index && _catIdx >= 0 && _catIdx < _index->cats.size())
        key = _index->cats.at(_catIdx).key;
    if (key && _cur.row >= 0 && _cur.row < _rows.size())
        channelId = _rows.at(_cur.row).channel().id;
    // The old positions are the fallback for when the category's key or the channel's id is
    // missing from the new index.
    const int oldCat = _catIdx;
    const int oldRow = _cur.row;
    // 5.
    _index = ordered;
    // The remembered rows are filed under category positions, which may mean other categories in
    // the new index.
    _rowMemo.clear();
    // 6.
    if (ordered->cats.isEmpty()) {
        setRows({});
        _catIdx = 0;
        _railN = 0;
        _cur = GuideCur{};
        // Grid and rail have nothing left to focus. The header and search zones keep the focus.
        if (_zone == GuideZone::grid || _zone == GuideZone::rail)
            _zone = GuideZone::gate;
        qDebug().noquote() << "[EpgGuide] index without categories";
        layoutMoved();
        focusMoved();
        return;
    }
    // 7.
    const int n = int(ordered->cats.size());
    int cat = 0;
    if (key) {
        // A category that is gone is replaced by the one at its old position, as far as that
        // exists: position 7 among 5 categories becomes 4.
        cat = ordered->indexOfKey(*key);
        if (cat < 0)
            cat = std::clamp(oldCat, 0, n - 1);
    }
    // 8.
    const QList<GuideRow> rows = ordered->cats.at(cat).rows();
    // 9.
    int row = 0;
    if (channelId) {
        row = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).channel().id == *channelId) {
                row = i;
                break;
            }
        // The channel is gone, so the cursor stays at the same height: row 9 of a list that now
        // has 4 rows becomes 3. Without rows it becomes 0, with no programme.
        if (row < 0)
            row = std::clamp(oldRow, 0, std::max(0, int(rows.size()) - 1));
    }
    // 10.
    _catIdx = cat;
    setRows(rows);
    _railN = cat;
    // 11.
    _cur = GuideCur{row, rows.isEmpty() ? -1 : _progAt(rows.at(row).programmes, _anchorInView())};
    // 12.
    if (_zone == GuideZone::gate)
        _zone = GuideZone::rail;
    // The header may have been entered from the gate, which the new index has removed, so leaving
    // the header has to lead to the rail instead.
    if (_hdrReturn == GuideZone::gate)
        _hdrReturn = GuideZone::rail;
    qDebug().noquote() << "[EpgGuide] index adopted:" << n << "categories," << rows.size() << "rows";
    layoutMoved();
    focusMoved();
    // 13.
    const int curRow = _cur.row;
    // Waits a frame so that the lists have had the chance to take the new rows before they are
    // asked to scroll. The row is fixed now, while the rail position is read when the work runs.
    afterFrame([this, curRow] {
        emit revealRowRequested(curRow);
        emit revealRailRequested(_railN);
    });
}

QStringList EpgGuideScreenState::railLabels() const
{
    QStringList out;
    if (!_index)
        return out;
    const AppLocalizations l = strings();
    out.reserve(_index->cats.size());
    for (const GuideCat& c : _index->cats)
        out.append(catLabel(l, c));
    return out;
}

QVariantList EpgGuideScreenState::railCounts() const
{
    QVariantList out;
    if (!_index)
        return out;
    out.reserve(_index->cats.size());
    for (const GuideCat& c : _index->cats)
        out.append(c.count);
    return out;
}

QVariantList EpgGuideScreenState::rowsView() const
{
    QVariantList out;
    out.reserve(_rows.size());
    for (const GuideRow& r : _rows) {
        QVariantMap m;
        m.insert(QStringLiteral("name"), r.name());
        m.insert(QStringLiteral("logo"), r.channel().logoUrl.value_or(QString()));
        m.insert(QStringLiteral("letter"), logoLetter(r.channel().name));
        out.append(m);
    }
    return out;
}

// ---------------------------------------------------------------- navigation

void EpgGuideScreenState::setZone(GuideZone z)
{
    // An unchanged value sends no signals here and in the setters below. Code that changes several
    // of these fields together writes them directly and calls `focusMoved` once.
    if (z == _zone)
        return;
    _zone = z;
    focusMoved();
}

void EpgGuideScreenState::setCur(GuideCur c)
{
    if (c == _cur)
        return;
    _cur = c;
    focusMoved();
}

void EpgGuideScreenState::setHdr(int h)
{
    if (h == _hdrN)
        return;
    _hdrN = h;
    focusMoved();
}

void EpgGuideScreenState::setRail(int r)
{
    if (r == _railN)
        return;
    _railN = r;
    focusMoved();
}

void EpgGuideScreenState::focusMoved()
{
    emit focusChanged();
    emit detailChanged();
    _noteGarbage(1);
}

void EpgGuideScreenState::_noteGarbage(int weight)
{
    // A move rebinds a row or two; a move of the view rebinds every row.
    // Either way well under what makes the engine collect by itself.
    constexpr int kCollectAt = 8;
    // At or above the limit a collection is waiting already, so further moves only add up. A key
    // that moves the view and the cursor counts 4 + 1: the first gives 5, the second 10, and that
    // one schedules the collection, which sets the count back to 0.
    const bool scheduled = _garbage >= kCollectAt;
    _garbage += weight;
    if (scheduled || _garbage < kCollectAt)
        return;
    // Collected while the render thread draws the frame of the move: after
    // the swap it would stand between that frame and the next key.
    if (!_deps.frames)
        return;
    QPointer<EpgGuideScreenState> self(this);
    _deps.frames->addPostSyncCallback([self](qint64) {
        if (!self || !self->_open)
            return;
        self->_garbage = 0;
        QQmlEngine* engine = self->_keyNode ? qmlEngine(self->_keyNode) : qmlEngine(self.data());
        if (engine)
            engine->collectGarbage();
    });
    _deps.frames->scheduleFrame();
}

qint64 EpgGuideScreenState::_clampToView(qint64 t) const
{
    if (t < _viewStartN)
        return _viewStartN;
    if (t < _viewStartN + _spanMs)
        return t;
    // The view's end does not belong to it, so a later time becomes the last millisecond inside.
    return _viewStartN + _spanMs - 1;
}

int EpgGuideScreenState::_progAt(const EpgSchedule& programmes, qint64 t) const
{
    return guideProgCoveringVisible(programmes, t, _viewStartN, _viewStartN + _spanMs);
}

void EpgGuideScreenState::_moveRow(int target)
{
    if (_rows.isEmpty())
        return;
    const int r = std::clamp(target, 0, int(_rows.size()) - 1);
    if (r == _cur.row)
        return;
    // `_anchorMs` is left as it is, so a run of moves up or down chooses its programmes by the
    // same moment instead of drifting with the start times of the cells passed.
    setCur(GuideCur{r, _progAt(_rows.at(r).programmes, _anchorInView())});
    emit revealRowRequested(r);
}

void EpgGuideScreenState::_moveProg(int dir, bool isDown)
{
    if (_rows.isEmpty())
        return;
    const int row = std::clamp(_cur.row, 0, int(_rows.size()) - 1);
    const EpgSchedule& P = _rows.at(row).programmes;
    const QTimeZone zone = zoneOf();
    int c = guideStepProg(P, _cur.prog, dir);
    while (c >= 0) {
        // The view may be moved from about an hour before now to about twelve hours after it. The
        // limits are taken from the current time, not from when the screen opened.
        const qint64 lo = guideFloor30(_nowN - 3'600'000, zone);
        const qint64 hi = guideFloor30(_nowN + 43'200'000, zone);
        const EpgEntry& p = P.at(c);
        qint64 f = _viewStartN;
        if (!guideProgVisible(p, _viewStartN, _viewStartN + _spanMs)) {
            // A programme out of view is brought in a quarter of the span from the left edge: with
            // a span of 3 hours, 45 minutes before its start, then rounded down and held within
            // the limits. The test for crossed limits is needed because `std::clamp` requires lo
            // <= hi.
            const qint64 l = guideFloor30(guideStartMs(p) - _spanMs / 4, zone);
            f = lo > hi ? lo : std::clamp(l, lo, hi);
        }
        // Tested against the view it would get, since a programme may still lie outside the limits
        // or be hidden under earlier ones. If so, the search goes on in the same direction, and
        // nothing has been moved yet.
        const bool accepted = _usable(p) && _overlapMs(p, f, f + _spanMs) > 0 && !guideProgShadowed(P, c, f, f + _spanMs);
        if (accepted) {
            if (f != _viewStartN) {
                _viewStartN = f;
                layoutMoved();
            }
            // The anchor follows a sideways move, so the next move up or down picks what runs at
            // this programme's start, or at the view's edge if it began earlier.
            _anchorMs = std::max(f, guideStartMs(p));
            setCur(GuideCur{row, c});
            return;
        }
        c = guideStepProg(P, c, dir);
    }
    // Nothing further to the left: a new press goes on to the rail, while a held key stops at the
    // edge.
    if (dir < 0 && isDown)
        _enterRailFromGrid();
}

// Shows the rows of the category under the rail's cursor. The row left behind is remembered by
// category and found again on return, held within the rows there are now; `resetRow` starts at the
// top instead. Coming from the rail, the programme is chosen by the current time, otherwise by the
// anchor. When the category is shown already, nothing happens apart from ending a waiting glide.
void EpgGuideScreenState::_commitCat(bool resetRow)
{
    // 1.
    if (_glideTimer)
        _glideTimer->cancel();
    // 2.
    if (!_index || _index->cats.isEmpty())
        return;
    // 3.
    const int k = std::clamp(_railN, 0, int(_index->cats.size()) - 1);
    if (k == _catIdx)
        return;
    // 4.
    _rowMemo.insert(_catIdx, _cur.row);
    // 5.
    const QList<GuideRow> R = _index->cats.at(k).rows();
    // 6.
    const int r = R.isEmpty() ? 0 : (resetRow ? 0 : std::clamp(_rowMemo.value(k, 0), 0, int(R.size()) - 1));
    // 7.
    const qint64 a = _zone == GuideZone::rail ? _clampToView(_nowN) : _anchorInView();
    _catIdx = k;
    setRows(R);
    _cur = GuideCur{r, R.isEmpty() ? -1 : _progAt(R.at(r).programmes, a)};
    // 8.
    layoutMoved();
    emit rowsReset();
    emit changed();
    focusMoved();
    afterFrame([this] { emit revealRowRequested(_cur.row); });
}

void EpgGuideScreenState::_glideTo(int target)
{
    const int n = _index ? int(_index->cats.size()) : 0;
    if (n == 0)
        return;
    const int k = std::clamp(target, 0, n - 1);
    if (k == _railN)
        return;
    setRail(k);
    emit revealRailRequested(k);
    if (_glideTimer)
        _glideTimer->cancel();
    QPointer<EpgGuideScreenState> self(this);
    // The rail's cursor moves at once, but the rows change only after a pause. Each step restarts
    // the timer, so a held key does not lay out the rows of every category it passes.
    _glideTimer = _deps.timers->start(kGlideMs, false, [self] {
        if (self && self->_open && self->_zone == GuideZone::rail)
            self->_commitCat();
    });
}

void EpgGuideScreenState::_jumpCat(int delta)
{
    if (!_index)
        return;
    const int k = _catIdx + delta;
    // Stops at the first and last category and does not wrap round.
    if (k < 0 || k >= _index->cats.size())
        return;
    setRail(k);
    emit revealRailRequested(k);
    _commitCat(true);
}

void EpgGuideScreenState::_enterGridFromRail()
{
    // A glide may still be waiting, so the rows shown can belong to another category than the
    // cursor's. They are brought in line before a row is chosen.
    _commitCat();
    if (_rows.isEmpty())
        return;
    _anchorMs = _clampToView(_nowN);
    const int r = std::clamp(_cur.row, 0, int(_rows.size()) - 1);
    _cur = GuideCur{r, _progAt(_rows.at(r).programmes, _anchorMs)};
    _zone = GuideZone::grid;
    focusMoved();
    emit revealRowRequested(r);
}

void EpgGuideScreenState::_enterRailFromGrid()
{
    if (_glideTimer)
        _glideTimer->cancel();
    // The rail's cursor goes to the category whose rows are on screen, so both agree when the rail
    // takes the focus.
    _railN = _catIdx;
    emit revealRailRequested(_catIdx);
    _zone = GuideZone::rail;
    focusMoved();
}

void EpgGuideScreenState::_enterHeader(GuideZone from)
{
    // A waiting glide would do nothing once the zone is no longer the rail, and the rows would
    // stay those of an earlier category.
    if (from == GuideZone::rail)
        _commitCat();
    _hdrReturn = from;
    _hdrN = 0;
    _zone = GuideZone::header;
    focusMoved();
}

void EpgGuideScreenState::_leaveHeader()
{
    // Without a usable index there is neither rail nor grid to return to, so the gate gets the
    // focus whatever zone the header was entered from.
    if (!ready())
        setZone(GuideZone::gate);
    else if (_hdrReturn == GuideZone::gate || _hdrReturn == GuideZone::header)
        setZone(GuideZone::rail);
    else
        setZone(_hdrReturn);
}

void EpgGuideScreenState::_jumpToNow()
{
    if (!ready())
        return;
    const qint64 t = _src->nowMs();
    const QTimeZone zone = zoneOf();
    // Takes the time afresh rather than from the last tick, so the view and the choice of
    // programme rest on the same moment.
    _nowN = t;
    _viewStartN = guideClampViewStart(guideFloor30(t, zone), t, zone);
    _anchorMs = t;
    layoutMoved();
    if (!_rows.isEmpty()) {
        const int r = std::clamp(_cur.row, 0, int(_rows.size()) - 1);
        _cur = GuideCur{r, _progAt(_rows.at(r).programmes, _anchorInView())};
        _zone = GuideZone::grid;
        emit revealRowRequested(r);
    }
    focusMoved();
}

QCoro::Task<void> EpgGuideScreenState::_playChannel(Channel channel)
{
    return playRun(QPointer<EpgGuideScreenState>(this), std::move(channel));
}

QCoro::Task<void> EpgGuideScreenState::playRun(QPointer<EpgGuideScreenState> self, Channel channel)
{
    // 1.
    if (!self || !self->_open || self->_opening)
        co_return;
    // 2.
    if (self->_deps.guard) {
        // The check may wait for the user, and the screen can close meanwhile, so the state is
        // tested again before its members are touched.
        auto allowed = self->_deps.guard->ensureAllowed(self, channel.groupTitle, channel.name);
        const bool ok = co_await allowed;
        if (!ok || !self || !self->_open)
            co_return;
    }
    // 3.
    if (!XtreamClient::isValidStreamUrl(channel.streamUrl)) {
        self->_deps.snack(self->strings().streamUnavailable(), QStringLiteral("linkOff"), 2000);
        co_return;
    }
    // 4.
    self->_cancelRunningUpdate();
    // 5.
    self->_opening = true;
    qDebug().noquote() << "[EpgGuide] plays" << channel.id;
    try {
        auto open = self->_src->openPlayer(self, channel);
        co_await open;
    } catch (...) {
        // Left set, the flag would make each later attempt return at the top of this function. The
        // error itself is passed on.
        if (self)
            self->_opening = false;
        throw;
    }
    if (!self)
        co_return;
    self->_opening = false;
    // 6.
    if (!self->_open)
        co_return;
    // Time went on while the player was open. The clock, the view and the progress are brought up
    // to date now instead of at the next tick.
    self->_tickNow();
    self->reclaimFocus();
    // Said once the guide has been drawn again in the player's place.
    self->afterFrame([] { qDebug().noquote() << "[EpgGuide] back from the player"; });
}

// ---------------------------------------------------------------- keys

bool EpgGuideScreenState::onKey(int type, int key, quint32 nativeScanCode)
{
    // 1 is a release and 2 a repeat; other values count as a press.
    const auto t = type == 1 ? TvKeyEvent::Up : type == 2 ? TvKeyEvent::Repeat : TvKeyEvent::Down;
    const auto threadCpuNs = [] { return ProcessClock::nowNs(CLOCK_THREAD_CPUTIME_ID); };
    const qint64 cpu0 = threadCpuNs();
    const bool handled = _onKey(TvKeyEvent::make(t, key, nativeScanCode));
    // Pieces waiting for the keys to pause go into this key's frame, as
    // far as the key's own work (the thread's processor time, which a busy
    // machine does not stretch) left room for them in it.
    constexpr qint64 kKeyShareNs = 3'000'000;
    if (!_pieces.empty() && _piecesArmed) {
        _runPiecesWhile([&] { return threadCpuNs() - cpu0 < kKeyShareNs; });
        // With nothing left to run the idle timer is not needed, and clearing the flag lets the
        // next queued piece arm the queue again.
        if (_pieces.empty()) {
            _piecesArmed = false;
            cancel(_piecesTimer);
        }
    }
    return handled;
}

bool EpgGuideScreenState::key(int qtKey)
{
    // A whole key stroke, press and release. The answer is that of the press.
    const bool handled = onKey(0, qtKey);
    onKey(1, qtKey);
    return handled;
}

// `_onKey` reports arrows as handled even when the zone did nothing with them, so they do not go
// on to whoever would handle them next.
static bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool EpgGuideScreenState::_onKey(const TvKeyEvent& e)
{
    if (!_open)
        return false;
    // 1.
    if (_deps.typing && _deps.typing())
        return false;
    // 2.
    if ((_zone == GuideZone::search || _zone == GuideZone::results) && !_searchEnabled()) {
        // The search can become unavailable while it has the focus. The focus is moved out first,
        // and the key then goes to the zone it landed in.
        _closePanel();
        _leaveHeader();
    }
    // 3.
    if (_zone == GuideZone::search && tvIsOkPress(e))
        return _searchActivateKey(e);
    // 4.
    if (!e.isDown() && !e.isRepeat())
        return false;
    const bool isDown = e.isDown();
    const int key = e.logicalKey;
    bool handled = false;
    // 5.
    switch (_zone) {
    case GuideZone::header: handled = _headerKey(key, e, isDown); break;
    case GuideZone::rail: handled = _railKey(key, e, isDown); break;
    case GuideZone::grid: handled = _gridKey(key, e, isDown); break;
    case GuideZone::gate: handled = _gateKey(key, e, isDown); break;
    case GuideZone::search: handled = _searchZoneKey(key, isDown); break;
    case GuideZone::results: handled = _resultsKey(key, e, isDown); break;
    }
    // 6.
    return handled || isArrow(key);
}

// Takes new presses and not repeats, so holding OK does not play or toggle again and again.
static bool isOk(const TvKeyEvent& e) { return e.isDown() && tvRemoteActivateEvent(e); }

bool EpgGuideScreenState::_headerKey(int key, const TvKeyEvent& e, bool isDown)
{
    // The header can have fewer items than when the focus got there, for instance once the update
    // chip goes away.
    if (_hdrN > _hdrMax())
        setHdr(_hdrMax());
    // The header's row runs left to right in every language (Back first).
    const int step = DpadHorizontal::step(key, Qt::LeftToRight);
    if (step < 0) {
        setHdr(std::max(_hdrN - 1, 0));
        return true;
    }
    if (step > 0) {
        setHdr(std::min(_hdrN + 1, _hdrMax()));
        return true;
    }
    if (key == Qt::Key_Down) {
        if (isDown) {
            if (_searchEnabled())
                _enterSearch(GuideZone::header);
            else
                _leaveHeader();
        }
        return true;
    }
    if (key == Qt::Key_Up)
        return true;
    if (isOk(e)) {
        if (_hdrN == 0)
            _leaveGuide();
        else if (_hdrN == 1)
            _jumpToNow();
        else
            _toggleUpdate();
        return true;
    }
    return false;
}

bool EpgGuideScreenState::_railKey(int key, const TvKeyEvent& e, bool isDown)
{
    switch (key) {
    case Qt::Key_Up:
        // A held Up stops at the first category; leaving the rail takes a new press. The grid does
        // the same at its first row.
        if (_railN > 0)
            _glideTo(_railN - 1);
        else if (isDown)
            _enterUpward(GuideZone::rail);
        return true;
    case Qt::Key_Down: _glideTo(_railN + 1); return true;
    case Qt::Key_Right:
        if (isDown)
            _enterGridFromRail();
        return true;
    case Qt::Key_Left: return true;
    case Qt::Key_PageDown:
    case Qt::Key_ChannelUp: _glideTo(_railN + 8); return true;
    case Qt::Key_PageUp:
    case Qt::Key_ChannelDown: _glideTo(_railN - 8); return true;
    case Qt::Key_Home: _glideTo(0); return true;
    // Larger than any count of categories, and `_glideTo` cuts it down to the last one, just as it
    // cuts the steps of 8.
    case Qt::Key_End: _glideTo(1'073'741'824); return true;
    default: break;
    }
    if (isOk(e)) {
        _enterGridFromRail();
        return true;
    }
    return false;
}

bool EpgGuideScreenState::_gridKey(int key, const TvKeyEvent& e, bool isDown)
{
    if (_rows.isEmpty())
        return false;
    switch (key) {
    case Qt::Key_Down: _moveRow(_cur.row + 1); return true;
    case Qt::Key_Up:
        if (_cur.row > 0)
            _moveRow(_cur.row - 1);
        else if (isDown)
            _enterUpward(GuideZone::grid);
        return true;
    case Qt::Key_Right: _moveProg(+1, isDown); return true;
    case Qt::Key_Left: _moveProg(-1, isDown); return true;
    case Qt::Key_PageDown:
    case Qt::Key_ChannelUp: _jumpCat(+1); return true;
    case Qt::Key_PageUp:
    case Qt::Key_ChannelDown: _jumpCat(-1); return true;
    case Qt::Key_Home: _moveRow(0); return true;
    case Qt::Key_End: _moveRow(int(_rows.size()) - 1); return true;
    default: break;
    }
    if (isOk(e)) {
        const int r = std::clamp(_cur.row, 0, int(_rows.size()) - 1);
        auto task = _playChannel(_rows.at(r).channel());
        QCoro::connect(std::move(task), this, []() {});
        return true;
    }
    return false;
}

bool EpgGuideScreenState::_gateKey(int key, const TvKeyEvent& e, bool isDown)
{
    switch (key) {
    case Qt::Key_Up:
        if (isDown)
            _enterUpward(GuideZone::gate);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: return true;
    default: break;
    }
    if (isOk(e)) {
        const GuideGate g = _gate();
        // These are the gates to which `guideGateFace` gives a button. On the others OK is taken
        // but does nothing.
        if (g == GuideGate::failed || g == GuideGate::expired || (g == GuideGate::noData && _noSource))
            _retryEpg();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- touch

void EpgGuideScreenState::tapRail(int index)
{
    _endEditing();
    if (!ready() || index < 0 || index >= _index->cats.size())
        return;
    _railN = index;
    _enterGridFromRail();
}

void EpgGuideScreenState::tapCell(int row, int prog)
{
    _endEditing();
    if (!ready() || row < 0 || row >= _rows.size())
        return;
    // The first tap on a cell moves the focus there, and a tap on the focused cell plays its
    // channel.
    if (_zone == GuideZone::grid && _cur == GuideCur{row, prog}) {
        auto task = _playChannel(_rows.at(row).channel());
        QCoro::connect(std::move(task), this, []() {});
        return;
    }
    if (_glideTimer)
        _glideTimer->cancel();
    // A glide cancelled just above may have left the rail's cursor on another category than the
    // one whose row was tapped.
    _railN = _catIdx;
    const EpgSchedule& P = _rows.at(row).programmes;
    if (prog >= 0 && prog < P.size())
        _anchorMs = std::max(guideStartMs(P.at(prog)), _viewStartN);
    _cur = GuideCur{row, prog};
    _zone = GuideZone::grid;
    focusMoved();
}

void EpgGuideScreenState::tapChannel(int row)
{
    _endEditing();
    if (!ready() || row < 0 || row >= _rows.size())
        return;
    // Here the row alone decides: with the focus on any programme of this channel, the tap plays
    // it.
    if (_zone == GuideZone::grid && row == _cur.row) {
        auto task = _playChannel(_rows.at(row).channel());
        QCoro::connect(std::move(task), this, []() {});
        return;
    }
    tapCell(row, _progAt(_rows.at(row).programmes, _anchorInView()));
}

double EpgGuideScreenState::rowRevealTarget(int row, double offset, double viewport, double maxOffset)
{
    double target = -1;
    // Keeps one row of margin above and below. With 6 rows in the viewport at offset 0, row 4 ends
    // with its margin at exactly 6 and nothing moves (-1); row 5 reaches 7, so the list scrolls by
    // one row.
    if (row * kRowHeight - kRowHeight < offset)
        target = row * kRowHeight - kRowHeight;
    else if (row * kRowHeight + 2 * kRowHeight > offset + viewport)
        target = row * kRowHeight + 2 * kRowHeight - viewport;
    else
        return -1;
    target = std::clamp(target, 0.0, std::max(0.0, maxOffset));
    // At the ends of the list the clamp can lead back to the present offset, which also counts as
    // nothing to do.
    return target == offset ? -1 : target;
}

double EpgGuideScreenState::railRevealTarget(int index, double viewport, double maxOffset)
{
    // Puts the middle of the item at the middle of the viewport, as far as the ends of the rail
    // allow.
    return std::clamp(index * kRailItemHeight - viewport / 2 + kRailItemHeight / 2, 0.0, std::max(0.0, maxOffset));
}

// ---------------------------------------------------------------- grid view

void EpgGuideScreenState::layoutMoved()
{
    ++_layoutRevision;
    emit rowsChanged();
    // Weighs as much as four moves of the focus, so two moves of the view are enough to reach the
    // limit in `_noteGarbage`.
    _noteGarbage(4);
}

void EpgGuideScreenState::setGridWidth(double w)
{
    if (w == _gridWidth)
        return;
    _gridWidth = w;
    // The span depends on the width: from 708 px (148 for the channels and 560 for the programmes)
    // it is 3 hours, below that 2. The cursor is left alone.
    _spanMs = guideSpanFor(w);
    layoutMoved();
}

void EpgGuideScreenState::setRows(QList<GuideRow> rows)
{
    _rows = std::move(rows);
    emit rowListChanged();
}

QList<GuideCellView> EpgGuideScreenState::cellViews(int row) const { return _cellViewsIn(row, _viewStartN, _spanMs); }

QList<GuideCellView> EpgGuideScreenState::cellViewsAround(int row) const
{
    // Covers one span before the view, the view, and one span after it. Each `x` counts from the
    // start of this wider range, so a cell in view lies one span's width further right than in
    // `cellViews`.
    return _cellViewsIn(row, _viewStartN - _spanMs, 3 * _spanMs);
}

QList<GuideCellView> EpgGuideScreenState::_cellViewsIn(int row, qint64 from, qint64 span) const
{
    QList<GuideCellView> out;
    if (row < 0 || row >= _rows.size())
        return out;
    const EpgSchedule& P = _rows.at(row).programmes;
    const QTimeZone zone = zoneOf();
    const QList<GuideCell> cells = guideRowLayout(P, from, span, pxPerMs(), _nowN);
    out.reserve(cells.size());
    for (const GuideCell& c : cells) {
        const EpgEntry& p = P.at(c.prog);
        QString start;
        if (c.showStart) {
            const qint64 at = guideStartMs(p);
            // Formatted times are kept by instant, as rows share many start times and each layout
            // asks for them again. At 4096 entries the whole cache is emptied before the insert,
            // which keeps its size bounded without tracking which entries are old.
            auto it = _startLabels.constFind(at);
            if (it == _startLabels.cend()) {
                if (_startLabels.size() >= 4096)
                    _startLabels.clear();
                it = _startLabels.insert(at, guideHm(at, zone));
            }
            start = *it;
        }
        out.append(GuideCellView{c, c.showTitle ? p.title : QString(), start});
    }
    return out;
}

void EpgGuideScreenState::queueAfterFrame(QObject* owner, std::function<void()> work)
{
    // One piece per owner: newer work replaces the waiting work and keeps its place in the queue,
    // so an owner that queues often does not push the others back.
    for (Piece& p : _pieces)
        if (p.owner == owner) {
            p.work = std::move(work);
            return;
        }
    _pieces.push_back(Piece{owner, std::move(work)});
    _armPieces();
}

void EpgGuideScreenState::_armPieces()
{
    if (_piecesArmed || !_deps.frames)
        return;
    _piecesArmed = true;
    // After the next frame, and then only once no key has come for a short
    // while: a held key takes them along instead (see onKey), so that what
    // they change is drawn in the key's frame rather than in a frame of
    // their own that the key's frame would wait for.
    QPointer<EpgGuideScreenState> self(this);
    _deps.frames->addPostFrameCallback([self](qint64) {
        if (!self)
            return;
        // With no idle time set, the pieces run right after the frame and do not wait for a pause
        // in the keys.
        if (self->_deps.piecesIdleMs <= 0) {
            self->_runPieces();
            return;
        }
        cancel(self->_piecesTimer);
        self->_piecesTimer = self->_deps.timers->start(self->_deps.piecesIdleMs, false, [self] {
            if (self)
                self->_runPieces();
        });
    });
}

void EpgGuideScreenState::_runPieces()
{
    // Cleared first, since `_armPieces` does nothing while it is set and the rest of the queue has
    // to be armed again below.
    _piecesArmed = false;
    // A handful of rows' worth at a time: well inside a frame on a slow box.
    constexpr int kPerTurn = 4;
    _runPiecesWhile([n = 0]() mutable { return n++ < kPerTurn; });
    if (!_pieces.empty()) {
        _armPieces();
        // `_armPieces` hangs itself on the next frame but does not ask for one. On a still screen
        // the rest would wait until something else was drawn.
        _deps.frames->scheduleFrame();
    }
}

void EpgGuideScreenState::_runPiecesWhile(const std::function<bool()>& more)
{
    while (!_pieces.empty() && more()) {
        // Taken off the queue before it runs, so work that queues again for the same owner adds a
        // new piece. A piece whose owner is gone, or that comes up after closing, is dropped.
        Piece p = std::move(_pieces.front());
        _pieces.pop_front();
        if (p.owner && _open)
            p.work();
    }
}

QVariantList EpgGuideScreenState::cellsOf(int row) const
{
    QVariantList out;
    for (const GuideCellView& v : cellViews(row)) {
        QVariantMap m;
        m.insert(QStringLiteral("prog"), v.cell.prog);
        m.insert(QStringLiteral("x"), v.cell.x);
        m.insert(QStringLiteral("width"), v.cell.width);
        m.insert(QStringLiteral("title"), v.title);
        m.insert(QStringLiteral("start"), v.start);
        m.insert(QStringLiteral("airing"), v.cell.airing);
        m.insert(QStringLiteral("past"), v.cell.past);
        m.insert(QStringLiteral("progress"), v.cell.progress);
        out.append(m);
    }
    return out;
}

bool EpgGuideScreenState::calm() const
{
    // Decided at the first call and kept from then on, so the look does not change while the
    // screen is open.
    if (!_calm)
        _calm = _deps.calmUi ? *_deps.calmUi : DevicePerformance::instance().calmUi();
    return *_calm;
}

QVariantList EpgGuideScreenState::guideGlowRings(double blur, double opacity)
{
    // Rings of 3 px from the edge out to the blur, fading as a soft shadow
    // does: strongest at the edge, nothing left at the blur's end.
    QVariantList out;
    const double w = 3;
    // A blur of 10 gives 4 rings, at 3, 6, 9 and 12 px. Their middles lie at 0.125 to 0.875 of the
    // way out, so the squared fade runs from about 0.77 of the opacity down to about 0.02.
    const int n = std::max(1, int(std::ceil(blur / w)));
    for (int k = 0; k < n; ++k) {
        const double mid = (k + 0.5) / n;
        QVariantMap m;
        m.insert(QStringLiteral("outset"), (k + 1) * w);
        m.insert(QStringLiteral("width"), w);
        m.insert(QStringLiteral("opacity"), opacity * (1 - mid) * (1 - mid));
        out.append(m);
    }
    return out;
}

QVariantList EpgGuideScreenState::axisTicks() const
{
    QVariantList out;
    const QTimeZone zone = zoneOf();
    const AppLocalizations l = strings();
    const double scale = pxPerMs();
    // One tick for each half hour, without one at the view's end: a span of 3 hours gives 6, the
    // last at 2 h 30.
    for (qint64 o = 0; o < _spanMs; o += 1'800'000) {
        const qint64 t = _viewStartN + o;
        QString label = guideHm(t, zone);
        // The day is named at the left edge and at midnight, where it changes. A day before today
        // takes the date form, as do those after tomorrow.
        if (o == 0 || label == QLatin1String("00:00")) {
            const int day = guideDayOffset(t, _nowN, zone);
            const QString d = day == 0   ? l.guideToday()
                              : day == 1 ? l.guideTomorrow()
                                         : l.mediumDate(QDateTime::fromMSecsSinceEpoch(t, zone).date());
            label = d + QStringLiteral("  ") + label;
        }
        QVariantMap m;
        m.insert(QStringLiteral("x"), double(o) * scale);
        m.insert(QStringLiteral("label"), label);
        out.append(m);
    }
    return out;
}

double EpgGuideScreenState::nowLineX() const
{
    // -1 means no line. The view's last instant is excluded, as in `_clampToView`.
    if (_nowN < _viewStartN || _nowN >= _viewStartN + _spanMs)
        return -1;
    return double(_nowN - _viewStartN) * pxPerMs();
}

QString EpgGuideScreenState::categoryLabel() const
{
    if (!_index || _index->cats.isEmpty())
        return {};
    const int k = std::clamp(_catIdx, 0, int(_index->cats.size()) - 1);
    return catLabel(strings(), _index->cats.at(k));
}

const EpgEntry* EpgGuideScreenState::focusedProgramme() const
{
    if (!_index || _cur.row < 0 || _cur.row >= _rows.size())
        return nullptr;
    const EpgSchedule& P = _rows.at(_cur.row).programmes;
    // Points into the current rows, so it holds only until `setRows` replaces them and is not to
    // be kept.
    return _cur.prog >= 0 && _cur.prog < P.size() ? &P.at(_cur.prog) : nullptr;
}

bool EpgGuideScreenState::detailShown() const { return _index && _cur.row >= 0 && _cur.row < _rows.size(); }

bool EpgGuideScreenState::detailAiring() const
{
    const EpgEntry* p = focusedProgramme();
    return p && guideStartMs(*p) <= _nowN && _nowN < guideStopMs(*p);
}

double EpgGuideScreenState::detailProgress() const
{
    const EpgEntry* p = focusedProgramme();
    // At least 0.02, so a programme that has just begun, or not yet, still shows a sliver of the
    // bar. Without a programme it is 0.
    return p ? std::clamp(guideElapsedFraction(*p, _nowN), 0.02, 1.0) : 0.0;
}

QString EpgGuideScreenState::detailLine() const
{
    if (!detailShown())
        return {};
    // Either name may be written in the other direction: each keeps its
    // place, and the line reads in the interface's direction.
    return bidi::directed(bidi::isolated(_rows.at(_cur.row).name()) + QStringLiteral("  \u00B7  ") + bidi::isolated(categoryLabel()),
                          _dir == Qt::RightToLeft);
}

QString EpgGuideScreenState::detailDescription() const
{
    const EpgEntry* p = focusedProgramme();
    if (p && p->description && !p->description->isEmpty())
        return *p->description;
    return strings().programInfoUnavailable();
}

QString EpgGuideScreenState::logoLetter(const QString& name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane, such as an emoji, takes two code units, and cutting
    // between them would leave half a character.
    const qsizetype n = t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1;
    return t.left(n).toUpper();
}

void EpgGuideScreenState::wheelTime(int angleDelta)
{
    if (!ready() || angleDelta == 0)
        return;
    // Turning the wheel up goes back in time. At the end of the range the clamp gives the same
    // start again, and nothing is redrawn.
    const qint64 step = angleDelta > 0 ? -guidenav::kStepMs : guidenav::kStepMs;
    const qint64 next = guideClampViewStart(_viewStartN + step, _nowN, zoneOf());
    if (next == _viewStartN)
        return;
    _viewStartN = next;
    // The row stays, and the programme is chosen anew for the moved view. `_anchorMs` itself is
    // not changed by scrolling.
    if (!_rows.isEmpty() && _cur.row < _rows.size())
        _cur.prog = _progAt(_rows.at(_cur.row).programmes, _anchorInView());
    layoutMoved();
    focusMoved();
}

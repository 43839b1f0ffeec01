/*
 * Runs the series page behind its view: it loads the series, tracks the selected season and the
 * focused zone, and starts playback. start() settles the sources, connects the signals and begins
 * loading; the series and provider are fixed from then on. loadRun fetches and applies an answer,
 * then refreshRun finds the resume target and progressRun reads the positions of the selected
 * season. The member coroutines hold a QPointer and test it before touching the state after a
 * wait, because the page can close meanwhile. A refresh generation lets the newest progress read
 * win.
 */
#include "screens/series_detail_screen.h"

#include "l10n/app_localizations.h"
#include "navigation/route_of_item.h"
#include "providers/app_provider.h"
#include "screens/player_route.h"
#include "services/image_caches.h"
#include "services/live_engine_router.h"
#include "services/parental_service.h"
#include "services/storage_service.h"
#include "models/text_sanitizer.h"
#include "services/display_title.h"
#include "services/xtream_client.h"
#include "utils/app_snackbar.h"
#include "utils/dpad_direction.h"
#include "utils/frame_scheduler.h"
#include "utils/page_transitions.h"

#include <QDebug>
#include <QQuickItem>

#include <algorithm>
#include <typeinfo>

using namespace series_detail;

namespace {
// Both values are read before the task is handed back, since a QCoro task starts running at once
// and nothing here waits; the raw pointer therefore need not outlive the call. Without storage
// both values stay empty.
QCoro::Task<SeriesStoredProgress> readStored(StorageService* storage, QString id)
{
    SeriesStoredProgress p;
    if (storage) {
        p.position = storage->getVodPosition(id);
        p.duration = storage->getVodDuration(id);
    }
    co_return p;
}

QCoro::Task<void> openStandardPlayer(QObject* context, Channel channel)
{
    auto opening = LiveEngineRouter::open(context, channel, PlayerRoute::standardOpener(&Navigator::root()));
    co_await opening;
}

// The items of the selected season, by key.
QList<SeriesEpisode> episodesOf(const SeriesSeasons& seasons, const QString& key)
{
    // Returning a copy lets progressRun keep iterating after a reload has replaced _info. An
    // unknown key gives an empty list.
    for (const auto& s : seasons)
        if (s.first == key)
            return s.second;
    return {};
}
} // namespace

SeriesDetailSources SeriesDetailSources::fromApp(AppProvider* provider)
{
    SeriesDetailSources s;
    // The callbacks outlive this call and may run after the provider is gone, so they hold a
    // QPointer: without a provider there is no record, nothing is a favourite and toggling does
    // nothing.
    QPointer<AppProvider> app(provider);
    s.record = [app]() -> std::optional<AuthStatus> { return app ? app->deviceRecord() : std::nullopt; };
    s.storage = &StorageService::instance();
    s.adoptByIdentity = [](Channel episode) { return StorageService::instance().adoptByIdentity(std::move(episode)); };
    s.guard = &ParentalGuard::instance();
    s.frames = &FrameScheduler::instance();
    s.isFavorite = [app](const Channel& c) { return app && app->isFavorite(c); };
    s.toggleFavorite = [app](Channel c, FavExtras x) -> QCoro::Task<void> {
        // The caller awaits the result, so a finished task is returned instead of nothing. The
        // inner lambda captures nothing, so its coroutine does not depend on the temporary lambda
        // object.
        if (!app)
            return []() -> QCoro::Task<void> { co_return; }();
        return app->toggleFavorite(std::move(c), std::move(x));
    };
    s.enrichFavorite = [app](const QString& url, const FavExtras& x, const Channel& c) {
        if (app)
            app->enrichFavoriteIdentity(url, x, c);
    };
    s.favoritesNotifier = provider;
    s.openPlayer = openStandardPlayer;
    s.snack = [](QString text) { showOlvoSnack(text, std::nullopt, 2000, QStringLiteral("info")); };
    return s;
}

Route* SeriesDetailScreen::route(const Channel& series)
{
    return new Route(viewUrl(), {{QStringLiteral("series"), series.toJson().toVariantMap()}},
                     PageTransitions::fadeSlideRoute());
}

QUrl SeriesDetailScreen::viewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/SeriesDetailScreen.qml")); }

// ---------------------------------------------------------------- life

SeriesDetailScreenState::SeriesDetailScreenState(QObject* parent) : QObject(parent) {}

SeriesDetailScreenState::~SeriesDetailScreenState() { dispose(); }

// Accepted only before start(), because the guard check and the load read _series from then on. A
// map that does not parse gives an empty Channel, whose empty id stops loadRun before any request.
void SeriesDetailScreenState::setSeriesMap(const QVariantMap& map)
{
    if (_started)
        return;
    if (auto c = Channel::fromJson(QJsonObject::fromVariantMap(map)))
        _series = *c;
    else
        _series = Channel{};
    emit changed();
}

QVariantMap SeriesDetailScreenState::seriesMap() const { return _series.toJson().toVariantMap(); }

void SeriesDetailScreenState::setProvider(QObject* p)
{
    if (_started)
        return;
    _provider = p;
    emit changed();
}

QObject* SeriesDetailScreenState::provider() const { return _provider.data(); }

void SeriesDetailScreenState::start()
{
    if (_started)
        return;
    _started = true;
    if (!_sourcesSet)
        _src = SeriesDetailSources::fromApp(qobject_cast<AppProvider*>(_provider.data()));
    if (!_src.frames)
        _src.frames = &FrameScheduler::instance();
    if (!_src.readProgress) {
        // Held weakly, since the callback is kept and can run on a much later refresh.
        QPointer<StorageService> storage(_src.storage);
        _src.readProgress = [storage](QString id) { return readStored(storage.data(), std::move(id)); };
    }
    // Has to be set before reload(), which returns at once on an unmounted state.
    _mounted = true;
    if (_src.guard) {
        // The epoch at opening is the reference for _onGuardRelock. The relock signal is connected
        // just for a protected series, so it does not close an unprotected page.
        _lockEpochAtOpen = _src.guard->lockEpoch();
        _protected = _src.guard->isProtected(_series.groupTitle, _series.name);
        if (_protected)
            _connections.push_back(connect(_src.guard, &ParentalGuard::revisionChanged, this,
                                           &SeriesDetailScreenState::_onGuardRelock));
    }
    if (_src.storage)
        _connections.push_back(connect(_src.storage, &StorageService::revisionChanged, this,
                                       [this](int) { _onStorageRevision(); }));
    if (auto* app = qobject_cast<AppProvider*>(_src.favoritesNotifier))
        _connections.push_back(connect(app, &AppProvider::changed, this, [this](const QString&) { rebuild(); }));
    _creds = extractCreds(_src.record ? _src.record() : std::nullopt);
    reload();
}

void SeriesDetailScreenState::dispose()
{
    // Clearing _mounted makes a second call, such as the one from the destructor, return at once,
    // and tells a coroutine that resumes later that the page is closed.
    if (!_mounted)
        return;
    _mounted = false;
    for (auto& c : _connections)
        disconnect(c);
    _connections.clear();
}

AppLocalizations SeriesDetailScreenState::strings() const
{
    // A fixed language code wins, then the provider's language, then English.
    if (!_src.languageCode.isEmpty())
        return AppLocalizations::forLanguageCode(_src.languageCode);
    if (auto* app = qobject_cast<AppProvider*>(_provider.data()))
        return app->strings();
    return AppLocalizations::forLanguageCode(QStringLiteral("en"));
}

void SeriesDetailScreenState::rebuild() { emit changed(); }

// ---------------------------------------------------------------- load

void SeriesDetailScreenState::reload()
{
    if (!_mounted)
        return;
    auto task = loadRun(QPointer<SeriesDetailScreenState>(this));
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> SeriesDetailScreenState::_load() { return loadRun(QPointer<SeriesDetailScreenState>(this)); }

// Sets the state before rebuild(), because the view may read errorText() as soon as changed
// arrives. For LoadError::failure the caller must have set _errorClass first.
void SeriesDetailScreenState::endWithError(LoadError error)
{
    _loadError = error;
    _loading = false;
    rebuild();
}

QCoro::Task<void> SeriesDetailScreenState::loadRun(QPointer<SeriesDetailScreenState> self)
{
    if (!self || !self->_mounted)
        co_return;
    ++self->_loads;
    // 1.
    self->_loading = true;
    self->_loadError.reset();
    self->rebuild();
    // 2.
    if (self->_creds.baseUrl.isEmpty()) {
        // Ends before the network is touched, as does the empty series id below; _loading is
        // cleared too, so the error can be shown and OK can retry.
        self->endWithError(LoadError::noCredentials);
        co_return;
    }
    if (self->_series.id.isEmpty()) {
        self->endWithError(LoadError::loadFailed);
        co_return;
    }
    try {
        // 3.
        const XtreamCredentials c = self->_creds;
        // c is a local copy that stays in the coroutine frame across the wait. The page may have
        // been closed or deleted meanwhile, hence the test right after it.
        auto asking = XtreamClient::getSeriesInfo(c.baseUrl, c.username, c.password, self->_series.id, self->_src.http);
        const std::optional<QJsonObject> answer = co_await asking;
        if (!self || !self->_mounted)
            co_return;
        // 4.
        if (!answer) {
            self->endWithError(LoadError::loadFailed);
            co_return;
        }
        // 5.-9.
        self->applyAnswer(*answer);
        // applyAnswer reports an answer without episodes through _loadError; there is then no
        // season to find a resume target or progress for.
        if (self->_loadError)
            co_return;
        auto refreshing = refreshRun(self);
        co_await refreshing;
    } catch (const std::exception& e) {
        // Logs the type name alone, not the exception's message. self is tested again because the
        // exception can surface after the page has gone.
        qDebug().noquote() << QStringLiteral("series_detail.load failed: ") + QString::fromLatin1(typeid(e).name());
        if (self && self->_mounted) {
            self->_errorClass = user_error_map::classifyException(e);
            self->endWithError(LoadError::failure);
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("series_detail.load failed: unknown");
        if (self && self->_mounted) {
            self->_errorClass = UserMsg::generic;
            self->endWithError(LoadError::failure);
        }
    }
}

void SeriesDetailScreenState::applyAnswer(const QJsonObject& answer)
{
    const AppLocalizations l = strings();
    SeriesInfo info = readAnswer(answer, l.episodeWord(), _series.logoUrl);
    // 6.
    if (_mounted && _src.isFavorite && _src.isFavorite(_series) && _src.enrichFavorite) {
        // Passes year and tmdb on to an existing favourite before the season check, so an answer
        // without episodes still supplies them. Errors are swallowed so that they cannot keep the
        // page from showing.
        try {
            _src.enrichFavorite(_series.streamUrl, favExtras(info.year, info.tmdb), _series);
        } catch (...) {
        }
    }
    // 8.
    if (info.seasons.isEmpty()) {
        // Only the plot survives, so no facts or seasons of an earlier load stay on the page.
        _info = SeriesInfo{};
        _info.plot = info.plot;
        endWithError(LoadError::noEpisodes);
        return;
    }
    // 9.
    _info = std::move(info);
    // Selection, focus indexes and progress are reset together, as the old ones refer to the list
    // just replaced. first() is valid because the empty case returned above.
    _selected = _info.seasons.first().first;
    _seasonIndex = 0;
    _episodeIndex = 0;
    _progress.clear();
    _loading = false;
    _loadError.reset();
    qDebug().noquote() << QStringLiteral("[SeriesDetail] shows %1 seasons").arg(_info.seasons.size());
    rebuild();
    emit episodesChanged();
}

// ---------------------------------------------------------------- resume and progress

QCoro::Task<void> SeriesDetailScreenState::_loadResumeAndProgress() { return refreshRun(QPointer<SeriesDetailScreenState>(this)); }

QCoro::Task<void> SeriesDetailScreenState::_loadSeasonProgress()
{
    // The new generation ends a progress read still running for the season left behind.
    const int gen = ++_refreshGen;
    return progressRun(QPointer<SeriesDetailScreenState>(this), gen);
}

void SeriesDetailScreenState::startRefresh()
{
    auto task = refreshRun(QPointer<SeriesDetailScreenState>(this));
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> SeriesDetailScreenState::refreshRun(QPointer<SeriesDetailScreenState> self)
{
    if (!self || !self->_mounted)
        co_return;
    // Taking a new number outdates each progress run started earlier. If run 4 is waiting when run
    // 5 starts, it finds gen 4 against _refreshGen 5 on resuming and leaves without storing
    // anything.
    const int gen = ++self->_refreshGen;
    const QList<Channel> list = self->_src.storage ? self->_src.storage->getContinueWatching() : QList<Channel>();
    SeriesResume resume = resumeTarget(list, self->_info.seasons, self->_series.name, self->_series.logoUrl);
    // The resume target is read at once; the progress behind it is read
    // entry by entry and stored only by the refresh started last.
    self->_resumeSeason = resume.seasonKey;
    self->_resumeEpisode = resume.episode;
    self->_entryForEpisode = std::move(resume.entryForEpisode);
    self->rebuild();
    auto progress = progressRun(self, gen);
    co_await progress;
}

QCoro::Task<void> SeriesDetailScreenState::progressRun(QPointer<SeriesDetailScreenState> self, int gen)
{
    if (!self || !self->_mounted)
        co_return;
    // Copies, not references: a season change, refresh or reload can replace the members while the
    // loop is waiting.
    const QList<SeriesEpisode> episodes = episodesOf(self->_info.seasons, self->_selected);
    const QHash<QString, QString> entries = self->_entryForEpisode;
    auto read = self->_src.readProgress;
    QHash<QString, double> built;
    for (const SeriesEpisode& e : episodes) {
        auto first = read(QStringLiteral("ep_") + e.id);
        SeriesStoredProgress stored = co_await first;
        if (!self || !self->_mounted || gen != self->_refreshGen)
            co_return;
        // No position under the episode's own id: try the continue-watching entry that
        // resumeTarget matched by numbers, which may be stored under a different id.
        if (!stored.position) {
            if (auto it = entries.constFind(e.id); it != entries.cend()) {
                auto second = read(*it);
                stored = co_await second;
                if (!self || !self->_mounted || gen != self->_refreshGen)
                    co_return;
            }
        }
        // An episode without usable progress gets no entry, and episodeRows shows it as 0.0.
        if (const auto p = progressOf(stored))
            built.insert(e.id, *p);
    }
    // Replaced in one step after the last read, so the view never sees a half-filled season.
    self->_progress = std::move(built);
    self->rebuild();
    emit self->episodesChanged();
}

void SeriesDetailScreenState::_onStorageRevision()
{
    // While a load is running or after it failed there is nothing to refresh; a load that succeeds
    // runs its own refresh.
    if (_mounted && !_loading && !_info.seasons.isEmpty())
        startRefresh();
}

void SeriesDetailScreenState::_onGuardRelock()
{
    if (!_mounted || !_src.guard)
        return;
    // Reacts only when the epoch has changed since opening and the guard is restricting at this
    // moment.
    if (_src.guard->lockEpoch() == _lockEpochAtOpen || !_src.guard->restricting())
        return;
    // Closes at once if this page is the navigator's current route. Otherwise the flag waits for
    // playRun, which closes the page after the player returns.
    if (_route && _route->isActive() && _route->navigator() && _route->navigator()->current() == _route.data())
        _close();
    else
        _closeWhenBack = true; // the player is above: leave when it closes
}

// ---------------------------------------------------------------- actions

void SeriesDetailScreenState::startPlay(const SeriesEpisode& episode, const QString& key)
{
    auto task = playRun(QPointer<SeriesDetailScreenState>(this), episode, key);
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> SeriesDetailScreenState::_playEpisode(SeriesEpisode episode, QString seasonKey)
{
    return playRun(QPointer<SeriesDetailScreenState>(this), std::move(episode), std::move(seasonKey));
}

// Order matters: permission first, then the checks that can end in a message, then the adoption,
// and the player last. The episode and key are taken by value, because the selection can change
// during the waits.
QCoro::Task<void> SeriesDetailScreenState::playRun(QPointer<SeriesDetailScreenState> self, SeriesEpisode episode,
                                                   QString key)
{
    if (!self || !self->_mounted)
        co_return;
    // 1.
    if (self->_src.guard) {
        auto allowed = self->_src.guard->ensureAllowed(self.data(), self->_series.groupTitle, self->_series.name);
        const bool ok = co_await allowed;
        if (!ok || !self || !self->_mounted)
            co_return;
    }
    const AppLocalizations l = self->strings();
    // 2.
    if (episode.id.isEmpty()) {
        if (self->_src.snack)
            self->_src.snack(l.episodeUnavailable());
        co_return;
    }
    // 3.
    const QString url = episodeUrl(self->_creds, episode);
    if (!XtreamClient::isValidStreamUrl(url)) {
        if (self->_src.snack)
            self->_src.snack(l.streamInvalid());
        co_return;
    }
    // 4.
    const Channel channel = episodeChannel(self->_series, episode, key, url);
    // 5.
    if (self->_src.adoptByIdentity) {
        // Awaited before the player opens, so that the adoption has finished by the time playback
        // of this channel begins.
        auto adopting = self->_src.adoptByIdentity(channel);
        co_await adopting;
        if (!self || !self->_mounted)
            co_return;
    }
    // 6.
    qDebug().noquote() << QStringLiteral("[SeriesDetail] plays ") + channel.id;
    emit self->playStarted(channel.name);
    if (self->_src.openPlayer) {
        auto playing = self->_src.openPlayer(self.data(), channel);
        co_await playing;
    }
    if (!self || !self->_mounted)
        co_return;
    qDebug().noquote() << QStringLiteral("[SeriesDetail] back from the player");
    // A relock while the player was on top left this flag; closing now takes the place of the
    // refresh.
    if (self->_closeWhenBack) {
        self->_close();
        co_return;
    }
    // Playback may have moved the stored position and the continue-watching order, so target and
    // progress are read again.
    auto refreshing = refreshRun(self);
    co_await refreshing;
}

void SeriesDetailScreenState::_resumeOrPlay()
{
    // The resume target may lie in another season than the selected one, so its own key goes
    // along, not _selected.
    if (_resumeSeason && _resumeEpisode) {
        startPlay(*_resumeEpisode, *_resumeSeason);
        return;
    }
    const auto eps = selectedEpisodes();
    if (!eps.isEmpty())
        startPlay(eps.first(), _selected);
}

void SeriesDetailScreenState::_playFromStart()
{
    const auto eps = selectedEpisodes();
    if (!eps.isEmpty())
        startPlay(eps.first(), _selected);
}

QCoro::Task<void> SeriesDetailScreenState::toggleRun(QPointer<SeriesDetailScreenState> self)
{
    if (!self || !self->_src.toggleFavorite)
        co_return;
    auto toggling = self->_src.toggleFavorite(self->_series, favExtras(self->_info.year, self->_info.tmdb));
    co_await toggling;
    if (self && self->_mounted)
        self->rebuild();
}

void SeriesDetailScreenState::_toggleFav()
{
    auto task = toggleRun(QPointer<SeriesDetailScreenState>(this));
    QCoro::connect(std::move(task), this, []() {});
}

void SeriesDetailScreenState::_activateAction()
{
    // 1 plays the selected season from its first episode, 2 toggles the favourite, and 0 resumes
    // or plays; the key and tap handlers clamp _actionIndex to 0..2.
    if (_actionIndex == 1)
        _playFromStart();
    else if (_actionIndex == 2)
        _toggleFav();
    else
        _resumeOrPlay();
}

void SeriesDetailScreenState::selectSeason(int index)
{
    if (index < 0 || index >= _info.seasons.size())
        return;
    _selectSeason(_info.seasons.at(index).first);
}

void SeriesDetailScreenState::_selectSeason(const QString& key)
{
    if (!_mounted)
        return;
    // The rows are announced before the progress is read, so the new season need not wait for its
    // progress, which progressRun announces separately.
    _selected = key;
    _episodeIndex = 0;
    rebuild();
    emit episodesChanged();
    emit focusChanged();
    auto task = _loadSeasonProgress();
    QCoro::connect(std::move(task), this, []() {});
}

void SeriesDetailScreenState::_close()
{
    if (!_mounted)
        return;
    _closeWhenBack = false;
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

void SeriesDetailScreenState::attachRoute(QQuickItem* view)
{
    if (Route* r = routeOfItem(view))
        setRoute(r);
}

// ---------------------------------------------------------------- keys

bool SeriesDetailScreenState::onKey(int type, int key, quint32 nativeScanCode)
{
    // Type 1 is a release and 2 a repeat; any other value counts as a press.
    const auto t = type == 1 ? TvKeyEvent::Up : type == 2 ? TvKeyEvent::Repeat : TvKeyEvent::Down;
    return _onKey(TvKeyEvent::make(t, key, nativeScanCode));
}

bool SeriesDetailScreenState::key(int qtKey)
{
    const bool down = _onKey(TvKeyEvent::make(TvKeyEvent::Down, qtKey));
    _onKey(TvKeyEvent::make(TvKeyEvent::Up, qtKey));
    return down;
}

void SeriesDetailScreenState::setZone(Zone z)
{
    _zone = z;
    emit focusChanged();
}

void SeriesDetailScreenState::focusMoved() { emit focusChanged(); }

// Deferred until after a frame, so the view can first take in the focus or selection change that
// caused the scroll. Target 0 is the top of the page, 1 the season area, 2 a season pill by index
// and 3 an episode by index. scheduleFrame() asks for the frame that the callback waits for.
void SeriesDetailScreenState::requestScroll(int target, int index)
{
    QPointer<SeriesDetailScreenState> self(this);
    _src.frames->addPostFrameCallback([self, target, index](qint64) {
        if (self && self->_mounted)
            emit self->scrollRequested(target, index);
    });
    _src.frames->scheduleFrame();
}

bool SeriesDetailScreenState::_onKey(const TvKeyEvent& event)
{
    if (!_mounted || (!event.isDown() && !event.isRepeat()))
        return false;
    // Back leaves through the route's back handler in every state.
    if (tvIsBackKey(event.logicalKey))
        return false;
    // Left and right are translated for _dir before anything else looks at them, so the key map
    // and step agree.
    const int k = DpadHorizontal::toLogical(event.logicalKey, _dir);
    if (_loading)
        return false;
    // Requires a press, so holding OK does not activate again and again, while held arrows keep
    // moving.
    const bool ok = event.isDown() && tvIsOkPress(event) && tvRemoteActivateEvent(event);
    // In the error state OK retries the load and other keys are passed on unhandled.
    if (_loadError) {
        if (!ok)
            return false;
        reload();
        return true;
    }
    MapKey mk = MapKey::other;
    switch (k) {
    case Qt::Key_Up: mk = MapKey::up; break;
    case Qt::Key_Down: mk = MapKey::down; break;
    case Qt::Key_Left: mk = MapKey::left; break;
    case Qt::Key_Right: mk = MapKey::right; break;
    default: mk = ok ? MapKey::ok : MapKey::other; break;
    }
    const int seasons = int(_info.seasons.size());
    // -1 when the selected season is empty or unknown, which makes the range tests below fail.
    const int lastEp = int(selectedEpisodes().size()) - 1;
    const int step = k == Qt::Key_Left ? -1 : 1;
    switch (keyAct(_zone, mk)) {
    case KeyAct::none: break;
    case KeyAct::toActions: setZone(Zone::actions); break;
    case KeyAct::close: _close(); break;
    case KeyAct::actionStep:
        _actionIndex = std::clamp(_actionIndex + step, 0, 2);
        focusMoved();
        break;
    case KeyAct::actionsUp:
        setZone(Zone::back);
        requestScroll(0, 0);
        break;
    case KeyAct::actionsDown:
        // Without a season row there is no pill to focus, so the focus goes straight to the
        // episodes.
        if (seasonRow()) {
            setZone(Zone::seasons);
            requestScroll(1, 0);
            requestScroll(2, _seasonIndex);
        } else {
            setZone(Zone::eps);
            requestScroll(3, _episodeIndex);
        }
        break;
    case KeyAct::activate: _activateAction(); break;
    case KeyAct::seasonStep:
        // Moves the focus alone; the season changes on OK. The inner max keeps the upper bound at
        // 0 or more, as clamp requires low not to exceed high.
        _seasonIndex = std::clamp(_seasonIndex + step, 0, std::max(seasons - 1, 0));
        focusMoved();
        requestScroll(2, _seasonIndex);
        break;
    case KeyAct::seasonsUp:
        setZone(Zone::actions);
        requestScroll(0, 0);
        break;
    case KeyAct::seasonsDown:
        setZone(Zone::eps);
        requestScroll(3, _episodeIndex);
        break;
    case KeyAct::selectSeason:
        if (_seasonIndex >= 0 && _seasonIndex < seasons)
            _selectSeason(_info.seasons.at(_seasonIndex).first);
        break;
    case KeyAct::epUp:
        // Only the first episode leaves the list upwards: to the season row when there is one,
        // else to the actions.
        if (_episodeIndex <= 0) {
            if (seasonRow()) {
                setZone(Zone::seasons);
                requestScroll(1, 0);
            } else {
                setZone(Zone::actions);
                requestScroll(0, 0);
            }
        } else {
            --_episodeIndex;
            focusMoved();
            requestScroll(3, _episodeIndex);
        }
        break;
    case KeyAct::epDown:
        if (_episodeIndex < lastEp) {
            ++_episodeIndex;
            focusMoved();
            requestScroll(3, _episodeIndex);
        }
        break;
    case KeyAct::playEpisode:
        if (_episodeIndex >= 0 && _episodeIndex <= lastEp)
            startPlay(selectedEpisodes().at(_episodeIndex), _selected);
        break;
    }
    // Reached by keys without an act as well; they count as handled and stop here.
    reclaimFocus();
    return true;
}

void SeriesDetailScreenState::reclaimFocus()
{
    // Only while the page is on top: a key that opened the player must not
    // pull the focus back from it.
    if (!_keyNode || !_src.frames)
        return;
    QPointer<SeriesDetailScreenState> self(this);
    _src.frames->addPostFrameCallback([self](qint64) {
        // Checked when the frame arrives, not when the key was pressed, because the key may have
        // opened the player or closed the page in between.
        if (self && self->_mounted && self->_keyNode && (!self->_route || self->_route->isCurrent()))
            tvReclaimFocusUnlessTyping(self->_keyNode);
    });
    _src.frames->scheduleFrame();
}

// ---------------------------------------------------------------- touch

void SeriesDetailScreenState::tapBack() { _close(); }

void SeriesDetailScreenState::tapAction(int index)
{
    if (_loading || _loadError)
        return;
    _actionIndex = std::clamp(index, 0, 2);
    focusMoved();
    _activateAction();
}

void SeriesDetailScreenState::tapEpisode(int index)
{
    const auto eps = selectedEpisodes();
    // A tap can arrive while the list is reloading or gone, so the index is tested against the
    // current selection before focus moves or playback starts.
    if (_loading || _loadError || index < 0 || index >= eps.size())
        return;
    _zone = Zone::eps;
    _episodeIndex = index;
    focusMoved();
    startPlay(eps.at(index), _selected);
}

// ---------------------------------------------------------------- texts

QString SeriesDetailScreenState::errorText() const
{
    if (!_loadError)
        return {};
    const AppLocalizations l = strings();
    switch (*_loadError) {
    case LoadError::noCredentials: return l.errNoPlaylistLinked();
    case LoadError::loadFailed: return l.seriesErrLoad();
    case LoadError::noEpisodes: return l.seriesErrNoEpisodes();
    case LoadError::failure: return user_error_map::userMessageText(l, _errorClass);
    }
    return {};
}

QString SeriesDetailScreenState::title() const
{
    return DisplayTitle::title(TextSanitizer::clean(_series.name), QStringLiteral("series"));
}

QString SeriesDetailScreenState::chip() const { return categoryChip(strings(), _series.groupTitle); }

QStringList SeriesDetailScreenState::badges() const
{
    // With no seasons, the season count alone would still yield a badge.
    if (_info.seasons.isEmpty())
        return {};
    return series_detail::badges(strings(), _info);
}

QString SeriesDetailScreenState::castLine() const
{
    return _info.cast.isEmpty() ? QString() : strings().castLabel() + QStringLiteral(": ") + _info.cast;
}

QString SeriesDetailScreenState::heroUrl() const
{
    return _info.backdrop.isEmpty() ? QString() : heroImageUrl(_info.backdrop);
}

QVariantMap SeriesDetailScreenState::heroHeaders() const
{
    return posterHeadersFor(heroUrl(), _info.backdrop).value_or(QVariantMap());
}

// The leading :: picks the free function; without it the method would call itself.
int SeriesDetailScreenState::heroMemWidth() const { return ::heroMemWidth(); }

QString SeriesDetailScreenState::primaryLabel() const
{
    return series_detail::primaryLabel(strings(), _resumeSeason, _resumeEpisode, selectedEpisodes());
}

bool SeriesDetailScreenState::favorite() const { return _src.isFavorite && _src.isFavorite(_series); }

QStringList SeriesDetailScreenState::seasonLabels() const
{
    QStringList out;
    const QString word = strings().season();
    for (const auto& s : _info.seasons)
        out.append(word + QLatin1Char(' ') + s.first);
    return out;
}

int SeriesDetailScreenState::selectedSeasonIndex() const
{
    // Finds the season whose episodes are listed, which can differ from _seasonIndex, the focused
    // pill; -1 when no key matches.
    for (int i = 0; i < _info.seasons.size(); ++i)
        if (_info.seasons.at(i).first == _selected)
            return i;
    return -1;
}

QList<SeriesEpisode> SeriesDetailScreenState::selectedEpisodes() const { return episodesOf(_info.seasons, _selected); }

QVariantList SeriesDetailScreenState::episodeRows() const
{
    const AppLocalizations l = strings();
    QVariantList rows;
    for (const SeriesEpisode& e : selectedEpisodes()) {
        const QString still = e.image.isEmpty() ? QString() : stillImageUrl(e.image);
        rows.append(QVariantMap{
            {QStringLiteral("title"), episodeRowTitle(l, e, _series.name)},
            {QStringLiteral("duration"), e.duration},
            {QStringLiteral("plot"), e.plot},
            {QStringLiteral("still"), still},
            {QStringLiteral("stillHeaders"), posterHeadersFor(still, e.image).value_or(QVariantMap())},
            {QStringLiteral("progress"), _progress.value(e.id, 0.0)},
        });
    }
    return rows;
}

/*
 * Keeps a screen of favourite channels and turns keys, taps and app changes into a new list, a new
 * focus or an action. The raw list in _src passes through the parental filter, then the tab and
 * sort, into _arranged, and _recompute rebuilds everything derived from it before the view is
 * told. Outside work, such as playing, asking and resolving favourites, goes through the functions
 * in LibrarySources, so the screen also runs without a provider. Actions are coroutines that hold
 * the shared _alive flag and check it after waiting, because the screen may be gone by then.
 * start() must run before keys and app changes are handled, and dispose() ends both.
 */
#include "screens/library_screen.h"

#include "l10n/app_localizations.h"
#include "models/text_sanitizer.h"
#include "providers/app_provider.h"
#include "screens/player_route.h"
#include "screens/series_detail_screen.h"
#include "services/branding_service.h"
#include "services/cloudsync/cloudsync_service.h"
#include "services/device_performance.h"
#include "services/display_title.h"
#include "services/live_engine_router.h"
#include "services/mpv_safety.h"
#include "services/parental_service.h"
#include "utils/app_snackbar.h"
#include "utils/bidi_text.h"
#include "utils/page_transitions.h"
#include "services/poster_art.h"
#include "utils/return_key_guard.h"
#include "widgets/phone_browser/phone_cells.h"

#include <QDebug>
#include <QKeyEvent>

#include <algorithm>
#include <exception>

namespace {

const QString kHeartOutline = QStringLiteral("\u2661");
const QString kBrokenLink = QStringLiteral("\u26D3");
const QString kSyncProblem = QStringLiteral("\u26A0");
const QString kLinkIcon = QStringLiteral("\U0001F517");

// Runs a screen action on its own; an error ends it quietly.
void detach(QObject* context, QCoro::Task<void> task)
{
    // The lambda captures nothing and gets the task as an argument, so the coroutine frame owns
    // the task for as long as it is suspended. Both catches sit inside, so an exception rethrown
    // by an action ends here as a log line.
    QCoro::connect([](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Library] action failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "[Library] action failed";
        }
    }(std::move(task)), context, []() {});
}

// An empty result lets onKey go on to test the OK and menu keys.
std::optional<LibraryDir> dirOf(int key)
{
    switch (key) {
    case Qt::Key_Up: return LibraryDir::up;
    case Qt::Key_Down: return LibraryDir::down;
    case Qt::Key_Left: return LibraryDir::left;
    case Qt::Key_Right: return LibraryDir::right;
    default: return std::nullopt;
    }
}

} // namespace

// ---------------------------------------------------------------- sources

namespace {

// The app's side of the sources: coroutines that take what they need as
// parameters (a coroutine lambda's captures die with the lambda object).
QCoro::Task<LibraryFavorites> resolveVia(QPointer<AppProvider> app, int limit, bool matchNames)
{
    // The provider may have been deleted since the screen was built, so the pointer is tested at
    // each call. It is not touched again after the wait.
    if (!app)
        co_return LibraryFavorites{};
    auto resolving = app->favorites().resolveFavoritesForLibrary(limit, matchNames);
    LibraryFavorites r = co_await resolving;
    co_return r;
}

QCoro::Task<void> toggleVia(QPointer<AppProvider> app, Channel c)
{
    if (!app)
        co_return;
    auto toggling = app->toggleFavorite(std::move(c));
    co_await toggling;
}

QCoro::Task<SimilarOffer> rederiveVia(QPointer<AppProvider> app, QString url)
{
    if (!app)
        co_return SimilarOffer{};
    auto deriving = app->favorites().rederiveSimilarOffer(std::move(url));
    SimilarOffer r = co_await deriving;
    co_return r;
}

QCoro::Task<std::optional<Channel>> adoptVia(QPointer<AppProvider> app, QString url, Channel offer)
{
    if (!app)
        co_return std::nullopt;
    auto adopting = app->favorites().adoptSimilarFavorite(std::move(url), std::move(offer));
    std::optional<Channel> r = co_await adopting;
    co_return r;
}

// Takes the channel by value, so the change of type below stays in this copy and does not reach
// the list.
QCoro::Task<void> openStandardAsLive(Channel c)
{
    // Radios play in the player's live form.
    if (c.isType(QStringLiteral("radio")))
        c.type = QStringLiteral("live");
    auto opening = PlayerRoute::standardOpener(&Navigator::root())(std::move(c));
    co_await opening;
}

QCoro::Task<void> openPlayerVia(QObject* context, Channel item)
{
    auto opening = LiveEngineRouter::open(context, std::move(item), &openStandardAsLive);
    co_await opening;
}

QCoro::Task<void> openSeriesVia(Channel series)
{
    auto pushed = Navigator::root().push(SeriesDetailScreen::route(series));
    co_await pushed;
}

QCoro::Task<std::optional<LibraryOption>> optionsVia(Channel item)
{
    auto shown = library_tiles::showLibraryOptions(&Navigator::root(), std::move(item));
    std::optional<LibraryOption> r = co_await shown;
    co_return r;
}

QCoro::Task<bool> confirmVia(OlvoConfirmOptions o)
{
    auto asking = showOlvoConfirm(&Navigator::root(), std::move(o));
    const bool r = co_await asking;
    co_return r;
}

} // namespace

// Wires the screen to the running app. The closures hold a QPointer, so once the provider is
// deleted they give neutral answers (an empty list, zero, no offer). hasProvider is only a
// snapshot: it stays true after the provider has gone.
LibrarySources LibrarySources::fromApp(AppProvider* provider)
{
    LibrarySources s;
    QPointer<AppProvider> app(provider);
    s.hasProvider = provider != nullptr;
    s.favorites = [app]() { return app ? app->favorites().favoriteIds().list() : QStringList(); };
    s.resolve = [app](int limit, bool matchNames) { return resolveVia(app, limit, matchNames); };
    s.toggleFavorite = [app](Channel c) { return toggleVia(app, std::move(c)); };
    s.similarOfferFor = [app](QString url) -> std::optional<Channel> {
        return app ? app->favorites().similarOfferFor(url) : std::nullopt;
    };
    s.rederiveSimilarOffer = [app](QString url) { return rederiveVia(app, std::move(url)); };
    s.adoptSimilarFavorite = [app](QString url, Channel offer) { return adoptVia(app, std::move(url), std::move(offer)); };
    s.hiddenDuplicates = [app]() { return app ? app->favorites().hiddenFavoriteDuplicates() : 0; };
    s.otherPlaylists = [app]() { return app ? app->favorites().otherLineFavorites() : 0; };
    s.notifier = provider;
    s.guard = &ParentalGuard::instance();
    s.timers = &PlayerTimers::real();
    s.openPlayer = &openPlayerVia;
    s.openSeries = &openSeriesVia;
    s.showOptions = &optionsVia;
    s.confirm = &confirmVia;
    s.snack = [](QString message, QString icon, int ms) { showOlvoSnack(message, std::nullopt, ms, icon); };
    s.activationKeyDown = []() { return activationKeyIsDown(); };
    s.syncIfStale = [app]() {
        if (app)
            app->syncIfStale(SyncReason::library);
    };
    s.tv = DevicePerformance::instance().isTv();
    // Read once here, so strings() keeps this language for the life of the screen even if the app
    // switches later.
    if (provider)
        s.languageCode = provider->languageCode();
    return s;
}

// ---------------------------------------------------------------- life

LibraryScreen::LibraryScreen(QList<Channel> input, LibrarySources sources, QObject* parent)
    : QObject(parent), _s(std::move(sources)), _src(std::move(input))
{
    // _startTimer uses this pointer without a test, so it must be set whatever the caller passed
    // in.
    if (!_s.timers)
        _s.timers = &PlayerTimers::real();
    _metrics = LibraryMetrics::resolve(_s.tv, _body);
}

// Timers and connections go first, then the shared flag turns false. A coroutine that resumes
// later still owns a copy of the flag, reads false and leaves without touching the destroyed
// object.
LibraryScreen::~LibraryScreen()
{
    dispose();
    *_alive = false;
}

Route* LibraryScreen::route(LibraryScreen* screen)
{
    auto* route = new Route(viewUrl(), {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::fadeSlideRoute());
    // The route becomes the owner: the screen is deleted together with it, so callers must not
    // delete the screen themselves after this.
    screen->setParent(route);
    screen->attachRoute(route);
    return route;
}

QUrl LibraryScreen::viewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/LibraryScreen.qml")); }

void LibraryScreen::start()
{
    // Runs once per object. dispose() does not reset _started, so a disposed screen cannot be
    // started again.
    if (_started)
        return;
    _started = true;
    _mounted = true;
    KeyRouter::instance().addHandler(this);
    // The connections are kept so that dispose() can drop them while the object itself lives on.
    if (_s.guard)
        _connections.push_back(connect(_s.guard, &ParentalGuard::revisionChanged, this, [this] { _onGuard(); }));
    // This string form of connect is matched at run time. Renaming the signal or _onAppSlot, or
    // making it a plain method, still compiles but leaves the screen deaf to app changes.
    if (_s.notifier)
        _connections.push_back(connect(_s.notifier, SIGNAL(changed(QString)), this, SLOT(_onAppSlot())));
    // This is the baseline for _onApp: a notification that arrives with the same favourites gives
    // the same signature and is ignored.
    if (_s.favorites) {
        const QStringList favs = _s.favorites();
        _favSig = _favSignature(favs);
        _favSnapshot = QSet<QString>(favs.begin(), favs.end());
    }
    // The activation key may still be down from the press that led here. Dropping the gesture
    // keeps its release from activating the first tile.
    if (_keyDown())
        _cancelGesture();
    // The tiles the arrangement makes are made with the first one focused:
    // focused after they exist, it would light up over the frames that
    // follow the first one, each waiting for the last to be drawn.
    _tileFocus = 0;
    _recompute();
    qDebug().noquote() << "[Library] open" << _src.size() << "items";
    // With no tile to focus, the header takes over: the back button if nothing is visible at all,
    // otherwise the button of the current tab, so the user can move to a tab that has items.
    if (_arranged.isEmpty()) {
        _tileFocus = -1;
        _headerFocus = _visible.isEmpty() ? 0 : int(_tab) + 1;
    } else {
        _remembered.insert(int(_tab), _arranged.first().streamUrl);
    }
    emit focusChanged();
}

void LibraryScreen::firstFrame()
{
    if (_mounted && _s.syncIfStale)
        _s.syncIfStale();
}

// May be called by hand and then again by the destructor; the _mounted test makes the second call
// do nothing. Coroutines still waiting see _mounted false and stop before changing the list.
void LibraryScreen::dispose()
{
    if (!_mounted)
        return;
    _mounted = false;
    KeyRouter::instance().removeHandler(this);
    for (auto& c : _connections)
        disconnect(c);
    _connections.clear();
    for (auto* t : {&_refreshTimer, &_slowTimer, &_followUpTimer, &_settleTimer})
        if (*t) {
            (*t)->cancel();
            t->reset();
        }
}

// A screen without a route counts as current, so it still takes keys when used on its own.
bool LibraryScreen::isCurrentRoute() const { return !_route || _route->isCurrent(); }

// The callbacks passed in capture the bare object pointer. The weak flag is checked first, so a
// timer that fires after destruction does nothing, and the timer does not prolong the life of the
// flag.
std::shared_ptr<PlayerTimer> LibraryScreen::_startTimer(int ms, std::function<void()> fire)
{
    std::weak_ptr<bool> alive = _alive;
    return _s.timers->start(ms, false, [alive, fire = std::move(fire)] {
        if (auto a = alive.lock(); a && *a)
            fire();
    });
}

AppLocalizations LibraryScreen::strings() const { return AppLocalizations::forLanguageCode(_s.languageCode); }

// ---------------------------------------------------------------- arrangement

void LibraryScreen::_recompute()
{
    // Ranks map a URL to its place in the order of adding. Without a provider the position in _src
    // stands in for it: three items get 3, 2 and 1, and a repeated URL keeps its first, higher
    // rank. With a provider the rank is the index in the favourites list, so the last favourite
    // has the highest number, and URLs not in _src are left out.
    _ranks.clear();
    if (!_s.hasProvider || !_s.favorites) {
        const int n = int(_src.size());
        for (int i = 0; i < n; ++i)
            if (!_ranks.contains(_src[i].streamUrl))
                _ranks.insert(_src[i].streamUrl, n - i);
    } else {
        QSet<QString> urls;
        for (const Channel& c : _src)
            urls.insert(c.streamUrl);
        const QStringList favs = _s.favorites();
        for (int i = 0; i < favs.size(); ++i)
            if (urls.contains(favs[i]))
                _ranks.insert(favs[i], i);
    }
    // The order matters: counts and arrangement both start from the filtered list, so a channel
    // hidden by the guard is missing from the tab counts as well as from the tiles. The counts
    // cover all tabs, while _arranged holds the current one.
    _visible = _s.guard ? _s.guard->filterVisible(_src) : _src;
    _counts = library_policy::libraryCounts(_visible);
    _arranged = library_policy::arrangeLibrary(_visible, _ranks, _sort, _tab);
    // The cache must be dropped before the signals below, since a handler may call tileAt() at
    // once and would otherwise get maps of the old list. The layout is likewise rebuilt before
    // listChanged, so rows and tiles agree when they are read.
    _tileCacheValid = false;
    ++_revision;
    _layoutNow();
    emit listChanged();
}

void LibraryScreen::_layoutNow()
{
    QList<QString> urls;
    urls.reserve(_arranged.size());
    for (const Channel& c : _arranged)
        urls.append(c.streamUrl);
    // The layout depends on which tiles stand in which order, on the tab and on the metrics. If
    // these are the same it is kept, so a change that only touches a badge or a name does not
    // cause a new layout.
    if (_layoutBuilt && urls == _layoutUrls && _layoutTab == _tab && _layout.metrics() == _metrics)
        return;
    _layoutBuilt = true;
    _layoutUrls = std::move(urls);
    _layoutTab = _tab;
    _layout = LibraryLayout(_metrics, _tab == LibraryTab::all, library_policy::librarySectionsOf(_arranged, _tab));
    emit layoutChanged();
}

void LibraryScreen::setGeometry(double bodyW, double bodyH, double screenW, double screenH, double textScale)
{
    _body = QSizeF(bodyW, bodyH);
    _screen = QSizeF(screenW, screenH);
    const bool tv = _s.tv;
    _textScale = textScale;
    // Phone metrics apply only where the phone layout is enabled for this screen size. They also
    // take the text scale into account; the other set is resolved from the body size and the TV
    // flag alone.
    const LibraryMetrics m = PhoneLibrary::enabledFor(_screen, tv) ? PhoneLibrary::metrics(_body, textScale, _screen)
                                                                   : LibraryMetrics::resolve(tv, _body);
    if (m == _metrics && _layoutBuilt)
        return;
    _metrics = m;
    _layoutNow();
    emit layoutChanged();
}

// Direction does not alter the layout object. It is read when focus moves, so that left and right
// follow what is on screen, and the signal lets the view mirror itself.
void LibraryScreen::setRtl(bool rtl)
{
    if (_rtl == rtl)
        return;
    _rtl = rtl;
    emit layoutChanged();
}

// Each tab remembers its last focused tile by URL and not by index, so the memory still points to
// the same channel after a new sort or a removal.
std::optional<QString> LibraryScreen::rememberedUrl(LibraryTab tab) const
{
    const auto it = _remembered.constFind(int(tab));
    return it == _remembered.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Gives the first match, or -1 if the channel is not in the current tab or is hidden, even though
// _src may still hold it.
int LibraryScreen::_indexOfUrl(const QString& url) const
{
    for (int i = 0; i < _arranged.size(); ++i)
        if (_arranged[i].streamUrl == url)
            return i;
    return -1;
}

// ---------------------------------------------------------------- focus

void LibraryScreen::_setHeader(int h)
{
    // Exactly one of the two focus fields is in use and the other is -1. In the header, 0 is the
    // back button, 1 to 4 are the tabs (tab index plus one) and 5 is the sort button.
    _tileFocus = -1;
    _headerFocus = h;
    emit focusChanged();
}

void LibraryScreen::_focusTile(int i)
{
    // An index that is out of range is ignored, leaving the old focus in place. A valid one is
    // also stored as the tab's remembered tile, to which _moveHeader returns.
    if (i < 0 || i >= _arranged.size())
        return;
    _headerFocus = -1;
    _tileFocus = i;
    _remembered.insert(int(_tab), _arranged[i].streamUrl);
    emit focusChanged();
    _reveal(i);
}

// Brings focus back into range after the list has changed. With focus on tile 7 and five tiles
// left, it moves to tile 4; with none left, it goes to the header. The signal is sent even if the
// index stays the same, since another channel may now stand there.
void LibraryScreen::_clampFocus()
{
    if (_tileFocus < 0) {
        if (_headerFocus > 0 && _visible.isEmpty())
            _headerFocus = 0;
    } else if (_arranged.isEmpty()) {
        _tileFocus = -1;
        _headerFocus = _visible.isEmpty() ? 0 : int(_tab) + 1;
    } else if (_tileFocus >= _arranged.size()) {
        _tileFocus = int(_arranged.size()) - 1;
    }
    emit focusChanged();
}

void LibraryScreen::_moveFocus(LibraryDir dir)
{
    if (_tileFocus < 0) {
        _moveHeader(dir);
        return;
    }
    if (_tileFocus >= _arranged.size())
        return;
    // No value means the move leaves the grid, so focus goes up to the current tab's button.
    // Getting the same index back means there is nowhere to go, and nothing changes.
    const std::optional<int> to = _layout.move(_tileFocus, dir, _rtl);
    if (!to) {
        _setHeader(_visible.isEmpty() ? 0 : int(_tab) + 1);
        _revealTop();
    } else if (*to != _tileFocus) {
        _focusTile(*to);
    }
}

void LibraryScreen::_moveHeader(LibraryDir dir)
{
    // Three answers are possible: no value for a move that leads nowhere, a button number, or
    // kLibraryEnterGrid for a step down into the tiles.
    const std::optional<int> to =
        libraryHeaderMove(_headerFocus, dir, !_visible.isEmpty(), _rtl, _tab, _metrics.twoRowHeader);
    if (!to)
        return;
    if (*to != kLibraryEnterGrid) {
        _setHeader(*to);
        return;
    }
    // Entering the grid from a tab button selects that tab first; from button 3 it is tab 2. The
    // test for an empty list has to come after this, because selecting a tab replaces _arranged.
    // From the back or sort button the current tab stays.
    if (_headerFocus >= 1 && _headerFocus <= 4)
        selectTab(_headerFocus - 1);
    if (_arranged.isEmpty())
        return;
    int i = 0;
    // A remembered URL may have been removed or filtered out since, in which case the first tile
    // is taken.
    if (const auto url = rememberedUrl(_tab)) {
        const int at = _indexOfUrl(*url);
        if (at >= 0)
            i = at;
    }
    _focusTile(i);
}

void LibraryScreen::_activate()
{
    if (_headerFocus < 0) {
        // The channel is copied into the coroutine, so the list may be rearranged while it plays.
        if (_tileFocus >= 0 && _tileFocus < _arranged.size())
            detach(this, _playGuarded(_arranged[_tileFocus]));
    } else if (_headerFocus == 0) {
        _popRoute();
    } else if (_headerFocus == 5) {
        cycleSort();
    } else if (_headerFocus <= 4) {
        selectTab(_headerFocus - 1);
    }
}

void LibraryScreen::selectTab(int tab)
{
    // An index outside 0 to 3 is pulled to the nearest tab. Focus is left alone here: the callers
    // in this class already hold it in the header, where a rearranged list cannot leave it on a
    // wrong tile.
    const auto t = LibraryTab(std::clamp(tab, 0, 3));
    if (t == _tab)
        return;
    _tab = t;
    _recompute();
    _revealTop();
}

void LibraryScreen::cycleSort()
{
    _sort = library_policy::nextSort(_sort);
    _recompute();
    _revealTop();
}

void LibraryScreen::tapTab(int tab)
{
    // Focus goes to the header before the list changes, so no tile index is left over from the old
    // tab.
    _setHeader(std::clamp(tab, 0, 3) + 1);
    selectTab(tab);
}

void LibraryScreen::tapSort()
{
    _setHeader(5);
    cycleSort();
}

void LibraryScreen::tapBack() { _popRoute(); }

void LibraryScreen::_popRoute()
{
    if (_route && _route->navigator())
        _route->navigator()->maybePop();
}

void LibraryScreen::tapTile(int index)
{
    if (index < 0 || index >= _arranged.size())
        return;
    // Focus moves first, so that on return from the player the tapped tile is the focused one.
    _focusTile(index);
    detach(this, _playGuarded(_arranged[index]));
}

void LibraryScreen::holdTile(int index)
{
    if (index < 0 || index >= _arranged.size())
        return;
    _focusTile(index);
    detach(this, _openOptions(_arranged[index]));
}

double LibraryScreen::scrollTargetFor(int i, double position, double viewport, double maxScroll) const
{
    if (i < 0 || i >= _layout.itemCount())
        return position;
    // The inner max keeps the range valid when the content is shorter than the viewport and
    // maxScroll is negative. A change of less than half a pixel is dropped: from position 100, a
    // target of 100.3 gives 100 again, so no scroll is started.
    const double t = std::clamp(_layout.scrollTarget(i, position, viewport), 0.0, std::max(0.0, maxScroll));
    return std::abs(t - position) < 0.5 ? position : t;
}

// ---------------------------------------------------------------- keys

bool LibraryScreen::handleKey(const TvKeyEvent& e)
{
    // Runs as the handler registered with KeyRouter and deals only with an OK key carried over
    // from another screen. Its repeats are reported as handled, so they cannot count as a long
    // press on a tile here. A fresh press or the release clears the flag, and these go on to
    // onKey.
    if (!_mounted || !isCurrentRoute() || !tvIsOkPress(e))
        return false;
    if (e.isRepeat() && _okCarriedOver)
        return true;
    if (!e.isRepeat())
        _okCarriedOver = false;
    return false;
}

bool LibraryScreen::onKey(const TvKeyEvent& e)
{
    // Back is left unhandled here, so that whatever deals with it further on still gets it.
    if (tvIsBackKey(e.logicalKey))
        return false;
    if (const auto dir = dirOf(e.logicalKey)) {
        // Focus moves on the press and on each repeat, so holding an arrow keeps moving. The
        // release is not claimed.
        if (e.isUp())
            return false;
        _moveFocus(*dir);
        return true;
    }
    // OK acts on release, because only then is it known to be a short press. Down starts the
    // gesture, repeats may turn it into a long press that opens the options of the focused tile,
    // and a release that still counts as a press activates. Header buttons have no long press, so
    // their repeats never reach _ok.
    if (tvIsOkPress(e)) {
        if (e.isDown()) {
            _ok.down();
        } else if (e.isRepeat()) {
            if (!_okCarriedOver && _headerFocus < 0 && _tileFocus >= 0 && _tileFocus < _arranged.size()
                && _ok.repeat() == LibraryOkAction::openMenu)
                detach(this, _openOptions(_arranged[_tileFocus]));
        } else if (_ok.up() == LibraryOkAction::activate) {
            _activate();
        }
        return true;
    }
    if (tvRemoteContextMenu(e.logicalKey) || e.logicalKey == Qt::Key_Delete) {
        // Only the first press counts, and only with a tile in focus. Repeats are refused, so
        // holding the key does not ask for the options again.
        if (!e.isDown() || _headerFocus >= 0 || _tileFocus < 0 || _tileFocus >= _arranged.size())
            return false;
        detach(this, _openOptions(_arranged[_tileFocus]));
        return true;
    }
    return false;
}

bool LibraryScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    return TvKeyEvent::fromQuick(true, key, nativeScanCode, autoRepeat, e) && onKey(e);
}

bool LibraryScreen::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    return TvKeyEvent::fromQuick(false, key, nativeScanCode, autoRepeat, e) && onKey(e);
}

// ---------------------------------------------------------------- actions

QCoro::Task<bool> LibraryScreen::_allowed(QString group, QString name)
{
    // Without a guard nothing is restricted. With one, this may wait for an answer, so callers
    // must check _alive before they use the object again.
    if (!_s.guard)
        co_return true;
    auto asking = _s.guard->ensureAllowed(this, std::move(group), std::move(name));
    const bool ok = co_await asking;
    co_return ok;
}

// Picks the route for a chosen channel: a bare series goes to its detail page, other available
// items go to the player, and placeholders get an offer or a message. The series branch asks the
// guard itself, while _play does so for its own branch, so the question comes once.
QCoro::Task<void> LibraryScreen::_open(Channel item)
{
    if (!library_policy::isUnavailableFavorite(item)) {
        if (library_policy::libraryIsBareSeries(item)) {
            auto alive = _alive;
            auto checking = _allowed(item.groupTitle, item.name);
            const bool allowed = co_await checking;
            // The flag comes first in this test, because the members after it can be read only
            // while the object exists.
            if (!*alive || !_mounted || !allowed || !_s.openSeries)
                co_return;
            auto opening = _s.openSeries(item);
            co_await opening;
        } else {
            auto playing = _play(item);
            co_await playing;
        }
        co_return;
    }
    // An offer of a similar channel needs the provider to look it up and adopt it. Without one,
    // such an item is simply reported as unavailable.
    const auto reason = library_policy::favoriteUnavailableReason(item);
    if (reason == FavUnavailableReason::similar && _s.hasProvider) {
        auto asking = _askSimilar(item);
        co_await asking;
    } else {
        _unavailableSnack(reason == FavUnavailableReason::otherVersion);
    }
}

// The link is checked before the guard is asked, so an unplayable one gives its message without
// asking for permission first.
QCoro::Task<void> LibraryScreen::_play(Channel item)
{
    // A stored or synced link reaches the engine only when it is a
    // well-formed network stream URL.
    if (!MpvSafety::isPlayableStreamUrl(item.streamUrl)) {
        qWarning().noquote() << "[Library] link not playable";
        _unavailableSnack(false);
        co_return;
    }
    auto alive = _alive;
    auto checking = _allowed(item.groupTitle, item.name);
    const bool allowed = co_await checking;
    if (!*alive || !_mounted || !allowed || !_s.openPlayer)
        co_return;
    qDebug().noquote() << "[Library] play";
    auto playing = _s.openPlayer(this, item);
    co_await playing;
    if (*alive)
        qDebug().noquote() << "[Library] back from the player";
}

QCoro::Task<void> LibraryScreen::_playGuarded(Channel item)
{
    // One playback at a time: a second OK or tap while the first is still opening or playing is
    // dropped. The same flag makes _refreshNow wait, so the list does not change behind the
    // player.
    if (_playing)
        co_return;
    _playing = true;
    auto alive = _alive;
    // An error is held back until the flag has been reset, since otherwise no tile could be opened
    // again. It is then rethrown for detach() to log.
    std::exception_ptr error;
    try {
        auto opening = _open(std::move(item));
        co_await opening;
    } catch (...) {
        error = std::current_exception();
    }
    if (*alive) {
        // The key that closed the player may still be held: its release
        // must not activate a tile.
        if (_keyDown())
            _cancelGesture();
        _playing = false;
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> LibraryScreen::_openOptions(Channel item)
{
    // The flag stays set until the chosen action has ended, and not just while the options are
    // shown, so a refresh is put off during playback or removal too.
    if (_optionsOpen || !_mounted || !_s.showOptions)
        co_return;
    _optionsOpen = true;
    auto alive = _alive;
    std::exception_ptr error;
    try {
        auto shown = _s.showOptions(item);
        const std::optional<LibraryOption> choice = co_await shown;
        if (*alive && _mounted) {
            if (_keyDown())
                _cancelGesture();
            emit focusNodeRequested();
            // Closing the options without a choice gives an empty value, which equals neither
            // option, so nothing is done.
            if (choice == LibraryOption::play) {
                auto playing = _playGuarded(item);
                co_await playing;
            } else if (choice == LibraryOption::remove) {
                auto removing = _remove(item);
                co_await removing;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (*alive)
        _optionsOpen = false;
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> LibraryScreen::_remove(Channel item)
{
    auto alive = _alive;
    bool dropped = false;
    const int at = _indexOfUrl(item.streamUrl);
    // The tile disappears at once, before the app is asked to change its favourites. When the app
    // then reports the change, _onApp finds the item already gone and has no list to rebuild.
    if (at >= 0) {
        dropped = true;
        _src.removeIf([&](const Channel& c) { return c.streamUrl == item.streamUrl; });
        _remembered.remove(int(_tab));
        _recompute();
        if (_arranged.isEmpty()) {
            _setHeader(_visible.isEmpty() ? 0 : int(_tab) + 1);
        } else {
            _headerFocus = -1;
            // Focus stays at the same place, which now holds the next tile. If the last of five
            // tiles (index 4) was removed, four remain and focus goes to index 3.
            _tileFocus = std::min(at, int(_arranged.size()) - 1);
            _remembered.insert(int(_tab), _arranged[_tileFocus].streamUrl);
            emit focusChanged();
            _reveal(_tileFocus, true);
        }
    }
    bool toggled = false;
    // The call toggles, so it is made only while the URL is still a favourite. If it had been
    // removed elsewhere in the meantime, toggling would add it again.
    if (_s.favorites && _s.toggleFavorite && _s.favorites().contains(item.streamUrl)) {
        toggled = true;
        auto toggling = _s.toggleFavorite(item);
        co_await toggling;
    }
    if (*alive && _mounted && (dropped || toggled) && _s.snack)
        _s.snack(strings().libraryRemoved(), kHeartOutline, 3000);
}

void LibraryScreen::_unavailableSnack(bool otherVersion)
{
    if (!_s.snack)
        return;
    const AppLocalizations l = strings();
    _s.snack(otherVersion ? l.favOtherVersionMessage() : l.favUnavailableMessage(), kBrokenLink, 5000);
}

// Finds a replacement for a missing favourite. The first pass uses an offer already at hand. With
// again set that offer has failed, so a new one is derived. As _offerSimilar starts over only when
// again is false, the user is asked at most twice.
QCoro::Task<void> LibraryScreen::_askSimilar(Channel item, bool again)
{
    if (!_s.hasProvider || !_mounted)
        co_return;
    if (!again && _s.similarOfferFor) {
        const std::optional<Channel> offer = _s.similarOfferFor(item.streamUrl);
        if (offer) {
            auto offering = _offerSimilar(item, *offer, again);
            co_await offering;
            co_return;
        }
    }
    if (!_s.rederiveSimilarOffer)
        co_return;
    auto alive = _alive;
    auto deriving = _s.rederiveSimilarOffer(item.streamUrl);
    const SimilarOffer r = co_await deriving;
    if (!*alive || !_mounted)
        co_return;
    if (r.adopted) {
        _replaceOffer(item, *r.adopted);
    } else if (r.offer) {
        auto offering = _offerSimilar(item, *r.offer, again);
        co_await offering;
    } else if (r.undecided) {
        if (_s.snack)
            _s.snack(strings().cwResolveFailedMessage(), kSyncProblem, 5000);
    } else {
        // No replacement exists after all, so the item's reason is rewritten before the message
        // appears. Its badge then matches, and the next press shows the message directly.
        _restateOffer(item, r.otherVersion);
        _unavailableSnack(r.otherVersion);
    }
}

QCoro::Task<void> LibraryScreen::_offerSimilar(Channel item, Channel offer, bool again)
{
    auto alive = _alive;
    // The guard is asked about the offered channel and not the missing one, because the offer may
    // sit in a group with other restrictions.
    auto checking = _allowed(offer.groupTitle, offer.name);
    const bool allowed = co_await checking;
    if (!*alive || !_mounted || !allowed || !_s.confirm)
        co_return;
    const AppLocalizations l = strings();
    OlvoConfirmOptions o;
    o.title = l.favSimilarConfirmTitle();
    o.body = l.favSimilarConfirmBody(TextSanitizer::clean(offer.name));
    o.confirm = l.favSimilarUse();
    o.cancel = l.cancel();
    o.icon = kLinkIcon;
    o.tone = OlvoTone::brand;
    o.destructive = false;
    auto asking = _s.confirm(o);
    const bool yes = co_await asking;
    if (!*alive || !_mounted || !yes || !_s.adoptSimilarFavorite)
        co_return;
    auto adopting = _s.adoptSimilarFavorite(item.streamUrl, offer);
    const std::optional<Channel> adopted = co_await adopting;
    if (!*alive || !_mounted)
        co_return;
    // An offer can go stale between being shown and being accepted. The first such failure leads
    // to a freshly derived offer, the second to the plain message.
    if (adopted)
        _replaceOffer(item, *adopted);
    else if (!again) {
        auto asking2 = _askSimilar(item, true);
        co_await asking2;
    } else
        _unavailableSnack(false);
}

void LibraryScreen::_replaceOffer(const Channel& old, const Channel& now)
{
    QList<Channel> src = _src;
    const auto urlIs = [](const QString& u) { return [u](const Channel& c) { return c.streamUrl == u; }; };
    const auto oldAt = std::find_if(src.begin(), src.end(), urlIs(old.streamUrl));
    const bool nowPresent = std::any_of(src.begin(), src.end(), urlIs(now.streamUrl));
    // If the new channel is already listed, the old entry is removed so that it does not appear
    // twice; otherwise it takes the old entry's place. If neither is in the list, it is appended.
    if (oldAt != src.end()) {
        if (nowPresent)
            src.erase(oldAt);
        else
            *oldAt = now;
    } else if (!nowPresent) {
        src.append(now);
    }
    _src = std::move(src);
    _recompute();
    const int at = _indexOfUrl(now.streamUrl);
    if (at >= 0) {
        _headerFocus = -1;
        _tileFocus = at;
        _remembered.insert(int(_tab), now.streamUrl);
        emit focusChanged();
        // The new channel may be missing from the current tab or hidden by the guard. Focus then
        // stays near where it was.
        _reveal(at, true);
    } else {
        _clampFocus();
    }
}

void LibraryScreen::_restateOffer(const Channel& item, bool otherVersion)
{
    // The prefix tested here is 10 characters long, so mid(10) is the rest of the id. For example,
    // unavail:s:abc becomes unavail:v:abc if another version exists, and unavail:abc if not. Ids
    // with another prefix are left alone.
    for (Channel& c : _src)
        if (c.streamUrl == item.streamUrl && c.id.startsWith(QLatin1String("unavail:s:")))
            c.id = (otherVersion ? QStringLiteral("unavail:v:") : QStringLiteral("unavail:")) + c.id.mid(10);
    _recompute();
}

void LibraryScreen::_onGuard()
{
    if (!_mounted)
        return;
    // A change in the guard can hide or reveal channels without any change to _src, so filtering
    // alone has to run again. Focus keeps its index and is pulled back only if the list became
    // shorter.
    _recompute();
    _clampFocus();
}

// ---------------------------------------------------------------- refresh

int LibraryScreen::_favSignature(const QStringList& favorites)
{
    // Exclusive-or and sum do not depend on order, so the lists a, b and b, a give the same
    // signature and a mere reordering is no change. The two complement each other: a pair of equal
    // hashes cancels out in the exclusive-or but still counts in the sum. The final mask keeps the
    // result from being negative.
    size_t x = 0;
    size_t sum = 0;
    for (const QString& u : favorites) {
        const size_t h = qHash(u);
        x ^= h;
        sum += h;
    }
    return int(qHashMulti(0, favorites.size(), x, sum & 0x3FFFFFFF) & 0x7FFFFFFF);
}

void LibraryScreen::_onAppSlot() { _onApp(); }

void LibraryScreen::_onApp()
{
    if (!_mounted || !_s.favorites)
        return;
    // The app's signal is not limited to favourites, so the signature is compared first and the
    // sets are built only when it differs.
    const QStringList favs = _s.favorites();
    const int sig = _favSignature(favs);
    if (sig == _favSig)
        return;
    _favSig = sig;
    const QSet<QString> now(favs.begin(), favs.end());
    // Going from a, b, c to a, d counts one added and two removed.
    int added = 0, removed = 0;
    for (const QString& u : now)
        added += _favSnapshot.contains(u) ? 0 : 1;
    for (const QString& u : _favSnapshot)
        removed += now.contains(u) ? 0 : 1;
    _favSnapshot = now;
    // A change that arrives during a refresh or shortly after a slow one, and adds no more than it
    // removes, is taken for the effect of that refresh and starts no other. One added and one
    // removed is such an echo; two added and one removed is not.
    const bool echo = (_inFlight || (_settleTimer && _settleTimer->active())) && removed >= added;
    QList<Channel> kept;
    bool placeholderGone = false;
    for (const Channel& c : _src) {
        if (now.contains(c.streamUrl))
            kept.append(c);
        else if (library_policy::isUnavailableFavorite(c))
            placeholderGone = true;
    }
    const bool left = kept.size() != _src.size();
    // New favourites have to be resolved to channels, and a vanished placeholder may have been
    // replaced by a real one. The removal of an ordinary item needs no lookup. Setting _attempts
    // to zero lets the next refresh match by name again.
    if ((added > 0 || (left && placeholderGone)) && !echo) {
        if (_followUpTimer)
            _followUpTimer->cancel();
        _followUpWanted = true;
        _attempts = 0;
        _scheduleRefresh();
    }
    // The tiles are the same, but caption() counts the favourites, so the view still has to read
    // it again.
    if (!left) {
        emit listChanged();
        return;
    }
    // The URL is noted before the list is rebuilt, so focus follows the channel to its new index.
    // If the channel itself has left, the old index stays and is clamped.
    const QString focused = _tileFocus >= 0 && _tileFocus < _arranged.size() ? _arranged[_tileFocus].streamUrl : QString();
    _src = std::move(kept);
    _recompute();
    if (!focused.isEmpty()) {
        const int at = _indexOfUrl(focused);
        if (at >= 0)
            _tileFocus = at;
    }
    _clampFocus();
}

void LibraryScreen::_scheduleRefresh(int delayMs)
{
    // Requests are merged. During a refresh they only set a mark, and _finishRefresh then starts a
    // single further run. While a timer is already pending, the new request joins it and its own
    // delay is ignored.
    if (_inFlight) {
        _again = true;
        return;
    }
    if (_refreshTimer && _refreshTimer->active())
        return;
    _refreshTimer = _startTimer(delayMs, [this] { detach(this, _refreshNow()); });
}

// Plans one more refresh after a slow one. The wish is cleared first, so each new set of
// favourites leads to at most one follow-up.
void LibraryScreen::_armFollowUp()
{
    if (!_followUpWanted)
        return;
    _followUpWanted = false;
    if (_followUpTimer)
        _followUpTimer->cancel();
    _followUpTimer = _startTimer(kFollowUpMs, [this] {
        if (_mounted)
            _scheduleRefresh(0);
    });
}

QCoro::Task<void> LibraryScreen::_refreshNow()
{
    if (!_s.hasProvider || !_s.resolve || _inFlight || !_mounted)
        co_return;
    // The list must not change under open options or a running player, so the refresh tries again
    // after kDeferMs until both are closed.
    if (_optionsOpen || _playing) {
        _scheduleRefresh(kDeferMs);
        co_return;
    }
    _inFlight = true;
    // Matching by name is used only on the first run after _onApp has reset the counter; later
    // runs, such as the follow-up, go without it.
    const bool matchNames = _attempts < 1;
    ++_attempts;
    ++_refreshes;
    _slow = false;
    // Only sets a mark that is read once the answer has arrived. The lookup itself is not cut
    // short.
    _slowTimer = _startTimer(kSlowMs, [this] { _slow = true; });
    auto alive = _alive;
    try {
        const int limit = library_policy::libraryFavoritesLimit(_s.favorites ? int(_s.favorites().size()) : 0);
        auto resolving = _s.resolve(limit, matchNames);
        const LibraryFavorites r = co_await resolving;
        if (!*alive)
            co_return;
        if (_mounted) {
            if (_slow) {
                _armFollowUp();
                if (_settleTimer)
                    _settleTimer->cancel();
                // The callback is empty on purpose: _onApp only asks whether this timer is still
                // active, to recognise late echoes of the refresh.
                _settleTimer = _startTimer(kSettleMs, [] {});
            }
            // Read again after the wait, because a favourite may have been removed meanwhile and
            // its result must not bring the tile back.
            const QStringList favs = _s.favorites ? _s.favorites() : QStringList();
            const QSet<QString> now(favs.begin(), favs.end());
            QSet<QString> have;
            for (const Channel& c : _src)
                have.insert(c.streamUrl);
            QList<Channel> fresh;
            // Found channels come before the unavailable ones, and have grows along the way. If a
            // URL is in both lists, the real channel is kept and the placeholder skipped. Entries
            // already in _src are not replaced.
            for (const QList<Channel>* list : {&r.found, &r.unavailable})
                for (const Channel& c : *list)
                    if (now.contains(c.streamUrl) && !have.contains(c.streamUrl)) {
                        have.insert(c.streamUrl);
                        fresh.append(c);
                    }
            if (!fresh.isEmpty()) {
                const QString focused =
                    _tileFocus >= 0 && _tileFocus < _arranged.size() ? _arranged[_tileFocus].streamUrl : QString();
                _src.append(fresh);
                _recompute();
                if (!focused.isEmpty()) {
                    const int at = _indexOfUrl(focused);
                    if (at >= 0)
                        _tileFocus = at;
                }
                _clampFocus();
                if (_tileFocus >= 0)
                    _reveal(_tileFocus, true);
            }
        }
    } catch (...) {
        // A failed resolution leaves the list as it is.
        if (!*alive)
            co_return;
    }
    // Also reached after a failure or when the screen was disposed but still exists. Without it
    // _inFlight would stay set and block later refreshes.
    _finishRefresh();
}

void LibraryScreen::_finishRefresh()
{
    if (_slowTimer)
        _slowTimer->cancel();
    // Must be cleared before _scheduleRefresh is called, which would otherwise only set _again
    // once more and start nothing.
    _inFlight = false;
    if (_again) {
        _again = false;
        if (_mounted)
            _scheduleRefresh();
    }
}

// ---------------------------------------------------------------- view

QString LibraryScreen::shownName(const Channel& item)
{
    // Live and radio names are shown as cleaned; only other types are parsed as titles and get
    // their year.
    const QString clean = TextSanitizer::clean(item.name);
    if (item.isLiveOrRadio())
        return clean;
    return DisplayTitle::of(clean, item.type).lineWithYear();
}

QString LibraryScreen::badgeText(const Channel& item) const
{
    const auto reason = library_policy::favoriteUnavailableReason(item);
    if (!reason)
        return {};
    const AppLocalizations l = strings();
    // Without a default case the compiler can warn when a reason is added that has no badge.
    switch (*reason) {
    case FavUnavailableReason::otherVersion: return l.favOtherVersionBadge();
    case FavUnavailableReason::similar: return l.favSimilarBadge();
    case FavUnavailableReason::absent: return l.favUnavailableBadge();
    }
    return {};
}

QString LibraryScreen::tileLabel(const Channel& item) const
{
    const QString badge = badgeText(item);
    return badge.isEmpty() ? shownName(item) : shownName(item) + QStringLiteral(", ") + badge;
}

QVariantMap LibraryScreen::tileAt(int i) const
{
    // tiles() builds the maps for the whole list, so calling it for each tile would grow with the
    // square: 200 tiles would mean 40,000 maps. The cache is filled on the first request after
    // _recompute has cleared it.
    if (!_tileCacheValid) {
        _tileCache = tiles();
        _tileCacheValid = true;
    }
    return i >= 0 && i < _tileCache.size() ? _tileCache[i].toMap() : QVariantMap();
}

QVariantList LibraryScreen::tiles() const
{
    QVariantList out;
    out.reserve(_arranged.size());
    for (const Channel& c : _arranged) {
        const QString clean = TextSanitizer::clean(c.name);
        const QString trimmed = clean.trimmed();
        // A group title that is blank after trimming is passed as no group at all.
        const TagSplit split = splitLiveTitle(clean, c.groupTitle.trimmed().isEmpty()
                                                         ? std::nullopt
                                                         : std::optional<QString>(c.groupTitle.trimmed()));
        const DisplayParts parts = DisplayTitle::of(clean, c.type);
        const PhoneTitleParts phone = parts.toPhoneParts();
        const bool poster = library_policy::tabOf(c) != LibraryTab::live;
        const bool placeholder = library_policy::isUnavailableFavorite(c);
        QVariantMap m;
        m.insert(QStringLiteral("url"), c.streamUrl);
        m.insert(QStringLiteral("type"), c.type);
        m.insert(QStringLiteral("name"), shownName(c));
        m.insert(QStringLiteral("cleanName"), clean);
        m.insert(QStringLiteral("label"), tileLabel(c));
        m.insert(QStringLiteral("initial"), trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
        m.insert(QStringLiteral("art"), poster_art::channelArtUrl(c));
        // A missing value becomes an empty map, so the view always finds a map here.
        m.insert(QStringLiteral("artHeaders"), poster_art::channelArtHeaders(c).value_or(QVariantMap()));
        m.insert(QStringLiteral("poster"), poster);
        m.insert(QStringLiteral("series"), library_policy::tabOf(c) == LibraryTab::series);
        m.insert(QStringLiteral("placeholder"), placeholder);
        m.insert(QStringLiteral("badge"), badgeText(c));
        m.insert(QStringLiteral("group"), c.groupTitle.trimmed());
        m.insert(QStringLiteral("liveTitle"), split.text);
        m.insert(QStringLiteral("phoneTitle"), phone.name);
        // With both parts present they are joined by a dot; a single part stands without one, and
        // with neither the caption is empty.
        QStringList caption;
        if (phone.year)
            caption << *phone.year;
        if (phone.qualifier)
            caption << *phone.qualifier;
        m.insert(QStringLiteral("phoneCaption"), caption.join(QStringLiteral(" \u00B7 ")));
        m.insert(QStringLiteral("phoneTag"), phone.tag.value_or(QString()));
        // The label is taken from the raw name, not the cleaned one. A placeholder has no stream
        // to play, so it shows no quality.
        m.insert(QStringLiteral("quality"),
                 placeholder ? QString() : phone_cells::phoneQualityLabel(c.name).value_or(QString()));
        out.append(m);
    }
    return out;
}

QVariantList LibraryScreen::rows() const
{
    QVariantList out;
    const LibraryMetrics& m = _layout.metrics();
    const double inner = _body.width() - 2 * m.sideMargin;
    const AppLocalizations l = strings();
    for (int s = 0; s < _layout.sections().size(); ++s) {
        const LibrarySection& sec = _layout.sections()[s];
        // This is the top of the section's first row of tiles. The section header lies above it,
        // hence the subtraction below.
        const double top = _layout.sectionTops()[s];
        if (_layout.showHeaders()) {
            const QString label = sec.tab == LibraryTab::movies ? l.movies()
                : sec.tab == LibraryTab::series                 ? l.series()
                                                                : l.live();
            out.append(QVariantMap{{QStringLiteral("kind"), 0},
                                   {QStringLiteral("y"), top - m.sectionHeaderHeight},
                                   {QStringLiteral("h"), m.sectionHeaderHeight},
                                   {QStringLiteral("tab"), int(sec.tab)},
                                   {QStringLiteral("label"), label},
                                   {QStringLiteral("count"), sec.count}});
        }
        const int k = _layout.columnsOf(s);
        // The gaps lie between the columns only. With an inner width of 1000, five columns and a
        // gap of 10, each tile is (1000 - 40) / 5 = 192 wide.
        const double w = (inner - (k - 1) * m.gap) / k;
        const double h = _layout.rowHeightOf(s);
        const bool poster = sec.tab != LibraryTab::live;
        for (int r = 0; r < _layout.rowsOf(s); ++r) {
            // Index of the row's first tile in the whole list. For a section that starts at 10
            // with 7 tiles in 3 columns, the rows begin at 10, 13 and 16, and the last one holds
            // min(3, 17 - 16) = 1 tile.
            const int first = sec.start + r * k;
            out.append(QVariantMap{{QStringLiteral("kind"), 1},
                                   {QStringLiteral("y"), top + r * _layout.rowExtent(s)},
                                   {QStringLiteral("h"), h},
                                   {QStringLiteral("tab"), int(sec.tab)},
                                   {QStringLiteral("first"), first},
                                   {QStringLiteral("count"), std::min(k, sec.start + sec.count - first)},
                                   {QStringLiteral("tileWidth"), w},
                                   {QStringLiteral("poster"), poster}});
        }
    }
    return out;
}

QVariantMap LibraryScreen::metricsMap() const
{
    const LibraryMetrics& m = _metrics;
    return {{QStringLiteral("tv"), m.tv},
            {QStringLiteral("phone"), m.phone},
            {QStringLiteral("narrow"), m.narrow},
            {QStringLiteral("twoRowHeader"), m.twoRowHeader},
            {QStringLiteral("headerTitle"), m.headerTitle},
            {QStringLiteral("sideMargin"), m.sideMargin},
            {QStringLiteral("gap"), m.gap},
            {QStringLiteral("headerBlockHeight"), m.headerBlockHeight},
            {QStringLiteral("footerHeight"), m.footerHeight},
            {QStringLiteral("sectionHeaderHeight"), m.sectionHeaderHeight},
            {QStringLiteral("posterHeight"), m.posterHeight},
            {QStringLiteral("captionHeight"), m.captionHeight},
            {QStringLiteral("titleSize"), m.titleSize},
            {QStringLiteral("captionSize"), m.captionSize},
            {QStringLiteral("focusLift"), m.focusLift},
            {QStringLiteral("focusScale"), m.focusScale},
            {QStringLiteral("focusRingWidth"), m.focusRingWidth},
            {QStringLiteral("shortLandscape"), m.phone && !m.twoRowHeader}};
}

QString LibraryScreen::title() const
{
    return BrandingService::instance().appBarTitleWithSection(strings().library());
}

QString LibraryScreen::sortLabel() const
{
    const AppLocalizations l = strings();
    const QString name = _sort == LibrarySort::az ? l.orderAz() : _sort == LibrarySort::za ? l.orderZa() : l.libraryRecent();
    return l.librarySortLabel(name);
}

// 0 means there are tiles, 1 that nothing is visible in any tab, and 2 that only the current tab
// is empty.
int LibraryScreen::contentState() const
{
    if (_visible.isEmpty())
        return 1;
    return _arranged.isEmpty() ? 2 : 0;
}

QString LibraryScreen::caption() const
{
    if (!_s.hasProvider || !_s.favorites)
        return {};
    // Hidden duplicates and favourites of other playlists are not expected here, so they are taken
    // off the total. Of 50 favourites with 3 duplicates and 7 elsewhere, 40 remain; with 30 items
    // loaded the caption gives 30 and 40, with 40 it is empty. The loaded number is taken before
    // the parental filter, so hidden channels are not reported as missing.
    const int m = int(_s.favorites().size()) - (_s.hiddenDuplicates ? _s.hiddenDuplicates() : 0)
        - (_s.otherPlaylists ? _s.otherPlaylists() : 0);
    const int n = int(_src.size());
    return n < m ? strings().libraryShowing(n, m) : QString();
}

QString LibraryScreen::emptyTitle() const
{
    const AppLocalizations l = strings();
    if (_visible.isEmpty()) {
        const QString c = caption();
        // Favourites that exist but are not loaded are announced by the caption. If items are
        // loaded and the guard hides all of them, the ordinary empty title is used.
        return _src.isEmpty() && !c.isEmpty() ? c : l.libraryEmptyTitle();
    }
    switch (_tab) {
    case LibraryTab::live: return l.libraryEmptyLive();
    case LibraryTab::movies: return l.libraryEmptyMovies();
    case LibraryTab::series: return l.libraryEmptySeries();
    default: return l.libraryEmptyTitle();
    }
}

QString LibraryScreen::emptyBody() const
{
    const AppLocalizations l = strings();
    // Uses the same condition as emptyTitle(), so the two texts always belong together.
    if (_visible.isEmpty() && _src.isEmpty() && !caption().isEmpty())
        return l.cwNeedsCatalogMessage();
    return l.libraryEmptyBody();
}

QString LibraryScreen::footerCaption() const
{
    if (_visible.isEmpty() && _src.isEmpty())
        return {}; // the empty state shows it
    return caption();
}

QString LibraryScreen::footerHint() const
{
    // Away from TV the body must be at least 600 wide, and in the phone layout also at least 500
    // high. A phone body of 800 by 400 therefore has no hint, while the same size without the
    // phone layout has one.
    const bool show = (_metrics.tv || _body.width() >= 600) && (!_metrics.phone || _body.height() >= 500);
    const AppLocalizations l = strings();
    // "OK: …" opens with a Latin word: the line still reads as its language does.
    return show ? bidi::directed(l.libraryHintOptions(), l.isRightToLeft()) : QString();
}

bool LibraryScreen::footerShown() const
{
    // Only the phone layout gives up the footer, and only when both of its texts are empty.
    return !(_metrics.phone && footerCaption().isEmpty() && footerHint().isEmpty());
}

// ---------------------------------------------------------------- launch

namespace library_launch {

// Resolves the favourites before the screen exists, so it opens with its list already filled. The
// returned screen has no parent: the caller owns it until LibraryScreen::route() hands it to a
// route, and start() still has to be called.
QCoro::Task<LibraryScreen*> buildLibraryScreen(AppProvider* provider)
{
    QPointer<AppProvider> app(provider);
    LibraryFavorites r;
    if (app) {
        const int limit = library_policy::libraryFavoritesLimit(app->favorites().count());
        auto resolving = app->favorites().resolveFavoritesForLibrary(limit, true);
        r = co_await resolving;
    }
    QList<Channel> list = r.found;
    list.append(r.unavailable);
    // The provider may have been deleted during the wait. The pointer is then null, and the screen
    // is built with its list but without a provider.
    co_return new LibraryScreen(std::move(list), LibrarySources::fromApp(app.data()));
}

} // namespace library_launch

/*
 * Runs the home screen: it gathers facts about catalogue, account and playlists, derives the texts
 * and models the view reads, moves the focus and opens pages. Changes in the provider, store,
 * parental guard or playlists lead to rebuild, which refreshes the cached facts, heals the focus
 * and emits changed; the getters read that cache. Pages opened through navTo or awaitReturn end in
 * guardAndRefocus, which blocks Back for a moment. start fills in the services left unset, so it
 * has to run before keys and taps can open pages.
 */
#include "screens/home_screen.h"

#include "screens/library_screen.h"

#include "l10n/app_localizations.h"
#include "models/content_section.h"
#include "providers/app_provider.h"
#include "screens/browser_screen.h"
#include "screens/catchup_screen.h"
#include "screens/continue_watching_screen.h"
#include "services/cloudsync/cloudsync_service.h"
#include "screens/epg_guide_screen.h"
#include "screens/home_classic.h"
#include "screens/home_focus_map.h"
#include "screens/library_screen.h"
#include "screens/player_route.h"
#include "screens/phone_browser/phone_browser_page.h"
#include "screens/phone_browser/phone_browser_policy.h"
#include "services/branding_service.h"
#include "services/catalog_section_loader.h"
#include "services/catchup/catchup_availability.h"
#include "services/cw/continue_player.h"
#include "services/parental_service.h"
#include "services/playlists_repository.h"
#include "services/storage_service.h"
#include "utils/app_snackbar.h"
#include "utils/app_version_label.h"
#include "utils/clock.h"
#include "services/playlist_policy.h"
#include "utils/section_gate.h"
#include "utils/tv_remote_keys.h"
#include "services/user_error_map.h"
#include "widgets/guarded_dialog_route.h"
#include "widgets/home_v2/home_v2_focus_map.h"
#include "widgets/home_v2/home_v2_phone_focus_map.h"
#include "widgets/home_v2/home_v2_titles.h"
#include "widgets/playlists/home_playlist_chip.h"
#include "screens/playlists_screen.h"
#include "screens/connection_check_screen.h"
#include "screens/settings_screen.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

using namespace home_nodes;

namespace {

// Monotonic time, so a change of the wall clock can neither stretch nor cut short the Back guards
// built on it.
qint64 monoNow() { return Clock::instance().monotonicMs(); }

const QString kVideoIcon = QStringLiteral("\U0001F39E");
const QString kLayersIcon = QStringLiteral("\u2630");

} // namespace

// Expired by flag or by time: with secondsLeft at 0 or below the account counts as expired even if
// the flag is not set. Without secondsLeft the flag alone decides, and no account at all is not
// expired.
bool HomeFacts::providerExpired() const
{
    return playlistSub && (playlistSub->expired || (playlistSub->secondsLeft && *playlistSub->secondsLeft < 1));
}

// Copies the provider's state into one value, so that everything computed from one snapshot agrees
// even if the provider moves on meanwhile. A section counts as synced once its loader has a last
// sync time, which tells a real count of 0 from a section without any sync yet.
HomeFacts homeFactsOf(const AppProvider& p)
{
    HomeFacts f;
    f.liveCount = p.liveCount();
    f.moviesCount = p.moviesCount();
    f.seriesCount = p.seriesCount();
    f.liveState = p.liveLoadState();
    f.moviesState = p.moviesLoadState();
    f.seriesState = p.seriesLoadState();
    const CatalogSectionLoader& loader = p.sectionLoader();
    f.liveSynced = loader.statusOf(CatalogSection::live).lastSync.has_value();
    f.moviesSynced = loader.statusOf(CatalogSection::movies).lastSync.has_value();
    f.seriesSynced = loader.statusOf(CatalogSection::series).lastSync.has_value();
    f.isFirstLoad = p.isFirstLoad();
    f.isLoading = p.isLoading();
    f.sectionLoading = p.sectionLoading();
    f.statusText = p.statusText();
    f.errorText = p.errorText();
    f.errorKind = p.errorKind();
    f.deviceRecordPending = p.deviceRecordPending();
    f.providerState = p.providerState();
    f.playlistSub = p.playlistSub();
    f.deviceRecord = p.deviceRecord();
    f.languageCode = p.languageCode();
    f.storeName = BrandingService::instance().storeName();
    return f;
}

// Goes through the continue-watching entries twice and the recent live ones once: the first pass
// measures positions and collects finished ids, the later ones pick the entries to show. The store
// is only read here; removing the finished ids is left to loadResume.
HomeResumeRead readHomeResume(const StorageService& store, const ParentalGuard& guard, int max)
{
    HomeResumeRead out;
    const QList<Channel> cw = store.getContinueWatching();
    const QList<Channel> live = store.getRecentlyWatchedLive();
    QSet<QString> finished;
    for (const Channel& c : cw) {
        const std::optional<qint64> pos = store.getVodPosition(c.id);
        const std::optional<qint64> dur = store.getVodDuration(c.id);
        // Without a position, or with a duration missing or below 1, there is no progress to
        // compute; this also keeps the division below from dividing by zero. The entry can still
        // be listed, just without progress.
        if (!pos || !dur || *dur < 1)
            continue;
        // Positions and durations are whole milliseconds.
        if (*dur > 60'000 && *pos >= *dur - 15'000) {
            // Reached in the last 15 seconds of anything longer than a minute: a 90-minute film of
            // 5,400,000 ms is finished from 5,385,000 on. An item of 60,000 ms or less never
            // counts as finished. The set keeps a repeated id from being reported twice, while the
            // list keeps the order.
            if (!finished.contains(c.id)) {
                finished.insert(c.id);
                out.finished.append(c.id);
            }
            continue;
        }
        // A position of 1,350,000 in 5,400,000 gives 0.25, and the time left becomes 4,050,000
        // times 1000, so it is in microseconds. A position past the end is clamped to 1.0 and
        // stores no time left.
        out.progress.insert(c.id, std::clamp(double(*pos) / double(*dur), 0.0, 1.0));
        if (*pos < *dur)
            out.timeLeft.insert(c.id, (*dur - *pos) * 1000);
    }
    const bool restricting = guard.restricting();
    QSet<QString> taken;
    // Entries are taken in the order of the calls until max is reached, so continue-watching items
    // win over live ones and the first of two equal ids stays. Hidden and finished items use up no
    // place.
    const auto consider = [&](const Channel& c) {
        if (out.entries.size() >= max || finished.contains(c.id) || guard.isHidden(c))
            return;
        // Entries the guard reports as legacy episodes or as unverified are left out only while it
        // is restricting; otherwise they are listed like the others.
        if (restricting && (guard.isLegacyEpisode(c) || guard.isUnverifiedEntry(c)))
            return;
        if (taken.contains(c.id))
            return;
        taken.insert(c.id);
        out.entries.append(c);
    };
    for (const Channel& c : cw)
        consider(c);
    for (const Channel& c : live)
        consider(c);
    // Progress only of what is shown.
    for (auto it = out.progress.begin(); it != out.progress.end();)
        it = taken.contains(it.key()) ? std::next(it) : out.progress.erase(it);
    // erase already returns the following iterator, so the loop header has no step of its own; a
    // second step there would skip entries.
    for (auto it = out.timeLeft.begin(); it != out.timeLeft.end();)
        it = taken.contains(it.key()) ? std::next(it) : out.timeLeft.erase(it);
    return out;
}

HomeScreen::HomeScreen(QObject* parent) : QObject(parent) {}

HomeScreen::~HomeScreen() = default;

QObject* HomeScreen::provider() const { return _provider; }

// Swaps the source of the facts. The old provider's signals are cut first, so it can no longer
// trigger a rebuild. A hook gets its default only while it is still empty, so hooks set before
// this call stay in place. An object that is no AppProvider is stored, but brings neither defaults
// nor a change signal.
void HomeScreen::setProvider(QObject* provider)
{
    if (_provider == provider)
        return;
    if (_provider)
        disconnect(_provider, nullptr, this, nullptr);
    _provider = provider;
    if (auto* p = qobject_cast<AppProvider*>(provider)) {
        connect(p, &AppProvider::changed, this, [this](const QString&) { rebuild(); });
        // Looks the provider up at each call instead of capturing it, so the facts follow a later
        // setProvider. When there is none, the home works with default facts.
        if (!factsSource)
            factsSource = [this]() {
                auto* app = qobject_cast<AppProvider*>(_provider.data());
                return app ? homeFactsOf(*app) : HomeFacts();
            };
        if (!quietRefresh)
            quietRefresh = [this]() {
                if (auto* app = qobject_cast<AppProvider*>(_provider.data()))
                    QCoro::connect(app->refreshDeviceRecordQuietly(), this, []() {});
            };
        if (!openPlaylists)
            openPlaylists = [p = QPointer<AppProvider>(p)]() -> Route* {
                return p ? playlists_launch::pushPlaylistsScreen(*p) : nullptr;
            };
        if (!connectionCheckRoute)
            connectionCheckRoute = []() -> Route* { return connection_check_launch::connectionCheckRoute(); };
        if (!syncIfStale)
            syncIfStale = [p = QPointer<AppProvider>(p)](SyncReason reason) {
                if (p)
                    p->syncIfStale(reason);
            };
        // The inner lambda is the coroutine and gets the pointer as a parameter on purpose:
        // parameters are copied into the coroutine's frame, while captures stay in the lambda
        // object, which may be gone when the coroutine resumes.
        if (!libraryRoute)
            libraryRoute = [p = QPointer<AppProvider>(p)]() -> QCoro::Task<Route*> {
                return [](QPointer<AppProvider> app) -> QCoro::Task<Route*> {
                    auto building = library_launch::buildLibraryScreen(app.data());
                    LibraryScreen* screen = co_await building;
                    co_return screen ? LibraryScreen::route(screen) : nullptr;
                }(p);
            };
        if (!settingsRoute)
            settingsRoute = [p = QPointer<AppProvider>(p)]() -> Route* {
                return p ? settings_launch::settingsRoute(*p, p->deviceId()) : nullptr;
            };
        if (!refreshAndLoad)
            refreshAndLoad = [p = QPointer<AppProvider>(p)]() -> QCoro::Task<bool> { return [](QPointer<AppProvider> app) -> QCoro::Task<bool> {
                if (!app)
                    co_return false;
                auto auth = app->refreshAuthStatus();
                co_await auth;
                // The provider can be destroyed during the wait, hence the second test. The load
                // starts only after the status refresh has ended, and its answer reaches
                // refreshPressed, which shows the no-playlist message on false.
                if (!app)
                    co_return false;
                auto load = app->tryLoadPlaylist();
                const bool ok = co_await load;
                co_return ok;
            }(p); };
    }
    emit providerChanged();
    rebuild();
}

void HomeScreen::setRoute(Route* route)
{
    if (_route == route)
        return;
    if (_route)
        disconnect(_route, nullptr, this, nullptr);
    _route = route;
    // A notice raised while another screen was on top shows once the home
    // is back.
    if (route)
        connect(route, &Route::currentChanged, this, [this]() {
            if (_route && _route->isCurrent()) {
                onNotice();
                // Until start has run, no sync is asked for here. If the home is covered when
                // start runs, this is the place that asks later, once the route becomes current.
                if (_started && syncIfStale)
                    syncIfStale(SyncReason::home);
            }
        });
    emit providerChanged();
}

// The size decides the layout, and with it which focus nodes exist, so a change goes through
// rebuild, where the focus is healed. The same value again is dropped at once.
void HomeScreen::setViewWidth(double w)
{
    if (w == _size.width())
        return;
    _size.setWidth(w);
    rebuild();
    logView();
}

void HomeScreen::setViewHeight(double h)
{
    if (h == _size.height())
        return;
    _size.setHeight(h);
    rebuild();
    logView();
}

void HomeScreen::logView() const
{
    // Indexed by the numeric value of the layout, so the order of the names has to follow the
    // order of the HomeV2Layout values.
    static const char* const names[] = {"classic", "phone", "tv"};
    qDebug().noquote().nospace() << "[Home] view " << int(_size.width()) << 'x' << int(_size.height()) << ' '
                                 << names[int(layout())];
}

// Completes the set-up once; later calls return at once. What the owner has not set falls back to
// the shared instances and standard routes. This has to happen before the connects further down,
// which use store, guard and repo without a test.
void HomeScreen::start()
{
    if (_started)
        return;
    _started = true;
    if (!navigator)
        navigator = &Navigator::root();
    if (!store)
        store = &StorageService::instance();
    if (!guard)
        guard = &ParentalGuard::instance();
    if (!repo)
        repo = &PlaylistsRepository::instance();
    if (!typing)
        typing = []() { return tvPrimaryFocusInsideEditableText(); };
    if (!sectionRoute)
        sectionRoute = [this](const QString& section, bool focusSearch) -> Route* {
            // A name that matches none of the three compared here opens live.
            const ContentSection s = section == QLatin1String("movies")   ? ContentSection::movies
                                     : section == QLatin1String("series") ? ContentSection::series
                                     : section == QLatin1String("radios") ? ContentSection::radios
                                                                          : ContentSection::live;
            // Phone-shaped windows browse live, movies and series on the
            // phone page; radios always open the TV browser.
            if (PhoneBrowser::enabledFor(_size, s))
                return PhoneBrowserPageState::route(s, focusSearch);
            return BrowserScreen::route(s, focusSearch);
        };
    {
        // The switcher is set on the page class, not on a single page, and may be called after
        // this home is gone. It therefore holds a guarded pointer, which switchPhoneSection tests
        // before using it.
        QPointer<HomeScreen> self(this);
        PhoneBrowserPageState::setSwitcher([self](Route* from, PhoneRailTarget target) {
            return HomeScreen::switchPhoneSection(self, QPointer<Route>(from), target);
        });
    }
    // The default reads the cached device record, so rebuild has to assign _facts before it asks
    // showCatchup. The availability signal is connected only together with this default; a hook
    // set by the owner does not get it.
    if (!catchupVisible) {
        catchupVisible = [this]() {
            const std::optional<AuthStatus>& record = _facts.deviceRecord;
            return CatchupAvailability::instance().visibleFor(record ? &*record : nullptr);
        };
        connect(&CatchupAvailability::instance(), &CatchupAvailability::changed, this, &HomeScreen::rebuild);
    }
    if (!catchupRoute)
        catchupRoute = []() { return CatchupScreen::route(); };
    connect(store, &StorageService::revisionChanged, this, &HomeScreen::onStoreChanged);
    connect(guard, &ParentalGuard::revisionChanged, this, &HomeScreen::onStoreChanged);
    connect(repo, &PlaylistsRepository::changed, this, &HomeScreen::onPlaylistsChanged);
    connect(repo, &PlaylistsRepository::noticeChanged, this, &HomeScreen::onNotice);
    connect(&BrandingService::instance(), &BrandingService::changed, this, &HomeScreen::rebuild);
    loadResume();
    loadLastUpdated();
    rebuild();
    // A home built ahead under the splash asks once it is on top.
    if (syncIfStale && (!_route || _route->isCurrent()))
        syncIfStale(SyncReason::home);
}

// Takes a new snapshot at each call, unlike _facts, which holds the one from the last rebuild.
// Without a source it returns default facts, so callers need no test.
HomeFacts HomeScreen::facts() const { return factsSource ? factsSource() : HomeFacts(); }

bool HomeScreen::rtl() const { return AppLocalizations::forLanguageCode(_facts.languageCode).isRightToLeft(); }

bool HomeScreen::showCatchup() const { return catchupVisible && catchupVisible(); }

bool HomeScreen::chipVisible() const { return repo && repo->chipVisible(false); }

int HomeScreen::chipCount() const { return repo ? repo->count() : 0; }

// Looks for the active playlist, then for the one marked as default, and ends with the localised
// default name. An active id that is not in the list is no error: the search simply goes on. The
// loop runs by index because playlistDisplayName takes the position too.
QString HomeScreen::chipName() const
{
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_facts.languageCode);
    const QString fallback = l10n.playlistDefault();
    if (!repo || !repo->snapshot())
        return fallback;
    const QList<PlaylistEntry>& list = repo->snapshot()->playlists;
    const auto nameAt = [&](const std::function<bool(const PlaylistEntry&)>& pick) -> std::optional<QString> {
        for (int i = 0; i < list.size(); ++i)
            if (pick(list[i]))
                return playlist_policy::playlistDisplayName(list[i], i, fallback);
        return std::nullopt;
    };
    if (const auto& active = repo->activeId())
        if (auto n = nameAt([&](const PlaylistEntry& e) { return e.id == *active; }))
            return *n;
    if (auto n = nameAt([](const PlaylistEntry& e) { return e.isDefault; }))
        return *n;
    return fallback;
}

// Joins what the chip depends on into one string that onPlaylistsChanged can compare. Two
// playlists with active id "p1", name "Family" and default id "p2" give "2|p1|Family|p2". A hidden
// chip gives an empty string, which a visible one cannot, since its separators are always there.
QString HomeScreen::chipSignature() const
{
    if (!chipVisible())
        return {};
    const QString defaultId = repo->snapshot() ? repo->snapshot()->defaultPlaylistId.value_or(QString()) : QString();
    return QStringList{QString::number(chipCount()), repo->activeId().value_or(QString()), chipName(), defaultId}.join(
        QLatin1Char('|'));
}

bool HomeScreen::offlinePill() const { return HomeV2Data::isOffline(_facts.deviceRecord, _facts.deviceRecordPending); }

// Builds the same status model as rebuild, but without the localised status text, as only the kind
// matters here. Hidden and unverified kinds draw the pill only when the device is offline.
// focusNodes passes the answer on, so that the focus maps know whether the pill is there.
bool HomeScreen::accountPillDrawn() const
{
    const AppStatusModel model = AppStatusModel::from(
        _facts.deviceRecord ? std::optional<DeviceRecordView>(DeviceRecordView{_facts.deviceRecord->status}) : std::nullopt,
        _facts.playlistSub ? std::optional<ProviderAccountView>(ProviderAccountView{
                                 _facts.playlistSub->banned, _facts.playlistSub->expired, _facts.playlistSub->secondsLeft,
                                 SubscriptionText::isDisabled(*_facts.playlistSub), std::nullopt})
                           : std::nullopt);
    if (model.kind != AppStatusKind::hidden && model.kind != AppStatusKind::unverified)
        return true;
    return offlinePill();
}

// Recomputes the cached state in a fixed order: facts first, since showCatchup and chipName rely
// on them, then the focus, then the texts. A call that arrives while one is running is dropped.
// changed goes out after _building is cleared, so a listener can start a rebuild of its own.
void HomeScreen::rebuild()
{
    if (_building)
        return;
    _building = true;
    _facts = facts();
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_facts.languageCode);
    // 1. Derived values.
    _cardsUnavailable = cardsUnavailableOf(_facts);

    // 2. Nodes that went away.
    if (_focused == catchup && !showCatchup()) {
        // The focus may not stay on a banner that is gone. _lastPill is reset too; otherwise, if
        // catch-up came back later, moving up from the rail would lead to it although the guide
        // was focused last.
        _focused = guide;
        _lastPill = guide;
    }
    if (_focused == chip && !chipVisible())
        _focused = settings;
    // 3. The layout's own healing.
    if (HomeV2::anyFor(_size)) {
        // The node set decides what replaces a missing node. If the focus lands on one of the four
        // cards, _lastCard has to follow as it does in setFocused, because this assignment
        // bypasses that method.
        const int healed = focusNodes().heal(_focused);
        if (healed != _focused) {
            _focused = healed;
            if (healed >= 0 && healed <= 3)
                _lastCard = healed;
        }
    } else if (_focused > 29) {
        // Outside those layouts a focus above 29 is not kept: it goes to the first card.
        _focused = 0;
    }
    // 4. The first items stamp the last update.
    if (_facts.hasItems() && !_lastUpdated && !_updatedStamped && store) {
        _updatedStamped = true;
        // Put off to the event loop, so that the store is written after this rebuild has ended.
        // Written right here, any rebuild its signals ask for would be dropped by _building.
        QTimer::singleShot(0, this, [this]() {
            const QDateTime now = Clock::instance().nowUtc();
            store->setLastUpdated(now);
            _lastUpdated = now;
            emit changed();
        });
    }
    // Hero and rail only when the list or the language moved.
    _chipSig = chipSignature();
    // loadResume raises _resumeRev at each read, so comparing it with the value used last time
    // avoids building hero and rail again on provider signals that touch neither the list nor the
    // language.
    if (_heroRev != _resumeRev || _heroLocale != _facts.languageCode) {
        _heroRev = _resumeRev;
        _heroLocale = _facts.languageCode;
        _hero = HomeV2Data::hero(l10n, _resume, _timeLeft, _progress);
        _rail = HomeV2Data::rail(l10n, _resume, _progress, _timeLeft);
    }
    // Offline wins over the account state: the model is not even built then. Below, the model
    // carries the localised status text, unlike the one in accountPillDrawn.
    if (offlinePill()) {
        _status = HomeV2Data::offline(l10n);
    } else {
        const AppStatusModel model = AppStatusModel::from(
            _facts.deviceRecord ? std::optional<DeviceRecordView>(DeviceRecordView{_facts.deviceRecord->status}) : std::nullopt,
            _facts.playlistSub ? std::optional<ProviderAccountView>(ProviderAccountView{
                                     _facts.playlistSub->banned, _facts.playlistSub->expired, _facts.playlistSub->secondsLeft,
                                     SubscriptionText::isDisabled(*_facts.playlistSub),
                                     SubscriptionText::status(*_facts.playlistSub, l10n)})
                               : std::nullopt);
        _status = HomeV2Data::status(l10n, model, _facts.playlistSub, appVersionLabel());
    }
    _building = false;
    emit changed();
}

// Blank until the resume list has been read once. Before that, a missing hero would be taken for
// an empty list and the welcome text could show briefly.
QString HomeScreen::heroKicker() const
{
    if (!_resumeLoaded)
        return {};
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_facts.languageCode);
    return (_hero ? l10n.continueWatching() : l10n.homeWelcome()).toUpper();
}

QString HomeScreen::heroTitle() const
{
    if (!_resumeLoaded)
        return {};
    if (!_hero)
        return _facts.storeName;
    // If nothing is left once the year is stripped, the full title is shown rather than an empty
    // line.
    const QString t = stripHomeYear(_hero->title);
    return t.isEmpty() ? _hero->title : t;
}

QString HomeScreen::heroSubtitle() const
{
    if (!_resumeLoaded)
        return {};
    if (!_hero)
        return AppLocalizations::forLanguageCode(_facts.languageCode).homeWelcomeLine();
    return _hero->subtitle.value_or(QString());
}

QVariantList HomeScreen::railModel() const
{
    QVariantList out;
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_facts.languageCode);
    for (const HomeV2RailItem& item : _rail) {
        // Unknown progress goes to the view as -1, since 0 is a real value for something barely
        // begun.
        const std::optional<double> p = item.progress;
        out.append(QVariantMap{{QStringLiteral("title"), item.title},
                               {QStringLiteral("subtitle"), item.subtitle},
                               {QStringLiteral("progress"), p ? *p : -1.0},
                               {QStringLiteral("live"), !HomeV2Data::isVod(item.channel)},
                               {QStringLiteral("typeLabel"), HomeV2Data::typeLabel(l10n, item.channel.type)},
                               {QStringLiteral("type"), item.channel.type},
                               {QStringLiteral("logo"), item.channel.logoUrl.value_or(QString())}});
    }
    return out;
}

QVariantList HomeScreen::counts() const { return {_facts.liveCount, _facts.moviesCount, _facts.seriesCount}; }

QStringList HomeScreen::groupedCounts() const
{
    QStringList out;
    for (const int n : {_facts.liveCount, _facts.moviesCount, _facts.seriesCount})
        out << HomeV2Data::groupedCount(n, _facts.languageCode);
    return out;
}

QVariantList HomeScreen::loadStates() const
{
    // The sections' own states only while the cards are available during
    // the first load.
    const bool own = !_cardsUnavailable && _facts.firstLoadRunning();
    // countFor takes 2 as loaded. Outside the first load a synced section with no items therefore
    // reads "0" and its word, an unsynced one the tap hint, and neither shows the loading text.
    return {own ? _facts.liveState : 2, own ? _facts.moviesState : 2, own ? _facts.seriesState : 2};
}

QStringList HomeScreen::countTexts() const
{
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_facts.languageCode);
    const QVariantList states = loadStates();
    // The indexes have to match the order in loadStates: live, movies, series. The fourth text
    // belongs to the library card and has no count.
    return {home_classic::countFor(l10n, _cardsUnavailable, _facts.liveCount, states[0].toInt(), _facts.liveSynced, l10n.channels()),
            home_classic::countFor(l10n, _cardsUnavailable, _facts.moviesCount, states[1].toInt(), _facts.moviesSynced, l10n.movies()),
            home_classic::countFor(l10n, _cardsUnavailable, _facts.seriesCount, states[2].toInt(), _facts.seriesSynced, l10n.series()),
            l10n.tileLibrarySub()};
}

QString HomeScreen::updatedText() const
{
    // The age is worked out against the clock at each call, so the text moves on only when the
    // view reads it again.
    if (!_lastUpdated || _cardsUnavailable)
        return {};
    return home_classic::updatedLabel(*_lastUpdated, Clock::instance().nowUtc());
}

QString HomeScreen::statusLine() const
{
    if (!_status)
        return {};
    // A hint takes precedence over the expiry line; with neither, the line is empty.
    return _status->hint ? *_status->hint : _status->expiryLine.value_or(QString());
}

namespace {
home_classic::BannerFacts bannerFacts(const HomeFacts& f, bool cardsUnavailable)
{
    home_classic::BannerFacts b;
    b.isFirstLoad = f.isFirstLoad;
    b.hasItems = f.hasItems();
    b.firstLoadRunning = f.firstLoadRunning();
    b.cardsUnavailable = cardsUnavailable;
    b.providerExpired = f.providerExpired();
    // An empty error text counts as no error. handleKey applies the same test before it retries.
    b.hasError = f.errorText.has_value() && !f.errorText->isEmpty();
    return b;
}
} // namespace

// The four getters each compute the whole set from the cached facts, so between two rebuilds they
// cannot contradict one another.
bool HomeScreen::bannerConnecting() const { return home_classic::bannersFor(bannerFacts(_facts, _cardsUnavailable)).connecting; }
bool HomeScreen::bannerExpired() const { return home_classic::bannersFor(bannerFacts(_facts, _cardsUnavailable)).providerExpired; }
bool HomeScreen::bannerError() const { return home_classic::bannersFor(bannerFacts(_facts, _cardsUnavailable)).error; }
bool HomeScreen::bannerEmpty() const { return home_classic::bannersFor(bannerFacts(_facts, _cardsUnavailable)).emptyHint; }

QString HomeScreen::connectingText() const
{
    return _facts.statusText.isEmpty() ? AppLocalizations::forLanguageCode(_facts.languageCode).loadingEllipsis()
                                       : _facts.statusText;
}

QString HomeScreen::errorMessage() const
{
    if (!_facts.errorText)
        return {};
    const AppLocalizations l = AppLocalizations::forLanguageCode(_facts.languageCode);
    // A known error kind takes precedence; the raw text is mapped to a message only without one.
    if (_facts.errorKind)
        return user_error_map::userMessageText(l, *_facts.errorKind);
    return user_error_map::userMessage(l, *_facts.errorText);
}

// Resume list and last update.

void HomeScreen::loadResume()
{
    if (!store || !guard)
        return;
    const HomeResumeRead read = readHomeResume(*store, *guard, kMaxResume);
    // Finished entries are taken out of the store here, under its current scope, since
    // readHomeResume only reports them.
    for (const QString& id : read.finished)
        (void)store->_removeContinueWatchingIn(id, store->scope());
    const int oldLen = int(_resume.size());
    // Has to be worked out while _resume still holds the old list. rail(oldLen) is the tile after
    // the last entry: with 5 entries it is rail(5), and once one of them goes it has to become
    // rail(4) for the focus to stay on it.
    const bool keepSeeAll = HomeV2::anyFor(_size) && oldLen > 0 && _focused == rail(oldLen);
    // A focused entry keeps the focus by what it is, not by where it stood:
    // the one that just played comes back at the front.
    QString focusedEntry;
    // The key comes from the old list, before it is replaced below. With entries A, B, C and the
    // focus on C, playing C gives C, A, B, and the focus moves from rail(2) to rail(0).
    if (_focused < 0 && railPos(_focused) < oldLen)
        focusedEntry = ContinueWatchingScreen::tileKey(_resume[railPos(_focused)]);
    _resume = read.entries;
    _progress = read.progress;
    _timeLeft = read.timeLeft;
    ++_resumeRev;
    _resumeLoaded = true;
    const int n = int(_resume.size());
    qDebug().noquote() << "[Home] resume" << n;
    const auto same = std::find_if(_resume.begin(), _resume.end(),
                                   [&](const Channel& c) { return !focusedEntry.isEmpty() && ContinueWatchingScreen::tileKey(c) == focusedEntry; });
    // Tried in this order: stay on the tile after the entries, follow the focused entry, or pull
    // back a focus that now lies past the end. If 5 entries shrink to 3 and the focused fifth is
    // gone, rail(2) gets the focus; an empty list sends it to the first card.
    if (keepSeeAll && n > 0) {
        _focused = rail(n);
    } else if (same != _resume.end()) {
        _focused = rail(int(same - _resume.begin()));
    } else if (_focused < 0 && railPos(_focused) >= n) {
        if (n > 0) {
            _focused = rail(n - 1);
        } else {
            _focused = 0;
            _lastCard = 0;
        }
    }
    rebuild();
}

void HomeScreen::loadLastUpdated()
{
    if (!store)
        return;
    const std::optional<QDateTime> stored = store->getLastUpdated();
    // Follows the store both ways: a stored date is taken over, and one that has gone from the
    // store is cleared here as well. Without a stored date the stamp flag is released, so a later
    // rebuild with items can stamp a new one.
    if (stored || _lastUpdated)
        _lastUpdated = stored;
    if (!stored)
        _updatedStamped = false;
    emit changed();
}

void HomeScreen::reload()
{
    loadResume();
    loadLastUpdated();
}

// Store and guard share this slot because both decide what the resume list may show: a new
// restriction can hide entries although the store has not changed.
void HomeScreen::onStoreChanged() { reload(); }

void HomeScreen::onPlaylistsChanged()
{
    // Compared with the signature rebuild kept, so a signal that leaves count, active id, name and
    // default id alone costs no rebuild. A chip that disappears turns the signature empty, and the
    // rebuild then also tells the view about the focus moved to settings.
    const QString sig = chipSignature();
    if (_focused == chip && !chipVisible())
        _focused = settings;
    if (sig != _chipSig)
        rebuild();
}

void HomeScreen::onNotice()
{
    if (!repo || !repo->notice())
        return;
    if (_route && !_route->isCurrent())
        return; // left pending until the home is on top again
    // Copied before it is cleared, because the text below still needs the name and kind. Clearing
    // it also keeps the same notice from showing again the next time the home comes to the top.
    const PlaylistNotice notice = *repo->notice();
    repo->clearNotice();
    const AppLocalizations l10n = AppLocalizations::forLanguageCode(_facts.languageCode);
    const QString text = notice.kind == PlaylistNoticeKind::switched
                             ? l10n.fill(u"playlistSwitched", {{QStringLiteral("name"), notice.name}})
                             : l10n.fill(u"playlistChangedNotice", {{QStringLiteral("name"), notice.name}});
    showOlvoSnack(text, std::nullopt, 3000, kLayersIcon);
}

// Keys.

namespace {

// One arrow key's move on a focus map.
template <class Map>
int moveOn(const Map& map, int key, int node)
{
    // The maps only need methods of the same names, hence the template. Any key other than Up,
    // Down and Left counts as Right, so callers must pass arrow keys only.
    switch (key) {
    case Qt::Key_Up: return map.up(node);
    case Qt::Key_Down: return map.down(node);
    case Qt::Key_Left: return map.left(node);
    default: return map.right(node);
    }
}

} // namespace

HomeV2FocusNodes HomeScreen::focusNodes() const
{
    // Filled by position, so the order has to match the fields of HomeV2FocusNodes. The hero
    // counts as present only if heroIndex finds an entry for it.
    return {int(_resume.size()), HomeV2Data::heroIndex(_resume) >= 0, showCatchup(), chipVisible(), accountPillDrawn(), _lastCard};
}

int HomeScreen::moveOnMap(int i, int key) const
{
    // A map is built for each move from the current state, so it cannot go stale when entries,
    // chip or catch-up change. The classic map gets the text direction and the last pill as well;
    // the other two start from focusNodes.
    switch (layout()) {
    case HomeV2Layout::none:
        return moveOn(HomeFocusMap{chipVisible(), rtl(), showCatchup(), _lastPill, int(_resume.size()), _lastCard}, key, i);
    case HomeV2Layout::phone:
        return moveOn(HomeV2PhoneFocusMap{focusNodes(), HomeV2::phoneLandscape(_size)}, key, i);
    case HomeV2Layout::tv:
        return moveOn(HomeV2FocusMap{focusNodes()}, key, i);
    }
    return i;
}

// These four only tell where a key would lead. The focus itself changes when handleKey passes the
// answer to setFocused.
int HomeScreen::up(int i) const { return moveOnMap(i, Qt::Key_Up); }
int HomeScreen::down(int i) const { return moveOnMap(i, Qt::Key_Down); }
int HomeScreen::left(int i) const { return moveOnMap(i, Qt::Key_Left); }
int HomeScreen::right(int i) const { return moveOnMap(i, Qt::Key_Right); }

void HomeScreen::setFocused(int index)
{
    if (index == _focused)
        return;
    // Remembered for the way back: in the classic map, up from the guide returns to the last card,
    // and up from the rail to the last used of guide and catch-up.
    if (index >= 0 && index <= 3)
        _lastCard = index;
    if (index == guide || index == catchup)
        _lastPill = index;
    _focused = index;
    qDebug().noquote() << "[Home] focus" << index;
    emit changed();
}

bool HomeScreen::debounceBack()
{
    // True means the press comes too soon and is to be ignored. The time is stored only for
    // accepted presses, so a series of quick presses does not keep extending the wait.
    const qint64 now = monoNow();
    if (now - _lastBackAt < kBackDebounceMs)
        return true;
    _lastBackAt = now;
    return false;
}

bool HomeScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    TvKeyEvent::fromQuick(true, key, nativeScanCode, autoRepeat, e);
    return handleKey(e);
}

bool HomeScreen::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    if (!TvKeyEvent::fromQuick(false, key, nativeScanCode, autoRepeat, e))
        return tvIsBackKey(key); // half of a repeat: Back's releases stay ours all the same
    return handleKey(e);
}

// Returns true when the key is used up and false to leave it to others. The order of the steps
// matters: the typing test comes first so that letters and arrows reach the text field, and
// releases are sorted out before the moves so that one press acts once.
bool HomeScreen::handleKey(const TvKeyEvent& e)
{
    // 1. A text field keeps its keys; Escape or Back leaves it.
    if (typing && typing()) {
        if (e.isDown() && tvIsBackKey(e.logicalKey)) {
            emit focusRequested();
            return true;
        }
        return false;
    }
    // 2. Releases: Back's is swallowed, the others are not ours.
    if (e.isUp())
        return tvIsBackKey(e.logicalKey);
    // 3. Left and Right toward the start and the end.
    int key = e.logicalKey;
    // After the swap Right means toward the end, which is what the maps expect. Only the local
    // copy changes; activation and Back are still judged by the event itself.
    if (rtl() && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    bool handled = true;
    if (key == Qt::Key_Right)
        setFocused(right(_focused));
    else if (key == Qt::Key_Left)
        setFocused(left(_focused));
    else if (key == Qt::Key_Down)
        setFocused(down(_focused));
    else if (key == Qt::Key_Up)
        setFocused(up(_focused));
    else if (tvRemoteActivateEvent(e)) {
        // OK on one of the four cards loads again instead of opening it when there is an error,
        // nothing to show and neither a load nor the device record is pending. In all other cases
        // it acts like a tap.
        if (_focused >= 0 && _focused <= 3 && _facts.errorText && !_facts.errorText->isEmpty() && !_facts.hasItems()
            && !_facts.isLoading && !_facts.deviceRecordPending)
            retry();
        else
            tap(_focused);
    } else if (tvIsBackKey(e.logicalKey)) {
        // The order matters here: the guard time set by guardAndRefocus is tested before anything
        // can pop or open, so a second Back right after leaving a page does nothing. While the
        // navigator can still pop, false leaves Back to others; the exit dialog comes up only at
        // the bottom of the stack.
        if (e.isRepeat()) {
            // a held Back is one Back: its repeats neither pop nor exit
        } else if (monoNow() < _backIgnoreUntil) {
            // guarded: nothing
        } else if (navigator && navigator->canPop()) {
            return false;
        } else if (!debounceBack()) {
            exitDialog();
        }
    } else {
        handled = false;
    }
    if (handled)
        emit focusRequested();
    return handled;
}

void HomeScreen::exitDialog()
{
    if (!navigator)
        return;
    qDebug().noquote() << "[Home] exit dialog";
    navigator->pushRoute(new GuardedDialogRoute(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeExitDialog.qml")), {}));
}

// Actions.

void HomeScreen::tap(int index)
{
    // Fresh facts, so that the gate judges by the counts of this moment and not by those of the
    // last rebuild.
    const HomeFacts f = facts();
    if (index < 0) {
        const int i = home_nodes::railPos(index);
        // With 5 entries, rail(4) plays the fifth and rail(5), the tile after them, opens the
        // continue-watching page.
        if (i < int(_resume.size()))
            playResume(_resume[i]);
        else
            openContinueWatching();
        return;
    }
    switch (index) {
    case live: openLibraryOrHint(QStringLiteral("live"), f.liveCount); break;
    case movies: openLibraryOrHint(QStringLiteral("movies"), f.moviesCount); break;
    case series: openLibraryOrHint(QStringLiteral("series"), f.seriesCount); break;
    case search: openSearch(); break;
    case chip:
        // The route this hook returns is only waited for, not pushed: openRoute would push it,
        // while awaitReturn just guards Back and restores the focus once it completes.
        if (chipVisible() && openPlaylists)
            if (Route* r = openPlaylists())
                QCoro::connect(awaitReturn(QPointer<HomeScreen>(this), QPointer<Route>(r)), this, []() {});
        break;
    case guide: openGuide(); break;
    case catchup: openCatchup(); break;
    case settings:
        if (settingsRoute)
            openRoute(settingsRoute(), "settings");
        break;
    case pill:
        // The pill is drawn for two reasons and acts to match: offline it opens the connection
        // check, otherwise settings.
        if (offlinePill()) {
            if (connectionCheckRoute)
                openRoute(connectionCheckRoute(), "connection check");
        } else if (settingsRoute) {
            openRoute(settingsRoute(), "settings");
        }
        break;
    case library: openLibrary(); break;
    case home_nodes::hero:
        if (const int h = HomeV2Data::heroIndex(_resume); h >= 0 && h < int(_resume.size()))
            playResume(_resume[h]);
        break;
    default: break;
    }
}

void HomeScreen::playResume(const Channel& item)
{
    qDebug().noquote() << "[Home] resume" << item.type + u'|' + item.id;
    // resumePlayer, when set, takes the place of the standard player. The end of the task is only
    // logged; the list is read again when the store signals a change.
    auto playing = resumePlayer ? resumePlayer(this, item)
                                : ContinuePlayer::open(this, item, PlayerRoute::standardOpener(navigator));
    QCoro::connect(std::move(playing), this, []() { qDebug().noquote() << "[Home] resume ended"; });
}

void HomeScreen::openContinueWatching()
{
    if (!navigator)
        return;
    Route* route = nullptr;
    if (continueWatchingRoute) {
        route = continueWatchingRoute();
    } else {
        ContinueWatchingScreen::Deps deps;
        // The page gets the hook with its reason already bound. It is a copy, so the page can ask
        // for a sync without reaching back into this object.
        if (syncIfStale)
            deps.syncIfStale = [hook = syncIfStale]() { hook(SyncReason::continueWatching); };
        route = ContinueWatchingScreen::route(std::move(deps));
    }
    if (!route)
        return;
    qDebug().noquote() << "[Home] open continue watching";
    QCoro::connect(navTo(QPointer<HomeScreen>(this), route), this, []() {});
}

void HomeScreen::openLibraryOrHint(const QString& section, int count, bool focusSearch)
{
    const HomeFacts f = facts();
    // The gate has three outcomes: a message that the library is empty, nothing visible, or the
    // section itself. In the inert case the device record is refreshed quietly, unless it is
    // pending already.
    switch (section_gate::sectionGate(_cardsUnavailable, count, f.providerState, section)) {
    case SectionGate::hint:
        showOlvoSnack(AppLocalizations::forLanguageCode(f.languageCode).emptyLibraryHint(), std::nullopt, 4000, kVideoIcon);
        return;
    case SectionGate::inert:
        if (!f.deviceRecordPending && quietRefresh)
            quietRefresh();
        return;
    case SectionGate::open:
        nav(section, focusSearch);
        return;
    }
}

void HomeScreen::openLibrary()
{
    if (!libraryRoute || !navigator || _libraryOpening)
        return;
    QCoro::connect(libraryRun(QPointer<HomeScreen>(this)), this, []() {});
}

QCoro::Task<void> HomeScreen::libraryRun(QPointer<HomeScreen> self)
{
    // One build at a time: a second OK while the favourites resolve does nothing.
    self->_libraryOpening = true;
    Route* route = nullptr;
    // A failed build is caught and only logged. An exception leaving this coroutine would skip the
    // reset of _libraryOpening, and the library could not be opened again.
    try {
        auto building = self->libraryRoute();
        route = co_await building;
    } catch (...) {
        qWarning().noquote() << "[Home] library failed to open";
    }
    // If the home went away during the build, no navigator has taken the route yet, so it is
    // deleted here.
    if (!self) {
        delete route;
        co_return;
    }
    // Cleared before the page is pushed: the flag covers the build, not the time the page stays
    // open.
    self->_libraryOpening = false;
    if (!route)
        co_return;
    qDebug().noquote() << "[Home] open library";
    co_await navTo(self, route);
}

void HomeScreen::openGuide()
{
    if (!navigator)
        return;
    Route* route = guideRoute ? guideRoute() : EpgGuideScreen::route();
    if (!route)
        return;
    qDebug().noquote() << "[Home] open guide";
    QCoro::connect(navTo(QPointer<HomeScreen>(this), route), this, []() {});
}

void HomeScreen::openSearch()
{
    const HomeFacts f = facts();
    // Search opens in the first section that has items or has never been synced, trying movies,
    // then series, then live. With no movies after a sync and 40 series, it opens series; with
    // movies not yet synced, it stays with movies even at a count of 0.
    if (f.moviesCount > 0 || !f.moviesSynced)
        openLibraryOrHint(QStringLiteral("movies"), f.moviesCount, true);
    else if (f.seriesCount > 0 || !f.seriesSynced)
        openLibraryOrHint(QStringLiteral("series"), f.seriesCount, true);
    else
        openLibraryOrHint(QStringLiteral("live"), f.liveCount, true);
}

void HomeScreen::nav(const QString& section, bool focusSearch)
{
    if (!sectionRoute || !navigator)
        return;
    Route* route = sectionRoute(section, focusSearch);
    if (!route)
        return;
    qDebug().noquote() << "[Home] open" << section;
    QCoro::connect(navTo(QPointer<HomeScreen>(this), route), this, []() {});
}

// A null route is accepted and ignored, so callers can pass on what a hook returned without
// testing it. The second argument is used for the log only.
void HomeScreen::openRoute(Route* route, const char* what)
{
    if (!route || !navigator)
        return;
    qDebug().noquote() << "[Home] open" << what;
    QCoro::connect(navTo(QPointer<HomeScreen>(this), route), this, []() {});
}

void HomeScreen::openCatchup()
{
    // Visibility is tested again here, because a tap can carry this index after the banner has
    // gone.
    if (!showCatchup() || !catchupRoute || !navigator)
        return;
    Route* route = catchupRoute();
    if (!route)
        return;
    qDebug().noquote() << "[Home] open catch-up";
    QCoro::connect(navTo(QPointer<HomeScreen>(this), route), this, []() {});
}

// Static and given a guarded pointer, because the wait can outlast the home. Until the wait begins
// self is used without a test, so callers have to pass a living home whose navigator is set;
// afterwards it is tested.
QCoro::Task<void> HomeScreen::navTo(QPointer<HomeScreen> self, Route* route)
{
    // A phone page replaced by the rail completes with the replacing
    // page's result to come: the home waits for the last page of the chain.
    auto pushed = followSectionSwitches(self->navigator->push(route));
    co_await pushed;
    if (self)
        self->guardAndRefocus();
}

// Translates the home's facts into those of the section gate. Without an account the expiry flag
// is false and the seconds are empty, and hasAccount tells the gate why. It uses no cached state,
// so switchPhoneSection can apply it to fresh facts, while rebuild keeps its result for the
// getters.
bool HomeScreen::cardsUnavailableOf(const HomeFacts& facts)
{
    section_gate::HomeFacts gateFacts;
    gateFacts.liveCount = facts.liveCount;
    gateFacts.moviesCount = facts.moviesCount;
    gateFacts.seriesCount = facts.seriesCount;
    gateFacts.deviceRecordPending = facts.deviceRecordPending;
    gateFacts.hasAccount = facts.playlistSub.has_value();
    gateFacts.accountExpired = facts.playlistSub && facts.playlistSub->expired;
    gateFacts.accountSecondsLeft = facts.playlistSub ? facts.playlistSub->secondsLeft : std::nullopt;
    return section_gate::homeCardsUnavailable(gateFacts);
}

QCoro::Task<void> HomeScreen::switchPhoneSection(QPointer<HomeScreen> self, QPointer<Route> from,
                                                 PhoneRailTarget target)
{
    if (!self || !from || !self->navigator)
        co_return;
    Route* next = nullptr;
    if (target == PhoneRailTarget::library) {
        if (!self->libraryRoute)
            co_return;
        auto building = self->libraryRoute();
        next = co_await building;
        // The build takes time, and the user may have left the page meanwhile. The new page must
        // then not replace whatever is on top now, and as nothing has taken it over yet, it is
        // deleted.
        if (!self || !from || !from->isCurrent()) {
            delete next;
            co_return;
        }
    } else {
        const HomeFacts f = self->facts();
        const QString section = target == PhoneRailTarget::movies   ? QStringLiteral("movies")
                                : target == PhoneRailTarget::series ? QStringLiteral("series")
                                                                    : QStringLiteral("live");
        const int count = target == PhoneRailTarget::movies   ? f.moviesCount
                          : target == PhoneRailTarget::series ? f.seriesCount
                                                              : f.liveCount;
        // The gate is computed now, not taken from the last home build.
        switch (section_gate::sectionGate(cardsUnavailableOf(f), count, f.providerState, section)) {
        case SectionGate::hint:
            showOlvoSnack(AppLocalizations::forLanguageCode(f.languageCode).emptyLibraryHint(), std::nullopt, 4000,
                          kVideoIcon);
            co_return;
        case SectionGate::inert:
            if (!f.deviceRecordPending && self->quietRefresh)
                self->quietRefresh();
            co_return;
        case SectionGate::open:
            break;
        }
        if (self->sectionRoute)
            next = self->sectionRoute(section, false);
    }
    // One test covers both branches: no route was built, the home or the page is gone, or the page
    // is no longer on top. Deleting a null pointer does nothing, so the case without a route needs
    // no branch of its own.
    if (!next || !self || !from || self->navigator->current() != from) {
        delete next;
        co_return;
    }
    // The replaced page completes at once, but with a result that is still to come. If live gives
    // way to movies, the wait in navTo moves on to movies, and the home regains the focus only
    // when movies completes and the value is passed on below.
    auto result = std::make_shared<AsyncResult<QVariant>>();
    qDebug().noquote() << "[Home] phone switch to" << phoneRailTargetName(target);
    self->navigator->pushReplacement(next, QVariant::fromValue(PhoneSwitchResult{result}));
    QPointer<Route> nextRoute(next);
    const QVariant value = co_await next->result();
    result->complete(value);
}

QCoro::Task<void> HomeScreen::awaitReturn(QPointer<HomeScreen> self, QPointer<Route> route)
{
    // The manager completes when it is popped, by Back or by a switch's
    // return to the first route.
    if (!route)
        co_return;
    co_await route->result();
    if (self)
        self->guardAndRefocus();
}

void HomeScreen::guardAndRefocus()
{
    qDebug().noquote() << "[Home] back on home";
    // handleKey ignores Back until this moment. Without it, a second press meant for the page just
    // closed would bring up the exit dialog.
    _backIgnoreUntil = monoNow() + kReturnGuardMs;
    logWhenArmed(this, kReturnGuardMs, "back", "[Home]");
    emit focusRequested();
}

void HomeScreen::retry()
{
    QCoro::connect(refreshPressed(QPointer<HomeScreen>(this)), this, []() {});
}

QCoro::Task<void> HomeScreen::refreshPressed(QPointer<HomeScreen> self)
{
    // One refresh at a time, and none while the provider is loading by itself. The loading test
    // uses the cached facts of the last rebuild.
    if (!self || self->_refreshing || self->_facts.isLoading || !self->refreshAndLoad)
        co_return;
    self->_refreshing = true;
    emit self->changed();
    // Starts as true so that an exception is only logged: the message about a missing playlist
    // appears only when the load itself answers false.
    bool linked = true;
    try {
        auto load = self->refreshAndLoad();
        linked = co_await load;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Home] refresh failed:" << e.what();
    }
    if (!self)
        co_return;
    // Reached after success and after a caught failure alike; if the flag stayed set, further
    // retries would be refused.
    self->_refreshing = false;
    if (!linked)
        showOlvoSnack(AppLocalizations::forLanguageCode(self->_facts.languageCode).noPlaylistLinkedRefresh());
    self->rebuild();
}

// The exit dialog.

std::function<void()>& HomeExitDialog::quitApp()
{
    // A static inside the function, handed out by reference, so the action can be replaced by
    // assignment. All dialogs share it.
    static std::function<void()> quit = []() { QCoreApplication::quit(); };
    return quit;
}

void HomeExitDialog::setRoute(Route* r)
{
    if (_route == r)
        return;
    _route = r;
    emit changed();
}

bool HomeExitDialog::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    TvKeyEvent::fromQuick(true, key, nativeScanCode, autoRepeat, e);
    return handleKey(e);
}

bool HomeExitDialog::keyReleased(int key, quint32 nativeScanCode, bool autoRepeat)
{
    TvKeyEvent e;
    // Without a usable event there is nothing to pass on, but a release of Back is still reported
    // as handled.
    if (!TvKeyEvent::fromQuick(false, key, nativeScanCode, autoRepeat, e))
        return tvIsBackKey(key);
    return handleKey(e);
}

bool HomeExitDialog::handleKey(const TvKeyEvent& e)
{
    // Has to come before the isDown test, which would report Back's release as not handled.
    if (swallowBackKeyUp(e) == KeyResult::handled)
        return true;
    if (!e.isDown())
        return false;
    int key = e.logicalKey;
    // The dialog goes by the application's layout direction, whereas the home screen goes by the
    // language in its facts. Right to left, the physical Left key selects button 1.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    if (key == Qt::Key_Left) {
        select(0);
        return true;
    }
    if (key == Qt::Key_Right) {
        select(1);
        return true;
    }
    if (key == Qt::Key_Select || key == Qt::Key_Enter || key == Qt::Key_Return) {
        // Button 1 is the one that exits; 0 closes the dialog, just as Back does further down
        // whichever button is selected.
        close(_selected == 1);
        return true;
    }
    if (tvIsBackKey(key)) {
        close(false);
        return true;
    }
    return false;
}

void HomeExitDialog::select(int button)
{
    if (button == _selected)
        return;
    _selected = button;
    emit changed();
}

void HomeExitDialog::close(bool exitApp)
{
    // Without a route or navigator only the pop is skipped, and the exit still goes ahead. The
    // route is popped before the application is asked to quit.
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
    // The function itself is tested as well, since calling an empty std::function throws; with
    // none set, the dialog just closes.
    if (exitApp && quitApp()) {
        qDebug().noquote() << "[Home] exit";
        quitApp()();
    }
}

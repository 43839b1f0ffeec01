/*
 * Keeps the state of a catalogue browsing screen: categories, items, focus, search and the panel
 * shown while data is missing. rebuild() drives the picture: it runs build(), which notices a
 * replaced catalogue or a dirty flag, starts the recompute that is needed and derives the view,
 * then syncs the two list models and emits changed(). Live channels and radios are computed in
 * memory, while movies and series are read by coroutines from a prepared reader or the database,
 * with just a window of rows held. Delayed and asynchronous steps carry a token or generation and
 * give up once it has moved on, which is how a section switch drops work in flight. start() fills
 * the sources and connects the signals, and dispose() ends the state for good.
 */
#include "screens/browser_screen.h"

#include "navigation/navigator.h"
#include "navigation/route_of_item.h"
#include "providers/app_provider.h"
#include "services/arabic_content.h"
#include "services/catalog_database.h"
#include "services/catalog_section_loader.h"
#include "services/parental_service.h"
#include "services/storage_service.h"
#include "services/stream_host_prewarm.h"
#include "design/browser_metrics.h"
#include "models/text_sanitizer.h"
#include "utils/app_snackbar.h"
#include "utils/channel_sort.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/exception_text.h"
#include "utils/frame_scheduler.h"
#include "utils/page_transitions.h"
#include "utils/tv_key_release.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScopedValueRollback>
#include <QTimer>

#include <exception>

// ---------------------------------------------------------------- sources

BrowserSources BrowserSources::fromApp(AppProvider* provider)
{
    BrowserSources s;
    CatalogSectionLoader* loader = provider ? &provider->sectionLoader() : &CatalogSectionLoader::instance();
    // The provider is held weakly by the closures below. Once it is gone, the record and
    // credentials come back empty and no channel counts as a favourite.
    QPointer<AppProvider> app(provider);
    s.catalog = [app, loader]() -> PlaylistDataPtr { return app ? app->playlistData() : loader->catalog(); };
    s.record = [app]() -> std::optional<AuthStatus> { return app ? app->deviceRecord() : std::nullopt; };
    s.loader = loader;
    s.prepared = &PreparedCatalogService::instance();
    s.database = &CatalogDatabase::instance();
    s.guard = &ParentalGuard::instance();
    s.frames = &FrameScheduler::instance();
    s.requestLoad = [loader](CatalogSection section, bool force) {
        auto task = loader->ensureSectionLoaded(section, force);
        // The task is tied to the loader and its end is ignored, because the screen learns of
        // progress and results through the loader's own signals.
        QCoro::connect(std::move(task), loader, []() {});
    };
    s.prewarmPlaylist = []() { StreamHostPrewarm::prewarmForPlaylist(); };
    s.prewarmStream = [](QString url) { StreamHostPrewarm::prewarm(url); };
    s.guideUrl = [](const PlaylistDataPtr& data, const std::optional<AuthStatus>& record) {
        EpgUrlSources sources;
        // A metadata value of another type than string is passed over, leaving that source at its
        // default.
        if (data && data->metadata.value(QStringLiteral("epgUrl")).isString())
            sources.playlistEpgUrl = data->metadata.value(QStringLiteral("epgUrl")).toString();
        if (record) {
            sources.playlistUrl = record->playlistUrl;
            sources.xtreamUrl = record->xtreamUrl;
            sources.xtreamUser = record->xtreamUsername;
            sources.xtreamPassword = record->xtreamPassword;
        }
        return EpgService::deriveEpgUrl(sources);
    };
    s.restoreGuide = [](QString url) {
        auto task = EpgService::instance().restoreFromCache(url);
        QCoro::connect(std::move(task), &EpgService::instance(), [](bool) {});
    };
    s.guideEntries = [](const QString& tvgId, const QString& name) { return EpgService::instance().entriesFor(tvgId, name); };
    s.guideNotifier = &EpgService::instance();
    s.snack = [](QString text) { showOlvoSnack(text, std::nullopt, 5000, QStringLiteral("info")); };
    s.isFavorite = [app](const Channel& c) { return app && app->isFavorite(c); };
    s.toggleFavoriteStored = [app](Channel c) -> QCoro::Task<void> {
        if (app)
            return app->toggleFavorite(std::move(c));
        // Callers await the result, so they get a task that finishes at once even with no
        // provider. The lambda captures nothing, so the coroutine does not depend on the temporary
        // closure.
        return []() -> QCoro::Task<void> { co_return; }();
    };
    s.creds = [app]() { return app ? app->creds() : std::nullopt; };
    s.notice = [](QString text, QString icon, int ms) { showOlvoSnack(text, std::nullopt, ms, icon); };
    s.adoptByIdentity = [](Channel movie) { return StorageService::instance().adoptByIdentity(std::move(movie)); };
    return s;
}

Route* BrowserScreen::route(ContentSection section, bool focusSearch)
{
    // The section travels to the view as a plain integer, the form setSectionIndex() accepts and
    // checks.
    return new Route(viewUrl(), {{QStringLiteral("section"), int(section)}, {QStringLiteral("focusSearch"), focusSearch}},
                     PageTransitions::fadeSlideRoute());
}

QUrl BrowserScreen::viewUrl() { return QUrl(QStringLiteral("qrc:/Olvo/screens/BrowserScreen.qml")); }

// ---------------------------------------------------------------- life

namespace {
// Series stores whose missing provider order was already told this run.
QSet<QString>& providerOrderNoticed()
{
    // One set for the whole process, shared by every screen instance, so reopening the screen does
    // not repeat the notice for the same store.
    static QSet<QString> keys;
    return keys;
}
} // namespace

BrowserScreenState::BrowserScreenState(QObject* parent)
    : QObject(parent), _masterModel(this), _catModel(this), _itemModel(this)
{
    // A first value for anything read before start(), which reads the preference again.
    _order = ContentOrderPref::current();
    _catModel.setSource({
        [this](int row, const QString& name) {
            // Movies and series select by name, so the mark follows the category when a filter
            // moves its row. The other sections select by row index.
            return isVodSection() ? (_selCatName && *_selCatName == name) : row == _catIndex;
        },
        [this](const QString& name) { return _isCatBlocked(name); },
        [this](const QString& name) { return categoryLabel(name); },
    });
    // A provisional setup with the movie and series flag off and no favourite lookup, since the
    // section is not settled yet. start() calls sourceItemModel() to replace it.
    _itemModel.setSource({
        [this]() { return chCount(); },
        [this](int row) { return itemForView(row); },
        [this](const Channel& c) { return _isChBlocked(c); },
        false,
        {},
        [this](const Channel& c) { return _lockKey(c.groupTitle, c.name); },
    });
}

BrowserScreenState::~BrowserScreenState() { dispose(); }

void BrowserScreenState::setSectionIndex(int i)
{
    // An integer that matches no section is ignored and the current section stays.
    if (auto s = content_section::fromIndex(i))
        setSection(*s);
}

void BrowserScreenState::setProvider(QObject* p)
{
    // Sources and signal connections are built from the provider in start(), so a later change
    // would leave them pointing at the old one.
    if (_started)
        return;
    _provider = p;
}

QObject* BrowserScreenState::provider() const { return _provider.data(); }

void BrowserScreenState::start()
{
    // Runs once. dispose() leaves the flag set, so a disposed state cannot be revived here either.
    if (_started)
        return;
    _started = true;
    // Sources handed in beforehand win over the ones derived from the provider.
    if (!_sourcesSet)
        _src = BrowserSources::fromApp(qobject_cast<AppProvider*>(_provider.data()));
    // postFrame() uses this pointer without a test, so it has to be filled before the first
    // rebuild.
    if (!_src.frames)
        _src.frames = &FrameScheduler::instance();
    // The size of the row window depends on the device tier, with an injected tier taking
    // precedence.
    _window = browser_data::windowSpecFor(_src.tier.value_or(DevicePerformance::instance().tier()));
    // Has to come before the first rebuild(), which returns at once while the state is not
    // mounted.
    _mounted = true;

    // 1.
    _section = _screenSection;
    sourceItemModel();
    // 2.
    if (_src.loader) {
        _connections.push_back(connect(_src.loader, &CatalogSectionLoader::changed, this,
                                       &BrowserScreenState::onSectionLoaderChanged));
        // A replaced catalogue: the searches run again over what it holds
        // (a live search only when the section's own list changed).
        _connections.push_back(connect(_src.loader, &CatalogSectionLoader::catalogChanged, this, [this]() {
            if (_liveSourceChanged())
                _refreshLiveSearch();
            rebuild();
        }));
        // A new store revision reruns the master search over movies or series, but just when its
        // query has at least two characters; a shorter one has nothing to refresh.
        _connections.push_back(connect(_src.loader, &CatalogSectionLoader::revisionChanged, this, [this]() {
            if (isVodSection() && _master && _master->query().size() >= 2)
                _master->refresh(false);
        }));
    }
    if (_src.guard)
        _connections.push_back(
            connect(_src.guard, &ParentalGuard::revisionChanged, this, &BrowserScreenState::onGuardChanged));
    // The provider's signal covers many reasons. The screen is rebuilt for all of them, and the
    // favourite marks are refreshed just for the one that concerns them.
    if (auto* app = qobject_cast<AppProvider*>(_provider.data()))
        _connections.push_back(connect(app, &AppProvider::changed, this, [this](const QString& reason) {
            rebuild();
            if (reason == QLatin1String("favorites"))
                favoritesChanged();
        }));
    // New guide data alters what the preview says about the focused channel, not the lists, so no
    // rebuild is asked for.
    if (auto* guide = qobject_cast<EpgService*>(_src.guideNotifier))
        _connections.push_back(
            connect(guide, &EpgService::changedChanged, this, [this](int) { emit focusedChanged(); }));
    makeMaster();
    _order = ContentOrderPref::current();
    // 3. The probe captures nothing of the screen and outlives it.
    if (_src.prepared && _src.loader) {
        QPointer<CatalogSectionLoader> loader(_src.loader);
        _src.prepared->setSectionBusy([loader](const QString& name) {
            if (!loader)
                return false;
            // A section is busy while it is the one the loader is running. With nothing running,
            // or the loader gone, the answer is false.
            const auto running = loader->runningSection();
            return running && catalogSectionKey(*running) == name;
        });
    }
    rebuild();
    // 4.
    QPointer<BrowserScreenState> self(this);
    // The work that may load or read from disk waits for the first frame, so the screen is drawn
    // once from the rebuild above before it starts.
    postFrame([self]() {
        if (self && self->_mounted)
            self->firstFrame();
    });
}

void BrowserScreenState::firstFrame()
{
    emit focusRequested();
    if (_focusSearch) {
        // Once the OK that opened the screen is up (at most a second).
        QPointer<BrowserScreenState> self(this);
        tvRunWhenActivationKeysUp(
            [self]() {
                if (self && self->_mounted)
                    self->_goToNode(BrowserNode::chSearch);
            },
            [self]() { return self && self->_mounted; });
    }
    _maybeRequestLive();
    const DeviceTier tier = _src.tier.value_or(DevicePerformance::instance().tier());
    // Low tier devices skip restoring the guide from its cache. Elsewhere it is restored when a
    // guide address can be derived from the catalogue or the record.
    if (tier != DeviceTier::low && _src.guideUrl && _src.restoreGuide) {
        const auto record = _src.record ? _src.record() : std::nullopt;
        if (auto url = _src.guideUrl(_src.catalog ? _src.catalog() : nullptr, record))
            _src.restoreGuide(*url);
    }
}

void BrowserScreenState::dispose()
{
    // A state that was never started has nothing to undo. After an explicit dispose() the
    // destructor comes through here again, so steps added below have to bear being repeated.
    if (!_mounted && !_started)
        return;
    _mounted = false;
    for (const auto& c : _connections)
        disconnect(c);
    _connections.clear();
    cancelDebounce();
    // Moving the tokens on makes callbacks that are already queued see a mismatch and do nothing;
    // the timers themselves are not stopped.
    ++_catStepToken;
    ++_liveDebounceToken;
    ++_liveSearchGen;
    ++_jumpToken;
    _m3Driver.cancel();
    if (_master) {
        // Cut off first, so signals sent while the master search shuts down do not reach a screen
        // that is already unmounted.
        disconnect(_master.get(), nullptr, this, nullptr);
        _master->dispose();
    }
    _started = true; // a disposed state never starts again
    emit liveCorpusSettled(); // a waiting search sees the screen gone
}

// ---------------------------------------------------------------- helpers

void BrowserScreenState::postFrame(std::function<void()> fn)
{
    // The frame time is dropped, and a frame is requested as well so the callback does not wait
    // for some other change to cause one. No lifetime check is made here: callers capture a
    // QPointer and test it.
    _src.frames->addPostFrameCallback([fn = std::move(fn)](qint64) { fn(); });
    _src.frames->scheduleFrame();
}

void BrowserScreenState::after(int ms, std::function<void()> fn)
{
    // An injected delay replaces the timer. The timer is bound to this object and dies with it,
    // while the injected one gets no such context, so callbacks test their own QPointer in both
    // cases.
    if (_src.delay) {
        _src.delay(ms, std::move(fn));
        return;
    }
    QTimer::singleShot(ms, this, std::move(fn));
}

bool BrowserScreenState::isPrepared() const
{
    return _src.loader && _src.loader->usePreparedFor(loaderSectionOf());
}

bool BrowserScreenState::hideArabic() const { return ContentOrderPref::hideArabic().value(); }

bool BrowserScreenState::arabicFirstActive() const
{
    // The preference applies to series alone; in other sections it is read but has no effect.
    return ContentOrderPref::seriesArabicFirst().value() && _section == ContentSection::series;
}

QString BrowserScreenState::categoriesKey() const
{
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    const int revision = _src.loader ? _src.loader->revision() : 0;
    // Names everything this key treats as changing the category list: section, store revision and
    // the two Arabic options. Revision 4 with Arabic first on and hiding off ends in
    // |4|true|false. dbRecomputeBody() keeps its category names as long as the key is equal.
    return catalogSectionKey(loaderSectionOf()) + QLatin1Char('|') + QString::number(revision) + QLatin1Char('|') +
           b(arabicFirstActive()) + QLatin1Char('|') + b(hideArabic());
}

SectionStatus BrowserScreenState::ownStatus() const
{
    // Without a loader a default status is returned, so callers need no null test.
    return _src.loader ? _src.loader->statusOf(loaderSectionOf()) : SectionStatus{};
}

QString BrowserScreenState::loaderSignature() const
{
    const SectionStatus st = ownStatus();
    const bool anyRunning = _src.loader && _src.loader->runningSection().has_value();
    const int revision = _src.loader ? _src.loader->revision() : 0;
    // Holds the parts of the status that call for reading the data again. Received and total bytes
    // are left out, so a tick that moves just those redraws the panel without marking the data
    // dirty. The stage is filled in last, so a percent sign in it cannot be taken for a marker.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(st.hasData)
        .arg(st.count)
        .arg(st.loading)
        .arg(anyRunning)
        .arg(revision)
        .arg(st.stage);
}

bool BrowserScreenState::_isCatBlocked(const QString& category) const
{
    // With no guard nothing is blocked; the same holds for single channels below.
    return _src.guard && _src.guard->isCategoryBlocked(category);
}

bool BrowserScreenState::_isChBlocked(const Channel& c) const
{
    return _src.guard && _src.guard->isBlocked(c.groupTitle, c.name);
}

AppLocalizations BrowserScreenState::strings() const
{
    // English stands in when no provider is set.
    if (auto* app = qobject_cast<AppProvider*>(_provider.data()))
        return app->strings();
    return AppLocalizations::forLanguageCode(QStringLiteral("en"));
}

QString BrowserScreenState::categoryLabel(const QString& name) const
{
    // The marker for items without a category is translated for display alone. Selection and
    // lookups keep using the raw name.
    if (name == Channel::kUncategorized)
        return strings().text("uncategorized");
    return TextSanitizer::clean(name);
}

QString BrowserScreenState::headerTitle() const
{
    // The order matters: a master search covers a live search, and both cover the category name.
    if (masterActive())
        return strings().text("masterSearchTitle");
    if (liveSearchActive())
        return strings().text("catchupAllChannels");
    const QString label = _selectedCategory();
    return label.isEmpty() ? QString() : categoryLabel(label);
}

QString BrowserScreenState::_selectedCategory() const
{
    if (isVodSection())
        return _selCatName.value_or(QString());
    // The index may be left over from a longer list, so it is clamped: index 7 with 3 categories
    // gives the last one, index 2. An empty list gives an empty name.
    return _cats.isEmpty() ? QString() : _cats.at(std::clamp(_catIndex, 0, int(_cats.size()) - 1));
}

QString BrowserScreenState::lockCardKey() const { return _lockKey(_selectedCategory(), {}); }

QString BrowserScreenState::_lockKey(const QString& category, const QString& name) const
{
    return _src.guard ? _src.guard->lockTextKey(category, name) : QStringLiteral("adultContentLocked");
}

QString BrowserScreenState::runningTitleKey() const
{
    const auto running = _src.loader ? _src.loader->runningSection() : std::nullopt;
    return running ? browser_states::runningTitleKey(*running) : QString();
}

QString BrowserScreenState::panelStage() const
{
    // Failed and checking are fixed by the view itself. While preparing, the stage is that of the
    // section being loaded, which may be a different one from the section on screen; otherwise it
    // is the screen's own.
    if (_view == BrowserView::failed)
        return QStringLiteral("error");
    if (_view == BrowserView::checking)
        return QStringLiteral("checking");
    const auto running = _src.loader ? _src.loader->runningSection() : std::nullopt;
    const CatalogSection shown = (_view == BrowserView::preparing && running) ? *running : loaderSectionOf();
    return _src.loader ? _src.loader->statusOf(shown).stage : QStringLiteral("idle");
}

double BrowserScreenState::panelReceived() const
{
    // The three progress values carry meaning just in the preparing view. Outside it received is
    // 0, while total and fraction are -1, which marks them as unknown rather than as no progress.
    if (_view != BrowserView::preparing || !_src.loader)
        return 0;
    return double(ownStatus().received);
}

double BrowserScreenState::panelTotal() const
{
    if (_view != BrowserView::preparing || !_src.loader)
        return -1;
    return double(ownStatus().total);
}

double BrowserScreenState::panelFraction() const
{
    if (_view != BrowserView::preparing || !_src.loader)
        return -1;
    return ownStatus().fraction.value_or(-1);
}

bool BrowserScreenState::loadError() const { return ownStatus().stage == QLatin1String("error"); }

QString BrowserScreenState::errorCode() const { return ownStatus().errorCode.value_or(QString()); }

void BrowserScreenState::setZone(Zone z)
{
    if (z == _zone)
        return;
    _zone = z;
    logFocus();
    emit zoneChanged();
}

void BrowserScreenState::setCatFocus(int v)
{
    if (v == _catFocus)
        return;
    _catFocus = v;
    // The category row can move while another zone holds the focus, as in a section switch or a
    // filter change. Such moves are not logged, since they are not where the focus is.
    if (_zone == Zone::cat)
        logFocus();
    emit catFocusChanged();
}

void BrowserScreenState::setChFocus(int v)
{
    if (v == _chFocus)
        return;
    _chFocus = v;
    if (_zone == Zone::ch)
        logFocus();
    emit chFocusChanged();
    // The preview follows the focused item, so it is told as well as the list.
    emit focusedChanged();
}

void BrowserScreenState::logFocus() const
{
    // Indexed by the numeric value of Zone, so the order has to follow the enum. Preview and top
    // have no row and are logged with index -1.
    static const char* const kZoneNames[] = {"categories", "items", "preview", "top"};
    const int index = _zone == Zone::cat ? _catFocus : _zone == Zone::ch ? _chFocus : -1;
    logOnceDrawn(QStringLiteral("[Browser] focus %1 %2").arg(QLatin1String(kZoneNames[int(_zone)])).arg(index));
}

void BrowserScreenState::logOnceDrawn(const QString& line) const
{
    // A script driving the window compares the picture once it has read
    // the line: a busy machine draws the frame well after the state moved,
    // and the picture before it, with only a pulsing badge changed, would
    // pass for the move.
    FrameScheduler* frames = _src.frames ? _src.frames : &FrameScheduler::instance();
    // The callback owns a copy of the line and no reference to the screen, so it can run after the
    // screen is gone.
    frames->addAfterChangeDrawnCallback([line](qint64) { qDebug().noquote() << line; });
}

// ---------------------------------------------------------------- build

void BrowserScreenState::rebuild()
{
    if (!_mounted)
        return;
    // Signals sent during a build can ask for another one. Nesting would read half-updated state,
    // so the request is just noted and the loop below serves it.
    if (_inBuild) {
        _buildAgain = true;
        return;
    }
    _inBuild = true;
    const BrowserView before = _view;
    int rounds = 0;
    do {
        _buildAgain = false;
        // Repeats while a build asked for another, up to 8 builds in one call, so two steps that
        // keep triggering each other cannot hang the interface. The loop also ends if a build
        // leads to dispose().
        build();
    } while (_buildAgain && _mounted && ++rounds < 8);
    _inBuild = false;
    if (!_mounted)
        return;
    // Models come before changed(), so bindings that react to the signal find row counts that
    // agree with the new view.
    syncModels();
    // Logged on a change of view, not on each rebuild. The names are picked by the value of
    // BrowserView, so their order has to match it.
    if (!_loggedView || *_loggedView != _view) {
        _loggedView = _view;
        static const char* names[] = {"layout", "preparing", "failed", "checking", "busy", "loading", "empty"};
        qDebug().noquote() << "[Browser]" << catalogSectionKey(loaderSectionOf()) + (_section == ContentSection::radios ? QStringLiteral("/radios") : QString())
                           << names[int(_view)];
    }
    emit changed();
    // A waiting panel's button took the focus when it showed, and a hidden
    // item keeps it: once the layout replaces the panel, the keys go back to
    // the screen (or to the search field that had them), as on a section
    // that opens straight into its layout.
    if (_view == BrowserView::layout && before != BrowserView::layout) {
        if (_searchFocusNode)
            emit searchFocusRequested(int(*_searchFocusNode));
        else
            emit focusRequested();
    }
}

void BrowserScreenState::build()
{
    // 1.
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : nullptr;
    const bool hide = hideArabic();
    // A catalogue is new when its pointer differs. _watched covers the first build: a null
    // catalogue would equal the initial null and the data would not be marked dirty.
    if (!_watched || data != _watchedData) {
        _watched = true;
        _watchedData = data;
        _dataDirty = true;
        // Allows a new recompute to be scheduled for the new catalogue even if one for the old
        // catalogue is still waiting for its frame.
        _recomputeScheduled = false;
        _allCats.reset();
        BrowserIndexCache::acquire(data, hide)->clearCategories();
    }
    // 2.
    auto cache = BrowserIndexCache::acquire(data, hide);
    const bool vod = isVodSection();
    // Movies and series are not counted in memory, so their source size is given as 0; their row
    // count arrives later through _dbCount.
    const int size = vod ? 0 : int(cache->source(_section).size());
    BrowserSectionIndex& index = cache->index(_section);
    // Warm means the category index exists and was last filtered with the query now in use. The
    // plan for live data takes it into account when choosing between computing at once and after a
    // frame.
    const bool warm = index.categories.has_value() && index.filter == _catQuery;

    // Filled in two steps: livePanel() needs these fields before a recompute is chosen, while the
    // readiness fields are added at the end because the recompute changes them.
    BrowserStateInputs in;
    in.section = _section;
    in.own = ownStatus();
    in.running = _src.loader ? _src.loader->runningSection() : std::nullopt;
    in.sourceEmpty = browser_data::rawSource(data.get(), _section).isEmpty();
    in.sourceSize = size;
    in.liveRequested = _requestedSections.contains(int(CatalogSection::live));
    in.liveCameBackEmpty = _src.loader && _src.loader->liveCameBackEmpty();

    if (vod) {
        // 3.
        if (_dataDirty) {
            // Cleared before the plan is carried out, so a step that marks the data dirty again is
            // not overwritten.
            _dataDirty = false;
            const BrowserDirtyPlan plan = browser_states::dirtyPlan(_section, _dataReady, _dbCats.has_value(),
                                                                    isPrepared(), 0, false, false);
            if (plan.setNotReady)
                _dataReady = false;
            if (plan.kickNow)
                _kickDbRecompute();
            else if (plan.debounce)
                restartDebounce();
        }
        // Starting a recompute can request a load, which changes the loader's status. Without
        // reading it again the view would be derived from the state before the request.
        in.own = ownStatus();
        in.running = _src.loader ? _src.loader->runningSection() : std::nullopt;
    } else if (!browser_states::livePanel(in) && _dataDirty) {
        // 4.
        const BrowserDirtyPlan plan =
            browser_states::dirtyPlan(_section, _dataReady, false, false, size, warm, _recomputeScheduled);
        if (plan.recomputeNow) {
            _recomputeDataNow();
        } else if (plan.recomputeAfterFrame) {
            // The frame is drawn with the data marked as not ready, and the computation follows
            // it. The dirty flag stays set meanwhile, since _recomputeDataNow() needs it to run,
            // and the scheduled flag tells the plan that one is already on its way.
            _recomputeScheduled = true;
            _dataReady = false;
            QPointer<BrowserScreenState> self(this);
            postFrame([self]() {
                if (!self || !self->_mounted)
                    return;
                self->_recomputeScheduled = false;
                self->_recomputeDataNow();
                self->rebuild();
            });
        }
    }
    in.dataReady = _dataReady;
    in.dbCount = _dbCount;
    in.dbBusy = _dbBusy;
    in.catBlocked = _catBlocked;
    _view = browser_states::viewOf(in);
}

void BrowserScreenState::sourceItemModel()
{
    // isVodSection() is evaluated here once and stored in the model as a value, so this has to run
    // again after each change of section.
    _itemModel.setSource({
        [this]() { return chCount(); },
        [this](int row) { return itemForView(row); },
        [this](const Channel& c) { return _isChBlocked(c); },
        isVodSection(),
        [this](const Channel& c) { return isFavoriteItem(c); },
        [this](const Channel& c) { return _lockKey(c.groupTitle, c.name); },
    });
}

void BrowserScreenState::syncModels()
{
    _catModel.setNames(_cats);
    const bool vod = isVodSection();
    const int count = chCount();
    // For in-memory lists the buffer address tells a replaced list from the same one, even with an
    // equal count. Movies and series compare by count alone, because setWindow() announces changed
    // rows itself.
    const void* identity = vod ? nullptr : static_cast<const void*>(_items.constData());
    if (count != _shownCount || identity != _shownItems || vod != _shownVod) {
        _shownCount = count;
        _shownItems = identity;
        _shownVod = vod;
        _itemModel.reset();
        emit focusedChanged(); // the preview shows the new list's focused item
    }
}

void BrowserScreenState::restartDebounce()
{
    // Each restart makes the earlier ones stale, so three calls within 120 ms lead to one
    // recompute, 120 ms after the last.
    const int token = ++_debounceToken;
    QPointer<BrowserScreenState> self(this);
    after(120, [self, token]() {
        if (self && self->_mounted && token == self->_debounceToken)
            self->_kickDbRecompute();
    });
}

// ---------------------------------------------------------------- listeners

void BrowserScreenState::onSectionLoaderChanged()
{
    if (!_mounted)
        return;
    if (!isVodSection()) {
        const PlaylistDataPtr data = _src.catalog ? _src.catalog() : nullptr;
        // A live or radio section that has its items ignores loader progress, which then concerns
        // other sections.
        if (!browser_data::rawSource(data.get(), _section).isEmpty())
            return;
        rebuild();
        QPointer<BrowserScreenState> self(this);
        // An earlier request may have been held back because another section was loading. Each
        // loader change gives it a new chance, after the frame.
        postFrame([self]() {
            if (self && self->_mounted)
                self->_maybeRequestLive();
        });
        return;
    }
    const QString sig = loaderSignature();
    // The panel is redrawn on each signal, but the store is read again just when the signature
    // differs.
    if (sig != _loaderSig) {
        _loaderSig = sig;
        _dataDirty = true;
    }
    rebuild();
}

void BrowserScreenState::onGuardChanged()
{
    if (!_mounted)
        return;
    // Locks affect search results as well as lists, so both searches are refreshed before the
    // section is marked for a new computation.
    if (isVodSection() && _master && _master->query().size() >= 2)
        _master->refresh(_src.guard && _src.guard->restricting());
    _refreshLiveSearch();
    _dataDirty = true;
    rebuild();
}

void BrowserScreenState::_maybeRequestLive()
{
    if (!_mounted || isVodSection())
        return;
    // Comes before the early returns, so hosts are prewarmed for the live section even when its
    // channels are already there.
    if (_section == ContentSection::live && _src.prewarmPlaylist)
        _src.prewarmPlaylist();
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : nullptr;
    if (_section == ContentSection::radios && data && !data->radios.isEmpty())
        return;
    // Applies to radios too: the request below loads the live section, so a filled live list means
    // there is nothing further to ask for.
    if (data && !data->liveTv.isEmpty())
        return;
    if (!_src.loader)
        return;
    // One load at a time. When the running one reports a change, onSectionLoaderChanged() comes
    // back here.
    if (_src.loader->statusOf(CatalogSection::live).loading || _src.loader->runningSection())
        return;
    const int live = int(CatalogSection::live);
    if (_requestedSections.contains(live))
        return;
    // Marked before the rebuild so that build() sees the live section as requested. The mark also
    // stops a section that comes back empty from being requested over and over; a retry or a
    // section switch clears it.
    _requestedSections.insert(live);
    rebuild();
    if (_src.requestLoad)
        _src.requestLoad(CatalogSection::live, false);
}

void BrowserScreenState::_retrySection()
{
    if (!_mounted)
        return;
    const CatalogSection s = loaderSectionOf();
    // Lifts the mark so that the automatic request may run again later, then forces the load,
    // which the automatic paths do not.
    _requestedSections.remove(int(s));
    if (_src.requestLoad)
        _src.requestLoad(s, true);
    _dataDirty = true;
    _dataReady = false;
    rebuild();
}

void BrowserScreenState::_refocusGridWhenReady(int attempt)
{
    // Checks once per frame until the data is ready, the stage is an error or the attempts run
    // out. Counted from 0 at 60 frames a second, 3600 attempts are about a minute.
    if (attempt > 3600)
        return;
    QPointer<BrowserScreenState> self(this);
    postFrame([self, attempt]() {
        if (!self || !self->_mounted)
            return;
        if (self->_dataReady) {
            emit self->focusRequested();
            return;
        }
        if (self->ownStatus().stage != QLatin1String("error"))
            self->_refocusGridWhenReady(attempt + 1);
    });
}

void BrowserScreenState::_switchSection(ContentSection section)
{
    if (!_mounted || section == _section)
        return;
    {
        // The screen is reset whole before a build sees it. The signals sent
        // on the way (the focus, the search fields, the master search) ask
        // for builds, which would read the new section half set up; one
        // whose store answered at once would have its answer undone by the
        // resets after it and leave the screen loading for good. The builds
        // asked for meanwhile run once, after the block.
        const QScopedValueRollback<bool> hold(_inBuild, true);
        if (_section == ContentSection::live)
            _m3Driver.cancel();
        _jumpPending = false;
        // A jump still in progress for the old section is made stale here.
        ++_jumpToken;
        _loggedView.reset(); // the new section's view is logged again
        _section = section;
        _catIndex = 0;
        _selCatName.reset();
        _selCatChosen = false;
        _catBlocked = false;
        // The setters emit signals, and their listeners may call rebuild(). With the flag above
        // held, that just notes a request.
        setCatFocus(0);
        setChFocus(0);
        setZone(Zone::cat);
        _catQuery.clear();
        _dataDirty = true;
        _allCats.reset();
        // Reads still under way for the old section carry the former generation, so their rows are
        // dropped when they arrive.
        ++_dbGen;
        cancelDebounce();
        _dbCats.reset();
        _dbCatsKey.clear();
        _dbPendingIndex.reset();
        _dbCatName.reset();
        _prepCat.reset();
        _dbCount = 0;
        _dbWindow.clear();
        _dbWindowStart = 0;
        _prepCatIndex = -1;
        _requestedSections.clear();
        _items.clear();
        _cats.clear();
        _catSearchCtl.clear();
        _chSearchCtl.clear();
        _chQuery.clear();
        _resetLiveSearch();
        if (_master)
            _master->reset();
        setMasterFocus(0);
        if (isVodSection())
            _dataReady = false;
        const PlaylistDataPtr data = _src.catalog ? _src.catalog() : nullptr;
        BrowserIndexCache::acquire(data, hideArabic())->clearCategories(section);
        sourceItemModel();
        // No list has a count of -1, so the next syncModels() resets the item model even if the
        // new section has as many items as the old one.
        _shownCount = -1;
    }
    // Runs once the hold is released and serves the builds asked for meanwhile.
    rebuild();
    QPointer<BrowserScreenState> self(this);
    postFrame([self]() {
        if (self && self->_mounted)
            self->_maybeRequestLive();
    });
}

// ---------------------------------------------------------------- live data

void BrowserScreenState::_recomputeDataNow()
{
    // 1.
    if (!_dataDirty)
        return;
    _dataDirty = false;
    // 2.
    const PlaylistDataPtr data = _src.catalog ? _src.catalog() : nullptr;
    auto cache = BrowserIndexCache::acquire(data, hideArabic());
    BrowserSectionIndex& index = cache->index(_section);
    const QList<Channel>& source = cache->source(_section);
    // 3.
    if (source.isEmpty()) {
        // An empty source is a finished answer, not a pending one: lists are cleared and the data
        // counts as ready.
        _cats.clear();
        _allCats = QStringList();
        _items.clear();
        _dataReady = true;
        return;
    }
    // 4.
    _allCats = browser_data::orderedCategories(index, source, _order);
    // 5.
    _applyCatFilter();
    // Recorded so that build() can tell later whether the index is still warm for the query in
    // use.
    index.filter = _catQuery;
    // 6.
    std::optional<QString> selected;
    if (!_cats.isEmpty())
        selected = _cats.at(std::clamp(_catIndex, 0, int(_cats.size()) - 1));
    // 7. Live search hits replace the category's items.
    if (_liveResults) {
        // The category lock is lifted from view here because the items no longer belong to the
        // selected category.
        _catBlocked = false;
        _items = *_liveResults;
        _dataReady = true;
        return;
    }
    // 8.
    _catBlocked = selected && _isCatBlocked(*selected);
    // Nothing is selected when the filter matches no category, and the item list is then empty
    // just as for a locked one.
    if (_catBlocked || !selected) {
        _items.clear();
    } else {
        // 9.
        const QList<Channel> list = browser_data::itemsOf(index, source, *selected, _order);
        _items = _src.guard ? _src.guard->filterVisible(list) : list;
        // This can run inside a build, so the focus is corrected after the frame and tested again
        // there, as the list may have changed. Focus 40 in a list of 12 becomes 11, and in an
        // empty list 0.
        if (_chFocus >= _items.size()) {
            QPointer<BrowserScreenState> self(this);
            postFrame([self]() {
                if (self && self->_mounted && self->_chFocus >= self->_items.size())
                    self->setChFocus(std::max(0, int(self->_items.size()) - 1));
            });
        }
    }
    // 10.
    _dataReady = true;
}

bool BrowserScreenState::_adoptDbCategories()
{
    // The order is fixed: the filter makes the visible list, then the selection is placed in it,
    // and the name used for database pages is taken from that selection. Returns true when the
    // category is locked; the caller then stops before reading any item, with zero rows as the
    // ready result.
    _allCats = _dbCats;
    _applyCatFilter();
    _ensureSelectedCategory();
    _dbCatName = _selCatName;
    if (_selCatName && _isCatBlocked(*_selCatName)) {
        _catBlocked = true;
        _dbCount = 0;
        _dbWindow.clear();
        _dbWindowStart = 0;
        _dataReady = true;
        return true;
    }
    _catBlocked = false;
    return false;
}

void BrowserScreenState::_applyCatFilter()
{
    if (!_allCats) {
        // With no full list to filter yet, the data is marked dirty so the next build produces
        // one.
        _dataDirty = true;
        return;
    }
    _cats = browser_data::filterCategories(*_allCats, _catQuery, isVodSection(), &_catFold);
    // A blank query leaves selection and focus where they were. Otherwise a selected index outside
    // the shorter list goes to the first row, and a focus past its end to the last.
    if (_catQuery.trimmed().isEmpty())
        return;
    if ((_catIndex < 0 || _catIndex >= _cats.size()) && !_cats.isEmpty())
        _catIndex = 0;
    if (_catFocus >= _cats.size())
        setCatFocus(std::max(0, int(_cats.size()) - 1));
}

void BrowserScreenState::_ensureSelectedCategory()
{
    if (!_dbCats || _dbCats->isEmpty()) {
        _selCatName.reset();
        return;
    }
    // Tested against the full list, not the filtered one, so typing a filter does not lose the
    // selection.
    if (_selCatChosen && _selCatName && _dbCats->contains(*_selCatName))
        return;
    // Takes the first category that is not locked, or the first of all if every one is. With A
    // locked and B and C open, B is picked.
    QString pick = _dbCats->first();
    for (const QString& n : *_dbCats)
        if (!_isCatBlocked(n)) {
            pick = n;
            break;
        }
    _selCatName = pick;
    _selCatChosen = true;
    const int at = int(_cats.indexOf(pick));
    // The pick can be hidden by the filter, where indexOf gives -1; the row then falls back to 0.
    _catIndex = std::max(0, at);
    setCatFocus(_catIndex);
}

// ---------------------------------------------------------------- movies and series

void BrowserScreenState::_kickDbRecompute()
{
    if (!_mounted)
        return;
    // 1.
    const CatalogSection ls = loaderSectionOf();
    const SectionStatus st = ownStatus();
    if (!st.hasData) {
        _dataReady = false;
        // The store is requested once. The mark keeps later rebuilds from asking again while no
        // data has come, and nothing is requested while the loader is busy.
        if (!st.loading && _src.loader && !_src.loader->runningSection() && !_requestedSections.contains(int(ls))) {
            _requestedSections.insert(int(ls));
            if (_src.requestLoad)
                _src.requestLoad(ls, false);
        }
        return;
    }
    // 2.
    _requestedSections.remove(int(ls));
    // Makes any run still under way stale, so the newest one decides what is shown.
    const int gen = ++_dbGen;
    _dbBusy = true;
    // The Arabic options and the key are read once and passed by value, so a run keeps one set of
    // them across its suspensions.
    auto task = dbRecompute(QPointer<BrowserScreenState>(this), gen, arabicFirstActive(), hideArabic(), categoriesKey());
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> BrowserScreenState::dbRecompute(QPointer<BrowserScreenState> self, int gen, bool arabicFirst,
                                                  bool hide, QString key)
{
    std::optional<QString> failure;
    try {
        auto body = dbRecomputeBody(self, gen, arabicFirst, hide, key);
        co_await body;
    } catch (...) {
        // The exception becomes text, so success and failure share the steps below: lowering the
        // busy flag, landing a jump and rebuilding.
        failure = exceptionText(std::current_exception());
    }
    // The state can be destroyed while the body is suspended. The busy flag that follows is
    // lowered by the newest run alone; an older one would clear it under its successor.
    if (!self)
        co_return;
    // 6.
    if (gen == self->_dbGen)
        self->_dbBusy = false;
    // A pending category jump lands once its items are read, or not.
    if (self->current(gen))
        self->_landJump();
    if (failure) {
        // 5.
        qDebug().noquote() << "[Browser] db recompute failed: " + *failure;
        if (self->current(gen)) {
            // Shown as ready with no rows, so the screen does not stay in loading. After two
            // seconds the data is marked dirty for another try, unless a newer run has taken over.
            self->_dbCount = 0;
            self->_dbWindow.clear();
            self->_dataReady = true;
            self->after(2000, [self, gen]() {
                if (self && self->current(gen)) {
                    self->_dataDirty = true;
                    self->rebuild();
                }
            });
        }
    }
    if (self->_mounted)
        self->rebuild();
}

QCoro::Task<void> BrowserScreenState::dbRecomputeBody(QPointer<BrowserScreenState> self, int gen, bool arabicFirst,
                                                      bool hide, QString key)
{
    // Taken before the first suspension, so they stay fixed while section or order may change on
    // the screen.
    const QString section = catalogSectionKey(self->loaderSectionOf());
    const bool useCollation = self->_section == ContentSection::series;
    const ChannelSortMode order = self->_order;
    if (self->isPrepared()) {
        // 3.1
        PreparedCatalogService* svc = self->_src.prepared;
        auto readerTask = svc->reader(section, self->_src.loader->revision());
        PreparedCatalogService::ReaderPtr reader = co_await readerTask;
        // The pattern after each await here: the state may be gone or the generation outdated, and
        // then nothing may be written.
        if (!self || !self->current(gen))
            co_return;
        // 3.2
        if (!reader) {
            // No reader could be had for this revision. The loader checks its statuses again and
            // the run ends ready with zero rows.
            auto refresh = self->_src.loader->refreshStatuses(false);
            co_await refresh;
            if (self && self->current(gen)) {
                self->_dbCount = 0;
                self->_dbWindow.clear();
                self->_dataReady = true;
            }
            co_return;
        }
        // 3.3
        self->_prepReader = reader;
        // The option is applied to a particular reader, so it is applied again when either the
        // reader or the option differs. It is recorded after the stale test, so an abandoned run
        // does not claim it.
        if (self->_arabicFirstReader != reader || self->_arabicFirstApplied != arabicFirst) {
            auto t = svc->applyArabicFirst(section, reader, arabicFirst);
            co_await t;
            if (!self || !self->current(gen))
                co_return;
            self->_arabicFirstReader = reader;
            self->_arabicFirstApplied = arabicFirst;
        }
        if (self->_hideArabicReader != reader || self->_hideArabicApplied != hide) {
            auto t = svc->applyHideArabic(section, reader, hide);
            co_await t;
            if (!self || !self->current(gen))
                co_return;
            self->_hideArabicReader = reader;
            self->_hideArabicApplied = hide;
            // Hiding changes which categories have visible items, so the names have to be
            // collected again.
            self->_dbCatsKey.clear();
        }
        // 3.4
        if (!self->_dbCats || self->_dbCatsKey != key) {
            QStringList names;
            const auto& categories = reader->categories();
            for (int c = 0; c < categories.size(); ++c) {
                // A category whose items are all hidden would open empty, so it is left out.
                if (hide && reader->visibleCount(c) < 1)
                    continue;
                names.append(categories[c].name);
            }
            self->_dbCats = browser_data::orderNames(names, order, arabicFirst, useCollation);
            self->_dbCatsKey = key;
        }
        // 3.5 and 3.6
        if (self->_adoptDbCategories())
            co_return;
        // 3.7
        self->_prepCat.reset();
        // Reader calls address a category by its index, found here by exact name. With no match
        // the index stays -1 and the count is 0.
        self->_prepCatIndex = -1;
        if (self->_selCatName) {
            const auto& categories = reader->categories();
            for (int c = 0; c < categories.size(); ++c)
                if (categories[c].name == *self->_selCatName) {
                    self->_prepCat = categories[c].name;
                    self->_prepCatIndex = c;
                    break;
                }
        }
        self->_dbCount = self->_prepCatIndex >= 0 ? reader->visibleCount(self->_prepCatIndex) : 0;
        self->_dbWindow.clear();
        self->_dbWindowStart = 0;
        // Clamped before the fetch, because the window is read around the focused row.
        self->setChFocus(self->_dbCount > 0 ? std::clamp(self->_chFocus, 0, self->_dbCount - 1) : 0);
        // Records the new count first. setWindow() announces rows just when the shown count
        // matches, so without this the fetched rows would not be reported.
        self->syncModels();
        if (self->_dbCount > 0) {
            auto fetch = fetchDbWindow(self, gen, self->_chFocus);
            co_await fetch;
        }
        // 3.8
        if (!self || !self->current(gen))
            co_return;
        self->_dataReady = true;
        if (self->_section == ContentSection::series && !isSortingMode(order) && !reader->providerOrder()) {
            // The store is told apart by item count and data size: 1200 items in 50000 bytes give
            // 1200|50000. The key is stored before the frame, so a second run in between does not
            // queue the notice twice.
            const QString noticeKey = QStringLiteral("%1|%2").arg(reader->meta().count).arg(reader->meta().dataBytes);
            if (!providerOrderNoticed().contains(noticeKey)) {
                providerOrderNoticed().insert(noticeKey);
                self->postFrame([self]() {
                    if (!self || !self->_mounted)
                        return;
                    // The notice is for a screen that is on top. An injected test has precedence
                    // over the route, and with neither the screen counts as current.
                    if (self->_src.isCurrentRoute ? !self->_src.isCurrentRoute()
                                                  : (self->_route && !self->_route->isCurrent()))
                        return;
                    if (self->_src.snack)
                        self->_src.snack(self->strings().text("orderProviderUnavailable"));
                });
            }
        }
        co_return;
    }

    // 4. The catalogue database.
    self->_prepCat.reset();
    self->_prepCatIndex = -1;
    // Dropping the reader keeps fetchDbWindow() from using its ordinals for rows that now come
    // from the database.
    self->_prepReader.reset();
    CatalogDatabase* db = self->_src.database;
    if (!self->_dbCats || self->_dbCatsKey != key) {
        auto t = db->sectionCategories(section, hide);
        const QList<CatalogCategory> categories = co_await t;
        if (!self || !self->current(gen))
            co_return;
        QStringList names;
        for (const CatalogCategory& c : categories)
            names.append(c.name);
        if (hide) {
            // The set is taken from the full list and has to be computed before the names are
            // filtered, which removes entries from it.
            const QStringList arabic = ArabicContent::arabicCategorySet(names);
            self->_arabicCats = QSet<QString>(arabic.cbegin(), arabic.cend());
            names = ArabicContent::filterCategoryNames(names);
        } else {
            self->_arabicCats.clear();
        }
        self->_dbCats = browser_data::orderNames(names, order, arabicFirst, useCollation);
        self->_dbCatsKey = key;
    }
    if (self->_adoptDbCategories())
        co_return;
    int count = 0;
    if (self->_selCatName) {
        auto t = db->sectionViewCount(section, self->_selCatName, hide);
        count = co_await t;
    }
    if (!self || !self->current(gen))
        co_return;
    self->_dbCount = count;
    self->_dbWindow.clear();
    self->_dbWindowStart = 0;
    self->setChFocus(count > 0 ? std::clamp(self->_chFocus, 0, count - 1) : 0);
    // As with the prepared reader, the model learns the count before the window arrives.
    self->syncModels();
    if (count >= 1) {
        auto fetch = fetchDbWindow(self, gen, self->_chFocus);
        co_await fetch;
    }
    if (self && self->current(gen))
        self->_dataReady = true;
}

std::optional<Channel> BrowserScreenState::_chAt(int index)
{
    if (!isVodSection()) {
        if (index >= 0 && index < _items.size())
            return _items.at(index);
        return std::nullopt;
    }
    if (index < 0 || index >= _dbCount)
        return std::nullopt;
    // Position inside the window: with a window starting at 100, row 130 is entry 30. A row
    // outside it asks for a new window and is reported as not there yet.
    const int rel = index - _dbWindowStart;
    if (rel >= 0 && rel < _dbWindow.size())
        return _dbWindow.at(rel); // a gap stays a placeholder
    _requestDbWindow(index);
    return std::nullopt;
}

std::optional<Channel> BrowserScreenState::itemForView(int index)
{
    if (!isVodSection())
        return _chAt(index);
    if (index < 0 || index >= _dbCount)
        return std::nullopt;
    const int rel = index - _dbWindowStart;
    if (rel >= 0 && rel < _dbWindow.size())
        return _dbWindow.at(rel);
    // Views ask while they lay out: the window is asked for once the
    // layout is done, for the last row asked.
    _viewWantedIndex = index;
    // A layout pass can ask for many missing rows. One call is queued, and it uses the last row
    // asked for.
    if (!_viewRequestQueued) {
        _viewRequestQueued = true;
        QPointer<BrowserScreenState> self(this);
        QMetaObject::invokeMethod(
            this,
            [self]() {
                if (!self)
                    return;
                self->_viewRequestQueued = false;
                const int wanted = self->_viewWantedIndex;
                // Tested again because a fetch may have brought the row in, or the count may have
                // shrunk, since the call was queued.
                const int rel = wanted - self->_dbWindowStart;
                if (wanted < self->_dbCount && (rel < 0 || rel >= self->_dbWindow.size()))
                    self->_requestDbWindow(wanted);
            },
            Qt::QueuedConnection);
    }
    return std::nullopt;
}

std::optional<Channel> BrowserScreenState::_focusedChannel()
{
    const int n = _chCount();
    if (n < 1)
        return std::nullopt;
    // The focus can be past the end until the delayed correction runs, so it is clamped here.
    return _chAt(std::clamp(_chFocus, 0, n - 1));
}

void BrowserScreenState::_requestDbWindow(int index)
{
    if (!_mounted)
        return;
    // One fetch at a time. Further wishes overwrite each other, so fast scrolling ends with the
    // last row wanted instead of a queue of windows.
    if (_dbFetching) {
        _dbPendingIndex = index;
        return;
    }
    _dbPendingIndex.reset();
    auto task = requestWindowRun(QPointer<BrowserScreenState>(this), _dbGen, index);
    QCoro::connect(std::move(task), this, []() {});
}

QCoro::Task<void> BrowserScreenState::requestWindowRun(QPointer<BrowserScreenState> self, int gen, int index)
{
    try {
        auto fetch = fetchDbWindow(self, gen, index);
        co_await fetch;
    } catch (...) {
        qDebug().noquote() << "[Browser] window fetch failed: " + exceptionText(std::current_exception());
        co_return;
    }
    if (!self || !self->current(gen))
        co_return;
    self->rebuild();
    // Taken out before it is acted on, so a request made from here can leave a new one. It is
    // dropped if the window just read already contains the row.
    const std::optional<int> pending = self->_dbPendingIndex;
    self->_dbPendingIndex.reset();
    if (pending) {
        const int rel = *pending - self->_dbWindowStart;
        if (rel < 0 || rel >= self->_dbWindow.size())
            self->_requestDbWindow(*pending);
    }
}

QCoro::Task<void> BrowserScreenState::fetchDbWindow(QPointer<BrowserScreenState> self, int gen, int index)
{
    // `_dbFetching` is back to false on every way out.
    struct Fetching {
        // The flag is lowered by a destructor because the coroutine can leave by return, by an
        // exception or by being destroyed. The weak pointer covers a screen that is gone by then.
        QPointer<BrowserScreenState> self;
        ~Fetching()
        {
            if (self)
                self->_dbFetching = false;
        }
    };
    const BrowserWindowSpec spec = self->_window;
    // Count and bounds are fixed before the suspension; the test after it makes sure they still
    // belong to the current generation.
    const int count = self->_dbCount;
    const int start = browser_data::windowStart(index, count, spec);
    const int length = browser_data::windowLength(start, count, spec);
    auto isStale = [self, gen]() { return !self || !self->current(gen); };
    if (self->_prepReader && self->_prepCatIndex >= 0 && self->isPrepared()) {
        PreparedCatalogService::ReaderPtr reader = self->_prepReader;
        // Any mode other than the two alphabetical ones reads in provider order.
        const PreparedOrder order = self->_order == ChannelSortMode::az   ? PreparedOrder::az
                                    : self->_order == ChannelSortMode::za ? PreparedOrder::za
                                                                          : PreparedOrder::provider;
        QVector<qint64> ordinals;
        QVector<qint64> wanted;
        ordinals.reserve(length);
        for (int i = start; i < start + length; ++i) {
            // A negative ordinal means there is no entry for that row. It stays in the list so
            // later rows keep their position but is not read: ordinals 7, -1, 9 give reads of 7
            // and 9.
            const qint64 o = reader->categoryOrdinalAt(self->_prepCatIndex, i, order);
            ordinals.append(o);
            if (o >= 0)
                wanted.append(o);
        }
        self->_dbFetching = true;
        Fetching guard{self};
        // The stale test is passed along so the reader can consult it during a long read.
        auto read = reader->_readEntriesRun(wanted, isStale);
        const QVector<PreparedEntry> entries = co_await read;
        if (!self || !self->current(gen))
            co_return;
        self->setWindow(start, browser_data::assembleWindow(ordinals, entries, [](const PreparedEntry& e) {
                            Channel c;
                            c.id = e.record.id;
                            c.name = e.record.name;
                            c.streamUrl = e.record.streamUrl;
                            c.logoUrl = e.record.logoUrl;
                            // An entry without a category gets an empty group title.
                            c.groupTitle = e.record.category.value_or(QString());
                            c.type = e.record.type;
                            c.catchupDays = 0;
                            return c;
                        }));
        co_return;
    }
    if (self->isPrepared())
        co_return; // no reader: nothing to read
    const QString section = catalogSectionKey(self->loaderSectionOf());
    self->_dbFetching = true;
    Fetching guard{self};
    // The database is told just whether the order is descending; every other mode asks for the
    // same page.
    auto page = self->_src.database->sectionPage(section, self->_dbCatName, self->_order == ChannelSortMode::za,
                                                 self->hideArabic(), spec.size, start);
    const QList<Channel> rows = co_await page;
    if (!self || !self->current(gen))
        co_return;
    // Sized by the expected length, not by the rows received. If the page is short, the remaining
    // rows stay empty and show as placeholders.
    QVector<std::optional<Channel>> window(length);
    for (int i = 0; i < length && i < rows.size(); ++i)
        window[i] = rows.at(i);
    self->setWindow(start, std::move(window));
}

void BrowserScreenState::setWindow(int start, QVector<std::optional<Channel>> rows)
{
    // The old range is noted before it is overwritten, as its rows turn into placeholders and need
    // redrawing too. Start 0 with 60 rows is the range 0 to 59; an empty window ends before its
    // start and is not announced.
    const int oldStart = _dbWindowStart;
    const int oldEnd = _dbWindowStart + int(_dbWindow.size()) - 1;
    _dbWindowStart = start;
    _dbWindow = std::move(rows);
    const int newEnd = start + int(_dbWindow.size()) - 1;
    if (_shownCount != _dbCount || !_shownVod)
        return; // the next build resets the model
    if (oldEnd >= oldStart)
        _itemModel.rowsChanged(oldStart, oldEnd);
    if (newEnd >= start)
        _itemModel.rowsChanged(start, newEnd);
}

QCoro::Task<int> BrowserScreenState::_displayIndexInCategory(QString category, qint64 ordinal)
{
    QPointer<BrowserScreenState> self(this);
    try {
        const bool za = _order == ChannelSortMode::za;
        if (isPrepared()) {
            auto reader = _prepReader;
            // Every failure is reported as -1: no reader, an unknown category or an exception.
            if (!reader)
                co_return -1;
            const auto& categories = reader->categories();
            for (int c = 0; c < categories.size(); ++c)
                if (categories[c].name == category) {
                    const PreparedOrder order = _order == ChannelSortMode::az ? PreparedOrder::az
                                                : za                          ? PreparedOrder::za
                                                                              : PreparedOrder::provider;
                    co_return int(reader->categoryDisplayIndexOf(c, ordinal, order));
                }
            co_return -1;
        }
        const QString section = catalogSectionKey(loaderSectionOf());
        CatalogDatabase* db = _src.database;
        const bool hide = hideArabic();
        auto t = db->sectionPositionInCategory(section, category, int(ordinal), hide);
        const int pos = co_await t;
        if (pos < 0)
            co_return -1;
        if (!za)
            co_return pos;
        auto c = db->sectionViewCount(section, category, hide);
        const int n = co_await c;
        if (n < 1)
            co_return -1;
        // Descending order mirrors the position: with 10 items, position 3 becomes row 6. The
        // clamp covers a count and a position that no longer agree, as they come from two separate
        // queries.
        co_return std::clamp(n - pos - 1, 0, n - 1);
    } catch (...) {
        co_return -1;
    }
}

// ---------------------------------------------------------------- view input

void BrowserScreenState::setGridWidth(double width)
{
    const int columns = browser_metrics::gridColumns(width);
    const double extent = browser_metrics::gridRowExtent(width, columns);
    // Width changes that leave both columns and row height as they were emit nothing, which spares
    // the grid a new layout.
    if (columns == _gridColumns && qFuzzyCompare(extent, _gridRowExtent))
        return;
    _gridColumns = columns;
    _gridRowExtent = extent;
    emit gridChanged();
}

void BrowserScreenState::setCatQuery(const QString& text)
{
    if (!_mounted || text == _catQuery)
        return;
    _catQuery = text;
    // Filters the names already held, so typing does not need a new read of the store.
    _applyCatFilter();
    rebuild();
}

void BrowserScreenState::tapCategory(int row)
{
    if (!_mounted || _pickerOpen || row < 0 || row >= _cats.size())
        return;
    // The same path as OK on the row: the category is committed, a search
    // is left, and a locked category asks for the PIN before its items.
    setZone(Zone::cat);
    setCatFocus(row);
    _commitCatStep();
    // Runs as a task because asking for the PIN takes time; the commit above has already finished
    // by then.
    auto task = _enterChannelZoneFromCategoryByIndex(row, true);
    QCoro::connect(std::move(task), this, []() {});
}

void BrowserScreenState::tapItem(int index)
{
    if (!_mounted || _pickerOpen || index < 0 || index >= chCount())
        return;
    // The first tap focuses the row or poster; a tap on the focused one
    // (a double tap, a double click) plays it or opens the series. A
    // locked poster asks for the PIN at once.
    const bool focusedAlready = _chFocus == index && (_zone == Zone::ch || _zone == Zone::preview);
    setChFocus(index);
    setZone(Zone::ch);
    rebuild();
    // The row may still be a placeholder whose data is being fetched. The tap then just moves the
    // focus.
    const auto item = _focusedChannel();
    if (!item)
        return;
    if (isVodSection() && _isChBlocked(*item)) {
        _play(*item);
        return;
    }
    if (!focusedAlready)
        return;
    // A repeated tap on a movie or series goes straight to playing or opening, while a channel
    // takes its own activation path.
    if (isVodSection())
        _play(*item);
    else
        _onChannelActivate(*item);
}

void BrowserScreenState::tapWatchNow()
{
    if (!_mounted || _pickerOpen || isVodSection())
        return;
    if (const auto c = _focusedChannel()) {
        // Puts focus on the preview's first action, so state and picture match the button that was
        // tapped.
        _previewAction = 0;
        setZone(Zone::preview);
        rebuild();
        _onChannelActivate(*c);
    }
}

void BrowserScreenState::doubleTapPreview()
{
    if (!_mounted || _pickerOpen || isVodSection())
        return;
    if (const auto c = _focusedChannel())
        _play(*c);
}

void BrowserScreenState::tapLockedCard()
{
    if (!_mounted || _pickerOpen || !_catBlocked)
        return;
    _unlockSelectedCategory();
}

void BrowserScreenState::attachRoute(QQuickItem* view)
{
    // With no route found for the item, a route set earlier is kept.
    if (Route* r = routeOfItem(view))
        setRoute(r);
}

void BrowserScreenState::setRoute(Route* route)
{
    _route = route;
    if (!route)
        return;
    QPointer<BrowserScreenState> self(this);
    // The handler answers false every time, so the navigator does not close the route itself.
    // _handleNavigateBack() decides, and _popBrowser() does the closing.
    route->setWillPop([self]() {
        if (self)
            self->_handleNavigateBack();
        return false;
    });
}

void BrowserScreenState::_handleNavigateBack()
{
    if (!_mounted)
        return;
    const qint64 now = Clock::instance().monotonicMs();
    // Two Back events within 180 ms count as one. After a Back at 1000 ms, one at 1179 is ignored
    // and one at 1180 is taken; an ignored one does not extend the span.
    if (_lastBackAt && now - *_lastBackAt < 180)
        return;
    _lastBackAt = now;
    // The section picker sits inside the screen: Back closes it first.
    if (_pickerOpen) {
        _closeSectionPicker();
        return;
    }
    // A Back inside the guard time is swallowed. The picker is handled before this, so it can
    // still be closed then.
    if (now < _backGuardUntil)
        return;
    // A search field holding the focus takes the Back as its own exit.
    if (_searchFocusNode) {
        _onSearchExit(*_searchFocusNode, TvSearchExit::back);
        return;
    }
    // In a wide window Back leaves the master search first and the screen on the next press. In a
    // narrow one it goes on to close the screen.
    if (wideWindow() && masterActive()) {
        _clearMaster();
        return;
    }
    _popBrowser();
}

void BrowserScreenState::_popBrowser()
{
    if (_popping || !_mounted)
        return;
    // Blocks a second close while the first is under way. It is released after 500 ms if the
    // screen is still there, so a close that did not happen can be tried again.
    _popping = true;
    if (_src.navigateBack) {
        _src.navigateBack();
    } else if (_route && _route->navigator()) {
        // The handler has to go first, since it answers false and would hold the route open.
        _route->setWillPop({});
        _route->navigator()->popRoute(_route);
    }
    QPointer<BrowserScreenState> self(this);
    after(500, [self]() {
        if (self && self->_mounted)
            self->_popping = false;
    });
}

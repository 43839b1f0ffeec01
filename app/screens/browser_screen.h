#pragma once

// The TV browser of one catalogue section: a category column, an item
// column (a channel list for live and radios, a poster grid for movies and
// series) and the waiting states around them. `BrowserScreen` opens it as
// a route; `BrowserScreenState` is the screen's state and the controller
// its view (BrowserScreen.qml) binds to.
//
// Live channels and radios come from the catalogue in memory; movies and
// series are read window by window around the focused item from the
// prepared store or the catalogue database. Every asynchronous result is
// checked against the screen still living and, for movies and series,
// against `_dbGen`.

#include "l10n/app_localizations.h"
#include "media3/media3_preview.h"
#include "models/auth_status.h"
#include "navigation/browser_search_nav.h"
#include "navigation/navigator.h"
#include "models/content_section.h"
#include "models/playlist_data.h"
#include "screens/browser_data.h"
#include "design/browser_metrics.h"
#include "screens/browser_models.h"
#include "screens/browser_states.h"
#include "services/device_performance.h"
#include "services/epg_guide_search.h"
#include "services/epg_service.h"
#include "services/live_engine_router.h"
#include "services/master_search.h"
#include "services/prepared/prepared_catalog_service.h"
#include "screens/master_search_ui/master_search_controller.h"
#include "utils/channel_sort_mode.h"
#include "utils/library_ok_gesture.h"
#include "utils/tv_remote_keys.h"
#include "widgets/library_tiles.h"
#include "widgets/movie_details_dialog.h"
#include "widgets/tv_search_field.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class CatalogDatabase;
class QQuickItem;
class CatalogSectionLoader;
class FrameScheduler;
class ParentalGuard;
class ParentalService;

// What the browser reads and calls outside itself. `fromApp` wires the
// application's services; tests hand in their own.
struct BrowserSources {
    std::function<PlaylistDataPtr()> catalog;
    std::function<std::optional<AuthStatus>()> record;
    CatalogSectionLoader* loader = nullptr;
    PreparedCatalogService* prepared = nullptr;
    CatalogDatabase* database = nullptr;
    ParentalGuard* guard = nullptr;
    FrameScheduler* frames = nullptr;
    // Runs `fn` once after `ms` milliseconds (a real timer by default).
    std::function<void(int ms, std::function<void()> fn)> delay;
    std::optional<DeviceTier> tier;
    // Asks the loader for a section (forceRefresh with Retry).
    std::function<void(CatalogSection, bool force)> requestLoad;
    std::function<void()> prewarmPlaylist;
    std::function<void(QString)> prewarmStream;
    // The guide restore after the first frame: the guide URL of the
    // catalogue and record, and the restore of that URL's stored guide.
    std::function<std::optional<QString>(const PlaylistDataPtr&, const std::optional<AuthStatus>&)> guideUrl;
    std::function<void(QString)> restoreGuide;
    // Now and next of a channel (guide id, cleaned name), and the notifier
    // of guide data changes.
    std::function<EpgNowNext(const QString&, const QString&)> guideEntries;
    QObject* guideNotifier = nullptr;
    // Leaves the screen (pops its route).
    std::function<void()> navigateBack;
    // A notice for 5 s with the info icon.
    std::function<void(QString)> snack;
    // The screen's route is the current one.
    std::function<bool()> isCurrentRoute;
    // Actions the keys reach: play an item, the movie options, the
    // category lock dialog (completes when it closes), the section picker
    // and the favourite toggle.
    std::function<void(const Channel&)> play;
    std::function<void(const Channel&)> movieOptions;
    std::function<QCoro::Task<void>(QString)> lockDialog;
    std::function<void()> sectionPicker;
    std::function<void(const Channel&)> toggleFavorite;
    // The movie options: a title's favourite state and its toggle (done
    // once stored), the provider login and details lookup of the details
    // dialog (the shared details service when unset), and a short notice
    // (text, icon, milliseconds).
    std::function<bool(const Channel&)> isFavorite;
    std::function<QCoro::Task<void>(Channel)> toggleFavoriteStored;
    std::function<std::optional<XtreamCredentials>()> creds;
    MovieDetailsDialog::Lookup detailsLookup;
    std::function<void(QString text, QString icon, int ms)> notice;
    // The master search's timers (a real timer when unset) and the window's
    // shortest side (the primary screen's when unset).
    MasterSearchController::TimerFactory masterTimers;
    std::function<double()> shortestSide;
    ParentalService* parental = nullptr; // the process-wide one when unset
    // The movie copy's continue-watching adoption (none: skipped), whether
    // the router wants a movie on the native engine and its open (the
    // playback router's when unset).
    std::function<QCoro::Task<void>(Channel)> adoptByIdentity;
    std::function<bool(const Channel&)> wantsMedia3;
    std::function<QCoro::Task<std::optional<Media3ExitResult>>(QObject*, Channel, LiveEngineRouter::OpenStandard)>
        routerOpen;

    static BrowserSources fromApp(AppProvider* provider);
};

// The scrolling lists of the browser and their fixed row extents.
enum class BrowserList { categories = 0, items = 1, grid = 2, master = 3 };

class BrowserScreen {
public:
    // The browser of `section` in an instant page route (not pushed yet).
    static Route* route(ContentSection section, bool focusSearch = false);
    static QUrl viewUrl();
    // The standard player's route for an item, with its fields in order.
    static Route* playerRoute(const Channel& channel, const QString& type);
};

class BrowserScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int section READ sectionIndex WRITE setSectionIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool focusSearch READ focusSearch WRITE setFocusSearch NOTIFY changed FINAL)
    Q_PROPERTY(QObject* provider READ provider WRITE setProvider NOTIFY changed FINAL)
    Q_PROPERTY(int view READ viewIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool isVod READ isVodSection NOTIFY changed FINAL)
    Q_PROPERTY(QString sectionTitleKey READ sectionTitleKey NOTIFY changed FINAL)
    Q_PROPERTY(QString runningTitleKey READ runningTitleKey NOTIFY changed FINAL)
    Q_PROPERTY(QString stage READ panelStage NOTIFY changed FINAL)
    Q_PROPERTY(double received READ panelReceived NOTIFY changed FINAL)
    Q_PROPERTY(double total READ panelTotal NOTIFY changed FINAL)
    Q_PROPERTY(double fraction READ panelFraction NOTIFY changed FINAL)
    Q_PROPERTY(bool loadError READ loadError NOTIFY changed FINAL)
    Q_PROPERTY(QString errorCode READ errorCode NOTIFY changed FINAL)
    Q_PROPERTY(int zone READ zoneIndex NOTIFY zoneChanged FINAL)
    Q_PROPERTY(int catIndex READ catIndex NOTIFY changed FINAL)
    Q_PROPERTY(int catFocus READ catFocus NOTIFY catFocusChanged FINAL)
    Q_PROPERTY(int chFocus READ chFocus NOTIFY chFocusChanged FINAL)
    Q_PROPERTY(QString catQuery READ catQuery NOTIFY changed FINAL)
    Q_PROPERTY(bool catBlocked READ catBlocked NOTIFY changed FINAL)
    Q_PROPERTY(QString lockCardKey READ lockCardKey NOTIFY changed FINAL)
    Q_PROPERTY(bool catsEmpty READ catsEmpty NOTIFY changed FINAL)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed FINAL)
    Q_PROPERTY(int chCount READ chCount NOTIFY changed FINAL)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY gridChanged FINAL)
    Q_PROPERTY(double gridRowExtent READ gridRowExtent NOTIFY gridChanged FINAL)
    Q_PROPERTY(QObject* categories READ categoriesModel CONSTANT FINAL)
    Q_PROPERTY(QObject* masterHits READ masterHitsModel CONSTANT FINAL)
    Q_PROPERTY(OlvoTextController* chSearchCtl READ chSearchCtl CONSTANT FINAL)
    Q_PROPERTY(bool masterActive READ masterActive NOTIFY changed FINAL)
    Q_PROPERTY(QObject* master READ masterObject NOTIFY changed FINAL)
    Q_PROPERTY(int masterFocus READ masterFocus NOTIFY masterFocusChanged FINAL)
    Q_PROPERTY(int masterCol READ masterCol NOTIFY changed FINAL)
    Q_PROPERTY(QString chQuery READ chQuery NOTIFY changed FINAL)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY changed FINAL)
    Q_PROPERTY(bool liveSearchActive READ liveSearchActive NOTIFY changed FINAL)
    Q_PROPERTY(bool liveCapped READ liveCapped NOTIFY changed FINAL)
    Q_PROPERTY(int pickerCursor READ pickerCursor NOTIFY changed FINAL)
    Q_PROPERTY(OlvoTextController* catSearchCtl READ catSearchCtl CONSTANT FINAL)
    Q_PROPERTY(QVariantMap focused READ focusedInfo NOTIFY focusedChanged FINAL)
    Q_PROPERTY(int previewAction READ previewAction NOTIFY changed FINAL)
    Q_PROPERTY(bool previewMuted READ previewMuted NOTIFY changed FINAL)
    Q_PROPERTY(QObject* items READ itemsModel CONSTANT FINAL)
public:
    enum class Zone { cat = 0, ch = 1, preview = 2, top = 3 };
    Q_ENUM(Zone)

    explicit BrowserScreenState(QObject* parent = nullptr);
    ~BrowserScreenState() override;

    // Before `start`: the sources (else the application's, from `provider`).
    void setSources(BrowserSources sources) { _src = std::move(sources); _sourcesSet = true; }
    void setSection(ContentSection s) { if (!_started) _screenSection = s; }
    void setSectionIndex(int i);
    void setFocusSearch(bool on) { if (!_started) _focusSearch = on; }
    void setProvider(QObject* p);

    // Starts listening and schedules the first-frame work. Once.
    Q_INVOKABLE void start();
    // Stops everything; later results are dropped. Also run by the destructor.
    Q_INVOKABLE void dispose();

    // ---- what the view shows ----
    ContentSection section() const { return _section; }
    int sectionIndex() const { return int(_started ? _section : _screenSection); }
    bool focusSearch() const { return _focusSearch; }
    QObject* provider() const;
    BrowserView view() const { return _view; }
    int viewIndex() const { return int(_view); }
    bool isVodSection() const { return content_section::isVod(_section); }
    CatalogSection loaderSectionOf() const { return content_section::loaderSection(_section); }
    QString sectionTitleKey() const { return content_section::titleKey(_section); }
    QString runningTitleKey() const;
    QString panelStage() const;
    double panelReceived() const;
    double panelTotal() const;
    double panelFraction() const;
    bool loadError() const;
    QString errorCode() const;
    Zone zone() const { return _zone; }
    int zoneIndex() const { return int(_zone); }
    int catIndex() const { return _catIndex; }
    int catFocus() const { return _catFocus; }
    int chFocus() const { return _chFocus; }
    const QString& catQuery() const { return _catQuery; }
    bool catBlocked() const { return _catBlocked; }
    // The lock card's words: the user's own lock, or the adult lock.
    QString lockCardKey() const;
    bool catsEmpty() const { return _cats.isEmpty(); }
    const QStringList& cats() const { return _cats; }
    const std::optional<QString>& selCatName() const { return _selCatName; }
    QString headerTitle() const;
    int chCount() const { return isVodSection() ? _dbCount : int(_items.size()); }
    int gridColumns() const { return _gridColumns; }
    double gridRowExtent() const { return _gridRowExtent; }
    BrowserCategoryModel* categoryModel() { return &_catModel; }
    BrowserItemsModel* itemModel() { return &_itemModel; }
    QObject* categoriesModel() { return &_catModel; }
    QObject* itemsModel() { return &_itemModel; }
    OlvoTextController* catSearchCtl() { return &_catSearchCtl; }
    OlvoTextController* chSearchCtl() { return &_chSearchCtl; }
    QObject* masterHitsModel() { return &_masterModel; }
    BrowserItemsModel* masterModel() { return &_masterModel; }
    MasterSearchController* master() const { return _master.get(); }
    QObject* masterObject() const { return _master.get(); }
    bool masterActive() const;
    int masterFocus() const { return _masterFocus; }
    int masterCol() const { return _masterCol; }
    const QString& chQuery() const { return _chQuery; }
    // The item column's search field: text changed, submitted, cleared.
    // The preview pane's heart: toggles the focused channel's favourite.
    Q_INVOKABLE void togglePreviewFavorite();
    Q_INVOKABLE void setChQuery(const QString& text);
    Q_INVOKABLE void submitChQuery();
    Q_INVOKABLE void clearChQuery();
    // Gives a result row's controller its hit (and asks for more pages
    // near the end); a tap on a result row.
    Q_INVOKABLE void configureMasterRow(QObject* row, int index);
    Q_INVOKABLE void tapMasterRow(int index);
    // A tap on a result row's go-to-category chip.
    Q_INVOKABLE void tapMasterCategory(int index);
    void _clearMaster();
    // Live search of live and radios over the section in memory.
    void _onLiveQueryChanged(const QString& text);
    void _resetLiveSearch();
    void _clearLiveSearchText();
    bool liveSearchActive() const { return !isVodSection() && _liveResults.has_value(); }
    bool liveCapped() const { return _liveCapped; }
    static QCoro::Task<void> runLiveSearch(QPointer<BrowserScreenState> self, QString query);
    static QCoro::Task<GuideSearchCorpusPtr> ensureLiveCorpus(QPointer<BrowserScreenState> self);
    // Live corpus builds started so far (one per item list).
    int liveCorpusBuilds() const { return _liveCorpusBuilds; }
    // Runs the live search again over the current list and guard; until
    // it answers, hits the guard now hides leave the screen.
    void _refreshLiveSearch();
    // The section's item list is another list than the live corpus's.
    bool _liveSourceChanged();
    // The section picker: Live TV, Movies, Series, Radios.
    void _showSectionPicker();
    void _closeSectionPicker();
    bool pickerOpen() const { return _pickerOpen; }
    int pickerCursor() const { return _pickerCursor; }
    Q_INVOKABLE void pickSection(int index);
    void _carryCatQueryToMaster();
    static QCoro::Task<std::optional<MasterPageResult>> masterFetch(QPointer<BrowserScreenState> self, QString query,
                                                                    int offset, int limit,
                                                                    std::function<bool()> isStale);

    // ---- state the other browser parts drive ----
    bool dataReady() const { return _dataReady; }
    bool dataDirty() const { return _dataDirty; }
    bool dbBusy() const { return _dbBusy; }
    int dbGen() const { return _dbGen; }
    int dbCount() const { return _dbCount; }
    int dbWindowStart() const { return _dbWindowStart; }
    int dbWindowLength() const { return int(_dbWindow.size()); }
    bool dbFetching() const { return _dbFetching; }
    std::optional<int> dbPendingIndex() const { return _dbPendingIndex; }
    const QList<Channel>& items() const { return _items; }
    bool requested(CatalogSection s) const { return _requestedSections.contains(int(s)); }
    BrowserWindowSpec windowSpec() const { return _window; }
    ChannelSortMode order() const { return _order; }

    std::optional<Channel> _chAt(int index);
    std::optional<Channel> _focusedChannel();
    int _chCount() const { return chCount(); }
    bool _isCatBlocked(const QString& category) const;
    bool _isChBlocked(const Channel& c) const;
    QString _lockKey(const QString& category, const QString& name) const;
    // The selected category's name: the VOD category in movies and series,
    // the entry of the list at the cursor in live and radios; empty for none.
    QString _selectedCategory() const;
    void _recomputeDataNow();
    void _kickDbRecompute();
    void _applyCatFilter();
    void _ensureSelectedCategory();
    // Takes the ordered categories as the list and keeps the selection
    // valid; true (the section shown empty and ready) when the selected
    // category is blocked.
    bool _adoptDbCategories();
    void _requestDbWindow(int index);
    void _maybeRequestLive();
    Q_INVOKABLE void _retrySection();
    Q_INVOKABLE void _refocusGridWhenReady(int attempt = 0);
    void _switchSection(ContentSection section);
    QCoro::Task<int> _displayIndexInCategory(QString category, qint64 ordinal);

    // ---- view input ----
    // The grid's width: writes the column count and the row extent.
    Q_INVOKABLE void setGridWidth(double width);
    Q_INVOKABLE double previewWidthFor(double width, double height) const
    {
        return browser_metrics::previewWidth(width, height);
    }
    Q_INVOKABLE void setCatQuery(const QString& text);
    Q_INVOKABLE void clearCatQuery();
    // A search field hands focus back: `node` a BrowserNode, `exit` a TvSearchExit.
    Q_INVOKABLE void onSearchExit(int node, int exit);
    void _onSearchExit(BrowserNode node, TvSearchExit exit);
    // Taps: a category row (as OK on it), an item (focus, then play), the
    // preview's Watch Now and its card's double tap, the locked card.
    Q_INVOKABLE void tapCategory(int row);
    Q_INVOKABLE void tapItem(int index);
    Q_INVOKABLE void tapWatchNow();
    Q_INVOKABLE void doubleTapPreview();
    Q_INVOKABLE void tapLockedCard();
    // The screen's key handler. `type`: 0 down, 1 up, 2 repeat.
    Q_INVOKABLE bool onKey(int type, int key, quint32 nativeScanCode = 0);
    // A key pressed and released (tests).
    bool key(int qtKey);
    bool _onKey(const TvKeyEvent& event);
    // The view tells whether a search field is being typed into.
    Q_INVOKABLE void setTyping(bool typing);
    void setLayoutDirection(Qt::LayoutDirection dir);
    Qt::LayoutDirection layoutDirection() const;
    static bool _isArrowKey(int key);
    static bool _isOkEvent(const TvKeyEvent& e);
    int previewAction() const { return _previewAction; }
    bool previewMuted() const { return _previewMuted; }
    // The focused channel of live and radios for the preview pane: name,
    // group, picture, letter, hint; empty without one.
    QVariantMap focusedInfo();
    Q_INVOKABLE void _togglePreviewMute();
    Q_INVOKABLE void tapPreview();
    bool lockDialogOpen() const { return _lockDialogOpen; }
    const std::optional<QString>& heldOkCat() const { return _heldOkCat; }
    Q_INVOKABLE void navigateBack() { _handleNavigateBack(); }
    // The screen's route, found from the view upwards; its own back
    // requests then go through `_handleNavigateBack` and are refused.
    Q_INVOKABLE void attachRoute(QQuickItem* view);
    void setRoute(Route* route);
    // The one Back path: a second Back within 180 ms and any Back before
    // the guard instant are dropped; the route is popped once (a second
    // pop within 500 ms does nothing).
    void _handleNavigateBack();
    void _popBrowser();
    void setBackGuardUntil(qint64 monotonicMs) { _backGuardUntil = monotonicMs; }
    qint64 backGuardUntil() const { return _backGuardUntil; }
    // A search field gained or lost the focus (`node` a BrowserNode): the
    // zone follows it, the item field warms its search, and Back while a
    // field holds the focus is the field's back exit.
    Q_INVOKABLE void onSearchFocus(int node, bool focused);
    std::optional<BrowserNode> searchFocusNode() const { return _searchFocusNode; }
    // The top bar's back chip: leaves from the top bar, else the Back path.
    Q_INVOKABLE void tapTopBack();
    // From a master hit to its category and item; the end of the jump once
    // the category's items are read (or 4 s later).
    static QCoro::Task<void> _jumpToCategory(QPointer<BrowserScreenState> self, MasterHit hit);
    void _landJump();
    bool jumpPending() const { return _jumpPending; }
    // Leaves live search onto `channel` shown inside its category.
    void _landOnChannelCategory(const Channel& channel);
    // A movie on the native engine through the playback router.
    static QCoro::Task<void> _openMedia3Movie(QPointer<BrowserScreenState> self, Channel movie);
    bool openingMovie() const { return _openingMovie; }
    bool forceStandardPlayer() const { return _forceStandardPlayer; }
    // The preview pane's native preview verdict and driver.
    Media3PreviewVerdict _m3PreviewVerdict(const Channel& channel) const;
    Media3PreviewFocusDriver& m3Driver() { return _m3Driver; }
    void _stopPreview();
    Q_INVOKABLE QString categoryLabel(const QString& name) const;
    // The movie options menu of an item, and the movie form it acts on.
    void _movieOptions(const Channel& channel, std::optional<QString> category = std::nullopt);
    Channel _asMovie(const Channel& channel, const std::optional<QString>& category) const;
    bool optionsOpen() const { return _optionsOpen; }
    // A long press or secondary tap on a poster cell.
    Q_INVOKABLE void holdItem(int index);
    // The favourites changed: the poster cells repaint their hearts.
    void favoritesChanged();

signals:
    void changed();
    void zoneChanged();
    void catFocusChanged();
    void chFocusChanged();
    // The view should take focus (first frame, refocus after Retry).
    void focusRequested();
    // Focus back to the screen's key handler, or into a search field.
    void rootFocusRequested();
    void searchFocusRequested(int node);
    // Bring row `index` of a list (a BrowserList) into the middle.
    void scrollRequested(int list, int index);
    void playRequested(const QString& name);
    void masterFocusChanged();
    // The preview's channel or its guide answer changed.
    void focusedChanged();
    // A live corpus build ended (or the screen was disposed).
    void liveCorpusSettled();
    // The grid's geometry (its own signal: the grid writes its width while
    // the layout around it is being shown).
    void gridChanged();

private:
    void rebuild();
    void build();
    void setZone(Zone z);
    void setCatFocus(int v);
    void setChFocus(int v);
    // "[Browser] focus <zone> <index>" (-1 where the zone has no index),
    // said once a frame that shows the focus there has been drawn.
    void logFocus() const;
    void logOnceDrawn(const QString& line) const;
    // Back is ignored for a while once the screen is shown again after the
    // player or a series page (the tail of the Back that closed it).
    static constexpr qint64 kReturnBackGuardMs = 1000;
    void guardBackAfterReturn();
    void postFrame(std::function<void()> fn);
    void after(int ms, std::function<void()> fn);
    bool isPrepared() const;
    bool hideArabic() const;
    bool arabicFirstActive() const;
    QString categoriesKey() const;
    QString loaderSignature() const;
    SectionStatus ownStatus() const;
    void onSectionLoaderChanged();
    void onGuardChanged();
    // Points the item model at the rows of the section now shown.
    void sourceItemModel();
    void syncModels();
    void restartDebounce();
    void cancelDebounce() { ++_debounceToken; }
    void setWindow(int start, QVector<std::optional<Channel>> rows);
    void firstFrame();
    bool _catKey(int key, const TvKeyEvent& event);
    void _catStep(int delta);
    void _commitCatStep();
    QCoro::Task<void> _enterChannelZoneFromCategoryByIndex(int row, bool leaveSearch);
    QCoro::Task<bool> _ensureCategoryAllowed(QString category);
    static QCoro::Task<void> enterCategory(QPointer<BrowserScreenState> self, int idx, std::optional<QString> name);
    void enteredCategory(int idx, const std::optional<QString>& name);
    static QCoro::Task<bool> answer(bool value);
    static QCoro::Task<void> answerVoid();
    static QCoro::Task<void> playRun(QPointer<BrowserScreenState> self, Channel channel);
    static QCoro::Task<void> forcedStandardRun(QPointer<BrowserScreenState> self, Channel channel);
    static QCoro::Task<void> unlockRun(QPointer<BrowserScreenState> self, QString name);
    static QCoro::Task<void> lockDialogRun(QPointer<BrowserScreenState> self, QString category);
    static QCoro::Task<void> movieOptionsRun(QPointer<BrowserScreenState> self, Channel channel,
                                             std::optional<QString> category);
    static QCoro::Task<void> movieOptionsBody(QPointer<BrowserScreenState> self, Channel channel,
                                              std::optional<QString> category);
    Navigator* ownNavigator() const;
    bool isFavoriteItem(const Channel& c) const;
    void _chKey(int key, const TvKeyEvent& event);
    void _chGridKey(int key, const TvKeyEvent& event);
    void _movieOkEvent(const TvKeyEvent& event);
    void _movieOkUp();
    void _previewKey(int key, const TvKeyEvent& event);
    void _topKey(int key, const TvKeyEvent& event);
    void _masterKey(int key, const TvKeyEvent& event);
    void makeMaster();
    void onMasterChanged();
    void setMasterFocus(int v);
    bool wideWindow() const;
    bool pickerKey(const TvKeyEvent& event);
    static QCoro::Task<void> categoryLockDialog(QPointer<BrowserScreenState> self, QString category);
    void _goToNode(BrowserNode node);
    void _onChannelActivate(const Channel& channel);
    void _play(const Channel& channel);
    void _unlockSelectedCategory();
    AppLocalizations strings() const;
    std::optional<Channel> itemForView(int index);

    static QCoro::Task<void> dbRecompute(QPointer<BrowserScreenState> self, int gen, bool arabicFirst, bool hide,
                                         QString key);
    static QCoro::Task<void> dbRecomputeBody(QPointer<BrowserScreenState> self, int gen, bool arabicFirst, bool hide,
                                             QString key);
    static QCoro::Task<void> fetchDbWindow(QPointer<BrowserScreenState> self, int gen, int index);
    static QCoro::Task<void> requestWindowRun(QPointer<BrowserScreenState> self, int gen, int index);
    bool current(int gen) const { return _mounted && gen == _dbGen; }

    BrowserSources _src;
    QPointer<Route> _route;
    std::optional<qint64> _lastBackAt;
    qint64 _backGuardUntil = 0;
    bool _popping = false;
    bool _typing = false;
    Qt::LayoutDirection _layoutDirection = Qt::LeftToRight;
    bool _layoutDirectionSet = false;
    int _catStepToken = 0;
    std::optional<QString> _heldOkCat;
    bool _lockDialogOpen = false;
    LibraryOkGesture _okGesture;
    bool _okHeld = false;
    bool _optionsOpen = false;
    bool _enterLeavesSearch = true;
    bool _pickerOpen = false;
    std::optional<BrowserNode> _pickerReturnNode;
    bool _jumpPending = false;
    std::optional<BrowserNode> _searchFocusNode;
    int _jumpToken = 0;
    bool _openingMovie = false;
    bool _forceStandardPlayer = false;
    Media3PreviewFocusDriver _m3Driver{[this](const Channel& c) { return _m3PreviewVerdict(c); }};
    std::optional<QList<Channel>> _liveResults;
    bool _liveCapped = false;
    int _liveSearchGen = 0;
    int _liveDebounceToken = 0;
    GuideSearchCorpusPtr _liveCorpus;
    QList<Channel> _liveCorpusSrc;
    bool _liveCorpusBuilding = false;
    int _liveCorpusBuilds = 0;
    int _pickerCursor = 0;
    int _previewAction = 0;
    bool _previewMuted = false;
    std::optional<BrowserNode> _lastSearchNode;
    bool _sourcesSet = false;
    QPointer<QObject> _provider;
    bool _started = false;
    bool _mounted = false;
    bool _inBuild = false;
    bool _buildAgain = false;
    ContentSection _screenSection = ContentSection::live;
    bool _focusSearch = false;
    BrowserView _view = BrowserView::layout;
    std::optional<BrowserView> _loggedView;
    BrowserWindowSpec _window;
    std::vector<QMetaObject::Connection> _connections;

    // Identity and order.
    ContentSection _section = ContentSection::live;
    ChannelSortMode _order = ChannelSortMode::providerDefault;
    QSet<int> _requestedSections;

    // Focus and cursors.
    Zone _zone = Zone::cat;
    int _catIndex = 0;
    int _catFocus = 0;
    int _chFocus = 0;
    int _gridColumns = 1;
    double _gridRowExtent = 1;

    // Categories.
    QString _catQuery;
    std::optional<QStringList> _allCats;
    QStringList _cats;
    bool _catBlocked = false;
    std::optional<QString> _selCatName;
    bool _selCatChosen = false;
    browser_data::FoldCache _catFold;

    // Live and radios.
    QList<Channel> _items;
    bool _dataDirty = true;
    bool _dataReady = true;
    bool _recomputeScheduled = false;
    PlaylistDataPtr _watchedData;
    bool _watched = false;

    // Movies and series.
    int _dbGen = 0;
    bool _dbBusy = false;
    std::optional<QStringList> _dbCats;
    QString _dbCatsKey;
    std::optional<QString> _dbCatName;
    int _dbCount = 0;
    QVector<std::optional<Channel>> _dbWindow;
    int _dbWindowStart = 0;
    bool _dbFetching = false;
    std::optional<int> _dbPendingIndex;
    int _debounceToken = 0;
    int _viewWantedIndex = 0;
    bool _viewRequestQueued = false;
    PreparedCatalogService::ReaderPtr _prepReader;
    std::optional<QString> _prepCat;
    int _prepCatIndex = -1;
    PreparedCatalogService::ReaderPtr _arabicFirstReader;
    std::optional<bool> _arabicFirstApplied;
    PreparedCatalogService::ReaderPtr _hideArabicReader;
    std::optional<bool> _hideArabicApplied;
    QSet<QString> _arabicCats;
    QString _loaderSig;

    // The models' last shape (reset when it changes).
    int _shownCount = -1;
    const void* _shownItems = nullptr;
    bool _shownVod = false;

    OlvoTextController _catSearchCtl;
    OlvoTextController _chSearchCtl;
    QString _chQuery;
    std::unique_ptr<MasterSearchController> _master;
    std::unique_ptr<SqliteMasterSearchBackend> _masterBackend;
    int _masterFocus = 0;
    int _masterCol = 0;
    BrowserItemsModel _masterModel;
    BrowserCategoryModel _catModel;
    BrowserItemsModel _itemModel;
};

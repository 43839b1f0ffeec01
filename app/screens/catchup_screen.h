#pragma once

// The catch-up screen: pick a live channel that keeps an archive, then a
// past programme of it. `CatchupScreenState` holds every rule: the gate that
// stands in for the body until a catch-up index exists, the index request
// and its adoption, the zones and their keys, the header with the time-shift
// chip, the category rail (chips when narrow) and the channel list, Back and
// the lifecycle. CatchupScreen.qml lays out what it exposes.
//
// Everything the screen reads of the app comes through a `CatchupSource`;
// the shared services it calls (availability, repository, parental guard,
// frames and timers) are injectable for tests.

#include "models/auth_status.h"
#include "l10n/app_localizations.h"
#include "models/channel.h"
#include "navigation/navigator.h"
#include "screens/player_engine.h"
#include "media3/media3_exit_result.h"
#include "services/catchup/catchup_index.h"
#include "services/catchup/catchup_listing.h"
#include "services/catchup/catchup_probe.h"
#include "services/catchup/catchup_repository.h"
#include "services/epg_guide_search.h"
#include "services/catchup/catchup_url.h"
#include "utils/tv_remote_keys.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class CatchupAvailability;
class CatchupScreenState;
class FrameScheduler;
class ParentalGuard;

enum class CatchupZone { header, search, rail, channels, days, progs, gate };
enum class CatchupGate { restoring, needsLive, indexing, noChannels, ready };
enum class CatchupPaneKind { idle, loading, ready, empty, error };

// What the screen reads of the rest of the app.
class CatchupSource {
public:
    virtual ~CatchupSource() = default;
    // The live list as the catalogue holds it (the hide-Arabic setting is
    // not applied here); empty without a catalogue.
    virtual QList<Channel> liveChannels() const = 0;
    virtual std::optional<AuthStatus> auth() const = 0;
    virtual bool providerRestoring() const = 0;
    virtual std::optional<CatchupCreds> credsFor(const Channel& channel) const = 0;
    virtual QCoro::Task<CatchupArchivePtr> loadArchive(QString providerKey, CatchupCancelled cancelled) = 0;
    virtual qint64 nowMs() const = 0;
    // Called whenever what the three reads above give may have changed.
    std::function<void()> onChanged;
};

// The app's source: the catalogue and device record of `AppProvider`.
class LiveCatchupSource final : public QObject, public CatchupSource {
    Q_OBJECT
public:
    explicit LiveCatchupSource(AppProvider* provider, QObject* parent = nullptr);
    QList<Channel> liveChannels() const override;
    std::optional<AuthStatus> auth() const override;
    bool providerRestoring() const override;
    std::optional<CatchupCreds> credsFor(const Channel& channel) const override;
    QCoro::Task<CatchupArchivePtr> loadArchive(QString providerKey, CatchupCancelled cancelled) override;
    qint64 nowMs() const override;

private:
    QPointer<AppProvider> _app;
};

// The services the state calls directly; null members take the app's own.
struct CatchupScreenDeps {
    CatchupAvailability* availability = nullptr;
    CatchupRepository* repo = nullptr;
    ParentalGuard* guard = nullptr;
    FrameScheduler* frames = nullptr;
    PlayerTimers* timers = nullptr;
    // The device tier the search follows (the device's own when none).
    std::optional<DeviceTier> tier;
    // The zone days and times are shown in (the local one by default).
    std::optional<QTimeZone> zone;
    // Seams over the repository, the probe and the player; the defaults
    // are the app's own.
    std::function<QCoro::Task<CatchupListing>(Channel, CatchupCreds, std::function<bool()> stale, int days, QString key)>
        loadListing;
    std::function<QCoro::Task<std::optional<qint64>>(CatchupCreds, CatchupPrefs, QString key)> panelOffset;
    std::function<QCoro::Task<CatchupProbeResult>(QString url, CancelToken token)> probe;
    std::function<QCoro::Task<qint64>(std::optional<QString> zone, qint64 fromSec, qint64 atSec)> zoneShift;
    std::function<QCoro::Task<bool>(QObject* context, QString group, QString name)> ensureAllowed;
    // Opens the player for the item and completes when it has closed.
    std::function<QCoro::Task<std::optional<Media3ExitResult>>(QObject* context, Channel item)> openPlayer;
    std::function<void(QString text, QString icon)> snack;
};

// The programmes of the selected day, read on demand.
class CatchupProgModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TimeRole = Qt::UserRole + 1, TitleRole, DescriptionRole, StateRole, ProgressRole, AiringRole };
    explicit CatchupProgModel(CatchupScreenState* state);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset();
    // The clock moved: the rows' states and progress are read again, the
    // rows themselves stay.
    void timesChanged();

private:
    CatchupScreenState* _state;
    int _count = 0;
    mutable std::optional<QTimeZone> _zone; // read once per reset
};

// "Today", "Yesterday" or the medium date of a local day: the hours
// between today's midnight and the day's, divided by 24 and rounded, so a
// 23 or 25 hour day still counts as one.
QString catchupDayLabel(const AppLocalizations& l10n, const QDateTime& dayMidnight, qint64 nowSec, const QTimeZone& zone);
// "HH:MM" of the instant in the zone.
QString catchupClock(qint64 sec, const QTimeZone& zone);
// The row state as shown: a playable row of a channel marked missing is outside.
CatchupRowState catchupShownState(const CatchupProgramme& p, qint64 nowSec, int days, bool channelMissing);

// A panel-clock measurement running for the screen; it stays once done.
struct CatchupOffsetJob {
    bool done = false;
    std::optional<qint64> value;
};

class CatchupScreen {
public:
    // The screen in an instant page route (not pushed yet).
    static Route* route();
    static QUrl viewUrl();
};

struct CatchupRailItem {
    enum Kind { search, all, cat };
    Kind kind = all;
    QString label;
    int count = 0;
    QString key; // the category key of a cat item
    bool operator==(const CatchupRailItem&) const = default;
};

// Where a list jumps to keep the item before and after `index` in view;
// none when it stays.
std::optional<double> catchupRevealTarget(double offset, double viewport, double maxOffset, int index, double extent);

class CatchupScreenState;

// The rows of the selected rail item, read on demand.
class CatchupChannelModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, DaysRole, LogoRole, CategoryRole, IdRole, OpenRole };
    explicit CatchupChannelModel(CatchupScreenState* state);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset();
    void openChanged();

private:
    CatchupScreenState* _state;
    int _count = 0;
};

// The rail's items.
class CatchupRailModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { LabelRole = Qt::UserRole + 1, CountRole, SearchRole };
    explicit CatchupRailModel(CatchupScreenState* state);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Resets only when the items differ from the shown ones.
    void update(const QList<CatchupRailItem>& items);

private:
    QList<CatchupRailItem> _items;
};

class CatchupScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* provider READ provider WRITE setProvider NOTIFY changed FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY changed FINAL)
    Q_PROPERTY(int gate READ gateIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool ready READ _ready NOTIFY changed FINAL)
    Q_PROPERTY(bool narrow READ narrow NOTIFY changed FINAL)
    Q_PROPERTY(bool paneOpen READ paneOpen NOTIFY changed FINAL)
    Q_PROPERTY(int zone READ zoneIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(int hdr READ hdr NOTIFY focusChanged FINAL)
    Q_PROPERTY(bool shiftEdit READ shiftEdit NOTIFY focusChanged FINAL)
    Q_PROPERTY(int shift READ shift NOTIFY shiftChanged FINAL)
    Q_PROPERTY(QString shiftText READ shiftText NOTIFY shiftChanged FINAL)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed FINAL)
    Q_PROPERTY(bool showHistoryIcon READ showHistoryIcon NOTIFY changed FINAL)
    Q_PROPERTY(bool showChipTitle READ showChipTitle NOTIFY changed FINAL)
    Q_PROPERTY(bool showDetail READ showDetail NOTIFY changed FINAL)
    Q_PROPERTY(bool clockChip READ clockChip NOTIFY changed FINAL)
    Q_PROPERTY(bool clockShown READ clockShown NOTIFY focusChanged FINAL)
    Q_PROPERTY(QObject* rail READ railObject CONSTANT FINAL)
    Q_PROPERTY(int railN READ railN NOTIFY focusChanged FINAL)
    Q_PROPERTY(int railSel READ railSel NOTIFY railChanged FINAL)
    Q_PROPERTY(QObject* channels READ channelsModel CONSTANT FINAL)
    Q_PROPERTY(int chN READ chN NOTIFY focusChanged FINAL)
    Q_PROPERTY(int chCount READ _chCount NOTIFY railChanged FINAL)
    Q_PROPERTY(int pane READ paneIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool paneAuthFailed READ paneAuthFailed NOTIFY changed FINAL)
    Q_PROPERTY(bool paneLimited READ paneLimited NOTIFY changed FINAL)
    Q_PROPERTY(QString paneTitle READ paneTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString paneArchiveText READ paneArchiveText NOTIFY changed FINAL)
    Q_PROPERTY(QString paneLogo READ paneLogo NOTIFY changed FINAL)
    Q_PROPERTY(QString paneMessage READ paneMessage NOTIFY changed FINAL)
    Q_PROPERTY(QStringList dayLabels READ dayLabels NOTIFY daysChanged FINAL)
    Q_PROPERTY(int dayN READ dayN NOTIFY focusChanged FINAL)
    Q_PROPERTY(int progN READ progN NOTIFY focusChanged FINAL)
    Q_PROPERTY(QObject* progs READ progsObject CONSTANT FINAL)
    // The programme list's cache buffer (px): 0 from the moment a listing's
    // rows are handed to the list, so that its first frame builds only the
    // rows in view, then grown to `kProgsBuffer` over the next two frames.
    Q_PROPERTY(int progsBuffer READ progsBuffer NOTIFY progsBufferChanged FINAL)
    // True while the rows of a shown day are reset: the list folds to no
    // height meanwhile, so that it builds the new rows once, where it is
    // placed next, instead of first at the top of the day.
    Q_PROPERTY(bool progsPlacing READ progsPlacing NOTIFY progsPlacingChanged FINAL)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged FINAL)
    Q_PROPERTY(bool searchEditing READ searchEditing NOTIFY searchChanged FINAL)
    Q_PROPERTY(int searchPos READ searchPos NOTIFY searchChanged FINAL)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY searchChanged FINAL)
public:
    static constexpr int kNarrowBelow = 840;
    static constexpr int kShiftMin = -12;
    static constexpr int kShiftMax = 14;
    static constexpr int kShiftSaveMs = 300;
    static constexpr int kRailCommitMs = 90;
    static constexpr int kSwallowAfterPlayMs = 400;
    static constexpr int kPage = 8;
    static constexpr double kRailExtent = 45, kChipExtent = 140, kChannelExtent = 56;
    static constexpr int kProgsBuffer = 400;

    explicit CatchupScreenState(QObject* parent = nullptr);
    ~CatchupScreenState() override;

    // Before `start` (tests); otherwise the app's source and services.
    void setSource(std::shared_ptr<CatchupSource> source) { _srcPtr = std::move(source); }
    void setDeps(CatchupScreenDeps deps) { _deps = std::move(deps); }
    QObject* provider() const { return _provider; }
    void setProvider(QObject* p);

    // Subscribes, builds once and asks for the focus after the first frame.
    Q_INVOKABLE void start();
    // The fixed disposal order; also run by the destructor.
    Q_INVOKABLE void dispose();
    bool isOpen() const { return _open; }

    // ---- build ----
    // Reads the source, syncs the index and queues the post-build pass.
    Q_INVOKABLE void rebuild();
    double viewWidth() const { return _width; }
    void setViewWidth(double w);
    CatchupGate _gate() const;
    int gateIndex() const { return int(_gate()); }
    bool _ready() const { return _gate() == CatchupGate::ready; }
    void _syncIndex();
    void _adoptIndex(CatchupIndexPtr index);
    CatchupZone _validZone(CatchupZone z) const;
    void _clampZone();
    void _schedulePostBuild();
    int indexBuilds() const { return _indexBuilds; }

    // ---- keys ----
    // `type` 0 down, 1 up, 2 repeat.
    Q_INVOKABLE bool onKey(int type, int key, quint32 nativeScanCode = 0);
    bool _onKey(const TvKeyEvent& e);
    void setLayoutDirection(Qt::LayoutDirection dir) { _dir = dir; }
    Q_INVOKABLE void setRightToLeft(bool rtl) { _dir = rtl ? Qt::RightToLeft : Qt::LeftToRight; }
    static bool _isArrow(int key);
    static bool _isActivateKey(const TvKeyEvent& e) { return tvIsOkPress(e); }
    // Activation key-ups before this wall-clock time are consumed.
    void setSwallowUntilMs(qint64 ms) { _swallowUntilMs = ms; }

    // ---- Back ----
    bool _canPop() const;
    Q_INVOKABLE void _stepBack();
    Q_INVOKABLE void attachRoute(QQuickItem* view);
    void setRoute(Route* route);
    // Asks the route to pop (through the guard).
    Q_INVOKABLE void _leave();
    // A Back request: pops when the guard allows it, else steps back; true
    // when it popped.
    Q_INVOKABLE bool backPressed();

    // ---- header and shift ----
    int _hdrMax() const { return _ready() ? 1 : 0; }
    Q_INVOKABLE void _onShiftTap();
    void _toggleShiftEdit();
    Q_INVOKABLE void _bumpShift(int delta);
    void _flushShift();
    bool _headerKey(int key, int step, const TvKeyEvent& e, bool isDown);
    bool _shiftEditKey(int key, int step, const TvKeyEvent& e, bool isDown);
    QString shiftValue() const;

    // ---- rail and channels ----
    void _rebuildRail(bool selectAll = false, bool selectSearch = false);
    std::optional<CatchupRailItem> _selItem() const;
    int _chCount() const;
    Channel _chAt(int i) const;
    int daysFor(const Channel& c) const;
    Q_INVOKABLE void _onRailTap(int index);
    void _moveRail(int target);
    void _commitRail();
    void _toRail();
    bool _railKey(int key, int step, const TvKeyEvent& e, bool isDown);
    Q_INVOKABLE void _onChannelTap(int index);
    void _moveChannel(int target);
    void _toChannels();
    bool _channelsKey(int key, int step, const TvKeyEvent& e, bool isDown);
    void _openChannel(const Channel& channel);
    void _closeProgrammes();
    void _enterSearch(CatchupZone from);
    bool _searchZoneKey(int key, int step, const TvKeyEvent& e, bool isDown);
    void _leaveSearchDown();
    // ---- programmes pane ----
    void _loadProgrammes(const Channel& channel);
    bool _isStale(int gen) const { return !_open || _loadGen != gen; }
    Q_INVOKABLE void _retry();
    void _setDay(int index);
    Q_INVOKABLE void _onDayTap(int index);
    Q_INVOKABLE void _onProgTap(int index);
    void _activateProg(int index);
    void _moveProg(int target);
    void _toProgs();
    bool _daysKey(int key, int step, const TvKeyEvent& e, bool isDown);
    bool _progsKey(int key, int step, const TvKeyEvent& e, bool isDown);
    QList<CatchupProgramme> _currentItems() const;
    const QList<CatchupProgramme>& _currentItemsRef() const;
    // The shared clock's minute tick: the rows read their states again.
    void _onClock();
    bool _channelMissing() const;
    const QList<CatchupDay>& days() const { return _days; }
    int dayN() const { return _dayN; }
    int progN() const { return _progN; }
    bool paneAuthFailed() const { return _paneAuthFailed; }
    bool paneLimited() const { return _pane == CatchupPaneKind::ready && _listing && _listing->limited; }
    QString paneTitle() const;
    QString paneArchiveText() const;
    QString paneLogo() const { return _channel ? _channel->logoUrl.value_or(QString()) : QString(); }
    QString paneMessage() const;
    QStringList dayLabels() const;
    QObject* progsObject() { return &_progs; }
    int progsBuffer() const { return _progsBuffer; }
    bool progsPlacing() const { return _progsPlacing; }
    void setProgsBuffer(int px);
    // Resets the rows of the shown day and places the list at row `index`.
    void resetProgsAt(int index);
    const std::optional<qint64>& offsetSec() const { return _offsetSec; }
    QTimeZone timeZone() const { return _deps.zone.value_or(QTimeZone::systemTimeZone()); }

    // ---- playback ----
    QCoro::Task<void> _requestPlay(Channel channel, CatchupProgramme programme);
    bool playing() const { return _playing; }
    static bool _sweepable(const CatchupProbeResult& r);
    static Channel _syntheticFor(const Channel& channel, const CatchupProgramme& p, const QString& url);
    struct SweepHit {
        QString label;
        QString url;
        CatchupForm form = CatchupForm::path;
        int dh = 0;
        bool exact = false;
    };
    // The labels of the variants probed by the last sweep (tests).
    const QStringList& sweepTried() const { return _sweepTried; }

    // ---- search ----
    enum class SearchKind { hidden, tooShort, preparing, empty, results };
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void submitSearch();
    // 0 up, 1 down, 2 back: the field ended editing that way.
    Q_INVOKABLE void searchExit(int how);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void stripPressed();
    QString searchText() const { return _searchText; }
    bool searchEditing() const { return _editing; }
    int searchPos() const { return _searchPos; }
    SearchKind searchKind() const { return _searchKind; }
    QString bannerText() const;
    int hitCount() const { return _hitCount; }

    // Jump target for a list view (see catchupRevealTarget), -1 when none.
    Q_INVOKABLE double revealTarget(double offset, double viewport, double maxOffset, int index, double extent) const;

    // ---- what the view and tests read ----
    CatchupZone zone() const { return _zone; }
    int zoneIndex() const { return int(_zone); }
    void setZone(CatchupZone z);
    int hdr() const { return _hdr; }
    bool shiftEdit() const { return _shiftEdit; }
    int shift() const { return _shift; }
    QString shiftText() const { return shiftValue(); }
    bool narrow() const { return _narrow; }
    bool paneOpen() const { return _paneOpen; }
    double contentWidth() const { return _width - 32; }
    bool showHistoryIcon() const { return contentWidth() >= 380; }
    bool showChipTitle() const { return contentWidth() >= 560; }
    bool showDetail() const { return contentWidth() >= 700; }
    bool clockChip() const { return contentWidth() >= 960; }
    bool clockShown() const { return !(_shiftEdit && contentWidth() < 400); }
    QString detailLine() const;
    const QList<CatchupRailItem>& railItems() const { return _rail; }
    QObject* railObject() { return &_railModel; }
    int railN() const { return _railN; }
    int railSel() const { return _railSel; }
    int chN() const { return _chN; }
    QObject* channelsModel() { return &_channels; }
    const std::optional<Channel>& openChannel() const { return _channel; }
    CatchupPaneKind pane() const { return _pane; }
    int paneIndex() const { return int(_pane); }
    const CatchupIndexPtr& index() const { return _index; }
    const std::optional<QString>& providerKey() const { return _providerKey; }
    const CatchupPrefs& prefs() const { return _prefs; }
    qint64 nowSec();
    CatchupSource& source() { return *_srcPtr; }
    // The search hook of the search strip: results shown in the rail.
    AppLocalizations strings() const;
    // Seams of the search strip: whether the field is typing, and ending it.
    std::function<bool()> editing;
    std::function<void()> endEditing;
    // A new index was adopted (the search drops its results and corpus).
    std::function<void()> onNewIndex;
    std::function<void()> onEnterSearch;
    std::function<void()> onCloseProgrammes;
    using ZoneKey = std::function<bool(int key, int step, const TvKeyEvent& e, bool isDown)>;
    // Keys of the search field (none: the zone moves decide), OK on the
    // strip, and the keys of the day strip and the programmes.
    std::function<std::optional<bool>(int key, int step, const TvKeyEvent& e, bool isDown)> searchZoneKey;
    std::function<bool(const TvKeyEvent& e)> searchActivateKey;

    QString languageCode; // the provider's when empty
    QList<Channel> _hits;
    int _hitCount = 0;

signals:
    void changed();
    void focusChanged();
    void shiftChanged();
    void railChanged();
    // The view asks for the key focus.
    void focusRequested();
    // 0 rail, 1 chips, 2 channels: jump to keep `index` in view.
    void revealRequested(int list, int index);
    void leaveRequested();
    void daysChanged();
    void progsBufferChanged();
    void progsPlacingChanged();
    void searchChanged();
    // The view starts typing in the search field.
    void editRequested();

private:
    friend class CatchupChannelModel;
    friend class CatchupProgModel;
    static QCoro::Task<void> indexRun(QPointer<CatchupScreenState> self, int gen);
    void _runIndexBuild(int gen);
    void _loadPrefsFor(const QString& key);
    void _onGuardChanged();
    void _routeActiveChanged(bool active);
    void setPane(CatchupPaneKind kind, bool authFailed = false);
    void wireSearch();
    void _ensureCorpus();
    void _runQuery(std::function<void()> then = {});
    static QCoro::Task<void> corpusRun(QPointer<CatchupScreenState> self, int gen);
    static QCoro::Task<void> queryRun(QPointer<CatchupScreenState> self, int gen, QString text, std::function<void()> then);
    // What a text that cannot run shows (empty, the index not ready yet,
    // too short); false when its query may run.
    bool _settleUnrunnable(const QString& text);
    void _setBanner(SearchKind kind);
    void _resetSearchView();
    void _resetSearchForNewIndex();
    void _settleSearchWithoutIndex();
    static QCoro::Task<void> loadRun(QPointer<CatchupScreenState> self, Channel channel);
    static QCoro::Task<void> offsetRun(QPointer<CatchupScreenState> self, CatchupCreds creds, CatchupPrefs prefs, QString key,
                                       std::shared_ptr<CatchupOffsetJob> job);
    QCoro::Task<void> _playProgramme(Channel channel, CatchupProgramme programme);
    QCoro::Task<qint64> _offsetForPlay(qint64 start);
    QCoro::Task<CatchupProbeResult> _probe(QString url, std::optional<CancelToken> cancel = std::nullopt);
    QCoro::Task<std::optional<SweepHit>> _sweep(CatchupCreds creds, CatchupProgramme p, qint64 offset, QSet<QString> tried);
    QCoro::Task<void> _playUrl(Channel channel, CatchupProgramme p, QString url, CatchupForm form);
    void _learnVariant(const SweepHit& hit);
    void _settleLearn(bool ok, qint64 seconds);
    void _afterPlay(CatchupForm form, qint64 seconds, bool decodedVideo);
    void _negRemember(const Channel& channel, const CatchupProgramme& p, bool empty);
    void _snack(const QString& text, const QString& icon);
    qint64 wallSec() const;
    void popRoute();
    void afterFrame(std::function<void()> fn);
    CatchupAvailability& availability() const;
    CatchupRepository& repo() const;
    ParentalGuard& guard() const;
    FrameScheduler& frames() const;
    PlayerTimers& timers() const;
    GuideSearchTuning searchTuning() const;
    void setHdr(int v);

    std::shared_ptr<CatchupSource> _srcPtr;
    CatchupScreenDeps _deps;
    QPointer<QObject> _provider;
    QPointer<Route> _route;
    Qt::LayoutDirection _dir = Qt::LeftToRight;
    bool _started = false;
    bool _open = false;
    std::vector<QMetaObject::Connection> _connections;
    int _clockListener = -1;

    CatchupZone _zone = CatchupZone::gate;
    int _hdr = 0;
    bool _shiftEdit = false;
    int _shift = 0;
    int _railN = 0;
    int _chN = 0;
    int _dayN = 0;
    int _progN = 0;
    CatchupPaneKind _pane = CatchupPaneKind::idle;
    std::optional<Channel> _channel;
    std::optional<qint64> _nowSec;
    CatchupZone _searchReturn = CatchupZone::rail;
    std::shared_ptr<PlayerTimer> _railTimer;
    std::shared_ptr<PlayerTimer> _shiftTimer;
    bool _shiftDirty = false;
    QList<Channel> _live;
    bool _restoring = false;
    std::optional<AuthStatus> _auth;
    std::optional<QString> _providerKey;
    bool _narrow = false;
    double _width = 1280;
    CatchupIndexPtr _index;
    int _indexGen = 0;
    std::optional<QList<Channel>> _indexedLive;
    int _indexedGuardRev = -1;
    std::optional<QString> _indexedKey;
    GuideIndexPtr _ordered;
    QList<GuideCat> _cats;
    QHash<QString, int> _catByKey; // key → position in _cats
    QList<CatchupRailItem> _rail;
    int _railSel = 0;
    bool _postBuildQueued = false;
    bool _paneOpen = false;
    qint64 _swallowUntilMs = 0;
    CatchupPrefs _prefs;
    std::optional<QString> _prefsKey;
    int _loadGen = 0;
    int _indexBuilds = 0;
    QList<CatchupDay> _days;
    std::optional<CatchupListing> _listing;
    int _listingDays = 0;
    bool _paneAuthFailed = false;
    std::optional<qint64> _offsetSec;
    std::optional<QString> _panelZone;
    std::shared_ptr<CatchupOffsetJob> _offsetJob;
    CatchupNegativeCache _neg;
    bool _playing = false;
    CancelToken _probeCancel;
    std::optional<CancelToken> _sweepCancel;
    struct Learn {
        int prevShiftHours = 0;
        bool prevExactDuration = false;
        bool shiftChanged = false;
        bool exactLearned = false;
    };
    std::optional<Learn> _learn;
    QStringList _sweepTried;
    QString _searchText;
    SearchKind _searchKind = SearchKind::hidden;
    GuideSearchCorpusPtr _corpus;
    int _corpusGen = 0;
    int _corpusBuildGen = -1;
    int _queryGen = 0;
    bool _queryPending = false;
    bool _editing = false;
    int _searchPos = 0;
    bool _okDown = false;
    std::shared_ptr<PlayerTimer> _debounce;
    CatchupChannelModel _channels{this};
    CatchupProgModel _progs{this};
    int _progsBuffer = kProgsBuffer;
    bool _progsPlacing = false;
    CatchupRailModel _railModel{this};
};

#pragma once

// The programme guide: a header (back, title, focused programme, Now, the
// update chip, the clock and when the guide was built), a category rail and
// a grid of channels over time. Until an index with categories exists a
// gate stands in the grid's place and tells why; a first download shows its
// stages there. `EpgGuideScreenState` holds everything the view
// (EpgGuideScreen.qml) shows and every rule; it reaches the guide through a
// `GuideSource`.
//
// Every asynchronous step checks afterwards that the screen is still open
// and that its generation has not moved on; closing the screen moves every
// generation on and cancels a running update.

#include "navigation/navigator.h"
#include "screens/epg_guide_rules.h"
#include "screens/epg_guide_source.h"
#include "screens/player_engine.h"
#include "utils/channel_sort_mode.h"
#include "utils/tv_remote_keys.h"
#include "widgets/tv_search_field.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class FrameScheduler;
class ParentalGuard;
class SectionLoadingBody;

// The grid cursor: a row of the committed category and a programme of it
// (-1: none).
struct GuideCur {
    int row = 0;
    int prog = -1;
    bool operator==(const GuideCur&) const = default;
};

enum class GuideSearchKind { hidden, explain, preparing, tooShort, results, empty };

// What the search panel shows; a result and its corpus for results only.
struct GuideSearchView {
    GuideSearchKind kind = GuideSearchKind::hidden;
    std::optional<GuideSearchResult> result;
    GuideSearchCorpusPtr corpus;
    int hitCount() const;
};

struct EpgGuideDeps {
    GuideSource* source = nullptr; // not owned; a `LiveGuideSource` when null
    ParentalGuard* guard = nullptr;
    FrameScheduler* frames = nullptr;
    PlayerTimers* timers = nullptr;
    // A notice: text, icon name, milliseconds.
    std::function<void(QString, QString, int)> snack;
    std::function<ChannelSortMode()> sortMode; // the content-order setting by default
    std::function<bool()> typing;              // focus inside a text field
    QString languageCode;                      // the app's when empty
    std::optional<QTimeZone> zone;             // the device's when unset
    int debounceMs = 0;                        // by the device tier when 0
    std::optional<bool> calmUi;                // the device's calm flag when unset
    // How long a row's after-frame work waits for a key to take it along
    // into the key's frame before it runs on its own; 0: right after the
    // frame.
    int piecesIdleMs = 40;
};

// One programme cell as the view draws it: the layout's cell with the
// texts it shows (empty when the cell is too narrow for them).
struct GuideCellView {
    GuideCell cell;
    QString title;
    QString start;
    bool operator==(const GuideCellView&) const = default;
};

class EpgGuideScreen {
public:
    static Route* route();
    static QUrl viewUrl();
};

class EpgGuideScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* provider READ provider WRITE setProvider NOTIFY changed FINAL)
    Q_PROPERTY(int zone READ zoneIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(int headerItem READ headerItem NOTIFY focusChanged FINAL)
    Q_PROPERTY(int railIndex READ railIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(int curRow READ curRow NOTIFY focusChanged FINAL)
    Q_PROPERTY(int curProg READ curProg NOTIFY focusChanged FINAL)
    Q_PROPERTY(bool ready READ ready NOTIFY changed FINAL)
    Q_PROPERTY(QString gateName READ gateName NOTIFY changed FINAL)
    Q_PROPERTY(QString gateIcon READ gateIcon NOTIFY changed FINAL)
    Q_PROPERTY(QString gateMessage READ gateMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString gateSizeHint READ gateSizeHint NOTIFY changed FINAL)
    Q_PROPERTY(QString gateButton READ gateButton NOTIFY changed FINAL)
    Q_PROPERTY(bool staged READ staged NOTIFY changed FINAL)
    Q_PROPERTY(QObject* stagedBody READ stagedBodyObject NOTIFY changed FINAL)
    Q_PROPERTY(bool updChipShown READ updChipShown NOTIFY changed FINAL)
    Q_PROPERTY(bool updating READ updating NOTIFY changed FINAL)
    Q_PROPERTY(QString updChipLabel READ updChipLabel NOTIFY headerChanged FINAL)
    Q_PROPERTY(QString caption READ caption NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool captionStale READ captionStale NOTIFY headerChanged FINAL)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString detailTime READ detailTime NOTIFY detailChanged FINAL)
    Q_PROPERTY(QStringList railLabels READ railLabels NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList railCounts READ railCounts NOTIFY changed FINAL)
    Q_PROPERTY(int catIdx READ catIdx NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList rows READ rowsView NOTIFY rowListChanged FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool compactDetail READ compactDetail NOTIFY headerChanged FINAL)
    Q_PROPERTY(double chipMaxWidth READ chipMaxWidth NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool clockChip READ clockChip NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool showCaption READ showCaption NOTIFY headerChanged FINAL)
    Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int layoutRevision READ layoutRevision NOTIFY rowsChanged FINAL)
    Q_PROPERTY(QVariantList axisTicks READ axisTicks NOTIFY rowsChanged FINAL)
    Q_PROPERTY(double nowLineX READ nowLineX NOTIFY rowsChanged FINAL)
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY changed FINAL)
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY changed FINAL)
    Q_PROPERTY(QString noInfoText READ noInfoText NOTIFY changed FINAL)
    Q_PROPERTY(bool detailAiring READ detailAiring NOTIFY detailChanged FINAL)
    Q_PROPERTY(double detailProgress READ detailProgress NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString detailDescription READ detailDescription NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool detailShown READ detailShown NOTIFY detailChanged FINAL)
    Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool headerShown READ headerShown NOTIFY changed FINAL)
    Q_PROPERTY(OlvoTextController* searchTextController READ searchTextController CONSTANT FINAL)
    Q_PROPERTY(int searchPos READ searchPos NOTIFY searchChanged FINAL)
    Q_PROPERTY(bool editing READ editing NOTIFY searchChanged FINAL)
    Q_PROPERTY(bool panelShown READ panelOpen NOTIFY searchChanged FINAL)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY searchChanged FINAL)
    Q_PROPERTY(bool bannerSoon READ bannerSoon NOTIFY searchChanged FINAL)
    Q_PROPERTY(QVariantList resultRows READ resultRows NOTIFY searchChanged FINAL)
    Q_PROPERTY(int resultCursor READ resultCursor NOTIFY searchChanged FINAL)
    Q_PROPERTY(int flashRow READ flashRow NOTIFY searchChanged FINAL)
    Q_PROPERTY(bool glow READ glow CONSTANT FINAL)
    Q_PROPERTY(int railFadeMs READ railFadeMs CONSTANT FINAL)
    Q_PROPERTY(QVariantList glowRings READ glowRings CONSTANT FINAL)
public:
    static constexpr int kTickMs = 30'000;
    static constexpr int kGlideMs = 120;
    static constexpr double kRowHeight = 52;
    static constexpr double kRailItemHeight = 45;
    // The parental filter checks the clock every this many channels.
    static constexpr int kFilterSlice = 256;
    static constexpr qint64 kFilterBudgetMs = 5;
    static constexpr int kSoonMs = 6000;
    static constexpr int kFlashMs = 1400;
    static constexpr double kResultRowHeight = 52;
    static constexpr int kRailFadeMs = 90;
    // The focused cell's glow: its opacity and blur.
    static constexpr double kGlowOpacity = 0.4;
    static constexpr double kGlowBlur = 12;

    explicit EpgGuideScreenState(QObject* parent = nullptr);
    ~EpgGuideScreenState() override;

    // Before `start`.
    void setDeps(EpgGuideDeps deps);
    void setProvider(QObject* p);
    QObject* provider() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void dispose();
    bool isOpen() const { return _open; }

    // ---- lifecycle: the clock tick, guide and guard changes, the index ----
    void _tickNow();
    void _onEpg();
    void _onGuardChanged();
    void _reindex();
    // One frame: reads the watched values, notices a late URL or late
    // channels, synchronises the index and tells the view.
    void rebuild();

    // ---- gate and update flow ----
    GuideGate _gate() const;
    GuideGateFacts gateFacts() const;
    bool _expired() const;
    bool _needsLive() const;
    void _ensureEpgLoaded();
    void _retryEpg();
    // Loads the guide straight from its URL (no update source).
    void _loadDirect();
    // The guide URL when an update-source run may start now; none (the
    // screen shows why) while a run is busy, without a URL or before the
    // live channels are in.
    std::optional<QString> _updateUrl();
    void _track(QCoro::Task<void> load);
    void _toggleUpdate();
    void _cancelRunningUpdate();

    // ---- header ----
    bool _updChipShown() const;
    int _hdrMax() const { return _updChipShown() ? 2 : 1; }
    void _leaveGuide();

    // ---- index adoption ----
    void _syncIndex();
    QCoro::Task<void> _runIndexBuild(int generation, int version);
    QCoro::Task<std::optional<QList<Channel>>> _visibleChannelsSliced(int generation);
    void _adoptIndex(GuideIndexPtr index, const QList<Channel>& channels);

    // ---- navigation ----
    qint64 _clampToView(qint64 t) const;
    qint64 _anchorInView() const { return _clampToView(_anchorMs); }
    int _progAt(const EpgSchedule& programmes, qint64 t) const;
    void _moveRow(int target);
    void _moveProg(int dir, bool isDown);
    void _commitCat(bool resetRow = false);
    void _glideTo(int target);
    void _jumpCat(int delta);
    void _enterGridFromRail();
    void _enterRailFromGrid();
    void _enterHeader(GuideZone from);
    void _enterUpward(GuideZone from)
    {
        if (_searchEnabled())
            _enterSearch(from);
        else
            _enterHeader(from);
    }
    void _leaveHeader();
    void _jumpToNow();
    QCoro::Task<void> _playChannel(Channel channel);
    bool _onKey(const TvKeyEvent& e);
    bool _headerKey(int key, const TvKeyEvent& e, bool isDown);
    bool _railKey(int key, const TvKeyEvent& e, bool isDown);
    bool _gridKey(int key, const TvKeyEvent& e, bool isDown);
    bool _gateKey(int key, const TvKeyEvent& e, bool isDown);

    // ---- search ----
    bool _searchEnabled() const;
    bool _panelOpen() const;
    void _enterSearch(GuideZone from);
    void _enterHeaderFromSearch();
    void _leaveSearchDown();
    void _onFieldEditing();
    Q_INVOKABLE void _endEditing();
    bool _searchActivateKey(const TvKeyEvent& e);
    void _activateSearch();
    bool _searchZoneKey(int key, bool isDown);
    void _backFromSearch();
    QCoro::Task<void> _runQuery();
    void _ensureCorpus();
    void _closePanel();
    void _onIndexAdopted(const GuideIndex& index, const QList<Channel>& channels);
    std::optional<QString> _searchBanner() const;
    bool _resultsKey(int key, const TvKeyEvent& e, bool isDown);
    void _moveRes(int target);
    void _selectHit(int i);
    bool _jumpToChannel(const Channel& channel);
    void _showSoon(const Channel& channel);
    void _watchHit(const Channel& channel);
    // The view's field: its controller, for editing and its editing flag.
    Q_INVOKABLE void setSearchField(QObject* field);
    Q_INVOKABLE void onSearchChanged(const QString& text);
    Q_INVOKABLE void onSearchSubmitted(const QString& text);
    Q_INVOKABLE void onSearchExit(int direction);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void tapStrip();
    Q_INVOKABLE void tapScrim();
    Q_INVOKABLE void tapResult(int index);
    // Route pop guard: false (and a step back in the search) while the
    // panel is open or the field is editing.
    bool willPop();

    // The key handler of the view: `type` 0 down, 1 up, 2 repeat.
    Q_INVOKABLE bool onKey(int type, int key, quint32 nativeScanCode = 0);
    // A key pressed and released (tests).
    bool key(int qtKey);

    // Touch and pointer.
    Q_INVOKABLE void tapBack() { _leaveGuide(); }
    Q_INVOKABLE void tapNow() { _jumpToNow(); }
    Q_INVOKABLE void tapUpdate() { _toggleUpdate(); }
    Q_INVOKABLE void tapGateButton() { _retryEpg(); }
    Q_INVOKABLE void tapRail(int index);
    Q_INVOKABLE void tapChannel(int row);
    Q_INVOKABLE void tapCell(int row, int prog);
    // A horizontal wheel: the view moves by half an hour per notch.
    Q_INVOKABLE void wheelTime(int angleDelta);
    // The logo tile's letter: the first of the trimmed name in upper case, "?" for none.
    static QString logoLetter(const QString& name);

    // Scroll targets of the rows list and the rail (-1: stay).
    Q_INVOKABLE static double rowRevealTarget(int row, double offset, double viewport, double maxOffset);
    Q_INVOKABLE static double railRevealTarget(int index, double viewport, double maxOffset);

    Q_INVOKABLE void attachRoute(QQuickItem* view);
    void setRoute(Route* route) { _route = route; }
    Q_INVOKABLE void setKeyNode(QQuickItem* node) { _keyNode = node; }
    Q_INVOKABLE void setRightToLeft(bool rtl) { _dir = rtl ? Qt::RightToLeft : Qt::LeftToRight; }

    // ---- what the view shows ----
    GuideZone zone() const { return _zone; }
    int zoneIndex() const { return int(_zone); }
    int headerItem() const { return _hdrN; }
    int railIndex() const { return _railN; }
    GuideCur cur() const { return _cur; }
    int curRow() const { return _cur.row; }
    int curProg() const { return _cur.prog; }
    bool ready() const;
    GuideGate gate() const { return _gate(); }
    QString gateName() const { return guideGateText(_gate()); }
    QString gateIcon() const { return face().icon; }
    QString gateMessage() const { return face().message; }
    QString gateSizeHint() const { return face().sizeHint; }
    QString gateButton() const { return face().button; }
    bool staged() const { return _updating && _gate() == GuideGate::preparing; }
    SectionLoadingBody* stagedBody() const { return _stagedBody; }
    QObject* stagedBodyObject() const;
    bool updChipShown() const { return _updChipShown(); }
    bool updating() const { return _updating; }
    bool loading() const { return _loading; }
    bool tried() const { return _tried; }
    bool noSource() const { return _noSource; }
    bool firstLoad() const { return _firstLoad; }
    bool updateFailed() const { return _updateFailed; }
    bool indexing() const { return _indexing; }
    bool opening() const { return _opening; }
    QString updChipLabel() const;
    QString caption() const;
    bool captionStale() const;
    QString detailTitle() const;
    QString detailTime() const;
    QStringList railLabels() const;
    // The number of channels of each rail category, in the rail's order.
    QVariantList railCounts() const;
    int catIdx() const { return _catIdx; }
    QVariantList rowsView() const;
    const QList<GuideRow>& rows() const { return _rows; }
    GuideIndexPtr index() const { return _index; }
    double indexProgress() const { return _indexProgN; }
    qint64 nowMs() const { return _nowN; }
    qint64 viewStart() const { return _viewStartN; }
    qint64 anchorMs() const { return _anchorMs; }
    qint64 spanMs() const { return _spanMs; }
    void setSpanMs(qint64 span) { _spanMs = span; }
    double viewWidth() const { return _viewWidth; }
    void setViewWidth(double w);
    bool compactDetail() const { return headerLayout().compactDetail; }
    double chipMaxWidth() const { return headerLayout().chipMaxWidth; }
    bool clockChip() const { return headerLayout().clockChip; }
    bool showCaption() const;
    int indexBuilds() const { return _indexBuilds; }
    int indexGen() const { return _indexGen; }
    bool searchEnabled() const { return _searchEnabled(); }
    // The header stands over every face of a screen that can search (the
    // gates too, so Back and Now are there to click), and over the grid.
    bool headerShown() const { return ready() || srch(); }
    OlvoTextController* searchTextController() const { return _searchText; }
    QString searchText() const;
    int searchPos() const { return _searchPos; }
    bool editing() const { return _editing; }
    bool panelOpen() const { return _panelOpen(); }
    const GuideSearchView& searchView() const { return _view; }
    QString bannerText() const;
    bool bannerSoon() const { return _soon.has_value(); }
    QVariantList resultRows() const;
    int resultCursor() const { return _resCur; }
    int flashRow() const { return _flash; }
    bool watching() const { return _watching; }
    // Forgets what the parental filter kept per channel list (benchmarks).
    static void forgetVisibleMemo();
    // The grid: its width sets the span and the scale.
    double gridWidth() const { return _gridWidth; }
    void setGridWidth(double w);
    double pxPerMs() const { return guideProgAreaWidth(_gridWidth) / double(_spanMs); }
    int layoutRevision() const { return _layoutRevision; }
    // The cells of a row for the view: x, width, prog, title, start,
    // airing, past, progress.
    Q_INVOKABLE QVariantList cellsOf(int row) const;
    QList<GuideCellView> cellViews(int row) const;
    // The cells of a row over the view widened by one span on each side:
    // what a row builds ahead, hidden, so that a move of the view within
    // that margin shows cells whose texts are laid out already.
    QList<GuideCellView> cellViewsAround(int row) const;
    // Runs `work` after the next frame: with the keys that come soon after
    // it, as far as each leaves room in its frame, else a few pieces at a
    // time once the keys pause, so that no frame waits on all of them. A
    // piece queued again for the same owner before it ran replaces the one
    // queued.
    void queueAfterFrame(QObject* owner, std::function<void()> work);
    // Glow on the focused cell and rail item, and the rail's fade on zone
    // changes: both off in calm mode (read once).
    bool calm() const;
    bool glow() const { return !calm(); }
    int railFadeMs() const { return calm() ? 0 : kRailFadeMs; }
    // The rings that draw a glow around a box: outset and width in px,
    // opacity; from the box's edge out to the blur.
    QVariantList glowRings() const { return guideGlowRings(kGlowBlur, kGlowOpacity); }
    static QVariantList guideGlowRings(double blur, double opacity);
    QVariantList axisTicks() const;
    // From the programme area's left edge; -1 when now is outside the view.
    double nowLineX() const;
    QString categoryLabel() const;
    int categoryCount() const { return int(_rows.size()); }
    QString noInfoText() const { return strings().programInfoUnavailable(); }
    bool detailShown() const;
    bool detailAiring() const;
    double detailProgress() const;
    QString detailLine() const;
    QString detailDescription() const;

signals:
    void changed();
    void focusChanged();
    void headerChanged();
    // The focused programme's details: each move of the focus, and whatever
    // moves the header (the minute tick, a new index).
    void detailChanged();
    void rowsChanged();
    // The committed category's rows were replaced.
    void rowListChanged();
    // After the frame: keep the row and the rail item in view.
    void revealRowRequested(int row);
    void revealRailRequested(int index);
    // The rows list goes back to its top.
    void rowsReset();
    void searchChanged();
    void revealResultRequested(int index);
    // After a search jump: the row's centre at the list's centre.
    void centreRowRequested(int row);

private:
    AppLocalizations strings() const;
    QTimeZone zoneOf() const;
    GuideGateFace face() const;
    GuideHeaderLayout headerLayout() const;
    GuideSource* src() const { return _src; }
    GuideUpdateSource* upd() const { return _src ? _src->updates() : nullptr; }
    GuideSearchSource* srch() const;
    void setView(GuideSearchView v);
    void setSearchPos(int p);
    void setSoon(std::optional<QString> name);
    int debounceMs() const;
    void startQuery();
    static void cancel(std::shared_ptr<PlayerTimer>& t);
    static QCoro::Task<void> queryRun(QPointer<EpgGuideScreenState> self);
    static QCoro::Task<void> corpusRun(QPointer<EpgGuideScreenState> self, int gen);
    void afterFrame(std::function<void()> fn);
    void setZone(GuideZone z);
    void setCur(GuideCur c);
    void setHdr(int h);
    void setRail(int r);
    void focusMoved();
    void layoutMoved();
    void setRows(QList<GuideRow> rows);
    const EpgEntry* focusedProgramme() const;
    void refreshStagedBody();
    void dropStagedBody();
    void reclaimFocus();
    static QCoro::Task<void> openPathRun(QPointer<EpgGuideScreenState> self);
    static QCoro::Task<void> updateRun(QPointer<EpgGuideScreenState> self);
    static QCoro::Task<void> trackRun(QPointer<EpgGuideScreenState> self, QCoro::Task<void> load);
    static QCoro::Task<void> buildRun(QPointer<EpgGuideScreenState> self, int generation, int version);
    static QCoro::Task<void> playRun(QPointer<EpgGuideScreenState> self, Channel channel);

    EpgGuideDeps _deps;
    bool _depsSet = false;
    std::unique_ptr<GuideSource> _ownSource;
    GuideSource* _src = nullptr;
    QPointer<QObject> _provider;
    QPointer<Route> _route;
    QPointer<QQuickItem> _keyNode;
    std::vector<QMetaObject::Connection> _connections;
    bool _started = false;
    bool _open = false;
    bool _building = false;
    Qt::LayoutDirection _dir = Qt::LeftToRight;

    GuideZone _zone = GuideZone::gate;
    int _hdrN = 0;
    int _railN = 0;
    GuideCur _cur;
    double _indexProgN = 0.0;
    qint64 _nowN = 0;
    qint64 _viewStartN = 0;
    GuideZone _hdrReturn = GuideZone::gate;
    qint64 _anchorMs = 0;
    qint64 _spanMs = 10'800'000;
    std::shared_ptr<PlayerTimer> _glideTimer;
    std::shared_ptr<PlayerTimer> _tickTimer;
    GuideIndexPtr _index;
    QList<GuideRow> _rows;
    int _catIdx = 0;
    QHash<int, int> _rowMemo;
    int _indexGen = 0;
    bool _indexing = false;
    int _seenVersion = -1;
    std::optional<QList<Channel>> _seenLive;
    QList<Channel> _live;
    bool _restoring = false;
    bool _tried = false;
    bool _noSource = false;
    bool _loading = false;
    bool _opening = false;
    bool _updating = false;
    bool _updateFailed = false;
    bool _firstLoad = false;
    bool _awaitLive = false;
    double _viewWidth = 1280;
    double _gridWidth = 1080;
    int _layoutRevision = 0;
    int _indexBuilds = 0;
    SectionLoadingBody* _stagedBody = nullptr;

    OlvoTextController* _searchText = nullptr;
    QPointer<TvSearchField> _field;
    int _searchPos = 0;
    bool _editing = false;
    GuideSearchView _view;
    std::optional<QString> _soon;
    int _resCur = 0;
    int _flash = -1;
    std::shared_ptr<PlayerTimer> _debounce;
    std::shared_ptr<PlayerTimer> _soonTimer;
    std::shared_ptr<PlayerTimer> _flashTimer;
    GuideSearchCorpusPtr _corpus;
    QList<Channel> _corpusLive;
    std::optional<QByteArray> _corpusFlags;
    int _corpusGen = 0;
    int _corpusBuildGen = -1;
    int _queryGen = 0;
    bool _queryPending = false;
    bool _querying = false;
    bool _okDown = false;
    bool _swallowOkUp = false;
    bool _watching = false;
    mutable std::optional<bool> _calm;
    // The system zone, read again at each minute tick: reading it costs more
    // than a key's whole handling may.
    mutable std::optional<QTimeZone> _systemZone;
    // The script heap's garbage is collected once enough moves have made
    // some, while the render thread draws a move's frame, so the engine's
    // own collection (a few milliseconds) does not fall inside a key's
    // handling during a held key, nor right before the next key.
    void _noteGarbage(int weight);
    int _garbage = 0;
    // Start labels ("HH:mm") by start time in the zone: programmes of many
    // channels share their starts, and a row scrolled in reads its labels
    // from here rather than converting each start again.
    mutable QHash<qint64, QString> _startLabels;
    QList<GuideCellView> _cellViewsIn(int row, qint64 from, qint64 span) const;
    struct Piece {
        QPointer<QObject> owner;
        std::function<void()> work;
    };
    void _armPieces();
    void _runPieces();
    void _runPiecesWhile(const std::function<bool()>& more);
    std::shared_ptr<PlayerTimer> _piecesTimer;
    std::deque<Piece> _pieces;
    bool _piecesArmed = false;
};

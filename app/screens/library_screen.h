#pragma once

// "My Library": the favourites of the playlist in use in one grid with four
// tabs (all, live, movies, series), a sort pill and a back chip.
// `LibraryScreen` is the screen's state and the controller its view
// (LibraryScreen.qml) binds to: the source list and its arrangement, the
// two focus indices (a tile, or a header control), the key map, the
// refresh that follows the favourites set while the screen is open, and
// the actions of a tile (play, open a series, remove, adopt a similar
// title). The grid geometry is `LibraryLayout`.
//
// Everything outside the screen comes through `LibrarySources`, so tests
// drive it with fakes and virtual timers; `LibrarySources::fromApp` wires
// the application's services.

#include "l10n/app_localizations.h"
#include "models/channel.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "providers/app_favorites.h"
#include "utils/library_ok_gesture.h"
#include "utils/library_policy.h"
#include "utils/player_timers.h"
#include "widgets/library_layout.h"
#include "widgets/library_tiles.h"
#include "widgets/olvo_confirm_dialog.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class ParentalGuard;

struct LibrarySources {
    // Without a provider the screen shows its input, ranks it by position,
    // never refreshes, and has no caption and no similar-title flow.
    bool hasProvider = false;
    // The favourites set in insertion order (the newest last).
    std::function<QStringList()> favorites;
    std::function<QCoro::Task<LibraryFavorites>(int limit, bool matchNames)> resolve;
    std::function<QCoro::Task<void>(Channel)> toggleFavorite;
    std::function<std::optional<Channel>(QString url)> similarOfferFor;
    std::function<QCoro::Task<SimilarOffer>(QString url)> rederiveSimilarOffer;
    std::function<QCoro::Task<std::optional<Channel>>(QString url, Channel offer)> adoptSimilarFavorite;
    // Favourites the last resolution left out as duplicates of a shown tile.
    std::function<int()> hiddenDuplicates;
    // Favourites the last resolution left to another of this device's
    // playlists (they are not this playlist's to count).
    std::function<int()> otherPlaylists;
    // Emits `changed(QString)` on every change of the app state.
    QObject* notifier = nullptr;
    ParentalGuard* guard = nullptr;
    PlayerTimers* timers = nullptr;
    // Plays an item (the engine router with the standard player) and
    // completes when the player has closed.
    std::function<QCoro::Task<void>(QObject* context, Channel)> openPlayer;
    std::function<QCoro::Task<void>(Channel)> openSeries;
    std::function<QCoro::Task<std::optional<LibraryOption>>(Channel)> showOptions;
    std::function<QCoro::Task<bool>(OlvoConfirmOptions)> confirm;
    std::function<void(QString message, QString icon, int ms)> snack;
    std::function<void()> syncIfStale;
    // An activation key is held right now.
    std::function<bool()> activationKeyDown;
    // The device is a TV (its profile says so).
    bool tv = false;
    QString languageCode = QStringLiteral("en");

    static LibrarySources fromApp(AppProvider* provider);
};

class LibraryScreen : public QObject, public KeyHandler {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryScreenController)
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(int tab READ tabIndex NOTIFY listChanged FINAL)
    Q_PROPERTY(int sort READ sortIndex NOTIFY listChanged FINAL)
    Q_PROPERTY(int tileFocus READ tileFocus NOTIFY focusChanged FINAL)
    Q_PROPERTY(int headerFocus READ headerFocus NOTIFY focusChanged FINAL)
    Q_PROPERTY(QList<int> counts READ countList NOTIFY listChanged FINAL)
    Q_PROPERTY(bool anyVisible READ anyVisible NOTIFY listChanged FINAL)
    Q_PROPERTY(int revision READ revision NOTIFY listChanged FINAL)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QVariantMap metrics READ metricsMap NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY listChanged FINAL)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY listChanged FINAL)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged FINAL)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY listChanged FINAL)
    // 0 the grid, 1 nothing visible, 2 a tab without items.
    Q_PROPERTY(int contentState READ contentState NOTIFY listChanged FINAL)
    Q_PROPERTY(QString footerCaption READ footerCaption NOTIFY listChanged FINAL)
    Q_PROPERTY(QString footerHint READ footerHint NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool footerShown READ footerShown NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool rtl READ rtl WRITE setRtl NOTIFY layoutChanged FINAL)
public:
    static constexpr int kRefreshMs = 700;
    static constexpr int kDeferMs = 2000;
    static constexpr int kSlowMs = 1500;
    static constexpr int kFollowUpMs = 3500;
    static constexpr int kSettleMs = 3500;

    LibraryScreen(QList<Channel> input, LibrarySources sources, QObject* parent = nullptr);
    ~LibraryScreen() override;

    // The screen in an instant page route (not pushed yet; the route owns it).
    static Route* route(LibraryScreen* screen);
    static QUrl viewUrl();

    // Opening: listeners, the first arrangement and focus. Once.
    Q_INVOKABLE void start();
    // Stops listening and cancels the timers; later results are dropped.
    Q_INVOKABLE void dispose();
    void attachRoute(Route* route) { _route = route; }
    Route* route() const { return _route; }
    // After the first frame (the view calls it).
    Q_INVOKABLE void firstFrame();

    // Size of the body and of the screen, and the text scale.
    Q_INVOKABLE void setGeometry(double bodyW, double bodyH, double screenW, double screenH, double textScale = 1.0);
    bool rtl() const { return _rtl; }
    void setRtl(bool rtl);

    // ---- state ----
    const QList<Channel>& source() const { return _src; }
    const QList<Channel>& visible() const { return _visible; }
    const QList<Channel>& arranged() const { return _arranged; }
    const LibraryCounts& counts() const { return _counts; }
    QList<int> countList() const { return {_counts[0], _counts[1], _counts[2], _counts[3]}; }
    LibraryTab tab() const { return _tab; }
    int tabIndex() const { return int(_tab); }
    LibrarySort sort() const { return _sort; }
    int sortIndex() const { return int(_sort); }
    int tileFocus() const { return _tileFocus; }
    int headerFocus() const { return _headerFocus; }
    bool anyVisible() const { return !_visible.isEmpty(); }
    const LibraryMetrics& metricsValue() const { return _metrics; }
    const LibraryLayout& layout() const { return _layout; }
    bool phoneMetrics() const { return _metrics.phone; }
    int refreshes() const { return _refreshes; }
    bool refreshInFlight() const { return _inFlight; }
    bool optionsOpen() const { return _optionsOpen; }
    bool playing() const { return _playing; }
    std::optional<QString> rememberedUrl(LibraryTab tab) const;

    // ---- what the view shows ----
    QVariantList tiles() const;
    int revision() const { return _revision; }
    // One entry of `tiles` (cheap: the list is kept until the next change).
    Q_INVOKABLE QVariantMap tileAt(int i) const;
    QVariantList rows() const;
    double contentHeight() const { return _layout.contentHeight(); }
    QVariantMap metricsMap() const;
    QString title() const;
    QString sortLabel() const;
    int contentState() const;
    QString emptyTitle() const;
    QString emptyBody() const;
    QString caption() const;
    QString footerCaption() const;
    QString footerHint() const;
    bool footerShown() const;
    // The scroll offset that shows tile i from `position` in a viewport of
    // `viewport` (clamped to [0, `maxScroll`]); `position` when no move is
    // needed.
    Q_INVOKABLE double scrollTargetFor(int i, double position, double viewport, double maxScroll) const;
    static QString shownName(const Channel& item);
    QString badgeText(const Channel& item) const;
    QString tileLabel(const Channel& item) const;

    // ---- keys ----
    // The early handler (before focus dispatch, while the route is current).
    bool handleKey(const TvKeyEvent& e) override;
    // The screen node's key map.
    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

    // ---- focus and actions ----
    void _moveFocus(LibraryDir dir);
    void _activate();
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void cycleSort();
    Q_INVOKABLE void tapTab(int tab);
    Q_INVOKABLE void tapSort();
    Q_INVOKABLE void tapBack();
    Q_INVOKABLE void tapTile(int index);
    Q_INVOKABLE void holdTile(int index);
    void _focusTile(int i);
    QCoro::Task<void> _open(Channel item);
    QCoro::Task<void> _play(Channel item);
    QCoro::Task<void> _playGuarded(Channel item);
    QCoro::Task<void> _openOptions(Channel item);
    QCoro::Task<void> _remove(Channel item);
    QCoro::Task<void> _askSimilar(Channel item, bool again = false);
    void _replaceOffer(const Channel& old, const Channel& now);
    void _restateOffer(const Channel& item, bool otherVersion);

    // ---- refresh ----
    void _onApp();
    void _scheduleRefresh(int delayMs = kRefreshMs);
    QCoro::Task<void> _refreshNow();
    static int _favSignature(const QStringList& favorites);

signals:
    void listChanged();
    void layoutChanged();
    void focusChanged();
    // The view scrolls to show tile `index` (after the next frame when
    // `afterFrame`), or to the top.
    void revealRequested(int index, bool afterFrame);
    void revealTopRequested();
    // The view gives the focus back to the screen's node.
    void focusNodeRequested();

private slots:
    void _onAppSlot();

private:
    AppLocalizations strings() const;
    void _recompute();
    void _layoutNow();
    void _clampFocus();
    void _revealTop() { emit revealTopRequested(); }
    void _reveal(int i, bool afterFrame = false) { emit revealRequested(i, afterFrame); }
    void _moveHeader(LibraryDir dir);
    void _onGuard();
    void _popRoute();
    void _cancelGesture() { _ok.suppressed = true; }
    bool _keyDown() const { return _s.activationKeyDown && _s.activationKeyDown(); }
    void _unavailableSnack(bool otherVersion);
    // The parental guard's answer for an item (true without a guard).
    QCoro::Task<bool> _allowed(QString group, QString name);
    void _offer(const Channel& item, const Channel& offer, bool again);
    QCoro::Task<void> _offerSimilar(Channel item, Channel offer, bool again);
    void _focusItemOrClamp(const QString& url);
    int _indexOfUrl(const QString& url) const;
    void _setHeader(int h);
    std::shared_ptr<PlayerTimer> _startTimer(int ms, std::function<void()> fire);
    void _armFollowUp();
    void _finishRefresh();
    bool isCurrentRoute() const;

    LibrarySources _s;
    QPointer<Route> _route;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _mounted = false;
    bool _started = false;
    std::vector<QMetaObject::Connection> _connections;

    QList<Channel> _src;
    QList<Channel> _visible;
    QList<Channel> _arranged;
    LibraryCounts _counts{0, 0, 0, 0};
    QHash<QString, int> _ranks;
    LibraryTab _tab = LibraryTab::all;
    LibrarySort _sort = LibrarySort::recent;
    int _tileFocus = -1;
    int _headerFocus = -1;
    QHash<int, QString> _remembered;
    LibraryOkGesture _ok;
    bool _okCarriedOver = true;
    int _favSig = 0;
    QSet<QString> _favSnapshot;

    std::shared_ptr<PlayerTimer> _refreshTimer, _slowTimer, _followUpTimer, _settleTimer;
    bool _inFlight = false;
    bool _again = false;
    bool _slow = false;
    bool _followUpWanted = false;
    int _attempts = 0;
    int _refreshes = 0;
    bool _optionsOpen = false;
    bool _playing = false;
    bool _rtl = false;

    QSizeF _body{1280, 820}, _screen{1280, 820};
    double _textScale = 1.0;
    int _revision = 0;
    mutable QVariantList _tileCache;
    mutable bool _tileCacheValid = false;
    LibraryMetrics _metrics;
    LibraryLayout _layout;
    // What the cached layout was built from.
    QList<QString> _layoutUrls;
    LibraryTab _layoutTab = LibraryTab::all;
    bool _layoutBuilt = false;
};

namespace library_launch {
// Resolves the favourites (the limit from their count, name matching on)
// and builds the screen with the found channels, then the placeholders.
QCoro::Task<LibraryScreen*> buildLibraryScreen(AppProvider* provider);
} // namespace library_launch

#pragma once

// The home screen, root of the app after the splash: its state (the resume
// list, the last catalogue update, one focus index for every layout), the
// layout choice from the window size, the actions behind every focus index,
// the keys (arrows through the layout's focus map, OK, Back with its guard
// and debounce) and the exit dialog. HomeScreen.qml draws what it exposes.

#include "models/channel.h"
#include "models/provider_link_state.h"
#include "models/auth_status.h"
#include "navigation/navigator.h"
#include "services/playlist_subscription.h"
#include "services/user_error_map.h"
#include "widgets/home_v2/home_v2_config.h"
#include "widgets/home_v2/home_v2_data.h"
#include "widgets/home_v2/home_v2_focus_map.h"
#include "widgets/home_v2/home_v2_source.h"

#include <QColor>
#include <QDateTime>
#include "widgets/phone_browser/phone_notch_rail.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppProvider;
enum class SyncReason;
class ParentalGuard;
class PlaylistsRepository;
class StorageService;
struct TvKeyEvent;

// What the home reads of the application state at each build.
struct HomeFacts {
    int liveCount = 0, moviesCount = 0, seriesCount = 0;
    // 0 not loaded, 1 loading, 2 has data.
    int liveState = 2, moviesState = 2, seriesState = 2;
    // The section was synchronised before (its status has a last-sync time).
    bool liveSynced = false, moviesSynced = false, seriesSynced = false;
    bool isFirstLoad = false;
    bool isLoading = false;
    bool sectionLoading = false;
    QString statusText;
    std::optional<QString> errorText;
    // What the load failure tells the user when it said so itself (none:
    // its text tells).
    std::optional<UserMsg> errorKind;
    bool deviceRecordPending = false;
    ProviderLinkState providerState = ProviderLinkState::ready;
    std::optional<PlaylistSubscription> playlistSub;
    std::optional<AuthStatus> deviceRecord;
    QString languageCode = QStringLiteral("en");
    QString storeName;

    bool hasItems() const { return liveCount + moviesCount + seriesCount > 0; }
    bool firstLoadRunning() const { return sectionLoading && isFirstLoad; }
    bool providerExpired() const;
};

// The facts of the application state.
HomeFacts homeFactsOf(const AppProvider& provider);

// One pass over the stored viewing state: the entries to show (at most
// `max`), their watched fractions and remaining times, and the finished
// titles that leave continue watching.
struct HomeResumeRead {
    QList<Channel> entries;
    HomeProgress progress;
    HomeTimeLeft timeLeft;
    QStringList finished;
};
HomeResumeRead readHomeResume(const StorageService& store, const ParentalGuard& guard, int max = 12);

class HomeScreen : public QObject, public HomeV2Source {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeScreenController)
    Q_PROPERTY(QObject* provider READ provider WRITE setProvider NOTIFY providerChanged FINAL)
    Q_PROPERTY(Route* route READ route WRITE setRoute NOTIFY providerChanged FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY changed FINAL)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY changed FINAL)
    Q_PROPERTY(int focused READ focused NOTIFY changed FINAL)
    // 0 classic, 1 phone, 2 TV.
    Q_PROPERTY(int layout READ layoutIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool rtl READ rtl NOTIFY changed FINAL)
    Q_PROPERTY(QString storeName READ storeName NOTIFY changed FINAL)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed FINAL)
    Q_PROPERTY(bool resumePending READ resumePending NOTIFY changed FINAL)
    Q_PROPERTY(bool hasHero READ hasHero NOTIFY changed FINAL)
    Q_PROPERTY(QString heroKicker READ heroKicker NOTIFY changed FINAL)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString heroSubtitle READ heroSubtitle NOTIFY changed FINAL)
    Q_PROPERTY(double heroProgress READ heroProgress NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList rail READ railModel NOTIFY changed FINAL)
    Q_PROPERTY(int resumeCount READ resumeCount NOTIFY changed FINAL)
    Q_PROPERTY(bool cardsUnavailable READ cardsUnavailable NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList counts READ counts NOTIFY changed FINAL)
    // The section counts as the tiles show them, grouped per language.
    Q_PROPERTY(QStringList groupedCounts READ groupedCounts NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList loadStates READ loadStates NOTIFY changed FINAL)
    Q_PROPERTY(QStringList countTexts READ countTexts NOTIFY changed FINAL)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY changed FINAL)
    Q_PROPERTY(bool showCatchup READ showCatchup NOTIFY changed FINAL)
    Q_PROPERTY(bool chipVisible READ chipVisible NOTIFY changed FINAL)
    Q_PROPERTY(QString chipName READ chipName NOTIFY changed FINAL)
    Q_PROPERTY(int chipCount READ chipCount NOTIFY changed FINAL)
    Q_PROPERTY(bool statusShown READ statusShown NOTIFY changed FINAL)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed FINAL)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed FINAL)
    Q_PROPERTY(int statusTone READ statusTone NOTIFY changed FINAL)
    Q_PROPERTY(bool bannerConnecting READ bannerConnecting NOTIFY changed FINAL)
    Q_PROPERTY(bool bannerExpired READ bannerExpired NOTIFY changed FINAL)
    Q_PROPERTY(bool bannerError READ bannerError NOTIFY changed FINAL)
    Q_PROPERTY(bool bannerEmpty READ bannerEmpty NOTIFY changed FINAL)
    Q_PROPERTY(QString connectingText READ connectingText NOTIFY changed FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed FINAL)
public:
    static constexpr int kMaxResume = 12;
    static constexpr qint64 kReturnGuardMs = 700;
    static constexpr qint64 kBackDebounceMs = 250;

    explicit HomeScreen(QObject* parent = nullptr);
    ~HomeScreen() override;

    // Seams: each has the app's own default.
    std::function<HomeFacts()> factsSource;
    // The route of a catalogue section; unset: the section opens nothing.
    std::function<Route*(const QString& section, bool focusSearch)> sectionRoute;
    // The programme guide's route; unset: the guide screen.
    std::function<Route*()> guideRoute;
    // The catch-up entry shows (default: the availability of the device
    // record's provider) and the screen it opens.
    std::function<bool()> catchupVisible;
    std::function<Route*()> catchupRoute;
    std::function<void()> quietRefresh;
    // Refreshes the device record, then loads the playlist; false when no
    // playlist is linked.
    std::function<QCoro::Task<bool>()> refreshAndLoad;
    std::function<bool()> typing;
    // Pushes the playlist manager (the playlist chip) and gives its route.
    std::function<Route*()> openPlaylists;
    // The settings screen's route (the settings button, the account pill).
    std::function<Route*()> settingsRoute;
    // The connection check's route (the offline pill); unset: nothing.
    std::function<Route*()> connectionCheckRoute;
    // Plays a resume entry (default: the continue player, opening the
    // standard player).
    std::function<QCoro::Task<void>(QObject* context, Channel item)> resumePlayer;
    // The continue-watching page's route (default: the page itself).
    std::function<Route*()> continueWatchingRoute;
    // Asks cloud sync for a pull unless one ran recently: when the home
    // starts and each time it is back on top (reason home), and when the
    // continue-watching page opens (its reason). Unset: nothing.
    std::function<void(SyncReason)> syncIfStale;
    // "My Library": resolves the favourites and gives the library's route
    // (not pushed yet); unset: the tile opens nothing.
    std::function<QCoro::Task<Route*>()> libraryRoute;
    Navigator* navigator = nullptr;
    StorageService* store = nullptr;
    ParentalGuard* guard = nullptr;
    PlaylistsRepository* repo = nullptr;

    // Starts the screen: listeners, the first reads.
    Q_INVOKABLE void start();

    QObject* provider() const;
    void setProvider(QObject* provider);
    Route* route() const { return _route; }
    void setRoute(Route* route);
    double viewWidth() const { return _size.width(); }
    void setViewWidth(double w);
    double viewHeight() const { return _size.height(); }
    void setViewHeight(double h);
    QSizeF size() const { return _size; }

    int focused() const { return _focused; }
    int lastCard() const { return _lastCard; }
    int lastPill() const { return _lastPill; }
    HomeV2Layout layout() const { return HomeV2::layoutFor(_size); }
    // Logs the view size and the layout it gets.
    void logView() const;
    int layoutIndex() const { return int(layout()); }
    bool rtl() const;
    QString storeName() const override { return _facts.storeName; }
    QString languageCode() const { return _facts.languageCode; }
    bool resumePending() const { return !_resumeLoaded; }
    const QList<Channel>& resume() const { return _resume; }
    const HomeProgress& progress() const { return _progress; }
    const HomeTimeLeft& timeLeftMap() const { return _timeLeft; }
    int resumeRev() const { return _resumeRev; }
    bool hasHero() const { return _hero.has_value(); }
    QString heroKicker() const;
    QString heroTitle() const;
    QString heroSubtitle() const;
    double heroProgress() const { return _hero && _hero->progress ? *_hero->progress : -1; }
    const std::optional<HomeV2HeroInfo>& hero() const { return _hero; }
    QVariantList railModel() const;
    int resumeCount() const { return int(_resume.size()); }
    bool cardsUnavailable() const { return _cardsUnavailable; }
    QVariantList counts() const;
    QStringList groupedCounts() const;
    QVariantList loadStates() const;
    QStringList countTexts() const;
    QString updatedText() const;
    bool showCatchup() const;
    bool chipVisible() const override;
    QString chipName() const;
    int chipCount() const;
    bool statusShown() const { return _status.has_value(); }
    const std::optional<HomeV2StatusInfo>& statusInfo() const override { return _status; }
    QMetaObject::Connection connectChanged(QObject* receiver, std::function<void()> onChange) override
    {
        return connect(this, &HomeScreen::changed, receiver, std::move(onChange));
    }
    QColor statusColor() const { return _status ? _status->color : QColor(); }
    QString statusLabel() const { return _status ? _status->label : QString(); }
    QString statusLine() const;
    int statusTone() const { return _status ? int(_status->tone) : 0; }
    bool bannerConnecting() const;
    bool bannerExpired() const;
    bool bannerError() const;
    bool bannerEmpty() const;
    QString connectingText() const;
    QString errorMessage() const;
    std::optional<QDateTime> lastUpdated() const { return _lastUpdated; }
    qint64 backIgnoreUntilMs() const { return _backIgnoreUntil; }

    // Keys from the view.
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    bool handleKey(const TvKeyEvent& e);
    // The action of a focus index (taps and OK).
    Q_INVOKABLE void tap(int index);
    // The error banner's Retry.
    Q_INVOKABLE void retry();
    void setFocused(int index);

    // Rebuilds everything from the current state.
    void rebuild();
    // Re-reads the resume list and the last update.
    void reload();

signals:
    void changed();
    void providerChanged();
    // The home's focus node asks for the focus.
    void focusRequested();

private:
    static QCoro::Task<void> navTo(QPointer<HomeScreen> self, Route* route);
    static QCoro::Task<void> awaitReturn(QPointer<HomeScreen> self, QPointer<Route> route);
    static QCoro::Task<void> refreshPressed(QPointer<HomeScreen> self);
    static QCoro::Task<void> libraryRun(QPointer<HomeScreen> self);
    static bool cardsUnavailableOf(const HomeFacts& facts);
public:
    // The phone rail's switch: replaces the phone page of route `from` by
    // the target section's page (or the library); the replaced route
    // completes with a `PhoneSwitchResult` that follows the new page.
    static QCoro::Task<void> switchPhoneSection(QPointer<HomeScreen> self, QPointer<Route> from,
                                                PhoneRailTarget target);
private:
    void openLibrary();
    HomeFacts facts() const;
    int up(int i) const;
    int down(int i) const;
    int left(int i) const;
    int right(int i) const;
    // The state of the TV and phone maps, and one arrow key (`key`: Qt's)
    // on the map of the layout in use.
    HomeV2FocusNodes focusNodes() const;
    int moveOnMap(int i, int key) const;
    bool accountPillDrawn() const;
    bool offlinePill() const;
    QString chipSignature() const;
    bool debounceBack();
    void openLibraryOrHint(const QString& section, int count, bool focusSearch = false);
    void openSearch();
    void openGuide();
    void nav(const QString& section, bool focusSearch);
    void openRoute(Route* route, const char* what);
    void openCatchup();
    void playResume(const Channel& item);
    void openContinueWatching();
    void exitDialog();
    void guardAndRefocus();
    void loadResume();
    void loadLastUpdated();
    void onStoreChanged();
    void onPlaylistsChanged();
    void onNotice();

    QPointer<QObject> _provider;
    QPointer<Route> _route;
    QSizeF _size{1280, 820};
    HomeFacts _facts;
    int _focused = 0;
    qint64 _backIgnoreUntil = 0;
    qint64 _lastBackAt = -1'000'000;
    int _lastCard = 0;
    int _lastPill = 10;
    QList<Channel> _resume;
    HomeProgress _progress;
    HomeTimeLeft _timeLeft;
    int _resumeRev = 0;
    bool _resumeLoaded = false;
    int _heroRev = -1;
    QString _heroLocale;
    std::optional<HomeV2HeroInfo> _hero;
    QList<HomeV2RailItem> _rail;
    std::optional<HomeV2StatusInfo> _status;
    std::optional<QDateTime> _lastUpdated;
    bool _updatedStamped = false;
    QString _chipSig;
    bool _refreshing = false;
    bool _libraryOpening = false;
    bool _cardsUnavailable = false;
    bool _started = false;
    bool _building = false;
};

// The exit dialog: Cancel and Exit, Exit selected when it opens.
class HomeExitDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeExitDialogController)
    Q_PROPERTY(int selected READ selected NOTIFY changed FINAL)
    Q_PROPERTY(Route* route READ route WRITE setRoute NOTIFY changed FINAL)
public:
    explicit HomeExitDialog(QObject* parent = nullptr) : QObject(parent) {}
    // How Exit ends the app (the event loop's normal quit by default).
    static std::function<void()>& quitApp();

    int selected() const { return _selected; }
    Route* route() const { return _route; }
    void setRoute(Route* r);

    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE void select(int button);
    // Closes the dialog; with `exitApp` the app too.
    Q_INVOKABLE void close(bool exitApp);

signals:
    void changed();

private:
    int _selected = 1;
    QPointer<Route> _route;
};

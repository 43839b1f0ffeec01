#pragma once

// The page of one series: a hero with the backdrop, the category chip, the
// title, badges and three actions (resume or play, play from start,
// favourite), the plot and cast, the season pills and the episodes of the
// selected season with their progress. `SeriesDetailScreen` opens it as a
// route; `SeriesDetailScreenState` is its state and the controller its view
// (SeriesDetailScreen.qml) binds to.
//
// The series info is asked from the provider each time the page opens; an
// episode plays through `LiveEngineRouter::open` with the standard player.
// Every await is followed by a check that the page still lives; resume and
// progress refreshes carry a generation, so the one started last is the one
// shown.

#include "models/auth_status.h"
#include "models/channel.h"
#include "navigation/navigator.h"
#include "screens/series_detail.h"
#include "utils/tv_remote_keys.h"
#include "services/user_error_map.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppProvider;
class FrameScheduler;
class HttpClient;
class ParentalGuard;
class StorageService;

// What the page reads and calls outside itself. `fromApp` wires the
// application's services; tests hand in their own.
struct SeriesDetailSources {
    std::function<std::optional<AuthStatus>()> record;
    HttpClient* http = nullptr;           // the provider call (the shared client when null)
    StorageService* storage = nullptr;    // continue watching, positions and their revision
    ParentalGuard* guard = nullptr;
    FrameScheduler* frames = nullptr;
    // The stored position and duration under an item id (the storage's by default).
    std::function<QCoro::Task<SeriesStoredProgress>(QString id)> readProgress;
    std::function<bool(const Channel&)> isFavorite;
    std::function<QCoro::Task<void>(Channel, FavExtras)> toggleFavorite;
    std::function<void(const QString& url, const FavExtras&, const Channel&)> enrichFavorite;
    QObject* favoritesNotifier = nullptr; // `changed(QString)` when favourites change
    // Moves a continue-watching row known by identity alone onto the item.
    std::function<QCoro::Task<void>(Channel)> adoptByIdentity;
    // Opens the player for the episode and completes when it has closed
    // (`LiveEngineRouter::open` with the standard player by default).
    std::function<QCoro::Task<void>(QObject* context, Channel)> openPlayer;
    // A notice for 2 s.
    std::function<void(QString)> snack;
    QString languageCode; // the provider's when empty

    static SeriesDetailSources fromApp(AppProvider* provider);
};

class SeriesDetailScreen {
public:
    // The page of `series` in an instant page route (not pushed yet).
    static Route* route(const Channel& series);
    static QUrl viewUrl();
};

class SeriesDetailScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap series READ seriesMap WRITE setSeriesMap NOTIFY changed FINAL)
    Q_PROPERTY(QObject* provider READ provider WRITE setProvider NOTIFY changed FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString chip READ chip NOTIFY changed FINAL)
    Q_PROPERTY(QStringList badges READ badges NOTIFY changed FINAL)
    Q_PROPERTY(bool ratingBadge READ ratingBadge NOTIFY changed FINAL)
    Q_PROPERTY(QString plot READ plot NOTIFY changed FINAL)
    Q_PROPERTY(QString castLine READ castLine NOTIFY changed FINAL)
    Q_PROPERTY(QString heroUrl READ heroUrl NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap heroHeaders READ heroHeaders NOTIFY changed FINAL)
    Q_PROPERTY(int heroMemWidth READ heroMemWidth CONSTANT FINAL)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed FINAL)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed FINAL)
    Q_PROPERTY(bool seasonRow READ seasonRow NOTIFY changed FINAL)
    Q_PROPERTY(QStringList seasonLabels READ seasonLabels NOTIFY changed FINAL)
    Q_PROPERTY(int selectedSeason READ selectedSeasonIndex NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList episodes READ episodeRows NOTIFY episodesChanged FINAL)
    Q_PROPERTY(int zone READ zoneIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(int actionIndex READ actionIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(int seasonIndex READ seasonIndex NOTIFY focusChanged FINAL)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY focusChanged FINAL)
public:
    using Zone = series_detail::Zone;
    enum class LoadError { noCredentials, loadFailed, noEpisodes, failure };

    explicit SeriesDetailScreenState(QObject* parent = nullptr);
    ~SeriesDetailScreenState() override;

    // Before `start`.
    void setSources(SeriesDetailSources sources) { _src = std::move(sources); _sourcesSet = true; }
    void setSeries(const Channel& series) { if (!_started) _series = series; }
    void setSeriesMap(const QVariantMap& map);
    QVariantMap seriesMap() const;
    void setProvider(QObject* p);
    QObject* provider() const;

    // Notes the guard's relock count, starts listening, takes the
    // credentials and loads. Once.
    Q_INVOKABLE void start();
    // Stops listening; later results are dropped. Also run by the destructor.
    Q_INVOKABLE void dispose();

    // The load; also the retry.
    Q_INVOKABLE void reload();
    QCoro::Task<void> _load();
    // The steps of the load after the provider answered (also for views
    // shown without a provider).
    void applyAnswer(const QJsonObject& answer);
    QCoro::Task<void> _loadResumeAndProgress();
    QCoro::Task<void> _loadSeasonProgress();

    QCoro::Task<void> _playEpisode(SeriesEpisode episode, QString seasonKey);
    void _resumeOrPlay();
    void _playFromStart();
    void _toggleFav();
    void _activateAction();
    Q_INVOKABLE void selectSeason(int index);
    void _selectSeason(const QString& key);

    // The key handler: `type` 0 down, 1 up, 2 repeat.
    Q_INVOKABLE bool onKey(int type, int key, quint32 nativeScanCode = 0);
    bool _onKey(const TvKeyEvent& event);
    // A key pressed and released (tests).
    bool key(int qtKey);
    void setLayoutDirection(Qt::LayoutDirection dir) { _dir = dir; }
    Q_INVOKABLE void setRightToLeft(bool rtl) { _dir = rtl ? Qt::RightToLeft : Qt::LeftToRight; }
    // The view's key node: focus goes back to it after each handled key.
    Q_INVOKABLE void setKeyNode(QQuickItem* node) { _keyNode = node; }

    // Touch.
    Q_INVOKABLE void tapBack();
    Q_INVOKABLE void tapAction(int index);
    Q_INVOKABLE void tapSeason(int index) { selectSeason(index); }
    Q_INVOKABLE void tapEpisode(int index);

    // The page's route, found from the view upwards.
    Q_INVOKABLE void attachRoute(QQuickItem* view);
    void setRoute(Route* route) { _route = route; }
    void _close();
    void _onGuardRelock();
    void _onStorageRevision();

    // ---- what the view shows ----
    const Channel& series() const { return _series; }
    bool loading() const { return _loading; }
    std::optional<LoadError> loadError() const { return _loadError; }
    bool hasError() const { return _loadError.has_value(); }
    QString errorText() const;
    UserMsg errorClass() const { return _errorClass; }
    const XtreamCredentials& creds() const { return _creds; }
    QString title() const;
    QString chip() const;
    QStringList badges() const;
    bool ratingBadge() const { return !_info.rating.isEmpty(); }
    QString plot() const { return _info.plot; }
    QString castLine() const;
    const SeriesInfo& info() const { return _info; }
    QString heroUrl() const;
    QVariantMap heroHeaders() const;
    int heroMemWidth() const;
    QString primaryLabel() const;
    bool favorite() const;
    const SeriesSeasons& seasons() const { return _info.seasons; }
    bool seasonRow() const { return _info.seasons.size() > 1; }
    QStringList seasonLabels() const;
    const QString& selectedSeason() const { return _selected; }
    int selectedSeasonIndex() const;
    QList<SeriesEpisode> selectedEpisodes() const;
    QVariantList episodeRows() const;
    const std::optional<QString>& resumeSeason() const { return _resumeSeason; }
    const std::optional<SeriesEpisode>& resumeEpisode() const { return _resumeEpisode; }
    const QHash<QString, double>& progress() const { return _progress; }
    const QHash<QString, QString>& entryForEpisode() const { return _entryForEpisode; }
    Zone zone() const { return _zone; }
    int zoneIndex() const { return int(_zone); }
    int actionIndex() const { return _actionIndex; }
    int seasonIndex() const { return _seasonIndex; }
    int episodeIndex() const { return _episodeIndex; }
    int loads() const { return _loads; }

signals:
    void changed();
    void episodesChanged();
    void focusChanged();
    // Scrolling after the frame: `target` 0 the list's top, 1 the season
    // row, 2 a season pill, 3 an episode row.
    void scrollRequested(int target, int index);
    void playStarted(const QString& name);

private:
    AppLocalizations strings() const;
    void rebuild();
    void setZone(Zone z);
    void focusMoved();
    void requestScroll(int target, int index);
    void reclaimFocus();
    void endWithError(LoadError error);
    static QCoro::Task<void> loadRun(QPointer<SeriesDetailScreenState> self);
    static QCoro::Task<void> refreshRun(QPointer<SeriesDetailScreenState> self);
    static QCoro::Task<void> playRun(QPointer<SeriesDetailScreenState> self, SeriesEpisode episode, QString key);
    static QCoro::Task<void> progressRun(QPointer<SeriesDetailScreenState> self, int gen);
    static QCoro::Task<void> toggleRun(QPointer<SeriesDetailScreenState> self);
    void startPlay(const SeriesEpisode& episode, const QString& key);
    void startRefresh();

    SeriesDetailSources _src;
    bool _sourcesSet = false;
    QPointer<QObject> _provider;
    QPointer<Route> _route;
    QPointer<QQuickItem> _keyNode;
    Channel _series;
    bool _started = false;
    bool _mounted = false;
    std::vector<QMetaObject::Connection> _connections;
    Qt::LayoutDirection _dir = Qt::LeftToRight;

    bool _loading = true;
    std::optional<LoadError> _loadError;
    UserMsg _errorClass = UserMsg::generic;
    SeriesInfo _info;
    QString _selected;
    std::optional<QString> _resumeSeason;
    std::optional<SeriesEpisode> _resumeEpisode;
    QHash<QString, double> _progress;
    QHash<QString, QString> _entryForEpisode;
    // Raised by every resume or progress refresh; an older one that ends
    // later stores nothing.
    int _refreshGen = 0;
    Zone _zone = Zone::actions;
    int _actionIndex = 0;
    int _seasonIndex = 0;
    int _episodeIndex = 0;
    XtreamCredentials _creds;
    int _lockEpochAtOpen = 0;
    bool _protected = false;
    bool _closeWhenBack = false;
    int _loads = 0;
};

#pragma once

// The settings screen: one scrolling list of grouped rows over the services
// of other parts (device identity, provider account, playlists, parental
// lock, content order, language, caches and history, connection check,
// crash reports, support, exit). It stores no setting of its own. Every
// rule that is not layout lives here: the row table with its values and
// tones (`SettingsModel`), the focus walk over the activatable rows, and
// the row actions with their confirm, busy and snack rules. The view
// (SettingsScreen.qml) lays the rows out and sends keys and taps here.

#include "models/auth_status.h"
#include "navigation/navigator.h"
#include "models/playlists_snapshot.h"
#include "services/playlist_subscription.h"
#include "utils/channel_sort_mode.h"
#include "utils/tv_remote_keys.h"
#include "widgets/olvo_settings_tile.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class AppProvider;
class CatalogSectionLoader;
class CrashReporter;
class Navigator;
struct OlvoConfirmOptions;
class ParentalGuard;
class ParentalService;
class PlaylistsRepository;
class StorageService;

// The facts the row table is built from.
struct SettingsFacts {
    QString mac;
    QString languageCode = QStringLiteral("en");
    std::optional<PlaylistSubscription> sub;
    std::optional<AuthStatus> record;
    int playlistsCount = 0;
    std::optional<PlaylistsSnapshot> snapshot;
    std::optional<PlaylistEntry> active;
    bool cloudLinked = false;
    bool pinSet = false;
    ChannelSortMode order = ChannelSortMode::providerDefault;
    bool arabicFirst = false;
    bool hideArabic = false;
    // Crash reports: on unless the setting is known to be off.
    bool crashReportsOn = true;
    QString liveEngine = QStringLiteral("auto");
    QString vodEngine = QStringLiteral("auto");
    bool autoVodStandard = true;
    bool engineChoice = false;
    bool refreshing = false;
    bool clearing = false;
    bool compact = false;
    bool tall = false;
    QString versionLabel;
    // The host of the playlist-management web page.
    QString webHost;
};

// What a finished refresh saw.
struct SettingsRefreshOutcome {
    bool linked = true;
    bool revisionChanged = false;
    std::optional<QString> lastError;
    std::optional<QString> errorBefore;
    bool loadRan = false;
    bool liveHasData = false;
};

namespace SettingsModel {

// Windows narrower than this get compact rows (never a pill).
constexpr double kCompactBelow = 480;

// The provider account's tone: danger when banned, expired or under 1 s
// left; success when the time left is unknown; danger under 3 h, warn
// under a day, else success.
OlvoTone subscriptionTone(const PlaylistSubscription& sub);
OlvoInfoRow subscriptionRow(const std::optional<PlaylistSubscription>& sub, const AppLocalizations& l);
QString playlistsValue(const SettingsFacts& f, const AppLocalizations& l);
QString orderLabel(ChannelSortMode order, bool arabicFirst, bool hideArabic, const AppLocalizations& l);
QString liveEngineLabel(const QString& pref, const AppLocalizations& l);
QString vodEngineLabel(const QString& pref, bool autoIsStandard, const AppLocalizations& l);

// What a refresh activation does: nothing while its own refresh runs, only
// the "Refreshing..." snack while the catalogue load runs, else it runs.
enum class RefreshStart { ignore, snackOnly, run };
RefreshStart refreshStart(bool refreshing, bool appLoading);

enum class RefreshSnack { none, noPlaylist, refreshed, error };
RefreshSnack refreshSnack(const SettingsRefreshOutcome& o);

// The whole list, headers included, in order.
QVariantList rows(const SettingsFacts& f, const AppLocalizations& l, const QColor& brandAccent);
// The element keys of the activatable rows (the tiles), in list order.
QStringList focusableKeys(const QVariantList& rows);
QStringList focusableKeys(const SettingsFacts& f);

} // namespace SettingsModel

// The services the screen acts through. Unset members take the app's own.
struct SettingsDeps {
    AppProvider* app = nullptr;
    PlaylistsRepository* repo = nullptr;
    ParentalGuard* guard = nullptr;
    ParentalService* parental = nullptr;
    StorageService* storage = nullptr;
    CrashReporter* crash = nullptr;
    Navigator* navigator = nullptr;

    std::function<void(const QString&)> copyText;
    // Opens a URL outside; false when the launch failed (it may throw).
    std::function<bool(const QUrl&)> openUrl;
    std::function<QString()> webOrigin;
    std::function<void()> quit;
    std::function<bool()> cloudPaired;
    std::function<bool()> cloudLinked;
    // Calls back, in the context's lifetime, whenever the sync state may have
    // changed (linked or left here, or on another device).
    std::function<void(QObject* context, std::function<void()> changed)> watchCloud;
    std::function<bool()> isTv;
    std::function<bool()> typing;
    // snack(message, icon, duration ms)
    std::function<void(const QString&, const QString&, int)> snack;

    // Dialog seams (default: the real pickers and dialogs).
    std::function<QCoro::Task<bool>(struct OlvoConfirmOptions)> confirm;
    std::function<QCoro::Task<std::optional<QString>>()> enterNewPin;
    std::function<QCoro::Task<bool>(QString prompt)> verifyPin;
    // The pickers answer the chosen value, or none when dismissed.
    std::function<QCoro::Task<std::optional<int>>(ChannelSortMode current, std::function<void(int)> onSwitch)> orderPicker;
    std::function<QCoro::Task<std::optional<QString>>(QString current)> languagePicker;
    std::function<QCoro::Task<std::optional<int>>()> parentalDialog;
    std::function<QCoro::Task<std::optional<QString>>(bool vod, QString current)> enginePicker;

    // Further screens (unset: the row opens nothing).
    std::function<void()> openPlaylists;
    std::function<void(QString mac)> openSupport;
    std::function<void()> openConnectionCheck;
    std::function<void()> openCloudSync;
};

class SettingsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by settings_launch")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed FINAL)
    Q_PROPERTY(QString focusKey READ focusKey NOTIFY focusKeyChanged FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY changed FINAL)
    Q_PROPERTY(bool rtl READ rtl NOTIFY changed FINAL)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed FINAL)
public:
    // The engine-choice switch of the build: off, so the Playback group
    // shows its header alone.
    static bool& engineChoiceEnabled();

    explicit SettingsScreen(std::optional<QString> mac = std::nullopt, SettingsDeps deps = {}, QObject* parent = nullptr);
    ~SettingsScreen() override;

    void attachRoute(Route* route);
    Route* route() const { return _route; }

    SettingsFacts facts() const;
    QVariantList rows() const { return _rows; }
    QStringList focusable() const { return SettingsModel::focusableKeys(_rows); }
    QString focusKey() const { return _focusKey; }
    double viewWidth() const { return _width; }
    void setViewWidth(double w);
    bool rtl() const;
    QString languageCode() const;
    QString mac() const;
    ChannelSortMode order() const { return _order; }
    bool refreshing() const { return _refreshing; }
    bool clearing() const { return _clearing; }
    bool confirmOpen() const { return _confirmOpen; }

    // Keys the rows leave (arrows; Escape inside a text).
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    bool handleKey(const TvKeyEvent& e);
    // A row was activated (OK, tap or click); it takes the focus too.
    Q_INVOKABLE void activate(const QString& key);
    Q_INVOKABLE void setFocusKey(const QString& key);
    Q_INVOKABLE void back();

    // The actions (each returns when its flow ends).
    void copyIdentity();
    QCoro::Task<void> refresh();
    QCoro::Task<void> parentalSetup();
    void openWebPage();
    QCoro::Task<void> clearCache();
    QCoro::Task<void> clearRecent();
    QCoro::Task<void> exitApp();
    QCoro::Task<void> pickOrder();
    QCoro::Task<void> pickLanguage();
    QCoro::Task<void> pickEngine(bool vod);
    void toggleCrashReports();

    void rebuild();

signals:
    void changed();
    void focusKeyChanged();
    // The view gives the focus to the screen itself (leaving a text field).
    void focusSelfRequested();

private:
    QCoro::Task<void> runParentalManage();
    // Asks through the confirm dialog, marking one as open until it answers
    // (the flows start none while one is open).
    QCoro::Task<bool> confirmAlone(OlvoConfirmOptions o);
    void onAppChanged();
    void onCloudChanged();
    void snack(const QString& message, const QString& icon, int durationMs = 3000) const;
    bool alive() const { return !_closed; }

    SettingsDeps _d;
    std::optional<QString> _mac;
    QPointer<Route> _route;
    QVariantList _rows;
    QString _focusKey = QStringLiteral("tile-mac");
    double _width = 1280;
    ChannelSortMode _order;
    QString _liveEngine;
    QString _vodEngine;
    bool _refreshing = false;
    bool _confirmOpen = false;
    bool _clearing = false;
    bool _closed = false;
    // The four app values the screen watches.
    struct Watched {
        std::optional<QString> deviceId;
        QString languageCode;
        std::optional<PlaylistSubscription> sub;
        std::optional<AuthStatus> record;
        bool operator==(const Watched&) const = default;
    };
    Watched watched() const;
    Watched _watched;
    bool _cloudLinkedShown = false;
};

namespace settings_launch {
// The screen over the app state in its route (not pushed yet).
Route* settingsRoute(AppProvider& app, std::optional<QString> mac);
}

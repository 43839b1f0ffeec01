#pragma once

// The playlist manager: one card per playlist the backend manages for this
// device, the reseller and limit banners, and the row that opens the web
// page where playlists are added and changed. OK on another card asks to
// switch; on the one in use it offers a reload. While a switch runs the
// screen shows its progress; a failed one offers Retry, "Back to …" and
// Done; one that ends well returns to the first route. The view
// (PlaylistsScreen.qml) registers each card's and more button's item as its
// zone and otherwise only lays out.

#include "services/app_playlists_host.h"
#include "services/playlist_subscription.h"
#include "services/playlist_policy.h"
#include "utils/tv_remote_keys.h"
#include "widgets/section_loading_panel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Route;
class AppProvider;

// Where the screen reads the provider account status of the playlist in use.
struct PlaylistsStatusSource {
    std::function<std::optional<PlaylistSubscription>()> current;
};

class PlaylistsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by playlists_launch")
    Q_PROPERTY(int view READ view NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed FINAL)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
    Q_PROPERTY(bool lockedBanner READ lockedBanner NOTIFY changed FINAL)
    Q_PROPERTY(bool limitBanner READ limitBanner NOTIFY changed FINAL)
    Q_PROPERTY(QString limitText READ limitText NOTIFY changed FINAL)
    Q_PROPERTY(QString emptyBody READ emptyBody NOTIFY changed FINAL)
    Q_PROPERTY(QString mac READ mac NOTIFY changed FINAL)
    Q_PROPERTY(QString webHint READ webHint NOTIFY changed FINAL)
    Q_PROPERTY(QString switchLine READ switchLine NOTIFY changed FINAL)
    Q_PROPERTY(QString stage READ stage NOTIFY changed FINAL)
    Q_PROPERTY(double received READ received NOTIFY changed FINAL)
    Q_PROPERTY(double total READ total NOTIFY changed FINAL)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed FINAL)
    Q_PROPERTY(QString failedMessage READ failedMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString backToText READ backToText NOTIFY changed FINAL)
    Q_PROPERTY(bool showBackTo READ showBackTo NOTIFY changed FINAL)
public:
    enum View { List, SwitchPanel, FailedPanel };
    Q_ENUM(View)
    enum class Act { switchTo, reload };

    PlaylistsScreen(std::unique_ptr<AppPlaylistsHost> host, PlaylistsStatusSource status,
                    std::function<void()> refresh = {}, QObject* parent = nullptr);
    ~PlaylistsScreen() override;

    // The route the screen shows in: the pop guard goes on it.
    void attachRoute(Route* route);
    static constexpr qint64 kRefreshAfterMs = 60'000;

    // The pure rules.
    static QString nameOf(const std::optional<PlaylistsSnapshot>& snap, const std::optional<QString>& id,
                          const AppLocalizations& l);
    // The same, isolated for a sentence (a Latin name inside an Arabic one,
    // an Arabic name inside an English one, each reads in order).
    static QString nameInText(const std::optional<PlaylistsSnapshot>& snap, const std::optional<QString>& id,
                              const AppLocalizations& l);
    static QString spokenLabel(const QString& name, const PlaylistEntry& e, bool inUse,
                               const std::optional<PlaylistStatusInfo>& status, const AppLocalizations& l);
    static QString failedMessageFor(const PlaylistSwitchProgress& p, const std::optional<PlaylistsSnapshot>& snap,
                                    const std::optional<QString>& activeId, const AppLocalizations& l);
    static bool backToShown(const PlaylistSwitchProgress& p, const std::optional<PlaylistsSnapshot>& snap);

    int view() const;
    QVariantList cards() const;
    bool hasSnapshot() const;
    int count() const;
    int max() const;
    QString title() const;
    QString subtitle() const;
    bool lockedBanner() const;
    bool limitBanner() const;
    QString limitText() const;
    QString emptyBody() const;
    QString mac() const { return _mac.value_or(QString()); }
    QString webHint() const;
    QString switchLine() const;
    QString stage() const;
    double received() const;
    double total() const;
    double fraction() const;
    QString failedMessage() const;
    QString backToText() const;
    bool showBackTo() const;
    int focusIndex() const { return _focusIndex; }
    std::optional<PlaylistsSnapshot> snapshot() const;
    std::optional<QString> activeId() const;

    // Zones as the view registers them.
    Q_INVOKABLE void registerZone(int kind, int index, QQuickItem* item);
    Q_INVOKABLE void clearZones();
    std::optional<PlZone> zoneOf(const QQuickItem* item) const;
    // The key handler around the list view, for keys the focused control left.
    bool handleKey(const TvKeyEvent& e, std::optional<PlZone> current);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, QQuickItem* focused);
    // After a change of the list, once the frame is drawn: focus the wanted
    // card (or the back chip) when nothing has focus.
    Q_INVOKABLE void ensureFocus(bool nothingFocused);
    void setRightToLeft(std::optional<bool> rtl) { _rtl = rtl; }

    Q_INVOKABLE void pressCard(int row);
    Q_INVOKABLE void pressMore(int row);
    Q_INVOKABLE void pressWeb();
    Q_INVOKABLE void back();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void backToPrevious();
    Q_INVOKABLE void done();
    // The switch-progress listener.
    void onProgress();

    // Seams for tests: how the sheet and the confirm dialog are asked.
    using SheetAsk = std::function<QCoro::Task<std::optional<Act>>(QString title, Act action)>;
    using ConfirmAsk = std::function<QCoro::Task<bool>(bool reload, QString name)>;
    void setSheetAsk(SheetAsk ask) { _sheetAsk = std::move(ask); }
    void setConfirmAsk(ConfirmAsk ask) { _confirmAsk = std::move(ask); }
    // Shows an error notice (default: the kit's snackbar).
    void setErrorSnack(std::function<void(const QString&)> snack) { _snack = std::move(snack); }

signals:
    void changed();
    // The view moves focus to a zone (also done here on the registered item).
    void zoneFocused(int kind, int index);
    void retryFocusRequested();

private:
    AppLocalizations strings() const;
    std::optional<PlaylistSwitchProgress> progress() const { return _host->progress(); }
    std::optional<PlaylistEntry> entryAt(int row) const;
    void focusZone(PlZone z);
    QCoro::Task<void> openSheet(int row);
    QCoro::Task<void> confirmSwitch(PlaylistEntry entry);
    QCoro::Task<void> confirmReload(PlaylistEntry entry);
    QCoro::Task<void> doSwitch(QString id, bool reload);
    QCoro::Task<void> retrySwitch();
    QCoro::Task<void> loadMac();
    void maybeRefresh();
    bool alive() const { return !_disposed; }

    std::unique_ptr<AppPlaylistsHost> _host;
    PlaylistsStatusSource _status;
    std::function<void()> _refresh;
    QPointer<Route> _route;
    QHash<PlZone, QPointer<QQuickItem>> _zones;
    std::optional<QString> _mac;
    int _focusIndex = 0;
    bool _hadProgress = false;
    bool _hadFailure = false;
    bool _disposed = false;
    std::optional<bool> _rtl;
    SheetAsk _sheetAsk;
    ConfirmAsk _confirmAsk;
    std::function<void(const QString&)> _snack;
    std::shared_ptr<bool> _life = std::make_shared<bool>(true);
};

namespace playlists_launch {
// A new playlists screen over the app state.
PlaylistsScreen* buildPlaylistsScreen(AppProvider& app);
// Pushes it on the root navigator as a page.
Route* pushPlaylistsScreen(AppProvider& app);
}

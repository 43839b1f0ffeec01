#pragma once

// The page on which the user sees and manages cloud sync: whether this
// device belongs to a sync group, how the last sync went, the group's
// devices, and pairing, Sync now, rename, unlink and leave. It holds no
// sync logic: it calls the sync engine and redraws on every status the
// engine publishes. The view is CloudSyncScreen.qml.

#include "l10n/app_localizations.h"
#include "screens/quick_pair_screen.h"
#include "services/cloudsync/cloudsync_service.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class Clock;
class Route;
struct OlvoConfirmOptions;
struct OlvoTextPromptOptions;
struct SyncChoice;

// "just now", "{n} min ago", "{n} h ago", "{n} d ago".
QString cloudSyncAgo(const AppLocalizations& l, const QDateTime& then, const QDateTime& now);
QString cloudSyncStatusText(const AppLocalizations& l, const CloudSyncStatus& status, const QDateTime& now);
// "Android TV", "iOS", ...; empty for a platform without a label.
QString cloudSyncPlatformLabel(const QString& platform);
// A desktop platform: shown with a computer.
bool cloudSyncIsComputer(const QString& platform);
// A device's icon: a TV, a computer or a phone.
QString cloudSyncDeviceIcon(const QString& platform);
// The device's stored name, or the default name from its identity.
QString cloudSyncDeviceName(const AppLocalizations& l, const SyncDevice& device);

enum class DeviceAct { rename, unlink, leave };
// A device's menu: Rename, then Leave (this device) or Unlink (another), then Cancel.
QList<SyncChoice> cloudSyncDeviceChoices(const AppLocalizations& l, bool own);

struct CloudSyncScreenDeps {
    CloudSyncService* engine = nullptr; // the app's when null
    Clock* clock = nullptr;
    // This device's identity (the engine host's when unset).
    std::function<QCoro::Task<std::optional<QString>>()> mac;
    // Dialog and screen seams (the real ones when unset).
    std::function<QCoro::Task<bool>(bool showCode)> quickPair;
    std::function<QCoro::Task<std::optional<QVariant>>(QList<SyncChoice>, QString title)> choice;
    std::function<QCoro::Task<std::optional<QString>>(OlvoTextPromptOptions)> prompt;
    std::function<QCoro::Task<bool>(OlvoConfirmOptions)> confirm;
    std::function<void(const QString& message, const QString& icon)> snack;
    // What the quick-pair screen opened from here runs on (its engine is
    // this screen's).
    QuickPairDeps quickPairDeps;
};

class CloudSyncScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by cloudsync_launch")
    Q_PROPERTY(bool ready READ ready NOTIFY changed FINAL)
    Q_PROPERTY(bool paired READ paired NOTIFY changed FINAL)
    Q_PROPERTY(bool notPairedBanner READ notPairedBanner NOTIFY changed FINAL)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed FINAL)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString devicesCountText READ devicesCountText NOTIFY changed FINAL)
    Q_PROPERTY(QString statusError READ statusError NOTIFY changed FINAL)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed FINAL)
    // "loading", "error", "empty" or "list".
    Q_PROPERTY(QString devicesState READ devicesState NOTIFY changed FINAL)
    Q_PROPERTY(QString devicesErrorText READ devicesErrorText NOTIFY changed FINAL)
    // {key, id, title, hint, own, tv} per device.
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY changed FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY changed FINAL)
    // The page's rows as settings-row maps ("kind": "tile", "info" or "header").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY changed FINAL)
public:
    explicit CloudSyncScreen(CloudSyncScreenDeps deps = {}, QObject* parent = nullptr);

    static QString deviceKey(const QString& id) { return QStringLiteral("cloudsync-device-") + id; }

    bool ready() const { return _ready; }
    bool paired() const;
    bool notPairedBanner() const;
    QString phaseName() const;
    QString statusTitle() const;
    QString devicesCountText() const;
    QString statusError() const;
    bool syncing() const;
    QString devicesState() const;
    QString devicesErrorText() const;
    QVariantList deviceRows() const;
    bool busy() const { return _busy; }
    const std::optional<QList<SyncDevice>>& devices() const { return _devices; }
    std::optional<QString> ownId() const { return _ownId; }

    QVariantList rows() const;
    double viewWidth() const { return _viewWidth; }
    void setViewWidth(double w);
    // A row's activation by its key.
    Q_INVOKABLE void activate(const QString& key);
    // The rows' activations.
    Q_INVOKABLE void openQuickPair(bool showCode) { _openQuickPair(showCode); }
    Q_INVOKABLE void openDevice(const QString& id);
    Q_INVOKABLE void syncNow() { _syncNow(); }
    Q_INVOKABLE void confirmLeave() { _confirmLeave(); }
    Q_INVOKABLE void retry() { _loadDevices(); }

    QCoro::Task<void> init();
    void attachRoute(Route* route);
    Q_INVOKABLE void back();
    // A row took focus (logged for the end-to-end scripts).
    Q_INVOKABLE void noteFocus(const QString& key) const;

signals:
    void changed();
    // After a dialog or the quick-pair screen closed: focus the back chip
    // when nothing has focus.
    void ensureFocus();

private:
    void _onStatus();
    QCoro::Task<void> _loadDevices();
    QCoro::Task<void> _openQuickPair(bool showCode);
    QCoro::Task<void> _openDevice(SyncDevice device, bool own);
    QCoro::Task<void> _rename(SyncDevice device);
    QCoro::Task<void> _unlink(SyncDevice device, QString name);
    QCoro::Task<void> _confirmLeave();
    QCoro::Task<void> _syncNow();
    void _snackError(const std::exception_ptr& error);
    QCoro::Task<bool> _askConfirm(OlvoConfirmOptions options);
    // Asks `ask` (a dialog or a screen of its own) with the screen busy, so
    // that nothing else opens meanwhile. None when the screen was busy
    // already, or is gone by the answer.
    template <class T>
    QCoro::Task<std::optional<T>> _askWhileBusy(std::function<QCoro::Task<T>()> ask);
    // Runs an engine call; a failure shows its error notice. True when it
    // went through and the screen is still there.
    QCoro::Task<bool> _engineStep(std::function<QCoro::Task<void>()> call);
    void _notify(const QString& text, const QString& icon);
    QDateTime now() const;
    bool isOwn(const SyncDevice& d) const;

    CloudSyncScreenDeps _d;
    CloudSyncService* _engine;
    Clock* _clock;
    bool _ready = false;
    std::optional<QString> _ownId;
    std::optional<QList<SyncDevice>> _devices;
    bool _loadingDevices = false;
    std::optional<CloudSyncErrorKind> _devicesError;
    bool _busy = false;
    double _viewWidth = 1280;
    QPointer<Route> _route;
};

namespace cloudsync_launch {
Route* cloudSyncRoute();
}

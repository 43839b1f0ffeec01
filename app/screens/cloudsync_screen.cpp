/*
 * Drives the cloud sync screen: it turns the sync engine's status and device list into row maps
 * and carries out the action behind each row's key. rows() builds the whole list anew from current
 * state, and changed() tells listeners to read it again. activate() takes a key back and starts a
 * coroutine, which asks through _askWhileBusy, calls the engine through _engineStep, then reports
 * with a snack. Since the screen can be deleted during any wait, these helpers tell the caller
 * whether it still exists. init() must finish before rows() gives anything.
 */
#include "screens/cloudsync_screen.h"

#include "l10n/l10n_qml.h"
#include "utils/bidi_text.h"
#include "navigation/navigator.h"
#include "screens/quick_pair_screen.h"
#include "utils/app_snackbar.h"
#include "utils/clock.h"
#include "utils/page_transitions.h"
#include "design/olvo_tokens.h"
#include "services/device_performance.h"
#include "widgets/olvo_settings_tile.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/olvo_text_prompt.h"
#include "widgets/sync_choice_dialog.h"

#include <QDebug>

namespace {

const AppLocalizations& strings() { return L10nQml::instance().strings(); }

// The name is that of the placeholder inside the translated text, not of a device.
QString fillN(const AppLocalizations& l, const char* key, const QString& name, qint64 n)
{
    return l.fill(QString::fromLatin1(key), {{name, QString::number(n)}});
}

// The name keeps its own direction inside the question, as in the list.
QString unlinkTitle(const AppLocalizations& l, const QString& name)
{
    return l.fill(QStringLiteral("cloudSyncUnlinkTitle"), {{QStringLiteral("name"), bidi::isolated(name)}});
}

// A device leaves the group, or is not in one: the broken link.
const QString kLeaveIcon = QStringLiteral("linkOff");

} // namespace

// The menu for one device: the own device can leave the group, another one can be unlinked. Cancel
// must stay last, because _openDevice passes the index of the last entry to the dialog.
QList<SyncChoice> cloudSyncDeviceChoices(const AppLocalizations& l, bool own)
{
    QList<SyncChoice> choices;
    choices << SyncChoice{QVariant(int(DeviceAct::rename)), QStringLiteral("\u270E"), l.text("actionRename"), std::nullopt,
                          QStringLiteral("cloudsync-dev-rename")};
    if (own)
        choices << SyncChoice{QVariant(int(DeviceAct::leave)), kLeaveIcon, l.text("cloudSyncLeave"),
                              QColor(0xFF, 0x3B, 0x3B), QStringLiteral("cloudsync-dev-leave")};
    else
        choices << SyncChoice{QVariant(int(DeviceAct::unlink)), kLeaveIcon, l.text("cloudSyncUnlink"),
                              QColor(0xFF, 0x3B, 0x3B), QStringLiteral("cloudsync-dev-unlink")};
    choices << SyncChoice{QVariant(), QStringLiteral("\u2715"), l.text("cancel"), std::nullopt,
                          QStringLiteral("cloudsync-dev-cancel")};
    return choices;
}

// Picks the largest whole unit and rounds down. 59,999 ms is still "just now", 90 minutes gives 1
// hour and 47 hours give 1 day. A time in the future makes the difference negative and also reads
// as "just now", which covers clocks that disagree.
QString cloudSyncAgo(const AppLocalizations& l, const QDateTime& then, const QDateTime& now)
{
    const qint64 d = then.msecsTo(now);
    const qint64 minutes = d / 60'000;
    if (minutes < 1)
        return l.text("csJustNow");
    if (minutes < 60)
        return fillN(l, "csMinutesAgo", QStringLiteral("n"), minutes);
    const qint64 hours = d / 3'600'000;
    if (hours < 24)
        return fillN(l, "csHoursAgo", QStringLiteral("n"), hours);
    return fillN(l, "csDaysAgo", QStringLiteral("n"), d / 86'400'000);
}

QString cloudSyncStatusText(const AppLocalizations& l, const CloudSyncStatus& status, const QDateTime& now)
{
    switch (status.phase) {
    case CloudSyncPhase::idle:
        // Idle alone does not mean a sync has happened; without a time there is no "ago" to fill
        // in.
        if (!status.lastSyncAt)
            return l.text("cloudSyncNeverSynced");
        return l.fill(QStringLiteral("cloudSyncStatusSynced"),
                      {{QStringLiteral("time"), cloudSyncAgo(l, *status.lastSyncAt, now)}});
    case CloudSyncPhase::syncing:
        return l.text("cloudSyncStatusSyncing");
    case CloudSyncPhase::offline:
        return l.text("cloudSyncStatusOffline");
    case CloudSyncPhase::paused:
        return l.text("cloudSyncStatusPaused");
    // Both phases without a pairing share the text after the switch.
    case CloudSyncPhase::unpaired:
    case CloudSyncPhase::notPaired:
        break;
    }
    return l.text("cloudSyncNotPaired");
}

QString cloudSyncPlatformLabel(const QString& platform) { return CloudSyncService::platformLabel(platform); }

bool cloudSyncIsComputer(const QString& platform)
{
    return platform == QLatin1String("linux") || platform == QLatin1String("macos") || platform == QLatin1String("windows");
}

// A platform that is neither the TV nor a computer gets the phone icon, an unknown or empty one
// included.
QString cloudSyncDeviceIcon(const QString& platform)
{
    if (platform == QLatin1String("atv"))
        return QStringLiteral("\U0001F4FA");
    if (cloudSyncIsComputer(platform))
        return QStringLiteral("\U0001F4BB");
    return QStringLiteral("\U0001F4F1");
}

// A name that is blank after trimming is replaced by a default one, told apart by the last four
// characters of the device's id: an id ending in E5F6 gives E5F6. The default text depends on the
// platform.
QString cloudSyncDeviceName(const AppLocalizations& l, const SyncDevice& device)
{
    const QString name = device.name.trimmed();
    if (!name.isEmpty())
        return name;
    // Titled by its own platform: a Windows computer is not an Android
    // phone.
    const QString id = CloudSyncService::alnumId(device.mac).right(4);
    const QString label = cloudSyncPlatformLabel(device.platform);
    if (device.platform == QLatin1String("atv"))
        return l.cloudSyncDeviceDefaultTv(id);
    if (cloudSyncIsComputer(device.platform))
        return l.cloudSyncDeviceDefaultDesktop(label, id);
    // Android, and a platform without a label, fall through to the phone text, which takes no
    // label.
    if (!label.isEmpty() && device.platform != QLatin1String("android"))
        return l.cloudSyncDeviceDefaultOther(label, id);
    return l.cloudSyncDeviceDefaultPhone(id);
}

// ---------------------------------------------------------------- screen

CloudSyncScreen::CloudSyncScreen(CloudSyncScreenDeps deps, QObject* parent)
    : QObject(parent),
      _d(std::move(deps)),
      _engine(_d.engine ? _d.engine : &CloudSyncService::instance()),
      _clock(_d.clock ? _d.clock : &Clock::instance())
{
    // The engine and the clock come from the deps when given, otherwise from the shared instances.
    // Both are read from _d, as deps has been moved from by then, so _d has to be declared before
    // them in the class.
    connect(_engine, &CloudSyncService::statusChanged, this, &CloudSyncScreen::_onStatus);
    // Texts are looked up when they are read, so a language change needs nothing more than a new
    // read.
    connect(&L10nQml::instance(), &L10nQml::languageChanged, this, &CloudSyncScreen::changed);
}

QDateTime CloudSyncScreen::now() const { return _clock->nowUtc(); }

// Waits for the engine, finds this device's id, then opens the screen for use. Neither step may
// block it: a failed engine start is passed over, and a failed id lookup means that no device is
// marked as the own one.
QCoro::Task<void> CloudSyncScreen::init()
{
    QPointer<CloudSyncScreen> self(this);
    try {
        auto ready = _engine->ensureReady();
        co_await ready;
    } catch (...) {
    }
    // The screen may have been closed during the wait; from here on members are read, so this test
    // has to come first.
    if (!self)
        co_return;
    std::optional<QString> mac;
    try {
        // A lookup given in the deps wins over the engine host's, which is used only if the host
        // exists and offers one.
        if (_d.mac) {
            auto ask = _d.mac();
            mac = co_await ask;
        } else if (const CloudSyncHost* host = _engine->host(); host && host->mac) {
            auto ask = host->mac();
            mac = co_await ask;
        }
    } catch (...) {
        mac.reset();
    }
    if (!self)
        co_return;
    // Set before the signal, because rows() stays empty until then.
    _ready = true;
    const QString id = mac ? CloudSyncService::alnumId(*mac) : QString();
    // An id with nothing left after alnumId is stored as no id. Otherwise a device whose own id is
    // also empty would match it in isOwn().
    _ownId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    emit changed();
    // Not awaited: the load runs on by itself and signals its own progress.
    if (_engine->isPaired())
        _loadDevices();
}

// Follows the engine's pairing. Losing it drops the list and the error, so a later pairing starts
// from a fresh load. While paired, a missing list is loaded, which also means that a status change
// after a failed load tries again.
void CloudSyncScreen::_onStatus()
{
    if (!_engine->isPaired()) {
        _devices.reset();
        _devicesError.reset();
        // Cleared too, or the next pairing would take a load to be running and not start one.
        _loadingDevices = false;
    } else if (_ready && !_devices && !_loadingDevices) {
        _loadDevices();
    }
    emit changed();
}

bool CloudSyncScreen::paired() const { return _engine->isPaired(); }

bool CloudSyncScreen::notPairedBanner() const { return _engine->status().phase == CloudSyncPhase::notPaired; }

// Fixed, untranslated names for the phases; the translated text comes from statusTitle().
QString CloudSyncScreen::phaseName() const
{
    switch (_engine->status().phase) {
    case CloudSyncPhase::idle:
        return QStringLiteral("idle");
    case CloudSyncPhase::syncing:
        return QStringLiteral("syncing");
    case CloudSyncPhase::offline:
        return QStringLiteral("offline");
    case CloudSyncPhase::paused:
        return QStringLiteral("paused");
    case CloudSyncPhase::notPaired:
        return QStringLiteral("notPaired");
    case CloudSyncPhase::unpaired:
        break;
    }
    return QStringLiteral("unpaired");
}

QString CloudSyncScreen::statusTitle() const { return cloudSyncStatusText(strings(), _engine->status(), now()); }

QString CloudSyncScreen::devicesCountText() const
{
    // The loaded list is preferred; until there is one, the count from the status stands in. Zero
    // or less gives no text at all.
    const qsizetype n = _devices ? _devices->size() : _engine->status().deviceCount;
    if (n <= 0)
        return QString();
    if (n == 1)
        return strings().text("cloudSyncDeviceOne");
    return fillN(strings(), "cloudSyncDevicesCount", QStringLiteral("n"), n);
}

QString CloudSyncScreen::statusError() const
{
    const CloudSyncStatus& s = _engine->status();
    // In the notPaired phase the banner row already tells what happened, so the error is held
    // back.
    if (!s.lastError || s.phase == CloudSyncPhase::notPaired)
        return QString();
    return cloudSyncErrorText(strings(), *s.lastError);
}

bool CloudSyncScreen::syncing() const { return _engine->status().phase == CloudSyncPhase::syncing; }

// The list is tested before the error, so a reload that fails leaves the devices already shown in
// place. "loading" also covers the time before the first load has begun.
QString CloudSyncScreen::devicesState() const
{
    if (!_devices)
        return _devicesError ? QStringLiteral("error") : QStringLiteral("loading");
    return _devices->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString CloudSyncScreen::devicesErrorText() const
{
    return _devicesError ? cloudSyncErrorText(strings(), *_devicesError) : QString();
}

bool CloudSyncScreen::isOwn(const SyncDevice& d) const { return _ownId && CloudSyncService::alnumId(d.mac) == *_ownId; }

QVariantList CloudSyncScreen::deviceRows() const
{
    QVariantList out;
    if (!_devices)
        return out;
    const AppLocalizations& l = strings();
    // Read once, so that the "ago" texts of one pass are measured from the same moment.
    const QDateTime n = now();
    for (const SyncDevice& d : *_devices) {
        // The platform (a Latin name) and the last-seen phrase, each
        // isolated, read in the interface's direction.
        QStringList hint;
        const QString label = cloudSyncPlatformLabel(d.platform);
        if (!label.isEmpty())
            hint << bidi::isolated(label);
        // A time at or before the epoch is taken as no time, which avoids a last-seen text of many
        // thousand days.
        if (d.lastSeenAt && d.lastSeenAt->toMSecsSinceEpoch() > 0)
            hint << bidi::isolated(
                l.fill(QStringLiteral("cloudSyncLastSeen"), {{QStringLiteral("time"), cloudSyncAgo(l, *d.lastSeenAt, n)}}));
        out << QVariantMap{{QStringLiteral("key"), deviceKey(d.id)},
                           {QStringLiteral("id"), d.id},
                           {QStringLiteral("title"), cloudSyncDeviceName(l, d)},
                           {QStringLiteral("hint"), hint.isEmpty() ? QString()
                                                                   : bidi::directed(hint.join(QStringLiteral(" \u00B7 ")),
                                                                                    L10nQml::instance().rightToLeft())},
                           {QStringLiteral("own"), isOwn(d)},
                           {QStringLiteral("tv"), d.platform == QLatin1String("atv")},
                           {QStringLiteral("icon"), cloudSyncDeviceIcon(d.platform)}};
    }
    return out;
}

// Fetches the device list, one load at a time: a call made during a load returns at once without
// waiting for that load. On failure the old list is kept and only the error is set.
QCoro::Task<void> CloudSyncScreen::_loadDevices()
{
    if (_loadingDevices)
        co_return;
    _loadingDevices = true;
    // Cleared before the signal, so that a retry shows the loading row in place of the old error.
    _devicesError.reset();
    emit changed();
    QPointer<CloudSyncScreen> self(this);
    try {
        auto load = _engine->loadDevices();
        QList<SyncDevice> list = co_await load;
        if (!self)
            co_return;
        _devices = list;
        qDebug().noquote() << "[CloudSync] devices" << list.size();
    } catch (const CloudSyncApiException& e) {
        if (!self)
            co_return;
        _devicesError = e.kind;
    } catch (...) {
        if (!self)
            co_return;
        // An error without a kind of its own still needs one, or devicesState() would stay at
        // "loading" with no retry row.
        _devicesError = CloudSyncErrorKind::cancelled;
    }
    if (_devicesError)
        qDebug().noquote() << "[CloudSync] devices not loaded";
    _loadingDevices = false;
    emit changed();
}

// Rethrows the stored exception to learn its type: an API error gets its own text, anything else
// the generic one. The pointer must not be null, as rethrowing a null one is undefined.
void CloudSyncScreen::_snackError(const std::exception_ptr& error)
{
    QString text = strings().text("csErrGeneric");
    try {
        std::rethrow_exception(error);
    } catch (const CloudSyncApiException& e) {
        text = cloudSyncErrorText(strings(), e.kind);
    } catch (...) {
    }
    if (_d.snack)
        _d.snack(text, QStringLiteral("error"));
    else
        showOlvoSnack(text, QColor(0xFF, 0x3B, 0x3B), 3000, QStringLiteral("error"));
}

// A confirm dialog's answer. Nothing of the screen is read once it is
// open: the screen may be gone when it answers.
QCoro::Task<bool> CloudSyncScreen::_askConfirm(OlvoConfirmOptions options)
{
    if (_d.confirm) {
        auto ask = _d.confirm(std::move(options));
        const bool ok = co_await ask;
        co_return ok;
    }
    // The options were taken by value, so they live in this coroutine's frame until the dialog has
    // answered.
    auto ask = showOlvoConfirm(this, options);
    const bool ok = co_await ask;
    co_return ok;
}

void CloudSyncScreen::_notify(const QString& text, const QString& icon)
{
    if (_d.snack)
        _d.snack(text, icon);
    else
        showOlvoSnack(text, std::nullopt, 3000, icon);
}

// Runs one dialog at a time. An empty result means that another dialog was open or the screen is
// gone, and the caller must then return without touching the screen. A dialog whose own answer is
// optional gives two layers: the outer one says whether there is an answer to read, the inner one
// whether something was chosen.
template <class T>
QCoro::Task<std::optional<T>> CloudSyncScreen::_askWhileBusy(std::function<QCoro::Task<T>()> ask)
{
    if (_busy)
        co_return std::nullopt;
    // Set before the dialog is created and before any wait, so a second key press already finds it
    // taken.
    _busy = true;
    emit changed();
    QPointer<CloudSyncScreen> self(this);
    std::optional<T> answer;
    std::exception_ptr failed;
    try {
        auto asking = ask();
        answer = co_await asking;
    } catch (...) {
        // The exception is kept for later because _busy has to be freed first, and that needs the
        // test on self below.
        failed = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // Free again, also when the dialog failed: the next one may open.
    _busy = false;
    emit changed();
    if (failed) {
        // Focus is given back here on failure, since the rethrow skips the caller's own request
        // for it.
        emit ensureFocus();
        std::rethrow_exception(failed);
    }
    co_return answer;
}

// Runs one engine call and shows its error. True means that the call succeeded and the screen
// still exists; false covers both a failure and a closed screen, so callers stop there without
// reading members.
QCoro::Task<bool> CloudSyncScreen::_engineStep(std::function<QCoro::Task<void>()> call)
{
    QPointer<CloudSyncScreen> self(this);
    try {
        auto step = call();
        co_await step;
    } catch (...) {
        // The engine call may fail after the screen was closed; there is then nobody to tell.
        if (self)
            _snackError(std::current_exception());
        co_return false;
    }
    co_return !self.isNull();
}

QCoro::Task<void> CloudSyncScreen::_openQuickPair(bool showCode)
{
    // The lambda may use this, because _askWhileBusy calls it before its first wait.
    std::function<QCoro::Task<bool>()> open = [this, showCode]() {
        if (_d.quickPair)
            return _d.quickPair(showCode);
        QuickPairDeps deps = _d.quickPairDeps;
        // The pairing dialog has to work on the same engine as this screen, whatever engine the
        // deps carried.
        deps.engine = _engine;
        return showQuickPair(showCode, deps);
    };
    auto asking = _askWhileBusy(std::move(open));
    const std::optional<bool> answered = co_await asking;
    if (!answered)
        co_return;
    // The dialog's answer is not consulted: the engine's state decides. A device may have joined
    // while the code was showing, so the list is loaded again whenever there is a pairing.
    if (_engine->isPaired())
        _loadDevices();
    emit ensureFocus();
}

// Opens the menu for a device in the current list. An id no longer in it, or an open dialog, makes
// this do nothing.
void CloudSyncScreen::openDevice(const QString& id)
{
    if (!_devices || _busy)
        return;
    for (const SyncDevice& d : *_devices) {
        if (d.id == id) {
            // The device is passed by value, since the list it sits in may be replaced while the
            // menu is open.
            _openDevice(d, isOwn(d));
            return;
        }
    }
}

QCoro::Task<void> CloudSyncScreen::_openDevice(SyncDevice device, bool own)
{
    const AppLocalizations& l = strings();
    // Worked out once and reused for the unlink question, so both dialogs call the device the
    // same.
    const QString name = cloudSyncDeviceName(l, device);
    const QList<SyncChoice> choices = cloudSyncDeviceChoices(l, own);
    std::function<QCoro::Task<std::optional<QVariant>>()> choose = [this, choices, name, platform = device.platform]() {
        if (_d.choice)
            return _d.choice(choices, name);
        return showSyncChoice(choices, int(choices.size()) - 1, cloudSyncDeviceIcon(platform), name);
    };
    auto asking = _askWhileBusy(std::move(choose));
    const std::optional<std::optional<QVariant>> answered = co_await asking;
    if (!answered)
        co_return;
    const std::optional<QVariant>& picked = *answered;
    // The outer layer held, so the screen exists; an empty inner one means no choice was made, and
    // focus goes back to the list.
    if (!picked) {
        emit ensureFocus();
        co_return;
    }
    // The number is the DeviceAct that cloudSyncDeviceChoices stored in the entry.
    switch (DeviceAct(picked->toInt())) {
    case DeviceAct::rename: {
        auto t = _rename(device);
        co_await t;
        break;
    }
    case DeviceAct::unlink: {
        auto t = _unlink(device, name);
        co_await t;
        break;
    }
    case DeviceAct::leave: {
        auto t = _confirmLeave();
        co_await t;
        break;
    }
    }
}

QCoro::Task<void> CloudSyncScreen::_rename(SyncDevice device)
{
    const AppLocalizations& l = strings();
    OlvoTextPromptOptions o;
    // The prompt starts from the stored name, not the default title, so a device without a name
    // opens with an empty field.
    o.initial = device.name;
    o.maxLength = CloudSyncApi::kMaxDeviceNameChars;
    o.title = l.text("cloudSyncRenameTitle");
    o.hint = l.text("cloudSyncRenameHint");
    QPointer<CloudSyncScreen> self(this);
    std::function<QCoro::Task<std::optional<QString>>()> prompt = [this, o]() {
        return _d.prompt ? _d.prompt(o) : OlvoTextPrompt::show(this, o);
    };
    auto asking = _askWhileBusy(std::move(prompt));
    const std::optional<std::optional<QString>> answer = co_await asking;
    if (!answer)
        co_return;
    // A dismissed prompt becomes an empty name and ends like an empty or unchanged entry: no
    // engine call, only focus.
    const QString name = answer->value_or(QString()).trimmed();
    if (name.isEmpty() || name == device.name) {
        emit ensureFocus();
        co_return;
    }
    // The lambda holds the engine, the id and the name rather than this, so the call does not
    // depend on the screen staying open.
    auto renaming = _engineStep([engine = _engine, id = device.id, name]() { return engine->renameDevice(id, name); });
    const bool done = co_await renaming;
    if (!done)
        co_return;
    _notify(l.text("cloudSyncRenamed"), QStringLiteral("check"));
    // Awaited, so that focus is asked for after the rows have changed. The wait is also why self
    // is tested once more below.
    auto reload = _loadDevices();
    co_await reload;
    if (self)
        emit ensureFocus();
}

// Asks first, then removes another device from the group. The name is the one shown in the menu,
// with the default title for a device that has none.
QCoro::Task<void> CloudSyncScreen::_unlink(SyncDevice device, QString name)
{
    const AppLocalizations& l = strings();
    const OlvoConfirmOptions o = olvoQuestion(unlinkTitle(l, name), l.text("cloudSyncUnlinkBody"), l.text("cloudSyncUnlink"),
                                              l.text("cancel"), kLeaveIcon, OlvoTone::danger);
    auto asking = _askWhileBusy<bool>([this, o]() { return _askConfirm(o); });
    const std::optional<bool> ok = co_await asking;
    if (!ok)
        co_return;
    if (!*ok) {
        emit ensureFocus();
        co_return;
    }
    auto unlinking = _engineStep([engine = _engine, id = device.id]() { return engine->unlinkDevice(id); });
    const bool done = co_await unlinking;
    if (!done)
        co_return;
    // The list is taken over from the engine without a new load, and before the focus request, so
    // focus lands on the updated rows.
    _devices = _engine->devices();
    emit changed();
    _notify(l.text("cloudSyncUnlinked"), kLeaveIcon);
    emit ensureFocus();
}

// Takes this device out of the group after a confirmation. The list is not cleared here: _onStatus
// does that once the engine reports that it is no longer paired.
QCoro::Task<void> CloudSyncScreen::_confirmLeave()
{
    const AppLocalizations& l = strings();
    const OlvoConfirmOptions o = olvoQuestion(l.text("cloudSyncLeaveTitle"), l.text("cloudSyncLeaveBody"), l.text("cloudSyncLeave"),
                                              l.text("cancel"), kLeaveIcon, OlvoTone::danger);
    auto asking = _askWhileBusy<bool>([this, o]() { return _askConfirm(o); });
    const std::optional<bool> ok = co_await asking;
    if (!ok || !*ok)
        co_return;
    auto leaving = _engineStep([engine = _engine]() { return engine->leaveGroup(); });
    const bool done = co_await leaving;
    if (!done)
        co_return;
    qDebug().noquote() << "[CloudSync] left the group";
    _notify(l.text("cloudSyncLeft"), kLeaveIcon);
    emit ensureFocus();
}

QCoro::Task<void> CloudSyncScreen::_syncNow()
{
    auto syncing = _engineStep([engine = _engine]() { return engine->syncNow(); });
    const bool done = co_await syncing;
    if (!done)
        co_return;
    // An empty engine list does not replace the one on show, so a sync that brought no devices
    // leaves the rows as they are.
    if (!_engine->devices().isEmpty()) {
        _devices = _engine->devices();
        qDebug().noquote() << "[CloudSync] devices" << _devices->size();
        emit changed();
    }
}

void CloudSyncScreen::attachRoute(Route* route) { _route = route; }

void CloudSyncScreen::noteFocus(const QString& key) const { qDebug().noquote() << "[CloudSync] focus" << key; }

// Pops the screen's own route by name rather than whichever is on top. Without a route or a
// navigator it does nothing.
void CloudSyncScreen::back()
{
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

void CloudSyncScreen::setViewWidth(double w)
{
    // An unchanged width is ignored, because changed() makes listeners build the rows again.
    if (qFuzzyCompare(w, _viewWidth))
        return;
    _viewWidth = w;
    emit changed();
}

// Builds the rows from top to bottom in one of two forms, not paired or paired. The keys given
// here are the ones activate() compares with, so the two must be changed together. One tile in
// each form asks for the first focus.
QVariantList CloudSyncScreen::rows() const
{
    QVariantList out;
    if (!_ready)
        return out;
    const AppLocalizations& l = strings();
    const QColor brand = ThemeTokens::instance().brandAccent();
    // A width of 479 is compact, 480 is not.
    const bool compact = _viewWidth < 480;
    const bool tall = DevicePerformance::instance().isTv();
    const auto tile = [&](const QString& key, const QString& title, const QString& icon) {
        OlvoSettingsTile t;
        t.key = key;
        t.title = title;
        t.icon = icon;
        t.compact = compact;
        t.tall = tall;
        return t;
    };
    // Takes the row by value, so the two layout flags can be set on the copy just before it is
    // turned into a map.
    const auto info = [&](OlvoInfoRow r) {
        r.compact = compact;
        r.tall = tall;
        out.append(olvoInfoMap(r, brand));
    };
    if (!paired()) {
        // The banner is for the notPaired phase alone; a device that is simply unpaired sees the
        // intro first.
        if (notPairedBanner())
            info({QStringLiteral("cloudsync-banner"), l.text("cloudSyncNotPaired"), kLeaveIcon, {}, {}, {},
                  OlvoTone::warn});
        info({QStringLiteral("cloudsync-intro"), l.text("cloudSyncTitle"), QStringLiteral("\u2601"),
              l.text("cloudSyncIntro"), {}, {}, OlvoTone::brand});
        OlvoSettingsTile show = tile(QStringLiteral("cloudsync-show-code"), l.text("quickPairShowCode"), QStringLiteral("\u25A6"));
        show.autofocus = true;
        out.append(olvoTileMap(show, brand));
        out.append(olvoTileMap(tile(QStringLiteral("cloudsync-enter-code"), l.text("quickPairEnterCode"), QStringLiteral("\u2328")), brand));
        info({QStringLiteral("cloudsync-privacy"), l.text("quickPairTitle"), QStringLiteral("\U0001F512"),
              l.text("quickPairPrivacy"), {}, {}, OlvoTone::info});
        return out;
    }
    const CloudSyncPhase phase = _engine->status().phase;
    // Warning tone and broken link are the starting values. Offline and paused change only the
    // icon and keep the tone.
    OlvoTone tone = OlvoTone::warn;
    QString icon = kLeaveIcon;
    switch (phase) {
    case CloudSyncPhase::idle:
        tone = OlvoTone::success;
        icon = QStringLiteral("\u2714");
        break;
    case CloudSyncPhase::syncing:
        tone = OlvoTone::brand;
        icon = QStringLiteral("\u21BB");
        break;
    case CloudSyncPhase::offline:
        icon = QStringLiteral("cloudOff");
        break;
    case CloudSyncPhase::paused:
        icon = QStringLiteral("\u23F8");
        break;
    default:
        break;
    }
    OlvoInfoRow status{QStringLiteral("cloudsync-status"), statusTitle(), icon, {}, {}, {}, tone};
    if (const QString count = devicesCountText(); !count.isEmpty())
        status.hint = count;
    if (const QString error = statusError(); !error.isEmpty())
        status.detail = error;
    info(status);
    OlvoSettingsTile sync = tile(QStringLiteral("cloudsync-sync-now"), l.text("cloudSyncSyncNow"), QStringLiteral("\u21BB"));
    sync.autofocus = true;
    // During a sync the tile shows the busy text, and activate() ignores a press on it.
    sync.busy = syncing();
    sync.busyText = l.text("cloudSyncStatusSyncing");
    out.append(olvoTileMap(sync, brand));
    out.append(olvoTileMap(tile(QStringLiteral("cloudsync-add-device"), l.text("cloudSyncAddDevice"), QStringLiteral("\u2795")), brand));
    out.append(olvoHeaderMap({l.text("cloudSyncDevices"), false}));
    const QString state = devicesState();
    // Exactly one of the four states fills the part below the header; only the error state adds a
    // retry tile.
    if (state == QLatin1String("error")) {
        info({QStringLiteral("cloudsync-error"), devicesErrorText(), QStringLiteral("cloudOff"), {}, {}, {}, OlvoTone::warn});
        out.append(olvoTileMap(tile(QStringLiteral("cloudsync-retry"), l.text("retry"), QStringLiteral("\u21BB")), brand));
    } else if (state == QLatin1String("loading")) {
        info({QStringLiteral("cloudsync-loading"), l.text("cloudSyncStatusSyncing"), QStringLiteral("\u21BB"), {}, {}, {},
              OlvoTone::neutral});
    } else if (state == QLatin1String("empty")) {
        info({QStringLiteral("cloudsync-empty"), l.text("cloudSyncNothingHere"), QStringLiteral("\u2601"), {}, {}, {},
              OlvoTone::neutral});
    } else {
        for (const QVariant& v : deviceRows()) {
            const QVariantMap d = v.toMap();
            OlvoSettingsTile t = tile(d.value(QStringLiteral("key")).toString(), d.value(QStringLiteral("title")).toString(),
                                      d.value(QStringLiteral("icon")).toString());
            t.tone = OlvoTone::info;
            const QString hint = d.value(QStringLiteral("hint")).toString();
            if (!hint.isEmpty())
                t.hint = hint;
            // The own device is marked with a value text and a dot; its menu offers leaving in
            // place of unlinking.
            if (d.value(QStringLiteral("own")).toBool()) {
                t.value = l.text("cloudSyncThisDevice");
                t.valueTone = OlvoTone::success;
                t.valueDot = true;
            }
            out.append(olvoTileMap(t, brand));
        }
    }
    OlvoSettingsTile leave = tile(QStringLiteral("cloudsync-leave"), l.text("cloudSyncLeave"), kLeaveIcon);
    leave.destructive = true;
    leave.tone = OlvoTone::danger;
    out.append(olvoTileMap(leave, brand));
    return out;
}

// Maps a row's key to its action. Keys of plain info rows match nothing here and are ignored.
// Adding a device and showing the code open the same dialog.
void CloudSyncScreen::activate(const QString& key)
{
    if (key == QLatin1String("cloudsync-show-code") || key == QLatin1String("cloudsync-add-device"))
        openQuickPair(true);
    else if (key == QLatin1String("cloudsync-enter-code"))
        openQuickPair(false);
    else if (key == QLatin1String("cloudsync-sync-now")) {
        // The tile stays in the list during a sync, so a second press is stopped here.
        if (!syncing())
            syncNow();
    } else if (key == QLatin1String("cloudsync-leave"))
        confirmLeave();
    else if (key == QLatin1String("cloudsync-retry"))
        retry();
    else if (key.startsWith(QLatin1String("cloudsync-device-")))
        openDevice(key.mid(int(sizeof("cloudsync-device-")) - 1));
}

namespace cloudsync_launch {

// Creates the screen and its route together and returns the route to the caller, who has to push
// it.
Route* cloudSyncRoute()
{
    auto* screen = new CloudSyncScreen();
    auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/CloudSyncScreen.qml")),
                            {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::fadeSlideRoute());
    // The screen is created without a parent; from here the route owns it and deletes it along
    // with itself. That deletion is what the guarded pointers in the coroutines watch for.
    screen->setParent(route);
    screen->attachRoute(route);
    // Started last, once owner and route are set, as it runs at once up to its first wait and goes
    // on by itself after that.
    screen->init();
    qDebug().noquote() << "[CloudSync] screen open";
    return route;
}

} // namespace cloudsync_launch

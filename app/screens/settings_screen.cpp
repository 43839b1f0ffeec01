/*
 * Shows the settings page as a flat list of row maps and runs the action behind a row. `facts`
 * takes a snapshot of the app, the services and the screen's own flags, `SettingsModel::rows`
 * turns it into rows without side effects, and `rebuild` stores them and signals the view. The
 * view sends row keys back to `activate`, which starts longer actions as coroutines through
 * `launch`. Those flows can outlive the screen, so they hold a `QPointer` to it and test it after
 * an await before touching members. Services and dialogs come in through `SettingsDeps`; the
 * constructor fills most gaps with the application's own, and `settingsRoute` wires the
 * navigation.
 */
#include "screens/settings_screen.h"

#include "core/build_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "providers/app_provider.h"
#include "screens/cloudsync_screen.h"
#include "screens/connection_check_screen.h"
#include "screens/playlists_screen.h"
#include "services/catalog_section_loader.h"
#include "services/crash/crash_reporter.h"
#include "services/device_performance.h"
#include "services/live_engine_prefs.h"
#include "services/live_engine_router.h"
#include "services/parental_service.h"
#include "services/playlists_repository.h"
#include "services/storage_service.h"
#include "design/motion_policy.h"
#include "design/olvo_tokens.h"
#include "utils/app_snackbar.h"
#include "utils/app_version_label.h"
#include "services/content_order_pref.h"
#include "utils/clock.h"
#include "utils/page_transitions.h"
#include "services/playlist_policy.h"
#include "services/user_error_map.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/pin_pad.h"
#include "widgets/settings_pickers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

const QString kCopyIcon = QStringLiteral("\u2398");
const QString kErrorIcon = QStringLiteral("\u26A0");
const QString kInfoIcon = QStringLiteral("\u24D8");
const QString kLockIcon = QStringLiteral("\U0001F512");
const QString kOpenLockIcon = QStringLiteral("\U0001F513");
const QString kCleanIcon = QStringLiteral("\U0001F9F9");
const QString kHistoryIcon = QStringLiteral("\u27F2");

// Shows a picker; its chosen value, none when it was dismissed.
template <typename T>
QCoro::Task<std::optional<T>> pickerAnswer(SettingsPicker* picker, Navigator* nav)
{
    auto shown = SettingsPicker::show(picker, nav);
    const QVariant v = co_await shown;
    // An invalid QVariant stands for a dismissal. A chosen 0 or empty string is still a valid
    // variant, so picking index 0 is not mistaken for backing out.
    if (!v.isValid())
        co_return std::nullopt;
    co_return v.value<T>();
}

} // namespace

// ---------------------------------------------------------------- rules

namespace SettingsModel {

// Picks the colour by urgency, worst case first: a banned or expired playlist is danger even if
// time is left on it. A playlist without a remaining time counts as success, since there is no end
// to warn about.
OlvoTone subscriptionTone(const PlaylistSubscription& sub)
{
    if (sub.banned || sub.expired)
        return OlvoTone::danger;
    if (!sub.secondsLeft)
        return OlvoTone::success;
    const qint64 left = *sub.secondsLeft;
    // The limits are 3 hours and 24 hours in seconds, both exclusive: 10799 left gives danger,
    // 10800 gives warn, 86399 still warn and 86400 success. Zero or a negative rest also lands in
    // danger.
    if (left < 10800)
        return OlvoTone::danger;
    if (left < 86400)
        return OlvoTone::warn;
    return OlvoTone::success;
}

// Has three outcomes: without a subscription the row keeps its neutral info tone and no pill, a
// disabled one gets a danger detail but no pill, and otherwise pill, detail and tone all come from
// the subscription.
OlvoInfoRow subscriptionRow(const std::optional<PlaylistSubscription>& sub, const AppLocalizations& l)
{
    OlvoInfoRow r;
    r.key = QStringLiteral("row-subscription");
    r.title = l.text("settingsSubscription");
    r.hint = l.text("settingsSubscriptionHint");
    r.icon = QStringLiteral("\u2605");
    r.tone = OlvoTone::info;
    if (!sub)
        return r;
    if (SubscriptionText::isDisabled(*sub)) {
        r.detail = l.text("errAccountExpired");
        r.tone = OlvoTone::danger;
        return r;
    }
    r.pillText = SubscriptionText::status(*sub, l);
    // The dot belongs to the pill, so it is set only when the status gave a text.
    r.pillDot = r.pillText.has_value();
    r.detail = SubscriptionText::summary(*sub, l);
    r.tone = subscriptionTone(*sub);
    return r;
}

// Gives the short text on the playlists tile. With an active playlist it is its name and the
// count, joined by a dot; without one it is the count alone.
QString playlistsValue(const SettingsFacts& f, const AppLocalizations& l)
{
    // A count of zero does not yet mean unlinked: the device record may already know a playlist
    // the repository does not list, and then the tile says linked.
    if (f.playlistsCount == 0)
        return f.record && f.record->hasPlaylist() ? l.text("settingsValueLinked") : l.text("settingsValueNotLinked");
    const int max = f.snapshot ? f.snapshot->max : PlaylistsSnapshot::kDefaultMax;
    const QString count = l.settingsPlaylistsCount(f.playlistsCount, max);
    if (!f.active)
        return count;
    // The position in the snapshot goes into the display name together with the default name. It
    // stays 0 when there is no snapshot or the active playlist is not in it.
    int index = 0;
    if (f.snapshot)
        for (int i = 0; i < f.snapshot->playlists.size(); ++i)
            if (f.snapshot->playlists[i].id == f.active->id) {
                index = i;
                break;
            }
    const QString name = playlist_policy::playlistDisplayName(*f.active, index, l.text("playlistDefault"));
    return l.playlistInUseName(name) + QStringLiteral(" · ") + count;
}

// Joins the sort mode and the two switches into one line. With `az` and both switches on it gives
// three parts: A to Z, Arabic first, Arabic hidden. In the default order the first two share one
// text, so the same switches give two parts.
QString orderLabel(ChannelSortMode order, bool arabicFirst, bool hideArabic, const AppLocalizations& l)
{
    QString out;
    if (order == ChannelSortMode::az || order == ChannelSortMode::za) {
        out = l.text(order == ChannelSortMode::az ? "orderAz" : "orderZa");
        if (arabicFirst)
            out += QStringLiteral(" · ") + l.text("orderArabicFirst");
    } else {
        out = arabicFirst ? l.text("orderDefaultWithArabic") : l.text("orderDefault");
    }
    if (hideArabic)
        out += QStringLiteral(" · ") + l.text("hideArabicOn");
    return out;
}

// Anything but the two known names, an empty or unknown preference included, reads as automatic.
QString liveEngineLabel(const QString& pref, const AppLocalizations& l)
{
    if (pref == QLatin1String("media3"))
        return l.text("liveEngineMedia3");
    if (pref == QLatin1String("mpv"))
        return l.text("liveEngineMpv");
    return l.text("liveEngineAuto");
}

// Differs from the live label in one case: no engine was chosen and automatic means the standard
// player here. A preference of "mpv" keeps its own label even when `autoIsStandard` is true.
QString vodEngineLabel(const QString& pref, bool autoIsStandard, const AppLocalizations& l)
{
    const bool chosen = pref == QLatin1String("media3") || pref == QLatin1String("mpv");
    return !chosen && autoIsStandard ? l.text("engineAutoNowStandard") : liveEngineLabel(pref, l);
}

// The screen's own refresh wins over the app's loading state: a second press during it is dropped
// without a word, while a load started elsewhere is answered with a notice.
RefreshStart refreshStart(bool refreshing, bool appLoading)
{
    if (refreshing)
        return RefreshStart::ignore;
    return appLoading ? RefreshStart::snackOnly : RefreshStart::run;
}

// Chooses the notice after a refresh; the order of the tests matters. A missing playlist hides
// everything else, and success needs new data, no error and a live section that holds something.
RefreshSnack refreshSnack(const SettingsRefreshOutcome& o)
{
    if (!o.linked)
        return RefreshSnack::noPlaylist;
    if (o.revisionChanged && !o.lastError && o.liveHasData)
        return RefreshSnack::refreshed;
    // An error counts when a load ran in this refresh or when it differs from the one seen before.
    // An old error that is still there although nothing loaded gives no notice, as it says nothing
    // about this attempt.
    if (o.lastError && (o.loadRan || o.lastError != o.errorBefore))
        return RefreshSnack::error;
    return RefreshSnack::none;
}

namespace {

// Common start of a tile. The layout flags are set here so that tiles built through it follow the
// same width and TV mode; callers add value, tone and busy state.
OlvoSettingsTile tile(const SettingsFacts& f, QString key, QString title, QString hint, QString icon)
{
    OlvoSettingsTile t;
    t.key = std::move(key);
    t.title = std::move(title);
    t.hint = std::move(hint);
    t.icon = std::move(icon);
    t.compact = f.compact;
    t.tall = f.tall;
    return t;
}

} // namespace

// Builds the page from top to bottom. The order is also the order of the Up and Down keys, because
// `focusableKeys` reads it from the result. The tile keys are matched as text in `activate`, so a
// new or renamed tile needs its branch there.
QVariantList rows(const SettingsFacts& f, const AppLocalizations& l, const QColor& brand)
{
    QVariantList out;
    const auto header = [&](const char* key, bool first = false) {
        out.append(olvoHeaderMap({l.text(key), first}));
    };
    const auto add = [&](const OlvoSettingsTile& t) { out.append(olvoTileMap(t, brand)); };
    // Takes the row by value because it completes the layout flags before the row is turned into a
    // map.
    const auto info = [&](OlvoInfoRow r) {
        r.compact = f.compact;
        r.tall = f.tall;
        out.append(olvoInfoMap(r, brand));
    };

    header("settingsGroupAccount", true);
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-mac"), l.text("settingsMacAddress"), l.text("settingsMacHint"), QStringLiteral("\u2316"));
        t.value = f.mac;
        t.tone = OlvoTone::info;
        // This is the one tile that asks for autofocus. It is also the first focusable key, the
        // row `handleKey` starts from when the remembered key is not in the list.
        t.pillAlways = t.valueLtr = t.valueMono = t.autofocus = true;
        t.trailingIcon = kCopyIcon;
        add(t);
    }
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-refresh"), l.text("refresh"), l.text("settingsRefreshHint"), QStringLiteral("\u21BB"));
        // A busy tile stays in the list and keeps its key, so the focus does not jump while a
        // refresh runs; `refresh` itself turns away a second press.
        t.busy = f.refreshing;
        t.busyText = l.text("refreshing");
        add(t);
    }
    info(subscriptionRow(f.sub, l));
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-cloudsync"), l.text("cloudSyncTitle"), l.text("settingsCloudSyncHint"), QStringLiteral("\u2601"));
        t.value = f.cloudLinked ? l.text("settingsValueLinked") : l.text("settingsValueNotLinked");
        add(t);
    }
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-parental"), l.text("parentalTitle"), l.text("settingsParentalHint"), kLockIcon);
        t.value = f.pinSet ? l.text("settingsValueOn") : l.text("settingsValueOff");
        t.valueTone = f.pinSet ? OlvoTone::success : OlvoTone::neutral;
        // The dot shows only while a PIN is set, unlike the crash report tile below, which has its
        // dot in both states.
        t.valueDot = f.pinSet;
        add(t);
    }
    header("playlistsTitle");
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-playlists"), l.text("playlistsTitle"), l.text("settingsPlaylistsHint"), QStringLiteral("\u2630"));
        t.value = playlistsValue(f, l);
        add(t);
    }
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-playlist-web"), l.text("settingsPlaylistWebTitle"),
                                  l.settingsPlaylistWebHint(f.webHost), QStringLiteral("\U0001F310"));
        t.trailingIcon = QStringLiteral("\u2197");
        add(t);
    }
    // The Playback group has no rows but the engine rows; without them no
    // header stands over an empty group.
    if (f.engineChoice) {
        // `activate` tests the same switch again before it opens an engine picker, so a key from
        // rows built earlier does nothing once the choice is off.
        header("settingsGroupPlayback");
        OlvoSettingsTile live = tile(f, QStringLiteral("tile-live-engine"), l.text("liveEngineTitle"), l.text("settingsLiveEngineHint"), QStringLiteral("\u21C4"));
        live.value = liveEngineLabel(f.liveEngine, l);
        add(live);
        OlvoSettingsTile vod = tile(f, QStringLiteral("tile-vod-engine"), l.text("vodEngineTitle"), l.text("settingsVodEngineHint"), QStringLiteral("\U0001F39E"));
        vod.value = vodEngineLabel(f.vodEngine, f.autoVodStandard, l);
        add(vod);
    }
    header("settingsGroupContent");
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-order"), l.text("settingsOrderTitle"), l.text("settingsOrderHint"), QStringLiteral("\u21C5"));
        t.value = orderLabel(f.order, f.arabicFirst, f.hideArabic, l);
        add(t);
    }
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-language"), l.text("language"), l.text("settingsLanguageHint"), QStringLiteral("\U0001F310"));
        t.value = AppLocalizations::nativeLanguageLabel(f.languageCode);
        add(t);
    }
    header("settingsGroupMaintenance");
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-clear-cache"), l.text("settingsClearCacheTitle"), l.text("settingsClearCacheHint"), kCleanIcon);
        t.tone = OlvoTone::warn;
        t.busy = f.clearing;
        t.busyText = l.text("clearingCache");
        add(t);
    }
    add(tile(f, QStringLiteral("tile-connection-check"), l.text("connCheckTitle"), l.text("settingsConnectionCheckHint"), QStringLiteral("\u2637")));
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-crash-reports"), l.text("crashReportsTitle"), l.text("crashReportsHint"), QStringLiteral("\u2691"));
        t.value = f.crashReportsOn ? l.text("crashReportsOn") : l.text("crashReportsOff");
        t.valueTone = f.crashReportsOn ? OlvoTone::success : OlvoTone::neutral;
        t.valueDot = true;
        add(t);
    }
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-clear-recent"), l.text("settingsClearRecentTitle"), l.text("settingsClearRecentHint"), kHistoryIcon);
        t.destructive = true;
        add(t);
    }
    header("settingsGroupAbout");
    add(tile(f, QStringLiteral("tile-support"), l.text("support"), l.text("settingsSupportHint"), QStringLiteral("\u260E")));
    {
        OlvoInfoRow r;
        r.key = QStringLiteral("row-version");
        r.title = l.text("settingsAppVersion");
        r.hint = l.text("settingsVersionHint");
        r.icon = kInfoIcon;
        r.pillText = f.versionLabel;
        r.tone = OlvoTone::info;
        r.ltr = true;
        info(r);
    }
    {
        OlvoSettingsTile t = tile(f, QStringLiteral("tile-power"), l.text("power"), l.text("settingsPowerHint"), QStringLiteral("\u23FB"));
        t.destructive = true;
        add(t);
    }
    return out;
}

// Collects the keys the remote can reach. Headers and other kinds of row are skipped, so Up and
// Down pass over them.
QStringList focusableKeys(const QVariantList& rows)
{
    QStringList keys;
    for (const QVariant& v : rows) {
        const QVariantMap row = v.toMap();
        if (row.value(QStringLiteral("kind")) == QLatin1String("tile"))
            keys << row.value(QStringLiteral("key")).toString();
    }
    return keys;
}

// Builds the full row list just to read its keys. The colour goes into the row maps but has no
// influence on the keys, so an empty one is enough.
QStringList focusableKeys(const SettingsFacts& f)
{
    return focusableKeys(rows(f, AppLocalizations::forLanguageCode(f.languageCode), QColor()));
}

} // namespace SettingsModel

// ---------------------------------------------------------------- screen

bool& SettingsScreen::engineChoiceEnabled()
{
    // One flag for the whole process, off at the start and handed out by reference so that callers
    // can set it. Writing it sends no signal; the engine rows come or go with the next `rebuild`.
    static bool on = false;
    return on;
}

// Fills in each service or callback the caller left out, then reads the stored preferences,
// connects the signals and builds the first rows. The app, the page openers and `watchCloud` get
// no default and are tested where they are used. The services are held as plain pointers and must
// outlive the screen.
SettingsScreen::SettingsScreen(std::optional<QString> mac, SettingsDeps deps, QObject* parent)
    : QObject(parent), _d(std::move(deps)), _mac(std::move(mac))
{
    if (!_d.repo)
        _d.repo = &PlaylistsRepository::instance();
    if (!_d.guard)
        _d.guard = &ParentalGuard::instance();
    if (!_d.parental)
        _d.parental = &ParentalService::instance();
    if (!_d.storage)
        _d.storage = &StorageService::instance();
    if (!_d.crash)
        _d.crash = &CrashReporter::instance();
    if (!_d.navigator)
        _d.navigator = &Navigator::root();
    if (!_d.copyText)
        _d.copyText = [](const QString& t) {
            if (QClipboard* cb = QGuiApplication::clipboard())
                cb->setText(t);
        };
    if (!_d.openUrl)
        _d.openUrl = [](const QUrl& u) { return QDesktopServices::openUrl(u); };
    if (!_d.webOrigin)
        _d.webOrigin = [] { return BuildSettings::instance().webSiteOrigin; };
    if (!_d.quit)
        _d.quit = [] { QCoreApplication::quit(); };
    // Without a cloud service wired in, the page behaves as unpaired: the tile reads not linked
    // and the clear-recent question leaves out its linked line.
    if (!_d.cloudPaired)
        _d.cloudPaired = [] { return false; };
    if (!_d.cloudLinked)
        _d.cloudLinked = [] { return false; };
    if (!_d.isTv)
        _d.isTv = [] { return DevicePerformance::instance().isTv(); };
    if (!_d.typing)
        _d.typing = [] { return tvPrimaryFocusInsideEditableText(); };
    if (!_d.snack)
        _d.snack = [](const QString& m, const QString& icon, int ms) { showOlvoSnack(m, std::nullopt, ms, icon); };
    // Read after the navigator's default is in place, since the callbacks below copy this pointer.
    // Moving it further up could hand them a null navigator.
    Navigator* nav = _d.navigator;
    if (!_d.confirm)
        _d.confirm = [nav](OlvoConfirmOptions o) { return showOlvoConfirm(nav, std::move(o)); };
    if (!_d.enterNewPin)
        _d.enterNewPin = [this]() { return PinPad::enterNew(this); };
    if (!_d.verifyPin)
        _d.verifyPin = [this](QString prompt) { return PinPad::verify(this, std::move(prompt), _d.parental); };
    if (!_d.orderPicker)
        _d.orderPicker = [nav](ChannelSortMode current, std::function<void(int)> onSwitch) {
            // The lambda is no coroutine itself. `pickerAnswer` takes the navigator as a parameter
            // and keeps it in its own frame, so a waiting picker does not depend on the lambda's
            // captures.
            return pickerAnswer<int>(SettingsPicker::order(current, std::move(onSwitch)), nav);
        };
    if (!_d.languagePicker)
        _d.languagePicker = [nav](QString current) { return pickerAnswer<QString>(SettingsPicker::language(current), nav); };
    if (!_d.parentalDialog)
        _d.parentalDialog = [nav]() { return pickerAnswer<int>(SettingsPicker::parental(), nav); };
    if (!_d.enginePicker)
        _d.enginePicker = [nav](bool vod, QString current) {
            return pickerAnswer<QString>(SettingsPicker::engine(vod, current), nav);
        };

    // These three are copies of stored preferences. `facts` shows the copies, so the pickers must
    // read them again after saving or the tiles would keep the old value.
    _order = ContentOrderPref::current();
    _liveEngine = LiveEnginePrefs::current();
    _vodEngine = VodEnginePrefs::current();
    // The crash-report row shows the stored value.
    _d.crash->loadSetting();

    if (_d.app) {
        // The starting values are taken before connecting, so the first `changed` from the app is
        // compared with what the first rows were built from.
        _watched = watched();
        connect(_d.app, &AppProvider::changed, this, &SettingsScreen::onAppChanged);
    }
    if (_d.watchCloud)
        _d.watchCloud(this, [this] { onCloudChanged(); });
    connect(_d.repo, &PlaylistsRepository::changed, this, &SettingsScreen::rebuild);
    connect(_d.crash, &CrashReporter::settingChanged, this, &SettingsScreen::rebuild);
    connect(&L10nQml::instance(), &L10nQml::languageChanged, this, &SettingsScreen::rebuild);
    connect(&ThemeTokens::instance(), &ThemeTokens::brandChanged, this, &SettingsScreen::rebuild);
    // Comes last because it reads the services, preferences and callbacks set up above. From here
    // on the view has rows to show.
    rebuild();
}

SettingsScreen::~SettingsScreen() { _closed = true; }

// Ties the screen to its page. Once the route has completed, `_closed` is set although the object
// may still exist, so flows that are waiting for an answer can tell that the page has gone.
void SettingsScreen::attachRoute(Route* route)
{
    _route = route;
    if (!route)
        return;
    connect(route, &Route::completed, this, [this](const QVariant&) { _closed = true; });
    // Back on top after a picker or a dialog: the focused row takes the
    // focus again (its item may be new).
    connect(route, &Route::currentChanged, this, [this, route] {
        if (route->isCurrent())
            emit focusKeyChanged();
    });
}

SettingsScreen::Watched SettingsScreen::watched() const
{
    if (!_d.app)
        return {};
    return {_d.app->deviceId(), _d.app->languageCode(), _d.app->playlistSub(), _d.app->deviceRecord()};
}

// The app's `changed` covers more than this page shows. Comparing device id, language,
// subscription and device record first avoids rebuilding all rows for changes that concern other
// pages.
void SettingsScreen::onAppChanged()
{
    const Watched now = watched();
    if (now == _watched)
        return;
    _watched = now;
    rebuild();
}

// Compares with the state the current rows were built from, not with the last signal. Status
// changes that leave the link as it was cost no rebuild.
void SettingsScreen::onCloudChanged()
{
    if (_d.cloudLinked() != _cloudLinkedShown)
        rebuild();
}

// An identity given to the constructor wins over the app's device id, even if it is empty. With
// neither, the text is empty.
QString SettingsScreen::mac() const
{
    if (_mac)
        return *_mac;
    if (_d.app && _d.app->deviceId())
        return *_d.app->deviceId();
    return {};
}

QString SettingsScreen::languageCode() const
{
    return _d.app ? _d.app->languageCode() : L10nQml::instance().language();
}

bool SettingsScreen::rtl() const { return AppLocalizations::forLanguageCode(languageCode()).isRightToLeft(); }

// Gathers what the rows need in one go, so one build works from one set of values. Without an app
// the subscription and the device record keep their defaults.
SettingsFacts SettingsScreen::facts() const
{
    SettingsFacts f;
    f.mac = mac();
    f.languageCode = languageCode();
    if (_d.app) {
        f.sub = _d.app->playlistSub();
        f.record = _d.app->deviceRecord();
    }
    f.playlistsCount = _d.repo->count();
    f.snapshot = _d.repo->snapshot();
    f.active = _d.repo->active();
    f.cloudLinked = _d.cloudLinked();
    f.pinSet = _d.guard->pinSet();
    f.order = _order;
    f.arabicFirst = ContentOrderPref::seriesArabicFirst().value();
    f.hideArabic = ContentOrderPref::hideArabic().value();
    // Any setting other than off counts as on. `toggleCrashReports` uses the same test, so a press
    // always asks for the opposite of what the tile shows.
    f.crashReportsOn = _d.crash->setting() != CrashReporter::Setting::off;
    f.liveEngine = _liveEngine;
    f.vodEngine = _vodEngine;
    f.autoVodStandard = LiveEngineRouter::autoVodIsStandardOnThisDevice();
    f.engineChoice = engineChoiceEnabled();
    f.refreshing = _refreshing;
    f.clearing = _clearing;
    // The limit is exclusive: a view exactly `kCompactBelow` wide gets the wide layout.
    // `setViewWidth` makes the same comparison to find out whether a rebuild is due.
    f.compact = _width < SettingsModel::kCompactBelow;
    f.tall = _d.isTv();
    f.versionLabel = appVersionLabel();
    // QUrl finds a host only behind a scheme; an empty origin, or a bare name without one, leaves
    // the host in the hint empty.
    f.webHost = QUrl(_d.webOrigin()).host();
    return f;
}

// The one place where the rows are replaced. The link state is noted from the same facts for
// `onCloudChanged`, and `changed` goes out after the rows are stored, so a view that reads them in
// its handler sees the new list.
void SettingsScreen::rebuild()
{
    const SettingsFacts f = facts();
    _cloudLinkedShown = f.cloudLinked;
    _rows = SettingsModel::rows(f, AppLocalizations::forLanguageCode(languageCode()), ThemeTokens::instance().brandAccent());
    emit changed();
}

// Resizing can call this often. The rows depend on which side of the limit the width is, not on
// the width itself, so they are rebuilt only when the limit is crossed.
void SettingsScreen::setViewWidth(double w)
{
    if (w == _width)
        return;
    const bool wasCompact = _width < SettingsModel::kCompactBelow;
    _width = w;
    if (wasCompact != (w < SettingsModel::kCompactBelow))
        rebuild();
}

// Ignores keys that are not focusable at the moment, and a key that already has the focus. A view
// that reports the focus back therefore sets off no second signal.
void SettingsScreen::setFocusKey(const QString& key)
{
    if (key == _focusKey || !focusable().contains(key))
        return;
    _focusKey = key;
    qDebug().noquote() << "[Settings] focus" << key;
    emit focusKeyChanged();
}

bool SettingsScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode));
}

// Moves the focus by key and returns whether the key was used up. Confirm keys are not handled
// here and return false; a row is run through `activate`.
bool SettingsScreen::handleKey(const TvKeyEvent& e)
{
    if (e.isUp())
        return false;
    if (tvIsBackKey(e.logicalKey)) {
        // The first Back leaves a text field, the second closes the screen
        // (through the route's back handler).
        if (e.isDown() && _d.typing && _d.typing()) {
            emit focusSelfRequested();
            return true;
        }
        return false;
    }
    const QStringList keys = focusable();
    // A key that is not in the list gives -1, which is raised to 0. The next Down then goes to the
    // second row, and Up stays where it is.
    const int at = std::max<qsizetype>(0, keys.indexOf(_focusKey));
    if (e.logicalKey == Qt::Key_Down) {
        if (at + 1 < keys.size())
            setFocusKey(keys[at + 1]);
        // Down is used up on the last row too, as Up is on the first. The focus stops at the ends
        // without wrapping, and the key does not move on to another handler.
        return true;
    }
    if (e.logicalKey == Qt::Key_Up) {
        if (at > 0)
            setFocusKey(keys[at - 1]);
        return true;
    }
    // Left and Right stay on the row.
    return e.logicalKey == Qt::Key_Left || e.logicalKey == Qt::Key_Right;
}

// Removes this screen's own route rather than whatever is on top. Nothing happens without a route
// or when the route is in no navigator.
void SettingsScreen::back()
{
    if (_route && _route->navigator())
        _route->navigator()->popRoute(_route);
}

void SettingsScreen::snack(const QString& message, const QString& icon, int durationMs) const
{
    if (_d.snack)
        _d.snack(message, icon, durationMs);
}

namespace {
// Runs one of the screen's flows; a failure it passes on ends here, logged.
void launch(SettingsScreen* s, QCoro::Task<void> task, const char* what)
{
    // The task and its name are parameters, not captures, so they live in the coroutine's frame
    // after this function has returned. The screen is just the context of the empty callback: its
    // end does not stop the flow, which is why the flows check for it themselves.
    QCoro::connect([](QCoro::Task<void> t, const char* name) -> QCoro::Task<void> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Settings]" << name << "failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "[Settings]" << name << "failed";
        }
    }(std::move(task), what), s, []() {});
}
} // namespace

// Runs the row with the given key, from the remote or by touch. Unknown keys match no branch and
// do nothing. Short actions run at once; those that wait for an answer go through `launch`, so
// this returns before they are done.
void SettingsScreen::activate(const QString& key)
{
    if (!alive())
        return;
    // Moves the focus first, so that after a dialog closes `attachRoute` brings it back to the row
    // that opened it.
    setFocusKey(key);
    qDebug().noquote() << "[Settings] activate" << key;
    if (key == QLatin1String("tile-mac"))
        copyIdentity();
    else if (key == QLatin1String("tile-refresh"))
        launch(this, refresh(), "refresh");
    else if (key == QLatin1String("tile-cloudsync")) {
        if (_d.openCloudSync)
            _d.openCloudSync();
    } else if (key == QLatin1String("tile-parental"))
        launch(this, parentalSetup(), "parental setup");
    else if (key == QLatin1String("tile-playlists")) {
        if (_d.openPlaylists)
            _d.openPlaylists();
    } else if (key == QLatin1String("tile-playlist-web"))
        openWebPage();
    else if (key == QLatin1String("tile-live-engine") && engineChoiceEnabled())
        launch(this, pickEngine(false), "live engine");
    else if (key == QLatin1String("tile-vod-engine") && engineChoiceEnabled())
        launch(this, pickEngine(true), "vod engine");
    else if (key == QLatin1String("tile-order"))
        launch(this, pickOrder(), "order");
    else if (key == QLatin1String("tile-language"))
        launch(this, pickLanguage(), "language");
    else if (key == QLatin1String("tile-clear-cache"))
        launch(this, clearCache(), "clear cache");
    else if (key == QLatin1String("tile-connection-check")) {
        if (_d.openConnectionCheck)
            _d.openConnectionCheck();
    } else if (key == QLatin1String("tile-crash-reports"))
        toggleCrashReports();
    else if (key == QLatin1String("tile-clear-recent"))
        launch(this, clearRecent(), "clear recent");
    else if (key == QLatin1String("tile-support")) {
        if (_d.openSupport)
            _d.openSupport(mac());
    } else if (key == QLatin1String("tile-power"))
        launch(this, exitApp(), "exit");
}

void SettingsScreen::copyIdentity()
{
    _d.copyText(mac());
    snack(AppLocalizations::forLanguageCode(languageCode()).text("macCopied"), kCopyIcon);
}

void SettingsScreen::toggleCrashReports()
{
    const bool on = _d.crash->setting() != CrashReporter::Setting::off;
    // No rebuild is needed here: the reporter's `settingChanged` is connected to `rebuild`.
    _d.crash->setUserEnabled(!on);
}

// Reloads the playlist and reports the result. It compares the loader before and after, because
// the answer of `tryLoadPlaylist` only tells whether a playlist is linked, not whether data came
// in.
QCoro::Task<void> SettingsScreen::refresh()
{
    QPointer<SettingsScreen> self(this);
    if (!_d.app)
        co_return;
    AppProvider* app = _d.app;
    switch (SettingsModel::refreshStart(_refreshing, app->isLoading())) {
    case SettingsModel::RefreshStart::ignore: co_return;
    case SettingsModel::RefreshStart::snackOnly: snack(app->strings().text("refreshing"), kInfoIcon); co_return;
    case SettingsModel::RefreshStart::run: break;
    }
    // Set before the first await, so a second press finds it and is ignored. From here each way
    // out has to pass through `stop`, or the tile would stay busy and refuse further refreshes.
    _refreshing = true;
    rebuild();
    CatalogSectionLoader& loader = app->sectionLoader();
    SettingsRefreshOutcome o;
    // Revision and error are noted before the load starts; read later, they could not show what
    // this refresh changed.
    const int revisionBefore = loader.revision();
    o.errorBefore = loader.lastError();
    // Becomes true once the live section is seen loading during this refresh. It is shared with
    // the connected lambda, and it is the sign of a load that stored nothing new and so left the
    // revision as it was.
    auto ran = std::make_shared<bool>(false);
    const QMetaObject::Connection watch = connect(&loader, &CatalogSectionLoader::changed, this, [ran, &loader] {
        if (loader.statusOf(CatalogSection::live).loading)
            *ran = true;
    });
    // Ends the refresh on success, failure and closing alike. The connection is cut by its handle,
    // which works even if the screen is gone; the flag and rows are touched only while it exists.
    const auto stop = [self, watch] {
        QObject::disconnect(watch);
        if (self) {
            self->_refreshing = false;
            self->rebuild();
        }
    };
    try {
        auto load = app->tryLoadPlaylist();
        o.linked = co_await load;
    } catch (...) {
        // The busy state is undone first, then the error goes on to `launch`, which logs it.
        stop();
        throw;
    }
    if (!self || !self->alive()) {
        stop();
        co_return;
    }
    // The loader's revision moves only when a load stored new data: a
    // reload that brought the same channel list has refreshed all the same.
    o.revisionChanged = loader.revision() != revisionBefore || *ran;
    o.lastError = loader.lastError();
    o.loadRan = *ran;
    o.liveHasData = loader.statusOf(CatalogSection::live).hasData;
    const AppLocalizations& l = app->strings();
    switch (SettingsModel::refreshSnack(o)) {
    case SettingsModel::RefreshSnack::noPlaylist: snack(l.text("noPlaylistLinkedRefresh"), kInfoIcon, 4000); break;
    case SettingsModel::RefreshSnack::refreshed:
        snack(l.text("snackRefreshed"), kInfoIcon);
        // The time is stored only with the success notice; a failed refresh, or one without a
        // playlist, leaves the last time as it was.
        _d.storage->setLastUpdated(Clock::instance().nowUtc());
        break;
    case SettingsModel::RefreshSnack::error: {
        const std::optional<UserMsg> kind = loader.lastErrorKind();
        // A classified error is preferred over its raw text. Reading `lastError` is valid here
        // because `refreshSnack` returns `error` only when one is present.
        snack(kind ? user_error_map::userMessageText(l, *kind) : user_error_map::userMessage(l, *o.lastError), kErrorIcon, 4000);
        break;
    }
    case SettingsModel::RefreshSnack::none: break;
    }
    stop();
}

// Has two ways: with a PIN set it must be entered before the manage dialog opens, and without one
// a new PIN is asked for and stored. Cancelling either pad changes nothing.
QCoro::Task<void> SettingsScreen::parentalSetup()
{
    QPointer<SettingsScreen> self(this);
    const AppLocalizations l = AppLocalizations::forLanguageCode(languageCode());
    if (_d.guard->pinSet()) {
        auto verify = _d.verifyPin(l.text("pinEnterToContinue"));
        const bool ok = co_await verify;
        if (!ok || !self || !self->alive())
            co_return;
        // The right PIN has just been entered, so the guard is unlocked before the dialog opens.
        // This stays so even if the dialog is then dismissed.
        _d.guard->markUnlocked();
        auto manage = runParentalManage();
        co_await manage;
        co_return;
    }
    auto enter = _d.enterNewPin();
    const std::optional<QString> pin = co_await enter;
    if (!pin || !self || !self->alive())
        co_return;
    if (!_d.parental->setPin(*pin))
        co_return;
    // Whoever has just chosen the PIN is not asked for it right away. This runs only after the PIN
    // was stored.
    _d.guard->markUnlocked();
    snack(l.text("pinSetDone"), kLockIcon);
    rebuild();
}

// Shows the manage dialog and carries out the choice: 0 asks for a new PIN, 1 locks at once, 2
// removes the PIN after a question. It does not ask for the current PIN itself; the caller has to
// verify it first.
QCoro::Task<void> SettingsScreen::runParentalManage()
{
    QPointer<SettingsScreen> self(this);
    auto dialog = _d.parentalDialog();
    const std::optional<int> action = co_await dialog;
    if (!self)
        co_return;
    rebuild();
    if (!action)
        co_return;
    const AppLocalizations l = AppLocalizations::forLanguageCode(languageCode());
    if (*action == 0) {
        auto enter = _d.enterNewPin();
        const std::optional<QString> pin = co_await enter;
        if (!pin || !self || !self->alive())
            co_return;
        if (_d.parental->setPin(*pin)) {
            _d.guard->markUnlocked();
            snack(l.text("pinChanged"), kLockIcon);
        }
    } else if (*action == 1) {
        _d.guard->lockNow();
    } else if (*action == 2) {
        const OlvoConfirmOptions o = olvoQuestion(l.text("pinRemove"), l.text("pinRemoveConfirm"), l.text("pinRemove"),
                                                  l.text("cancel"), kOpenLockIcon, OlvoTone::danger);
        auto ask = _d.confirm(o);
        const bool yes = co_await ask;
        if (!yes || !self || !self->alive())
            co_return;
        if (_d.parental->removePin())
            snack(l.text("pinRemoved"), kOpenLockIcon);
    }
    // Reached after each action that was not cancelled, so the tile's on or off value follows a
    // removed PIN.
    if (self)
        rebuild();
}

void SettingsScreen::openWebPage()
{
    const AppLocalizations l = AppLocalizations::forLanguageCode(languageCode());
    QString origin = _d.webOrigin();
    // Takes off all trailing slashes, since the path below brings its own. An origin ending in two
    // slashes still gives a single one before the page name.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    const QUrl url(origin + QStringLiteral("/manage-playlist"));
    // Two kinds of failure get different notices: a false answer means the browser did not open,
    // an exception gives the more general text.
    try {
        if (!_d.openUrl(url) && alive())
            snack(l.text("couldNotOpenBrowser"), kErrorIcon);
    } catch (...) {
        if (alive())
            snack(l.text("couldNotOpenPlaylist"), kErrorIcon);
    }
}

// Asks a question and marks it as open meanwhile. The flag is shared by clearing the cache,
// clearing the history and exiting, so just one of their questions is open at a time. It is not
// tested here; the caller does that before calling.
QCoro::Task<bool> SettingsScreen::confirmAlone(OlvoConfirmOptions o)
{
    QPointer<SettingsScreen> self(this);
    _confirmOpen = true;
    bool yes = false;
    try {
        auto ask = _d.confirm(std::move(o));
        yes = co_await ask;
    } catch (...) {
        // Without this reset a dialog that failed would leave the flag up, and all three flows
        // would return at once from then on.
        if (self)
            self->_confirmOpen = false;
        throw;
    }
    if (self)
        self->_confirmOpen = false;
    co_return yes;
}

// Asks first, then clears the catalogue cache while the tile shows busy. The texts are a copy
// taken at the start, so the closing notice is in the language the question was asked in.
QCoro::Task<void> SettingsScreen::clearCache()
{
    QPointer<SettingsScreen> self(this);
    if (_confirmOpen || _clearing)
        co_return;
    const AppLocalizations l = AppLocalizations::forLanguageCode(languageCode());
    OlvoConfirmOptions o = olvoQuestion(l.text("confirmClearCacheTitle"), l.text("confirmClearCacheBody"),
                                        l.text("settingsClearCacheTitle"), l.text("cancel"), kCleanIcon, OlvoTone::warn);
    o.removes = {l.text("confirmClearCacheRemove1"), l.text("confirmClearCacheRemove2"), l.text("confirmClearCacheRemove3")};
    o.keeps = {l.text("confirmClearCacheKeep1"), l.text("confirmClearCacheKeep2"), l.text("confirmClearCacheKeep3")};
    auto ask = confirmAlone(std::move(o));
    const bool yes = co_await ask;
    // The pointer is tested first, because the members after it may be read only while the screen
    // exists. `_clearing` is tested again since the state may have changed while the question was
    // open.
    if (!self || !yes || !alive() || _clearing || !_d.app)
        co_return;
    _clearing = true;
    rebuild();
    CatalogClearResult result;
    try {
        auto clear = _d.app->clearCatalogCache();
        result = co_await clear;
    } catch (...) {
        // The error is passed on in any case; the busy state is undone only if there is still a
        // screen to show it.
        if (self) {
            self->_clearing = false;
            self->rebuild();
        }
        throw;
    }
    if (!self)
        co_return;
    // The flag and rows are put right even when the page has closed but the object still exists.
    // Only the notice below depends on the page being open.
    _clearing = false;
    rebuild();
    if (!alive())
        co_return;
    if (result.ok)
        snack(l.text("snackCacheCleared"), kCleanIcon);
    else
        snack(l.text("snackCacheClearFailed"), kErrorIcon);
}

// Asks, then waits for the storage to clear the history before it says so. If the page closes
// after the answer, the clearing still runs and just the notice is left out.
QCoro::Task<void> SettingsScreen::clearRecent()
{
    QPointer<SettingsScreen> self(this);
    if (_confirmOpen)
        co_return;
    const AppLocalizations l = AppLocalizations::forLanguageCode(languageCode());
    OlvoConfirmOptions o = olvoQuestion(l.text("confirmClearRecentTitle"), l.text("confirmClearRecentBody"),
                                        l.text("confirmClearAction"), l.text("cancel"), kHistoryIcon, OlvoTone::danger);
    o.removes = {l.text("confirmClearRecentRemove1"), l.text("confirmClearRecentRemove2"), l.text("confirmClearRecentRemove3")};
    // The extra line appears only for a paired device, so the question does not speak of linked
    // data where there is none.
    if (_d.cloudPaired())
        o.removes.append(l.text("confirmClearRecentRemoveLinked"));
    o.keeps = {l.text("confirmClearRecentKeep1"), l.text("confirmClearRecentKeep2")};
    auto ask = confirmAlone(std::move(o));
    const bool yes = co_await ask;
    if (!self || !yes || !alive())
        co_return;
    auto clear = _d.storage->clearRecentlyWatched();
    co_await clear;
    if (self && self->alive())
        snack(l.text("snackRecentCleared"), kHistoryIcon);
}

QCoro::Task<void> SettingsScreen::exitApp()
{
    QPointer<SettingsScreen> self(this);
    if (_confirmOpen)
        co_return;
    const AppLocalizations l = AppLocalizations::forLanguageCode(languageCode());
    OlvoConfirmOptions o = olvoQuestion(l.text("exitTitle"), l.text("exitConfirm"), l.text("exit"), l.text("cancel"),
                                        QStringLiteral("\u23FB"), OlvoTone::danger);
    auto ask = confirmAlone(std::move(o));
    const bool yes = co_await ask;
    // Unlike the other questions, this one does not ask whether the page is still open: a
    // confirmed exit holds as long as the screen object exists.
    if (self && yes) {
        qDebug().noquote() << "[Settings] exit";
        _d.quit();
    }
}

// Opens the order picker. The sort mode comes back as its answer, while the two switches inside it
// are applied at once through `onSwitch` and stay changed even if the picker is dismissed.
QCoro::Task<void> SettingsScreen::pickOrder()
{
    QPointer<SettingsScreen> self(this);
    auto onSwitch = [self](int which) {
        // Position 3 flips Arabic first, any other position flips hiding Arabic. The preferences
        // are static, so the change is stored with or without a screen; only the rebuild needs
        // one.
        if (which == 3)
            ContentOrderPref::setSeriesArabicFirst(!ContentOrderPref::seriesArabicFirst().value());
        else
            ContentOrderPref::setHideArabic(!ContentOrderPref::hideArabic().value());
        if (self)
            self->rebuild();
    };
    auto pick = _d.orderPicker(_order, onSwitch);
    const std::optional<int> chosen = co_await pick;
    if (!chosen)
        co_return;
    const ChannelSortMode mode = ChannelSortMode(*chosen);
    // Saved before the screen is tested, so a choice made while the page closes is kept. The copy
    // is then read back from the preference rather than taken from the answer.
    ContentOrderPref::set(mode);
    if (self) {
        self->_order = ContentOrderPref::current();
        self->rebuild();
    }
}

// Passes the chosen language code to the app. Without an app the pick is dropped, as there is
// nothing here that could apply it.
QCoro::Task<void> SettingsScreen::pickLanguage()
{
    QPointer<SettingsScreen> self(this);
    // The app, not the screen: a pick made as the screen closes still applies.
    QPointer<AppProvider> app = _d.app;
    auto pick = _d.languagePicker(languageCode());
    const std::optional<QString> code = co_await pick;
    if (!code || !app)
        co_return;
    app->setLocale(*code);
    if (self)
        self->rebuild();
}

// One flow for both engine tiles; `vod` decides which preference is read, stored and shown.
QCoro::Task<void> SettingsScreen::pickEngine(bool vod)
{
    QPointer<SettingsScreen> self(this);
    auto pick = _d.enginePicker(vod, vod ? _vodEngine : _liveEngine);
    const std::optional<QString> value = co_await pick;
    if (!value)
        co_return;
    if (vod) {
        auto set = VodEnginePrefs::set(*value);
        co_await set;
        // A new choice also clears the force list of that kind, after the preference has been
        // stored. These are static calls, so both steps finish even if the screen goes away
        // between them.
        auto clear = VodEnginePrefs::clearForceList();
        co_await clear;
    } else {
        auto set = LiveEnginePrefs::set(*value);
        co_await set;
        auto clear = LiveEnginePrefs::clearForceLists();
        co_await clear;
    }
    if (!self)
        co_return;
    // Just the preference that was changed is read again; the other copy is still right.
    if (vod)
        _vodEngine = VodEnginePrefs::current();
    else
        _liveEngine = LiveEnginePrefs::current();
    rebuild();
}

// ---------------------------------------------------------------- launch

namespace settings_launch {

// Builds the screen with the application's services and returns its route without pushing it, so
// the caller decides when it opens. With no `mac` given, the screen shows the app's device id.
Route* settingsRoute(AppProvider& app, std::optional<QString> mac)
{
    SettingsDeps deps;
    deps.app = &app;
    // The opener is kept by the screen and may be called much later, so it watches the app instead
    // of holding a bare reference. Once the app is gone it does nothing.
    QPointer<AppProvider> a(&app);
    deps.openPlaylists = [a] {
        if (!a)
            return;
        PlaylistsScreen* screen = playlists_launch::buildPlaylistsScreen(*a);
        auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/PlaylistsScreen.qml")),
                                {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                                PageTransitions::snapRoute(MotionPolicy::instance().staticLevel()));
        // The route takes the screen as a property, so the screen must exist first and can be
        // given to the route only afterwards. As its child it is deleted together with the page.
        screen->setParent(route);
        screen->attachRoute(route);
        Navigator::root().pushRoute(route);
    };
    deps.openSupport = [](QString m) {
        Navigator::root().pushPage(QUrl(QStringLiteral("qrc:/Olvo/screens/SupportScreen.qml")), {{QStringLiteral("mac"), m}},
                                   QStringLiteral("snap"));
    };
    deps.openConnectionCheck = [] { Navigator::root().pushRoute(connection_check_launch::connectionCheckRoute()); };
    deps.openCloudSync = [] { Navigator::root().pushRoute(cloudsync_launch::cloudSyncRoute()); };
    deps.cloudPaired = [] { return CloudSyncService::instance().isPaired(); };
    // Here linked and paired are the same question, so the tile's value and the extra line in the
    // clear-recent dialog agree.
    deps.cloudLinked = deps.cloudPaired;
    deps.watchCloud = [](QObject* context, std::function<void()> changed) {
        // The screen is the context of the connection, so Qt cuts it when the screen is destroyed
        // and the callback cannot reach a deleted object.
        QObject::connect(&CloudSyncService::instance(), &CloudSyncService::statusChanged, context, std::move(changed));
    };
    auto* screen = new SettingsScreen(std::move(mac), std::move(deps));
    auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/SettingsScreen.qml")),
                            {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::fadeSlideRoute());
    // The same ownership as for the playlists page: the screen lives as long as its route.
    // `attachRoute` also gives `back` the route it has to remove.
    screen->setParent(route);
    screen->attachRoute(route);
    qDebug().noquote() << "[Settings] open";
    return route;
}

} // namespace settings_launch

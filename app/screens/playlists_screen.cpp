#include "screens/playlists_screen.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "providers/app_provider.h"
#include "services/playlists_repository.h"
#include "utils/app_snackbar.h"
#include "utils/bidi_text.h"
#include "utils/clock.h"
#include "utils/dpad_direction.h"
#include "utils/frame_scheduler.h"
#include "utils/page_transitions.h"
#include "widgets/olvo_confirm_dialog.h"
#include "widgets/playlists/playlist_action_sheet.h"
#include "widgets/playlists/playlist_card.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

namespace {

int rowOf(const std::optional<PlaylistsSnapshot>& snap, const QString& id)
{
    if (!snap)
        return 0;
    for (int i = 0; i < snap->playlists.size(); ++i)
        if (snap->playlists[i].id == id)
            return i;
    return 0;
}

} // namespace

PlaylistsScreen::PlaylistsScreen(std::unique_ptr<AppPlaylistsHost> host, PlaylistsStatusSource status,
                                 std::function<void()> refresh, QObject* parent)
    : QObject(parent), _host(std::move(host)), _status(std::move(status)), _refresh(std::move(refresh))
{
    // A screen opened during a switch follows it to its end.
    if (const auto p = progress()) {
        _hadProgress = true;
        _hadFailure = p->failure.has_value();
    }
    _host->watchProgress(this, [this] { onProgress(); });
    connect(&_host->repo(), &PlaylistsRepository::changed, this, &PlaylistsScreen::changed);
    qDebug().noquote() << "[Playlists] open with" << count() << "playlists";
    connect(&L10nQml::instance(), &L10nQml::languageChanged, this, &PlaylistsScreen::changed);
    // The view asks for focus once the list is drawn; the first frame also
    // asks for a refresh of an old or missing list.
    QPointer<PlaylistsScreen> self(this);
    FrameScheduler::instance().addPostFrameCallback([self](qint64) {
        if (self)
            self->maybeRefresh();
    });
    loadMac();
}

PlaylistsScreen::~PlaylistsScreen()
{
    _disposed = true;
    *_life = false;
    // A failure never outlives the screen.
    const auto p = progress();
    if (p && p->failure) {
        auto dismiss = std::make_shared<std::unique_ptr<AppPlaylistsHost>>(std::move(_host));
        QTimer::singleShot(0, qApp, [dismiss] { (*dismiss)->dismissProgress(); });
    }
}

void PlaylistsScreen::attachRoute(Route* route)
{
    _route = route;
    if (!route)
        return;
    QPointer<PlaylistsScreen> self(this);
    // A running switch cannot be left; a failed one can.
    route->setWillPop([self] {
        if (!self)
            return true;
        const auto p = self->progress();
        return !(p && !p->failure);
    });
}

AppLocalizations PlaylistsScreen::strings() const
{
    return L10nQml::instance().strings();
}

std::optional<PlaylistsSnapshot> PlaylistsScreen::snapshot() const
{
    return _host->repo().snapshot();
}

std::optional<QString> PlaylistsScreen::activeId() const
{
    return _host->repo().activeId();
}

bool PlaylistsScreen::hasSnapshot() const { return snapshot().has_value(); }
int PlaylistsScreen::count() const { return _host->repo().count(); }
int PlaylistsScreen::max() const
{
    const auto s = snapshot();
    return s ? s->max : PlaylistsSnapshot::kDefaultMax;
}

std::optional<PlaylistEntry> PlaylistsScreen::entryAt(int row) const
{
    const auto s = snapshot();
    if (!s || row < 0 || row >= s->playlists.size())
        return std::nullopt;
    return s->playlists[row];
}

// --- texts ---

QString PlaylistsScreen::nameOf(const std::optional<PlaylistsSnapshot>& snap, const std::optional<QString>& id,
                                const AppLocalizations& l)
{
    if (!snap || !id)
        return {};
    for (int i = 0; i < snap->playlists.size(); ++i)
        if (snap->playlists[i].id == *id)
            return playlist_policy::playlistDisplayName(snap->playlists[i], i, l.playlistDefault());
    return {};
}

QString PlaylistsScreen::nameInText(const std::optional<PlaylistsSnapshot>& snap, const std::optional<QString>& id,
                                    const AppLocalizations& l)
{
    return bidi::isolated(nameOf(snap, id, l));
}

QString PlaylistsScreen::spokenLabel(const QString& name, const PlaylistEntry& e, bool inUse,
                                     const std::optional<PlaylistStatusInfo>& status, const AppLocalizations& l)
{
    QStringList parts{name, e.type == PlaylistType::xtream ? QStringLiteral("XTREAM") : QStringLiteral("M3U")};
    if (inUse)
        parts << l.playlistInUse();
    if (e.isDefault)
        parts << l.orderDefault();
    if (inUse && status) {
        if (status->label)
            parts << *status->label;
        if (!status->detail.trimmed().isEmpty())
            parts << status->detail;
    }
    return parts.join(QStringLiteral(", "));
}

QString PlaylistsScreen::failedMessageFor(const PlaylistSwitchProgress& p, const std::optional<PlaylistsSnapshot>& snap,
                                          const std::optional<QString>& activeId, const AppLocalizations& l)
{
    QString name = nameInText(snap, p.previousId, l);
    if (name.isEmpty())
        name = nameInText(snap, activeId, l);
    if (name.isEmpty())
        name = nameInText(snap, p.targetId, l);
    if (name.isEmpty())
        name = l.playlistDefault();
    switch (p.failure.value_or(PlaylistSwitchResult::loadFailed)) {
    case PlaylistSwitchResult::probeUnreachable:
        return p.invalid ? l.playlistProbeRejected(name) : l.playlistProbeUnreachable(name);
    case PlaylistSwitchResult::probeRejected:
        return l.playlistProbeRejected(name);
    case PlaylistSwitchResult::clearFailed:
        return l.playlistSwitchClearFailed();
    default:
        return l.playlistSwitchLoadFailed();
    }
}

bool PlaylistsScreen::backToShown(const PlaylistSwitchProgress& p, const std::optional<PlaylistsSnapshot>& snap)
{
    return p.previousId && snap && snap->byId(p.previousId).has_value();
}

int PlaylistsScreen::view() const
{
    const auto p = progress();
    if (!p)
        return List;
    return p->failure ? FailedPanel : SwitchPanel;
}

QVariantList PlaylistsScreen::cards() const
{
    const AppLocalizations l = strings();
    const auto snap = snapshot();
    QVariantList out;
    if (!snap)
        return out;
    const auto active = activeId();
    const bool activeListed = snap->byId(active).has_value();
    const std::optional<PlaylistStatusInfo> status = _status.current ? PlaylistStatusInfo::from(_status.current(), l)
                                                                     : std::nullopt;
    for (int i = 0; i < snap->playlists.size(); ++i) {
        const PlaylistEntry& e = snap->playlists[i];
        const bool inUse = active && e.id == *active;
        const QString name = playlist_policy::playlistDisplayName(e, i, l.playlistDefault());
        QVariantMap card{{QStringLiteral("id"), e.id},
                         {QStringLiteral("row"), i},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("initial"), PlaylistMonogram::initialOf(name)},
                         {QStringLiteral("host"), e.hostLabel()},
                         {QStringLiteral("xtream"), e.type == PlaylistType::xtream},
                         {QStringLiteral("isDefault"), e.isDefault},
                         {QStringLiteral("inUse"), inUse},
                         {QStringLiteral("spoken"), spokenLabel(name, e, inUse, status, l)},
                         {QStringLiteral("autofocus"), activeListed ? inUse : i == 0},
                         {QStringLiteral("hasStatus"), inUse && status.has_value()}};
        if (inUse && status) {
            card.insert(QStringLiteral("statusLabel"), status->label.value_or(QString()));
            card.insert(QStringLiteral("statusDetail"), status->detail);
            card.insert(QStringLiteral("statusColor"), QColor::fromRgba(status->color));
        }
        out.append(card);
    }
    return out;
}

QString PlaylistsScreen::title() const { return strings().playlistsPageTitle(); }

QString PlaylistsScreen::subtitle() const
{
    if (count() < 1)
        return {};
    const AppLocalizations l = strings();
    QString s = l.settingsPlaylistsCount(count(), max());
    const auto snap = snapshot();
    if (snap && snap->byId(activeId()))
        s += QStringLiteral(" · ") + l.playlistInUseName(nameInText(snap, activeId(), l));
    return s;
}

bool PlaylistsScreen::lockedBanner() const
{
    const auto s = snapshot();
    return s && s->locked;
}

bool PlaylistsScreen::limitBanner() const
{
    return !lockedBanner() && count() > 0 && count() >= max();
}

QString PlaylistsScreen::limitText() const { return strings().playlistLimitReached(max()); }
QString PlaylistsScreen::emptyBody() const { return strings().playlistEmptyBody(max()); }
QString PlaylistsScreen::webHint() const { return strings().settingsPlaylistWebHint(_host->webPage().host()); }

QString PlaylistsScreen::switchLine() const
{
    const auto p = progress();
    if (!p || p->phase == PlaylistSwitchPhase::loading)
        return {}; // the body's own loading line
    const AppLocalizations l = strings();
    QString name = nameInText(snapshot(), p->targetId, l);
    if (name.isEmpty())
        name = l.playlistDefault();
    return l.playlistSwitchingTitle(name);
}

QString PlaylistsScreen::stage() const
{
    const auto p = progress();
    return p && !p->stage.isEmpty() ? p->stage : QStringLiteral("checking");
}
double PlaylistsScreen::received() const
{
    const auto p = progress();
    return p ? double(p->received) : 0;
}
double PlaylistsScreen::total() const
{
    const auto p = progress();
    return p ? double(p->total) : -1;
}
double PlaylistsScreen::fraction() const
{
    const auto p = progress();
    return p && p->fraction ? *p->fraction : -1;
}

QString PlaylistsScreen::failedMessage() const
{
    const auto p = progress();
    return p && p->failure ? failedMessageFor(*p, snapshot(), activeId(), strings()) : QString();
}

bool PlaylistsScreen::showBackTo() const
{
    const auto p = progress();
    return p && p->failure && backToShown(*p, snapshot());
}

QString PlaylistsScreen::backToText() const
{
    const auto p = progress();
    if (!p)
        return {};
    const AppLocalizations l = strings();
    return l.playlistBackTo(nameInText(snapshot(), p->previousId, l));
}

// --- zones and keys ---

void PlaylistsScreen::registerZone(int kind, int index, QQuickItem* item)
{
    PlZone z{PlZoneKind(std::clamp(kind, 0, 5)), index};
    if (!z.hasIndex())
        z.index = 0;
    _zones.insert(z, item);
}

void PlaylistsScreen::clearZones() { _zones.clear(); }

std::optional<PlZone> PlaylistsScreen::zoneOf(const QQuickItem* item) const
{
    if (!item)
        return std::nullopt;
    for (auto it = _zones.cbegin(); it != _zones.cend(); ++it)
        if (it.value() == item)
            return it.key();
    return std::nullopt;
}

void PlaylistsScreen::focusZone(PlZone z)
{
    const auto it = _zones.constFind(z);
    if (it == _zones.constEnd() || !it.value())
        return;
    emit zoneFocused(int(z.kind), z.index);
    it.value()->forceActiveFocus();
}

bool PlaylistsScreen::handleKey(const TvKeyEvent& e, std::optional<PlZone> current)
{
    if (e.isUp() || progress())
        return false;
    if (!current || !_zones.contains(*current))
        return false;
    const PlZone zone = *current;
    if (tvRemoteContextMenu(e.logicalKey)) {
        if (!e.isDown() || !zone.hasIndex())
            return false;
        _focusIndex = zone.index;
        openSheet(zone.index);
        return true;
    }
    PlMove move;
    switch (e.logicalKey) {
    case Qt::Key_Up: move = PlMove::up; break;
    case Qt::Key_Down: move = PlMove::down; break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool rtl = _rtl.value_or(L10nQml::instance().rightToLeft());
        move = DpadHorizontal::step(e.logicalKey, rtl ? Qt::RightToLeft : Qt::LeftToRight) < 0 ? PlMove::toStart : PlMove::toEnd;
        break;
    }
    default:
        return false;
    }
    const int n = count();
    const PlZone target = playlist_policy::playlistsMove(zone, move, n < 1, false, n);
    if (target.hasIndex())
        _focusIndex = target.index;
    if (!(target == zone))
        focusZone(target);
    return true; // a move that leads nowhere is swallowed
}

bool PlaylistsScreen::keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, QQuickItem* focused)
{
    return handleKey(TvKeyEvent::make(autoRepeat ? TvKeyEvent::Repeat : TvKeyEvent::Down, key, nativeScanCode), zoneOf(focused));
}

void PlaylistsScreen::ensureFocus(bool nothingFocused)
{
    if (progress() || !nothingFocused)
        return;
    if (_route && !_route->isCurrent())
        return;
    const int n = count();
    if (n < 1) {
        focusZone(PlZone::of(PlZoneKind::back));
        return;
    }
    const PlZone want = PlZone::card(std::clamp(_focusIndex, 0, n - 1));
    if (_zones.contains(want) && _zones.value(want))
        focusZone(want);
    else
        focusZone(PlZone::of(PlZoneKind::back));
}

// --- actions ---

void PlaylistsScreen::pressCard(int row)
{
    const auto e = entryAt(row);
    if (!e)
        return;
    _focusIndex = row;
    const auto active = activeId();
    if (active && e->id == *active)
        openSheet(row);
    else
        confirmSwitch(*e);
}

void PlaylistsScreen::pressMore(int row)
{
    if (!entryAt(row))
        return;
    _focusIndex = row;
    openSheet(row);
}

void PlaylistsScreen::pressWeb()
{
    std::weak_ptr<bool> life = _life;
    _host->openWeb([life] { return !life.expired() && *life.lock(); },
                   [this](const QString& m) { if (_snack) _snack(m); else showOlvoSnack(m, QColor(0xFF, 0x3B, 0x3B), 3000, QStringLiteral("\u26A0")); });
}

void PlaylistsScreen::back()
{
    if (_route && _route->navigator())
        _route->navigator()->maybePop();
}

QCoro::Task<void> PlaylistsScreen::openSheet(int row)
{
    if (_host->switching())
        co_return;
    const auto e = entryAt(row);
    if (!e)
        co_return;
    const bool inUse = activeId() && e->id == *activeId();
    const Act act = inUse ? Act::reload : Act::switchTo;
    const QString title = playlist_policy::playlistDisplayName(*e, row, strings().playlistDefault());
    std::weak_ptr<bool> life = _life;
    std::optional<Act> chosen;
    if (_sheetAsk) {
        auto t = _sheetAsk(title, act);
        chosen = co_await t;
    } else {
        auto t = PlaylistActionSheet::show(title, {int(act)});
        const std::optional<int> a = co_await t;
        if (a)
            chosen = Act(*a);
    }
    if (life.expired() || !*life.lock() || !chosen)
        co_return;
    const PlaylistEntry entry = *e;
    if (*chosen == Act::switchTo)
        confirmSwitch(entry);
    else
        confirmReload(entry);
}

QCoro::Task<void> PlaylistsScreen::confirmSwitch(PlaylistEntry entry)
{
    if (_host->switching())
        co_return;
    const AppLocalizations l = strings();
    const QString name = playlist_policy::playlistDisplayName(entry, rowOf(snapshot(), entry.id), l.playlistDefault());
    std::weak_ptr<bool> life = _life;
    bool ok = false;
    if (_confirmAsk) {
        auto t = _confirmAsk(false, name);
        ok = co_await t;
    } else {
        OlvoConfirmOptions o;
        o.title = l.playlistSwitchTitle();
        o.body = l.playlistSwitchBody(name);
        o.confirm = l.playlistSwitchConfirm();
        o.cancel = l.cancel();
        o.icon = QStringLiteral("\u21C4");
        o.tone = OlvoTone::brand;
        o.destructive = false;
        auto t = showOlvoConfirm(this, o);
        ok = co_await t;
    }
    if (!ok || life.expired() || !*life.lock())
        co_return;
    doSwitch(entry.id, false);
}

QCoro::Task<void> PlaylistsScreen::confirmReload(PlaylistEntry entry)
{
    const AppLocalizations l = strings();
    std::weak_ptr<bool> life = _life;
    bool ok = false;
    if (_confirmAsk) {
        auto t = _confirmAsk(true, entry.name);
        ok = co_await t;
    } else {
        OlvoConfirmOptions o;
        o.title = l.playlistReloadTitle();
        o.body = l.playlistReloadBody();
        o.confirm = l.playlistReloadConfirm();
        o.cancel = l.cancel();
        o.icon = QStringLiteral("\u21BB");
        o.tone = OlvoTone::brand;
        o.destructive = false;
        auto t = showOlvoConfirm(this, o);
        ok = co_await t;
    }
    if (!ok || life.expired() || !*life.lock())
        co_return;
    doSwitch(entry.id, true);
}

QCoro::Task<void> PlaylistsScreen::doSwitch(QString id, bool reload)
{
    std::weak_ptr<bool> life = _life;
    if (reload)
        qDebug().noquote() << "[Playlists] switch to" << id << "with reload";
    else
        qDebug().noquote() << "[Playlists] switch to" << id;
    PlaylistSwitchResult r;
    try {
        auto t = _host->switchTo(id, reload);
        r = co_await t;
    } catch (...) {
        co_return;
    }
    if (life.expired() || !*life.lock())
        co_return;
    if (r == PlaylistSwitchResult::notFound) {
        const QString text = playlist_policy::playlistErrorText(strings(), PlaylistsError::playlistNotFound, max());
        if (_snack)
            _snack(text);
        else
            showOlvoSnack(text, QColor(0xFF, 0x3B, 0x3B), 3000, QStringLiteral("\u26A0"));
        if (_refresh)
            _refresh();
    }
}

void PlaylistsScreen::retry() { retrySwitch(); }

QCoro::Task<void> PlaylistsScreen::retrySwitch()
{
    const auto p = progress();
    if (!p || !p->failure)
        co_return;
    const QString target = p->targetId;
    std::weak_ptr<bool> life = _life;
    if (*p->failure == PlaylistSwitchResult::loadFailed) {
        PlaylistSwitchResult r;
        try {
            auto t = _host->retryLoad();
            r = co_await t;
        } catch (...) {
            co_return;
        }
        if (life.expired() || !*life.lock())
            co_return;
        if (r == PlaylistSwitchResult::notFound)
            doSwitch(target, true);
        co_return;
    }
    const auto active = activeId();
    doSwitch(target, active && *active == target);
}

void PlaylistsScreen::backToPrevious()
{
    const auto p = progress();
    if (!p || !p->failure || !backToShown(*p, snapshot()))
        return;
    switch (*p->failure) {
    case PlaylistSwitchResult::probeUnreachable:
    case PlaylistSwitchResult::probeRejected:
        // The previous playlist is still the one in use: back to the list.
        _host->dismissProgress();
        break;
    case PlaylistSwitchResult::clearFailed:
        // Its catalogue was cleared: load it again.
        doSwitch(*p->previousId, true);
        break;
    default:
        doSwitch(*p->previousId, false);
        break;
    }
}

void PlaylistsScreen::done() { _host->dismissProgress(); }

void PlaylistsScreen::onProgress()
{
    const auto p = progress();
    if (p) {
        const bool failed = p->failure.has_value();
        if (failed && !_hadFailure) {
            QPointer<PlaylistsScreen> self(this);
            FrameScheduler::instance().addPostFrameCallback([self](qint64) {
                if (self)
                    emit self->retryFocusRequested();
            });
            FrameScheduler::instance().scheduleFrame();
        }
        _hadProgress = true;
        _hadFailure = failed;
        // The zones stay registered: the list's items live on under the
        // panels, and a failed switch returns to them.
    } else {
        const bool succeeded = _hadProgress && !_hadFailure;
        _hadProgress = false;
        _hadFailure = false;
        if (succeeded) {
            emit changed();
            // The user lands on home with the new catalogue.
            qDebug().noquote() << "[Playlists] switch done: back to the first route";
            Navigator* nav = _route && _route->navigator() ? _route->navigator() : &Navigator::root();
            nav->popToFirst();
            return;
        }
    }
    emit changed();
}

QCoro::Task<void> PlaylistsScreen::loadMac()
{
    std::weak_ptr<bool> life = _life;
    std::optional<QString> m;
    try {
        auto t = _host->mac();
        m = co_await t;
    } catch (...) {
        co_return;
    }
    if (life.expired() || !*life.lock() || !m || m->trimmed().isEmpty())
        co_return;
    _mac = m;
    emit changed();
}

void PlaylistsScreen::maybeRefresh()
{
    const auto s = snapshot();
    if (!_refresh)
        return;
    if (!s || Clock::instance().nowMs() - s->fetchedAtMs > kRefreshAfterMs)
        _refresh();
}

// --- launch ---

namespace playlists_launch {

PlaylistsScreen* buildPlaylistsScreen(AppProvider& app)
{
    PlaylistsAppPort port;
    QPointer<AppProvider> a(&app);
    port.heldMac = [a]() -> std::optional<QString> {
        if (!a)
            return std::nullopt;
        return a->deviceId();
    };
    port.switching = [a] { return a && a->playlistSwitching(); };
    port.switchPlaylist = [a](QString id, bool reload) { return a->switchPlaylist(id, reload); };
    port.retryPlaylistLoad = [a] { return a->retryPlaylistLoad(); };
    port.dismissPlaylistProgress = [a] {
        if (a)
            a->dismissPlaylistProgress();
    };
    port.progress = [a]() -> std::optional<PlaylistSwitchProgress> {
        return a ? a->playlistSwitchProgress() : std::nullopt;
    };
    port.watchProgress = [a](QObject* context, std::function<void()> onChange) {
        if (a)
            QObject::connect(&a->switchService(), &PlaylistSwitchService::progressChanged, context, onChange);
    };
    PlaylistsStatusSource status{[a]() -> std::optional<PlaylistSubscription> {
        return a ? a->playlistSub() : std::nullopt;
    }};
    auto refresh = [a] {
        if (a)
            a->refreshDeviceRecordQuietly();
    };
    auto* screen = new PlaylistsScreen(std::make_unique<AppPlaylistsHost>(port), status, refresh);
    QObject::connect(&app, &AppProvider::changed, screen, &PlaylistsScreen::changed);
    return screen;
}

Route* pushPlaylistsScreen(AppProvider& app)
{
    PlaylistsScreen* screen = buildPlaylistsScreen(app);
    auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/PlaylistsScreen.qml")),
                            {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                            PageTransitions::fadeSlideRoute());
    screen->setParent(route);
    screen->attachRoute(route);
    return Navigator::root().pushRoute(route);
}

} // namespace playlists_launch

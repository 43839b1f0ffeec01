/*
 * Opens a continue-watching item in stages: the parental check, the lookup of the stored row, its
 * resolution to a playable channel, a second check on a channel other than the stored one, the
 * move of the row and the hand-over to the engine router. An attempt can end at several of these
 * stages, with a notice where nothing can be played. The replaceable parts, the shared resolver
 * and the busy flag are static and unlocked, so calls belong on one thread. The screen is tested
 * again after awaits because it can go away meanwhile.
 */
#include "services/cw/continue_player.h"

#include "l10n/l10n_qml.h"
#include "services/parental_service.h"
#include "services/storage_service.h"
#include "services/mpv_safety.h"
#include "utils/app_snackbar.h"
#include "utils/player_timers.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <memory>

namespace {

ContinuePlayer::Deps& depsStore()
{
    static ContinuePlayer::Deps d;
    return d;
}

std::unique_ptr<CwResolver>& sharedStore()
{
    static std::unique_ptr<CwResolver> r;
    return r;
}

// True while an attempt is being prepared. play() clears it before the router takes over, so it
// does not cover the time spent watching.
bool g_opening = false;

StorageService& storage()
{
    auto* s = depsStore().storage;
    return s ? *s : StorageService::instance();
}

ParentalGuard& guard()
{
    auto* g = depsStore().guard;
    return g ? *g : ParentalGuard::instance();
}

AppLocalizations strings()
{
    const auto& f = depsStore().strings;
    return f ? f() : L10nQml::instance().strings();
}

void showSnack(const QString& message)
{
    const auto& f = depsStore().showSnack;
    if (f)
        f(message);
    else
        showOlvoSnack(message);
}

void hideSnack()
{
    const auto& f = depsStore().hideSnack;
    if (f)
        f();
    else
        AppSnackbar::instance().hideCurrent();
}

// Gives null when no function is set or when it throws; _open then works with the item's own link
// alone.
CwEnv* envOf(QObject* context)
{
    try {
        const auto& f = depsStore().envOf;
        return f ? f(context) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

bool isVodType(const Channel& c)
{
    const QString t = c.typeLower();
    return t == QLatin1String("movie") || t == QLatin1String("series");
}

// Hands the item to the engine router once its link passed the checks.
QCoro::Task<void> play(QObject* context, Channel channel, LiveEngineRouter::OpenStandard openStandard)
{
    g_opening = false;
    if (!MpvSafety::isPlayableStreamUrl(channel.streamUrl)) {
        qWarning().noquote() << "[ContinuePlayer] link refused for" << channel.id;
        showSnack(strings().cwResolveFailedMessage());
        co_return;
    }
    auto opening = LiveEngineRouter::open(context, std::move(channel), std::move(openStandard));
    co_await opening;
}

} // namespace

ContinuePlayer::Deps& ContinuePlayer::deps() { return depsStore(); }

void ContinuePlayer::reset()
{
    depsStore() = Deps{};
    sharedStore().reset();
    g_opening = false;
}

bool ContinuePlayer::opening() { return g_opening; }

// The timers are read once, when the resolver is made: timers put into deps() later reach it only
// after reset().
CwResolver& ContinuePlayer::shared()
{
    auto& r = sharedStore();
    if (!r)
        r = std::make_unique<CwResolver>(depsStore().timers);
    return *r;
}

// A count of 1 gets the other-version text, a count of 3 the ambiguous one. A playable answer
// falls through to an empty text.
QString ContinuePlayer::messageFor(const AppLocalizations& l10n, const CwResolution& answer)
{
    if (std::holds_alternative<CwNotHere>(answer))
        return l10n.favUnavailableMessage();
    if (const auto* a = std::get_if<CwAmbiguous>(&answer))
        return a->count == 1 ? l10n.favOtherVersionMessage() : l10n.cwAmbiguousMessage();
    if (const auto* u = std::get_if<CwUndecided>(&answer)) {
        switch (u->why) {
        case CwWhy::needsCatalog: return l10n.cwNeedsCatalogMessage();
        case CwWhy::noName:
        case CwWhy::unsafeLink: return l10n.favUnavailableMessage();
        case CwWhy::timeout:
        case CwWhy::network: return l10n.cwResolveFailedMessage();
        }
    }
    return QString();
}

QCoro::Task<void> ContinuePlayer::open(QObject* context, Channel item, LiveEngineRouter::OpenStandard openStandard)
{
    // A second call during preparation completes at once and shows no notice.
    if (g_opening)
        co_return;
    g_opening = true;
    try {
        auto attempt = _open(context, std::move(item), std::move(openStandard));
        co_await attempt;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[ContinuePlayer] open ended:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[ContinuePlayer] open ended";
    }
    g_opening = false;
}

QCoro::Task<void> ContinuePlayer::_open(QObject* context, Channel item, LiveEngineRouter::OpenStandard openStandard)
{
    // Becomes null when the screen is destroyed, which a plain pointer held across the awaits
    // would not tell.
    QPointer<QObject> screen(context);
    auto allowedEntry = guard().ensureAllowedEntry(context, item);
    const bool allowed = co_await allowedEntry;
    if (!allowed || !screen)
        co_return;
    const bool vod = isVodType(item);
    const bool noLink = vod && item.streamUrl.trimmed().isEmpty();
    CwEnv* env = vod ? envOf(context) : nullptr;
    std::optional<CwEntry> entry;
    if (env)
        entry = storage().getContinueEntry(item.id);
    // Without an environment or a stored row there is nothing to resolve: an item with a link
    // plays as it stands, a movie or series with a blank link ends with the notice. Other types
    // always come this way, as env is looked up for movies and series only.
    if (!env || !entry) {
        if (noLink) {
            showSnack(strings().cwResolveFailedMessage());
            co_return;
        }
        auto playing = play(context, std::move(item), std::move(openStandard));
        co_await playing;
        co_return;
    }

    // Shared with the timer callback, so that the code after the await knows whether the notice
    // came up.
    auto shown = std::make_shared<bool>(false);
    PlayerTimers& timers = depsStore().timers ? *depsStore().timers : PlayerTimers::real();
    auto finding = timers.start(kFindingDelayMs, false, [shown, screen] {
        if (!screen)
            return;
        showSnack(strings().cwFindingMessage());
        *shown = true;
    });
    CwResolution answer;
    try {
        auto resolving = shared().resolve(*entry, env, guard().pinSet());
        answer = co_await resolving;
    } catch (...) {
        // Without this the finding notice could still appear after the attempt has failed.
        finding->cancel();
        throw;
    }
    finding->cancel();
    if (!screen)
        co_return;
    qDebug().noquote() << "[ContinuePlayer]" << item.id << "->" << answer;

    const auto* playable = std::get_if<CwPlayable>(&answer);
    if (!playable) {
        showSnack(messageFor(strings(), answer));
        co_return;
    }
    // Hidden only when this attempt showed it, so that an unrelated notice stays on screen.
    if (*shown)
        hideSnack();
    // The stored link itself was accepted, so there is no new channel to check and no row to move.
    if (playable->via == CwVia::own) {
        auto playing = play(context, playable->channel, std::move(openStandard));
        co_await playing;
        co_return;
    }
    const Channel found = playable->channel;
    // For a same-id answer the guard can overrule the resolver: a row it counts as a legacy
    // episode enters the second check as unverified.
    bool verified = playable->categoryVerified;
    if (playable->via == CwVia::sameId && guard().isLegacyEpisode(entry->channel))
        verified = false;
    auto allowedFound = guard().ensureAllowedResolved(context, found, verified);
    const bool foundAllowed = co_await allowedFound;
    if (!foundAllowed || !screen)
        co_return;
    // Tested before the move, so the stored row is not moved onto a link that play() would refuse.
    if (!MpvSafety::isPlayableStreamUrl(found.streamUrl)) {
        g_opening = false;
        showSnack(strings().cwResolveFailedMessage());
        co_return;
    }
    try {
        auto moving = storage().rehomeContinue(*entry, found);
        co_await moving;
    } catch (...) {
        // playback goes on
    }
    if (!screen)
        co_return;
    auto playing = play(context, found, std::move(openStandard));
    co_await playing;
}

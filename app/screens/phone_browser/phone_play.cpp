/*
 * Starts playback or opens a series page from the phone browser, as coroutines that pass the
 * parental check before anything else happens. A playable channel then goes through an address
 * check and, for movies, library adoption, before the live engine router opens it or calls back to
 * push the standard player. Services are reached through PhonePlayDeps, which fromApp fills with
 * the app's singletons, so callers can supply others.
 */
#include "screens/phone_browser/phone_play.h"

#include "l10n/l10n_qml.h"
#include "navigation/navigator.h"
#include "screens/series_detail_screen.h"
#include "services/parental_service.h"
#include "services/storage_service.h"
#include "services/xtream_client.h"
#include "utils/app_snackbar.h"
#include "utils/exception_text.h"
#include "utils/page_transitions.h"
#include "utils/player_type.h"

#include <QDebug>
#include <QUrl>
#include <QVariantMap>

// ensureAllowed, routerOpen and push are called without a test and must be set; snack, text and
// adoptByIdentity may be left empty.
PhonePlayDeps PhonePlayDeps::fromApp()
{
    PhonePlayDeps d;
    d.ensureAllowed = [](QObject* context, QString group, QString name) {
        return ParentalGuard::instance().ensureAllowed(context, std::move(group), std::move(name));
    };
    d.adoptByIdentity = [](Channel movie) { return StorageService::instance().adoptByIdentity(std::move(movie)); };
    d.routerOpen = [](QObject* context, Channel channel, LiveEngineRouter::OpenStandard open, int zapIndex,
                      QList<Channel> zapList) -> QCoro::Task<void> {
        auto t = LiveEngineRouter::open(context, std::move(channel), std::move(open), zapIndex, std::move(zapList));
        co_await t;
    };
    d.push = [](Route* route) -> QCoro::Task<void> {
        auto t = Navigator::root().push(route);
        co_await t;
    };
    d.snack = [](QString text, QString icon, int ms) { showOlvoSnack(text, std::nullopt, ms, icon); };
    d.text = [](const char* key) { return L10nQml::instance().strings().text(key); };
    return d;
}

namespace PhonePlay {

Route* playerRoute(const Channel& channel)
{
    // A missing logo becomes an empty string, and the same logo also serves as the poster.
    const QVariantMap fields{{QStringLiteral("url"), channel.streamUrl},
                             {QStringLiteral("title"), channel.name},
                             {QStringLiteral("type"), player_type::playerTypeFor(channel.type)},
                             {QStringLiteral("logoUrl"), channel.logoUrl.value_or(QString())},
                             {QStringLiteral("storageId"), channel.id},
                             {QStringLiteral("posterUrl"), channel.logoUrl.value_or(QString())},
                             {QStringLiteral("groupTitle"), channel.groupTitle}};
    return new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/PlayerScreen.qml")), fields,
                     PageTransitions::fadeSlideRoute(true));
}

QCoro::Task<void> play(QObject* context, Channel channel, QList<Channel> zapList, int zapIndex, PhonePlayDeps deps)
{
    // The context may be destroyed while a coroutine is suspended. The QPointer then reads null,
    // so it is tested again after the waits for permission and adoption, before context is used
    // further.
    QPointer<QObject> ctx = context;
    auto allowed = deps.ensureAllowed(context, channel.groupTitle, channel.name);
    const bool ok = co_await allowed;
    if (!ok || !ctx)
        co_return;
    const QString url = channel.streamUrl;
    // Comes after the parental check, so a refused channel shows no message about its stream.
    if (url.isEmpty() || !XtreamClient::isValidStreamUrl(url)) {
        if (deps.snack)
            deps.snack(deps.text ? deps.text("streamUnavailable") : QStringLiteral("Stream not available"),
                       QStringLiteral("link_off"), 2000);
        co_return;
    }
    // Awaited before the router opens, so the player does not start until adoption has finished.
    if (channel.isType(QStringLiteral("movie")) && deps.adoptByIdentity) {
        auto adopt = deps.adoptByIdentity(channel);
        co_await adopt;
        if (!ctx)
            co_return;
    }
    // The callback holds its own copy of push, so it does not depend on deps, which lives in this
    // coroutine's frame. It builds the route from the channel the router hands back, which need
    // not be the one passed in.
    std::function<QCoro::Task<void>(Route*)> push = deps.push;
    LiveEngineRouter::OpenStandard openStandard = [push](Channel played) { return push(playerRoute(played)); };
    auto open = deps.routerOpen(context, channel, openStandard, zapIndex, zapList);
    co_await open;
}

QCoro::Task<void> openSeries(QObject* context, Channel channel, PhonePlayDeps deps)
{
    QPointer<QObject> ctx = context;
    auto allowed = deps.ensureAllowed(context, channel.groupTitle, channel.name);
    const bool ok = co_await allowed;
    if (!ok || !ctx)
        co_return;
    // The stream address is not tested here, since this opens the detail page and plays nothing.
    auto pushed = deps.push(SeriesDetailScreen::route(channel));
    co_await pushed;
}

void playFromView(QObject* context, const Channel& channel, const QList<Channel>& zapList, int zapIndex,
                  PhonePlayDeps deps)
{
    // The lambda captures nothing and takes its arguments by value: they are kept in the coroutine
    // frame, whereas captures would go with the temporary lambda at the end of this statement, and
    // the caller's references may end before playback does.
    [](QObject* context, Channel channel, QList<Channel> zapList, int zapIndex, PhonePlayDeps deps) -> QCoro::Task<void> {
        try {
            auto t = play(context, std::move(channel), std::move(zapList), zapIndex, std::move(deps));
            co_await t;
        } catch (...) {
            // The returned task is dropped, so no caller could receive an exception; it is logged
            // here instead.
            qDebug().noquote() << QStringLiteral("[PhoneBrowser] play failed: ") + exceptionText(std::current_exception());
        }
    }(context, channel, zapList, zapIndex, std::move(deps));
}

} // namespace PhonePlay

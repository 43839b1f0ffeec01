/*
 * Builds the route of the standard player from a channel and pushes it on the navigator. push is
 * the common step; pushDirect prepares the channel before it, and standardOpener wraps it in a
 * coroutine that ends with the route's result.
 */
#include "screens/player_route.h"

#include "utils/olvo_perf.h"
#include "navigation/navigator.h"
#include "services/stream_host_prewarm.h"
#include "utils/page_transitions.h"

#include <QPointer>
#include <QUrl>

QVariantMap PlayerRoute::argsFor(const Channel& c)
{
    const QString logo = c.logoUrl.value_or(QString());
    return {
        {QStringLiteral("url"), c.streamUrl},
        {QStringLiteral("title"), c.name},
        {QStringLiteral("type"), c.type},
        {QStringLiteral("logoUrl"), logo},
        {QStringLiteral("programmeHint"), c.tvgProgram.value_or(QString())},
        {QStringLiteral("storageId"), c.id},
        {QStringLiteral("posterUrl"), logo},
        {QStringLiteral("groupTitle"), c.groupTitle},
    };
}

Route* PlayerRoute::push(Navigator& navigator, const Channel& channel)
{
    OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("player.route"));
    auto* route = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/PlayerScreen.qml")), argsFor(channel),
                            PageTransitions::fadeSlideRoute(true));
    return navigator.pushRoute(route);
}

Route* PlayerRoute::pushDirect(Navigator& navigator, const Channel& channel)
{
    // The prewarm gets the stream URL as the channel carries it, ahead of the item's preparation,
    // so the host is approached before the page is pushed.
    StreamHostPrewarm::prewarm(channel.streamUrl);
    return push(navigator, LiveEngineRouter::channelForDirectPush(channel));
}

LiveEngineRouter::OpenStandard PlayerRoute::standardOpener(Navigator* navigator)
{
    // The callback can be kept and run later, so it holds a guarded pointer; with the navigator
    // gone it completes without a push.
    QPointer<Navigator> nav(navigator);
    return [nav](Channel channel) -> QCoro::Task<void> {
        if (!nav)
            co_return;
        Route* route = push(*nav, channel);
        co_await route->result();
    };
}

/*
 * Exchanges calls with one player view over a method channel whose name ends in the view's id.
 * Commands go out through play and dispose, and their failures are logged rather than returned;
 * events come in as "onEvent" calls. Channel objects are made anew for each use from the stored
 * messenger and name, even in the destructor, so the messenger must outlive this object.
 */
#include "media3/exo_player_view_channel.h"

#include "channels/method_channel.h"
#include "channels/standard_codec.h"
#include "media3/media3_events.h"

#include <QDebug>

namespace {

void logFailure(const char* method, const MethodResponse& response)
{
    if (response.isSuccess())
        return;
    if (response.isNotImplemented())
        qWarning().noquote() << "[ExoPlayerView]" << method << "failed: no native view";
    else
        qWarning().noquote() << "[ExoPlayerView]" << method << "failed:" << media3Token(response.errorCode, 64);
}

// Parameters are taken by value because they must survive in the coroutine frame while the call is
// pending. Exceptions end here, so a failed call does not throw into play().
QCoro::Task<void> invokeLogged(MethodChannel channel, QString method, QVariant args)
{
    try {
        auto call = channel.invoke(method, args);
        const MethodResponse response = co_await call;
        logFailure(method == QLatin1String("play") ? "play" : "call", response);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[ExoPlayerView] call failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[ExoPlayerView] call failed";
    }
}

} // namespace

QString ExoPlayerViewChannels::forView(int viewId)
{
    return QLatin1String(channelPrefix) + QString::number(viewId);
}

ExoPlayerViewChannel::ExoPlayerViewChannel(BinaryMessenger* messenger, int viewId)
    : _messenger(messenger), _name(ExoPlayerViewChannels::forView(viewId))
{
}

ExoPlayerViewChannel::~ExoPlayerViewChannel()
{
    // Replaces the handler from setEventHandler, whose copied callback may refer to things that
    // end with this object.
    MethodChannel(_messenger, _name).setMethodCallHandler({});
}

void ExoPlayerViewChannel::setEventHandler(EventHandler handler)
{
    MethodChannel(_messenger, _name).setMethodCallHandler([handler](const MethodCall& call, const MethodResult& result) {
        if (call.method != QLatin1String("onEvent")) {
            result.success();
            return;
        }
        const std::optional<QVariantMap> values = Media3Read::map(call.arguments);
        if (!values) {
            result.error(QStringLiteral("bad-arguments"), QStringLiteral("onEvent takes a map"));
            return;
        }
        const QVariant name = values->value(QStringLiteral("event"));
        // A missing or non-string name becomes an empty string, and the handler still runs and has
        // to cope with it.
        const QString event = name.typeId() == QMetaType::QString ? name.toString() : QString();
        if (handler)
            handler(event, *values);
        result.success();
    });
}

QCoro::Task<void> ExoPlayerViewChannel::play(ExoPlayArgs args)
{
    EncodableMap m;
    m.insert(QStringLiteral("url"), args.url);
    m.insert(QStringLiteral("isLive"), args.isLive);
    m.insert(QStringLiteral("muted"), args.muted);
    m.insert(QStringLiteral("maxHeight"), args.maxHeight);
    auto task = invokeLogged(MethodChannel(_messenger, _name), QStringLiteral("play"), QVariant::fromValue(m));
    co_await task;
}

void ExoPlayerViewChannel::dispose()
{
    // The callback captures nothing, so the answer may arrive after this object is gone.
    MethodChannel(_messenger, _name).invokeMethod(QStringLiteral("dispose"), QVariant(),
                                                  [](const MethodResponse& response) { logFailure("dispose", response); });
}

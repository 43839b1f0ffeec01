#pragma once
// An in-process stand-in for the native engine's side of the media3
// channels: it answers every call (a create with a session and texture id)
// and says hello when the event stream is listened to.
#include "media3/media3_bridge.h"

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "channels/method_channel.h"

#include <optional>

struct BenchNativeSide {
    InProcessMessenger messenger;
    std::optional<EventSink> sink;
    int sessions = 0;

    // `newSessionPerCreate`: each create answers the next session id (1, 2,
    // …); otherwise every create answers session 1.
    explicit BenchNativeSide(bool newSessionPerCreate = false)
    {
        MethodChannel(&messenger.hostSide(), QString::fromLatin1(Media3Channels::method))
            .setMethodCallHandler([this, newSessionPerCreate](const MethodCall& call, const MethodResult& result) {
                if (call.method == QLatin1String("create")) {
                    const int id = newSessionPerCreate ? ++sessions : 1;
                    result.success(QVariantMap{{QStringLiteral("sessionId"), id}, {QStringLiteral("textureId"), id}});
                } else {
                    result.success();
                }
            });
        StreamHandler h;
        h.onListen = [this](const QVariant&, const EventSink& s) -> std::optional<MethodResponse> {
            sink = s;
            s.success(QVariantMap{{QStringLiteral("type"), QStringLiteral("hello")}});
            return std::nullopt;
        };
        EventChannel(&messenger.hostSide(), QString::fromLatin1(Media3Channels::events)).setStreamHandler(h);
    }
};

#include "channels/binary_messenger.h"
#include "channels/event_channel.h"
#include "channels/method_channel.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <stdexcept>

namespace {

const QString kChannel = QStringLiteral("test/channel");

// Sends a message nobody handles and waits for its empty reply. The
// messenger delivers in order, so whatever it had queued before has been
// delivered by then.
void drain(InProcessMessenger& messenger)
{
    bool replied = false;
    messenger.appSide().send(QStringLiteral("test/nobody"), QByteArray(), [&](const QByteArray&) { replied = true; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return replied; }));
}

MethodResponse call(const MethodChannel& channel, const QString& method, const QVariant& args = {}, int timeoutMs = 2000)
{
    return olvotest::run(channel.invoke(method, args, timeoutMs));
}

} // namespace

TEST(InProcessMessenger, DeliversOnALaterTurnAndCopiesTheBytes)
{
    InProcessMessenger messenger;
    QByteArray seen;
    messenger.hostSide().setMessageHandler(kChannel, [&](const QByteArray& message, BinaryMessenger::Reply reply) {
        seen = message;
        reply(message + "!");
    });
    QByteArray payload("ping");
    QByteArray answer;
    bool replied = false;
    messenger.appSide().send(kChannel, payload, [&](const QByteArray& r) {
        answer = r;
        replied = true;
    });
    EXPECT_FALSE(replied) << "the reply never comes inside send";
    payload[0] = 'X'; // the sender's buffer is not shared with the handler
    ASSERT_TRUE(olvotest::waitUntil([&] { return replied; }));
    EXPECT_EQ(seen, QByteArray("ping"));
    EXPECT_EQ(answer, QByteArray("ping!"));
}

TEST(InProcessMessenger, SidesAreSeparateAndMissingHandlersReplyEmpty)
{
    InProcessMessenger messenger;
    int hostCalls = 0;
    messenger.hostSide().setMessageHandler(kChannel, [&](const QByteArray&, BinaryMessenger::Reply reply) {
        ++hostCalls;
        reply("h");
    });
    // A message sent from the host side goes to the app side's handlers,
    // where nothing listens.
    std::optional<QByteArray> reply;
    messenger.hostSide().send(kChannel, "x", [&](const QByteArray& r) { reply = r; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_EQ(hostCalls, 0);

    // A handler that drops its reply still answers (empty), exactly once.
    messenger.hostSide().setMessageHandler(kChannel, [](const QByteArray&, BinaryMessenger::Reply) {});
    int replies = 0;
    messenger.appSide().send(kChannel, "x", [&](const QByteArray& r) {
        EXPECT_TRUE(r.isEmpty());
        ++replies;
    });
    ASSERT_TRUE(olvotest::waitUntil([&] { return replies > 0; }));
    drain(messenger);
    EXPECT_EQ(replies, 1);

    messenger.hostSide().setMessageHandler(kChannel, {});
    reply.reset();
    messenger.appSide().send(kChannel, "x", [&](const QByteArray& r) { reply = r; });
    ASSERT_TRUE(olvotest::waitUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->isEmpty());
}

TEST(MethodChannel, AnswersSuccessErrorAndNotImplemented)
{
    InProcessMessenger messenger;
    MethodChannel host(&messenger.hostSide(), kChannel);
    MethodChannel app(&messenger.appSide(), kChannel);
    host.setMethodCallHandler([](const MethodCall& c, const MethodResult& result) {
        if (c.method == QLatin1String("echo"))
            result.success(c.arguments);
        else if (c.method == QLatin1String("fail"))
            result.error(QStringLiteral("bad"), QStringLiteral("it failed"), 42);
        else if (c.method == QLatin1String("twice")) {
            result.success(1);
            result.success(2); // ignored
        } else if (c.method == QLatin1String("unencodable"))
            result.success(QVariant::fromValue(QPoint(1, 1)));
        else if (c.method == QLatin1String("throws"))
            throw std::runtime_error("boom");
        else if (c.method == QLatin1String("silent"))
            return; // dropped unanswered
        else
            result.notImplemented();
    });

    const QVariantMap args{{QStringLiteral("n"), 1}, {QStringLiteral("l"), QVariantList{QStringLiteral("x")}}};
    const MethodResponse echo = call(app, QStringLiteral("echo"), args);
    ASSERT_TRUE(echo.isSuccess());
    EXPECT_EQ(echo.result.toMap(), args);

    const MethodResponse fail = call(app, QStringLiteral("fail"));
    ASSERT_TRUE(fail.isError());
    EXPECT_EQ(fail.errorCode, QStringLiteral("bad"));
    EXPECT_EQ(fail.errorMessage, QStringLiteral("it failed"));
    EXPECT_EQ(fail.errorDetails.toInt(), 42);

    EXPECT_EQ(call(app, QStringLiteral("twice")).result.toInt(), 1);
    EXPECT_EQ(call(app, QStringLiteral("unencodable")).errorCode, QString::fromLatin1(ChannelErrors::encodeFailed));
    EXPECT_EQ(call(app, QStringLiteral("throws")).errorCode, QString::fromLatin1(ChannelErrors::handlerFailed));
    EXPECT_TRUE(call(app, QStringLiteral("silent")).isNotImplemented());
    EXPECT_TRUE(call(app, QStringLiteral("other")).isNotImplemented());
    EXPECT_TRUE(call(MethodChannel(&messenger.appSide(), QStringLiteral("nobody")), QStringLiteral("echo")).isNotImplemented());
    EXPECT_EQ(call(app, QStringLiteral("echo"), QVariant::fromValue(QPoint(1, 1))).errorCode, QString::fromLatin1(ChannelErrors::encodeFailed));
}

TEST(MethodChannel, MalformedBytesGiveErrorReplies)
{
    InProcessMessenger messenger;
    bool handlerRan = false;
    MethodChannel(&messenger.hostSide(), kChannel).setMethodCallHandler([&](const MethodCall&, const MethodResult& r) {
        handlerRan = true;
        r.success();
    });
    std::optional<MethodResponse> response;
    messenger.appSide().send(kChannel, QByteArray::fromHex("07ff"), [&](const QByteArray& reply) {
        response = StandardMethodCodec::decodeEnvelope(reply);
    });
    ASSERT_TRUE(olvotest::waitUntil([&] { return response.has_value(); }));
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(response->errorCode, QString::fromLatin1(ChannelErrors::malformedCall));

    // A peer that answers garbage.
    messenger.hostSide().setMessageHandler(QStringLiteral("garbage"), [](const QByteArray&, BinaryMessenger::Reply reply) { reply(QByteArray::fromHex("000f")); });
    const MethodResponse r = call(MethodChannel(&messenger.appSide(), QStringLiteral("garbage")), QStringLiteral("x"));
    EXPECT_EQ(r.errorCode, QString::fromLatin1(ChannelErrors::malformedReply));
}

TEST(MethodChannel, InvokeIsBoundedByItsTimeout)
{
    InProcessMessenger messenger;
    std::optional<MethodResult> held;
    MethodChannel(&messenger.hostSide(), kChannel).setMethodCallHandler([&](const MethodCall&, const MethodResult& r) { held = r; });
    const MethodResponse r = call(MethodChannel(&messenger.appSide(), kChannel), QStringLiteral("slow"), {}, 100);
    EXPECT_EQ(r.errorCode, QString::fromLatin1(ChannelErrors::timeout));
    ASSERT_TRUE(held.has_value());
    held->success(true); // a late answer goes nowhere and hurts nothing
    drain(messenger);
}

TEST(EventChannel, ListenEventsErrorsEndAndCancel)
{
    InProcessMessenger messenger;
    EventChannel producer(&messenger.hostSide(), QStringLiteral("test/events"));
    std::optional<EventSink> sink;
    QVariant listenArgs;
    int cancels = 0;
    producer.setStreamHandler(StreamHandler{
        [&](const QVariant& args, const EventSink& s) -> std::optional<MethodResponse> {
            listenArgs = args;
            sink = s;
            return std::nullopt;
        },
        [&](const QVariant&) { ++cancels; }});

    QVariantList events;
    QStringList errors;
    bool done = false;
    EventChannel listener(&messenger.appSide(), QStringLiteral("test/events"));
    EventSubscription sub = listener.listen(QStringLiteral("live"), EventCallbacks{
        [&](const QVariant& e) { events.append(e); },
        [&](const MethodResponse& e) { errors.append(e.errorCode); },
        [&] { done = true; }});
    ASSERT_TRUE(olvotest::waitUntil([&] { return sink.has_value(); }));
    EXPECT_EQ(listenArgs.toString(), QStringLiteral("live"));
    sink->success(1);
    sink->success(QVariantMap{{QStringLiteral("phase"), QStringLiteral("playing")}});
    sink->error(QStringLiteral("stall"), QStringLiteral("buffer"));
    sink->endOfStream();
    sink->success(99); // after the end: dropped
    ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
    drain(messenger);
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(events.value(1).toMap().value(QStringLiteral("phase")).toString(), QStringLiteral("playing"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("stall")});
    EXPECT_FALSE(sub.active());

    // A second session is cancelled by the listener.
    sink.reset();
    EventSubscription second = listener.listen({}, EventCallbacks{[&](const QVariant& e) { events.append(e); }, {}, {}});
    ASSERT_TRUE(olvotest::waitUntil([&] { return sink.has_value(); }));
    second.cancel();
    ASSERT_TRUE(olvotest::waitUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(sink->active());
    sink->success(5);
    drain(messenger);
    EXPECT_EQ(events.size(), 2);
}

TEST(EventChannel, RefusedListenAndNoProducer)
{
    InProcessMessenger messenger;
    EventChannel(&messenger.hostSide(), QStringLiteral("test/refuse")).setStreamHandler(StreamHandler{
        [](const QVariant&, const EventSink&) -> std::optional<MethodResponse> { return MethodResponse::error(QStringLiteral("busy")); },
        {}});
    QStringList errors;
    auto a = EventChannel(&messenger.appSide(), QStringLiteral("test/refuse")).listen({}, EventCallbacks{{}, [&](const MethodResponse& e) { errors.append(e.errorCode); }, {}});
    auto b = EventChannel(&messenger.appSide(), QStringLiteral("test/none")).listen({}, EventCallbacks{{}, [&](const MethodResponse& e) { errors.append(e.errorCode); }, {}});
    ASSERT_TRUE(olvotest::waitUntil([&] { return errors.size() == 2; }));
    EXPECT_TRUE(errors.contains(QStringLiteral("busy")));
    EXPECT_TRUE(errors.contains(QStringLiteral("no-stream-handler")));
    EXPECT_FALSE(a.active());
    EXPECT_FALSE(b.active());
}

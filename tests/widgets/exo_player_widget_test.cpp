/*
 * Runs the player widget against an in-process messenger whose host side plays the native view.
 * Calls from the widget go out on a channel named after the view id and are recorded there in
 * order; events come back over the same channel and end in the widget's callback. A view id has to
 * be served before the widget sends to it, or the call is answered as not implemented. Delivery
 * needs a running event loop, so the tests wait for replies or recorded calls instead of checking
 * at once. The recorder and the event sinks are declared before the widget, because it refers to
 * them until it is gone.
 */
#include "widgets/exo_player_widget.h"

#include "channels/binary_messenger.h"
#include "channels/method_channel.h"
#include "channels/standard_codec.h"
#include "services/device_performance.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The native side of the views: answers each view's channel, records what
// the application sent, and calls the application's side of a view.
struct NativeViews {
    // The widget is given the app side and the handlers below sit on the host side of this same
    // messenger, so it must outlive both.
    InProcessMessenger messenger;
    QList<QPair<QString, MethodCall>> received; // channel, call
    // The reply to "play": success unless set.
    std::optional<MethodResponse> playReply;

    // The handler stays with the messenger after the temporary channel object is gone. It captures
    // this, so the struct must not be moved once a view is served.
    void serve(int viewId)
    {
        const QString name = ExoPlayerViewChannels::forView(viewId);
        MethodChannel(&messenger.hostSide(), name).setMethodCallHandler([this, name](const MethodCall& call, const MethodResult& result) {
            received.append({name, call});
            // Only play can be made to fail; a dispose is still answered with success. The early
            // return keeps the call from being answered twice. Any reply set here that is not an
            // error is sent as not implemented, so leave it unset for success.
            if (call.method == QLatin1String("play") && playReply) {
                if (playReply->isError())
                    result.error(playReply->errorCode, playReply->errorMessage);
                else
                    result.notImplemented();
                return;
            }
            result.success();
        });
    }
    // Flattens the record to entries such as exo_player_view_7:play, so one list comparison checks
    // view, method, order and count.
    QStringList methods() const
    {
        QStringList out;
        for (const auto& [channel, call] : received)
            out.append(channel + QLatin1Char(':') + call.method);
        return out;
    }
    // Keeps the event loop running while it waits, for up to five seconds; false means that the
    // call never came.
    bool waitFor(const QString& channelAndMethod) const
    {
        return QTest::qWaitFor([&] { return methods().contains(channelAndMethod); }, 5000);
    }
    // Calls `method` on view `viewId` from the native side; the reply.
    MethodResponse call(int viewId, const QString& method, const QVariant& args)
    {
        std::optional<MethodResponse> reply;
        MethodChannel(&messenger.hostSide(), ExoPlayerViewChannels::forView(viewId))
            .invokeMethod(method, args, [&](const MethodResponse& r) { reply = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
        // A reply that never came turns into an error response, so callers that expect success or
        // not implemented fail instead of reading an empty optional.
        return reply.value_or(MethodResponse::error(QStringLiteral("no-reply")));
    }
};

// Collects what one callback received. The handler points back at this object, which therefore has
// to outlive the widget that holds it.
struct Seen {
    QList<QPair<QString, QVariantMap>> events;
    ExoPlayerViewChannel::EventHandler handler()
    {
        return [this](const QString& event, const QVariantMap& values) { events.append({event, values}); };
    }
};

// The result holds a pointer into the given native side and does not own it, so that object has to
// outlive the widget. The height is handed over as a function, not as a number.
ExoPlayerWidgetDeps depsOn(NativeViews& native, int maxHeight = 1080)
{
    ExoPlayerWidgetDeps d;
    d.messenger = &native.messenger.appSide();
    d.maxVideoHeight = [maxHeight] { return maxHeight; };
    return d;
}

// Qt takes a plain function as message handler, which cannot capture anything, so the lines go to
// a global list that the test clears before use.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_log << msg;
}

const QString kUrl = QStringLiteral("http://panel.example:8080/live/u/p/42.ts");

} // namespace

TEST(ExoPlayerWidgetTest, PlaysOnceInTheCreatedViewWithItsTierHeight)
{
    NativeViews native;
    native.serve(7);
    Seen seen;
    // The low tier gives 720, not the 1080 that depsOn uses by default, so the value checked below
    // must have come through the dependency.
    ExoPlayerWidget widget({kUrl, /*isLive=*/true, /*muted=*/false, seen.handler()},
                           depsOn(native, DevicePerformance::maxVideoHeightFor(DeviceTier::low)));
    EXPECT_EQ(QString::fromLatin1(ExoPlayerWidget::viewType), QStringLiteral("exo_player_view"));
    widget.onPlatformViewCreated(7);
    ASSERT_TRUE(native.waitFor(QStringLiteral("exo_player_view_7:play")));
    // Taken as a copy, because the list grows when the dispose arrives and a reference into it
    // could be left dangling.
    const MethodCall play = native.received.first().second;
    const auto args = play.arguments.toMap();
    // The whole map is compared, so an extra argument fails the test just as a missing one does.
    EXPECT_EQ(args, (QVariantMap{{QStringLiteral("url"), kUrl}, {QStringLiteral("isLive"), true},
                                 {QStringLiteral("muted"), false}, {QStringLiteral("maxHeight"), 720}}));

    // A rebuild with another URL, or a second creation callback, plays nothing.
    widget.update({QStringLiteral("http://panel.example:8080/live/u/p/43.ts"), true, false, seen.handler()});
    widget.onPlatformViewCreated(8);
    // The second call must send nothing. The one dispose goes to view 7, which shows that the
    // widget kept its first id although a creation for 8 was reported later.
    widget.dispose();
    widget.dispose();
    ASSERT_TRUE(native.waitFor(QStringLiteral("exo_player_view_7:dispose")));
    EXPECT_EQ(native.methods(), (QStringList{QStringLiteral("exo_player_view_7:play"), QStringLiteral("exo_player_view_7:dispose")}));
    EXPECT_FALSE(play.arguments.isNull());
}

// Blank means null or whitespace only, tabs and line breaks included. The channel is still opened,
// so events get through although nothing plays.
TEST(ExoPlayerWidgetTest, ABlankUrlEmbedsTheViewButSendsNoPlay)
{
    for (const QString& url : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        NativeViews native;
        native.serve(3);
        Seen seen;
        ExoPlayerWidget widget({url, false, false, seen.handler()}, depsOn(native));
        widget.onPlatformViewCreated(3);
        // The view is there: it answers its events.
        EXPECT_TRUE(native.call(3, QStringLiteral("onEvent"), QVariantMap{{QStringLiteral("event"), QStringLiteral("idle")}}).isSuccess());
        EXPECT_EQ(seen.events.size(), 1);
        widget.dispose();
        // Messages arrive in order: a play would have come before the dispose.
        ASSERT_TRUE(native.waitFor(QStringLiteral("exo_player_view_3:dispose")));
        EXPECT_EQ(native.methods(), QStringList{QStringLiteral("exo_player_view_3:dispose")}) << url.toStdString();
    }
}

// Each case is one call from the native side, checked for both its reply and what the callback
// saw. The callback is then swapped and at last the widget is disposed, all on one view.
TEST(ExoPlayerWidgetTest, EventsFromTheViewReachTheCurrentCallback)
{
    NativeViews native;
    native.serve(5);
    Seen first;
    Seen second;
    ExoPlayerWidget widget({kUrl, false, false, first.handler()}, depsOn(native));
    widget.onPlatformViewCreated(5);

    const QVariantMap position{{QStringLiteral("event"), QStringLiteral("position")}, {QStringLiteral("posMs"), 1500}, {QStringLiteral("durMs"), 90000}};
    // Without an event entry the callback still runs, with an empty name and the values unchanged.
    const QVariantMap nameless{{QStringLiteral("posMs"), 10}};
    struct Case {
        const char* what;
        QString method;
        QVariant args;
        bool success;
        // Empty when the call must not reach the callback at all.
        std::optional<QPair<QString, QVariantMap>> event;
    };
    // An ordered map arrives as an ordinary QVariantMap. An unknown method is answered with
    // success but ignored, while onEvent with something other than a map is refused.
    const Case cases[] = {
        {"a named event", QStringLiteral("onEvent"), position, true, QPair<QString, QVariantMap>{QStringLiteral("position"), position}},
        {"no event entry", QStringLiteral("onEvent"), nameless, true, QPair<QString, QVariantMap>{QString(), nameless}},
        {"an ordered map", QStringLiteral("onEvent"),
         QVariant::fromValue(EncodableMap{{QStringLiteral("event"), QStringLiteral("ended")}}), true,
         QPair<QString, QVariantMap>{QStringLiteral("ended"), QVariantMap{{QStringLiteral("event"), QStringLiteral("ended")}}}},
        {"another method", QStringLiteral("progress"), position, true, std::nullopt},
        {"arguments that are not a map", QStringLiteral("onEvent"), QStringLiteral("ready"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first.events.clear();
        const MethodResponse reply = native.call(5, c.method, c.args);
        EXPECT_EQ(reply.isSuccess(), c.success);
        if (reply.isSuccess()) {
            EXPECT_FALSE(reply.result.isValid()) << "answered with no value";
        }
        if (c.event) {
            ASSERT_EQ(first.events.size(), 1);
            EXPECT_EQ(first.events.first(), *c.event);
        } else {
            EXPECT_TRUE(first.events.isEmpty());
        }
    }

    // Only the callback changes; the view id and its channel stay, so the next event goes to the
    // new callback and no longer to the old one.
    widget.update({kUrl, false, false, second.handler()});
    first.events.clear();
    native.call(5, QStringLiteral("onEvent"), QVariantMap{{QStringLiteral("event"), QStringLiteral("buffering")}});
    EXPECT_TRUE(first.events.isEmpty());
    ASSERT_EQ(second.events.size(), 1);
    EXPECT_EQ(second.events.first().first, QStringLiteral("buffering"));

    // A disposed view answers no more.
    widget.dispose();
    // Not implemented is the answer of a channel without a handler, so dispose has removed the
    // widget's own.
    EXPECT_TRUE(native.call(5, QStringLiteral("onEvent"), position).isNotImplemented());
    EXPECT_TRUE(second.events.size() == 1);
}

// A failed play ends as a log line. It raises no event, and a reply that arrives after the widget
// is gone must not touch it.
TEST(ExoPlayerWidgetTest, FailingCallsAreLoggedAndGoNoFurther)
{
    // An error reply, and no native side at all (not implemented).
    for (const bool withNativeSide : {true, false}) {
        SCOPED_TRACE(withNativeSide ? "error reply" : "no native side");
        NativeViews native;
        if (withNativeSide) {
            native.serve(9);
            native.playReply = MethodResponse::error(QStringLiteral("PLAYER_INIT"), QStringLiteral("no decoder"));
        }
        Seen seen;
        g_log.clear();
        // The handler is process-wide, so the previous one is kept and put back before the checks
        // run.
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        {
            // The inner block ends the widget without a dispose call; its destructor sends the
            // dispose.
            ExoPlayerWidget widget({kUrl, false, false, seen.handler()}, depsOn(native));
            widget.onPlatformViewCreated(9);
            // The widget goes while its play is still in flight.
        }
        // What marks the end differs. With a native side only play fails, so both recorded calls
        // are awaited; without one nothing is recorded, and the failed dispose has to show up in
        // the log. The play failure must be logged exactly once either way.
        const bool logged = QTest::qWaitFor(
            [&] {
                return g_log.filter(QStringLiteral("[ExoPlayerView] play failed")).size() == 1
                    && (withNativeSide ? native.methods().size() == 2
                                       : g_log.filter(QStringLiteral("[ExoPlayerView] dispose failed")).size() == 1);
            },
            5000);
        qInstallMessageHandler(previous);
        EXPECT_TRUE(logged) << g_log.join(QLatin1Char('|')).toStdString();
        if (withNativeSide) {
            EXPECT_TRUE(g_log.filter(QStringLiteral("PLAYER_INIT")).size() == 1);
            EXPECT_EQ(native.methods(), (QStringList{QStringLiteral("exo_player_view_9:play"), QStringLiteral("exo_player_view_9:dispose")}));
        }
        EXPECT_TRUE(seen.events.isEmpty()) << "no event from a failed call";
    }
}

// The channel name needs a view id, so without the creation callback there is nothing to open or
// dispose. The empty callback is never called here.
TEST(ExoPlayerWidgetTest, AWidgetWhoseViewNeverCameSendsNothing)
{
    NativeViews native;
    native.serve(1);
    {
        ExoPlayerWidget widget({kUrl, false, false, {}}, depsOn(native));
        EXPECT_FALSE(widget.viewId());
    }
    EXPECT_TRUE(native.call(1, QStringLiteral("onEvent"), QVariantMap{}).isNotImplemented()) << "no channel was opened";
    EXPECT_TRUE(native.received.isEmpty());
}

/*
 * Runs the method-channel bridge against a scripted fake engine over an in-process messenger, with
 * virtual time in place of real waiting. A test starts a bridge coroutine, lets the rig run until
 * its outcome is marked done, then checks the value, the error text and the calls that reached the
 * engine. Creation depends on a hello event from the engine side, so several tests control when,
 * or whether, that hello arrives. The last test covers the opposite direction, from raw engine
 * events to the live and VOD signals.
 */
#include "media3/media3_bridge.h"

#include "channels/binary_messenger.h"
#include "support/fake_media3_engine.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>

using olvotest::FakeMedia3Engine;
using olvotest::VirtualTime;

namespace {

// The outcome of one bridge call, taken when it finishes.
template <typename T>
struct Outcome {
    // Stays empty when the call fails, so a test can tell a failure from a default value.
    std::optional<T> value;
    std::exception_ptr error;
    // Set on success and on failure alike; the rig polls it to learn that the call has ended.
    bool done = false;
};

// Runs a task in a coroutine of its own and returns at once with the record it will fill. The task
// and the record are passed as parameters because a coroutine frame keeps its parameters, while
// captures would live in the temporary lambda and be gone after the first suspension.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                T v = co_await task;
                out->value.emplace(std::move(v));
            }
        } catch (...) {
            // Kept for failure(), which turns it into text later; nothing is thrown into the test
            // body.
            out->error = std::current_exception();
        }
        // Comes last, so whoever sees done also finds the value or the error in place.
        out->done = true;
    }(std::move(task), out);
    return out;
}

// Stands in for void, which std::optional cannot hold; an engaged Unit means that the call
// succeeded.
struct Unit {};
std::shared_ptr<Outcome<Unit>> startVoid(QCoro::Task<void> task)
{
    // Same pattern as start(), with the value set by hand because the awaited task yields none.
    auto out = std::make_shared<Outcome<Unit>>();
    [](QCoro::Task<void> task, std::shared_ptr<Outcome<Unit>> out) -> QCoro::Task<void> {
        try {
            co_await task;
            out->value.emplace();
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), out);
    return out;
}

// What the call failed with: "Media3Unavailable(...)", "platform:CODE:message",
// "vod:CODE", or "" when it did not fail.
template <typename T>
std::string failure(const Outcome<T>& out)
{
    if (!out.error)
        return "";
    // Rethrowing is the way to sort a stored exception by type. Handlers are tried from the top,
    // so the general std::exception has to stay below the specific ones.
    try {
        std::rethrow_exception(out.error);
    } catch (const Media3Unavailable& e) {
        return e.text().toStdString();
    } catch (const Media3PlatformError& e) {
        return ("platform:" + e.code() + ":" + e.message()).toStdString();
    } catch (const Media3VodException& e) {
        // A stale error gets a suffix, as in "vod:STALE_TRACKS:stale"; other codes stand alone.
        return ("vod:" + e.code() + (e.isStale() ? ":stale" : "")).toStdString();
    } catch (const std::exception& e) {
        return std::string("other:") + e.what();
    }
}

// The insertion order matters here: the create test expects the keys to go out as loadControl,
// hwDecodersOnly, asyncQueueing, keepScreenOn. The nested map covers values that are maps
// themselves.
EncodableMap createMap()
{
    EncodableMap load;
    load.insert(QStringLiteral("minBufferMs"), 4000);
    EncodableMap m;
    m.insert(QStringLiteral("loadControl"), QVariant::fromValue(load));
    m.insert(QStringLiteral("hwDecodersOnly"), true);
    m.insert(QStringLiteral("asyncQueueing"), true);
    m.insert(QStringLiteral("keepScreenOn"), true);
    return m;
}

// Messenger and clock are declared first because the engine and the bridge are built on them;
// members are destroyed in reverse order, so these two go last.
struct Rig {
    InProcessMessenger messenger;
    VirtualTime vt;
    std::unique_ptr<FakeMedia3Engine> engine;
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    QList<Media3Event> live;
    QList<QVariant> vod;

    // Without an engine no native side answers at all. With an engine but no hello, the calls have
    // handlers and only the opening event is held back.
    explicit Rig(bool withEngine = true, bool hello = true)
    {
        if (withEngine) {
            // The engine has to exist and know its hello setting before the bridge starts to
            // listen, since the listening is what triggers the hello.
            engine = std::make_unique<FakeMedia3Engine>(messenger.hostSide(), vt);
            engine->setHelloOnListen(hello);
        }
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        QObject::connect(bridge.get(), &MethodChannelMedia3Bridge::liveEvent, [this](const Media3Event& e) { live.append(e); });
        QObject::connect(bridge.get(), &MethodChannelMedia3Bridge::vodEvent, [this](const QVariant& e) { vod.append(e); });
        // Delivers what is already due, such as the hello, without moving the virtual clock. The
        // signals are connected above, so that first event is recorded in live.
        olvotest::settleNow(vt);
    }
    template <typename T>
    bool finish(const std::shared_ptr<Outcome<T>>& out, qint64 limitMs = 60000)
    {
        // The limit counts virtual milliseconds, and the result is false if the call is still open
        // by then. A limit of 0 accepts only work that needs no time to pass.
        return olvotest::settle(vt, [&] { return out->done; }, limitMs);
    }
};

} // namespace

TEST(Media3Bridge, WithoutANativeSideCreateWaitsTwoSecondsAndEverythingElseIsMissing)
{
    Rig rig(/*withEngine=*/false);
    auto created = start(rig.bridge->create(createMap()));
    // One millisecond short of the bound the call must still be waiting, which pins the limit from
    // below; the clock check after finish() pins it from above.
    rig.vt.advance(MethodChannelMedia3Bridge::kHelloWaitMs - 1);
    olvotest::settleNow(rig.vt);
    EXPECT_FALSE(created->done) << "create waits the whole hello bound";
    ASSERT_TRUE(rig.finish(created));
    EXPECT_EQ(rig.vt.now(), MethodChannelMedia3Bridge::kHelloWaitMs);
    EXPECT_EQ(failure(*created), "Media3Unavailable(no-hello)");

    // Each task travels with its name, so that a failure in the shared loop tells which operation
    // it was.
    std::vector<std::pair<const char*, QCoro::Task<void>>> calls;
    {
        auto& v = calls;
        v.emplace_back("open", rig.bridge->open(Media3OpenArgs{1, 1, QStringLiteral("http://h/a.ts"), QString(), {}, QStringLiteral("progressive"), false}));
        v.emplace_back("stop", rig.bridge->stop(1));
        v.emplace_back("setVolume", rig.bridge->setVolume(1, 0.0));
        v.emplace_back("play", rig.bridge->play(1));
        v.emplace_back("seekTo", rig.bridge->seekTo(1, 10));
        v.emplace_back("selectTextTrack", rig.bridge->selectTextTrack(1, 0, 0, 1));
        v.emplace_back("setTextEnabled", rig.bridge->setTextEnabled(1));
    }
    for (auto& [name, task] : calls) {
        auto out = startVoid(std::move(task));
        ASSERT_TRUE(rig.finish(out)) << name;
        EXPECT_EQ(failure(*out), "Media3Unavailable(missing-plugin)") << name << ": the plain and the VOD path alike";
    }
    // Checked apart from the list because dispose returns a value and so is not a plain void task.
    auto disposed = start(rig.bridge->dispose(1));
    ASSERT_TRUE(rig.finish(disposed));
    EXPECT_EQ(failure(*disposed), "Media3Unavailable(missing-plugin)");
}

TEST(Media3Bridge, ALateHelloReleasesWaitingCreatesAndLaterOnesGoAtOnce)
{
    Rig rig(true, /*hello=*/false);
    // Two creates wait on the same hello, which shows that one event releases all waiters and not
    // just the first.
    auto first = start(rig.bridge->create(createMap()));
    auto second = start(rig.bridge->create(createMap()));
    // Still below the bound, so a release after this point can only come from the hello.
    rig.vt.advance(1500);
    EXPECT_FALSE(first->done);
    rig.engine->sendHello();
    ASSERT_TRUE(rig.finish(first, 0)) << "released by the hello without waiting out the bound";
    ASSERT_TRUE(rig.finish(second, 0));
    EXPECT_EQ(rig.vt.now(), 1500);
    // The session numbers follow the order in which the creates were started, even though both
    // waited.
    EXPECT_EQ(first->value->sessionId, 1);
    EXPECT_EQ(second->value->sessionId, 2);
    EXPECT_EQ(rig.engine->callsOf(QStringLiteral("create")).size(), 2);

    // The latch stays open: a third create does not wait, even with no
    // further hello.
    auto third = start(rig.bridge->create(createMap()));
    ASSERT_TRUE(rig.finish(third, 0));
    EXPECT_EQ(third->value->sessionId, 3);
    EXPECT_EQ(rig.vt.now(), 1500);
}

TEST(Media3Bridge, CreateReadsItsReplyAndSendsTheMapInOrder)
{
    // Each case has either an expected value or an error text. Session and texture ids are
    // required and truncated (9.8 becomes 9), while a graveyard count that is absent or of the
    // wrong type reads as 0 and does not spoil the reply.
    struct Case {
        const char* name;
        FakeMedia3Engine::Reply reply;
        std::optional<Media3Created> expected;
        std::string error;
    } cases[] = {
        {"floats truncated", FakeMedia3Engine::answer(QVariantMap{{QStringLiteral("sessionId"), 7.0}, {QStringLiteral("textureId"), 3}}),
         Media3Created{7, 3, 0}, ""},
        {"graveyard kept", FakeMedia3Engine::answer(QVariantMap{{QStringLiteral("sessionId"), 2}, {QStringLiteral("textureId"), 9.8}, {QStringLiteral("graveyard"), 4}}),
         Media3Created{2, 9, 4}, ""},
        {"graveyard of the wrong type", FakeMedia3Engine::answer(QVariantMap{{QStringLiteral("sessionId"), 2}, {QStringLiteral("textureId"), 1}, {QStringLiteral("graveyard"), QStringLiteral("4")}}),
         Media3Created{2, 1, 0}, ""},
        {"no texture", FakeMedia3Engine::answer(QVariantMap{{QStringLiteral("sessionId"), 7}}), std::nullopt,
         "platform:CREATE_FAILED:create reply malformed"},
        {"texture as text", FakeMedia3Engine::answer(QVariantMap{{QStringLiteral("sessionId"), 7}, {QStringLiteral("textureId"), QStringLiteral("3")}}), std::nullopt,
         "platform:CREATE_FAILED:create reply malformed"},
        {"no reply", FakeMedia3Engine::answer(QVariant()), std::nullopt, "platform:CREATE_FAILED:create returned no session"},
        {"reply not a map", FakeMedia3Engine::answer(QVariantList{7, 3}), std::nullopt, "platform:CREATE_FAILED:create returned no session"},
        {"native error passes unchanged", FakeMedia3Engine::error(QStringLiteral("NO_DECODER"), QStringLiteral("no codec")), std::nullopt,
         "platform:NO_DECODER:no codec"},
        {"no handler", FakeMedia3Engine::notImplemented(), std::nullopt, "Media3Unavailable(missing-plugin)"},
    };
    for (auto& c : cases) {
        // A new rig for each case keeps scripted replies and recorded calls from running into the
        // next one.
        Rig rig;
        rig.engine->script(QStringLiteral("create"), c.reply);
        auto out = start(rig.bridge->create(createMap()));
        ASSERT_TRUE(rig.finish(out)) << c.name;
        EXPECT_EQ(failure(*out), c.error) << c.name;
        EXPECT_EQ(out->value, c.expected) << c.name;
        const auto calls = rig.engine->callsOf(QStringLiteral("create"));
        ASSERT_EQ(calls.size(), 1);
        // The order is recorded separately because args is a QVariantMap, which sorts its keys and
        // would put asyncQueueing first.
        EXPECT_EQ(calls[0].keyOrder, (QStringList{QStringLiteral("loadControl"), QStringLiteral("hwDecodersOnly"),
                                                  QStringLiteral("asyncQueueing"), QStringLiteral("keepScreenOn")}))
            << "the create map goes out in its own order";
        EXPECT_EQ(calls[0].args.value(QStringLiteral("loadControl")).toMap().value(QStringLiteral("minBufferMs")).toInt(), 4000);
    }
}

TEST(Media3Bridge, OperationsSendTheirArgumentMaps)
{
    Rig rig;
    Media3OpenArgs open{3, 5, QStringLiteral("http://h:8080/live/1.ts"), QStringLiteral("UA/1"),
                        {{QStringLiteral("Referer"), QStringLiteral("http://h:8080/")}}, QStringLiteral("progressive"), true};
    // The outcomes are started in a fixed order, and the index of each recorded call below relies
    // on it.
    std::vector<std::shared_ptr<Outcome<Unit>>> outs;
    outs.push_back(startVoid(rig.bridge->open(open)));
    outs.push_back(startVoid(rig.bridge->openVod(Media3VodOpenArgs{open, -40, false, 2})));
    outs.push_back(startVoid(rig.bridge->setVolume(3, 1.0)));
    outs.push_back(startVoid(rig.bridge->seekTo(3, -5, QStringLiteral("fast"))));
    outs.push_back(startVoid(rig.bridge->seekTo(3, 9000, QStringLiteral("previousSync"))));
    outs.push_back(startVoid(rig.bridge->selectAudioTrack(3, 1, 2, 7)));
    outs.push_back(startVoid(rig.bridge->setTextEnabled(3)));
    for (auto& o : outs)
        ASSERT_TRUE(rig.finish(o));
    for (auto& o : outs)
        EXPECT_EQ(failure(*o), "");
    const auto& calls = rig.engine->calls();
    // The checks below index up to 6, so a missing call has to end the test here.
    ASSERT_EQ(calls.size(), 7);
    const QVariantMap liveOpen{{QStringLiteral("sessionId"), 3}, {QStringLiteral("openId"), 5},
                               {QStringLiteral("url"), QStringLiteral("http://h:8080/live/1.ts")}, {QStringLiteral("userAgent"), QStringLiteral("UA/1")},
                               {QStringLiteral("headers"), QVariantMap{{QStringLiteral("Referer"), QStringLiteral("http://h:8080/")}}},
                               {QStringLiteral("mediaType"), QStringLiteral("progressive")}, {QStringLiteral("muted"), true}};
    EXPECT_EQ(calls[0].method, QStringLiteral("open"));
    EXPECT_EQ(calls[0].args, liveOpen);
    // A VOD open uses the same method name and the same base keys as a live open, plus four of its
    // own.
    QVariantMap vodOpen = liveOpen;
    // The requested start of -40 is raised to 0 before it is sent.
    vodOpen.insert(QStringLiteral("startPositionMs"), 0);
    vodOpen.insert(QStringLiteral("playWhenReady"), false);
    vodOpen.insert(QStringLiteral("loadRetry"), 2);
    vodOpen.insert(QStringLiteral("live"), false);
    EXPECT_EQ(calls[1].method, QStringLiteral("open"));
    EXPECT_EQ(calls[1].args, vodOpen);
    // The type is checked, not just the value, because QVariant treats an integer 1 and a double
    // 1.0 as equal.
    EXPECT_EQ(calls[2].args.value(QStringLiteral("volume")).typeId(), QMetaType::Double);
    // Two rules in one call: the position -5 becomes 0, and the mode "fast" is left out of the map
    // instead of being passed on.
    EXPECT_EQ(calls[3].args, (QVariantMap{{QStringLiteral("sessionId"), 3}, {QStringLiteral("positionMs"), 0}})) << "no mode key for an unknown mode";
    EXPECT_EQ(calls[4].args.value(QStringLiteral("mode")).toString(), QStringLiteral("previousSync"));
    EXPECT_EQ(calls[5].args, (QVariantMap{{QStringLiteral("sessionId"), 3}, {QStringLiteral("group"), 1}, {QStringLiteral("index"), 2}, {QStringLiteral("rev"), 7}}));
    // The call above gives no flag, so this pins the default of false.
    EXPECT_EQ(calls[6].args.value(QStringLiteral("enabled")), QVariant(false));
    // The description carries ids, media type and start position, but neither the URL nor the
    // headers.
    EXPECT_EQ(Media3VodOpenArgs({open, 1200, true, 0}).text(), QStringLiteral("Media3VodOpenArgs(sid=3, oid=5, progressive, start=1200ms)"));
}

TEST(Media3Bridge, DisposeReadsItsReply)
{
    // The expected fields are ms, timedOut and already. No reply at all counts as already
    // disposed, and a flag is set only by a real boolean: the number 1 and the text "true" both
    // read as false, and the text "9" reads as 0 ms.
    struct Case {
        const char* name;
        QVariant reply;
        Media3TeardownInfo expected;
    } cases[] = {
        {"no reply", QVariant(), {0, false, true}},
        {"full", QVariantMap{{QStringLiteral("ms"), 412.6}, {QStringLiteral("timedOut"), true}, {QStringLiteral("already"), false}}, {412, true, false}},
        {"not exactly true", QVariantMap{{QStringLiteral("ms"), QStringLiteral("9")}, {QStringLiteral("timedOut"), 1}, {QStringLiteral("already"), QStringLiteral("true")}}, {0, false, false}},
    };
    for (auto& c : cases) {
        Rig rig;
        rig.engine->script(QStringLiteral("dispose"), FakeMedia3Engine::answer(c.reply));
        auto out = start(rig.bridge->dispose(1));
        ASSERT_TRUE(rig.finish(out)) << c.name;
        // Guards the dereference below, which needs a value to be present.
        ASSERT_TRUE(out->value) << c.name;
        EXPECT_EQ(*out->value, c.expected) << c.name;
    }
}

TEST(Media3Bridge, VodErrorsAreNormalisedAndPlainErrorsPassUnchanged)
{
    // Code rules on the VOD path: characters outside the allowed set become underscores, so "bad
    // code!" gives "bad_code_"; 30 letters are cut to 24; an empty code becomes INTERNAL. The
    // message does not come through.
    struct Case {
        QString code;
        std::string expected;
    } cases[] = {
        {QStringLiteral("STALE_TRACKS"), "vod:STALE_TRACKS:stale"},
        {QStringLiteral("NOT_SEEKABLE"), "vod:NOT_SEEKABLE"},
        {QStringLiteral("bad code!"), "vod:bad_code_"},
        {QString(30, QLatin1Char('Q')), "vod:" + std::string(24, 'Q')},
        {QString(), "vod:INTERNAL"},
    };
    for (auto& c : cases) {
        Rig rig;
        rig.engine->script(QStringLiteral("seekTo"), FakeMedia3Engine::error(c.code, QStringLiteral("dropped message")));
        auto out = startVoid(rig.bridge->seekTo(1, 100, QStringLiteral("exact")));
        ASSERT_TRUE(rig.finish(out));
        EXPECT_EQ(failure(*out), c.expected) << c.code.toStdString();
    }
    Rig rig;
    // The same odd code on the plain path keeps its blank, its exclamation mark and its message.
    rig.engine->script(QStringLiteral("stop"), FakeMedia3Engine::error(QStringLiteral("bad code!"), QStringLiteral("kept")));
    auto out = startVoid(rig.bridge->stop(1));
    ASSERT_TRUE(rig.finish(out));
    EXPECT_EQ(failure(*out), "platform:bad code!:kept");
    rig.engine->removeMethod(QStringLiteral("pause"));
    auto paused = startVoid(rig.bridge->pause(1));
    ASSERT_TRUE(rig.finish(paused));
    EXPECT_EQ(failure(*paused), "Media3Unavailable(missing-plugin)") << "a missing handler is not a VOD error";
}

TEST(Media3Bridge, OneRawEventReachesBothStreamsVodFirst)
{
    Rig rig;
    QStringList order;
    // Installed after the rig has settled, so the opening hello has already passed. The parser
    // declines a type that is not text, and also hello, by returning no value; what it accepts is
    // noted in order.
    rig.bridge->setVodParser([&](const QVariant& raw) -> std::optional<QVariant> {
        const auto m = Media3Read::map(raw);
        if (!m || m->value(QStringLiteral("type")).typeId() != QMetaType::QString
            || m->value(QStringLiteral("type")).toString() == QLatin1String("hello"))
            return std::nullopt;
        order.append(QStringLiteral("vod"));
        return raw;
    });
    // A second connection beside the rig's own; it records only the order, while the rig keeps the
    // events.
    QObject::connect(rig.bridge.get(), &MethodChannelMedia3Bridge::liveEvent, [&](const Media3Event&) { order.append(QStringLiteral("live")); });
    ASSERT_EQ(rig.live.size(), 1) << "the hello sent when the bridge started listening";
    EXPECT_TRUE(rig.live[0].is<Media3Hello>());

    rig.engine->emitEvent(FakeMedia3Engine::event(QStringLiteral("firstFrame"), 1, 2, {{QStringLiteral("sinceOpenMs"), 300}}));
    rig.engine->emitEvent(FakeMedia3Engine::event(QStringLiteral("vodProgress"), 1, 2));            // VOD only
    rig.engine->emitEvent(QVariantMap{{QStringLiteral("type"), 5}});                                  // neither parser takes it
    rig.engine->emitError(QStringLiteral("E"), QStringLiteral("stream errors are ignored"));
    rig.engine->emitEvent(FakeMedia3Engine::event(QStringLiteral("hostStopped"), 1, 0));
    // The last event sent is one that the live stream takes, so once three live events are in, the
    // earlier ones have been handled too.
    ASSERT_TRUE(olvotest::settle(rig.vt, [&] { return rig.live.size() == 3; }));
    // firstFrame gives vod then live, vodProgress gives vod alone, the numeric type and the stream
    // error give nothing, and hostStopped gives vod then live.
    EXPECT_EQ(order, (QStringList{QStringLiteral("vod"), QStringLiteral("live"), QStringLiteral("vod"),
                                  QStringLiteral("vod"), QStringLiteral("live")}));
    EXPECT_EQ(rig.vod.size(), 3);
    EXPECT_TRUE(rig.live[1].is<Media3FirstFrame>());
    EXPECT_TRUE(rig.live[2].is<Media3HostStopped>());
}

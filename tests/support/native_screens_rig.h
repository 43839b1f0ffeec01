/*
 * Drives LiveEngineRouter::open() from the choice of engine to the screen on the navigator. The
 * constructor sets up the process-wide services, preferences and route policy, and installs an
 * opener that builds screens from factories(). open() starts an item, which ends up either as a
 * native screen, found with screen(), or in `standard`; `result` is filled when the opening has
 * ended. livePlaying() and filmPlaying() then feed engine events to the screen's session. The
 * destructor undoes the process-wide settings, so rigs must follow one another and not overlap.
 */
#pragma once

// The engine router's native path on a test host: the route policy of an
// Android-class host (fed by the test), the app's navigator with a first
// page, the real native screens built on a scripted native side and
// virtual time, the real storage behind the engine preferences, and a
// standard player that only records what it was asked to open.

#include "screens/media3_screen_routes.h"

#include "channels/binary_messenger.h"
#include "navigation/navigator.h"
#include "services/engine_context.h"
#include "services/engine_ledger.h"
#include "services/live_engine_prefs.h"
#include "services/live_engine_router.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"
#include "services/storage_service.h"

#include "support/fake_media3_engine.h"
#include "support/fake_media3_vod.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace olvotest {

// Reports a free lock without waiting, so disposals and openings at the gate do not depend on the
// state of the host.
class NativeFreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

// The name follows from the id: "c7" becomes "Item c7". The default group is not the one the rig
// locks, so a test of the parental lock has to pass "Night".
inline Channel nativeItem(const QString& type, const QString& id, const QString& url, const QString& group = QStringLiteral("News"))
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Item ") + id;
    c.streamUrl = url;
    c.type = type;
    c.groupTitle = group;
    return c;
}

inline const Channel kNativeLive = nativeItem(QStringLiteral("live"), QStringLiteral("c7"), QStringLiteral("http://h.test/live/u/p/c7.ts"));
inline const Channel kNativeFilm = nativeItem(QStringLiteral("movie"), QStringLiteral("m7"), QStringLiteral("http://h.test/movie/u/p/m7.mkv"));

struct NativeScreensRig {
    VirtualTime vt{1'960'000'000'000LL};
    NativeFreeLock lock;
    InProcessMessenger messenger;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    std::unique_ptr<StorageService> storage;
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    std::shared_ptr<vod::MemoryVodStore> store = std::make_shared<vod::MemoryVodStore>();
    // Built even when a test passes its own navigator, in which case it stays unused. It must be
    // declared before `nav`, which may refer to it.
    Navigator ownNav;
    Navigator& nav;
    // Where the native side publishes its pictures (none: no picture).
    std::function<QUrl(int textureId)> pictureSource;
    // Passed to the router as the caller of each opening; it lives as long as the rig.
    QObject caller;
    // The items that were handed to the standard player, in order. Empty after an opening that
    // stayed native.
    QList<Channel> standard;
    // The outer optional tells whether the opening has ended, the inner one whether it brought an
    // exit result. open() does not clear it, so reset it before a second opening, or finished()
    // returns true at once.
    std::optional<std::optional<Media3ExitResult>> result;

    explicit NativeScreensRig(bool lockedDown = false, Navigator* navigator = nullptr)
        : nav(navigator ? *navigator : ownNav)
    {
        // Clock and gate come first, so that whatever is set up below already runs on virtual
        // time.
        Clock::install(&vt);
        PlayerEngineGate::install(&lock, &vt);
        prefs.setCoalesceWrites(false);
        storage = std::make_unique<StorageService>(&prefs);
        // Installed before the engine preferences and the ledger are touched, as they are backed
        // by this storage. Only a plain pointer is handed over, and the destructor takes it out
        // again.
        StorageService::installInstance(storage.get());
        // A fixed device key keeps the engine context the same on whatever machine runs the tests.
        EngineContext::setDeviceKeySource([] { return std::optional<QString>("fp-abc|33"); });
        // These keep their state in statics, so an earlier test's choices are cleared before the
        // ledger is loaded from this rig's empty storage.
        LiveEnginePrefs::reset();
        VodEnginePrefs::reset();
        EngineLedger::reset();
        run(EngineLedger::load());
        LiveEngineRouter::reset();
        // The route policy of an Android-class host; an emulator is not
        // locked down to the native engine.
        LiveEngineRouter::setAndroidHost(true);
        // The flag is inverted: lockedDown = true reports a real device, lockedDown = false an
        // emulator.
        LegacyPlayerPolicy::setStartupEmulator(!lockedDown);
        LiveEngineRouter::setReporting({[](const QString&, const QVariant&) {}, [](const QString&) {},
                                        [](const QString&, const QList<QPair<QString, double>>&) {}});
        // Both kinds of item ask for the native engine, live and film alike. run() finishes each
        // write before the next step, so the choice stands before the first open().
        run(LiveEnginePrefs::set("media3"));
        run(VodEnginePrefs::set("media3"));
        parental.setPin(QStringLiteral("4321"));
        parental.setLockedGroups({QStringLiteral("Night")});
        guard.init();
        guard.markUnlocked();
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        bridge->setVodParser(media3VodEventVariant);
        settleNow(vt);
        // Only the rig's own navigator gets a first page. One passed in must bring its own, as the
        // destructor pops down to whatever is first.
        if (!navigator)
            nav.pushRoute(new Route(QUrl(QStringLiteral("qrc:/first.qml")), {}, RouteTransition{}));
        // Comes last: the opener keeps a pointer to the navigator and factories that point back to
        // this rig.
        LiveEngineRouter::setNativeOpener(Media3ScreenRoutes::opener(&nav, factories()));
    }
    ~NativeScreensRig()
    {
        nav.popToFirst();
        // Objects given to deleteLater() would otherwise wait for an event loop. Deleting them
        // here ends the popped screens while the bridge, guard and gate are still alive, and the
        // wait below then lets their engine disposals finish.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        olvotest::settle(vt, [] { return PlayerEngineGate::pendingDisposals() == 0; }, 20000);
        store->release();
        // From here the process-wide hooks are cleared while the objects they point to still
        // exist; those go with the members after this body.
        LiveEngineRouter::reset();
        LegacyPlayerPolicy::setStartupEmulator(false);
        PlayerEngineGate::install(nullptr, nullptr);
        StorageService::installInstance(nullptr);
        EngineContext::setDeviceKeySource({});
        Clock::install(nullptr);
    }

    // The lambdas run anew for each screen, so every screen gets its own controller, while bridge,
    // clock, guard and film store are shared across the rig.
    Media3ScreenRoutes::Factories factories()
    {
        Media3ScreenRoutes::Factories f;
        f.liveDeps = [this] {
            Media3LiveScreenDeps d;
            d.makeController = [this](Media3LiveController::AllowFallback allow) {
                Media3LiveDeps c;
                c.bridge = bridge.get();
                c.clock = &vt;
                c.timers = &vt;
                c.lowTier = false;
                c.wedged = [] { return false; };
                // Goes to the real router, so a test can see how a controller's report changes the
                // openings that follow.
                c.markUnavailable = [](const QString& reason) { LiveEngineRouter::markMedia3Unavailable(reason); };
                return std::make_shared<Media3LiveController>(c, std::move(allow));
            };
            // There is no preview to take over, whichever item is asked for.
            d.takePreview = [](const QString&) { return nullptr; };
            d.timers = &vt;
            d.guard = &guard;
            d.engineWedged = [] { return false; };
            d.recordWatch = [](const Channel&) {};
            // Looks up pictureSource at the time of the call, so a test may set it after the rig
            // is built. An empty URL stands for no picture.
            d.pictureSource = [this](int texture) { return pictureSource ? pictureSource(texture) : QUrl(); };
            return d;
        };
        f.vodDeps = [this] {
            Media3VodScreenDeps d;
            d.makeController = [this](Media3VodController::FallbackGate gate) {
                Media3VodDeps c;
                c.bridge = bridge.get();
                c.clock = &vt;
                c.timers = &vt;
                // One store for all film screens of the rig: a position saved by one is there for
                // the next.
                c.store = store;
                c.lowTier = false;
                c.wedged = [] { return false; };
                c.markUnavailable = [](const QString& reason) { LiveEngineRouter::markMedia3Unavailable(reason); };
                c.prefs.audioLoaded = [] { return true; };
                c.prefs.subtitlesLoaded = [] { return true; };
                c.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(); };
                c.prefs.audioRemember = [](const std::optional<QString>&, const QString&, const QString&) {};
                c.prefs.subtitleLanguage = [] { return QString(); };
                return std::make_shared<Media3VodController>(c, std::move(gate));
            };
            d.timers = &vt;
            d.guard = &guard;
            d.engineWedged = [] { return false; };
            d.pictureSource = [this](int texture) { return pictureSource ? pictureSource(texture) : QUrl(); };
            return d;
        };
        return f;
    }

    void open(const Channel& c)
    {
        // Rig and channel are parameters, not captures, because the coroutine outlives this
        // temporary lambda: parameters are kept in its frame, captures would be gone after the
        // first suspension. open() itself returns without waiting for the opening to end; use
        // finished() for that.
        [](NativeScreensRig* rig, Channel ch) -> QCoro::Task<void> {
            // A local of the coroutine, so the callable lives on while the opening is awaited.
            LiveEngineRouter::OpenStandard standard = [rig](Channel opened) -> QCoro::Task<void> {
                rig->standard << opened;
                co_return;
            };
            auto opening = LiveEngineRouter::open(&rig->caller, ch, standard);
            rig->result = co_await opening;
        }(this, c);
        now();
    }
    void now() { settleNow(vt); }
    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    bool finished(qint64 limitMs = 120000) { return settle([&] { return result.has_value(); }, limitMs); }
    // Null when there is no route, when the top route carries no screen, or when the screen is of
    // another class: screen<Media3VodScreen>() gives null over a live screen.
    template <class Screen>
    Screen* screen() const
    {
        Route* top = nav.current();
        return top ? qobject_cast<Screen*>(top->properties().value(QStringLiteral("screen")).value<QObject*>()) : nullptr;
    }
    int calls(const QString& m) const { return int(engine.callsOf(m).size()); }
    // Takes the ids from the caller, since the rig does not keep track of which screen's
    // controller an event is meant for.
    void send(int sid, int oid, const QString& type, const QVariantMap& fields = {})
    {
        engine.emitEvent(FakeMedia3Engine::event(type, sid, oid, fields));
        now();
    }
    // The live screen's session plays with a picture.
    void livePlaying(Media3LiveScreen* s)
    {
        // Satisfied by any open since the rig began. For a second screen, wait for its own open
        // first, or the ids below may be read too early.
        ASSERT_TRUE(settle([&] { return calls(QStringLiteral("open")) >= 1; }));
        now();
        const int sid = s->controller()->sessionId().value_or(-1);
        const int oid = s->controller()->snapshot().openId;
        send(sid, oid, QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
        send(sid, oid, QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
        // Moves past the screen's arming time, so a test can go straight on to its key presses.
        vt.advance(Media3LiveScreen::kArmingMs);
    }
    // The film screen's session plays an hour-long film with a picture.
    void filmPlaying(Media3VodScreen* s)
    {
        ASSERT_TRUE(settle([&] { return calls(QStringLiteral("open")) >= 1; }));
        now();
        const int sid = s->controller()->sessionId().value_or(-1);
        const int oid = s->controller()->snapshot().openId;
        // Sent before the playing state, so the length of 3600000 ms is known by then. It needs no
        // settling of its own: the send() that follows runs both events in order.
        engine.emitEvent(vod::timeline(sid, oid, 3600000));
        send(sid, oid, QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}});
        send(sid, oid, QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
        vt.advance(Media3VodScreen::kArmingMs);
    }
};

} // namespace olvotest

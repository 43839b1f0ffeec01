/*
 * Puts a Media3VodScreen on one virtual clock and lets a test play the engine's part. ScreenRig
 * wires the pieces in dependency order; events then go from push() through the engine, messenger
 * and bridge to the controller the screen asked for, and the engine's call log and the
 * controller's snapshot show what came of them. FakeRoute records how the screen leaves, and
 * TrackDialogStandIn holds a dialog open until close() is called. The constructor installs the
 * clock and the engine gate and the destructor takes them out again, so two rigs must not live at
 * once.
 */
#pragma once

// The native film screen against the scripted native side, on virtual
// time: a scripted engine behind the real bridge, an in-memory position
// store, a real parental guard on a temporary preferences file, and a route
// the test arranges. `playTo` brings the title to a playing picture.

#include "screens/media3_vod_screen.h"

#include "channels/binary_messenger.h"
#include "services/parental_service.h"
#include "services/player_engine_gate.h"
#include "services/prefs.h"

#include "support/fake_media3_engine.h"
#include "support/fake_media3_vod.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

namespace olvotest::vod {

constexpr qint64 kHour = 3600000;
inline const QString kFilm = QStringLiteral("http://panel.example/movie/u/p/77.mkv");

// Answers that the lock is free without waiting and whatever the argument, so the gate is not held
// up by a real lock on the test machine.
class FreeLock final : public EngineLockProbe {
public:
    QCoro::Task<LockProbeResult> tryEmpty(int) override { co_return LockProbeResult::free; }
};

// The screen's route in a stack the test arranges.
struct FakeRoute final : Media3ScreenRoute {
    // Leaving the route clears `current` and `active` but not this flag, so exists() stays true
    // until the test itself sets it to false.
    bool present = true;
    bool current = true;
    bool active = true;
    std::optional<Media3ExitResult> popped;
    int removed = 0;
    int poppedAbove = 0;
    std::function<void()> onPop;

    bool exists() const override { return present; }
    bool isCurrent() const override { return current; }
    bool isActive() const override { return active; }
    void popWith(const Media3ExitResult& result) override
    {
        // The result and the flags are set before onPop runs, so the callback already sees a route
        // that has left.
        popped = result;
        current = active = false;
        if (onPop)
            onPop();
    }
    void removeWithoutResult() override
    {
        // `popped` stays empty and onPop is not called here, which lets a test tell a removal from
        // a pop with a result.
        ++removed;
        current = active = false;
    }
    void popAbove() override
    {
        // Makes the route current again but leaves `active` alone: a route that has already left
        // does not become active through this.
        ++poppedAbove;
        current = true;
    }
};

// The track dialog's stand-in: it shows until the test answers.
struct TrackDialogStandIn {
    int shown = 0;
    std::shared_ptr<const Media3VodTracks> tracks;
    std::optional<Media3TrackDialogResult> answer;
    OneShotWait wait;

    void close(std::optional<Media3TrackDialogResult> result)
    {
        // The answer must be in place before the wait finishes, because show() reads it as soon as
        // it resumes. An empty result is handed on as it is.
        answer = std::move(result);
        wait.finish(true);
    }
    static QCoro::Task<std::optional<Media3TrackDialogResult>> show(TrackDialogStandIn* d, std::shared_ptr<const Media3VodTracks> tracks)
    {
        ++d->shown;
        d->tracks = std::move(tracks);
        // A fresh wait for this showing: one already finished by an earlier close() would let the
        // next dialog return at once with the old answer. The local copy below keeps the awaited
        // object in the coroutine's own frame when a later show() replaces d->wait.
        d->wait = OneShotWait();
        OneShotWait w = d->wait;
        co_await w;
        co_return d->answer;
    }
    auto opener()
    {
        return [this](std::shared_ptr<const Media3VodTracks> t) { return show(this, std::move(t)); };
    }
};

struct ScreenRig {
    // Each rig's time starts a day after the last one's, so process-wide
    // time stamps (the OK debounce) never meet a later rig's presses.
    static qint64 nextEpoch()
    {
        static qint64 n = 0;
        // The first rig starts at 1900000000000 ms, the second at 1900086400000. A test that
        // advances its clock by a day or more would run into the next rig's range.
        return 1'900'000'000'000LL + 86'400'000LL * n++;
    }

    struct Options {
        bool lockedDown = false;
        // Unset: the router's choice (offered and allowed unless locked down).
        std::optional<bool> allowStandard{};
        std::optional<bool> fallbackEnabled{};
        QString group = QStringLiteral("General");
        QString type = QStringLiteral("movie");
        QString name = QStringLiteral("Film");
        // A position saved before the screen opens, in ms. It is stored with a fixed duration of
        // two hours, so values should stay below 7200000.
        std::optional<qint64> storedMs = std::nullopt;
        bool lowTier = false;
        // Reaches the screen's own engineWedged check only; the controller's `wedged` dependency
        // answers false whatever is set here.
        bool wedged = false;
        // The overlay's fades (off: it shows and hides at once).
        bool animations = false;
        // Given: the track dialog's stand-in; none: the real dialog on the
        // root navigator.
        std::function<QCoro::Task<std::optional<Media3TrackDialogResult>>(std::shared_ptr<const Media3VodTracks>)> dialog{};
        // Not owned. Null means the rig's own FakeRoute, and with another route given that one
        // records nothing.
        Media3ScreenRoute* route = nullptr;
        std::function<QUrl(int textureId)> pictureSource{};
    };

    // Member order matters: the engine, parental service and guard take vt when they are built,
    // and the screen comes last because it works with the members above it.
    VirtualTime vt{nextEpoch()};
    FreeLock lock;
    InProcessMessenger messenger;
    FakeMedia3Engine engine{messenger.hostSide(), vt};
    std::unique_ptr<MethodChannelMedia3Bridge> bridge;
    std::shared_ptr<MemoryVodStore> store = std::make_shared<MemoryVodStore>();
    TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &vt};
    ParentalGuard guard{&parental, &vt};
    FakeRoute route;
    // Set when the screen calls makeController, and null until then. It does not keep the
    // controller alive, and snap(), sid() and oid() use it unchecked, so call them only while the
    // screen has its controller.
    Media3VodController* c = nullptr;
    std::unique_ptr<Media3VodScreen> screen;

    ScreenRig() : ScreenRig(Options{}) {}
    explicit ScreenRig(Options o)
    {
        Clock::install(&vt);
        PlayerEngineGate::install(&lock, &vt);
        prefs.setCoalesceWrites(false);
        // The default group, General, is outside the locked list and Night is in it. The guard
        // starts out unlocked, so a test about the lock has to lock it first.
        parental.setPin(QStringLiteral("4321"));
        parental.setLockedGroups({QStringLiteral("Night")});
        guard.init();
        guard.markUnlocked();
        if (o.storedMs) {
            // The key has to equal the channel id set below, or the film would not find its
            // position. The entry goes in before the screen exists, so it is there for the first
            // lookup.
            store->positions.insert(QStringLiteral("77"), *o.storedMs);
            store->durations.insert(QStringLiteral("77"), 2 * kHour);
        }
        bridge = std::make_unique<MethodChannelMedia3Bridge>(&messenger.appSide(), &vt);
        bridge->setVodParser(media3VodEventVariant);
        settleNow(vt);

        Media3VodScreenInputs in;
        in.channel.id = QStringLiteral("77");
        in.channel.name = o.name;
        in.channel.streamUrl = kFilm;
        in.channel.type = o.type;
        in.channel.groupTitle = o.group;
        in.lockedDown = o.lockedDown;
        // An explicit option wins over the default: lockedDown alone gives false for both values,
        // while lockedDown with allowStandard = true still allows the standard player.
        in.allowStandard = o.allowStandard.value_or(!o.lockedDown);
        in.fallbackEnabled = o.fallbackEnabled.value_or(!o.lockedDown);

        Media3VodScreenDeps deps;
        // Copied out because the factory may run after the constructor has returned, when `o` is
        // gone.
        const bool lowTier = o.lowTier;
        deps.makeController = [this, lowTier](Media3VodController::FallbackGate gate) {
            Media3VodDeps d;
            d.bridge = bridge.get();
            d.clock = &vt;
            d.timers = &vt;
            d.store = store;
            d.lowTier = lowTier;
            d.wedged = [] { return false; };
            d.markUnavailable = [](const QString&) {};
            // Track preferences count as loaded from the start and hold no memo or language, so no
            // remembered choice affects the tracks, and what the controller asks to remember is
            // dropped.
            d.prefs.audioLoaded = [] { return true; };
            d.prefs.subtitlesLoaded = [] { return true; };
            d.prefs.audioLookup = [](const std::optional<QString>&) { return std::optional<AudioMemo>(); };
            d.prefs.audioRemember = [](const std::optional<QString>&, const QString&, const QString&) {};
            d.prefs.subtitleLanguage = [] { return QString(); };
            auto made = std::make_shared<Media3VodController>(d, std::move(gate));
            c = made.get();
            return made;
        };
        deps.timers = &vt;
        deps.clock = &vt;
        deps.animations = o.animations;
        deps.guard = &guard;
        deps.route = o.route ? o.route : &route;
        const bool wedged = o.wedged;
        deps.engineWedged = [wedged] { return wedged; };
        // Assigned only when given, so that an empty function does not replace the default of
        // `deps`.
        if (o.dialog)
            deps.showTrackDialog = o.dialog;
        deps.pictureSource = o.pictureSource;
        screen = std::make_unique<Media3VodScreen>(in, deps);
    }
    ~ScreenRig()
    {
        // The screen goes while the clock, gate, bridge and engine still exist. Virtual time then
        // runs until the gate has no disposals pending, 20000 ms at most, and only after that are
        // the gate and clock uninstalled, since both point into this rig.
        store->release();
        screen.reset();
        settle([] { return PlayerEngineGate::pendingDisposals() == 0; }, 20000);
        PlayerEngineGate::install(nullptr, nullptr);
        Clock::install(nullptr);
    }

    const Media3VodSnapshot& snap() const { return c->snapshot(); }
    bool settle(const std::function<bool()>& done, qint64 limitMs = 120000) { return olvotest::settle(vt, done, limitMs); }
    void now() { settleNow(vt); }
    int calls(const QString& m) const { return int(engine.callsOf(m).size()); }
    // `opens` counts from the rig's start, not from this call: after a first open, pass 2 to wait
    // for the reopening. On success, work already due is run too before it returns true.
    bool opened(int opens = 1) { return settle([&] { return calls(QStringLiteral("open")) >= opens; }) && (now(), true); }
    // Gives -1 while the controller has no session.
    int sid() const { return c->sessionId().value_or(-1); }
    int oid() const { return snap().openId; }
    void push(const QVariantMap& m)
    {
        // Settling here means the event has been handled by the time push() returns, so a test can
        // check the outcome on its next line.
        engine.emitEvent(m);
        now();
    }
    void send(const QString& type, const QVariantMap& fields = {})
    {
        // Stamps the event with the ids of the present session and open. For an event from an
        // earlier open, build it by hand and use push().
        push(FakeMedia3Engine::event(type, sid(), oid(), fields));
    }
    void state(const QString& s, bool playing) { send(QStringLiteral("state"), {{QStringLiteral("state"), s}, {QStringLiteral("isPlaying"), playing}}); }
    // Opened, playing with a picture, at `positionMs` of a two-hour film.
    void playTo(qint64 positionMs, bool seekable = true)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(opened());
        push(source(sid(), oid(), seekable ? QStringLiteral("bytes") : QStringLiteral("none"), seekable ? 206 : 200));
        push(timeline(sid(), oid(), 2 * kHour, seekable));
        state(QStringLiteral("ready"), true);
        send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
        // Clock and position move together in whole seconds: playTo(5500) reports 1000 to 5000 and
        // stops there, and playTo(0) reports no position and leaves the clock alone.
        for (qint64 pos = 1000; pos <= positionMs; pos += 1000) {
            vt.advance(1000);
            push(position(sid(), oid(), pos, 2 * kHour, true, QStringLiteral("ready"), -1, seekable));
        }
        ASSERT_EQ(snap().phase, Media3Phase::playing);
    }
    // The engine's decoder fails to start, twice: the second time for good.
    void decoderFailure()
    {
        const int opens = calls(QStringLiteral("open"));
        for (int i = 0; i < 2; ++i) {
            // Call this after opened(). With one open so far, the first round passes at once and
            // the second waits for open number 2, which is the controller's retry. send() reads
            // the ids anew, so the second error belongs to the reopened film.
            ASSERT_TRUE(settle([&] { return calls(QStringLiteral("open")) >= opens + i; }, 20000));
            now();
            send(QStringLiteral("error"), {{QStringLiteral("category"), QStringLiteral("decoder-init")}, {QStringLiteral("code"), 4001},
                                           {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_DECODER_INIT_FAILED")}});
        }
    }
    void networkError()
    {
        send(QStringLiteral("error"), {{QStringLiteral("category"), QStringLiteral("network")}, {QStringLiteral("code"), 2001},
                                       {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_NETWORK_CONNECTION_FAILED")}});
    }
    // The seek positions the engine was asked for, in order.
    QList<qint64> seeks() const
    {
        QList<qint64> out;
        for (const auto& call : engine.callsOf(QStringLiteral("seekTo")))
            out << call.args.value(QStringLiteral("positionMs")).toLongLong();
        return out;
    }
};

} // namespace olvotest::vod

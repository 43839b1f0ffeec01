/*
 * Decides which of two players opens an item and carries the open through. One process-wide state
 * holds the native engine's availability, the open-in-progress flag and the installed callbacks.
 * Each decision gathers device facts, preferences, pins and ledger findings into one input record,
 * and the route policy picks the engine from it. A native open waits for its screen's result, then
 * may hand that result's item to the standard player. What the fallback taught goes into the pins
 * and the ledger, which the next decision reads again.
 */
#include "services/live_engine_router.h"

#include "media3/media3_fallback_policy.h"
#include "services/crash/crash_reporter.h"
#include "services/device_diagnostics.h"
#include "services/device_performance.h"
#include "services/device_profiles.h"
#include "services/engine_ledger.h"
#include "services/live_engine_prefs.h"
#include "services/player_engine_gate.h"
#include "services/stream_host_prewarm.h"
#include "utils/bounded_wait.h"
#include "utils/clock.h"

#include <QDebug>
#include <QPointer>

namespace {
struct RouterState {
    bool nativeInProgress = false;
    std::optional<qint64> lastProbeMs;
    bool media3Available = true;
    std::optional<QString> media3UnavailableReason;
    bool android = false;
    LiveEngineRouter::NativeOpener opener;
    LiveEngineRouter::Reporting reporting;
};

// Built on first use and shared by all the static methods, so a change made through one reference
// is seen by the others, also across a suspension.
RouterState& S()
{
    static RouterState s;
    return s;
}

LiveEngineRouter::Reporting defaultReporting()
{
    LiveEngineRouter::Reporting r;
    r.setKey = [](const QString& key, const QVariant& value) { CrashReporter::instance().setKey(key, value); };
    r.breadcrumb = [](const QString& text) { CrashReporter::instance().breadcrumb(text); };
    r.nonFatal = [](const QString& event, const QList<QPair<QString, double>>& numbers) {
        CrashReporter::instance().nonFatal(event, numbers);
    };
    return r;
}

LiveEngineRouter::Reporting& reporting()
{
    RouterState& s = S();
    // Only `setKey` is tested: when it is empty the whole sink is replaced by the default one, so
    // an installed sink has to fill all three callbacks.
    if (!s.reporting.setKey)
        s.reporting = defaultReporting();
    return s.reporting;
}

// An unknown value is neither known false nor known true, so a missing device fact makes both
// helpers return false.
bool knownFalse(const std::optional<bool>& v) { return v.has_value() && !*v; }
bool knownTrue(const std::optional<bool>& v) { return v.has_value() && *v; }

// A failing profile lookup becomes "no facts", which callers treat as unknown and not as an error.
std::optional<DeviceProfileFacts> deviceFacts()
{
    try {
        return DevicePerformance::instance().profile();
    } catch (...) {
        return std::nullopt;
    }
}

// Fallback reasons that send a `codec_failure` event on top of the general `player_fallback` one.
const QStringList& codecReasons()
{
    static const QStringList r = {"decoder-init", "decoding", "unsupported", "parsing", "audio-init", "audio-missing", "sw-big"};
    return r;
}
} // namespace

bool LiveEngineRouter::isVod(const Channel& channel)
{
    return channel.type == QLatin1String("movie") || channel.type == QLatin1String("series");
}

bool LiveEngineRouter::media3Available() { return S().media3Available; }
// Changes the flag alone; a reason kept by `markMedia3Unavailable` stays until `reset`.
void LiveEngineRouter::setMedia3Available(bool available) { S().media3Available = available; }
void LiveEngineRouter::markMedia3Unavailable(const QString& reason)
{
    S().media3Available = false;
    if (!S().media3UnavailableReason)
        S().media3UnavailableReason = reason;
}
std::optional<QString> LiveEngineRouter::media3UnavailableReason() { return S().media3UnavailableReason; }
bool LiveEngineRouter::nativeOpenInProgress() { return S().nativeInProgress; }
void LiveEngineRouter::setAndroidHost(bool android) { S().android = android; }
void LiveEngineRouter::setNativeOpener(NativeOpener opener) { S().opener = std::move(opener); }
void LiveEngineRouter::setReporting(Reporting r) { S().reporting = std::move(r); }

void LiveEngineRouter::reset()
{
    // Also empties the probe time and the sink, so the next probe runs at once and the next report
    // installs the default sink again.
    S() = RouterState{};
}

bool LiveEngineRouter::emulatorDevice()
{
    const auto facts = deviceFacts();
    if (!facts)
        return false;
    return facts->emulator || LiveEnginePolicy::hasStrongEmulatorTell(facts->emuTells);
}

// True for a low-tier TV that is no emulator and has HEVC or AVC hardware decoding known to be
// present. Missing facts or an exception give false.
bool LiveEngineRouter::lowTvHwDevice()
{
    try {
        const auto facts = deviceFacts();
        if (!facts || !facts->isTv || emulatorDevice())
            return false;
        if (DevicePerformance::instance().tier() != DeviceTier::low)
            return false;
        return knownTrue(facts->hwHevc) || knownTrue(facts->hwAvc);
    } catch (...) {
        return false;
    }
}

void LiveEngineRouter::probeWedge()
{
    RouterState& s = S();
    const qint64 now = Clock::instance().monotonicMs();
    // At most one probe per 10,000 ms, and a skipped call does not move the stored time. After a
    // probe at 50,000, a call at 59,999 returns here and one at 60,000 probes again.
    if (s.lastProbeMs && now - *s.lastProbeMs < 10000)
        return;
    s.lastProbeMs = now;
    // Clears the wedge when the lock is free, reports "lock-held" otherwise.
    PlayerEngineGate::engineSlotFree();
}

// `probe` allows a wedge check first; `entry` marks a real open, which alone is noted in the
// diagnostics and may set `lowTvHwLive`. `vodPrefOverride` replaces the stored VOD preference
// together with its device profile adjustment.
EngineRoute LiveEngineRouter::decide(const Channel& ch, bool probe, bool entry, const std::optional<QString>& vodPrefOverride)
{
    // Must run before `mpvWedged` is read below, so that a wedge cleared by the probe already
    // counts as cleared in this decision.
    if (PlayerEngineGate::wedged() && probe)
        probeWedge();
    const bool live = ch.type == QLatin1String("live");
    const bool vod = isVod(ch);
    const auto facts = deviceFacts();
    const bool emulator = emulatorDevice();
    const std::optional<bool> hwHevc = facts ? facts->hwHevc : std::nullopt;
    const std::optional<bool> hwHevc4k = facts ? facts->hwHevc4k : std::nullopt;
    const std::optional<bool> hwAvc = facts ? facts->hwAvc : std::nullopt;
    // One decoder known to be absent is enough. Unknown decoders do not make a device weak: with
    // no facts at all this is false.
    const bool weak = emulator || knownFalse(hwHevc) || knownFalse(hwHevc4k) || knownFalse(hwAvc);
    // With an empty ledger the three learned inputs are false without asking the ledger.
    const bool ledgerEmpty = EngineLedger::isEmpty();

    RouteInputs in;
    in.channel = ch;
    in.isAndroid = S().android;
    in.emulator = emulator;
    in.learnedFlaky = ledgerEmpty ? false : EngineLedger::bridgeFlaky();
    in.livePref = DeviceProfiles::instance().effectivePref(LiveEnginePrefs::current(), true);
    in.legacyAllowed = !LegacyPlayerPolicy::lockedDownFor(in.isAndroid);
    in.media3Available = S().media3Available;
    in.forceMpvIds = LiveEnginePrefs::effectiveForceMpvIds();
    in.forceMedia3Ids = LiveEnginePrefs::forceMedia3Set();
    in.vodPref = vodPrefOverride ? *vodPrefOverride : DeviceProfiles::instance().effectivePref(VodEnginePrefs::current(), false);
    in.vodForcedMpv = vod ? VodEnginePrefs::isForcedMpv(ch.type, ch.id) : false;
    in.autoPinned = LiveEnginePrefs::isAutoMpv(ch.type, ch.id, ch.streamUrl);
    in.learnedAvoid = ledgerEmpty ? false : EngineLedger::avoidMedia3(live, LiveEnginePolicy::isUhd(ch.groupTitle, ch.name));
    in.learnedPreferMedia3 = ledgerEmpty ? false : EngineLedger::preferMedia3();
    // Needs both the low tier and a sign of weakness: low tier with `hwHevc4k` known false gives
    // true, while the same decoder facts on a higher tier give false.
    in.lowTierWeak = DevicePerformance::instance().tier() == DeviceTier::low && (weak || in.learnedFlaky);
    // Because of `entry`, `routeForOpen` and `routeFor` can pass different inputs for the same
    // live channel.
    in.lowTvHwLive = live && entry && lowTvHwDevice();
    in.mpvWedged = PlayerEngineGate::wedged();
    in.hwHevc = hwHevc;
    in.hwHevc4k = hwHevc4k;
    in.hwAvc = hwAvc;

    const EngineRoute route = LiveEnginePolicy::decideRoute(in);
    if (entry) {
        // A failure to note the route must not stop playback, so it is dropped and the route is
        // still returned.
        try {
            DeviceDiagnostics::instance().noteRoute(liveEngineName(route.engine), live, route.why);
        } catch (...) {
        }
    }
    return route;
}

EngineRoute LiveEngineRouter::routeForOpen(const Channel& channel) { return decide(channel, true, true); }
EngineRoute LiveEngineRouter::routeFor(const Channel& channel) { return decide(channel, true, false); }
LiveEngine LiveEngineRouter::engineFor(const Channel& channel) { return routeFor(channel).engine; }
bool LiveEngineRouter::wantsMedia3(const Channel& channel) { return engineFor(channel) == LiveEngine::media3; }

// Runs the policy on a made-up movie with the "auto" preference. With `probe` and `entry` off,
// asking leaves the wedge probe time and the diagnostics untouched. Only the three device-related
// reasons count, so a standard route chosen for another reason gives false.
bool LiveEngineRouter::autoVodIsStandardOnThisDevice()
{
    try {
        Channel probe;
        probe.id = QStringLiteral("probe");
        probe.name = QStringLiteral("probe");
        probe.streamUrl = QStringLiteral("http://probe.invalid/movie/probe.mp4");
        probe.type = QStringLiteral("movie");
        const EngineRoute r = decide(probe, false, false, QStringLiteral("auto"));
        return r.engine == LiveEngine::mpv
            && (r.why == QLatin1String("emulator") || r.why == QLatin1String("no-hw-video") || r.why == QLatin1String("no-hw-avc"));
    } catch (...) {
        return false;
    }
}

Channel LiveEngineRouter::forMpv(const Channel& ch)
{
    try {
        if (ch.type != QLatin1String("live") || !LiveEnginePolicy::needsRawTsMarker(ch.streamUrl))
            return ch;
        Channel copy;
        // An empty id takes the URL as it was before the marker is added, so the copy is still
        // identified by the original address.
        copy.id = ch.id.isEmpty() ? ch.streamUrl : ch.id;
        copy.name = ch.name;
        copy.streamUrl = LiveEnginePolicy::withRawTsMarker(ch.streamUrl);
        copy.logoUrl = ch.logoUrl;
        copy.groupTitle = ch.groupTitle;
        copy.tvgId = ch.tvgId;
        copy.tvgChno = ch.tvgChno;
        copy.tvgProgram = ch.tvgProgram;
        copy.type = ch.type;
        // The copy offers no catch-up days, whatever the source channel had.
        copy.catchupDays = 0;
        return copy;
    } catch (...) {
        return ch;
    }
}

Channel LiveEngineRouter::channelForDirectPush(const Channel& channel) { return forMpv(channel); }

QCoro::Task<std::optional<Media3ExitResult>> LiveEngineRouter::open(QObject* context, Channel channel, OpenStandard openStandard,
                                                                    int zapIndex, QList<Channel> zapList)
{
    const EngineRoute route = routeForOpen(channel);
    if (route.engine == LiveEngine::mpv) {
        try {
            reporting().setKey(QStringLiteral("engine"), QStringLiteral("compat"));
        } catch (...) {
        }
        // Prewarming is optional: when it throws, the standard player is opened all the same.
        try {
            StreamHostPrewarm::prewarm(channel.streamUrl);
        } catch (...) {
        }
        const Channel prepared = forMpv(channel);
        auto opening = openStandard(prepared);
        co_await opening;
        co_return std::nullopt;
    }
    RouterState& s = S();
    // A second native open while one is pending ends with no result and opens nothing. Standard
    // routes have returned above and are not held back by this flag.
    if (s.nativeInProgress)
        co_return std::nullopt;
    // Set before the first suspension, so an open that comes in while this one waits finds it. It
    // stays set while `openMedia3` awaits a fallback to the standard player as well.
    s.nativeInProgress = true;
    try {
        auto pending = openMedia3(context, channel, openStandard, zapIndex, zapList);
        auto result = co_await pending;
        S().nativeInProgress = false;
        co_return result;
    } catch (...) {
        // Cleared on failure too; otherwise each later native open in this run would be dropped at
        // the check above.
        S().nativeInProgress = false;
        throw;
    }
}

// Runs the native screen and acts on its result. The order of the checks after it matters: locked
// down, unavailable, fallback, then the user-side switch to the standard player.
QCoro::Task<std::optional<Media3ExitResult>> LiveEngineRouter::openMedia3(QObject* context, Channel channel, OpenStandard openStandard,
                                                                          int zapIndex, QList<Channel> zapList)
{
    // Turns null when the screen object is destroyed, so it has to be tested again after each
    // suspension before something is pushed.
    QPointer<QObject> mounted(context);
    // Gives players still being disposed up to 2000 ms to finish before the native screen is
    // opened.
    if (PlayerEngineGate::pendingDisposals() > 0) {
        bounded::Work idle = []() -> QCoro::Task<void> { co_await PlayerEngineGate::waitIdle(); };
        auto waiting = bounded::wait(std::move(idle), 2000);
        co_await waiting;
    }
    // No suspension lies between this check and the `opener` call, so the raw `context` passed
    // there still exists. An await added in between would need another check.
    if (!mounted)
        co_return std::nullopt;
    const bool vod = isVod(channel);
    try {
        reporting().setKey(QStringLiteral("engine"), QStringLiteral("fast"));
        reporting().breadcrumb(vod ? QStringLiteral("open vod fast") : QStringLiteral("open live fast"));
    } catch (...) {
    }
    const bool lockedDown = LegacyPlayerPolicy::lockedDownFor(S().android);
    NativeScreenRequest req;
    req.vod = vod;
    req.channel = channel;
    req.standardAllowed = !lockedDown;
    req.lockedDown = lockedDown;
    if (vod) {
        req.vodPref = VodEnginePrefs::current();
    } else {
        req.zapList = zapList;
        req.zapIndex = zapIndex;
        req.lowTvHw = lowTvHwDevice();
        // Compares the type itself, so for a channel of type "catchup" this is false and the
        // request keeps the zap list all the same.
        req.notCatchup = channel.type != QLatin1String("catchup");
    }
    auto opener = S().opener;
    if (!opener)
        co_return std::nullopt;
    auto pushed = opener(context, req);
    const std::optional<Media3ExitResult> result = co_await pushed;
    if (!result)
        co_return std::nullopt;
    // On a locked-down host the standard player is not allowed, so the result goes back before a
    // fallback, a pin or learning can happen.
    if (lockedDown)
        co_return result;
    // From here the item named in the result counts, not the `channel` argument: it is the one
    // pinned, learned from and reopened.
    const Channel item = result->channel;
    // A missing engine says nothing about the stream, so the standard player opens without a call
    // to `learn`.
    if (result->reason == QLatin1String("unavailable")) {
        if (mounted) {
            const Channel prepared = forMpv(item);
            auto opening = openStandard(prepared);
            co_await opening;
        }
        co_return result;
    }
    if (result->fellBack()) {
        // Comes before the `mounted` test, so the lesson is kept even when the caller's screen is
        // gone and nothing is reopened.
        learn(*result);
        if (mounted) {
            const Channel prepared = forMpv(item);
            auto opening = openStandard(prepared);
            co_await opening;
        }
        co_return result;
    }
    if (result->useStandard) {
        // VOD titles go to the stored force list, live channels to the session list. The VOD pin
        // is awaited, so the screen may disappear meanwhile; hence `mounted` is tested only
        // afterwards.
        if (isVod(item)) {
            auto pinning = VodEnginePrefs::addForceMpv(item.type, item.id);
            co_await pinning;
        } else
            LiveEnginePrefs::addSessionMpv(LiveEnginePolicy::channelKey(item));
        if (mounted) {
            const Channel prepared = forMpv(item);
            auto opening = openStandard(prepared);
            co_await opening;
        }
        co_return result;
    }
    co_return result;
}

void LiveEngineRouter::learn(const Media3ExitResult& result)
{
    const QString reason = result.fallbackReason.value_or(QString());
    // A missing or unknown reason leaves no trace: no pin, no ledger entry and no report.
    if (!Media3FallbackReason::isKnown(reason))
        return;
    try {
        DeviceDiagnostics::instance().noteFallback(reason);
    } catch (...) {
    }
    const Channel& item = result.channel;
    const bool vod = isVod(item);
    // The screen's own finding wins; group title and name are used only when it gave none.
    const bool uhd = result.uhd ? *result.uhd : LiveEnginePolicy::isUhd(item.groupTitle, item.name);
    std::optional<QString> mime;
    if (result.videoMime)
        mime = result.videoMime->trimmed().toLower();
    const Media3LearnScope scope = Media3FallbackPolicy::learnScopeOf(reason);
    const QString pinKey = LiveEnginePrefs::autoPinKey(item.type, item.id, item.streamUrl);
    // The task is not awaited: it starts at once and finishes by itself, so `learn` does not wait
    // for the pin to be stored.
    if (scope == Media3LearnScope::stream || scope == Media3LearnScope::streamAndLedger)
        LiveEnginePrefs::addAutoMpv(item.type, item.id, item.streamUrl, Media3FallbackPolicy::pinTtlDays(reason));
    if (scope == Media3LearnScope::ledger || scope == Media3LearnScope::streamAndLedger) {
        // Without a reported type, HEVC is assumed for UHD items unless 4K HEVC hardware is known
        // to be present. UHD with no device facts gives "video/hevc"; an HD item stays without a
        // type.
        if (!mime || mime->isEmpty()) {
            const auto facts = deviceFacts();
            const bool hevc4k = facts && knownTrue(facts->hwHevc4k);
            mime = (uhd && !hevc4k) ? std::optional<QString>(QStringLiteral("video/hevc")) : std::nullopt;
        }
        // Joins kind and size into one of four classes; a UHD live channel gives "live-uhd".
        const QString streamClass = (vod ? QStringLiteral("vod-") : QStringLiteral("live-")) + (uhd ? QStringLiteral("uhd") : QStringLiteral("hd"));
        EngineLedger::recordFallback(reason, mime, streamClass, pinKey);
    }
    reportFallback(reason, vod);
}

void LiveEngineRouter::reportFallback(const QString& reason, bool vod)
{
    try {
        Reporting& r = reporting();
        r.setKey(QStringLiteral("fallback_used"), true);
        r.setKey(QStringLiteral("engine"), QStringLiteral("compat"));
        // Reports the position in the list of reasons, not its text, so reordering that list
        // changes what reported numbers mean. The third reason on a movie gives "fallback vod
        // why=2".
        const int why = int(Media3FallbackReason::all().indexOf(reason));
        r.breadcrumb((vod ? QStringLiteral("fallback vod why=") : QStringLiteral("fallback live why=")) + QString::number(why));
        QList<QPair<QString, double>> numbers;
        numbers.append({QStringLiteral("why"), double(why)});
        numbers.append({QStringLiteral("vod"), vod ? 1.0 : 0.0});
        r.nonFatal(QStringLiteral("player_fallback"), numbers);
        if (codecReasons().contains(reason))
            r.nonFatal(QStringLiteral("codec_failure"), numbers);
    } catch (...) {
    }
}

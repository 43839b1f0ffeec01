#pragma once

// The entry to playback. A screen that plays an item hands it to `open`
// with a callback that opens the standard player; the router asks the route
// policy for the engine, prepares the item for the in-process engine and
// runs the callback, or opens the native engine's screen and falls back to
// the callback when that screen gives up. Screens that push the standard
// player themselves ask `wantsMedia3` and `channelForDirectPush` instead.
// The router also turns native fallbacks into learned engine state and
// crash-report events.

#include "media3/media3_exit_result.h"
#include "models/channel.h"
#include "services/live_engine_policy.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

// What the router hands the native engine's screen.
struct NativeScreenRequest {
    bool vod = false;
    Channel channel;
    QList<Channel> zapList;
    int zapIndex = 0;
    bool standardAllowed = true; // given in both of the screen's allowance flags
    bool lowTvHw = false;
    bool lockedDown = false;
    QString vodPref;             // VOD only
    bool notCatchup = true;      // live only
};

class LiveEngineRouter {
public:
    using OpenStandard = std::function<QCoro::Task<void>(Channel channel)>;
    // Pushes the native screen with the instant page route and completes
    // with what it pops (nothing when it popped without a result).
    using NativeOpener = std::function<QCoro::Task<std::optional<Media3ExitResult>>(QObject* context, NativeScreenRequest request)>;

    // Where crash-report calls go (the crash reporter unless a test installs others).
    struct Reporting {
        std::function<void(const QString& key, const QVariant& value)> setKey;
        std::function<void(const QString& text)> breadcrumb;
        std::function<void(const QString& event, const QList<QPair<QString, double>>& numbers)> nonFatal;
    };

    // `context` is the caller's screen object: when it is gone the router
    // pushes nothing and falls back to nothing. An error of `openStandard`
    // reaches the caller.
    static QCoro::Task<std::optional<Media3ExitResult>> open(QObject* context, Channel channel, OpenStandard openStandard,
                                                             int zapIndex = 0, QList<Channel> zapList = {});

    static EngineRoute routeForOpen(const Channel& channel);
    static EngineRoute routeFor(const Channel& channel);
    static LiveEngine engineFor(const Channel& channel);
    static bool wantsMedia3(const Channel& channel);
    static Channel channelForDirectPush(const Channel& channel);
    static bool autoVodIsStandardOnThisDevice();
    static bool isVod(const Channel& channel);

    // The native engine's availability: true at start, false for the rest
    // of the run once a native screen found the engine missing.
    static bool media3Available();
    static void setMedia3Available(bool available);
    // Turns the availability off and keeps the first reason given.
    static void markMedia3Unavailable(const QString& reason);
    static std::optional<QString> media3UnavailableReason();
    static bool nativeOpenInProgress();

    // Platform seams: whether this host is Android-class (never here), the
    // native screen opener (none here) and the crash-report sink.
    static void setAndroidHost(bool android);
    static void setNativeOpener(NativeOpener opener);
    static void setReporting(Reporting reporting);
    // Back to the start-up state and the default seams (tests).
    static void reset();

private:
    static EngineRoute decide(const Channel& channel, bool probe, bool entry, const std::optional<QString>& vodPrefOverride = {});
    static bool lowTvHwDevice();
    static bool emulatorDevice();
    static void probeWedge();
    static Channel forMpv(const Channel& channel);
    static QCoro::Task<std::optional<Media3ExitResult>> openMedia3(QObject* context, Channel channel, OpenStandard openStandard,
                                                                   int zapIndex, QList<Channel> zapList);
    static void learn(const Media3ExitResult& result);
    static void reportFallback(const QString& reason, bool vod);
};

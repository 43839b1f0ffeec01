#pragma once

// The one way to play a continue-watching item: the parental check, the
// stored row resolved against the active line through the shared resolver
// (with a "finding" notice when that takes more than 700 ms), the row moved
// onto the item found, and the item handed to the engine router. When
// nothing playable is found one notice says why. One open at a time.

#include "l10n/app_localizations.h"
#include "models/channel.h"
#include "services/cw/cw_resolver.h"
#include "services/live_engine_router.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class ParentalGuard;
class PlayerTimers;
class StorageService;

class ContinuePlayer {
public:
    static constexpr int kFindingDelayMs = 700;

    // Parts used in place of the app's own (tests); null members and unset
    // functions take the app's.
    struct Deps {
        // The app state behind a screen; none when it cannot be found.
        std::function<CwEnv*(QObject* context)> envOf;
        StorageService* storage = nullptr;
        ParentalGuard* guard = nullptr;
        PlayerTimers* timers = nullptr;
        // The notices: shown (replacing the one on screen) and hidden.
        std::function<void(const QString& message)> showSnack;
        std::function<void()> hideSnack;
        std::function<AppLocalizations()> strings;
    };
    static Deps& deps();
    // Back to the app's parts, a fresh shared resolver, nothing opening.
    static void reset();

    // Never fails; completes when playback ended or the attempt is over.
    // `context` is the calling screen: when it is gone the attempt ends.
    static QCoro::Task<void> open(QObject* context, Channel item, LiveEngineRouter::OpenStandard openStandard);

    static bool opening();
    static CwResolver& shared();

    // The notice for an answer that plays nothing.
    static QString messageFor(const AppLocalizations& l10n, const CwResolution& answer);

private:
    static QCoro::Task<void> _open(QObject* context, Channel item, LiveEngineRouter::OpenStandard openStandard);
};

#pragma once

// The choice between the in-process engine (libmpv, the standard player) and
// the native hardware engine for every play request, as a pure function of
// its inputs, with the small rules it rests on.

#include "models/channel.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

enum class LiveEngine { mpv, media3 };
QString liveEngineName(LiveEngine engine); // "mpv" or "media3"

struct EngineRoute {
    LiveEngine engine = LiveEngine::mpv;
    QString why;
    bool operator==(const EngineRoute&) const = default;
    QString toString() const { return liveEngineName(engine) + u':' + why; }
};

struct Media3VodEligibility {
    bool ok = false;
    QString reason;
    bool operator==(const Media3VodEligibility&) const = default;
    QString toString() const { return (ok ? QStringLiteral("media3:") : QStringLiteral("mpv:")) + reason; }

    static Media3VodEligibility check(bool explicitAsk, const QString& id, const QString& url, const QString& type);
};

namespace LegacyPlayerPolicy {
// The start-up's emulator flag (set once after the device facts are known).
void setStartupEmulator(bool emulator);
bool lockedDownFor(bool isAndroid);
}

// A hardware fact the device may or may not report.
using TriState = std::optional<bool>;

struct RouteInputs {
    Channel channel;
    bool isAndroid = false;
    bool legacyAllowed = true;
    bool media3Available = true;
    QSet<QString> forceMpvIds;
    QSet<QString> forceMedia3Ids;
    bool vodForcedMpv = false;
    QString livePref = QStringLiteral("auto");
    QString vodPref = QStringLiteral("auto");
    bool mpvWedged = false;
    bool autoPinned = false;
    bool learnedAvoid = false;
    bool learnedFlaky = false;
    bool learnedPreferMedia3 = false;
    bool emulator = false;
    TriState hwHevc;
    TriState hwHevc4k;
    TriState hwAvc;
    bool lowTierWeak = false;
    bool lowTvHwLive = false;
};

namespace LiveEnginePolicy {
EngineRoute decideRoute(const RouteInputs& in);
QString normalizePrefOr(const std::optional<QString>& text);
QString channelKey(const Channel& channel);
bool isUhd(const QString& groupTitle, const QString& name);
bool hasUhdToken(const QString& text);
QString normalizeSuperscripts(const QString& text);
bool hasStrongEmulatorTell(const QStringList& tells);
bool isStrongEmulatorTell(const QString& tell);
bool needsRawTsMarker(const QString& url);
QString withRawTsMarker(const QString& url);
QString stripRawTsMarker(const QString& url);
}

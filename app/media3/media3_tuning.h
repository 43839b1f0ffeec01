#pragma once

// Player settings of a native session: buffer limits and decoder choices by
// device tier, memory and picture class, and the create maps built from
// them.

#include "media3/media3_fallback_policy.h"

#include "channels/standard_codec.h"
#include "services/device_performance.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Media3LoadProfile {
    int minBufferMs = 0;
    int maxBufferMs = 0;
    int bufferForPlaybackMs = 0;
    int bufferForPlaybackAfterRebufferMs = 0;
    qint64 targetBufferBytes = 0;

    // The profile, or a repaired copy when its values contradict each other.
    Media3LoadProfile sanitized() const;
    bool operator==(const Media3LoadProfile&) const = default;
};

enum class Media3VideoSelector { hwOnly, hwFirst, hwStrict, platformDefault };
QString media3VideoSelectorText(Media3VideoSelector selector);

// Texts fixed when the app is built (compile definitions
// OLVO_MEDIA3_RELEASE_TIMEOUT_MS, OLVO_MEDIA3_HW_DECODERS_ONLY,
// OLVO_MEDIA3_ASYNC_QUEUEING, OLVO_MEDIA3_REBUILD_PER_OPEN,
// OLVO_MEDIA3_URL_PREFERENCE, OLVO_MEDIA3_VOD_BIG_BUFFER); empty changes nothing.
struct Media3BuildOverrides {
    QString releaseTimeoutMs;
    QString hwDecodersOnly;
    QString asyncQueueing;
    QString rebuildPlayerPerOpen;
    QString urlPreference; // "asgiven" or "preferhls"
    QString vodBigBuffer;  // "on"
    static const Media3BuildOverrides& compiled();
};

struct Media3Tuning {
    Media3LoadProfile load;
    bool hwDecodersOnly = true;
    bool asyncQueueing = true;
    bool rebuildPlayerPerOpen = false;
    int releaseTimeoutMs = 500;
    int detachSurfaceTimeoutMs = 500;
    bool keepScreenOn = true;
    Media3UrlPreference urlPreference = Media3UrlPreference::asGiven;
    std::optional<Media3VideoSelector> videoSelector;

    static Media3Tuning forChannel(DeviceTier tier, bool uhd);
    static Media3Tuning applyOverrides(const Media3Tuning& tuning,
                                       const Media3BuildOverrides& overrides = Media3BuildOverrides::compiled());
    // The create map of a live session, keys in their fixed order.
    EncodableMap toCreateArgs() const;
    bool operator==(const Media3Tuning&) const = default;
};

struct Media3VodLoadRow {
    Media3LoadProfile load;
    int backBufferMs = 0;
    bool operator==(const Media3VodLoadRow&) const = default;
};

struct Media3VodTuning {
    Media3Tuning tuning;
    int backBufferMs = 0;
    QString seekMode = QStringLiteral("exact");
    int progressIntervalMs = 500;
    QString textMode = QStringLiteral("off");
    bool rangeGuard = true;
    bool contentTypeGuard = true;
    bool handleAudioFocus = false;
    bool hwStrict = false;
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 12000;
    QStringList preferredTextLangs;
    QStringList preferredAudioLangs;

    // `totalMemMb` 0 when unknown.
    static Media3VodTuning forTitle(DeviceTier tier, int totalMemMb, bool uhd,
                                    const Media3BuildOverrides& overrides = Media3BuildOverrides::compiled());
    static Media3VodLoadRow rowFor(DeviceTier effectiveTier, bool uhd, bool bigBuffer);
    Media3VodTuning withAudio(const QStringList& languages) const;
    Media3VodTuning withSubtitles(const QStringList& languages) const;
    EncodableMap toCreateArgs() const;
    bool operator==(const Media3VodTuning&) const = default;
};

// The buffer tier of a device: low when its tier is low or its total memory
// is known and below 3072 MB, else its tier.
DeviceTier media3BufferTier(DeviceTier tier, int totalMemMb);

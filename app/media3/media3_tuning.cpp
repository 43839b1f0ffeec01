/*
 * Chooses buffer limits, decoder flags and timeouts for a native session and turns them into the
 * keyed map used to create it. forChannel gives live values that applyOverrides can adjust;
 * forTitle gives VOD values that withAudio and withSubtitles extend. Both toCreateArgs methods
 * build on createMap, so a key added there reaches live and VOD sessions alike. The functions work
 * on copies and keep no state apart from the build texts, which are set up once on first use.
 */
#include "media3/media3_tuning.h"

#include <algorithm>

#ifndef OLVO_MEDIA3_RELEASE_TIMEOUT_MS
// A value given by the build must be a quoted string literal, because QStringLiteral below pastes
// it into a UTF-16 literal; a bare number would not compile.
#define OLVO_MEDIA3_RELEASE_TIMEOUT_MS ""
#endif
#ifndef OLVO_MEDIA3_HW_DECODERS_ONLY
#define OLVO_MEDIA3_HW_DECODERS_ONLY ""
#endif
#ifndef OLVO_MEDIA3_ASYNC_QUEUEING
#define OLVO_MEDIA3_ASYNC_QUEUEING ""
#endif
#ifndef OLVO_MEDIA3_REBUILD_PER_OPEN
#define OLVO_MEDIA3_REBUILD_PER_OPEN ""
#endif
#ifndef OLVO_MEDIA3_URL_PREFERENCE
#define OLVO_MEDIA3_URL_PREFERENCE ""
#endif
#ifndef OLVO_MEDIA3_VOD_BIG_BUFFER
#define OLVO_MEDIA3_VOD_BIG_BUFFER ""
#endif

namespace {

constexpr qint64 MiB = 1024 * 1024;

// There are three outcomes: " ON " is trimmed and lowered to "on" and gives true, "0" gives false,
// and other text gives nullopt. Callers act on a value alone, so a mistyped text leaves the
// existing setting in place instead of switching it off.
std::optional<bool> switchOf(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("on") || t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("off") || t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace

const Media3BuildOverrides& Media3BuildOverrides::compiled()
{
    // Built on the first call and then shared by reference. The initialisers are positional and
    // must follow the field order of Media3BuildOverrides; since the fields are QStrings
    // throughout, a swapped pair would compile without an error.
    static const Media3BuildOverrides o{
        QStringLiteral(OLVO_MEDIA3_RELEASE_TIMEOUT_MS), QStringLiteral(OLVO_MEDIA3_HW_DECODERS_ONLY),
        QStringLiteral(OLVO_MEDIA3_ASYNC_QUEUEING),     QStringLiteral(OLVO_MEDIA3_REBUILD_PER_OPEN),
        QStringLiteral(OLVO_MEDIA3_URL_PREFERENCE),     QStringLiteral(OLVO_MEDIA3_VOD_BIG_BUFFER),
    };
    return o;
}

QString media3VideoSelectorText(Media3VideoSelector selector)
{
    switch (selector) {
    case Media3VideoSelector::hwOnly: return QStringLiteral("hwOnly");
    case Media3VideoSelector::hwFirst: return QStringLiteral("hwFirst");
    case Media3VideoSelector::hwStrict: return QStringLiteral("hwStrict");
    case Media3VideoSelector::platformDefault: return QStringLiteral("default");
    }
    return QStringLiteral("default");
}

DeviceTier media3BufferTier(DeviceTier tier, int totalMemMb)
{
    // A total of 0 leaves the tier alone. High with 2048 MB becomes low, mid with 3072 MB stays
    // mid, and high with 0 stays high.
    if (tier == DeviceTier::low || (totalMemMb > 0 && totalMemMb < 3072))
        return DeviceTier::low;
    return tier;
}

Media3LoadProfile Media3LoadProfile::sanitized() const
{
    if (bufferForPlaybackMs >= 0 && bufferForPlaybackAfterRebufferMs >= 0 && minBufferMs >= bufferForPlaybackMs
        && minBufferMs >= bufferForPlaybackAfterRebufferMs && maxBufferMs >= minBufferMs && targetBufferBytes > 0)
        return *this;
    Media3LoadProfile p = *this;
    p.bufferForPlaybackMs = std::max(p.bufferForPlaybackMs, 0);
    p.bufferForPlaybackAfterRebufferMs = std::max(p.bufferForPlaybackAfterRebufferMs, 0);
    // The order of the repairs matters: thresholds are raised to 0 first, then min is lifted over
    // them, then max over min. With min 1000, max 2000 and thresholds 2500 and 3000, min becomes
    // 3000 and max follows to 3000.
    p.minBufferMs = std::max({p.minBufferMs, p.bufferForPlaybackMs, p.bufferForPlaybackAfterRebufferMs});
    p.maxBufferMs = std::max(p.maxBufferMs, p.minBufferMs);
    if (p.targetBufferBytes < 1)
        p.targetBufferBytes = 32 * MiB;
    return p;
}

Media3Tuning Media3Tuning::forChannel(DeviceTier tier, bool uhd)
{
    Media3Tuning t;
    // The braces follow the field order min, max, start, after rebuffer, bytes. A low-tier channel
    // that isn't UHD therefore gets 3 to 10 seconds of buffer, starts at 1.5 seconds and aims at
    // 20 MiB. Mid and high share the other row.
    if (tier == DeviceTier::low)
        t.load = uhd ? Media3LoadProfile{5000, 12000, 2500, 3000, 40 * MiB} : Media3LoadProfile{3000, 10000, 1500, 2500, 20 * MiB};
    else
        t.load = uhd ? Media3LoadProfile{5000, 15000, 2500, 3000, 64 * MiB} : Media3LoadProfile{4000, 12000, 2000, 3000, 32 * MiB};
    return t;
}

Media3Tuning Media3Tuning::applyOverrides(const Media3Tuning& tuning, const Media3BuildOverrides& o)
{
    Media3Tuning t = tuning;
    t.load = t.load.sanitized();
    bool ok = false;
    const int release = o.releaseTimeoutMs.trimmed().toInt(&ok);
    if (ok)
        t.releaseTimeoutMs = release;
    // The clamp also covers a value that came in with `tuning`: 50 becomes 100 and 5000 becomes
    // 1000. A build text that isn't a number leaves the earlier value to be clamped.
    t.releaseTimeoutMs = std::clamp(t.releaseTimeoutMs, 100, 1000);
    if (const auto v = switchOf(o.hwDecodersOnly))
        t.hwDecodersOnly = *v;
    if (const auto v = switchOf(o.asyncQueueing))
        t.asyncQueueing = *v;
    if (const auto v = switchOf(o.rebuildPlayerPerOpen))
        t.rebuildPlayerPerOpen = *v;
    t.detachSurfaceTimeoutMs = std::clamp(t.detachSurfaceTimeoutMs, 100, 500);
    const QString pref = o.urlPreference.trimmed().toLower();
    if (pref == QLatin1String("asgiven"))
        t.urlPreference = Media3UrlPreference::asGiven;
    else if (pref == QLatin1String("preferhls"))
        t.urlPreference = Media3UrlPreference::preferHls;
    t.keepScreenOn = true;
    return t;
}

namespace {

EncodableMap loadMap(const Media3LoadProfile& p)
{
    EncodableMap m;
    m.insert(QStringLiteral("minBufferMs"), p.minBufferMs);
    m.insert(QStringLiteral("maxBufferMs"), p.maxBufferMs);
    m.insert(QStringLiteral("bufferForPlaybackMs"), p.bufferForPlaybackMs);
    m.insert(QStringLiteral("bufferForPlaybackAfterRebufferMs"), p.bufferForPlaybackAfterRebufferMs);
    m.insert(QStringLiteral("targetBufferBytes"), p.targetBufferBytes);
    return m;
}

EncodableMap createMap(const Media3Tuning& t, std::optional<int> backBufferMs)
{
    EncodableMap load = loadMap(t.load);
    // The key sits inside the nested loadControl map. Live sessions pass nullopt and leave it out,
    // while a VOD session sends it even when it is 0.
    if (backBufferMs)
        load.insert(QStringLiteral("backBufferMs"), *backBufferMs);
    EncodableMap m;
    m.insert(QStringLiteral("loadControl"), QVariant::fromValue(load));
    m.insert(QStringLiteral("hwDecodersOnly"), t.hwDecodersOnly);
    m.insert(QStringLiteral("asyncQueueing"), t.asyncQueueing);
    m.insert(QStringLiteral("rebuildPlayerPerOpen"), t.rebuildPlayerPerOpen);
    m.insert(QStringLiteral("releaseTimeoutMs"), t.releaseTimeoutMs);
    m.insert(QStringLiteral("detachSurfaceTimeoutMs"), t.detachSurfaceTimeoutMs);
    m.insert(QStringLiteral("keepScreenOn"), true);
    if (t.videoSelector)
        m.insert(QStringLiteral("videoSelector"), media3VideoSelectorText(*t.videoSelector));
    return m;
}

} // namespace

EncodableMap Media3Tuning::toCreateArgs() const
{
    return createMap(*this, std::nullopt);
}

Media3VodLoadRow Media3VodTuning::rowFor(DeviceTier tier, bool uhd, bool bigBuffer)
{
    // Here the picture class no longer counts, so a UHD title gets the same row as any other.
    // `tier` must already have gone through media3BufferTier, since memory isn't looked at in this
    // method.
    if (bigBuffer) {
        switch (tier) {
        case DeviceTier::low: return {{20000, 45000, 2500, 5000, 48 * MiB}, 0};
        case DeviceTier::mid: return {{25000, 60000, 2500, 5000, 64 * MiB}, 15000};
        case DeviceTier::high: return {{30000, 90000, 2500, 5000, 96 * MiB}, 20000};
        }
    }
    switch (tier) {
    case DeviceTier::low:
        return uhd ? Media3VodLoadRow{{6000, 12000, 2500, 4000, 40 * MiB}, 0} : Media3VodLoadRow{{10000, 25000, 2000, 4000, 40 * MiB}, 5000};
    case DeviceTier::mid:
        return uhd ? Media3VodLoadRow{{10000, 25000, 2500, 4000, 96 * MiB}, 5000} : Media3VodLoadRow{{15000, 40000, 2000, 4000, 64 * MiB}, 10000};
    case DeviceTier::high:
        return uhd ? Media3VodLoadRow{{12000, 30000, 2500, 4000, 128 * MiB}, 10000} : Media3VodLoadRow{{20000, 60000, 2000, 4000, 96 * MiB}, 15000};
    }
    return {};
}

Media3VodTuning Media3VodTuning::forTitle(DeviceTier tier, int totalMemMb, bool uhd, const Media3BuildOverrides& overrides)
{
    // What follows uses the effective tier. A mid device with 2048 MB and a UHD title, without the
    // big buffer, gets min 6000, max 12000, 40 MiB, no back buffer, the hwOnly selector and
    // closestSync seeking.
    const DeviceTier effective = media3BufferTier(tier, totalMemMb);
    const bool big = overrides.vodBigBuffer.trimmed().toLower() == QLatin1String("on");
    const Media3VodLoadRow row = rowFor(effective, uhd, big);
    const bool low = effective == DeviceTier::low;
    Media3VodTuning v;
    v.tuning.load = row.load;
    v.tuning.hwDecodersOnly = low;
    v.tuning.asyncQueueing = true;
    v.tuning.rebuildPlayerPerOpen = false;
    v.tuning.releaseTimeoutMs = 500;
    v.tuning.detachSurfaceTimeoutMs = 500;
    v.tuning.keepScreenOn = true;
    v.tuning.urlPreference = Media3UrlPreference::asGiven;
    v.tuning.videoSelector = low ? Media3VideoSelector::hwOnly : Media3VideoSelector::hwFirst;
    v.backBufferMs = row.backBufferMs;
    v.seekMode = low && uhd ? QStringLiteral("closestSync") : QStringLiteral("exact");
    return v;
}

Media3VodTuning Media3VodTuning::withAudio(const QStringList& languages) const
{
    Media3VodTuning v = *this;
    v.preferredAudioLangs = languages;
    return v;
}

Media3VodTuning Media3VodTuning::withSubtitles(const QStringList& languages) const
{
    Media3VodTuning v = *this;
    v.preferredTextLangs = languages;
    // Languages alone would leave textMode at its "off" default, so the mode changes together with
    // the list.
    v.textMode = QStringLiteral("auto");
    return v;
}

EncodableMap Media3VodTuning::toCreateArgs() const
{
    EncodableMap m = createMap(tuning, backBufferMs);
    m.insert(QStringLiteral("mode"), QStringLiteral("vod"));
    EncodableMap vod;
    vod.insert(QStringLiteral("progressIntervalMs"), progressIntervalMs);
    vod.insert(QStringLiteral("seekMode"), seekMode);
    vod.insert(QStringLiteral("textMode"), textMode);
    vod.insert(QStringLiteral("handleAudioFocus"), handleAudioFocus);
    vod.insert(QStringLiteral("hwStrict"), hwStrict);
    vod.insert(QStringLiteral("rangeGuard"), rangeGuard);
    vod.insert(QStringLiteral("contentTypeGuard"), contentTypeGuard);
    vod.insert(QStringLiteral("connectTimeoutMs"), connectTimeoutMs);
    vod.insert(QStringLiteral("readTimeoutMs"), readTimeoutMs);
    if (!preferredTextLangs.isEmpty())
        vod.insert(QStringLiteral("preferredTextLangs"), QVariant(preferredTextLangs));
    if (!preferredAudioLangs.isEmpty())
        vod.insert(QStringLiteral("preferredAudioLangs"), QVariant(preferredAudioLangs));
    m.insert(QStringLiteral("vod"), QVariant::fromValue(vod));
    return m;
}

/*
 * Holds the rules for recovering from a playback failure and for leaving the native engine.
 * Media3RecoveryPolicy decides whether to retry, after what delay and at which step;
 * Media3UrlPolicy turns a step into the address and stream type to try. For a failure that ends
 * playback, Media3FallbackReason maps the category to a reason, and Media3FallbackPolicy says
 * whether that reason may cause a fallback, how long it pins and what is learned from it. The
 * functions work from their arguments and constant tables alone, and the texts they match must
 * agree across them.
 */
#include "media3/media3_fallback_policy.h"

#include <algorithm>

namespace {
struct CategoryName {
    Media3ErrorCategory category;
    const char* wire;
};
// One table serves both wire() and parse(), so the two directions cannot drift apart. A new
// category needs a row here, or it is written and read back as unknown.
constexpr CategoryName kCategories[] = {
    {Media3ErrorCategory::network, "network"},         {Media3ErrorCategory::http, "http"},
    {Media3ErrorCategory::timeout, "timeout"},         {Media3ErrorCategory::parsing, "parsing"},
    {Media3ErrorCategory::decoderInit, "decoder-init"}, {Media3ErrorCategory::decoding, "decoding"},
    {Media3ErrorCategory::unsupported, "unsupported"}, {Media3ErrorCategory::behindLive, "behind-live"},
    {Media3ErrorCategory::audio, "audio"},             {Media3ErrorCategory::unknown, "unknown"},
};

bool oneOf(const QString& value, std::initializer_list<const char*> options)
{
    return std::any_of(options.begin(), options.end(), [&](const char* o) { return value == QLatin1String(o); });
}
} // namespace

QString Media3ErrorCategoryWire::wire(Media3ErrorCategory category)
{
    for (const auto& c : kCategories)
        if (c.category == category)
            return QString::fromLatin1(c.wire);
    return QStringLiteral("unknown");
}

// The match is exact and case-sensitive; an empty or unlisted text gives unknown, which
// isRetryable treats as worth a retry.
Media3ErrorCategory Media3ErrorCategoryWire::parse(const QString& text)
{
    for (const auto& c : kCategories)
        if (text == QLatin1String(c.wire))
            return c.category;
    return Media3ErrorCategory::unknown;
}

QString recoveryReasonOf(Media3FailureKind kind)
{
    switch (kind) {
    case Media3FailureKind::noFirstFrame: return QStringLiteral("no-first-frame");
    case Media3FailureKind::bufferStall: return QStringLiteral("buffer-stall");
    case Media3FailureKind::positionStall: return QStringLiteral("position-stall");
    case Media3FailureKind::ended: return QStringLiteral("ended");
    case Media3FailureKind::nativeError: return QStringLiteral("native-error");
    }
    return QStringLiteral("native-error");
}

// An HTTP status below 500 is final except for 404, 408 and 429, so 403 stops while 503 or a
// missing status retries. A decoder init failure is retried at a count of 1 but not at 2. A
// missing category is handled as unknown.
bool Media3RecoveryPolicy::isRetryable(std::optional<Media3ErrorCategory> category, int count, std::optional<int> httpStatus)
{
    switch (category.value_or(Media3ErrorCategory::unknown)) {
    case Media3ErrorCategory::http:
        if (httpStatus && *httpStatus < 500)
            return *httpStatus == 404 || *httpStatus == 408 || *httpStatus == 429;
        return true;
    case Media3ErrorCategory::decoderInit: return count < 2;
    case Media3ErrorCategory::unsupported: return false;
    default: return true;
    }
}

Media3Decision Media3RecoveryPolicy::decide(std::optional<Media3ErrorCategory> category, std::optional<int> errorCount,
                                            int failures, std::optional<int> httpStatus, Media3FailureKind kind, int step)
{
    // Category and status matter for a native error only; stalls, a missing first frame and an
    // ended stream are retryable whatever they say. Without an error count, the total number of
    // failures stands in.
    const bool retryable = kind != Media3FailureKind::nativeError
        || isRetryable(category, errorCount.value_or(failures), httpStatus);
    Media3Decision d;
    // Five failures still allow a retry and the sixth gives up. When both causes apply,
    // "not-retryable" is the reason reported.
    d.giveUp = !retryable || failures > 5;
    d.reason = !retryable ? QStringLiteral("not-retryable")
        : failures > 5    ? QStringLiteral("max-failures")
                          : recoveryReasonOf(kind);
    // The next step runs from 1 to 3 and then stays at 3; a negative step counts as 0. The delay
    // doubles with it: 500, 1000 and 2000 ms. Both are filled in even when giving up.
    d.step = std::min(std::max(step, 0) + 1, 3);
    d.delayMs = std::min(500 * (1 << (d.step - 1)), 4000);
    return d;
}

std::pair<int, int> Media3UrlPolicy::pathRange(const QString& url)
{
    int start = 0;
    const int scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 1) {
        bool clean = true;
        for (int i = 0; i < scheme; ++i) {
            const QChar c = url.at(i);
            if (c == u'/' || c == u'?' || c == u'#') {
                clean = false;
                break;
            }
        }
        if (clean) {
            // Stays at the end when nothing follows the host, which makes the path empty. A host
            // ending in ".ts" is thus not mistaken for a file extension.
            start = url.size();
            for (int i = scheme + 3; i < url.size(); ++i) {
                const QChar c = url.at(i);
                if (c == u'/' || c == u'?' || c == u'#') {
                    start = i;
                    break;
                }
            }
        }
    }
    int end = url.size();
    for (int i = start; i < url.size(); ++i) {
        const QChar c = url.at(i);
        if (c == u'?' || c == u'#') {
            end = i;
            break;
        }
    }
    return {start, end};
}

bool Media3UrlPolicy::isHlsUrl(const QString& url)
{
    const auto [s, e] = pathRange(url);
    if (url.mid(s, e - s).toLower().endsWith(QLatin1String(".m3u8")))
        return true;
    // These markers are searched in the whole address, query included, as they may stand outside
    // the path; the ".m3u8" test above looks at the path only.
    const QString lower = url.toLower();
    return lower.contains(QLatin1String("/hls/")) || lower.contains(QLatin1String("hls="))
        || lower.contains(QLatin1String("type=hls"));
}

std::optional<QString> Media3UrlPolicy::flipExtension(const QString& url)
{
    const auto [s, e] = pathRange(url);
    const QString lowerPath = url.mid(s, e - s).toLower();
    QString from, to;
    if (lowerPath.endsWith(QLatin1String(".m3u8"))) {
        from = QStringLiteral(".m3u8");
        to = QStringLiteral(".ts");
    } else if (lowerPath.endsWith(QLatin1String(".ts"))) {
        from = QStringLiteral(".ts");
        to = QStringLiteral(".m3u8");
    } else {
        return std::nullopt;
    }
    const int extStart = e - int(from.size());
    // The extension needs a file name before it, so a path such as "/.ts" is not flipped.
    if (extStart <= s || url.at(extStart - 1) == u'/')
        return std::nullopt;
    return url.left(extStart) + to + url.mid(e);
}

// Step 1 or lower tries the primary address, step 2 the alternate, and later steps follow toggle.
// With preferHls, "a.ts" gives the primary "a.m3u8" and the alternate "a.ts". An address that
// cannot be flipped is its own alternate, so each step repeats it.
Media3Attempt Media3UrlPolicy::attemptFor(int step, Media3UrlPreference preference, bool toggle, const QString& url)
{
    QString primary = url;
    if (preference == Media3UrlPreference::preferHls) {
        const auto [s, e] = pathRange(url);
        if (url.mid(s, e - s).toLower().endsWith(QLatin1String(".ts")))
            primary = flipExtension(url).value_or(url);
    }
    const QString alternate = flipExtension(primary).value_or(primary);
    const QString chosen = step <= 1 ? primary : step == 2 ? alternate : (toggle ? primary : alternate);
    return {chosen, isHlsUrl(chosen) ? QStringLiteral("hls") : QStringLiteral("progressive")};
}

// Reasons absent from this list are denied by denyReason. A new one also needs a place in
// pinTtlDays and learnScopeOf, or it gets 0 days and no learning.
const QStringList& Media3FallbackReason::all()
{
    static const QStringList reasons = {
        QStringLiteral("bridge"),        QStringLiteral("decoder-init"), QStringLiteral("decoding"),
        QStringLiteral("unsupported"),   QStringLiteral("parsing"),      QStringLiteral("audio-init"),
        QStringLiteral("audio-missing"), QStringLiteral("sw-big"),       QStringLiteral("drops"),
        QStringLiteral("no-frame"),      QStringLiteral("max-failures"),
    };
    return reasons;
}

bool Media3FallbackReason::isKnown(const QString& reason) { return all().contains(reason); }

bool Media3FallbackReason::isQuality(const QString& reason)
{
    return reason == QLatin1String("sw-big") || reason == QLatin1String("drops");
}

// Four categories share their text with a reason and pass through unchanged. Others, such as
// "network" or none at all, become "max-failures".
QString Media3FallbackReason::forTerminalCategory(const std::optional<QString>& categoryWire)
{
    if (categoryWire) {
        if (oneOf(*categoryWire, {"decoder-init", "decoding", "unsupported", "parsing"}))
            return *categoryWire;
        if (*categoryWire == QLatin1String("audio"))
            return QStringLiteral("audio-init");
    }
    return QStringLiteral("max-failures");
}

// The first matching rule names the denial, so the order matters when several apply: a UHD stream
// on a low tier with the preference "mpv" reports "low-tier-uhd", not "pref-mpv".
std::optional<QString> Media3FallbackPolicy::denyReason(const QString& reason, const Media3FallbackContext& c)
{
    const QString pref = c.enginePref.trimmed().toLower();
    if (!Media3FallbackReason::isKnown(reason))
        return QStringLiteral("unknown-reason");
    if (c.alreadyFellBack)
        return QStringLiteral("already-fell-back");
    if (c.mpvWedged)
        return QStringLiteral("mpv-wedged");
    if (c.lowTier && c.uhd)
        return QStringLiteral("low-tier-uhd");
    if (c.lowTv && Media3FallbackReason::isQuality(reason))
        return QStringLiteral("lowtv-no-handoff");
    if (pref == QLatin1String("mpv"))
        return QStringLiteral("pref-mpv");
    if (pref != QLatin1String("auto") && pref != QLatin1String("media3"))
        return QStringLiteral("pref-unknown");
    if (c.pinnedMedia3)
        return QStringLiteral("pinned-media3");
    // Only "auto" and "media3" get this far. Under "media3" a hard failure may still fall back,
    // but a quality reason may not.
    if (Media3FallbackReason::isQuality(reason) && pref != QLatin1String("auto"))
        return QStringLiteral("quality-needs-auto");
    return std::nullopt;
}

bool Media3FallbackPolicy::allows(const QString& reason, const Media3FallbackContext& context)
{
    return !denyReason(reason, context).has_value();
}

int Media3FallbackPolicy::pinTtlDays(const QString& reason)
{
    if (oneOf(reason, {"decoder-init", "decoding", "unsupported", "parsing", "audio-init", "audio-missing", "sw-big"}))
        return 30;
    if (reason == QLatin1String("drops"))
        return 14;
    if (reason == QLatin1String("no-frame"))
        return 7;
    // "bridge", "max-failures" and unknown reasons have no pin time.
    return 0;
}

Media3LearnScope Media3FallbackPolicy::learnScopeOf(const QString& reason)
{
    if (reason == QLatin1String("bridge"))
        return Media3LearnScope::ledger;
    if (Media3FallbackReason::isQuality(reason))
        return Media3LearnScope::streamAndLedger;
    if (oneOf(reason, {"decoder-init", "decoding", "unsupported", "parsing", "audio-init", "audio-missing", "no-frame"}))
        return Media3LearnScope::stream;
    return Media3LearnScope::none;
}

// Only the reasons whose learning scope includes the ledger get a key. Unlisted MIME types share
// "swBig:other" and unlisted stream classes share "drops:live-hd", which keeps the set of keys
// small and fixed whatever text comes in.
std::optional<QString> Media3FallbackPolicy::ledgerKey(const QString& reason, const std::optional<QString>& mime,
                                                       const QString& streamClass)
{
    if (reason == QLatin1String("sw-big")) {
        const bool known = mime && oneOf(*mime, {"video/hevc", "video/avc"});
        return QStringLiteral("swBig:") + (known ? *mime : QStringLiteral("other"));
    }
    if (reason == QLatin1String("drops")) {
        const bool known = oneOf(streamClass, {"live-uhd", "live-hd", "vod-uhd", "vod-hd"});
        return QStringLiteral("drops:") + (known ? streamClass : QStringLiteral("live-hd"));
    }
    if (reason == QLatin1String("bridge"))
        return QStringLiteral("bridge");
    return std::nullopt;
}

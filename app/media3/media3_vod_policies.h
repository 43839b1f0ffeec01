#pragma once

// Rules of the native VOD engine: container tiers of a title's URL, the
// media type of an open, what the server's byte-range answer means for the
// start position, retries and the hand-over to the standard player.

#include "media3/media3_fallback_policy.h"

#include <QString>

#include <optional>

enum class Media3VodContainerTier { hls, a, b, c, unknown };
enum class Media3VodFailureKind { noFirstFrame, bufferStall, nativeError };
enum class Media3VodRangeState { bytes, none, absent, ignored, unknown };
enum class Media3VodResumeStart { atPosition, seekAfterReady, fromZero };

namespace Media3VodContainerPolicy {
Media3VodContainerTier tierOf(const QString& url);
Media3VodContainerTier tierOfExtension(const QString& ext);
std::optional<QString> extensionOf(const QString& url);
}

namespace Media3VodUrlPolicy {
Media3Attempt attemptFor(const QString& url);
}

namespace Media3VodRangePolicy {
Media3VodRangeState stateOf(const std::optional<QString>& acceptRanges, bool rangeIgnored = false);
Media3VodResumeStart resumeStart(std::optional<int> provingStatus, bool playedBefore, Media3VodRangeState state);
}

namespace Media3VodRecoveryPolicy {
Media3Decision decide(std::optional<Media3ErrorCategory> category, std::optional<int> categoryCount, int failures,
                      std::optional<int> httpStatus, Media3VodFailureKind kind, int step);
// The no-first-frame limit in milliseconds.
int noFirstFrame(bool startPending, bool uhd);
}

namespace Media3VodHandoffPolicy {
std::optional<QString> reasonFor(std::optional<Media3ErrorCategory> category, const Media3Decision& decision);
}

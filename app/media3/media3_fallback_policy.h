#pragma once

// Rules of the native engine: how a failed session recovers, which URL form
// each reconnect opens, and what a fallback to the standard player teaches
// the engine router. Pure functions, no state.

#include <QString>
#include <QStringList>

#include <optional>

// Error categories as the native engine names them on the wire.
enum class Media3ErrorCategory { network, http, timeout, parsing, decoderInit, decoding, unsupported, behindLive, audio, unknown };

namespace Media3ErrorCategoryWire {
QString wire(Media3ErrorCategory category);
// The first category whose wire text equals `text`; `unknown` when none does.
Media3ErrorCategory parse(const QString& text);
}

enum class Media3FailureKind { noFirstFrame, bufferStall, positionStall, ended, nativeError };
QString recoveryReasonOf(Media3FailureKind kind);

struct Media3Decision {
    bool giveUp = false;
    int delayMs = 0;
    int step = 0;
    QString reason;
    bool operator==(const Media3Decision&) const = default;
};

enum class Media3UrlPreference { asGiven, preferHls };

struct Media3Attempt {
    QString url;
    QString mediaType; // "hls" or "progressive"
    bool operator==(const Media3Attempt&) const = default;
};

namespace Media3RecoveryPolicy {
Media3Decision decide(std::optional<Media3ErrorCategory> category, std::optional<int> errorCount, int failures,
                      std::optional<int> httpStatus, Media3FailureKind kind, int step);
// Whether a native error of this category (and status and count) is worth another try.
bool isRetryable(std::optional<Media3ErrorCategory> category, int count, std::optional<int> httpStatus);
}

namespace Media3UrlPolicy {
// The path part of a URL: after the authority when "://" leads the text,
// up to the first "?" or "#". Returns [start, end) indices.
std::pair<int, int> pathRange(const QString& url);
bool isHlsUrl(const QString& url);
std::optional<QString> flipExtension(const QString& url);
Media3Attempt attemptFor(int step, Media3UrlPreference preference, bool toggle, const QString& url);
}

namespace Media3FallbackReason {
// The known reasons, in their fixed order.
const QStringList& all();
bool isKnown(const QString& reason);
bool isQuality(const QString& reason);
QString forTerminalCategory(const std::optional<QString>& categoryWire);
}

struct Media3FallbackContext {
    QString enginePref;
    bool lowTier = false;
    bool uhd = false;
    bool mpvWedged = false;
    bool pinnedMedia3 = false;
    bool alreadyFellBack = false;
    bool lowTv = false;
};

enum class Media3LearnScope { none, stream, ledger, streamAndLedger };

namespace Media3FallbackPolicy {
std::optional<QString> denyReason(const QString& reason, const Media3FallbackContext& context);
bool allows(const QString& reason, const Media3FallbackContext& context);
int pinTtlDays(const QString& reason);
Media3LearnScope learnScopeOf(const QString& reason);
std::optional<QString> ledgerKey(const QString& reason, const std::optional<QString>& mime, const QString& streamClass);
}

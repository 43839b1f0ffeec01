#include "media3/media3_vod_policies.h"

Media3VodContainerTier Media3VodContainerPolicy::tierOf(const QString& url)
{
    if (Media3UrlPolicy::isHlsUrl(url))
        return Media3VodContainerTier::hls;
    const auto ext = extensionOf(url);
    return ext ? tierOfExtension(*ext) : Media3VodContainerTier::unknown;
}

Media3VodContainerTier Media3VodContainerPolicy::tierOfExtension(const QString& extension)
{
    QString ext = extension.trimmed().toLower();
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    static const QStringList a = {"mp4", "m4v", "mov", "3gp", "3g2", "f4v", "mkv", "webm"};
    static const QStringList b = {"ts", "mpg", "mpeg", "vob", "ps", "m2p", "avi", "divx", "xvid", "flv"};
    static const QStringList c = {"wmv", "asf", "wma", "rm", "rmvb", "ram", "m2ts", "mts", "ogv", "ogm", "iso"};
    if (ext == QLatin1String("m3u8"))
        return Media3VodContainerTier::hls;
    if (a.contains(ext))
        return Media3VodContainerTier::a;
    if (b.contains(ext))
        return Media3VodContainerTier::b;
    if (c.contains(ext))
        return Media3VodContainerTier::c;
    return Media3VodContainerTier::unknown;
}

std::optional<QString> Media3VodContainerPolicy::extensionOf(const QString& url)
{
    const auto [s, e] = Media3UrlPolicy::pathRange(url);
    const QString path = url.mid(s, e - s);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const int dot = last.lastIndexOf(u'.');
    if (dot <= 0 || dot == last.size() - 1)
        return std::nullopt;
    const QString ext = last.mid(dot + 1).toLower();
    if (ext.size() > 8)
        return std::nullopt;
    for (QChar ch : ext)
        if (!((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')))
            return std::nullopt;
    return ext;
}

Media3Attempt Media3VodUrlPolicy::attemptFor(const QString& url)
{
    return {url, Media3UrlPolicy::isHlsUrl(url) ? QStringLiteral("hls") : QStringLiteral("progressive")};
}

Media3VodRangeState Media3VodRangePolicy::stateOf(const std::optional<QString>& acceptRanges, bool rangeIgnored)
{
    if (rangeIgnored)
        return Media3VodRangeState::ignored;
    const QString t = acceptRanges.value_or(QString()).trimmed().toLower();
    if (t == QLatin1String("bytes"))
        return Media3VodRangeState::bytes;
    if (t == QLatin1String("none"))
        return Media3VodRangeState::none;
    if (t == QLatin1String("absent"))
        return Media3VodRangeState::absent;
    return Media3VodRangeState::unknown;
}

Media3VodResumeStart Media3VodRangePolicy::resumeStart(std::optional<int> status, bool playedBefore, Media3VodRangeState state)
{
    if (state == Media3VodRangeState::none || state == Media3VodRangeState::ignored || status == 200)
        return Media3VodResumeStart::fromZero;
    if (status == 206 || state == Media3VodRangeState::bytes || (state == Media3VodRangeState::absent && playedBefore))
        return Media3VodResumeStart::atPosition;
    return Media3VodResumeStart::seekAfterReady;
}

Media3Decision Media3VodRecoveryPolicy::decide(std::optional<Media3ErrorCategory> category, std::optional<int> categoryCount,
                                               int failures, std::optional<int> httpStatus, Media3VodFailureKind kind, int step)
{
    step = std::max(step, 0);
    const bool retryable = kind != Media3VodFailureKind::nativeError
        || Media3RecoveryPolicy::isRetryable(category, categoryCount.value_or(failures), httpStatus);
    if (!retryable)
        return {true, 0, step, QStringLiteral("not-retryable")};
    if (step > 1)
        return {true, 0, step, QStringLiteral("max-failures")};
    const char* reason = kind == Media3VodFailureKind::noFirstFrame ? "no-first-frame"
        : kind == Media3VodFailureKind::bufferStall                ? "buffer-stall"
                                                                   : "native-error";
    return {false, 500 << step, step + 1, QString::fromLatin1(reason)};
}

int Media3VodRecoveryPolicy::noFirstFrame(bool startPending, bool uhd)
{
    return (uhd ? 50000 : 30000) + (startPending ? 10000 : 0);
}

std::optional<QString> Media3VodHandoffPolicy::reasonFor(std::optional<Media3ErrorCategory> category, const Media3Decision& decision)
{
    if (!decision.giveUp)
        return std::nullopt;
    if (category == Media3ErrorCategory::http && decision.reason == QLatin1String("not-retryable"))
        return std::nullopt;
    return Media3FallbackReason::forTerminalCategory(
        category ? std::optional<QString>(Media3ErrorCategoryWire::wire(*category)) : std::nullopt);
}

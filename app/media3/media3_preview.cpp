#include "media3/media3_preview.h"

QString media3PreviewVerdictText(Media3PreviewVerdict verdict)
{
    const char* name = "allow";
    switch (verdict) {
    case Media3PreviewVerdict::notLockedDown: name = "notLockedDown"; break;
    case Media3PreviewVerdict::notLive: name = "notLive"; break;
    case Media3PreviewVerdict::radio: name = "radio"; break;
    case Media3PreviewVerdict::blocked: name = "blocked"; break;
    case Media3PreviewVerdict::badUrl: name = "badUrl"; break;
    case Media3PreviewVerdict::uhd: name = "uhd"; break;
    case Media3PreviewVerdict::paused: name = "paused"; break;
    case Media3PreviewVerdict::fullscreen: name = "fullscreen"; break;
    case Media3PreviewVerdict::allow: name = "allow"; break;
    }
    return QStringLiteral("Media3PreviewVerdict.") + QLatin1String(name);
}

Media3PreviewVerdict Media3PreviewPolicy::decide(const Media3PreviewInputs& in)
{
    if (!in.lockedDown)
        return Media3PreviewVerdict::notLockedDown;
    if (!in.isLive)
        return Media3PreviewVerdict::notLive;
    if (in.type == QLatin1String("radio"))
        return Media3PreviewVerdict::radio;
    if (in.blocked)
        return Media3PreviewVerdict::blocked;
    if (!in.urlValid)
        return Media3PreviewVerdict::badUrl;
    if (in.uhd)
        return Media3PreviewVerdict::uhd;
    if (!in.appActive)
        return Media3PreviewVerdict::paused;
    if (in.fullscreen)
        return Media3PreviewVerdict::fullscreen;
    return Media3PreviewVerdict::allow;
}

Media3PreviewVerdict Media3PreviewFocusDriver::focusChanged(const std::optional<Channel>& channel)
{
    _pending.reset();
    if (!channel)
        return Media3PreviewVerdict::notLive;
    const Media3PreviewVerdict verdict = _verdict ? _verdict(*channel) : Media3PreviewVerdict::notLockedDown;
    if (verdict == Media3PreviewVerdict::allow)
        _pending = *channel;
    return verdict;
}

std::optional<Channel> Media3PreviewFocusDriver::takePending()
{
    auto out = std::move(_pending);
    _pending.reset();
    return out;
}

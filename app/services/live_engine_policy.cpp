#include "services/live_engine_policy.h"

#include "media3/media3_vod_policies.h"

#include <QHash>
#include <QRegularExpression>

#include <atomic>

QString liveEngineName(LiveEngine engine)
{
    return engine == LiveEngine::mpv ? QStringLiteral("mpv") : QStringLiteral("media3");
}

Media3VodEligibility Media3VodEligibility::check(bool explicitAsk, const QString& id, const QString& url, const QString& type)
{
    if (type != QLatin1String("movie") && type != QLatin1String("series"))
        return {false, QStringLiteral("not-vod")};
    if (type == QLatin1String("series") && !id.startsWith(QLatin1String("ep_")))
        return {false, QStringLiteral("bare-series")};
    if (url.trimmed().isEmpty())
        return {false, QStringLiteral("empty-url")};
    const QString lower = url.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return {false, QStringLiteral("bad-scheme")};
    switch (Media3VodContainerPolicy::tierOf(url)) {
    case Media3VodContainerTier::hls: return {true, QStringLiteral("ok-hls")};
    case Media3VodContainerTier::unknown: return {false, QStringLiteral("container-unknown")};
    case Media3VodContainerTier::c: return {false, QStringLiteral("container-c")};
    case Media3VodContainerTier::a: return {true, QStringLiteral("ok-a")};
    case Media3VodContainerTier::b:
        return explicitAsk ? Media3VodEligibility{true, QStringLiteral("ok-b-explicit")}
                           : Media3VodEligibility{false, QStringLiteral("tier-b-auto")};
    }
    return {false, QStringLiteral("container-unknown")};
}

namespace {
std::atomic<bool> g_startupEmulator{false};

bool knownFalse(const TriState& t) { return t.has_value() && !*t; }
bool knownTrue(const TriState& t) { return t.has_value() && *t; }

EngineRoute route(LiveEngine e, const char* why) { return {e, QString::fromLatin1(why)}; }
EngineRoute mpvWith(const Media3VodEligibility& el) { return {LiveEngine::mpv, el.reason}; }
} // namespace

void LegacyPlayerPolicy::setStartupEmulator(bool emulator) { g_startupEmulator = emulator; }

bool LegacyPlayerPolicy::lockedDownFor(bool isAndroid) { return isAndroid && !g_startupEmulator.load(); }

EngineRoute LiveEnginePolicy::decideRoute(const RouteInputs& in)
{
    const Channel& ch = in.channel;
    if (!in.isAndroid)
        return route(LiveEngine::mpv, "not-android");
    if (!in.legacyAllowed)
        return route(LiveEngine::media3, "lockdown");
    if (!in.media3Available)
        return route(LiveEngine::mpv, "media3-unavailable");
    const bool live = ch.type == QLatin1String("live");
    const bool vod = ch.type == QLatin1String("movie") || ch.type == QLatin1String("series");
    if (!live && !vod)
        return route(LiveEngine::mpv, "not-vod");

    if (live) {
        const QString key = channelKey(ch);
        if (in.forceMpvIds.contains(key))
            return route(LiveEngine::mpv, "pin-mpv");
        if (in.forceMedia3Ids.contains(key))
            return route(LiveEngine::media3, "pin-media3");
    } else if (in.vodForcedMpv) {
        return route(LiveEngine::mpv, "pin-mpv");
    }

    const QString pref = normalizePrefOr(live ? in.livePref : in.vodPref);
    if (pref == QLatin1String("mpv"))
        return route(LiveEngine::mpv, "pref-mpv");

    auto eligibility = [&](bool explicitAsk) {
        return Media3VodEligibility::check(explicitAsk, ch.id, ch.streamUrl, ch.type);
    };

    if (in.mpvWedged) {
        if (live)
            return route(LiveEngine::media3, "mpv-wedged-rescue");
        const auto el = eligibility(true);
        return el.ok ? route(LiveEngine::media3, "mpv-wedged-rescue") : mpvWith(el);
    }
    if (in.autoPinned)
        return route(LiveEngine::mpv, "auto-pin");
    if (pref == QLatin1String("media3")) {
        if (live)
            return route(LiveEngine::media3, "pref-media3");
        const auto el = eligibility(true);
        return el.ok ? route(LiveEngine::media3, "pref-media3") : mpvWith(el);
    }

    // "auto"
    const bool uhd = isUhd(ch.groupTitle, ch.name);
    const bool lowTvScope = live && !uhd && in.lowTvHwLive;
    if (vod) {
        const auto el = eligibility(false);
        if (!el.ok)
            return mpvWith(el);
    } else if (!uhd && !in.lowTvHwLive) {
        return route(LiveEngine::mpv, "scope-not-uhd");
    }
    if (in.learnedAvoid)
        return route(LiveEngine::mpv, "learned-avoid");
    if (!(in.lowTierWeak && uhd)) {
        if (in.learnedFlaky)
            return route(LiveEngine::mpv, "learned-flaky");
        if (in.emulator)
            return route(LiveEngine::mpv, "emulator");
        if (knownFalse(in.hwHevc) && knownFalse(in.hwAvc))
            return route(LiveEngine::mpv, "no-hw-video");
        if (uhd && knownFalse(in.hwHevc))
            return route(LiveEngine::mpv, "no-hw-decoder");
        if (uhd && knownFalse(in.hwHevc4k))
            return route(LiveEngine::mpv, "no-hw-uhd");
        if (vod && !uhd && knownFalse(in.hwAvc))
            return route(LiveEngine::mpv, "no-hw-avc");
    }
    if (live && !uhd && in.lowTvHwLive && !knownTrue(in.hwHevc) && !knownTrue(in.hwAvc))
        return route(LiveEngine::mpv, "hw-unknown-scope");
    if (lowTvScope)
        return route(LiveEngine::media3, "lowtv-hw-live");
    if (in.learnedPreferMedia3)
        return route(LiveEngine::media3, "learned-prefer-media3");
    return route(LiveEngine::media3, vod ? "auto-vod" : "auto-live");
}

QString LiveEnginePolicy::normalizePrefOr(const std::optional<QString>& text)
{
    if (!text)
        return QStringLiteral("auto");
    const QString t = text->trimmed().toLower();
    if (t == QLatin1String("auto") || t == QLatin1String("mpv") || t == QLatin1String("media3"))
        return t;
    return QStringLiteral("auto");
}

QString LiveEnginePolicy::channelKey(const Channel& channel)
{
    return channel.id.isEmpty() ? stripRawTsMarker(channel.streamUrl) : channel.id;
}

bool LiveEnginePolicy::hasUhdToken(const QString& text)
{
    if (text.isEmpty())
        return false;
    static const QRegularExpression re(
        QStringLiteral("(^|[^0-9A-Za-z])(4K|UHD|2160P?|3840X2160|3840P?|ULTRA\\s*HD)([^0-9A-Za-z]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(normalizeSuperscripts(text)).hasMatch();
}

bool LiveEnginePolicy::isUhd(const QString& groupTitle, const QString& name)
{
    return hasUhdToken(name) || hasUhdToken(groupTitle);
}

namespace {
const QHash<char32_t, char>& foldingTable()
{
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        const std::pair<char32_t, char> entries[] = {
            // superscript digits
            {0x2070, '0'}, {0x00B9, '1'}, {0x00B2, '2'}, {0x00B3, '3'}, {0x2074, '4'},
            {0x2075, '5'}, {0x2076, '6'}, {0x2077, '7'}, {0x2078, '8'}, {0x2079, '9'},
            // modifier small letters
            {0x1D43, 'a'}, {0x1D47, 'b'}, {0x1D9C, 'c'}, {0x1D48, 'd'}, {0x1D49, 'e'}, {0x1DA0, 'f'},
            {0x1D4D, 'g'}, {0x02B0, 'h'}, {0x2071, 'i'}, {0x02B2, 'j'}, {0x1D4F, 'k'}, {0x02E1, 'l'},
            {0x1D50, 'm'}, {0x207F, 'n'}, {0x1D52, 'o'}, {0x1D56, 'p'}, {0x02B3, 'r'}, {0x02E2, 's'},
            {0x1D57, 't'}, {0x1D58, 'u'}, {0x1D5B, 'v'}, {0x02B7, 'w'}, {0x02E3, 'x'}, {0x02B8, 'y'},
            {0x1DBB, 'z'},
            // modifier capital letters
            {0x1D2C, 'A'}, {0x1D2E, 'B'}, {0xA7F2, 'C'}, {0x1D30, 'D'}, {0x1D31, 'E'}, {0xA7F3, 'F'},
            {0x1D33, 'G'}, {0x1D34, 'H'}, {0x1D35, 'I'}, {0x1D36, 'J'}, {0x1D37, 'K'}, {0x1D38, 'L'},
            {0x1D39, 'M'}, {0x1D3A, 'N'}, {0x1D3C, 'O'}, {0x1D3E, 'P'}, {0xA7F4, 'Q'}, {0x1D3F, 'R'},
            {0x1D40, 'T'}, {0x1D41, 'U'}, {0x2C7D, 'V'}, {0x1D42, 'W'},
            // small capitals
            {0x1D00, 'A'}, {0x0299, 'B'}, {0x1D04, 'C'}, {0x1D05, 'D'}, {0x1D07, 'E'}, {0xA730, 'F'},
            {0x0262, 'G'}, {0x029C, 'H'}, {0x026A, 'I'}, {0x1D0A, 'J'}, {0x1D0B, 'K'}, {0x029F, 'L'},
            {0x1D0D, 'M'}, {0x0274, 'N'}, {0x1D0F, 'O'}, {0x1D18, 'P'}, {0xA7AF, 'Q'}, {0x0280, 'R'},
            {0xA731, 'S'}, {0x1D1B, 'T'}, {0x1D1C, 'U'}, {0x1D20, 'V'}, {0x1D21, 'W'}, {0x028F, 'Y'},
            {0x1D22, 'Z'},
        };
        for (const auto& [cp, ch] : entries)
            t.insert(cp, ch);
        return t;
    }();
    return table;
}
} // namespace

QString LiveEnginePolicy::normalizeSuperscripts(const QString& text)
{
    bool wide = false;
    for (QChar c : text)
        if (c.unicode() > 0x7F) {
            wide = true;
            break;
        }
    if (!wide)
        return text;
    const auto& table = foldingTable();
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        int units = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (cp < 0x80) {
            out.append(QChar(char16_t(cp)));
        } else if (auto it = table.constFind(cp); it != table.constEnd()) {
            out.append(QLatin1Char(*it));
        } else if (cp >= 0x2080 && cp <= 0x2089) {
            out.append(QLatin1Char(char('0' + (cp - 0x2080))));
        } else if ((cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A)) {
            out.append(QChar(char16_t(cp - 65248)));
        } else {
            out.append(text.mid(i, units));
        }
        i += units - 1;
    }
    return out;
}

bool LiveEnginePolicy::isStrongEmulatorTell(const QString& tell)
{
    return tell == QLatin1String("no-hw-video") || tell.startsWith(QLatin1String("build."));
}

bool LiveEnginePolicy::hasStrongEmulatorTell(const QStringList& tells)
{
    return std::any_of(tells.begin(), tells.end(), isStrongEmulatorTell);
}

bool LiveEnginePolicy::needsRawTsMarker(const QString& url)
{
    return url.endsWith(QLatin1String(".ts")) && !url.contains(QLatin1String("olv=ts"));
}

QString LiveEnginePolicy::withRawTsMarker(const QString& url)
{
    if (!needsRawTsMarker(url))
        return url;
    return url + (url.contains(u'?') ? QStringLiteral("&olv=ts") : QStringLiteral("?olv=ts"));
}

QString LiveEnginePolicy::stripRawTsMarker(const QString& url)
{
    if (url.endsWith(QLatin1String("?olv=ts")) || url.endsWith(QLatin1String("&olv=ts")))
        return url.left(url.size() - 7);
    return url;
}

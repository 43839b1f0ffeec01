/*
 * Checks how an item is given to one of two playback engines, mpv or media3, and which reason is
 * reported for it. Two small builders supply a plain item and Android inputs, and each routing
 * case changes just the fields its rule depends on. Further tables cover the parts that routing
 * builds on: which films and episodes media3 may take, how UHD is read from names, and the marker
 * on raw TS addresses. The emulator flag of LegacyPlayerPolicy is the one piece of shared state
 * set here, and it is put back at the end.
 */
#include "services/live_engine_policy.h"

#include <gtest/gtest.h>

namespace {

// The defaults describe a channel that is not UHD and has the id 1, which is the id the pin lists
// in the cases name. A case that depends on the name, address or group passes its own.
Channel item(QString type, QString name = "News", QString url = "http://h/live/1.ts", QString id = "1", QString group = "")
{
    Channel c;
    c.type = type;
    c.name = name;
    c.streamUrl = url;
    c.id = id;
    c.groupTitle = group;
    return c;
}

// Everything but the channel and the platform keeps its RouteInputs default. A hardware field left
// alone stands for not known, which differs from false.
RouteInputs android(Channel c)
{
    RouteInputs in;
    in.channel = std::move(c);
    in.isAndroid = true;
    return in;
}

// The inputs come from a function, so each row builds its own fresh set when it runs. The reason
// is part of the expected result, next to the engine.
struct RouteCase {
    const char* what;
    std::function<RouteInputs()> inputs;
    LiveEngine engine;
    const char* why;
};

// The first rule that applies decides. Many rows therefore also set the input of a later rule, to
// show that it does not get its turn.
TEST(LiveEnginePolicyTest, DecideRouteFollowsTheRulesInOrder)
{
    using E = LiveEngine;
    const RouteCase cases[] = {
        {"desktop host: every item, forced or not", [] {
             // A UHD name, a pin, a preference and a wedged mpv all speak for media3 here. None of
             // them counts off Android.
             RouteInputs in = android(item("live", "Sport 4K"));
             in.isAndroid = false;
             in.forceMedia3Ids = {"1"};
             in.livePref = "media3";
             in.mpvWedged = true;
             return in;
         }, E::mpv, "not-android"},
        {"desktop host: VOD", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             in.isAndroid = false;
             return in;
         }, E::mpv, "not-android"},
        {"locked down, radio too", [] {
             RouteInputs in = android(item("radio"));
             // With the legacy player not allowed, even radio goes to media3, though it would
             // otherwise be sent to mpv as not-vod.
             in.legacyAllowed = false;
             return in;
         }, E::media3, "lockdown"},
        {"native engine missing", [] {
             RouteInputs in = android(item("live"));
             in.media3Available = false;
             return in;
         }, E::mpv, "media3-unavailable"},
        {"radio before pins", [] {
             RouteInputs in = android(item("radio"));
             // The pin names this very item, but the type is checked first, so a pin cannot move
             // radio to media3.
             in.forceMedia3Ids = {"1"};
             return in;
         }, E::mpv, "not-vod"},
        {"catch-up", [] { return android(item("catchup")); }, E::mpv, "not-vod"},
        {"both force lists: mpv wins", [] {
             RouteInputs in = android(item("live"));
             in.forceMpvIds = {"1"};
             in.forceMedia3Ids = {"1"};
             return in;
         }, E::mpv, "pin-mpv"},
        {"live pinned to native", [] {
             RouteInputs in = android(item("live"));
             in.forceMedia3Ids = {"1"};
             return in;
         }, E::media3, "pin-media3"},
        {"pin by unmarked URL when the id is empty", [] {
             // Without an id the item is known by its address with the marker removed. The pin
             // list holds the unmarked form, so both spellings of one channel match.
             RouteInputs in = android(item("live", "News", "http://h/live/9.ts?olv=ts", ""));
             in.forceMedia3Ids = {"http://h/live/9.ts"};
             return in;
         }, E::media3, "pin-media3"},
        {"VOD forced", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             in.vodForcedMpv = true;
             // Set against the force flag to show that the choice for this film outranks the
             // general preference.
             in.vodPref = "media3";
             return in;
         }, E::mpv, "pin-mpv"},
        {"preference mpv, in capitals", [] {
             RouteInputs in = android(item("live"));
             // Preferences are trimmed and read without regard to case. An explicit mpv also holds
             // while mpv is wedged, so the rescue does not overrule the user.
             in.livePref = " MPV ";
             in.mpvWedged = true;
             return in;
         }, E::mpv, "pref-mpv"},
        {"wedged: live rescued", [] {
             RouteInputs in = android(item("live"));
             in.mpvWedged = true;
             // The automatic pin to mpv gives way to the rescue. The later row with the same pin
             // and no wedge stays on mpv.
             in.autoPinned = true;
             return in;
         }, E::media3, "mpv-wedged-rescue"},
        {"wedged: VOD of tier b is rescued (explicit)", [] {
             // The rescue asks for eligibility as if the user had chosen media3. That admits
             // containers which automatic routing turns down.
             RouteInputs in = android(item("movie", "Film", "http://h/m.avi"));
             in.mpvWedged = true;
             return in;
         }, E::media3, "mpv-wedged-rescue"},
        {"wedged: ineligible VOD stays", [] {
             // A container that media3 does not take even on an explicit request. The item stays
             // on the wedged mpv, and the reason names the container and not the wedge.
             RouteInputs in = android(item("movie", "Film", "http://h/m.wmv"));
             in.mpvWedged = true;
             return in;
         }, E::mpv, "container-c"},
        {"auto pin", [] {
             RouteInputs in = android(item("live"));
             // An automatic pin outranks the media3 preference, which is why the row sets both.
             in.autoPinned = true;
             in.livePref = "media3";
             return in;
         }, E::mpv, "auto-pin"},
        {"preference media3: live", [] {
             RouteInputs in = android(item("live"));
             // The channel has no UHD in its name. An explicit preference is not bound by the
             // scope rule that keeps such channels on mpv in automatic mode.
             in.livePref = "media3";
             return in;
         }, E::media3, "pref-media3"},
        {"preference media3: tier b VOD", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.ts"));
             // The same kind of address ends as tier-b-auto without this preference.
             in.vodPref = "media3";
             return in;
         }, E::media3, "pref-media3"},
        {"preference media3: bare series", [] {
             // The plain id 123 stands for a whole series, not an episode, so there is nothing for
             // media3 to play. An id such as ep_1 passes.
             RouteInputs in = android(item("series", "Show", "http://h/s.mp4", "123"));
             in.vodPref = "media3";
             return in;
         }, E::mpv, "bare-series"},
        {"auto: tier b VOD", [] { return android(item("movie", "Film", "http://h/m.ts")); }, E::mpv, "tier-b-auto"},
        {"auto: live HD out of scope", [] { return android(item("live", "News HD")); }, E::mpv, "scope-not-uhd"},
        {"auto: live 4K", [] { return android(item("live", "News 4K")); }, E::media3, "auto-live"},
        {"auto: UHD by group", [] { return android(item("live", "News", "http://h/1.ts", "1", "UHD channels")); }, E::media3, "auto-live"},
        {"auto: learned avoid", [] {
             // The name alone would give auto-live. What was learned about the item is looked at
             // before that.
             RouteInputs in = android(item("live", "News 4K"));
             in.learnedAvoid = true;
             return in;
         }, E::mpv, "learned-avoid"},
        {"auto: learned flaky", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             in.learnedFlaky = true;
             // Also set so that the row shows the order: the flaky mark is reported, not the
             // emulator.
             in.emulator = true;
             return in;
         }, E::mpv, "learned-flaky"},
        {"auto: emulator", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             in.emulator = true;
             return in;
         }, E::mpv, "emulator"},
        {"auto: no hardware video", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             // Both decoders are known to be absent. Rows that leave these fields alone still
             // reach media3, so a value that is not known does not block a film.
             in.hwHevc = false;
             in.hwAvc = false;
             return in;
         }, E::mpv, "no-hw-video"},
        {"auto: UHD without HEVC", [] {
             RouteInputs in = android(item("live", "Film UHD"));
             // For UHD the HEVC decoder decides. Nothing is said about AVC here, so the reason is
             // no-hw-decoder and not no-hw-video.
             in.hwHevc = false;
             return in;
         }, E::mpv, "no-hw-decoder"},
        {"auto: UHD without 4K HEVC", [] {
             RouteInputs in = android(item("live", "Film UHD"));
             // HEVC as such is not ruled out, just its 4K form, and that has its own reason.
             in.hwHevc4k = false;
             return in;
         }, E::mpv, "no-hw-uhd"},
        {"auto: HD VOD without AVC", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             in.hwAvc = false;
             return in;
         }, E::mpv, "no-hw-avc"},
        {"auto: weak low tier skips the hardware rules for UHD", [] {
             RouteInputs in = android(item("live", "Film UHD"));
             // On such a device the flaky mark and the missing HEVC decoder are both passed over,
             // though either would otherwise send the channel to mpv.
             in.lowTierWeak = true;
             in.learnedFlaky = true;
             in.hwHevc = false;
             return in;
         }, E::media3, "auto-live"},
        {"auto: low TV, hardware unknown", [] {
             RouteInputs in = android(item("live", "News HD"));
             // Opens media3 to HD channels on this kind of TV, but it needs AVC to be confirmed.
             // Not known is not enough here, unlike for films.
             in.lowTvHwLive = true;
             return in;
         }, E::mpv, "hw-unknown-scope"},
        {"auto: low TV with AVC", [] {
             RouteInputs in = android(item("live", "News HD"));
             in.lowTvHwLive = true;
             in.hwAvc = true;
             // Would lead to media3 as well. The reason shows that the low TV rule comes first.
             in.learnedPreferMedia3 = true;
             return in;
         }, E::media3, "lowtv-hw-live"},
        {"auto: prefers native after mpv wedges", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mkv"));
             in.learnedPreferMedia3 = true;
             return in;
         }, E::media3, "learned-prefer-media3"},
        {"auto: VOD", [] { return android(item("series", "Show", "http://h/e.m3u8", "ep_1")); }, E::media3, "auto-vod"},
        {"unknown preference counts as auto", [] {
             RouteInputs in = android(item("movie", "Film", "http://h/m.mp4"));
             in.vodPref = "exo";
             return in;
         }, E::media3, "auto-vod"},
    };
    // Comparing the whole route catches a row that gets the right engine through the wrong rule.
    // The trace names the row.
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineRoute r = LiveEnginePolicy::decideRoute(c.inputs());
        EXPECT_EQ(r, (EngineRoute{c.engine, c.why})) << r.toString().toStdString();
    }
}

TEST(LiveEnginePolicyTest, VodEligibilityTable)
{
    struct Case {
        bool explicitAsk;
        const char* id;
        const char* url;
        const char* type;
        const char* expected;
    };
    // The checks run from the type over the series id, the empty address and the scheme to the
    // container. explicitAsk matters for tier b: the .flv address is accepted when asked for and
    // refused in automatic mode. A query does not hide the extension, and the scheme may be in
    // capitals.
    const Case cases[] = {
        {true, "1", "http://h/a.mp4", "live", "mpv:not-vod"},
        {true, "1", "http://h/a.mp4", "series", "mpv:bare-series"},
        {true, "ep_1", "   ", "series", "mpv:empty-url"},
        {true, "1", "rtmp://h/a.mp4", "movie", "mpv:bad-scheme"},
        {true, "1", "HTTPS://h/a.mp4", "movie", "media3:ok-a"},
        {false, "1", "http://h/a.m3u8?x=1", "movie", "media3:ok-hls"},
        {false, "1", "http://h/a", "movie", "mpv:container-unknown"},
        {false, "1", "http://h/a.rmvb", "movie", "mpv:container-c"},
        {true, "1", "http://h/a.flv", "movie", "media3:ok-b-explicit"},
        {false, "1", "http://h/a.flv", "movie", "mpv:tier-b-auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Media3VodEligibility::check(c.explicitAsk, c.id, c.url, c.type).toString(), c.expected);
    }
}

TEST(LiveEnginePolicyTest, UhdTokensAndTheirFolding)
{
    struct Case {
        QString text;
        bool uhd;
    };
    // A token counts when no letter or digit follows it, so 4K at the end matches and 4KIDS does
    // not. Raised, lowered, full-width and small capital forms are folded to plain characters
    // first, since channel names often use them as decoration.
    const Case cases[] = {
        {"Ultra  HD Movies", true},
        {"sport uhd", true},
        {"4K", true},
        {"Movies (2160p)", true},
        {"3840x2160 test", true},
        {"4KIDS", false},     // a letter right after the token
        {"UHD1", false},      // a digit right after the token
        {"HD 1080", false},
        {"", false},
        {QString::fromUtf8("\u1D41\u1D34\u1D30 Sport"), true},      // modifier capitals
        {QString::fromUtf8("Kino \u2074\u1D37"), true},             // superscript four, modifier K
        {QString::fromUtf8("\uFF14\uFF2B Film"), true},             // full-width
        {QString::fromUtf8("\u1D1C\u029C\u1D05"), true},            // small capitals
        {QString::fromUtf8("\u2082\u2081\u2086\u2080p"), true},     // subscript digits
        {QString::fromUtf8("\U0001F600 4K"), true},                 // a surrogate pair is kept whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LiveEnginePolicy::isUhd(QString(), c.text), c.uhd);
    }
    // Either argument may carry the token. The loop above leaves the first one empty, so this
    // covers the other.
    EXPECT_TRUE(LiveEnginePolicy::isUhd("4K World", "News"));
    EXPECT_EQ(LiveEnginePolicy::normalizeSuperscripts("plain ascii"), "plain ascii");
    // The raised two is folded, while the accented letter and the character outside the basic
    // plane come back unchanged. The latter takes two UTF-16 units, which must not be split.
    EXPECT_EQ(LiveEnginePolicy::normalizeSuperscripts(QString::fromUtf8("\u00B2\u00E9\U0001F600")),
              QString::fromUtf8("2\u00E9\U0001F600"));
}

TEST(LiveEnginePolicyTest, RawTsMarkerTable)
{
    struct Case {
        const char* url;
        const char* marked;
    };
    // The marker is added with a question mark, or with an ampersand if there is already a query.
    // An address in capitals or of another type is left as it is.
    const Case cases[] = {
        {"http://h/live/1.ts", "http://h/live/1.ts?olv=ts"},
        {"http://h/live.php?id=1&ext=.ts", "http://h/live.php?id=1&ext=.ts&olv=ts"},
        {"http://h/live/1.TS", "http://h/live/1.TS"},
        {"http://h/live/1.m3u8", "http://h/live/1.m3u8"},
        {"http://h/live/1.ts?olv=ts", "http://h/live/1.ts?olv=ts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString marked = LiveEnginePolicy::withRawTsMarker(c.url);
        EXPECT_EQ(marked, c.marked);
        // Marking twice must change nothing, or the same channel would have several addresses.
        EXPECT_EQ(LiveEnginePolicy::withRawTsMarker(marked), marked);
        // Rows that came back unchanged are left out. One of them already has the marker, and
        // stripping it would not give c.url.
        if (marked != c.url) {
            EXPECT_EQ(LiveEnginePolicy::stripRawTsMarker(marked), c.url);
        }
    }
}

TEST(LiveEnginePolicyTest, SmallRules)
{
    EXPECT_EQ(LiveEnginePolicy::normalizePrefOr(QString(" MPV ")), "mpv");
    EXPECT_EQ(LiveEnginePolicy::normalizePrefOr(QString("Media3")), "media3");
    // An unknown word and a missing value both fall back to auto, so a stored preference that is
    // no longer understood does no harm to routing.
    EXPECT_EQ(LiveEnginePolicy::normalizePrefOr(QString("exo")), "auto");
    EXPECT_EQ(LiveEnginePolicy::normalizePrefOr(std::nullopt), "auto");
    // The id is the key when there is one, otherwise the address without its marker. Pins are
    // looked up by this key.
    EXPECT_EQ(LiveEnginePolicy::channelKey(item("live", "x", "http://h/1.ts?olv=ts", "")), "http://h/1.ts");
    EXPECT_EQ(LiveEnginePolicy::channelKey(item("live", "x", "http://h/1.ts?olv=ts", "77")), "77");
    // One strong sign in the list is enough. It must begin with build. or be no-hw-video, so the
    // same text further inside a word does not count.
    EXPECT_TRUE(LiveEnginePolicy::hasStrongEmulatorTell({"weak", "build.fingerprint"}));
    EXPECT_TRUE(LiveEnginePolicy::hasStrongEmulatorTell({"no-hw-video"}));
    EXPECT_FALSE(LiveEnginePolicy::hasStrongEmulatorTell({"goldfish", "xbuild."}));
    // Sets the flag outright rather than relying on its start value, because it is shared by the
    // whole process.
    LegacyPlayerPolicy::setStartupEmulator(false);
    EXPECT_TRUE(LegacyPlayerPolicy::lockedDownFor(true));
    EXPECT_FALSE(LegacyPlayerPolicy::lockedDownFor(false));
    LegacyPlayerPolicy::setStartupEmulator(true);
    // On an emulator the lockdown is lifted even where it would otherwise apply.
    EXPECT_FALSE(LegacyPlayerPolicy::lockedDownFor(true));
    LegacyPlayerPolicy::setStartupEmulator(false);
    // The engine and the reason joined by a colon, the form that the eligibility table compares
    // against.
    EXPECT_EQ((EngineRoute{LiveEngine::media3, "auto-live"}).toString(), "media3:auto-live");
}

} // namespace

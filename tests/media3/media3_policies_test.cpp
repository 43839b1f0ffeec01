/*
 * Pins the playback decisions for live and on-demand streams, mostly as tables of inputs and
 * expected answers. A failure first becomes a decision to retry after a delay or to give up. The
 * step in that decision selects the URL form of the next live attempt, and giving up can yield a
 * reason for handing over to the other player. That reason is then checked against the preference
 * and device flags, and it sets how long and where the outcome is remembered. The policies are
 * static calls that get their state as arguments, so steps and counts must be carried by the
 * caller.
 */
#include "media3/media3_exit_result.h"
#include "media3/media3_fallback_policy.h"
#include "media3/media3_vod_policies.h"

#include <gtest/gtest.h>

namespace {
using Cat = Media3ErrorCategory;

TEST(Media3RecoveryPolicyTest, RetriesAndGivesUpAsTheTableSays)
{
    struct Case {
        std::optional<Cat> category;
        std::optional<int> count;
        int failures;
        std::optional<int> status;
        Media3FailureKind kind;
        int step;
        Media3Decision expected;
    };
    using K = Media3FailureKind;
    // The step picks the delay: 0 gives 500 ms, 1 gives 1000, and 2 and 3 give 2000. The next step
    // stops at 3, and -1 behaves like 0. An http 403 ends the attempts, while 404, 429 and 500 are
    // tried again. The sixth failure gives up and the fifth does not. Delay and step are filled in
    // even when giving up, so callers have to look at the flag first.
    const Case cases[] = {
        {Cat::http, {}, 1, 403, K::nativeError, 0, {true, 500, 1, "not-retryable"}},
        {Cat::http, {}, 1, 404, K::nativeError, 0, {false, 500, 1, "native-error"}},
        {Cat::http, {}, 1, 429, K::nativeError, 1, {false, 1000, 2, "native-error"}},
        {Cat::http, {}, 1, 500, K::nativeError, 0, {false, 500, 1, "native-error"}},
        {Cat::http, {}, 1, {}, K::nativeError, 0, {false, 500, 1, "native-error"}},
        {Cat::decoderInit, {}, 1, {}, K::nativeError, 0, {false, 500, 1, "native-error"}},
        {Cat::decoderInit, 2, 1, {}, K::nativeError, 0, {true, 500, 1, "not-retryable"}},
        {Cat::unsupported, {}, 1, {}, K::nativeError, 0, {true, 500, 1, "not-retryable"}},
        {{}, {}, 6, {}, K::nativeError, 2, {true, 2000, 3, "max-failures"}},
        {Cat::network, {}, 5, {}, K::bufferStall, 3, {false, 2000, 3, "buffer-stall"}},
        {{}, {}, 1, 403, K::noFirstFrame, -1, {false, 500, 1, "no-first-frame"}},
    };
    for (const Case& c : cases) {
        const auto d = Media3RecoveryPolicy::decide(c.category, c.count, c.failures, c.status, c.kind, c.step);
        EXPECT_EQ(d, c.expected) << d.reason.toStdString() << " step " << d.step;
    }
}

TEST(Media3UrlPolicyTest, FlipsExtensionsAndWalksTheLadder)
{
    struct Flip {
        const char* url;
        std::optional<QString> flipped;
    };
    const Flip flips[] = {
        {"http://h/live/1.ts", "http://h/live/1.m3u8"},
        {"http://h/live/1.M3U8?token=a#f", "http://h/live/1.ts?token=a#f"},
        {"folder/name.ts", "folder/name.m3u8"},
        {".ts", std::nullopt},
        {"http://h/.ts", std::nullopt},
        {"http://h/live/1.mp4", std::nullopt},
        {"http://h.ts", std::nullopt},
    };
    for (const Flip& f : flips) {
        SCOPED_TRACE(f.url);
        EXPECT_EQ(Media3UrlPolicy::flipExtension(f.url), f.flipped);
    }
    // A query of type=hls or an hls path segment is enough, whatever the extension says.
    EXPECT_TRUE(Media3UrlPolicy::isHlsUrl("http://h/live/1.ts?type=hls"));
    EXPECT_TRUE(Media3UrlPolicy::isHlsUrl("http://h/hls/1"));
    EXPECT_FALSE(Media3UrlPolicy::isHlsUrl("http://h/live/1.ts"));

    // A ".ts" stream over the live controller's ladder.
    QStringList seen;
    bool toggle = false;
    for (int failure = 0; failure < 6; ++failure) {
        // The step stays at 3 from the fourth failure on; from there the toggle does the
        // alternating.
        const int step = std::min(failure, 3);
        if (failure > 3)
            toggle = !toggle;
        seen << Media3UrlPolicy::attemptFor(step, Media3UrlPreference::asGiven, toggle, "http://h/1.ts").url.section('.', -1);
    }
    // Steps 0 and 1 use the given URL, and 2 and 3 the flipped one. The fifth failure sets the
    // toggle, which brings back ts, and the sixth clears it, giving m3u8 again.
    EXPECT_EQ(seen, (QStringList{"ts", "ts", "m3u8", "m3u8", "ts", "m3u8"}));
    // The HLS preference leaves an m3u8 URL alone and flips a ts URL on the first attempt. The
    // media type follows the URL that results, not the one passed in.
    EXPECT_EQ(Media3UrlPolicy::attemptFor(0, Media3UrlPreference::preferHls, false, "http://h/1.m3u8"),
              (Media3Attempt{"http://h/1.m3u8", "hls"}));
    EXPECT_EQ(Media3UrlPolicy::attemptFor(0, Media3UrlPreference::preferHls, false, "http://h/1.ts"),
              (Media3Attempt{"http://h/1.m3u8", "hls"}));
    EXPECT_EQ(Media3UrlPolicy::attemptFor(0, Media3UrlPreference::asGiven, false, "http://h/1.ts"),
              (Media3Attempt{"http://h/1.ts", "progressive"}));
}

TEST(Media3FallbackPolicyTest, DenialsPinsScopesAndLedgerKeys)
{
    struct Deny {
        const char* reason;
        Media3FallbackContext ctx;
        std::optional<QString> expected;
    };
    // The context is filled by position, so a new field in the middle would shift the flags of
    // these rows. The preference is trimmed and its case ignored. A quality reason such as "drops"
    // needs the auto preference, whereas "decoding" is also allowed under media3.
    const Deny denies[] = {
        {"weird", {"auto"}, "unknown-reason"},
        {"drops", {"auto", false, false, false, false, true}, "already-fell-back"},
        {"drops", {"auto", false, false, true}, "mpv-wedged"},
        {"bridge", {"auto", true, true}, "low-tier-uhd"},
        {"sw-big", {"auto", false, false, false, false, false, true}, "lowtv-no-handoff"},
        {"bridge", {" mpv "}, "pref-mpv"},
        {"bridge", {"exo"}, "pref-unknown"},
        {"bridge", {"media3", false, false, false, true}, "pinned-media3"},
        {"drops", {"media3"}, "quality-needs-auto"},
        {"drops", {" AUTO "}, std::nullopt},
        {"decoding", {"media3"}, std::nullopt},
    };
    for (const Deny& d : denies) {
        SCOPED_TRACE(d.reason);
        EXPECT_EQ(Media3FallbackPolicy::denyReason(d.reason, d.ctx), d.expected);
        // Both calls must agree: allowed means exactly that no denial is named.
        EXPECT_EQ(Media3FallbackPolicy::allows(d.reason, d.ctx), !d.expected.has_value());
    }

    struct Learn {
        const char* reason;
        int days;
        Media3LearnScope scope;
    };
    using S = Media3LearnScope;
    // The scope says where a fallback is remembered and the days how long its pin lasts. The two
    // are independent: "bridge" has no days but still goes to the ledger, and "no-frame" has seven
    // days but stays with the stream.
    const Learn learns[] = {
        {"bridge", 0, S::ledger},        {"decoder-init", 30, S::stream}, {"decoding", 30, S::stream},
        {"unsupported", 30, S::stream},  {"parsing", 30, S::stream},      {"audio-init", 30, S::stream},
        {"audio-missing", 30, S::stream}, {"sw-big", 30, S::streamAndLedger}, {"drops", 14, S::streamAndLedger},
        {"no-frame", 7, S::stream},      {"max-failures", 0, S::none},    {"other", 0, S::none},
    };
    for (const Learn& l : learns) {
        SCOPED_TRACE(l.reason);
        EXPECT_EQ(Media3FallbackPolicy::pinTtlDays(l.reason), l.days);
        EXPECT_EQ(Media3FallbackPolicy::learnScopeOf(l.reason), l.scope);
    }
    // A newly added reason breaks this count, which is the cue to give it a row above.
    EXPECT_EQ(Media3FallbackReason::all().size(), 11);

    // For "sw-big" the key is built from the codec, and an unlisted or missing one shares "other".
    // For "drops" it is built from the content class, and an unknown class counts as live-hd. A
    // reason learned for the stream alone has no ledger key.
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("sw-big", QString("video/hevc"), "live-hd"), "swBig:video/hevc");
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("sw-big", QString("video/x-vnd.on2.vp9"), "live-hd"), "swBig:other");
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("sw-big", std::nullopt, "live-hd"), "swBig:other");
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("drops", std::nullopt, "vod-uhd"), "drops:vod-uhd");
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("drops", std::nullopt, "radio"), "drops:live-hd");
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("bridge", std::nullopt, ""), "bridge");
    EXPECT_EQ(Media3FallbackPolicy::ledgerKey("no-frame", std::nullopt, "live-hd"), std::nullopt);

    EXPECT_EQ(Media3FallbackReason::forTerminalCategory(QString("audio")), "audio-init");
    EXPECT_EQ(Media3FallbackReason::forTerminalCategory(QString("parsing")), "parsing");
    EXPECT_EQ(Media3FallbackReason::forTerminalCategory(std::nullopt), "max-failures");
    // The wire form is the hyphenated one; the enum's own spelling is not accepted.
    EXPECT_EQ(Media3ErrorCategoryWire::parse("decoder-init"), Cat::decoderInit);
    EXPECT_EQ(Media3ErrorCategoryWire::parse("decoderInit"), Cat::unknown);
}

TEST(Media3VodPoliciesTest, ContainerTiers)
{
    using T = Media3VodContainerTier;
    struct Case {
        const char* url;
        T tier;
    };
    // The extension is taken from the last path segment, so the dot in "a.b/file" does not count,
    // and a bare ".mp4" has no name before it. A query that asks for HLS outranks the extension:
    // a.ts is tier b by itself but hls with type=hls.
    const Case cases[] = {
        {"http://h/movie.MKV?token=1", T::a}, {"http://h/movie/noext", T::unknown}, {"http://h/a.b/file", T::unknown},
        {"http://h/x.mpeg4x12x", T::unknown}, {"http://h/clip.ts", T::b},          {"http://h/index.m3u8", T::hls},
        {"folder/name.mp4", T::a},            {"http://h/.mp4", T::unknown},        {"http://h/a.wmv", T::c},
        {"http://h/a.ts?type=hls", T::hls},   {"http://h/play?hls=1", T::hls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Media3VodContainerPolicy::tierOf(c.url), c.tier);
    }
    EXPECT_EQ(Media3VodContainerPolicy::tierOfExtension(" .M3U8 "), T::hls);
    EXPECT_EQ(Media3VodUrlPolicy::attemptFor("http://h/a.mp4").mediaType, "progressive");
}

TEST(Media3VodPoliciesTest, RangeResumeRecoveryAndHandover)
{
    using R = Media3VodRangeState;
    using S = Media3VodResumeStart;
    // The header text is trimmed and its case ignored, but the flag outranks it: a server that
    // claims bytes still counts as ignoring ranges.
    EXPECT_EQ(Media3VodRangePolicy::stateOf(QString(" Bytes ")), R::bytes);
    EXPECT_EQ(Media3VodRangePolicy::stateOf(QString("bytes"), true), R::ignored);
    EXPECT_EQ(Media3VodRangePolicy::stateOf(std::nullopt), R::unknown);
    // The status outranks the stored state: 206 starts at the position even when the state is
    // unknown, and 200 starts from zero even when it says bytes. Without a status, an absent
    // header means seeking once ready, unless the flag is set.
    EXPECT_EQ(Media3VodRangePolicy::resumeStart(std::nullopt, false, R::absent), S::seekAfterReady);
    EXPECT_EQ(Media3VodRangePolicy::resumeStart(std::nullopt, true, R::absent), S::atPosition);
    EXPECT_EQ(Media3VodRangePolicy::resumeStart(206, false, R::unknown), S::atPosition);
    EXPECT_EQ(Media3VodRangePolicy::resumeStart(std::nullopt, false, R::ignored), S::fromZero);
    EXPECT_EQ(Media3VodRangePolicy::resumeStart(200, false, R::bytes), S::fromZero);

    using K = Media3VodFailureKind;
    // Unlike the live policy, giving up here answers a zero delay and leaves the step as it was.
    // The limit is also lower: the third failure already ends the attempts.
    EXPECT_EQ(Media3VodRecoveryPolicy::decide(Cat::http, {}, 1, 403, K::nativeError, 0), (Media3Decision{true, 0, 0, "not-retryable"}));
    EXPECT_EQ(Media3VodRecoveryPolicy::decide(Cat::http, {}, 1, 404, K::nativeError, 0), (Media3Decision{false, 500, 1, "native-error"}));
    EXPECT_EQ(Media3VodRecoveryPolicy::decide(Cat::http, {}, 3, 503, K::nativeError, 2), (Media3Decision{true, 0, 2, "max-failures"}));
    EXPECT_EQ(Media3VodRecoveryPolicy::decide(Cat::decoderInit, 2, 1, {}, K::nativeError, 0).reason, "not-retryable");
    EXPECT_TRUE(Media3VodRecoveryPolicy::decide(Cat::unsupported, {}, 1, {}, K::nativeError, 0).giveUp);
    EXPECT_EQ(Media3VodRecoveryPolicy::decide({}, {}, 1, {}, K::bufferStall, 1), (Media3Decision{false, 1000, 2, "buffer-stall"}));
    // The wait for a first frame, in milliseconds, doubles when both flags are set.
    EXPECT_EQ(Media3VodRecoveryPolicy::noFirstFrame(true, true), 60000);
    EXPECT_EQ(Media3VodRecoveryPolicy::noFirstFrame(false, false), 30000);

    // A refused http request gives no reason to hand over, but running out of attempts does. The
    // last check shows that a category alone is not enough: while a retry is still planned there
    // is no reason either.
    EXPECT_EQ(Media3VodHandoffPolicy::reasonFor(Cat::http, {true, 0, 0, "not-retryable"}), std::nullopt);
    EXPECT_EQ(Media3VodHandoffPolicy::reasonFor(Cat::timeout, {true, 0, 2, "max-failures"}), "max-failures");
    EXPECT_EQ(Media3VodHandoffPolicy::reasonFor(Cat::audio, {true, 0, 0, "not-retryable"}), "audio-init");
    EXPECT_EQ(Media3VodHandoffPolicy::reasonFor(Cat::audio, {false, 500, 1, "native-error"}), std::nullopt);
}

TEST(Media3ExitResultTest, DerivedFlags)
{
    Media3ExitResult standard;
    standard.reason = "standard";
    standard.useStandard = true;
    EXPECT_TRUE(standard.openedStandard());
    EXPECT_FALSE(standard.fellBack());
    // The reason alone makes this count as opened in the standard player; useStandard is left at
    // its default.
    Media3ExitResult fallback;
    fallback.reason = "fallback";
    EXPECT_TRUE(fallback.fellBack());
    EXPECT_TRUE(fallback.openedStandard());
    for (const char* r : {"back", "relock"}) {
        Media3ExitResult e;
        e.reason = r;
        EXPECT_FALSE(e.openedStandard()) << r;
    }
    // Unset is a third state, so an exit that learned nothing about UHD differs from one that
    // ruled it out.
    EXPECT_FALSE(Media3ExitResult().uhd.has_value());
}
} // namespace

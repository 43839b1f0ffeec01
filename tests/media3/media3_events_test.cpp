/*
 * Feeds hand-built maps to the event parser and checks which ones it accepts and how it reads
 * their fields. A map without a known type, or a state event without a valid state, yields no
 * event; a bad field elsewhere falls back to a default and the event survives. Numbers, flags and
 * texts are each read strictly by type, with no conversion from text. The later tests cover the
 * track lists and the cleaners that limit names and MIME types.
 */
#include "media3/media3_events.h"

#include "channels/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds an event map with session 4 and open 2 unless the caller gives these ids. The type
// argument wins over a type inside the fields.
QVariantMap ev(const QString& type, QVariantMap fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    if (!fields.contains(QStringLiteral("sessionId")))
        fields.insert(QStringLiteral("sessionId"), 4);
    if (!fields.contains(QStringLiteral("openId")))
        fields.insert(QStringLiteral("openId"), 2);
    return fields;
}

// Non-finite values stand for numbers that have the right type but no usable value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(Media3Events, RejectsWhatIsNotAnEventMap)
{
    EXPECT_FALSE(parseMedia3Event(QVariant()));
    EXPECT_FALSE(parseMedia3Event(QStringLiteral("hello")));
    // A valid event inside a list is still refused; the parser does not unwrap it.
    EXPECT_FALSE(parseMedia3Event(QVariantList{ev(QStringLiteral("hello"))}));
    QVariantMap numericType{{QStringLiteral("type"), 3}};
    EXPECT_FALSE(parseMedia3Event(numericType));
    EXPECT_FALSE(parseMedia3Event(QVariantMap{{QStringLiteral("sessionId"), 1}}));
    // Type names are case-sensitive, so "Hello" is not "hello".
    EXPECT_FALSE(parseMedia3Event(ev(QStringLiteral("Hello"))));
    // This type belongs to the VOD stream, and the live parser leaves it alone.
    EXPECT_FALSE(parseMedia3Event(ev(QStringLiteral("vodProgress"))));
    // "state" with a text that is no play state drops the whole event.
    EXPECT_FALSE(parseMedia3Event(ev(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("paused")}})));
    // A missing state is treated like an invalid one: there is no default play state to fall back
    // on.
    EXPECT_FALSE(parseMedia3Event(ev(QStringLiteral("state"))));
}

TEST(Media3Events, SessionAndOpenIdsFollowTheIntegerRule)
{
    // Fractions are cut toward zero, so 12.9 gives 12 and -3.7 gives -3. Text, booleans, null, NaN
    // and infinity give 0, even for the text "12".
    struct Case {
        QVariant sid;
        int expected;
    } cases[] = {
        {12, 12}, {12.9, 12}, {-3.7, -3}, {QStringLiteral("12"), 0}, {kNaN, 0}, {kInf, 0}, {true, 0}, {QVariant(), 0},
        {qint64(7), 7},
    };
    for (const auto& c : cases) {
        QVariantMap m = ev(QStringLiteral("hello"));
        m.insert(QStringLiteral("sessionId"), c.sid);
        // The same value goes into both ids, so each case checks the rule twice.
        m.insert(QStringLiteral("openId"), c.sid);
        const auto e = parseMedia3Event(m);
        // A bad id does not reject the event, it only reads as 0.
        ASSERT_TRUE(e) << c.sid.toString().toStdString();
        EXPECT_EQ(e->sessionId, c.expected) << c.sid.toString().toStdString();
        EXPECT_EQ(e->openId, c.expected);
    }
    // An ordered map (what the channel decodes when keys repeat) reads the same.
    EncodableMap ordered;
    ordered.insert(QStringLiteral("type"), QStringLiteral("hostStopped"));
    ordered.insert(QStringLiteral("sessionId"), 9);
    // An integer key must not upset the reading of the text keys around it.
    ordered.insert(1, QStringLiteral("non-text key"));
    const auto e = parseMedia3Event(QVariant::fromValue(ordered));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->is<Media3HostStopped>());
    EXPECT_EQ(e->sessionId, 9);
    // The map above has no openId at all, which reads as 0 as well.
    EXPECT_EQ(e->openId, 0);
}

TEST(Media3Events, EveryTypeWithGoodMissingAndWrongTypedFields)
{
    // Good fields.
    {
        auto e = parseMedia3Event(ev(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("isPlaying"), true}, {QStringLiteral("playWhenReady"), true}}));
        ASSERT_TRUE(e);
        // The playWhenReady field sent above has no counterpart in the parsed state and is passed
        // over.
        EXPECT_EQ(*e->as<Media3StateEvent>(), (Media3StateEvent{Media3PlayState::ready, true}));
        e = parseMedia3Event(ev(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 812}}));
        EXPECT_EQ(e->as<Media3FirstFrame>()->sinceOpenMs, 812);
        e = parseMedia3Event(ev(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}, {QStringLiteral("par"), 1.5}, {QStringLiteral("rotation"), -90}}));
        // The rotation is kept with its sign and is not turned into 270.
        EXPECT_EQ(*e->as<Media3VideoSize>(), (Media3VideoSize{1920, 1080, 1.5, -90}));
        e = parseMedia3Event(ev(QStringLiteral("decoder"), {{QStringLiteral("kind"), QStringLiteral("audio")}, {QStringLiteral("name"), QStringLiteral("c2.android.aac.decoder")}, {QStringLiteral("hardware"), true}, {QStringLiteral("initMs"), 12}}));
        EXPECT_EQ(*e->as<Media3DecoderEvent>(), (Media3DecoderEvent{QStringLiteral("audio"), QStringLiteral("c2.android.aac.decoder"), true}));
        e = parseMedia3Event(ev(QStringLiteral("error"), {{QStringLiteral("code"), 2004}, {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_BAD_HTTP_STATUS")}, {QStringLiteral("category"), QStringLiteral("http")}, {QStringLiteral("httpStatus"), 404.0}, {QStringLiteral("message"), QStringLiteral("x")}}));
        // A status sent as 404.0 becomes the integer 404, and the message field is not carried
        // into the event.
        EXPECT_EQ(*e->as<Media3ErrorEvent>(), (Media3ErrorEvent{2004, QStringLiteral("ERROR_CODE_IO_BAD_HTTP_STATUS"), Media3ErrorCategory::http, 404}));
        e = parseMedia3Event(ev(QStringLiteral("teardown"), {{QStringLiteral("ms"), 40}, {QStringLiteral("timedOut"), true}, {QStringLiteral("phase"), QStringLiteral("release done")}}));
        // The phase goes through the text cleaner, which turns its blank into an underscore.
        EXPECT_EQ(*e->as<Media3Teardown>(), (Media3Teardown{40, true, QStringLiteral("release_done")}));
        // For these types it is enough that the parser accepts them; no fields of theirs are
        // checked here.
        for (const char* t : {"hello", "opening", "dropped", "hostStopped"})
            EXPECT_TRUE(parseMedia3Event(ev(QString::fromLatin1(t)))) << t;
    }
    // Missing fields take their defaults.
    {
        auto e = parseMedia3Event(ev(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("ended")}}));
        EXPECT_EQ(*e->as<Media3StateEvent>(), (Media3StateEvent{Media3PlayState::ended, false}));
        EXPECT_EQ(parseMedia3Event(ev(QStringLiteral("firstFrame")))->as<Media3FirstFrame>()->sinceOpenMs, 0);
        EXPECT_EQ(*parseMedia3Event(ev(QStringLiteral("videoSize")))->as<Media3VideoSize>(), (Media3VideoSize{0, 0, 1.0, 0}));
        EXPECT_EQ(*parseMedia3Event(ev(QStringLiteral("decoder")))->as<Media3DecoderEvent>(), (Media3DecoderEvent{QStringLiteral("video"), QString(), false}));
        // A missing HTTP status is no value instead of 0, so "no status" remains distinct from a
        // number.
        EXPECT_EQ(*parseMedia3Event(ev(QStringLiteral("error")))->as<Media3ErrorEvent>(), (Media3ErrorEvent{0, QString(), Media3ErrorCategory::unknown, std::nullopt}));
        EXPECT_EQ(*parseMedia3Event(ev(QStringLiteral("teardown")))->as<Media3Teardown>(), (Media3Teardown{0, false, QString()}));
        const auto stats = *parseMedia3Event(ev(QStringLiteral("stats")))->as<Media3Stats>();
        EXPECT_EQ(stats.renderedTotal, -1) << "an unknown rendered total is -1, not 0";
        // Comparing with a default-constructed object ties the parser's defaults to those of the
        // struct for all compared fields.
        EXPECT_EQ(stats, Media3Stats{});
        const auto tracks = *parseMedia3Event(ev(QStringLiteral("tracks")))->as<Media3TracksEvent>();
        EXPECT_TRUE(tracks.video.isEmpty());
        EXPECT_TRUE(tracks.audio.isEmpty());
    }
    // Wrong types read as defaults or no value.
    {
        auto e = parseMedia3Event(ev(QStringLiteral("state"), {{QStringLiteral("state"), QStringLiteral("buffering")}, {QStringLiteral("isPlaying"), QStringLiteral("yes")}}));
        EXPECT_FALSE(e->as<Media3StateEvent>()->isPlaying);
        e = parseMedia3Event(ev(QStringLiteral("videoSize"), {{QStringLiteral("width"), QStringLiteral("1920")}, {QStringLiteral("height"), 720.9}, {QStringLiteral("par"), kNaN}}));
        // A width sent as text gives 0, the height 720.9 is cut to 720, and a NaN ratio falls back
        // to 1.0.
        EXPECT_EQ(*e->as<Media3VideoSize>(), (Media3VideoSize{0, 720, 1.0, 0}));
        // A finite zero or negative ratio stands as it is (the controller treats it).
        EXPECT_EQ(parseMedia3Event(ev(QStringLiteral("videoSize"), {{QStringLiteral("par"), -2}}))->as<Media3VideoSize>()->par, -2.0);
        EXPECT_EQ(parseMedia3Event(ev(QStringLiteral("videoSize"), {{QStringLiteral("par"), 0.0}}))->as<Media3VideoSize>()->par, 0.0);
        // Infinity is not finite, so unlike -2 and 0.0 it is replaced by 1.0.
        EXPECT_EQ(parseMedia3Event(ev(QStringLiteral("videoSize"), {{QStringLiteral("par"), kInf}}))->as<Media3VideoSize>()->par, 1.0);
        e = parseMedia3Event(ev(QStringLiteral("decoder"), {{QStringLiteral("kind"), QStringLiteral("Audio")}, {QStringLiteral("name"), 5}, {QStringLiteral("hardware"), 1}}));
        // "Audio" with a capital is not recognised and falls back to video; a numeric name gives
        // an empty one, and hardware = 1 is not true.
        EXPECT_EQ(*e->as<Media3DecoderEvent>(), (Media3DecoderEvent{QStringLiteral("video"), QString(), false}));
        e = parseMedia3Event(ev(QStringLiteral("error"), {{QStringLiteral("httpStatus"), QStringLiteral("404")}, {QStringLiteral("category"), QStringLiteral("decoderInit")}, {QStringLiteral("code"), kInf}}));
        EXPECT_EQ(e->as<Media3ErrorEvent>()->httpStatus, std::nullopt);
        EXPECT_EQ(e->as<Media3ErrorEvent>()->category, Media3ErrorCategory::unknown);
        EXPECT_EQ(e->as<Media3ErrorEvent>()->code, 0);
        // The wire spelling has a hyphen. The enumerator's own spelling, "decoderInit", gave
        // unknown just above.
        EXPECT_EQ(parseMedia3Event(ev(QStringLiteral("error"), {{QStringLiteral("category"), QStringLiteral("decoder-init")}}))->as<Media3ErrorEvent>()->category,
                  Media3ErrorCategory::decoderInit);
        e = parseMedia3Event(ev(QStringLiteral("stats"), {{QStringLiteral("renderedTotal"), QStringLiteral("10")}, {QStringLiteral("tMs"), 1500.75}, {QStringLiteral("positionMs"), qint64(5'000'000'000LL)}}));
        EXPECT_EQ(e->as<Media3Stats>()->renderedTotal, -1);
        EXPECT_EQ(e->as<Media3Stats>()->tMs, 1500);
        // Five billion does not fit in 32 bits, so the position has to stay 64 bits wide on its
        // whole way through the parser.
        EXPECT_EQ(e->as<Media3Stats>()->positionMs, 5'000'000'000LL);
        e = parseMedia3Event(ev(QStringLiteral("tracks"), {{QStringLiteral("video"), QStringLiteral("1080p")}, {QStringLiteral("audio"), QVariantList{QStringLiteral("x"), 3, QVariantMap{{QStringLiteral("selected"), true}}}}}));
        EXPECT_TRUE(e->as<Media3TracksEvent>()->video.isEmpty());
        ASSERT_EQ(e->as<Media3TracksEvent>()->audio.size(), 1) << "elements that are not maps are skipped";
        // The one map in the list sets only selected, so the other flag takes its default of
        // false.
        EXPECT_EQ(e->as<Media3TracksEvent>()->audio[0], (Media3AudioTrack{true, false}));
    }
}

TEST(Media3Events, TracksKeepTheirFieldsAndTellMissingAudio)
{
    const QVariantMap v{{QStringLiteral("width"), 3840}, {QStringLiteral("height"), 2160}, {QStringLiteral("frameRate"), 50},
                        {QStringLiteral("mime"), QStringLiteral("video/hevc; profile=main 10")}, {QStringLiteral("selected"), true},
                        {QStringLiteral("bitrate"), 18000000}, {QStringLiteral("codecs"), QStringLiteral("hvc1.2.4.L153")}};
    const auto e = parseMedia3Event(ev(QStringLiteral("tracks"), {{QStringLiteral("video"), QVariantList{v}}}));
    ASSERT_TRUE(e);
    // The slash stays, while the semicolon, the equals sign and both blanks each become an
    // underscore; "; " therefore leaves two in a row. The integer frame rate 50 is read as 50.0,
    // and the bitrate and codecs fields are not kept.
    EXPECT_EQ(e->as<Media3TracksEvent>()->video[0], (Media3VideoTrack{3840, 2160, 50.0, QStringLiteral("video/hevc__profile_main_10"), true}));

    // Audio is missing when the list has tracks but none is selected, or none is supported. The
    // two questions are asked of the whole list, so in the last case one track may answer the
    // first and another the second.
    struct Case {
        QList<Media3AudioTrack> audio;
        bool missing;
    } cases[] = {
        {{}, false},                          // no audio list: nothing is missing
        {{{true, true}}, false},
        {{{false, true}, {false, true}}, true}, // none selected
        {{{true, false}}, true},                // none supported
        {{{true, false}, {false, true}}, false},
    };
    for (const auto& c : cases) {
        Media3TracksEvent t;
        t.audio = c.audio;
        EXPECT_EQ(t.audioMissing(), c.missing) << c.audio.size();
    }
}

TEST(Media3Events, CleanersKeepTheirCharactersAndLimits)
{
    EXPECT_EQ(media3Token(QString(), 10), QString());
    // Slash and blank are replaced here, while dot, angle brackets, colon, plus, hyphen and
    // underscore stay.
    EXPECT_EQ(media3Token(QStringLiteral("OMX.qcom/video decoder<a>:+-_."), 64), QStringLiteral("OMX.qcom_video_decoder<a>:+-_."));
    // Each refused character gives exactly one underscore, so the length does not change.
    EXPECT_EQ(media3Token(QStringLiteral("é\n"), 64), QStringLiteral("__"));
    // A 60-character decoder name is cut to 48, blanks and slashes become "_".
    const QString longName = QStringLiteral("c2 exynos/hevc ") + QString(45, QLatin1Char('x'));
    const auto e = parseMedia3Event(ev(QStringLiteral("decoder"), {{QStringLiteral("name"), longName}}));
    // The prefix is 15 characters long, which leaves room for 33 of the 45 x characters within the
    // limit of 48.
    EXPECT_EQ(e->as<Media3DecoderEvent>()->name, (QStringLiteral("c2_exynos_hevc_") + QString(33, QLatin1Char('x'))));
    // The MIME cleaner differs from the token cleaner: it keeps the slash and replaces the colon.
    EXPECT_EQ(media3Mime(QStringLiteral("audio/mp4a-latm:x")), QStringLiteral("audio/mp4a-latm_x"));
    // MIME types are cut at 40 characters.
    EXPECT_EQ(media3Mime(QString(50, QLatin1Char('a'))).size(), 40);
    // Error code names are cut at 64.
    const auto err = parseMedia3Event(ev(QStringLiteral("error"), {{QStringLiteral("codeName"), QString(70, QLatin1Char('E'))}}));
    EXPECT_EQ(err->as<Media3ErrorEvent>()->codeName.size(), 64);
}

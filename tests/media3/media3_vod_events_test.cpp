/*
 * Feeds hand-built event maps to the VOD parser and compares the typed results, then checks the
 * pieces around it: text clean-up, error codes, the snapshot value and the bridge. Most tests go
 * through two helpers: one completes a raw map with a type and ids, the other parses it and hands
 * back the typed body. The pure tests share no state, so each can run alone and in any order. The
 * last test is different: a fake engine sends maps through an in-process messenger under virtual
 * time, and the order in which the bridge's signals arrive is what counts.
 */
#include "media3/media3_vod_events.h"

#include "media3/media3_bridge.h"

#include "channels/binary_messenger.h"
#include "support/fake_media3_engine.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <limits>

using olvotest::FakeMedia3Engine;
using olvotest::VirtualTime;

namespace {

// Builds a raw event map. The type argument overwrites a "type" already in the fields, while
// sessionId and openId fall back to 4 and 2 only where the caller gave none, so a test can set its
// own ids. The map is taken by value; the caller's copy stays as it was.
QVariantMap ev(const QString& type, QVariantMap fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    if (!fields.contains(QStringLiteral("sessionId")))
        fields.insert(QStringLiteral("sessionId"), 4);
    if (!fields.contains(QStringLiteral("openId")))
        fields.insert(QStringLiteral("openId"), 2);
    return fields;
}

// Parses a map that must yield a body of type T. If it doesn't, the failure is recorded without
// ending the test and a default T is returned, so the comparison at the call site still runs. T
// must therefore be default constructible.
template <typename T>
T body(const QVariantMap& raw)
{
    const auto e = parseMedia3VodEvent(raw);
    EXPECT_TRUE(e) << raw.value(QStringLiteral("type")).toString().toStdString();
    if (!e || !e->as<T>()) {
        // The fatal ASSERT macros return without a value and can't be used in a function that
        // returns T, hence the recorded failure and the explicit return.
        ADD_FAILURE() << "not the expected kind";
        return T{};
    }
    // Copied out, because the parsed event is a local and ends with this call.
    return *e->as<T>();
}

// Turns a UTF-16 literal into a QString. The length isn't passed, so reading stops at the first
// zero unit and a text with an embedded U+0000 would be cut there.
QString s(const char16_t* text) { return QString::fromUtf16(text); }

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Makes one entry for a track list; the video and text lists use it as well. Group and index are
// QVariants so that a case can pass a wrong type, such as the text "0".
QVariantMap audioEntry(QVariant group, QVariant index, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("group"), group);
    extra.insert(QStringLiteral("index"), index);
    return extra;
}

} // namespace

// Looks only at whether an event comes out, not at its fields. A position needs a real number and
// one of the known lower-case states; NaN and the text "1500" count as no number. The bare kinds
// at the end of the table need nothing beyond their type.
TEST(Media3VodEvents, KindsThatNeedAFieldYieldNothingWithoutIt)
{
    const QString pos = QStringLiteral("positionMs");
    const QString state = QStringLiteral("state");
    struct Case {
        const char* what;
        // A plain QVariant, not a map, so that the first case can hand the parser something that
        // isn't a map at all.
        QVariant raw;
        bool produced;
    } cases[] = {
        {"not a map", QStringLiteral("position"), false},
        {"no text type", QVariantMap{{QStringLiteral("type"), 7}}, false},
        {"unknown type", ev(QStringLiteral("vodProgress")), false},
        {"live-only type", ev(QStringLiteral("firstFrame")), false},
        {"position ready", ev(QStringLiteral("position"), {{pos, 1500}, {state, QStringLiteral("ready")}}), true},
        {"position ended", ev(QStringLiteral("position"), {{pos, 1500}, {state, QStringLiteral("ended")}}), true},
        {"position paused", ev(QStringLiteral("position"), {{pos, 1500}, {state, QStringLiteral("paused")}}), false},
        {"position no state", ev(QStringLiteral("position"), {{pos, 1500}}), false},
        {"position Ready", ev(QStringLiteral("position"), {{pos, 1500}, {state, QStringLiteral("Ready")}}), false},
        {"position as text", ev(QStringLiteral("position"), {{pos, QStringLiteral("1500")}, {state, QStringLiteral("ready")}}), false},
        {"position NaN", ev(QStringLiteral("position"), {{pos, kNaN}, {state, QStringLiteral("ready")}}), false},
        {"seek start", ev(QStringLiteral("seek"), {{QStringLiteral("phase"), QStringLiteral("start")}}), false},
        {"seek done", ev(QStringLiteral("seek"), {{QStringLiteral("phase"), QStringLiteral("done")}}), true},
        {"speed number", ev(QStringLiteral("speed"), {{QStringLiteral("speed"), 1}}), true},
        {"speed NaN", ev(QStringLiteral("speed"), {{QStringLiteral("speed"), kNaN}}), false},
        {"speed text", ev(QStringLiteral("speed"), {{QStringLiteral("speed"), QStringLiteral("1.0")}}), false},
        {"state with reason", ev(QStringLiteral("state"), {{QStringLiteral("pwReason"), 1}}), true},
        {"state without reason", ev(QStringLiteral("state"), {{state, QStringLiteral("ready")}}), false},
        {"error with position", ev(QStringLiteral("error"), {{pos, 0}}), true},
        {"error position text", ev(QStringLiteral("error"), {{pos, QStringLiteral("1500")}}), false},
        {"tracks with rev", ev(QStringLiteral("tracks"), {{QStringLiteral("rev"), 3}}), true},
        {"tracks without rev", ev(QStringLiteral("tracks")), false},
        {"cues text", ev(QStringLiteral("cues"), {{QStringLiteral("text"), QString()}}), true},
        {"cues not text", ev(QStringLiteral("cues"), {{QStringLiteral("text"), 5}}), false},
        {"timeline bare", ev(QStringLiteral("timeline")), true},
        {"completed bare", ev(QStringLiteral("completed")), true},
        {"source bare", ev(QStringLiteral("source")), true},
        {"rangeIgnored bare", ev(QStringLiteral("rangeIgnored")), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMedia3VodEvent(c.raw).has_value(), c.produced) << c.what;

    // An ordered map from the channel reads like a plain one; the ids follow
    // the integer rule.
    EncodableMap ordered;
    ordered.insert(QStringLiteral("type"), QStringLiteral("completed"));
    // A fraction is cut, not rounded: 9.8 reads as 9.
    ordered.insert(QStringLiteral("sessionId"), 9.8);
    // Text is not converted even when it holds digits, so "3" reads as 0. A bad id does not reject
    // the event.
    ordered.insert(QStringLiteral("openId"), QStringLiteral("3"));
    // Wrapped with fromValue, the variant holds an EncodableMap and not a QVariantMap, so this
    // covers a second input type of the parser.
    const auto e = parseMedia3VodEvent(QVariant::fromValue(ordered));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->is<Media3VodCompleted>());
    EXPECT_EQ(e->sessionId, 9);
    EXPECT_EQ(e->openId, 0);
}

TEST(Media3VodEvents, FieldsFollowTheValueRules)
{
    // Negative values have two outcomes. Position and buffered amount are raised to 0, while a
    // negative duration becomes -1, the same value that a duration of the wrong type gives in the
    // timeline case below.
    const auto position = body<Media3VodPosition>(ev(QStringLiteral("position"), {
        {QStringLiteral("positionMs"), -500}, {QStringLiteral("state"), QStringLiteral("buffering")},
        {QStringLiteral("durationMs"), -7}, {QStringLiteral("bufferedMs"), -1}, {QStringLiteral("seekable"), 1},
        {QStringLiteral("playWhenReady"), true}}));
    EXPECT_EQ(position, (Media3VodPosition{0, -1, 0, /*seekable: only a real true*/ false, true}));
    // Fractions are cut (1500.9 gives 1500), the text "9" gives a buffered amount of 0, and the
    // absent playWhenReady reads as false.
    const auto fractional = body<Media3VodPosition>(ev(QStringLiteral("position"), {
        {QStringLiteral("positionMs"), 1500.9}, {QStringLiteral("state"), QStringLiteral("idle")},
        {QStringLiteral("durationMs"), 7200000.5}, {QStringLiteral("bufferedMs"), QStringLiteral("9")},
        {QStringLiteral("seekable"), true}}));
    EXPECT_EQ(fractional, (Media3VodPosition{1500, 7200000, 0, true, false}));

    EXPECT_EQ(body<Media3VodTimeline>(ev(QStringLiteral("timeline"), {{QStringLiteral("durationMs"), QStringLiteral("60000")}})),
              (Media3VodTimeline{-1, false}));
    EXPECT_EQ(body<Media3VodTimeline>(ev(QStringLiteral("timeline"), {{QStringLiteral("durationMs"), 60000}, {QStringLiteral("seekable"), true}})),
              (Media3VodTimeline{60000, true}));

    const QString done = QStringLiteral("done");
    // A null reason falls back to the word "seek", so the field is not left empty.
    EXPECT_EQ(body<Media3VodSeekDone>(ev(QStringLiteral("seek"), {{QStringLiteral("phase"), done}, {QStringLiteral("toMs"), 30000.7},
                                                                   {QStringLiteral("reason"), QString()}})),
              (Media3VodSeekDone{30000, QStringLiteral("seek")}));
    // The target keeps its sign: -5 stays -5, although a position of -500 becomes 0. The reason
    // comes out as its first 12 characters with the space turned into an underscore.
    EXPECT_EQ(body<Media3VodSeekDone>(ev(QStringLiteral("seek"), {{QStringLiteral("phase"), done}, {QStringLiteral("toMs"), -5},
                                                                   {QStringLiteral("reason"), QStringLiteral("resume point/long")}})),
              (Media3VodSeekDone{-5, QStringLiteral("resume_point")}));

    // Only the exact lower-case words are kept at this step.
    struct Ranges {
        QVariant wire;
        QString read;
    } ranges[] = {
        {QStringLiteral("bytes"), QStringLiteral("bytes")}, {QStringLiteral("none"), QStringLiteral("none")},
        {QStringLiteral("absent"), QStringLiteral("absent")}, {QStringLiteral("Bytes"), QString()},
        {QStringLiteral(" bytes"), QString()}, {1, QString()}, {QVariant(), QString()},
    };
    // Unrecognised words and wrong types don't reject the event; they leave acceptRanges empty, so
    // a reader has to handle the empty value beside the three words.
    for (const auto& r : ranges) {
        const auto source = body<Media3VodSource>(ev(QStringLiteral("source"), {{QStringLiteral("acceptRanges"), r.wire}}));
        EXPECT_EQ(source.acceptRanges, r.read) << r.wire.toString().toStdString();
    }
    // Length and redirects differ when negative: -3 gives the length -1, but -2 redirects give 0.
    // In the content type each character outside the accepted set becomes its own underscore, so
    // the semicolon and space give two in a row, as do the equals sign and the quote.
    const auto source = body<Media3VodSource>(ev(QStringLiteral("source"), {
        {QStringLiteral("contentLength"), -3}, {QStringLiteral("status"), 206}, {QStringLiteral("redirects"), -2},
        {QStringLiteral("contentType"), QStringLiteral("video/x-matroska; charset=\"x\"")}}));
    EXPECT_EQ(source, (Media3VodSource{QString(), -1, 206, 0, QStringLiteral("video/x-matroska__charset__x_")}));
    // An absent length reads the same as a negative one, so 0 remains free to mean a body that is
    // really empty.
    EXPECT_EQ(body<Media3VodSource>(ev(QStringLiteral("source"))).contentLength, -1);

    EXPECT_EQ(body<Media3VodRangeIgnored>(ev(QStringLiteral("rangeIgnored"), {{QStringLiteral("positionBytes"), -10}, {QStringLiteral("status"), 200}})),
              (Media3VodRangeIgnored{0, 200}));

    // The space in the detail becomes an underscore, but dots and the colon survive. The class
    // name thus stays intact, which rangeGuard() relies on when it looks at the cleaned text
    // together with code 2008.
    const auto error = body<Media3VodErrorExtra>(ev(QStringLiteral("error"), {
        {QStringLiteral("positionMs"), -1}, {QStringLiteral("code"), 2008},
        {QStringLiteral("detail"), QStringLiteral("io.native.RangeGuardException: range ignored")}}));
    EXPECT_EQ(error, (Media3VodErrorExtra{0, 2008, QStringLiteral("io.native.RangeGuardException:_range_ignored")}));
    EXPECT_TRUE(error.rangeGuard());
    // Detail is cut at 120 characters, and a missing code reads as 0 instead of dropping the
    // event; positionMs is the field this kind can't do without.
    const auto longDetail = body<Media3VodErrorExtra>(ev(QStringLiteral("error"), {
        {QStringLiteral("positionMs"), 10}, {QStringLiteral("detail"), QString(200, QLatin1Char('d'))}}));
    EXPECT_EQ(longDetail.detail.size(), 120);
    EXPECT_EQ(longDetail.code, 0);
}

TEST(Media3VodEvents, TrackListsKeepTheFirst24ValidEntries)
{
    // The first four entries are invalid in different ways and the next 30 are valid, so positions
    // 4 to 33 of the raw list carry index 0 to 29. Keeping 24 valid ones must end at index 23; had
    // the invalid ones used up places, the last would be index 19.
    QVariantList audio;
    audio.append(audioEntry(0, -1, {{QStringLiteral("selected"), true}})); // skipped, does not count
    audio.append(QStringLiteral("not a map"));
    audio.append(audioEntry(QStringLiteral("0"), 0)); // group not a number
    audio.append(QVariantMap{{QStringLiteral("index"), 0}}); // no group
    for (int i = 0; i < 30; ++i)
        audio.append(audioEntry(1.9, i));
    // Raw position 5 is the second valid entry, so it must arrive as audio[1]. It is also the only
    // selected one that survives, as the selected entry at the front has index -1.
    audio[5] = audioEntry(2, 3, {
        {QStringLiteral("id"), s(u"  1/\u200Faudio\u2028 main ")}, {QStringLiteral("selected"), true},
        {QStringLiteral("supported"), true}, {QStringLiteral("mime"), QStringLiteral("audio/mp4a-latm")},
        {QStringLiteral("language"), QStringLiteral("en-US x")}, {QStringLiteral("label"), QString(60, QLatin1Char('L'))},
        {QStringLiteral("channels"), -6}, {QStringLiteral("default"), true}, {QStringLiteral("sampleRate"), 48000}});

    // In the second entry the negative height and frame rate become 0. The two hwCapable values
    // show a three-way field: false is a known answer, while the number 1 gives no value at all.
    QVariantList video{
        QVariantMap{{QStringLiteral("width"), 1920}}, // no group/index: skipped
        audioEntry(0, 0, {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), -1}, {QStringLiteral("frameRate"), -25.0},
                          {QStringLiteral("hwCapable"), false}, {QStringLiteral("mime"), QStringLiteral("video/avc")}}),
        audioEntry(0, 1, {{QStringLiteral("frameRate"), 23.976}, {QStringLiteral("selected"), true}, {QStringLiteral("hwCapable"), 1}}),
    };
    QVariantList text{
        audioEntry(3, 0, {{QStringLiteral("label"), QStringLiteral("English SDH  ")}, {QStringLiteral("forced"), true}}),
        audioEntry(3, 1, {{QStringLiteral("bitmap"), true}, {QStringLiteral("selected"), true}, {QStringLiteral("language"), QStringLiteral("ar")}}),
    };
    // The revision follows the integer rule, 7.2 giving 7. A flag must be a real boolean, so the
    // text "true" leaves audioExceeds false.
    const auto e = parseMedia3VodEvent(ev(QStringLiteral("tracks"), {
        {QStringLiteral("rev"), 7.2}, {QStringLiteral("video"), video}, {QStringLiteral("audio"), audio},
        {QStringLiteral("text"), text}, {QStringLiteral("audioMissing"), true}, {QStringLiteral("audioExceeds"), QStringLiteral("true")}}));
    ASSERT_TRUE(e);
    const Media3VodTracks* t = e->tracks();
    // Fatal on purpose: the lines below dereference the pointer. It points into the event, which
    // must outlive its use.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rev, 7);
    EXPECT_TRUE(t->audioMissing);
    EXPECT_FALSE(t->audioExceeds);

    ASSERT_EQ(t->audio.size(), kMedia3VodMaxTracks);
    EXPECT_EQ(t->audio.first().group, 1);
    EXPECT_EQ(t->audio.first().index, 0);
    EXPECT_EQ(t->audio.last().index, 23) << "the skipped entries before them do not count";
    // The right-to-left mark inside the id vanishes, and U+2028 with the space after it becomes
    // one space. The id and label keep spaces, whereas the language turns its space into an
    // underscore. The label is cut from 60 to 48 and -6 channels become 0.
    const Media3VodAudioTrack expected{2, 3, QStringLiteral("1/audio main"), true, true, QStringLiteral("audio/mp4a-latm"),
                                       QStringLiteral("en-US_x"), QString(48, QLatin1Char('L')), 0, true};
    EXPECT_EQ(t->audio[1], expected);
    ASSERT_TRUE(t->selectedAudio());
    EXPECT_EQ(*t->selectedAudio(), expected);

    ASSERT_EQ(t->video.size(), 2);
    EXPECT_EQ(t->video[0], (Media3VodVideoTrack{false, QStringLiteral("video/avc"), 1920, 0, 0.0, false}));
    EXPECT_EQ(t->video[1].frameRate, 23.976);
    EXPECT_FALSE(t->video[1].hwCapable.has_value()) << "a non-boolean leaves the capability unknown";
    // Compares addresses, so the selection must point into the list itself and not to a copy.
    // Access goes through a pointer to const, which keeps QList from detaching and moving its
    // elements.
    EXPECT_EQ(t->selectedVideo(), &t->video[1]);

    ASSERT_EQ(t->text.size(), 2);
    EXPECT_EQ(t->text[0].label, QStringLiteral("English SDH"));
    EXPECT_TRUE(t->text[0].forced);
    EXPECT_EQ(t->selectedText(), &t->text[1]);
    EXPECT_TRUE(t->hasBitmapText());

    // Lists of the wrong kind are empty; nothing is selected then.
    const auto bare = parseMedia3VodEvent(ev(QStringLiteral("tracks"), {
        {QStringLiteral("rev"), 0}, {QStringLiteral("audio"), audioEntry(0, 0)}, {QStringLiteral("text"), QStringLiteral("x")}}));
    ASSERT_TRUE(bare && bare->tracks());
    EXPECT_TRUE(bare->tracks()->audio.isEmpty());
    EXPECT_TRUE(bare->tracks()->text.isEmpty());
    EXPECT_EQ(bare->tracks()->selectedAudio(), nullptr);
    EXPECT_FALSE(bare->tracks()->hasBitmapText());
}

// The limit applies to the cleaned text: whitespace runs have collapsed and invisible marks are
// gone before units are counted, and a space left at the end by the cut is trimmed afterwards.
TEST(Media3VodEvents, DisplayTextCountsUtf16UnitsAndDropsInvisibleControls)
{
    // One character outside the basic plane, stored as a surrogate pair, so it takes two units of
    // any limit.
    const QString emoji = s(u"\U0001F600");
    struct Case {
        const char* what;
        QString in;
        int max;
        QString out;
    } cases[] = {
        {"empty", QString(), 48, QString()},
        {"max below one", QStringLiteral("abc"), 0, QString()},
        {"runs collapse, edges trimmed", s(u" \t a \r\n\u00A0 b\u2029 "), 48, QStringLiteral("a b")},
        {"DEL and C1 are whitespace", s(u"a\u007F\u0085b"), 48, QStringLiteral("a b")},
        {"zero-width and bidi dropped", s(u"\u200Ba\u200E\u202Bb\u2066c\u2069\uFEFF"), 48, QStringLiteral("abc")},
        {"a dropped mark does not split a run", s(u"a \u200F b"), 48, QStringLiteral("a b")},
        {"pair counts two", QStringLiteral("ab") + emoji, 4, QStringLiteral("ab") + emoji},
        {"pair that would pass the max stops", QStringLiteral("abc") + emoji + QStringLiteral("d"), 4, QStringLiteral("abc")},
        {"lone surrogates dropped", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00), 48, QStringLiteral("ab")},
        {"60 letters cut to 48", QString(60, QLatin1Char('x')), 48, QString(48, QLatin1Char('x'))},
        {"cut on a space loses it", QString(47, QLatin1Char('x')) + QStringLiteral(" yz"), 48, QString(47, QLatin1Char('x'))},
        {"id limit", QString(50, QLatin1Char('i')), 40, QString(40, QLatin1Char('i'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media3Display(c.in, c.max), c.out) << c.what;
    EXPECT_EQ(media3Display(QString(60, QLatin1Char('x'))).size(), 48) << "48 units by default";
}

// The cue rules differ from those for display text: line breaks survive as one \n, U+009F is
// dropped instead of reading as a space, and a direction mark such as U+200F is kept. A text with
// only marks and whitespace still comes out empty, so no blank cue is produced.
TEST(Media3VodEvents, CueTextKeepsWordsAndLineBreaksWithin480Units)
{
    const QString emoji = s(u"\U0001F600");
    // At the limit, a separator is written only together with what follows it. With 479 letters, a
    // space and a b, the sum would be 481, so both are left out and no trailing space remains. A
    // pair after 479 letters fails in the same way, as half a pair must not be written.
    struct Case {
        const char* what;
        QString in;
        QString out;
    } cases[] = {
        {"blank lines fold into one break", QStringLiteral("  Hello\r\n\r\nworld  "), QStringLiteral("Hello\nworld")},
        {"a break wins over spaces around it", s(u"a \u2028 b"), QStringLiteral("a\nb")},
        {"tab and no-break space are spaces", s(u"a\t\u00A0b"), QStringLiteral("a b")},
        {"controls dropped without a gap", s(u"a\u0001\u009F\u200B\u202Ab\uFEFF"), QStringLiteral("ab")},
        {"direction marks stay inside text", s(u"\u200Fabc"), s(u"\u200Fabc")},
        {"only marks and spaces", s(u" \u200F  \u200F "), QString()},
        {"only isolates and ALM", s(u"\u2066\u061C\n\u2069"), QString()},
        {"lone surrogate dropped", QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b"), QStringLiteral("ab")},
        {"exactly 480 kept", QString(480, QLatin1Char('a')), QString(480, QLatin1Char('a'))},
        {"the 481st unit stops", QString(480, QLatin1Char('a')) + QStringLiteral("b"), QString(480, QLatin1Char('a'))},
        {"a pair counts two", QString(479, QLatin1Char('a')) + emoji, QString(479, QLatin1Char('a'))},
        {"the separator counts", QString(479, QLatin1Char('a')) + QStringLiteral(" b"), QString(479, QLatin1Char('a'))},
        {"pairs written whole", emoji + QStringLiteral(" ") + emoji, emoji + QStringLiteral(" ") + emoji},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media3Cue(c.in), c.out) << c.what;
    // Markup passes through as plain characters; only the breaks at the edges go. Code that shows
    // cues must expect tags in the text.
    EXPECT_EQ(body<Media3VodCues>(ev(QStringLiteral("cues"), {{QStringLiteral("text"), QStringLiteral("\n<i>Hi</i>\n")}})).text,
              QStringLiteral("<i>Hi</i>"));
}

TEST(Media3VodEvents, RangeGuardAndVodErrorCodes)
{
    // Both the code and the class name must match, and the name is compared with its case. A
    // package prefix in front of the name doesn't matter.
    EXPECT_TRUE(media3IsRangeGuardError(2008, QStringLiteral("app.engine.RangeGuardException")));
    EXPECT_FALSE(media3IsRangeGuardError(2008, QStringLiteral("HttpDataSourceException")));
    EXPECT_FALSE(media3IsRangeGuardError(2004, QStringLiteral("app.engine.RangeGuardException")));
    EXPECT_FALSE(media3IsRangeGuardError(2008, QStringLiteral("rangeguardexception")));

    // Unlisted codes are passed on, not replaced by INTERNAL; only an empty one is. Characters
    // outside the accepted set become underscores, the case is kept, and the long name is cut to
    // 24 characters.
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("NOT_SEEKABLE"), QStringLiteral("NOT_SEEKABLE")},
        {QStringLiteral("STALE_TRACKS"), QStringLiteral("STALE_TRACKS")},
        {QStringLiteral("INTERNAL"), QStringLiteral("INTERNAL")},
        {QStringLiteral("bad code!"), QStringLiteral("bad_code_")},
        {QString(), QStringLiteral("INTERNAL")},
        {QStringLiteral("A_VERY_LONG_CODE_NAME_THAT_GOES_ON"), QStringLiteral("A_VERY_LONG_CODE_NAME_TH")},
        {QStringLiteral("stale_tracks"), QStringLiteral("stale_tracks")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media3VodErrorCode(c.in), c.out) << c.in.toStdString();
}

TEST(Media3VodSnapshotValues, CopyWithClearFlagsAndIdentityOfTracks)
{
    const Media3VodSnapshot initial;
    EXPECT_EQ(initial.phase, Media3Phase::idle);
    EXPECT_TRUE(initial.playWhenReady);
    EXPECT_EQ(initial.rangeState, Media3VodRangeState::unknown);
    // The middle value, -1, is the duration before one is known, in line with the parsed position
    // and timeline.
    EXPECT_EQ(Media3VodProgress{}, (Media3VodProgress{0, -1, 0}));

    auto tracks = std::make_shared<const Media3VodTracks>(Media3VodTracks{3});
    // Designated initialisers must follow the order in which the fields are declared, so moving a
    // field in the argument struct breaks calls like this one.
    const auto full = initial.copyWith({.phase = Media3Phase::playing,
                                        .textureId = 11,
                                        .videoSize = QSizeF(1920, 1080),
                                        .firstFrame = true,
                                        .failure = Media3Failure{Media3ErrorCategory::network, 2001, QStringLiteral("HTTP"), 503, QString(), 1},
                                        .videoDecoder = QStringLiteral("c2.hw.avc"),
                                        .decoderHardware = true,
                                        .decodedWidth = 1920,
                                        .decodedHeight = 1088,
                                        .resumedFrom = std::chrono::milliseconds(120000),
                                        .tracks = tracks,
                                        .fallback = QStringLiteral("no-first-frame")});
    EXPECT_EQ(full.textureId, 11);
    EXPECT_TRUE(full.playWhenReady) << "a field not given keeps its value";
    EXPECT_EQ(full.tracks, tracks);

    // A clear flag wins over a value given for the same field, and clears
    // the fields that belong with it.
    const auto cleared = full.copyWith({.textureId = 12, .videoSize = QSizeF(1, 1), .clearTexture = true,
                                        .clearVideoSize = true, .clearDecoder = true, .clearFailure = true,
                                        .clearResumedFrom = true, .clearTracks = true, .clearFallback = true});
    EXPECT_FALSE(cleared.textureId);
    EXPECT_FALSE(cleared.videoSize);
    EXPECT_FALSE(cleared.decodedWidth);
    EXPECT_FALSE(cleared.decodedHeight);
    EXPECT_FALSE(cleared.videoDecoder);
    EXPECT_FALSE(cleared.decoderHardware);
    EXPECT_FALSE(cleared.failure);
    EXPECT_FALSE(cleared.resumedFrom);
    EXPECT_FALSE(cleared.tracks);
    EXPECT_FALSE(cleared.fallback);
    EXPECT_EQ(cleared.phase, Media3Phase::playing);
    EXPECT_TRUE(cleared.firstFrame);
    // Comparing with a snapshot built afresh from the initial one also catches leftovers in
    // compared fields that the single checks above don't name.
    EXPECT_EQ(cleared, initial.copyWith({.phase = Media3Phase::playing, .firstFrame = true}));

    // Tracks are equal only when they are the same object.
    const auto same = full.copyWith({.tracks = tracks});
    EXPECT_EQ(same, full);
    // Equal values must hash alike, or QHash and QSet would fail to find them. A field added to
    // the hash must therefore also take part in the comparison.
    EXPECT_EQ(qHash(same), qHash(full));
    // The copy has equal contents but lives in another object. The tracks compare equal when
    // dereferenced, while the snapshots holding them do not, so a newly parsed list counts as a
    // change even if nothing in it differs.
    const auto twin = full.copyWith({.tracks = std::make_shared<const Media3VodTracks>(*tracks)});
    EXPECT_EQ(*twin.tracks, *full.tracks);
    EXPECT_NE(twin, full);
    EXPECT_NE(full.copyWith({.videoSize = QSizeF(1920, 1080.000001)}), full) << "sizes compare exactly";
    EXPECT_NE(full.copyWith({.resumedFrom = std::chrono::milliseconds(120001)}), full);
}

// The process bridge carries these events: one raw map gives the VOD event
// before the general one, which the error pairing of the controller needs.
TEST(Media3VodEvents, OnTheBridgeTheVodEventOfAMapComesFirst)
{
    // The messenger and the clock come first because the engine and the bridge are built on them;
    // destruction runs in reverse, so both outlive their users.
    InProcessMessenger messenger;
    VirtualTime vt;
    FakeMedia3Engine engine(messenger.hostSide(), vt);
    MethodChannelMedia3Bridge bridge(&messenger.appSide(), &vt);
    // Set before anything is emitted, since the VOD signal depends on this parser.
    bridge.setVodParser(media3VodEventVariant);
    QStringList order;
    QList<Media3VodEvent> vod;
    QObject::connect(&bridge, &MethodChannelMedia3Bridge::vodEvent, [&](const QVariant& v) {
        // A failed ASSERT leaves only this lambda, not the test. The event is then not appended,
        // and the wait for three events below fails as well.
        ASSERT_TRUE(v.canConvert<Media3VodEvent>());
        vod.append(v.value<Media3VodEvent>());
        order.append(QStringLiteral("vod"));
    });
    QObject::connect(&bridge, &MethodChannelMedia3Bridge::liveEvent, [&](const Media3Event& e) {
        // A hello belongs to none of the three maps emitted below, so it must not enter the
        // recorded order.
        if (!e.is<Media3Hello>())
            order.append(QStringLiteral("live"));
    });
    olvotest::settleNow(vt);

    engine.emitEvent(FakeMedia3Engine::event(QStringLiteral("error"), 1, 2, {
        {QStringLiteral("positionMs"), 61000}, {QStringLiteral("code"), 2008},
        {QStringLiteral("detail"), QStringLiteral("x.RangeGuardException")}, {QStringLiteral("category"), QStringLiteral("source")}}));
    engine.emitEvent(FakeMedia3Engine::event(QStringLiteral("state"), 1, 2, {
        {QStringLiteral("state"), QStringLiteral("ready")}, {QStringLiteral("pwReason"), 1}}));
    // This kind yields a VOD event only. That is why the expected order has five entries for three
    // maps: two pairs, then a single "vod".
    engine.emitEvent(FakeMedia3Engine::event(QStringLiteral("timeline"), 1, 2, {{QStringLiteral("durationMs"), 5400000}}));
    // Delivery isn't complete when emitEvent returns, so the clock is driven until the third VOD
    // event is in. The assertion is fatal because vod[0] to vod[2] are read below.
    ASSERT_TRUE(olvotest::settle(vt, [&] { return vod.size() == 3; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("vod"), QStringLiteral("live"), QStringLiteral("vod"),
                                  QStringLiteral("live"), QStringLiteral("vod")}));
    ASSERT_TRUE(vod[0].as<Media3VodErrorExtra>());
    EXPECT_TRUE(vod[0].as<Media3VodErrorExtra>()->rangeGuard());
    EXPECT_EQ(vod[0].sessionId, 1);
    EXPECT_EQ(vod[0].openId, 2);
    EXPECT_TRUE(vod[1].is<Media3VodStateExtra>());
    // The map had no seekable field, so it reads as false even though the duration is known.
    EXPECT_EQ(*vod[2].as<Media3VodTimeline>(), (Media3VodTimeline{5400000, false}));
}

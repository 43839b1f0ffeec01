// Track names, the rows of the track dialog, and the automatic audio and
// subtitle choice of native VOD sessions.
#include "media3/media3_track_choice.h"
#include "media3/media3_track_labels.h"

#include "utils/audio_memory_policy.h"

#include <gtest/gtest.h>

namespace {

// Adjacent parameters convert silently, since a bool becomes an int and an int a bool, so check
// positions when adding a case: audio("2", "en", "English", false, 2, true) is an unselected
// stereo default, not a supported flag. group and index are left as the type sets them; a test
// that matches on them assigns them itself.
Media3VodAudioTrack audio(QString id, QString lang, QString label, bool selected = false, int channels = 2,
                          bool isDefault = false, bool supported = true, QString mime = {})
{
    Media3VodAudioTrack t;
    t.id = std::move(id);
    t.language = std::move(lang);
    t.label = std::move(label);
    t.selected = selected;
    t.channels = channels;
    t.isDefault = isDefault;
    t.supported = supported;
    t.mime = std::move(mime);
    return t;
}

// Designated initialisers must follow the declaration order here, as in {.forced = true,
// .isDefault = true}; moving a field breaks the calls that name several. supported starts as true,
// so a case has to ask for an unplayable track.
struct TextOpts {
    bool selected = false;
    bool forced = false;
    bool isDefault = false;
    bool supported = true;
    bool bitmap = false;
};

// bitmap and supported are set independently: a track built with only .bitmap = true still counts
// as supported, which lets a case test one reason for rejection without the other.
Media3VodTextTrack text(QString id, QString lang, QString label = {}, TextOpts o = {})
{
    Media3VodTextTrack t;
    t.id = std::move(id);
    t.language = std::move(lang);
    t.label = std::move(label);
    t.selected = o.selected;
    t.forced = o.forced;
    t.isDefault = o.isDefault;
    t.supported = o.supported;
    t.bitmap = o.bitmap;
    return t;
}

// Leaving out the second argument gives a session without subtitles, and passing {} first gives
// one without audio. No expectation below reads rev back.
Media3VodTracks tracksOf(QList<Media3VodAudioTrack> a, QList<Media3VodTextTrack> t = {})
{
    Media3VodTracks s;
    s.rev = 7;
    s.audio = std::move(a);
    s.text = std::move(t);
    return s;
}

// "keep", or the id of the selected track.
QString audioOutcome(const AudioDecision& d)
{
    // get_if yields null when the decision holds another alternative, so whatever is not an
    // AudioSelect reads as "keep". A further alternative needs its own branch here, or the tests
    // would report it as "keep".
    if (const auto* s = std::get_if<AudioSelect>(&d))
        return QStringLiteral("select ") + s->track.id;
    return QStringLiteral("keep");
}

// Disable and keep stay apart because both can leave the session without subtitles, yet only
// disable asks for a change.
QString subtitleOutcome(const SubtitleDecision& d)
{
    if (const auto* s = std::get_if<SubtitleSelect>(&d))
        return QStringLiteral("select ") + s->track.id;
    if (std::holds_alternative<SubtitleDisable>(d))
        return QStringLiteral("disable");
    return QStringLiteral("keep");
}

// Built during static initialisation and shared read-only, so it cannot depend on anything a test
// sets up. The expected English words below rest on it.
const AppLocalizations en = AppLocalizations::forLanguageCode(QStringLiteral("en"));

} // namespace

TEST(Media3TrackLabels, AudioAndTextNames)
{
    // The parts come in the order name with language tag, channel layout, codec. Six channels
    // become "5.1" and "audio/eac3" becomes "eac3"; the position 1 is unused because the track has
    // a label.
    EXPECT_EQ(Media3TrackLabels::audio(audio("a", "eng", "English", false, 6, false, true, "audio/eac3"), 1, en),
              QString::fromUtf8("English (eng) · 5.1 · eac3"));
    // The tag comparison ignores case: "eng" is found in "(ENG)". Two channels add no layout part,
    // so the label stands alone.
    EXPECT_EQ(Media3TrackLabels::audio(audio("a", "eng", "English (ENG)", false, 2), 1, en), "English (ENG)")
        << "the tag is not added twice";
    // The language "UND" adds no tag, even in upper case, and eight channels read "7.1".
    EXPECT_EQ(Media3TrackLabels::audio(audio("a", "UND", "Director", false, 8), 3, en), QString::fromUtf8("Director · 7.1"));
    // With neither label nor language the position supplies the name, so position 2 gives "Audio
    // 2".
    EXPECT_EQ(Media3TrackLabels::audio(audio("a", "", "", false, 2, false, true, "audio/mp4a-latm"), 2, en),
              QString::fromUtf8("Audio 2 · aac"));

    // Several types contain a shorter one: "audio/mpeg-L2" begins with "audio/mpeg" but must give
    // "mp2", not "mp3", and "audio/eac3-joc" must not end up as "ac3". An unknown or empty type
    // gives an empty token.
    const std::pair<const char*, const char*> codecs[] = {
        {"audio/mpeg-L2", "mp2"}, {"audio/mpeg", "mp3"},  {"audio/ac3", "ac3"},   {"audio/eac3-joc", "eac3"},
        {"audio/true-hd", "truehd"}, {"audio/vnd.dts.hd", "dts"}, {"audio/raw", "pcm"}, {"audio/x-unknown", ""}, {"", ""},
    };
    for (const auto& [mime, token] : codecs)
        EXPECT_EQ(Media3TrackLabels::codecToken(QString::fromLatin1(mime)), QString::fromLatin1(token)) << mime;
    // A channel count without a known layout gives no value instead of a made-up name.
    EXPECT_EQ(Media3TrackLabels::channelLayout(5), std::nullopt);
    EXPECT_EQ(Media3TrackLabels::channelLayout(6), QStringLiteral("5.1"));

    // Subtitles: the language's own name, the label beside it unless it
    // already says it, forced marked, duplicates numbered.
    EXPECT_EQ(Media3TrackLabels::text(text("t", "de", "SDH", {.forced = true}), 1, en), QString::fromUtf8("Deutsch · SDH · Forced"));
    // "ger" and "de" lead to the same own name, "Deutsch". As "Deutsch SDH" already contains it,
    // the label is used alone, while "SDH" above needed the language in front.
    EXPECT_EQ(Media3TrackLabels::text(text("t", "ger", "Deutsch SDH", {.forced = true}), 1, en),
              QString::fromUtf8("Deutsch SDH · Forced"));
    EXPECT_EQ(Media3TrackLabels::text(text("t", "", "Signs"), 2, en), "Signs");
    EXPECT_EQ(Media3TrackLabels::text(text("t", "", ""), 3, en), "Subtitles 3");
    // The last argument is the track's number among equal names. The calls above leave it out and
    // get no "(n)" suffix.
    EXPECT_EQ(Media3TrackLabels::text(text("t", "en", ""), 1, en, 2), "English (2)");
    // The label "Arabic" only repeats the language in English, so it is not put beside the
    // language's own name.
    EXPECT_EQ(Media3TrackLabels::textBase(text("t", "ar", "Arabic"), 1, en), QString::fromUtf8("العربية"));
}

TEST(Media3TrackDialogPlan, RowsAndInitialFocus)
{
    using K = Media3TrackRow::Kind;
    const SubtitleStyle style;
    // Comparing the whole key list pins the order of the rows as well as their presence, so a row
    // added to the dialog has to be added to these lists too.
    auto keys = [](const Media3TrackDialogPlan& p) {
        QStringList out;
        for (const Media3TrackRow& r : p.rows)
            out << r.key;
        return out;
    };

    // One audio track and a selected English text track: focus on that row.
    {
        // t1 and t2 share a language and have no label, so both would read "English". They land in
        // rows 5 and 6, after the two headers, one audio row, Off and the French track; row 6
        // therefore gets the "(2)".
        const Media3VodTracks t = tracksOf({audio("a0", "en", "English", true)},
                                           {text("t0", "fr", ""), text("t1", "en", "", {.selected = true}), text("t2", "en", "")});
        const auto p = Media3TrackDialogRules::plan(&t, style, en);
        EXPECT_EQ(keys(p), (QStringList{"media3-track-audio-header", "media3-track-audio-0", "media3-track-subtitles-header",
                                        "media3-track-text-off", "media3-track-text-0", "media3-track-text-1",
                                        "media3-track-text-2", "media3-track-sub-size", "media3-track-sub-color",
                                        "media3-track-sub-box", "media3-track-sub-sample"}));
        EXPECT_EQ(p.rows[p.initialFocus].key, "media3-track-text-1");
        EXPECT_FALSE(p.rows[3].selected) << "Off is not selected while a track is";
        EXPECT_EQ(p.rows[6].label, "English (2)");
    }
    // Three audio tracks: the selected supported audio row has it.
    {
        // A subtitle is selected here as well, so this shows that the audio row wins the focus
        // once there is a choice of audio.
        const Media3VodTracks t = tracksOf({audio("a0", "en", "A"), audio("a1", "fr", "B", true), audio("a2", "de", "C")},
                                           {text("t0", "en", "", {.selected = true})});
        const auto p = Media3TrackDialogRules::plan(&t, style, en);
        EXPECT_EQ(p.rows[p.initialFocus].key, "media3-track-audio-1");
    }
    // Only image-based subtitles: no style rows, every text row disabled
    // with its note, Off still active and focused.
    {
        // With no audio the audio header is gone too, which moves Off to row 1. t0 is unusable
        // only for being a bitmap and t1 only for being unsupported, so each note is tied to one
        // cause.
        const Media3VodTracks t = tracksOf({}, {text("t0", "en", "", {.bitmap = true}), text("t1", "de", "", {.supported = false})});
        const auto p = Media3TrackDialogRules::plan(&t, style, en);
        EXPECT_EQ(keys(p), (QStringList{"media3-track-subtitles-header", "media3-track-text-off", "media3-track-text-0",
                                        "media3-track-text-1"}));
        EXPECT_TRUE(p.rows[1].enabled);
        // Nothing in the list is selected, so Off shows as the current state, the opposite of the
        // first block.
        EXPECT_TRUE(p.rows[1].selected);
        EXPECT_FALSE(p.rows[2].enabled);
        EXPECT_EQ(p.rows[2].note, QString::fromUtf8("Image-based subtitles can’t be displayed"));
        EXPECT_EQ(p.rows[3].note, "not supported on this device");
        EXPECT_EQ(p.initialFocus, 1);
    }
    // 30 text tracks: 24 rows.
    {
        QList<Media3VodTextTrack> many;
        // Each label is distinct, so the numbering of duplicates plays no part in the count.
        for (int i = 0; i < 30; ++i)
            many << text(QString::number(i), "en", QStringLiteral("Track %1").arg(i));
        const Media3VodTracks t = tracksOf({audio("a0", "en", "A", true), audio("a1", "fr", "B")}, many);
        const auto p = Media3TrackDialogRules::plan(&t, style, en);
        int textRows = 0;
        for (const Media3TrackRow& r : p.rows)
            textRows += r.kind == K::text ? 1 : 0;
        // The limit shortens the list without disturbing the focus: two audio tracks exist and the
        // selected one still gets it.
        EXPECT_EQ(textRows, 24);
        EXPECT_EQ(p.rows[p.initialFocus].key, "media3-track-audio-0");
    }
    // Audio without subtitles: the note under the header; an unsupported
    // selected audio track does not take the focus.
    {
        // a0 is selected but unsupported, and a1 is playable but not selected. The focus then
        // rests on the first audio row, which may be a disabled one, as the check of row 1 shows.
        const Media3VodTracks t = tracksOf({audio("a0", "en", "A", true, 2, false, false), audio("a1", "fr", "B")});
        const auto p = Media3TrackDialogRules::plan(&t, style, en);
        EXPECT_TRUE(keys(p).contains("media3-track-subs-none"));
        EXPECT_EQ(p.rows[p.initialFocus].key, "media3-track-audio-0") << "first audio row";
        EXPECT_FALSE(p.rows[1].enabled);
    }
    // No tracks, or none at all: the note and Back.
    const Media3VodTracks none;
    // A null pointer and an empty list must give the same plan. The cast is needed because the
    // elements of a braced list in a range-for must share one type, and nullptr has its own.
    for (const Media3VodTracks* t : {static_cast<const Media3VodTracks*>(nullptr), &none}) {
        const auto p = Media3TrackDialogRules::plan(t, style, en);
        EXPECT_TRUE(p.empty);
        EXPECT_EQ(keys(p), (QStringList{"media3-track-empty", "media3-track-back"}));
        EXPECT_EQ(p.rows[p.initialFocus].kind, K::back);
    }
    // The box flag false reads "Outline only". The title is swapped in from the localised texts,
    // so rewording it does not break the check, but rewording the value does.
    EXPECT_EQ(Media3TrackDialogRules::styleLabel(K::subBox, SubtitleStyle{SubtitleSize::large, SubtitleColor::yellow, false}, en),
              QString::fromUtf8("Background · Outline only").replace("Background", en.text(L10nKey::subsBoxTitle)));
}

TEST(AudioAutoPolicy, BestForMemo)
{
    // The key is computed with the same function that the memo relies on, so the test does not
    // depend on how a key looks.
    const QString key1 = AudioLanguages::labelKey(QStringLiteral("English Stereo"));
    struct Case {
        const char* name;
        QList<Media3VodAudioTrack> tracks;
        AudioMemo memo;
        QString want; // id, empty for none
    };
    // The first two cases use the same tracks and differ only in the memo's key, which turns the
    // answer from the default track 2 to track 1. In "commentary never" track 1 has the right
    // language, six channels and the default mark, and is still passed over; track 2 is French, so
    // nothing is left.
    const Case cases[] = {
        {"second marked default", {audio("1", "en", "English Stereo"), audio("2", "en", "English", false, 2, true)}, {"en", ""}, "2"},
        {"label key beats default", {audio("1", "en", "English Stereo"), audio("2", "en", "English", false, 2, true)}, {"en", key1}, "1"},
        {"more channels", {audio("1", "en", "A"), audio("2", "en", "B", false, 6)}, {"en", ""}, "2"},
        {"equal keeps the earlier", {audio("1", "en", "A"), audio("2", "en", "B")}, {"en", ""}, "1"},
        {"language from the label", {audio("1", "", "Français"), audio("2", "", "English")}, {"en", ""}, "2"},
        {"commentary never", {audio("1", "en", "Director's commentary", false, 6, true), audio("2", "fr", "F")}, {"en", ""}, ""},
        {"unsupported never", {audio("1", "en", "A", false, 2, true, false)}, {"en", ""}, ""},
        {"no language", {audio("1", "en", "A")}, {"", ""}, ""},
    };
    for (const Case& c : cases) {
        const auto best = AudioAutoPolicy::bestForMemo(c.tracks, c.memo);
        // No result becomes an empty string, which equals an empty want. A track in these cases
        // must therefore have a non-empty id, or a hit would look like a miss.
        EXPECT_EQ(best ? best->id : QString(), c.want) << c.name;
    }
}

TEST(AudioAutoPolicy, AfterTracks)
{
    const QString surroundKey = AudioLanguages::labelKey(QStringLiteral("English 5.1"));
    // English stereo is playing, and the French track is the only unsupported one, so a request
    // for French by id or by memo cannot be met from this list.
    const QList<Media3VodAudioTrack> stereoSelected{audio("st", "en", "English Stereo", true, 2),
                                                    audio("51", "en", "English 5.1", false, 6),
                                                    audio("fr", "fr", "Français", false, 2, false, false),
                                                    audio("de", "de", "Deutsch")};
    struct Case {
        const char* name;
        QList<Media3VodAudioTrack> tracks;
        std::optional<AudioMemo> memo;
        std::optional<AudioPick> pick;
        const char* want;
    };
    // The cases follow the order of the decision: a single track ends it, then the pick by id, the
    // pick's language, and last the memo. For example, pick "fr" is unsupported and has no
    // language, so the memo's "de" gives "select de". A memo key can move from one English track
    // to another, but a key that matches nothing leaves the English track playing.
    const Case cases[] = {
        {"one track keeps whatever is asked", {audio("a", "en", "A")}, AudioMemo{"fr", ""}, AudioPick{"x", "fr", ""}, "keep"},
        {"no memo, no pick", stereoSelected, std::nullopt, std::nullopt, "keep"},
        {"pick by id", stereoSelected, AudioMemo{"en", ""}, AudioPick{"de", "de", ""}, "select de"},
        {"picked id already selected", stereoSelected, std::nullopt, AudioPick{"st", "en", ""}, "keep"},
        {"unsupported id falls to its language", stereoSelected, std::nullopt, AudioPick{"fr", "de", ""}, "select de"},
        {"unsupported id, no language: the memo", stereoSelected, AudioMemo{"de", ""}, AudioPick{"fr", "", ""}, "select de"},
        {"memo label key matches the 5.1", stereoSelected, AudioMemo{"en", surroundKey}, std::nullopt, "select 51"},
        {"memo label key matches nothing", stereoSelected, AudioMemo{"en", "0badc0de"}, std::nullopt, "keep"},
        {"memo language without key, English playing", stereoSelected, AudioMemo{"en", ""}, std::nullopt, "keep"},
        {"memo in another language", stereoSelected, AudioMemo{"de", ""}, std::nullopt, "select de"},
        {"memo names no playable track", stereoSelected, AudioMemo{"fr", ""}, std::nullopt, "keep"},
        {"commentary selected in the memo's language",
         {audio("c", "en", "Commentary", true), audio("m", "en", "Main")}, AudioMemo{"en", ""}, std::nullopt, "select m"},
        {"commentary never chosen by memo",
         {audio("c", "en", "English commentary", false, 6, true), audio("f", "fr", "F", true)}, AudioMemo{"en", ""}, std::nullopt,
         "keep"},
    };
    for (const Case& c : cases) {
        const Media3VodTracks t = tracksOf(c.tracks);
        EXPECT_EQ(audioOutcome(AudioAutoPolicy::afterTracks(t, c.memo, c.pick)), QString::fromLatin1(c.want)) << c.name;
    }
}

TEST(AudioAutoPolicy, PickChangesSelection)
{
    // With an empty id this track can be found only by group 1 and index 0. The copy in the list
    // is selected while the pick is not, so the answer false proves that the list's state is read,
    // not the pick's.
    Media3VodAudioTrack noId = audio("", "en", "A", false);
    noId.group = 1;
    noId.index = 0;
    Media3VodAudioTrack noIdSelected = noId;
    noIdSelected.selected = true;
    const Media3VodTracks t = tracksOf({audio("x", "en", "X", true), noIdSelected, audio("y", "fr", "Y")});
    EXPECT_FALSE(AudioAutoPolicy::pickChangesSelection(&t, audio("x", "en", "X", false))) << "found by id: selected now";
    // The pick claims to be selected, but the list's y is not, and the list decides.
    EXPECT_TRUE(AudioAutoPolicy::pickChangesSelection(&t, audio("y", "fr", "Y", true))) << "the list says not selected";
    EXPECT_FALSE(AudioAutoPolicy::pickChangesSelection(&t, noId)) << "found by group and index";
    EXPECT_TRUE(AudioAutoPolicy::pickChangesSelection(&t, audio("gone", "de", "D", false))) << "not found: the pick itself";
    // Without a list the pick's own flag is all there is: selected, so nothing changes.
    EXPECT_FALSE(AudioAutoPolicy::pickChangesSelection(nullptr, audio("gone", "de", "D", true)));
}

TEST(SubtitleAutoPolicy, AfterTracks)
{
    // An empty remembered means no language is remembered, and a missing pick means the user's
    // choice plays no part in that case.
    struct Case {
        const char* name;
        QList<Media3VodTextTrack> text;
        bool autoEnable;
        std::optional<SubtitlePick> pick;
        QString remembered;
        const char* want;
    };
    // An explicit off gives "disable" only when a track is on. A pick by language accepts "fra"
    // for "fr" and passes over the earlier forced track. An engine choice that cannot be shown is
    // replaced even with autoEnable off, as "select de" shows, or disabled if nothing usable
    // remains. With autoEnable on, d2 wins over d1 by its default mark and over df by not being
    // forced; a forced track alone in the language is not turned on.
    const Case cases[] = {
        {"no text tracks", {}, true, std::nullopt, "en", "keep"},
        {"off with a track on", {text("a", "en", "", {.selected = true})}, true, SubtitlePick::offPick(), "en", "disable"},
        {"off with none on", {text("a", "en")}, true, SubtitlePick::offPick(), "en", "keep"},
        {"pick by id", {text("a", "en", "", {.selected = true}), text("b", "fr")}, false, SubtitlePick{false, "b", ""}, "", "select b"},
        {"pick by language prefers not forced",
         {text("f", "fr", "", {.forced = true}), text("n", "fra"), text("e", "en", "", {.selected = true})}, false,
         SubtitlePick{false, "", "fr"}, "", "select n"},
        {"pick by language, all forced: the first",
         {text("f1", "fr", "", {.forced = true}), text("f2", "fr", "", {.forced = true})}, false, SubtitlePick{false, "", "fr"}, "",
         "select f1"},
        {"pick of an image track falls through", {text("i", "en", "", {.bitmap = true}), text("d", "de")}, false,
         SubtitlePick{false, "i", ""}, "", "keep"},
        {"engine chose an image track, all image-based",
         {text("i1", "en", "", {.selected = true, .bitmap = true}), text("i2", "fr", "", {.bitmap = true})}, true, std::nullopt, "",
         "disable"},
        {"engine chose an image track, a text one exists",
         {text("i1", "en", "", {.selected = true, .bitmap = true}), text("t", "fr")}, true, std::nullopt, "", "select t"},
        {"engine chose an unsupported track: the remembered language",
         {text("u", "en", "", {.selected = true, .supported = false}), text("fr", "fr"), text("de", "de")}, false, std::nullopt, "de",
         "select de"},
        {"French selected, German remembered", {text("fr", "fr", "", {.selected = true}), text("de", "de")}, false, std::nullopt,
         "de", "disable"},
        {"French selected, nothing remembered", {text("fr", "fr", "", {.selected = true})}, false, std::nullopt, "", "keep"},
        {"autoEnable off: keep", {text("de", "de")}, false, std::nullopt, "de", "keep"},
        {"autoEnable on: the default one", {text("d1", "de"), text("d2", "ger", "", {.isDefault = true}), text("df", "de", "", {.forced = true, .isDefault = true})},
         true, std::nullopt, "de", "select d2"},
        {"autoEnable on, only forced in the language", {text("df", "de", "", {.forced = true})}, true, std::nullopt, "de", "keep"},
    };
    for (const Case& c : cases) {
        const Media3VodTracks t = tracksOf({}, c.text);
        EXPECT_EQ(subtitleOutcome(SubtitleAutoPolicy::afterTracks(t, c.autoEnable, c.pick, c.remembered)),
                  QString::fromLatin1(c.want))
            << c.name;
    }
}

TEST(SubtitleAutoPolicy, BestTrackAndToggle)
{
    // Empty language: a default, non-forced track (3) beats a forced default one (2).
    const QList<Media3VodTextTrack> mixed{text("fd", "en", "", {.forced = true, .isDefault = true}), text("d", "fr", "", {.isDefault = true})};
    EXPECT_EQ(SubtitleAutoPolicy::bestTextTrack(mixed, "")->id, "d");
    // bestTextTrack still returns a forced track when the language fits, unlike the automatic
    // choice above, which keeps subtitles off in that case.
    EXPECT_EQ(SubtitleAutoPolicy::bestTextTrack(mixed, "en")->id, "fd") << "the language outweighs the rest";
    // An empty language gives no result here, whereas bestTextTrack falls back to ranking by the
    // flags.
    EXPECT_EQ(SubtitleAutoPolicy::bestForLanguage(mixed, ""), std::nullopt);

    // track stays empty except for the kind on, the one answer that names a track.
    struct Case {
        const char* name;
        QList<Media3VodTextTrack> text;
        QString remembered;
        SubtitleToggleKind kind;
        QString track;
    };
    // A track that is on gives off whatever is remembered. With none on, bitmap tracks get their
    // own answer, imageOnly, while unsupported ones count as having no tracks.
    const Case cases[] = {
        {"no text tracks", {}, "en", SubtitleToggleKind::none, {}},
        {"one on: off", {text("a", "en", "", {.selected = true})}, "", SubtitleToggleKind::off, {}},
        {"remembered language on", {text("a", "fr"), text("b", "de")}, "de", SubtitleToggleKind::on, "b"},
        {"only image-based", {text("i", "en", "", {.bitmap = true})}, "en", SubtitleToggleKind::imageOnly, {}},
        {"only unsupported", {text("u", "en", "", {.supported = false})}, "en", SubtitleToggleKind::none, {}},
    };
    for (const Case& c : cases) {
        // The track list is a temporary that is gone after this statement, yet a.track is read
        // below, so the answer must hold its own copy of the track and not point into the list.
        const SubtitleToggleAnswer a = SubtitleToggle::next(tracksOf({}, c.text), c.remembered);
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_EQ(a.track ? a.track->id : QString(), c.track) << c.name;
    }
}

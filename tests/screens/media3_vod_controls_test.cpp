// The native film screen's controls overlay against the scripted native
// side, on virtual time: a running scrub and the actions that commit or
// cancel it, the auto-hide that only runs while the title plays, the track
// dialog's answer and the focus after it, the subtitle key, the notice of a
// refused seek, the failure card's order of actions, and what the caption
// and the primary button say.
#include "support/media3_vod_rig.h"

#include "l10n/l10n_qml.h"
#include "services/storage_service.h"
#include "services/subtitle_prefs.h"

#include <gtest/gtest.h>

using namespace olvotest;
using namespace olvotest::vod;
using Rig = ScreenRig;

namespace {

// Sends one key event to the screen and calls rig.now() before returning, so a check right after
// it sees the outcome. The result is what onKey answered: true if the screen took the key, false
// if it lets the key pass on.
bool key(Rig& rig, int k, TvKeyEvent::Type type = TvKeyEvent::Down, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    TvKeyEvent e = TvKeyEvent::make(type, k);
    e.modifiers = mods;
    const bool used = rig.screen->onKey(e);
    rig.now();
    return used;
}

// A press and its release, far enough from the last one for the OK debounce.
bool tap(Rig& rig, int k)
{
    rig.vt.advance(200);
    const bool used = key(rig, k);
    key(rig, k, TvKeyEvent::Up);
    return used;
}

// Returns the text of the first notice with this key, or a null QString if none is up. Qt treats a
// null and an empty string as equal, so comparing with QString() is how the tests ask whether a
// notice has gone.
QString pill(const Rig& rig, const QString& key)
{
    for (const QVariant& v : rig.screen->pills()) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("key")).toString() == key)
            return m.value(QStringLiteral("text")).toString();
    }
    return {};
}

using Dialog = TrackDialogStandIn;

Rig::Options withDialog(Dialog& d, Rig::Options o = {})
{
    o.dialog = d.opener();
    return o;
}

// Builds the track as the dialog would hand it back. The id is what stays the same between two
// track lists, while the group may change, so the cases below can tell a match by id from a match
// by group.
Media3VodAudioTrack audio(int group, const QString& id, const QString& language)
{
    Media3VodAudioTrack t;
    t.group = group;
    t.id = id;
    t.language = language;
    t.label = language;
    t.supported = true;
    return t;
}

Media3VodTextTrack text(int group, const QString& id, const QString& language, bool supported = true, bool bitmap = false)
{
    Media3VodTextTrack t;
    t.group = group;
    t.id = id;
    t.language = language;
    t.label = language;
    t.supported = supported;
    t.bitmap = bitmap;
    return t;
}

// Puts a text track into the map form that a track list event carries. The same struct can then
// serve both as the dialog's answer and as an entry of the pushed list, with equal ids on both
// sides.
QVariantMap textTrackMap(const Media3VodTextTrack& t)
{
    return {{QStringLiteral("group"), t.group},       {QStringLiteral("index"), t.index},
            {QStringLiteral("id"), t.id},             {QStringLiteral("selected"), t.selected},
            {QStringLiteral("supported"), t.supported}, {QStringLiteral("language"), t.language},
            {QStringLiteral("label"), t.label},       {QStringLiteral("bitmap"), t.bitmap}};
}

// Subtitle memory on a temporary store, forgotten afterwards.
struct SubtitleMemory {
    // The three members build on each other: the preferences file lies in the directory, and the
    // storage points at the preferences. They are constructed in this order and destroyed in
    // reverse, so reordering them would leave one using another that does not exist yet.
    TempDir dir;
    Prefs prefs{dir.file("subs.json")};
    StorageService storage{&prefs};
    SubtitleMemory()
    {
        prefs.setCoalesceWrites(false);
        // The subtitle memory is static and outlives a single test, so whatever an earlier test
        // remembered is dropped first. The store has to be installed before ensureLoaded, which
        // reads from it.
        SubtitlePrefs::reset();
        SubtitlePrefs::install(&storage);
        SubtitlePrefs::ensureLoaded();
    }
    ~SubtitleMemory()
    {
        // The destructor's body runs before the members are destroyed, so the static side lets go
        // of the storage pointer while that object still exists.
        SubtitlePrefs::reset();
        SubtitlePrefs::install(nullptr);
    }
};

// Shown controls with the focus on the seek bar of a playing film.
void focusTheBar(Rig& rig)
{
    // Returns void because gtest's ASSERT macros leave the function they stand in with a plain
    // return. The bar must be available first, since otherwise Up from the primary button could
    // not end on it.
    rig.screen->showControls();
    ASSERT_TRUE(rig.screen->barAvailable());
    key(rig, Qt::Key_Down); // -1 → the primary button
    key(rig, Qt::Key_Up);   // → the seek bar
    ASSERT_EQ(rig.screen->focus(), VodFocus::seekBar);
}

} // namespace

// --------------------------------------------------------------- scrubbing

TEST(Media3VodControls, AnyOtherActionCommitsARunningScrubAndBackOnlyCancelsIt)
{
    // One way to end a running scrub and what has to follow from it. A null call means that the
    // action must not pause the film as a side effect.
    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
        bool seeks;         // the scrub's target is sought
        int focusAfter;
        const char* call;   // an engine call the action makes besides, or null
        bool exits = false;
    };
    // OK on the bar has no engine call here because it is spent on committing the scrub; the next
    // test shows the same key pausing when no scrub runs. Play/Pause and the tap on pause do both:
    // they commit the scrub and still pause. Only Up moves the focus, from the bar to the back
    // control.
    const Case cases[] = {
        {"Up leaves the bar", [](Rig& r) { key(r, Qt::Key_Up); }, true, VodFocus::back, nullptr},
        {"Play/Pause key", [](Rig& r) { key(r, Qt::Key_MediaTogglePlayPause); }, true, VodFocus::seekBar, "pause"},
        {"OK on the bar", [](Rig& r) { tap(r, Qt::Key_Return); }, true, VodFocus::seekBar, nullptr},
        {"a tap on pause", [](Rig& r) { r.screen->tap(VodFocus::primary); }, true, VodFocus::seekBar, "pause"},
        {"Back", [](Rig& r) { key(r, Qt::Key_Escape); }, false, VodFocus::seekBar, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.playTo(60000);
        focusTheBar(rig);
        key(rig, Qt::Key_Right);
        ASSERT_TRUE(rig.screen->scrubRunning());
        // Read before the action, while the scrub is still running, because the seek is later
        // compared with exactly this value. The next check asks for more than a second of distance
        // from 60000, so the commit has a real jump to make.
        const qint64 target = rig.screen->seekBar()->targetMs();
        ASSERT_GT(target, 60000 + 1000);
        EXPECT_FALSE(rig.screen->autoHideArmed()) << "the overlay stays while scrubbing";
        const int pausesBefore = rig.calls(QStringLiteral("pause"));
        k.act(rig);
        // Checked before any more virtual time is advanced by the test, so it is the action that
        // ended the scrub and not the commit delay running out.
        EXPECT_FALSE(rig.screen->scrubRunning());
        EXPECT_EQ(rig.screen->focus(), k.focusAfter);
        if (k.seeks) {
            ASSERT_TRUE(rig.settle([&] { return !rig.seeks().isEmpty(); }, 5000));
            // Comparing the whole list also proves that there was one seek only: an action that
            // committed twice would leave two entries.
            EXPECT_EQ(rig.seeks(), (QList<qint64>{target}));
        } else {
            // Two seconds are well past the 800 ms after which an untouched scrub commits by
            // itself, so a commit timer left running by the cancel would show up as a seek here.
            rig.vt.advance(2000);
            rig.now();
            EXPECT_TRUE(rig.seeks().isEmpty()) << "a cancelled scrub seeks nowhere";
            EXPECT_TRUE(rig.screen->controlsVisible());
            EXPECT_FALSE(rig.route.popped) << "Back only cancelled the scrub";
        }
        // The count before the action is a count of pause calls, which fits because pause is the
        // only call the table names. The call may reach the engine a little later, hence the wait;
        // its absence is checked directly.
        if (k.call)
            EXPECT_TRUE(rig.settle([&] { return rig.calls(QString::fromLatin1(k.call)) > pausesBefore; }, 5000));
        else
            EXPECT_EQ(rig.calls(QStringLiteral("pause")), pausesBefore);
    }
}

TEST(Media3VodControls, OkOnTheBarWithoutAScrubTogglesPlaybackAndAShortScrubDoesNotSeek)
{
    Rig rig;
    rig.playTo(60000);
    focusTheBar(rig);
    // Here the focus is on the bar but no arrow was pressed, so OK has nothing to commit and falls
    // through to play/pause.
    tap(rig, Qt::Key_Return);
    EXPECT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("pause")) == 1; }, 5000)) << "no scrub: OK toggles playback";

    // Right then Left lands back on the origin: nothing is sought.
    key(rig, Qt::Key_Right);
    key(rig, Qt::Key_Right, TvKeyEvent::Up);
    key(rig, Qt::Key_Left);
    key(rig, Qt::Key_Left, TvKeyEvent::Up);
    // One step right and one left cancel out in distance, yet the scrub itself still counts as
    // running until its delay has passed. That is why the commit, and not the second step, has to
    // notice that there is nothing to seek.
    ASSERT_TRUE(rig.screen->scrubRunning());
    rig.vt.advance(SeekBarController::kCommitAfterStepMs);
    rig.now();
    EXPECT_FALSE(rig.screen->scrubRunning()) << "the scrub commits 800 ms after its last step";
    rig.vt.advance(1000);
    EXPECT_TRUE(rig.seeks().isEmpty());
}

TEST(Media3VodControls, HeldArrowsStepTheScrubAndTheReleaseCommitsSooner)
{
    Rig rig;
    rig.playTo(60000);
    focusTheBar(rig);
    key(rig, Qt::Key_Right);
    const qint64 first = rig.screen->seekBar()->targetMs();
    // Six repeats 125 ms apart take 750 ms, less than the 800 ms step delay, so the scrub cannot
    // commit in the middle of the hold and the target keeps growing from the first press.
    for (int i = 0; i < 6; ++i) {
        rig.vt.advance(125);
        key(rig, Qt::Key_Right, TvKeyEvent::Repeat);
    }
    const qint64 held = rig.screen->seekBar()->targetMs();
    EXPECT_GT(held, first) << "each repeat steps again";
    EXPECT_EQ(rig.screen->focus(), VodFocus::seekBar);
    key(rig, Qt::Key_Right, TvKeyEvent::Up);
    // Stops one millisecond short of the release delay and then adds the last one, which pins the
    // delay from both sides. The seek must equal the target read before the release, so letting go
    // of the key adds no step of its own.
    rig.vt.advance(SeekBarController::kCommitAfterReleaseMs - 1);
    rig.now();
    EXPECT_TRUE(rig.screen->scrubRunning());
    rig.vt.advance(1);
    ASSERT_TRUE(rig.settle([&] { return !rig.seeks().isEmpty(); }, 5000));
    EXPECT_EQ(rig.seeks(), (QList<qint64>{held}));

    // A repeat off the bar (the arrow moves the focus) never scrubs.
    key(rig, Qt::Key_Down);
    key(rig, Qt::Key_Right, TvKeyEvent::Repeat);
    EXPECT_FALSE(rig.screen->scrubRunning());
}

// ------------------------------------------------------------ auto-hide

TEST(Media3VodControls, TheOverlayHidesByItselfOnlyWhilePlaying)
{
    {
        // Playing: five seconds after the last key.
        Rig rig;
        rig.playTo(1000);
        rig.screen->showControls();
        // Gives the overlay a focus, so that the check for no focus after hiding has something to
        // prove, and makes this key the moment from which the five seconds count.
        key(rig, Qt::Key_Down);
        rig.vt.advance(Media3VodScreen::kAutoHideMs - 1);
        EXPECT_TRUE(rig.screen->controlsVisible());
        rig.vt.advance(1);
        EXPECT_FALSE(rig.screen->controlsVisible());
        EXPECT_EQ(rig.screen->focus(), VodFocus::none);
    }
    {
        // Paused: never; playing again starts the count.
        Rig rig;
        rig.playTo(1000);
        rig.screen->showControls();
        rig.state(QStringLiteral("ready"), false);
        // A minute is twelve times the auto-hide delay, so a count that was still running from
        // showControls would have hidden the overlay long ago.
        rig.vt.advance(60000);
        EXPECT_TRUE(rig.screen->controlsVisible());
        rig.state(QStringLiteral("ready"), true);
        // The full delay has to pass again after playback resumes. The minute spent paused does
        // not count towards it.
        rig.vt.advance(Media3VodScreen::kAutoHideMs);
        EXPECT_FALSE(rig.screen->controlsVisible());
    }
    {
        // Under the track dialog: never; after it, five seconds.
        Dialog d;
        Rig rig(withDialog(d));
        rig.playTo(1000);
        rig.screen->showControls();
        rig.screen->tap(VodFocus::tracks);
        ASSERT_EQ(d.shown, 1);
        rig.vt.advance(60000);
        EXPECT_TRUE(rig.screen->controlsVisible());
        // An empty answer stands for a dismissed dialog. The count starts afresh at this point:
        // the minute under the dialog is not held against the overlay, which stays for another
        // five seconds less one millisecond.
        d.close(std::nullopt);
        rig.now();
        rig.vt.advance(Media3VodScreen::kAutoHideMs - 1);
        EXPECT_TRUE(rig.screen->controlsVisible());
        rig.vt.advance(1);
        EXPECT_FALSE(rig.screen->controlsVisible());
    }
    {
        // During a scrub: never; after its commit, five seconds.
        Rig rig;
        rig.playTo(60000);
        focusTheBar(rig);
        // Brings the count to 4900 of 5000 ms before the scrub starts. The 200 ms after the arrow
        // lead to 5100, past the old deadline, so the overlay can only still be there because the
        // scrub holds it.
        rig.vt.advance(Media3VodScreen::kAutoHideMs - 100);
        key(rig, Qt::Key_Right);
        rig.vt.advance(200);
        EXPECT_TRUE(rig.screen->controlsVisible()) << "the scrub holds the overlay";
        // 200 ms of the commit delay are already spent, so the remaining 600 bring the scrub
        // exactly to its commit 800 ms after the step. The five seconds are then measured from the
        // commit, not from the arrow key.
        rig.vt.advance(SeekBarController::kCommitAfterStepMs - 200);
        rig.now();
        ASSERT_FALSE(rig.screen->scrubRunning());
        rig.vt.advance(Media3VodScreen::kAutoHideMs - 1);
        EXPECT_TRUE(rig.screen->controlsVisible());
        rig.vt.advance(1);
        EXPECT_FALSE(rig.screen->controlsVisible());
    }
}

TEST(Media3VodControls, WhileHiddenAKeyOnlyBringsTheOverlayBack)
{
    Rig rig;
    rig.playTo(6000);
    // The test needs the overlay gone and the film running before the first key, otherwise the key
    // would act at once. The pause count is taken here as well, so that the checks below speak
    // only of the two presses.
    ASSERT_FALSE(rig.screen->controlsVisible());
    const int pauses = rig.calls(QStringLiteral("pause"));
    EXPECT_TRUE(key(rig, Qt::Key_MediaTogglePlayPause));
    EXPECT_TRUE(rig.screen->controlsVisible());
    EXPECT_EQ(rig.calls(QStringLiteral("pause")), pauses) << "the first press only shows the overlay";
    key(rig, Qt::Key_MediaTogglePlayPause);
    EXPECT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("pause")) == pauses + 1; }, 5000));
    // The overlay is up by now, so this shows that an unknown key is refused in that state too,
    // both on its press and on its release.
    EXPECT_FALSE(key(rig, Qt::Key_F5)) << "other keys pass on";
    EXPECT_FALSE(key(rig, Qt::Key_F5, TvKeyEvent::Up));
}

// ---------------------------------------------------------------- tracks

TEST(Media3VodControls, TheTrackDialogGivesTheFocusBackToTracksAndPicksMatchTheCurrentTracks)
{
    // The dialog answers with tracks as they were when it opened. These constants are such old
    // copies: groups 1, 2 and 3 belong to the first list, and a later list may hold the same ids
    // under other groups.
    const auto en = audio(1, QStringLiteral("a1"), QStringLiteral("en"));
    const auto de = audio(2, QStringLiteral("a2"), QStringLiteral("de"));
    const auto subsEn = text(3, QStringLiteral("t3"), QStringLiteral("en"));
    // Three states are packed into textId: no value means the subtitles are left alone, an empty
    // string means they are turned off, and anything else is the id that must be picked.
    struct Case {
        const char* name;
        std::optional<Media3TrackDialogResult> result;
        bool newTracks;        // the track list changed while the dialog showed
        bool bitmapInNewList;  // ... and its subtitle became image-based
        std::optional<int> audioGroup;
        std::optional<QString> textId; // selected subtitle; "" = off
        QString language;              // remembered afterwards
    };
    // With a new list each group moves up by 10, so German audio answered as group 2 has to be
    // selected as group 12, found through its id a2. The id a5 is in no list, so nothing is
    // selected. The third field of a result says whether the subtitles were part of the answer:
    // true with no track means off, false means untouched.
    const Case cases[] = {
        {"dismissed", std::nullopt, false, false, std::nullopt, std::nullopt, QString()},
        {"audio, same list", Media3TrackDialogResult{de, std::nullopt, false, 1}, false, false, 2, std::nullopt, QString()},
        {"audio, new list: matched by id", Media3TrackDialogResult{de, std::nullopt, false, 1}, true, false, 12, std::nullopt, QString()},
        {"audio, new list: gone", Media3TrackDialogResult{audio(5, QStringLiteral("a5"), QStringLiteral("fr")), std::nullopt, false, 1}, true,
         false, std::nullopt, std::nullopt, QString()},
        {"subtitles on", Media3TrackDialogResult{std::nullopt, subsEn, true, 1}, false, false, std::nullopt, QStringLiteral("t3"),
         QStringLiteral("en")},
        {"subtitles, new list: now image-based", Media3TrackDialogResult{std::nullopt, subsEn, true, 1}, true, true, std::nullopt,
         std::nullopt, QString()},
        {"subtitles off", Media3TrackDialogResult{std::nullopt, std::nullopt, true, 1}, false, false, std::nullopt, QString(), QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SubtitleMemory memory;
        Dialog d;
        Rig rig(withDialog(d));
        rig.playTo(3000);
        // Pushes a track list whose groups are moved by shift while the ids stay a1, a2 and t3.
        // The ids are set by hand to equal those in the dialog's answers. The text track is a
        // copy, so the answer in the table keeps its old group.
        auto trackList = [&](int rev, int shift, bool bitmap) {
            QVariantMap a1 = audioTrack(1 + shift, QStringLiteral("en"), QStringLiteral("en"), true);
            a1.insert(QStringLiteral("id"), QStringLiteral("a1"));
            QVariantMap a2 = audioTrack(2 + shift, QStringLiteral("de"), QStringLiteral("de"));
            a2.insert(QStringLiteral("id"), QStringLiteral("a2"));
            Media3VodTextTrack t = subsEn;
            t.group += shift;
            t.bitmap = bitmap;
            rig.push(tracks(rig.sid(), rig.oid(), rev, {videoTrack(1920, 1080)}, {a1, a2}, {textTrackMap(t)}));
        };
        trackList(1, 0, false);
        ASSERT_TRUE(rig.snap().tracks);
        rig.screen->showControls();
        // Puts the focus on the primary button first, so the focus found on tracks at the end is
        // not simply where it had been all along.
        key(rig, Qt::Key_Down);
        EXPECT_EQ(rig.screen->focus(), VodFocus::primary);
        rig.screen->tap(VodFocus::tracks);
        ASSERT_EQ(d.shown, 1);
        EXPECT_TRUE(rig.screen->trackDialogOpen());
        rig.screen->tap(VodFocus::tracks);
        EXPECT_EQ(d.shown, 1) << "one dialog at a time";
        // The order matters: the list changes after the dialog has opened and before it answers,
        // which is what makes the answer refer to outdated groups.
        if (k.newTracks)
            trackList(2, 10, k.bitmapInNewList);
        // Counted only now, after the lists were pushed, so a selection made on account of a new
        // list is not mistaken for one made by the answer.
        const int audioCalls = rig.calls(QStringLiteral("selectAudioTrack"));
        const int textCalls = rig.calls(QStringLiteral("selectTextTrack"));
        const int offCalls = rig.calls(QStringLiteral("setTextEnabled"));
        d.close(k.result);
        rig.settle([&] { return !rig.screen->trackDialogOpen(); }, 1000);
        rig.vt.advance(100);
        rig.now();
        EXPECT_FALSE(rig.screen->trackDialogOpen());
        EXPECT_EQ(rig.screen->focus(), VodFocus::tracks) << "the focus is back on the tracks control";
        EXPECT_TRUE(rig.screen->controlsVisible());

        const auto audioSel = rig.engine.callsOf(QStringLiteral("selectAudioTrack"));
        if (k.audioGroup) {
            ASSERT_EQ(audioSel.size(), audioCalls + 1);
            EXPECT_EQ(audioSel.last().args.value(QStringLiteral("group")).toInt(), *k.audioGroup);
        } else {
            EXPECT_EQ(audioSel.size(), audioCalls);
        }
        // Leaving the subtitles alone means neither of the two calls. Turning them off goes
        // through setTextEnabled, while picking a track goes through selectTextTrack; the
        // controller's record of the viewer's pick has to agree with the call in both cases.
        if (!k.textId) {
            EXPECT_EQ(rig.calls(QStringLiteral("selectTextTrack")), textCalls);
            EXPECT_EQ(rig.calls(QStringLiteral("setTextEnabled")), offCalls);
        } else if (k.textId->isEmpty()) {
            EXPECT_EQ(rig.calls(QStringLiteral("setTextEnabled")), offCalls + 1);
            EXPECT_TRUE(rig.c->userSubtitlePick() && rig.c->userSubtitlePick()->off);
        } else {
            EXPECT_EQ(rig.calls(QStringLiteral("selectTextTrack")), textCalls + 1);
            ASSERT_TRUE(rig.c->userSubtitlePick());
            EXPECT_EQ(rig.c->userSubtitlePick()->id, *k.textId);
        }
        // The language is remembered only if the pick took effect. The subtitle that became
        // image-based was chosen in the dialog too, but it could not be selected, so nothing is
        // stored for it.
        EXPECT_EQ(SubtitlePrefs::language(), k.language);
    }
}

// ------------------------------------------------------------- subtitles

TEST(Media3VodControls, TheCaptionKeyTurnsSubtitlesOnAndOffAndSaysSo)
{
    SubtitleMemory memory;
    {
        Rig rig;
        rig.playTo(3000);
        // The key is taken even though there is nothing to switch yet. It is not passed on to
        // anybody else, and no notice appears.
        EXPECT_TRUE(key(rig, Qt::Key_C));
        EXPECT_EQ(pill(rig, QStringLiteral("media3vod-subs-pill")), QString()) << "no track list yet: nothing";
        rig.push(tracks(rig.sid(), rig.oid(), 1, {videoTrack(1920, 1080)}, {audioTrack(1, QStringLiteral("en"), QStringLiteral("en"), true)},
                        {textTrack(2, QStringLiteral("de")), textTrack(3, QStringLiteral("en"))}));
        // German comes first in the list and English second, so picking t3 shows that the
        // remembered language decides and not the order of the tracks.
        SubtitlePrefs::rememberLanguage(QStringLiteral("en"));
        key(rig, Qt::Key_Subtitle);
        const QString on = pill(rig, QStringLiteral("media3vod-subs-pill"));
        EXPECT_TRUE(on.startsWith(QStringLiteral("Subtitles: "))) << on.toStdString();
        ASSERT_TRUE(rig.c->userSubtitlePick());
        EXPECT_EQ(rig.c->userSubtitlePick()->id, QStringLiteral("t3")) << "the remembered language";
        EXPECT_EQ(SubtitlePrefs::language(), QStringLiteral("en"));
        key(rig, Qt::Key_Subtitle, TvKeyEvent::Up);

        // A CC the track is now on turns them off; Control+C is no caption key.
        rig.push(tracks(rig.sid(), rig.oid(), 2, {videoTrack(1920, 1080)}, {audioTrack(1, QStringLiteral("en"), QStringLiteral("en"), true)},
                        {textTrack(2, QStringLiteral("de")), textTrack(3, QStringLiteral("en"), true)}));
        EXPECT_FALSE(key(rig, Qt::Key_C, TvKeyEvent::Down, Qt::ControlModifier));
        EXPECT_TRUE(rig.c->userSubtitlePick() && !rig.c->userSubtitlePick()->off);
        EXPECT_TRUE(key(rig, Qt::Key_C));
        EXPECT_EQ(pill(rig, QStringLiteral("media3vod-subs-pill")), QStringLiteral("Subtitles off"));
        EXPECT_TRUE(rig.c->userSubtitlePick() && rig.c->userSubtitlePick()->off);
        EXPECT_EQ(SubtitlePrefs::language(), QString());
        rig.vt.advance(Media3VodScreen::kPillMs);
        EXPECT_EQ(pill(rig, QStringLiteral("media3vod-subs-pill")), QString()) << "the notice lasts 2.5 s";
    }
    struct Case {
        const char* name;
        QVariantList text;
        const char* notice;
    };
    // The track carries a language like any other, and only the bitmap flag sets it apart. It must
    // lead to a notice of its own, since saying that the video has no subtitles would be untrue.
    QVariantMap bitmap = textTrack(2, QStringLiteral("en"));
    bitmap.insert(QStringLiteral("bitmap"), true);
    const Case cases[] = {
        {"no subtitles", {}, "No subtitles in this video"},
        {"image-based only", {bitmap}, "Image-based subtitles can\u2019t be displayed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.playTo(3000);
        rig.push(tracks(rig.sid(), rig.oid(), 1, {videoTrack(1920, 1080)}, {audioTrack(1, QStringLiteral("en"), QStringLiteral("en"), true)}, k.text));
        key(rig, Qt::Key_C);
        EXPECT_EQ(pill(rig, QStringLiteral("media3vod-subs-pill")), QString::fromUtf8(k.notice));
        // Each case has a fresh rig, so the count can be compared with zero instead of with an
        // earlier value.
        EXPECT_EQ(rig.calls(QStringLiteral("selectTextTrack")), 0);
    }
    {
        // With the track dialog up the caption key does nothing.
        Dialog d;
        Rig rig(withDialog(d));
        rig.playTo(3000);
        rig.push(tracks(rig.sid(), rig.oid(), 1, {videoTrack(1920, 1080)}, {audioTrack(1, QStringLiteral("en"), QStringLiteral("en"), true)},
                        {textTrack(2, QStringLiteral("en"))}));
        rig.screen->tap(VodFocus::tracks);
        ASSERT_TRUE(rig.screen->trackDialogOpen());
        // The key still counts as used while the dialog is up, so it is swallowed rather than
        // passed on; only its effect is missing.
        EXPECT_TRUE(key(rig, Qt::Key_Subtitle));
        EXPECT_EQ(pill(rig, QStringLiteral("media3vod-subs-pill")), QString());
        d.close(std::nullopt);
        rig.now();
    }
}

// ---------------------------------------------------------------- seeking

TEST(Media3VodControls, ARefusedSeekIsAnnouncedOnlyOnceAPictureShowsOnATitleThatCannotSeek)
{
    Rig rig;
    ASSERT_TRUE(rig.opened());
    // A source of kind none and a timeline marked as not seekable together make a title that
    // cannot seek. Both arrive before the picture, so the first tap is already refused, but
    // silently.
    rig.push(source(rig.sid(), rig.oid(), QStringLiteral("none")));
    rig.push(timeline(rig.sid(), rig.oid(), 2 * kHour, false));
    rig.screen->tap(VodFocus::forward10);
    EXPECT_EQ(pill(rig, QStringLiteral("media3vod-seek-pill")), QString()) << "no picture yet";
    // Ready alone is not a picture; the first frame event supplies it. Only then does the same tap
    // lead to a notice.
    rig.state(QStringLiteral("ready"), true);
    rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 300}});
    ASSERT_FALSE(rig.snap().canSeek);
    rig.screen->tap(VodFocus::forward10);
    EXPECT_EQ(pill(rig, QStringLiteral("media3vod-seek-pill")), QStringLiteral("Seeking is not available for this video"));
    rig.vt.advance(Media3VodScreen::kPillMs - 1);
    EXPECT_NE(pill(rig, QStringLiteral("media3vod-seek-pill")), QString());
    rig.vt.advance(1);
    EXPECT_EQ(pill(rig, QStringLiteral("media3vod-seek-pill")), QString());
    // Covers both taps: the one made before the picture was not kept back to be carried out later
    // either.
    EXPECT_TRUE(rig.seeks().isEmpty());
}

// ---------------------------------------------------------- failure card

TEST(Media3VodControls, TheFailureCardPutsTheStandardPlayerFirstUnlessItIsADeadEnd)
{
    struct Case {
        const char* name;
        Rig::Options options;
        bool wedge;
        QStringList buttons; // in focus order
    };
    // Switching the fallback off keeps the failure on this screen, so that the card can be looked
    // at; the checks below rely on the route not having been popped.
    auto opts = [](bool lowTier, QString group, bool locked, bool wedged) {
        Rig::Options o;
        o.lowTier = lowTier;
        o.group = std::move(group);
        o.lockedDown = locked;
        o.wedged = wedged;
        o.fallbackEnabled = false;
        return o;
    };
    // The first button is the one the card recommends. A UHD title, told here by the 4K in its
    // group name, on a weak device puts retry before the standard player. A locked-down screen has
    // no standard player at all, and a wedged engine gets a separate card without this row of
    // buttons.
    const Case cases[] = {
        {"offered", opts(false, QStringLiteral("Films"), false, false), false, {"standard", "retry", "back"}},
        {"weak device, UHD title", opts(true, QStringLiteral("4K Films"), false, false), false, {"retry", "standard", "back"}},
        {"locked down", opts(false, QStringLiteral("Films"), true, false), false, {"retry", "back"}},
        {"engine wedged", opts(false, QStringLiteral("Films"), false, true), true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig(k.options);
        ASSERT_TRUE(rig.opened());
        rig.decoderFailure();
        ASSERT_TRUE(rig.settle([&] { return rig.screen->cardShowing(); }, 20000));
        EXPECT_FALSE(rig.route.popped);
        EXPECT_TRUE(rig.screen->pills().isEmpty());
        EXPECT_EQ(rig.screen->wedgeCard(), k.wedge);
        if (k.wedge) {
            EXPECT_EQ(rig.screen->statusCard(), nullptr);
            EXPECT_TRUE(rig.screen->wedgeDetail().startsWith(QStringLiteral("W:decoder-init"))) << rig.screen->wedgeDetail().toStdString();
            continue;
        }
        Media3StatusCard* card = rig.screen->statusCard();
        ASSERT_NE(card, nullptr);
        // Turns the buttons into words, so a mismatch prints a readable list. The same list then
        // gives the position of the back button.
        QStringList order;
        for (Media3StatusCard::Button b : card->order())
            order << (b == Media3StatusCard::Button::standard ? "standard" : b == Media3StatusCard::Button::retry ? "retry" : "back");
        EXPECT_EQ(order, k.buttons);
        // A key at the root hands the focus to the card; the card's Back leaves.
        bool cardFocus = false;
        QObject::connect(rig.screen.get(), &Media3VodScreen::cardFocusWanted, [&] { cardFocus = true; });
        EXPECT_TRUE(key(rig, Qt::Key_Left));
        EXPECT_TRUE(cardFocus);
        card->shown();
        rig.vt.advance(Media3StatusCard::kArmMs);
        // The card's tap takes a position in its own order, not a kind of button. Back is at 2
        // when there are three buttons but at 1 when locked down, so the position is looked up.
        card->tap(int(order.indexOf("back")));
        ASSERT_TRUE(rig.settle([&] { return rig.route.popped.has_value(); }, 5000));
        EXPECT_EQ(rig.route.popped->reason, QStringLiteral("back"));
    }
}

// ------------------------------------------------------------ what it says

TEST(Media3VodControls, TheCaptionNamesTheFocusedControlAndThePrimaryButtonFollowsPlayback)
{
    Rig rig;
    rig.playTo(3000);
    rig.screen->showControls();
    EXPECT_EQ(rig.screen->caption(), QString()) << "nothing focused";
    key(rig, Qt::Key_Down);
    EXPECT_EQ(rig.screen->caption(), QStringLiteral("Pause"));
    key(rig, Qt::Key_Left);
    key(rig, Qt::Key_Left);
    EXPECT_EQ(rig.screen->caption(), QStringLiteral("Rewind 30 seconds"));
    // The focus starts on the 30 second rewind, and the six presses are meant to push against the
    // right end. If the row wrapped there, the focus would come round to the left again instead of
    // resting on tracks.
    for (int i = 0; i < 6; ++i)
        key(rig, Qt::Key_Right);
    EXPECT_EQ(rig.screen->focus(), VodFocus::tracks) << "the row never wraps";
    EXPECT_EQ(rig.screen->caption(), QStringLiteral("Audio & subtitles"));
    key(rig, Qt::Key_Up);
    EXPECT_EQ(rig.screen->caption(), QStringLiteral("Left / Right to scrub, OK to jump, Back to cancel"));
    key(rig, Qt::Key_Up);
    EXPECT_EQ(rig.screen->focus(), VodFocus::back);
    EXPECT_EQ(rig.screen->caption(), QString());

    // Reads the label anew on each call, so it follows the events pushed between the checks. The
    // focus constant also serves as the position of the button in the transport list.
    auto primary = [&] { return rig.screen->transport().at(VodFocus::primary).toMap().value(QStringLiteral("label")).toString(); };
    EXPECT_EQ(primary(), QStringLiteral("Pause"));
    rig.push(position(rig.sid(), rig.oid(), 4000, 2 * kHour, false));
    EXPECT_EQ(primary(), QStringLiteral("Play")) << "not set to play";
    rig.push(completed(rig.sid(), rig.oid()));
    EXPECT_EQ(primary(), QStringLiteral("Replay"));

    // Mute shows its opposite; the picture size cycles with a short notice.
    auto mute = [&] { return rig.screen->topControls().at(2).toMap().value(QStringLiteral("label")).toString(); };
    EXPECT_EQ(mute(), QStringLiteral("Mute"));
    const FitMode before = rig.screen->fitMode();
    rig.screen->tap(VodFocus::fit);
    // Compared with the mode that follows the one found at the start, because the choice is
    // remembered beyond this screen and the starting mode need not be a fixed one.
    EXPECT_EQ(rig.screen->fitMode(), FitPolicy::next(before));
    EXPECT_EQ(FitPrefs::current(), rig.screen->fitMode()) << "the choice is remembered";
    EXPECT_TRUE(pill(rig, QStringLiteral("media3vod-fit-pill")).startsWith(QStringLiteral("Picture size: ")));
    rig.vt.advance(Media3VodScreen::kFitPillMs);
    EXPECT_EQ(pill(rig, QStringLiteral("media3vod-fit-pill")), QString());
}

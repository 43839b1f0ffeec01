// The native film screen in a real window, pushed on the app's route stack
// against the scripted native side: key presses, releases and auto-repeat
// through the key router, mouse clicks and touches on the controls, the
// real track dialog walked by keys, the layout in Arabic, and screenshots
// under Xvfb (build/artifacts/media3vod_*.png).
#include "support/layout_check.h"
#include "support/media3_vod_rig.h"
#include "support/native_screens_rig.h"

#include "l10n/l10n_qml.h"
#include "utils/playback_format.h"
#include "navigation/navigator.h"
#include "screens/media3_screen_routes.h"
#include "widgets/media3_track_dialog.h"

#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/window_frames.h"
#include "support/window_keys.h"
#include "support/xvfb_child.h"

#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace olvotest;
using namespace olvotest::vod;

namespace {

// A 16:9 test pattern standing for the session's picture.
QString writePattern(const QString& dir)
{
    // Drawn at run time into the Stage's temporary directory, so the tests depend on no image on
    // disk. 320 by 180 is 16:9, the same shape as the 1920 by 1080 size that pushTracks reports.
    QImage pattern(320, 180, QImage::Format_RGB32);
    QPainter p(&pattern);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // The integer division rounds down, so the bars start at 0, 45, 91, 137, 182, 228 and 274.
    // Each is 320 / 7 + 1 = 46 pixels wide, which closes the gap that 45 would leave where a step
    // is 46, and brings the last one exactly to 274 + 46 = 320.
    for (int i = 0; i < 7; ++i)
        p.fillRect(i * 320 / 7, 0, 320 / 7 + 1, 180, bars[i]);
    // The painter is finished with the image before the image is read for saving.
    p.end();
    const QString file = dir + QStringLiteral("/pattern.png");
    pattern.save(file);
    return file;
}

// One film screen shown in a window of its own. The member order matters, because destruction runs
// backwards: place and nav are declared before the rig and the window that use them, and so
// outlive both. The constructor also hands out the addresses of place, warnings and this, so a
// Stage has to stay where it was built.
struct Stage {
    NavigatorScreenRoute place;
    Navigator nav;
    QQmlEngine qml;
    QList<QQmlError> warnings;
    QTemporaryDir dir;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<QQuickWindow> window;
    // Not owned: it points into the window's item tree and is of no use once the window has been
    // reset.
    QQuickItem* stack = nullptr;
    // Empty while the screen is still on the stack. It is filled when the route completes with an
    // exit result, so the tests read it both as "has left" and for the reason.
    std::optional<Media3ExitResult> popped;

    // The options are taken by value because the route and the picture source are overwritten
    // here. If no window opens, the constructor returns early with no page pushed and stack
    // possibly null, which is why every test asserts s.window before anything else.
    explicit Stage(ScreenRig::Options o = {}, QSize size = {1280, 720})
    {
        installKeyRouter();
        // Set before the rig is built, since the options are handed over in its constructor. The
        // real route does not exist yet at that point; attach() connects place to it further down.
        o.route = &place;
        const QUrl picture = QUrl::fromLocalFile(writePattern(dir.path()));
        // The argument is ignored, so whatever number the view asks for it gets the same pattern.
        // The URL is captured by value and does not depend on this constructor's locals.
        o.pictureSource = [picture](int) { return picture; };
        rig = std::make_unique<ScreenRig>(o);
        window = openStackWindow(qml, nav, size, stack, &warnings);
        if (!window)
            return;
        showFirstPage(nav, *window);
        // The view receives the screen as a plain QObject pointer in its route properties. The rig
        // keeps ownership, so the view must be gone before the rig is.
        auto* route = new Route(Media3ScreenRoutes::vodViewUrl(),
                                {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(rig->screen.get())}}, RouteTransition{});
        // Returning false refuses the pop and hands the decision to the screen's onBack(), which
        // may only hide the overlay. A pop that went straight through would skip that step and the
        // exit result with it.
        route->setWillPop([s = rig->screen.get()] {
            s->onBack();
            return false;
        });
        place.attach(route);
        // Connected before the push so that no completion can be missed. A route that completes
        // with a value of some other type leaves popped empty, and a test waiting for it then
        // fails.
        QObject::connect(route, &Route::completed, [this](const QVariant& v) {
            if (v.metaType() == QMetaType::fromType<Media3ExitResult>())
                popped = v.value<Media3ExitResult>();
        });
        nav.pushRoute(route);
        // Keys sent before the view has active focus would not reach it. The outcome of the wait
        // is not asserted here; a test that builds on it can check rootFocused(), as the first one
        // does.
        waitUntil([&] { return hasActiveFocus(stack, QStringLiteral("media3vod-root")); }, 5000);
    }
    ~Stage()
    {
        // The window goes first, while the screen its view is bound to is still alive in the rig.
        // The root, the language and the layout direction are process-wide, so they are put back
        // here, which also happens when a failed ASSERT leaves a test early.
        window.reset();
        Navigator::setRoot(nullptr);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // Any QML warning fails the test, even if all its own expectations held. The list is read
        // after the window is gone, so warnings raised while the view is torn down count too.
        for (const QQmlError& e : warnings)
            ADD_FAILURE() << e.toString().toStdString();
    }

    Media3VodScreen& screen() { return *rig->screen; }
    QQuickItem* item(const QString& name) { return findItem(stack, name); }
    // Gives the item's box in scene coordinates, which are also the window coordinates that
    // QTest's mouse and touch calls take. An unknown name gives an empty rectangle.
    QRectF rect(const QString& name)
    {
        QQuickItem* it = item(name);
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }
    // Goes in as a window system event, so it travels the route of a real key and passes the
    // installed key router. It is used instead of QTest::keyClick because it can carry the
    // auto-repeat flag. The call to rig->now() follows every event, before the caller looks at the
    // result.
    void key(int k, bool press, bool autoRepeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        qt_handleKeyEvent(window.get(), press ? QEvent::KeyPress : QEvent::KeyRelease, k, mods, text, autoRepeat, 1);
        rig->now();
    }
    // Virtual time moves 200 ms before each press, so taps are spaced out as separate presses:
    // three taps in a row take 600 ms on the rig's clock and no real waiting.
    void tap(int k, const QString& text = {})
    {
        rig->vt.advance(200);
        key(k, true, false, Qt::NoModifier, text);
        key(k, false, false, Qt::NoModifier, text);
    }
    // The ASSERT ends only this helper, not the calling test, which goes on to its next line. The
    // message names the control that was missing or had no size.
    void click(const QString& name)
    {
        const QRectF r = rect(name);
        ASSERT_FALSE(r.isEmpty()) << name.toStdString();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
        rig->now();
    }
    void touch(const QString& name)
    {
        // Created once and shared by all Stages in the process, since a touch device is registered
        // with Qt and not with a window.
        static QPointingDevice* screen = QTest::createTouchDevice();
        const QPoint p = rect(name).center().toPoint();
        // Each touchEvent() is a temporary that sends its event when the statement ends. Press and
        // release therefore arrive as two events; chained in one statement they would not.
        QTest::touchEvent(window.get(), screen).press(0, p);
        QTest::touchEvent(window.get(), screen).release(0, p);
        rig->now();
    }
    bool rootFocused() { return hasActiveFocus(stack, QStringLiteral("media3vod-root")); }
    bool settledView() { return waitForRest(window.get(), window->contentItem()); }
    // Looks only at the direct children and returns the text of the first one that has such a
    // property. A pill that does not exist gives an empty string, so this can be polled inside
    // waitUntil before the pill appears.
    QString pillText(const QString& key)
    {
        QQuickItem* p = item(key);
        if (!p)
            return {};
        for (QQuickItem* child : p->childItems())
            if (child->property("text").isValid())
                return child->property("text").toString();
        return {};
    }
};

// Works on its own copy of the map; an id already present is replaced.
QVariantMap withId(QVariantMap track, const QString& id)
{
    track.insert(QStringLiteral("id"), id);
    return track;
}

// The message carries the rig's current sid and oid, so the tests call this after playTo(). The
// audio groups are 1 (English, selected) and 2 (Deutsch); the dialog test relies on exactly that
// pair when it expects group 2 to be chosen.
void pushTracks(ScreenRig& rig)
{
    rig.push(tracks(rig.sid(), rig.oid(), 1, {videoTrack(1920, 1080)},
                    {withId(audioTrack(1, QStringLiteral("en"), QStringLiteral("English"), true), QStringLiteral("a1")),
                     withId(audioTrack(2, QStringLiteral("de"), QStringLiteral("Deutsch")), QStringLiteral("a2"))},
                    {textTrack(3, QStringLiteral("en"))}));
    rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}});
}

} // namespace

TEST(Media3VodWindow, KeysPressedHeldAndReleasedReachTheOverlay)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.rig->playTo(60000);
    ASSERT_TRUE(s.rootFocused());
    pushTracks(*s.rig);
    // A precondition, not just a check: with the overlay already up, the first Down below would
    // move the focus instead of only showing the controls.
    ASSERT_FALSE(s.screen().controlsVisible()) << "hidden five seconds into playback";

    // The first key only brings the overlay; Down and Up reach the seek bar.
    s.tap(Qt::Key_Down);
    EXPECT_TRUE(s.screen().controlsVisible());
    EXPECT_EQ(s.screen().focus(), VodFocus::none);
    s.tap(Qt::Key_Down);
    EXPECT_EQ(s.screen().focus(), VodFocus::primary);
    s.tap(Qt::Key_Up);
    ASSERT_EQ(s.screen().focus(), VodFocus::seekBar);
    // The focus changes in the screen object at once, while the caption is a text in the view, so
    // it is waited for.
    ASSERT_TRUE(waitUntil([&] { return s.item(QStringLiteral("media3vod-caption"))->property("text").toString().startsWith("Left / Right"); }));

    // Right held: a press, six auto-repeats, the release; 450 ms later the seek.
    s.key(Qt::Key_Right, true);
    // The target after a single press, kept to show that the repeats move it further.
    const qint64 first = s.screen().seekBar()->targetMs();
    // A held key arrives as pairs of release and press, both flagged as auto-repeat, here six
    // pairs 125 ms apart, or 750 ms of holding. The flagged releases must not count as letting go.
    for (int i = 0; i < 6; ++i) {
        s.rig->vt.advance(125);
        s.key(Qt::Key_Right, false, true);
        s.key(Qt::Key_Right, true, true);
    }
    EXPECT_GT(s.screen().seekBar()->targetMs(), first);
    // The clock in the view has to show the scrub target, not the playing position. Both sides go
    // through the same formatter, so only the value is compared.
    ASSERT_TRUE(waitUntil([&] { return s.item(QStringLiteral("media3vod-time-pos"))->property("text").toString() ==
                                        PlaybackFormat::clockMs(s.screen().seekBar()->targetMs()); }));
    // Read before the release, so that the seek is compared with what the viewer last saw.
    const qint64 target = s.screen().seekBar()->targetMs();
    s.key(Qt::Key_Right, false);
    // The release alone sends nothing; the seek goes out once kCommitAfterReleaseMs has passed on
    // the virtual clock. The list below must then hold exactly one entry: seven presses, one seek.
    EXPECT_TRUE(s.rig->seeks().isEmpty());
    s.rig->vt.advance(SeekBarController::kCommitAfterReleaseMs);
    ASSERT_TRUE(s.rig->settle([&] { return !s.rig->seeks().isEmpty(); }, 5000));
    EXPECT_EQ(s.rig->seeks(), (QList<qint64>{target}));

    // The caption key, as CC and as the letter; Control+C is not it.
    s.tap(Qt::Key_C, QStringLiteral("c"));
    EXPECT_TRUE(s.screen().subsPill().has_value());
    ASSERT_TRUE(waitUntil([&] { return s.pillText(QStringLiteral("media3vod-subs-pill")).startsWith("Subtitles: "); }));
    // Lets the pill from the plain C run out first. If it were still up, the check after Control+C
    // could not tell an old pill from a new one.
    s.rig->vt.advance(Media3VodScreen::kPillMs);
    s.rig->vt.advance(200);
    s.key(Qt::Key_C, true, false, Qt::ControlModifier, QStringLiteral("\x03"));
    s.key(Qt::Key_C, false, false, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_FALSE(s.screen().subsPill().has_value());

    // Back: held, it acts once; the first hides the overlay, the next leaves.
    ASSERT_TRUE(s.screen().controlsVisible());
    // If the repeated press counted as a second Back, it would leave the screen right after the
    // first had hidden the overlay, and popped would be set below.
    s.key(Qt::Key_Escape, true);
    s.key(Qt::Key_Escape, false, true);
    s.key(Qt::Key_Escape, true, true);
    s.key(Qt::Key_Escape, false);
    EXPECT_FALSE(s.screen().controlsVisible());
    EXPECT_FALSE(s.popped);
    s.tap(Qt::Key_Escape);
    ASSERT_TRUE(s.popped);
    EXPECT_EQ(s.popped->reason, QStringLiteral("back"));
}

TEST(Media3VodWindow, ClicksAndTouchesActOnTheControls)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.rig->playTo(60000);
    s.screen().showControls();
    ASSERT_TRUE(s.settledView());

    s.click(QStringLiteral("media3vod-ctl-2"));
    // The call passes through the scripted native side, so it is awaited with settle(). Focus and
    // picture size are the screen's own state and are read straight after the click.
    EXPECT_TRUE(s.rig->settle([&] { return s.rig->calls(QStringLiteral("pause")) == 1; }, 5000)) << "a click on pause";
    EXPECT_EQ(s.screen().focus(), VodFocus::none) << "a tap does not move the focus";

    // The expected modes are worked out from the mode found here, so the test holds whatever mode
    // the screen starts in.
    const FitMode fit = s.screen().fitMode();
    s.click(QStringLiteral("media3vod-ctl-101"));
    EXPECT_EQ(s.screen().fitMode(), FitPolicy::next(fit)) << "a click on picture size";
    EXPECT_TRUE(s.screen().fitPill().has_value());
    s.click(QStringLiteral("media3vod-ctl-101-label"));
    EXPECT_EQ(s.screen().fitMode(), FitPolicy::next(FitPolicy::next(fit))) << "the visible label acts as its control";

    // The touch lands once the view is at rest again after the clicks above
    // (sent while it still changed, it missed the button now and then).
    ASSERT_TRUE(s.settledView());
    s.touch(QStringLiteral("media3vod-ctl-3"));
    ASSERT_TRUE(s.rig->settle([&] { return !s.rig->seeks().isEmpty(); }, 5000)) << "a touch on forward 10";
    // Playback stood at 60000 ms, and ten seconds forward makes 70000.
    EXPECT_EQ(s.rig->seeks().last(), 70000);

    // A click on the bar seeks where it lands.
    QQuickItem* bar = s.item(QStringLiteral("media3vod-seekbar"));
    ASSERT_TRUE(bar);
    const QRectF r = s.rect(QStringLiteral("media3vod-seekbar"));
    QTest::mouseClick(s.window.get(), Qt::LeftButton, Qt::NoModifier, QPointF(r.left() + r.width() / 2, r.center().y()).toPoint());
    // Two seeks: the touch on forward 10 and this click. The middle of the bar should land near
    // one hour; the tolerance of three minutes covers rounding to whole pixels and the exact
    // extent of the track inside the item.
    ASSERT_TRUE(s.rig->settle([&] { return s.rig->seeks().size() == 2; }, 5000));
    EXPECT_NEAR(double(s.rig->seeks().last()), kHour, 3 * 60000);

    // A click on the picture hides the overlay, the next one shows it.
    QTest::mouseClick(s.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 360));
    EXPECT_FALSE(s.screen().controlsVisible());
    QTest::mouseClick(s.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 360));
    EXPECT_TRUE(s.screen().controlsVisible());

    // Back on the top bar leaves.
    s.click(QStringLiteral("media3vod-ctl-100"));
    ASSERT_TRUE(s.rig->settle([&] { return s.popped.has_value(); }, 5000));
    EXPECT_EQ(s.popped->reason, QStringLiteral("back"));
}

// The overlay takes the pointer from the moment it is called up: a click
// that comes before its fade has drawn a step (a slow machine draws it
// late) reaches the button under it, not the picture, which would hide it.
TEST(Media3VodWindow, AClickAsTheControlsAreCalledUpReachesTheirButton)
{
    ScreenRig::Options o;
    // Needed here: the test is about the moment between calling the overlay up and the first step
    // of its fade.
    o.animations = true;
    Stage s(o);
    ASSERT_TRUE(s.window);
    s.rig->playTo(60000);
    s.screen().hideControls();
    QQuickItem* controls = s.item(QStringLiteral("media3vod-controls"));
    ASSERT_TRUE(controls);
    // Waits until the fade-out has run to its end, so that the opacity really is zero when the
    // overlay is called up again.
    ASSERT_TRUE(waitUntil([&] { return !controls->isVisible(); })) << "the overlay faded out";
    // Measured while the overlay is hidden; its items keep their geometry, and nothing has to be
    // looked up between the two clicks.
    const QPoint back = s.rect(QStringLiteral("media3vod-ctl-100")).center().toPoint();
    // A click on the picture calls the overlay up; the next click comes
    // before a frame is drawn.
    QTest::mouseClick(s.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 360));
    ASSERT_TRUE(s.screen().controlsVisible());
    // Guards the premise. Had a frame of the fade been drawn already, the next click would pass
    // without testing anything. The clicks go through QTest directly because click() would run
    // rig->now() between them.
    ASSERT_EQ(controls->opacity(), 0.0) << "the fade has not begun";
    QTest::mouseClick(s.window.get(), Qt::LeftButton, Qt::NoModifier, back);
    ASSERT_TRUE(s.rig->settle([&] { return s.popped.has_value(); }, 5000)) << "the click reached Back";
    EXPECT_EQ(s.popped->reason, QStringLiteral("back"));
}

TEST(Media3VodWindow, TheTrackDialogOpensByKeysAndTheFocusComesBackToTracks)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.rig->playTo(3000);
    pushTracks(*s.rig);
    s.screen().showControls();
    s.tap(Qt::Key_Down);
    // Down puts the focus on play and pause, the third control of the row. Three steps to the
    // right go over forward 10 and one more control to tracks, the last of the six.
    for (int i = 0; i < 3; ++i)
        s.tap(Qt::Key_Right);
    ASSERT_EQ(s.screen().focus(), VodFocus::tracks);
    s.tap(Qt::Key_Return);
    ASSERT_TRUE(s.screen().trackDialogOpen());
    ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(s.stack, QStringLiteral("media3-track-dialog")); }));
    // Taken from the properties of the route now on top, which shows that the dialog was pushed on
    // the same stack as the screen.
    auto* dialog = qobject_cast<Media3TrackDialog*>(s.nav.current()->properties().value(QStringLiteral("dialog")).value<QObject*>());
    ASSERT_TRUE(dialog);
    // The dialog's arming time is let pass before it gets its first key, so that the Return below
    // counts as a choice.
    s.rig->vt.advance(Media3TrackDialog::kArmMs);

    // The keys go to the dialog now: Down to the other audio track, OK.
    const int before = dialog->focusRow();
    s.tap(Qt::Key_Down);
    EXPECT_NE(dialog->focusRow(), before);
    EXPECT_EQ(s.screen().focus(), VodFocus::tracks) << "the overlay saw nothing";
    // focusRow() is used as an index into rows(). The check on the kind makes sure that Down
    // landed on an audio track, since Return on another kind of row would lead to a different
    // call.
    const QVariantMap row = dialog->rows().at(dialog->focusRow()).toMap();
    ASSERT_EQ(row.value(QStringLiteral("kind")).toString(), QStringLiteral("audio")) << row.value(QStringLiteral("label")).toString().toStdString();
    s.tap(Qt::Key_Return);
    ASSERT_TRUE(s.rig->settle([&] { return !s.screen().trackDialogOpen(); }, 2000));
    ASSERT_TRUE(waitUntil([&] { return s.rootFocused(); })) << "the screen has the keys again";
    EXPECT_EQ(s.screen().focus(), VodFocus::tracks);
    // At least one call is enough, as only the last one is compared. Group 2 is the Deutsch track
    // from pushTracks, the one that was not selected at the start.
    ASSERT_TRUE(s.rig->settle([&] { return s.rig->calls(QStringLiteral("selectAudioTrack")) >= 1; }, 5000));
    EXPECT_EQ(s.rig->engine.callsOf(QStringLiteral("selectAudioTrack")).last().args.value(QStringLiteral("group")).toInt(), 2);
    EXPECT_FALSE(s.popped);
}

TEST(Media3VodWindow, InArabicThePlayerStaysLeftToRightAndInsideTheWindow)
{
    // Set before the Stage is built, so the view is created in Arabic from the start. The Stage's
    // destructor puts both settings back.
    L10nQml::instance().setLanguage(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    Stage s;
    ASSERT_TRUE(s.window);
    s.rig->playTo(3000);
    s.screen().showControls();
    s.tap(Qt::Key_Down);
    ASSERT_TRUE(s.settledView());
    const QRectF win(0, 0, s.window->width(), s.window->height());
    // The transport runs from rewind at the left to tracks at the right, as
    // Left and Right walk it; the clocks bracket the bar the same way.
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(s.rect(QStringLiteral("media3vod-ctl-%1").arg(i)).right(), s.rect(QStringLiteral("media3vod-ctl-%1").arg(i + 1)).left() + 1) << i;
    // The extra pixel in these comparisons allows for neighbours that touch or differ by a
    // fraction after scaling; real overlap or a mirrored order still fails.
    const QRectF pos = s.rect(QStringLiteral("media3vod-time-pos"));
    const QRectF bar = s.rect(QStringLiteral("media3vod-seekbar"));
    const QRectF dur = s.rect(QStringLiteral("media3vod-time-dur"));
    EXPECT_LT(pos.right(), bar.left() + 1);
    EXPECT_LT(bar.right(), dur.left() + 1);
    EXPECT_LT(s.rect(QStringLiteral("media3vod-ctl-100")).right(), s.rect(QStringLiteral("media3vod-ctl-101")).left()) << "back stays at the left";
    // The outermost items of each row stand for the rest. A name that is not found fails as well,
    // because QRectF::contains() is false for an empty rectangle.
    for (const char* name : {"media3vod-ctl-0", "media3vod-ctl-5", "media3vod-ctl-100", "media3vod-ctl-104", "media3vod-time-dur", "media3vod-caption"})
        EXPECT_TRUE(win.contains(s.rect(QString::fromLatin1(name)))) << name;
    // The texts are the Arabic ones.
    const QString caption = s.item(QStringLiteral("media3vod-caption"))->property("text").toString();
    EXPECT_FALSE(caption.isEmpty());
    // Qt judges this by the first strongly directional character, so a caption left in English
    // would fail.
    EXPECT_TRUE(caption.isRightToLeft()) << caption.toStdString();
    // Right still moves to the control on the right.
    s.tap(Qt::Key_Right);
    EXPECT_EQ(s.screen().focus(), VodFocus::forward10);
}

TEST(Media3VodWindow, TheRouterPushesTheFilmScreenWithItsView)
{
    installKeyRouter();
    Navigator nav;
    QQmlEngine qml;
    QList<QQmlError> warnings;
    QQuickItem* stack = nullptr;
    std::unique_ptr<QQuickWindow> window = openStackWindow(qml, nav, {1280, 720}, stack, &warnings);
    ASSERT_TRUE(window);
    showFirstPage(nav, *window);
    {
        // The inner block ends the rig, and with it the screen, before the window and the
        // navigator root are taken down below. The rig gets the real navigator, so it is the app's
        // own router that pushes the view here, not the test.
        NativeScreensRig rig(false, &nav);
        rig.open(kNativeFilm);
        auto* screen = rig.screen<Media3VodScreen>();
        ASSERT_NE(screen, nullptr) << "the router pushed the film screen";
        ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(stack, QStringLiteral("media3vod-root")); })) << "its view has the keys";
        // The session has to have asked the native side to open before keys are sent; otherwise
        // Back would test a screen that has not started yet.
        ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("open")) >= 1; }));
        rig.now();
        ASSERT_TRUE(waitUntil([&] {
            // Looked up anew on each poll, because the bar may not exist yet when the wait begins.
            QQuickItem* bar = findItem(stack, QStringLiteral("media3vod-controls-bottom"));
            return bar && bar->isVisible();
        }));
        // Down reaches the overlay; Back before the first picture leaves at once.
        qt_handleKeyEvent(window.get(), QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, {}, false, 1);
        qt_handleKeyEvent(window.get(), QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, {}, false, 1);
        EXPECT_EQ(screen->focus(), VodFocus::primary);
        qt_handleKeyEvent(window.get(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, {}, false, 1);
        qt_handleKeyEvent(window.get(), QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, {}, false, 1);
        ASSERT_TRUE(rig.finished(5000));
        ASSERT_TRUE(rig.result->has_value());
        // No picture was ever reported, so a single Back has to leave, although the overlay is up.
        // During playback the first one would only hide it.
        EXPECT_EQ((*rig.result)->reason, QStringLiteral("back"));
        EXPECT_TRUE(rig.standard.isEmpty());
    }
    window.reset();
    Navigator::setRoot(nullptr);
    for (const QQmlError& e : warnings)
        ADD_FAILURE() << e.toString().toStdString();
}

// The film screen's faces in English and Arabic at both sizes: the bars
// while playing, the audio and subtitle dialog over them and the status
// card when the decoder fails for good.
TEST(Media3VodWindow, EveryFaceIsLaidOutSoundly)
{
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        for (const char* language : {"en", "ar"}) {
            // Names the pass in every failure message, for instance "ar 1920", since the same
            // lines run several times.
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
            L10nQml::instance().setLanguage(QString::fromLatin1(language));
            {
                // Each Stage has a block of its own, so its window and navigator root are gone
                // before the next one is opened.
                Stage s({}, size);
                ASSERT_TRUE(s.window);
                s.rig->playTo(65000);
                pushTracks(*s.rig);
                s.rig->state(QStringLiteral("ready"), true);
                s.screen().showControls();
                ASSERT_TRUE(s.settledView());
                EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "the bars";
                // Activates the control on the screen object directly; the way there by keys has
                // its own test.
                s.screen().tap(VodFocus::tracks);
                ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(s.stack, QStringLiteral("media3-track-dialog")); }));
                ASSERT_TRUE(s.settledView());
                EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "the track dialog";
            }
            {
                ScreenRig::Options o;
                // With the fallback off, a decoder failure ends on the status card, which is the
                // face wanted here. The session is only opened and not played, so the failure
                // comes before any picture.
                o.fallbackEnabled = false;
                Stage s(o, size);
                ASSERT_TRUE(s.window);
                ASSERT_TRUE(s.rig->opened());
                s.rig->decoderFailure();
                ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(s.stack, QStringLiteral("media3vod-status-card")); }));
                ASSERT_TRUE(s.settledView());
                EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "the status card";
            }
        }
    }
    L10nQml::instance().setLanguage(QStringLiteral("en"));
}

namespace {

// Each block builds its own Stage and saves one picture. A failed ASSERT returns from this
// function, so the shots after it are not taken either.
void vodShots()
{
    {
        // Playing with the overlay up and the focus on the seek bar while scrubbing.
        Stage s;
        ASSERT_TRUE(s.window);
        s.rig->playTo(65000);
        pushTracks(*s.rig);
        s.rig->state(QStringLiteral("ready"), true);
        s.screen().showControls();
        s.tap(Qt::Key_Down);
        s.tap(Qt::Key_Up);
        // Pressed and not released on purpose: the release would start the commit, and the shot
        // needs the scrub still running.
        s.key(Qt::Key_Right, true);
        ASSERT_TRUE(s.screen().scrubRunning());
        ASSERT_TRUE(s.settledView());
        ASSERT_TRUE(saveShot(*s.window, QStringLiteral("media3vod_bar.png")));
    }
    {
        // Resumed: the notice over the picture.
        ScreenRig::Options o;
        // 754000 ms is 754 seconds, 12 minutes and 34 seconds, which gives the "12:34" expected in
        // the pill.
        o.storedMs = 754000;
        Stage s(o);
        ASSERT_TRUE(s.window);
        ScreenRig& rig = *s.rig;
        ASSERT_TRUE(rig.opened());
        // The opening is played step by step here, because the order matters: the timeline and the
        // ready state come first, the screen answers with its one seekTo, and only then do the
        // first frame and the finished seek arrive.
        rig.push(timeline(rig.sid(), rig.oid(), 2 * kHour));
        rig.state(QStringLiteral("ready"), true);
        ASSERT_TRUE(rig.settle([&] { return rig.calls(QStringLiteral("seekTo")) == 1; }));
        rig.send(QStringLiteral("videoSize"), {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}});
        rig.send(QStringLiteral("firstFrame"), {{QStringLiteral("sinceOpenMs"), 400}});
        rig.push(seekDone(rig.sid(), rig.oid(), 754000));
        rig.state(QStringLiteral("ready"), true);
        // One second past the resume point. The pill must still name the stored 12:34, not the
        // current 12:35.
        rig.push(position(rig.sid(), rig.oid(), 755000, 2 * kHour));
        ASSERT_TRUE(waitUntil([&] { return s.pillText(QStringLiteral("media3vod-resume-pill")) == QStringLiteral("Resumed from 12:34"); }));
        ASSERT_TRUE(s.settledView());
        ASSERT_TRUE(saveShot(*s.window, QStringLiteral("media3vod_resume_pill.png")));
    }
    {
        // The audio and subtitle dialog over the player.
        Stage s;
        ASSERT_TRUE(s.window);
        s.rig->playTo(3000);
        pushTracks(*s.rig);
        s.screen().tap(VodFocus::tracks);
        ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(s.stack, QStringLiteral("media3-track-dialog")); }));
        ASSERT_TRUE(s.settledView());
        ASSERT_TRUE(saveShot(*s.window, QStringLiteral("media3vod_track_dialog.png")));
    }
    {
        // The decoder fails for good: the card, with the compatible player first.
        ScreenRig::Options o;
        o.fallbackEnabled = false;
        Stage s(o);
        ASSERT_TRUE(s.window);
        ASSERT_TRUE(s.rig->opened());
        s.rig->decoderFailure();
        // First the card has to exist, then it has to take the keys; two waits show which of the
        // two failed.
        ASSERT_TRUE(waitUntil([&] { return s.item(QStringLiteral("media3vod-status-card")) != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(s.stack, QStringLiteral("media3vod-status-card")); }));
        ASSERT_TRUE(s.settledView());
        ASSERT_TRUE(saveShot(*s.window, QStringLiteral("media3vod_status_card.png")));
    }
    {
        // Arabic: the texts right to left, the player laid out as the arrows walk it.
        L10nQml::instance().setLanguage(QStringLiteral("ar"));
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        Stage s;
        ASSERT_TRUE(s.window);
        s.rig->playTo(65000);
        pushTracks(*s.rig);
        s.screen().showControls();
        s.tap(Qt::Key_Down);
        // Moves the focus from play and pause to forward 10, so the picture shows the focus to the
        // right of the middle control in Arabic too.
        s.tap(Qt::Key_Right);
        ASSERT_TRUE(s.settledView());
        ASSERT_TRUE(saveShot(*s.window, QStringLiteral("media3vod_arabic.png")));
    }
}

} // namespace

TEST(Media3VodWindow, XvfbScreenshots)
{
    // The name passed here has to match this test's suite and name, so renaming the test means
    // changing the string as well. The prefix and the five endings make up the file names saved in
    // vodShots, for example media3vod_bar.png; a new shot needs its ending added to the list.
    shotsUnderXvfb(vodShots, QStringLiteral("Media3VodWindow.XvfbScreenshots"), 180'000, QStringLiteral("media3vod_"),
                   {"bar", "resume_pill", "track_dialog", "status_card", "arabic"});
}

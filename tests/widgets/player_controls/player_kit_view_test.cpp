// The native player kit in real windows: the seek bar held, clicked,
// dragged and touched; the track dialog walked by keys (auto-repeat too),
// clicked and touched; the engine status card; the subtitle layer's
// geometry left to right and right to left; the video view over a test
// pattern. Screenshots go to build/artifacts/player_kit_*.png.
#include "design/olvo_tokens.h"
#include "media3/media3_fit.h"
#include "navigation/navigator.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "services/subtitle_prefs.h"
#include "widgets/media3_status_card.h"
#include "widgets/media3_track_dialog.h"
#include "widgets/player_controls/seek_bar_controller.h"

#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "support/window_frames.h"
#include "support/window_keys.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Milliseconds in a minute, held as qint64 so products such as 3 * 60 * kMin (10,800,000) are
// worked out in 64 bits.
constexpr qint64 kMin = 60'000;
QColor brandAccent() { return ThemeTokens::instance().brandAccent(); }

// Shared harness: global services run on a virtual clock and a throwaway prefs file, one QML
// engine serves the whole test, and QML warnings gathered along the way become test failures in
// TearDown. A test fills `window` through open() or from a stack window; the helpers below it then
// work on whichever window is there.
class PlayerKitView : public ::testing::Test {
protected:
    void SetUp() override
    {
        olvotest::installKeyRouter();
        // From here time stands still until a test calls vt.advance(), so limits such as 400 or
        // 450 ms can be hit exactly however long the real event loop takes.
        Clock::install(&vt);
        SubtitlePrefs::reset();
        // The prefs file lives in this fixture's own temporary folder, so a style changed by one
        // test does not reach the next.
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.json"));
        storage = std::make_unique<StorageService>(prefs.get());
        // Storage has to be installed before ensureLoaded(), which comes after the reset so that
        // nothing cached by an earlier test remains.
        SubtitlePrefs::install(storage.get());
        SubtitlePrefs::ensureLoaded();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
    }
    void TearDown() override
    {
        // The window goes first, while the engine, the prefs and the clock its items may use are
        // still alive.
        window.reset();
        Navigator::setRoot(nullptr);
        // The subtitle prefs and the clock were given raw pointers to fixture members. They are
        // global and outlive the fixture, so they must let go before those members are destroyed.
        SubtitlePrefs::reset();
        SubtitlePrefs::install(nullptr);
        Clock::install(nullptr);
        // The layout direction belongs to the whole application. Without this line a right-to-left
        // test would mirror the tests that run after it in the same process.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        // Read after the window is destroyed, so warnings raised while the scene is torn down
        // count as well.
        for (const QQmlError& e : warnings)
            ADD_FAILURE() << e.toString().toStdString();
    }

    // A window of `size` showing `body` (QML inside a Window) with `props`.
    void open(const QByteArray& body, QVariantMap props = {}, QSize size = {1280, 720})
    {
        QQmlComponent c(&engine);
        // The root has the id `win`, which is how a body reaches the properties it declares. A
        // body may begin with property lines because it is pasted straight into the Window.
        c.setData("import QtQuick\nimport QtQuick.Window\nimport Olvo\nWindow {\n id: win\n color: Theme.background\n" + body + "\n}",
                  QUrl(QStringLiteral("qrc:/player_kit_test/Harness.qml")));
        // The props are set as part of creation, so bindings see them from the start. A body that
        // fails to compile gives null here, and the assertion below prints the QML errors. The new
        // window is built before reset() destroys an old one.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(props)));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->resize(size);
        window->show();
        window->requestActivate();
        // An unexposed window draws nothing, so exposure is awaited before a frame is.
        ASSERT_TRUE(olvotest::waitUntil([&] { return window->isExposed(); }));
        ASSERT_TRUE(olvotest::nextFrame(window.get()));
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(window->contentItem(), name); }
    // Scene coordinates serve as window coordinates here, which is what the QTest mouse and touch
    // calls take.
    QPointF centre(QQuickItem* it) { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)); }
    // `x` is measured in the item's own coordinates. The point is mapped to the scene at half the
    // item's height and rounded to whole pixels.
    QPoint at(QQuickItem* it, double x) { return it->mapToScene(QPointF(x, it->height() / 2)).toPoint(); }
    void shoot(const QString& name)
    {
        // Movement must have ended first, or the shot would catch an animation halfway.
        ASSERT_TRUE(olvotest::waitForRest(window.get(), window->contentItem()));
        EXPECT_TRUE(olvotest::saveShot(*window, QStringLiteral("player_kit_") + name + QStringLiteral(".png")));
    }
    void key(bool press, int k, bool repeat = false) { olvotest::keyEvent(window.get(), press, k, repeat); }
    void touch(const QPoint& p)
    {
        // One touch device is registered on first use and then shared by later calls and tests in
        // the process.
        static QPointingDevice* screen = QTest::createTouchDevice();
        // A touch sequence is sent when its temporary object dies at the end of the statement. Two
        // statements therefore give two events, a press and then a release at the same point, with
        // finger id 0 in both.
        QTest::touchEvent(window.get(), screen).press(0, p);
        QTest::touchEvent(window.get(), screen).release(0, p);
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the declarations follow the dependencies: the
    // clock outlives everything, the folder outlives the prefs, the prefs outlive the storage that
    // points to them, and the engine outlives the window.
    olvotest::VirtualTime vt;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<StorageService> storage;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QList<QQmlError> warnings;
};

// The seek bar under the focus of a key scope that hands it the keys, as
// the VOD screen does.
const QByteArray kSeekBarScene = R"(
 property SeekBarController controller
 FocusScope {
  anchors.fill: parent
  focus: true
  Keys.onPressed: (e) => { e.accepted = win.controller.keyEvent(e.isAutoRepeat ? 2 : 0, e.key, e.nativeScanCode) }
  Keys.onReleased: (e) => { e.accepted = e.isAutoRepeat ? true : win.controller.keyEvent(1, e.key, e.nativeScanCode) }
  SeekBar {
   x: 40; y: 560; width: win.width - 80
   controller: win.controller
   focused: true
   screenWidth: win.width
  }
 }
)";

} // namespace

// One controller goes through key hold, click, drag and touch in turn. The position reached by one
// gesture is where the next begins, so the order of the sections matters.
TEST_F(PlayerKitView, SeekBarHoldClickDragAndTouch)
{
    SeekBarController bar;
    // Clock and timers both come from vt, so one advance() moves the time of the hold and the
    // delayed commit together.
    bar.setClock(&vt);
    bar.setTimers(&vt);
    QList<qint64> seeks;
    // Stands in for the player: it notes the seek and at once reports the new position back to the
    // bar, keeping the duration.
    QObject::connect(&bar, &SeekBarController::seekTo, [&](qint64 ms) {
        seeks << ms;
        bar.setProgress(ms, bar.durationMs(), 60'000);
    });
    bar.setCanSeek(true);
    bar.setProgress(40 * kMin, 3 * 60 * kMin, 90'000);
    open(kSeekBarScene, {{"controller", QVariant::fromValue<QObject*>(&bar)}});
    // TearDown would report these too; checking now tells warnings from building the scene apart
    // from those caused by the input below.
    EXPECT_TRUE(warnings.isEmpty()) << "at creation";
    QQuickItem* seekBar = item("media3vod-seekbar");
    QQuickItem* bubble = item("media3vod-scrub-bubble");
    ASSERT_TRUE(seekBar && bubble);
    EXPECT_FALSE(bubble->isVisible());
    shoot("seekbar_rest");

    // Hold Right for 4.75 s (a repeat every 125 ms): the steps grow to 108 s.
    key(true, Qt::Key_Right);
    // The first press moves the target by 5 s without any time passing: 2,400,000 becomes
    // 2,405,000 ms.
    EXPECT_EQ(bar.targetMs(), 40 * kMin + 5000);
    qint64 lastStep = 0;
    for (int i = 0; i < 38; ++i) {
        // 38 rounds of 125 ms make the 4,750 ms of holding.
        vt.advance(125);
        const qint64 before = bar.targetMs();
        // An auto-repeat arrives as a release and a press, both flagged as repeats. The scene
        // swallows the flagged release, so the controller does not take it for the end of the
        // hold; the flagged press reaches it as action 2.
        key(false, Qt::Key_Right, true);
        key(true, Qt::Key_Right, true);
        lastStep = bar.targetMs() - before;
    }
    // 108,000 ms is one hundredth of the 10,800,000 ms duration. lastStep holds the step of the
    // final round alone, not the sum.
    EXPECT_EQ(lastStep, 108'000) << "a 3-hour film after 4.5 s of holding";
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(item("media3vod-scrub-bubble-time")->property("text").toString(), bar.bubbleTime());
    // The target lies ahead of the playing position, so the difference is shown with a plus sign.
    EXPECT_TRUE(item("media3vod-scrub-bubble-delta")->property("text").toString().startsWith('+'));
    // The bubble sits over the thumb, inside the bar.
    const double thumbX = item("media3vod-seekbar-painter")->property("thumbX").toDouble();
    EXPECT_NEAR(bubble->x() + bubble->width() / 2, thumbX, 1.0);
    EXPECT_GE(bubble->x(), 0);
    EXPECT_LE(bubble->x() + bubble->width(), seekBar->width());
    shoot("seekbar_scrubbing");

    // The release commits 450 ms later, not before.
    const qint64 target = bar.targetMs();
    // Without the repeat flag the scene passes this release on as action 1, which ends the hold
    // and starts the delay. Checking at 449 ms and again at 450 ms pins the limit to the
    // millisecond.
    key(false, Qt::Key_Right);
    vt.advance(449);
    EXPECT_TRUE(seeks.isEmpty());
    vt.advance(1);
    EXPECT_EQ(seeks, (QList<qint64>{target}));
    ASSERT_TRUE(olvotest::waitUntil([&] { return !bubble->isVisible(); }));

    // A click seeks where it lands; a drag moves the target and seeks at its end.
    seeks.clear();
    const double inset = 10; // half the scrubbing thumb at this width
    // The thumb's centre travels this length, not the full width. A 1200 px bar leaves 1180 px for
    // three hours, about 9.2 s per pixel, so the 60 s tolerance below is some 6 px.
    const double track = seekBar->width() - 2 * inset;
    // A quarter of the track is x = 10 + 295 = 305, and a quarter of 180 minutes is 45.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, at(seekBar, inset + track / 4));
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_NEAR(double(seeks[0]), 45 * kMin, 60'000);
    seeks.clear();
    // The press lands at 90 minutes and the release at three quarters, 135 minutes. The single
    // seek expected is the latter, so neither the press nor the moves may send one.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, at(seekBar, inset + track / 2));
    QTest::mouseMove(window.get(), at(seekBar, inset + track * 0.6));
    QTest::mouseMove(window.get(), at(seekBar, inset + track * 0.75));
    EXPECT_TRUE(bar.scrubbing());
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(seeks.isEmpty()) << "a drag seeks only at its end";
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, at(seekBar, inset + track * 0.75));
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_NEAR(double(seeks[0]), 135 * kMin, 60'000);

    // A touch is a tap.
    seeks.clear();
    touch(at(seekBar, inset + track / 2));
    // Exactly one seek also shows that the tap is not handled twice, once as touch and once as a
    // mouse click made from it.
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_NEAR(double(seeks[0]), 90 * kMin, 60'000);

    // Without a duration the bar takes no pointer input.
    seeks.clear();
    // With a duration of 0 a place on the track stands for no time, so the click must not produce
    // a seek.
    bar.setProgress(0, 0, 0);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, at(seekBar, inset + track / 2));
    EXPECT_TRUE(seeks.isEmpty());
}

namespace {

// Tracks picked to cover the dialog's cases: a selected audio track, one without a label, a forced
// subtitle and an image-based one. Row names count by position in these lists (a1 is audio-1, t2
// is text-2), so reordering them breaks the test below.
Media3VodTracksPtr sampleTracks()
{
    auto t = std::make_shared<Media3VodTracks>();
    // Must come back unchanged in the result's rev.
    t->rev = 3;
    auto audio = [](QString id, QString lang, QString label, bool selected, int channels, QString mime) {
        Media3VodAudioTrack a;
        a.id = id;
        a.language = lang;
        a.label = label;
        a.selected = selected;
        a.supported = true;
        a.channels = channels;
        a.mime = mime;
        return a;
    };
    t->audio = {audio("a0", "eng", "English", true, 6, "audio/eac3"), audio("a1", "fra", "Français", false, 2, "audio/mp4a-latm"),
                audio("a2", "deu", "", false, 2, "audio/ac3")};
    auto text = [](QString id, QString lang, QString label, bool bitmap = false, bool forced = false) {
        Media3VodTextTrack s;
        s.id = id;
        s.language = lang;
        s.label = label;
        s.supported = true;
        s.bitmap = bitmap;
        s.forced = forced;
        return s;
    };
    t->text = {text("t0", "en", ""), text("t1", "en", "", false, true), text("t2", "ar", ""), text("t3", "de", "", true)};
    return t;
}

// Runs at once as far as the co_await, then hands control back to the test, which lets the
// returned task go; the rest runs when the dialog closes. `out` and `done` are raw pointers and
// must outlive the dialog. `done` is set last, so once it is true the result is in place.
QCoro::Task<void> askTracks(Media3VodTracksPtr tracks, std::optional<Media3TrackDialogResult>* out, bool* done)
{
    auto t = showMedia3TrackDialog(nullptr, std::move(tracks));
    *out = co_await t;
    *done = true;
}

} // namespace

// Opens the dialog three times over one stack window and ends it by key, by mouse and by Back.
// Each round clears `done` first, since that flag is what the test waits on.
TEST_F(PlayerKitView, TrackDialogByKeysMouseAndTouch)
{
    Navigator nav;
    QQuickItem* stack = nullptr;
    window = olvotest::openStackWindow(engine, nav, {1280, 720}, stack, &warnings);
    ASSERT_TRUE(window);
    window->show();
    olvotest::showFirstPage(nav, *window);

    std::optional<Media3TrackDialogResult> result;
    bool done = false;
    askTracks(sampleTracks(), &result, &done);
    QQuickItem* dialogView = nullptr;
    // The view is looked up on every poll because it may not exist yet. Keys go to the item with
    // active focus, so tapping before it has focus would miss the dialog.
    ASSERT_TRUE(olvotest::waitUntil([&] { return (dialogView = item("media3-track-dialog")) && dialogView->hasActiveFocus(); }));
    auto* dialog = nav.current()->findChild<Media3TrackDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->plan().rows[dialog->focusRow()].key, "media3-track-audio-0") << "three audio tracks: the selected one";
    shoot("track_dialog");

    // OK in the first 400 ms is dropped; Down walks the rows (a held key
    // repeats), OK picks: the dialog closes with the French track.
    olvotest::tapKey(window.get(), Qt::Key_Return);
    EXPECT_FALSE(done);
    // No virtual time has passed since the dialog opened, so the OK above fell at 0 ms; this step
    // brings it to the 400 ms at which OK counts.
    vt.advance(400);
    olvotest::tapKey(window.get(), Qt::Key_Down);
    EXPECT_EQ(dialog->plan().rows[dialog->focusRow()].key, "media3-track-audio-1");
    // Down goes from audio-1 past audio-2 and text-0 to text-1. That is four steps, so one further
    // row lies between the two lists.
    olvotest::holdKey(window.get(), Qt::Key_Down, 3);
    EXPECT_EQ(dialog->plan().rows[dialog->focusRow()].key, "media3-track-text-1") << "a press and three repeats: four rows on";
    for (int i = 0; i < 4; ++i)
        olvotest::tapKey(window.get(), Qt::Key_Up);
    EXPECT_EQ(dialog->plan().rows[dialog->focusRow()].key, "media3-track-audio-1");
    olvotest::tapKey(window.get(), Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->audio->id, "a1");
    EXPECT_FALSE(result->isText);
    EXPECT_EQ(result->rev, 3);
    // Back to the first page alone: the dialog has left the stack by the time its result is
    // delivered.
    EXPECT_EQ(nav.depth(), 1);

    // A click on a text row picks it; a touch on a style row changes the
    // style and keeps the dialog; a click on a disabled row does nothing.
    done = false;
    askTracks(sampleTracks(), &result, &done);
    ASSERT_TRUE(olvotest::waitUntil([&] { return item("media3-track-sub-size") && item("media3-track-sub-size")->isVisible(); }));
    // The new dialog has its own 400 ms guard, so time must be moved on again.
    vt.advance(400);
    ASSERT_TRUE(olvotest::nextFrame(window.get()));
    // Looked up afresh, since the items of the first dialog do not carry over to this one.
    QQuickItem* sizeRow = item("media3-track-sub-size");
    const SubtitleSize before = SubtitlePrefs::style().value().size;
    touch(centre(sizeRow).toPoint());
    EXPECT_NE(SubtitlePrefs::style().value().size, before);
    EXPECT_FALSE(done);
    // The disabled row is tried before the valid one because a successful pick closes the dialog
    // and would end the checks.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre(item("media3-track-text-3")).toPoint());
    EXPECT_FALSE(done) << "an image-based row is disabled";
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre(item("media3-track-text-2")).toPoint());
    ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
    ASSERT_TRUE(result && result->text);
    EXPECT_EQ(result->text->id, "t2");
    EXPECT_TRUE(result->isText);

    // Back closes without a result, at once.
    done = false;
    askTracks(sampleTracks(), &result, &done);
    ASSERT_TRUE(olvotest::waitUntil([&] { return item("media3-track-dialog") && item("media3-track-dialog")->hasActiveFocus(); }));
    // Sent without advancing the clock, which shows that Back is not held by the 400 ms guard.
    // `result` still holds t2 from the round before, so finding it empty proves that it was
    // overwritten.
    olvotest::tapKey(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return done; }));
    EXPECT_FALSE(result);
}

// Takes two kinds of failure through the same card: layout, drawing, then keys, mouse and touch,
// with a counter for each callback.
TEST_F(PlayerKitView, StatusCardForDecoderAndNetworkFailures)
{
    const AppLocalizations en = AppLocalizations::forLanguageCode("en");
    struct Case {
        const char* shot;
        Media3Failure failure;
    };
    const Case cases[] = {
        {"status_card_decoder", {Media3ErrorCategory::decoderInit, 4001, {}, std::nullopt, {}, 2}},
        {"status_card_network", {Media3ErrorCategory::network, 2001, {}, 503, {}, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        int retry = 0, standard = 0, back = 0;
        // The fields are filled by position in the order back, retry, standard, which differs from
        // the order of the buttons. The lambdas refer to the counters, so these are declared
        // before the card and outlive it.
        Media3StatusCard::Callbacks cb{[&] { ++back; }, [&] { ++retry; }, [&] { ++standard; }};
        std::unique_ptr<Media3StatusCard> card(Media3StatusCard::forFailure(c.failure, true, cb, en, true));
        open(R"( property var card
 Media3StatusCard { anchors.fill: parent; controller: win.card })",
             {{"card", QVariant::fromValue<QObject*>(card.get())}});
        QQuickItem* view = item("media3-status-card");
        ASSERT_TRUE(olvotest::waitUntil([&] { return view->hasActiveFocus() && card->focusIndex() == 0; }));
        EXPECT_EQ(item("media3-card-detail")->property("text").toString(), Media3StatusCard::detailLine(c.failure));
        // The three buttons lie in one row, in focus order, inside the window.
        QQuickItem* r = item("media3-card-retry");
        QQuickItem* s = item("media3-card-standard");
        QQuickItem* b = item("media3-card-back");
        ASSERT_TRUE(r && s && b);
        EXPECT_LT(centre(r).x(), centre(s).x());
        EXPECT_LT(centre(s).x(), centre(b).x());
        EXPECT_GE(r->mapToScene({0, 0}).x(), 0);
        EXPECT_LE(b->mapToScene({b->width(), 0}).x(), window->width());
        shoot(c.shot);
        // The focused primary button is drawn (no effect layer it depends on).
        EXPECT_EQ(window->grabWindow().pixelColor(centre(r).toPoint() + QPoint(-60, 0)), brandAccent());

        olvotest::tapKey(window.get(), Qt::Key_Return);
        EXPECT_EQ(retry, 0) << "OK within 400 ms does nothing";
        vt.advance(400);
        olvotest::tapKey(window.get(), Qt::Key_Up);
        EXPECT_EQ(card->focusIndex(), 2) << "Up from the first wraps to Back";
        // Down from the last button wraps to index 0, so the OK that follows reaches Retry.
        olvotest::tapKey(window.get(), Qt::Key_Down);
        olvotest::tapKey(window.get(), Qt::Key_Return);
        EXPECT_EQ(retry, 1);
        // Mouse and touch act on the button under the pointer, although focus is still on Retry.
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre(s).toPoint());
        EXPECT_EQ(standard, 1);
        touch(centre(b).toPoint());
        EXPECT_EQ(back, 1);
        olvotest::tapKey(window.get(), Qt::Key_Escape);
        // Escape calls the same callback as the Back button, so the count goes from 1 to 2.
        EXPECT_EQ(back, 2);
        // The scene points to the card, which is destroyed at the end of this round, so the window
        // has to go before it.
        window.reset();
    }
}

// The mirrored card: the first button in focus order stands furthest right, and the Left and Right
// keys follow what is seen on screen.
TEST_F(PlayerKitView, StatusCardRightToLeft)
{
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    int retry = 0, standard = 0, back = 0;
    Media3StatusCard::Callbacks cb{[&] { ++back; }, [&] { ++retry; }, [&] { ++standard; }};
    std::unique_ptr<Media3StatusCard> card(Media3StatusCard::forFailure(
        {Media3ErrorCategory::http, 2004, {}, 404, {}, 0}, true, cb, AppLocalizations::forLanguageCode("ar"), false, true));
    open(R"( property var card
 Media3StatusCard { anchors.fill: parent; controller: win.card })",
         {{"card", QVariant::fromValue<QObject*>(card.get())}});
    ASSERT_TRUE(olvotest::waitUntil([&] { return item("media3-status-card")->hasActiveFocus() && card->focusIndex() == 0; }));
    ASSERT_TRUE(olvotest::waitForRest(window.get(), window->contentItem()));
    EXPECT_TRUE(card->rightToLeft());
    // Standard first (its primary), then Retry, then Back: from the right.
    QQuickItem* s = item("media3-card-standard");
    QQuickItem* r = item("media3-card-retry");
    QQuickItem* b = item("media3-card-back");
    ASSERT_TRUE(r && s && b);
    EXPECT_GT(centre(s).x(), centre(r).x());
    EXPECT_GT(centre(r).x(), centre(b).x());
    EXPECT_GE(b->mapToScene({0, 0}).x(), 0);
    EXPECT_LE(s->mapToScene({s->width(), 0}).x(), window->width());
    // Left goes on to the next button (the one on the left), Right back.
    olvotest::tapKey(window.get(), Qt::Key_Left);
    EXPECT_EQ(card->focusIndex(), 1);
    // From index 1 the first Right returns to 0 and the second wraps round to 2.
    olvotest::tapKey(window.get(), Qt::Key_Right);
    olvotest::tapKey(window.get(), Qt::Key_Right);
    EXPECT_EQ(card->focusIndex(), 2) << "wraps to Back";
    // The arrows moved the focus with no time passed; the wait is needed for OK.
    vt.advance(400);
    olvotest::tapKey(window.get(), Qt::Key_Return);
    EXPECT_EQ(back, 1);
    shoot("status_card_rtl");
}

// Checks the cue block against fixed shares of a 1280x720 window, first at rest and then lifted.
// Both cues have one line break, so line items 0 and 1 must exist.
TEST_F(PlayerKitView, SubtitleLayerGeometryLeftToRightAndRightToLeft)
{
    struct Case {
        const char* shot;
        QString cue;
        bool box;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {"subtitles_outline", "The night was quiet,\nuntil the door opened.", false, Qt::LeftToRight},
        {"subtitles_box", "The night was quiet,\nuntil the door opened.", true, Qt::LeftToRight},
        {"subtitles_arabic", QString::fromUtf8("كان الليل هادئاً\nحتى فُتح الباب 12"), true, Qt::RightToLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        // Set before the window is opened, so the scene is built under the direction being tested.
        QGuiApplication::setLayoutDirection(c.direction);
        open(R"( property string cue
 property bool box
 property bool lift: false
 Media3SubtitleLayer { anchors.fill: parent; cue: win.cue; styleBox: win.box; lift: win.lift; liftPx: 174 })",
             {{"cue", c.cue}, {"box", c.box}}, {1280, 720});
        QQuickItem* block = item("media3-subtitle-block");
        QQuickItem* line0 = item("media3-subtitle-line-0");
        QQuickItem* line1 = item("media3-subtitle-line-1");
        ASSERT_TRUE(block && line0 && line1);
        ASSERT_TRUE(olvotest::waitForRest(window.get(), window->contentItem()));
        // Taken at rest and kept: the lifted position below is measured against it.
        const QRectF box = block->mapRectToScene(QRectF(0, 0, block->width(), block->height()));
        // 6% of 1280 is 76.8 px, so the block must stay between 76.8 and 1203.2, with half a pixel
        // allowed for rounding.
        const double side = 0.06 * 1280;
        EXPECT_GE(box.left(), side - 0.5);
        EXPECT_LE(box.right(), 1280 - side + 0.5);
        EXPECT_NEAR(box.center().x(), 640, 1.0) << "centred whichever the direction";
        // 5.5% of 720 is 39.6 px, which puts the bottom edge at 680.4.
        EXPECT_NEAR(box.bottom(), 720 - 0.055 * 720, 0.5);
        // Lines keep their order top to bottom, each centred.
        const QRectF r0 = line0->mapRectToScene(QRectF(0, 0, line0->width(), line0->height()));
        const QRectF r1 = line1->mapRectToScene(QRectF(0, 0, line1->width(), line1->height()));
        EXPECT_LT(r0.bottom(), r1.top() + 1);
        EXPECT_NEAR(r0.center().x(), 640, 1.0);
        EXPECT_NEAR(r1.center().x(), 640, 1.0);
        const bool arabic = c.direction == Qt::RightToLeft;
        EXPECT_EQ(line0->property("rightToLeft").toBool(), arabic);
        // Each line starts with an invisible direction mark, U+200F for right to left or U+200E
        // for left to right. It sets the base direction, so punctuation and digits at the ends of
        // a line fall on the proper side.
        EXPECT_EQ(line0->property("text").toString().at(0), QChar(arabic ? 0x200F : 0x200E));
        EXPECT_EQ(item("media3-subtitle-box")->isVisible(), c.box);
        EXPECT_NEAR(line0->property("font").value<QFont>().pixelSize(), 27, 1) << "medium at 720 high";
        shoot(c.shot);

        // Lifted: exactly the band's height higher, once the move settles.
        window->setProperty("lift", true);
        // The move takes time, so its end is polled for: 680.4 - 174 = 506.4.
        ASSERT_TRUE(olvotest::waitUntil([&] {
            return std::abs(block->mapRectToScene(QRectF(0, 0, block->width(), block->height())).bottom() - (box.bottom() - 174)) < 0.5;
        }));
        window.reset();
    }
}

// The window is 4:3 and the video 16:9, so the two fits differ at a pixel near the top edge.
TEST_F(PlayerKitView, VideoViewShowsTheTestPatternByFit)
{
    // The native side's picture for texture 7: a 16:9 test pattern.
    QImage pattern(320, 180, QImage::Format_RGB32);
    QPainter p(&pattern);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // Integer division starts the bars at 0, 45, 91, 137, 182, 228 and 274. The extra pixel makes
    // each 46 wide, which closes the rounding gaps and ends the last one exactly at 320.
    for (int i = 0; i < 7; ++i)
        p.fillRect(i * 320 / 7, 0, 320 / 7 + 1, 180, bars[i]);
    // The painter has to finish with the image before it is saved.
    p.end();
    const QString file = dir.filePath("pattern.png");
    ASSERT_TRUE(pattern.save(file));

    open(R"( property string fit: "contain"
 property bool hide: true
 property url source
 Media3VideoView { anchors.fill: parent; textureId: 7; videoSize: Qt.size(1920, 1080); fit: win.fit; hidePicture: win.hide; pictureSource: win.source })",
         {{"source", QUrl::fromLocalFile(file)}}, {1280, 960});
    QQuickItem* cover = item("media3-video-cover");
    QQuickItem* picture = item("media3-video-picture");
    ASSERT_TRUE(cover && picture);
    EXPECT_TRUE(cover->isVisible()) << "hidden until the first frame";
    window->setProperty("hide", false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !cover->isVisible(); }));
    ASSERT_TRUE(olvotest::nextFrame(window.get()));
    QImage shot = window->grabWindow();
    // Contain: black bars above and below a 1280x720 picture.
    EXPECT_EQ(shot.pixelColor(640, 40), QColor(Qt::black));
    // The picture is 720 high in 960, leaving 120 px of black above and below. Row 40 is inside
    // the upper band; the point (20, 480) is in the picture's first bar, which is white.
    EXPECT_NE(shot.pixelColor(20, 480), QColor(Qt::black));
    shoot("video_contain");
    window->setProperty("fit", "cover");
    ASSERT_TRUE(olvotest::nextFrame(window.get()));
    shot = window->grabWindow();
    // Scaled to 960 high the picture is about 1707 px wide and loses its sides, so the pixel that
    // was black now shows the middle bar.
    EXPECT_NE(shot.pixelColor(640, 40), QColor(Qt::black)) << "cover fills the area";
}

// Lays out a top bar, a separate primary button and the live pill, then taps the three buttons
// with mouse and touch.
TEST_F(PlayerKitView, ControlButtonsTopBarAndBadge)
{
    open(R"( property int taps: 0
 property bool focusedPlay: false
 PlayerTopBar {
  id: top
  width: win.width
  title: "A film"
  titleKey: "media3vod-title"
  backButton: PlayerCtlButton { objectName: "media3vod-ctl-100"; metrics: top.metrics; icon: "\u2190"; label: "Back"; onTapped: win.taps += 100 }
  PlayerCtlButton { objectName: "media3vod-ctl-101"; metrics: top.metrics; icon: "\u2922"; label: "Picture size"; focused: true; onTapped: win.taps += 1 }
 }
 PlayerCtlButton { objectName: "media3vod-ctl-2"; x: 600; y: 400; primary: true; icon: "\u25B6"; label: "Play"; focused: win.focusedPlay; onTapped: win.taps += 10 }
 PlayerLivePill { objectName: "live-pill"; x: 40; y: 400 })");
    QQuickItem* back = item("media3vod-ctl-100");
    QQuickItem* fit = item("media3vod-ctl-101");
    QQuickItem* play = item("media3vod-ctl-2");
    QQuickItem* title = item("media3vod-title");
    ASSERT_TRUE(back && fit && play && title && item("live-pill"));
    // Positions and widths are compared next, so they must have settled.
    ASSERT_TRUE(olvotest::waitForRest(window.get(), window->contentItem()));
    // The top row runs left to right: back, title, the trailing controls.
    EXPECT_LT(back->mapToScene({back->width(), 0}).x(), title->mapToScene({0, 0}).x());
    EXPECT_LT(title->mapToScene({title->width(), 0}).x(), fit->mapToScene({0, 0}).x());
    EXPECT_LE(fit->mapToScene({fit->width(), 0}).x(), window->width());
    // Focused with a label: wider than the square; the primary is larger.
    EXPECT_GT(fit->width(), fit->height());
    EXPECT_EQ(back->width(), back->height());
    EXPECT_EQ(play->height(), 56);
    EXPECT_EQ(play->width(), 56) << "not focused: the icon alone";
    window->setProperty("focusedPlay", true);
    // Polled, as the button may take some frames to widen for its label.
    EXPECT_TRUE(olvotest::waitUntil([&] { return play->width() > 56; })) << "focused: icon and label";
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre(back).toPoint());
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre(fit).toPoint());
    touch(centre(play).toPoint());
    // The buttons add 100, 1 and 10, so 111 means one tap each; a second tap on Play, for
    // instance, would give 121.
    EXPECT_EQ(window->property("taps").toInt(), 111);
    shoot("controls");
}

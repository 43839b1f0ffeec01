// The native live screen's real view, pushed by the engine router on an
// Android-class route policy into the app's route stack, playing on the
// scripted native side (which paints a test pattern for its texture):
// keys through the platform's key handling and the app's key router
// (presses, releases, auto-repeat), mouse clicks and touch taps on the
// controls and the picture, Back; the left-to-right control row in
// Arabic; under Xvfb, screenshots of the controls, the status card after a
// decoder failure and Arabic.
#include "l10n/l10n_qml.h"
#include "utils/keyboard_state.h"

#include "support/layout_check.h"
#include "support/native_screens_rig.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/window_keys.h"

#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace olvotest;

namespace {

struct Stage {
    QQmlEngine engine;
    Navigator nav;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stack = nullptr;
    QList<QQmlError> warnings;
    TempDir pictures;
    std::unique_ptr<NativeScreensRig> rig;
    Media3LiveScreen* screen = nullptr;

    explicit Stage(QSize size = {1280, 720}, const QString& language = QStringLiteral("en"), bool lockedDown = false)
    {
        KeyboardState::instance().clear();
        FitPrefs::reset();
        installKeyRouter();
        L10nQml::instance().setLanguage(language);
        window = openStackWindow(engine, nav, size, stack, &warnings);
        if (!window)
            return;
        showFirstPage(nav, *window);
        rig = std::make_unique<NativeScreensRig>(lockedDown, &nav);
        // The native side's picture: colour bars.
        QImage pattern(320, 180, QImage::Format_RGB32);
        QPainter p(&pattern);
        const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
        for (int i = 0; i < 7; ++i)
            p.fillRect(i * 320 / 7, 0, 320 / 7 + 1, 180, bars[i]);
        p.end();
        const QString file = pictures.file("pattern.png");
        pattern.save(file);
        rig->pictureSource = [file](int) { return QUrl::fromLocalFile(file); };
    }
    ~Stage()
    {
        rig.reset();
        window.reset();
        FitPrefs::reset();
        Navigator::setRoot(nullptr);
        L10nQml::instance().setLanguage(QStringLiteral("en"));
    }

    // Opens `name` through the router, playing with a picture, armed.
    void open(const QString& name = QStringLiteral("News 24"))
    {
        Channel c = kNativeLive;
        c.name = name;
        rig->open(c);
        screen = rig->screen<Media3LiveScreen>();
        ASSERT_NE(screen, nullptr);
        rig->livePlaying(screen);
        const int sid = screen->controller()->sessionId().value_or(-1);
        rig->send(sid, screen->controller()->snapshot().openId, QStringLiteral("videoSize"),
                  {{QStringLiteral("width"), 1920}, {QStringLiteral("height"), 1080}});
        ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(stack, QStringLiteral("media3-root")); }));
        ASSERT_TRUE(waitUntil([&] { return shown("media3-video-picture"); }));
    }
    QQuickItem* item(const char* name) const { return findItem(stack, QString::fromLatin1(name)); }
    bool shown(const char* name) const
    {
        QQuickItem* it = item(name);
        return it && it->isVisible() && it->opacity() > 0;
    }
    QRectF rect(const char* name) const
    {
        QQuickItem* it = item(name);
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }
    QPoint centre(const char* name) const { return rect(name).center().toPoint(); }
    void tap(int key) { tapKey(window.get(), key); }
    // The same OK key again only after the activation debounce.
    void later() { rig->vt.advance(200); }
    bool shoot(const QString& name)
    {
        if (!waitForRest(window.get(), stack))
            return false;
        return saveShot(*window, QStringLiteral("media3_live_") + name + QStringLiteral(".png"));
    }
    // The decoder cannot start, twice: on a locked-down device, which has
    // no standard player to fall back to, the status card shows.
    void decoderFailure()
    {
        for (int i = 0; i < 4 && !screen->cardShowing(); ++i) {
            const int opens = rig->calls(QStringLiteral("open"));
            rig->send(screen->controller()->sessionId().value_or(-1), screen->controller()->snapshot().openId, QStringLiteral("error"),
                      {{QStringLiteral("category"), QStringLiteral("decoder-init")}, {QStringLiteral("code"), 4001},
                       {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_DECODER_INIT_FAILED")}});
            rig->settle([&] { return screen->cardShowing() || rig->calls(QStringLiteral("open")) > opens; }, 20000);
            rig->now();
        }
    }
};

} // namespace

TEST(Media3LiveWindow, KeysClicksAndTapsDriveTheControls)
{
    Stage s;
    ASSERT_TRUE(s.window);
    s.open();
    QWindow* w = s.window.get();
    ASSERT_TRUE(s.shown("media3-controls"));
    EXPECT_TRUE(s.shown("media3-live-badge"));
    EXPECT_FALSE(s.shown("media3-spinner"));

    // Right from no focus reaches Back; a held Right moves once (its
    // repeats and release are consumed).
    s.tap(Qt::Key_Right);
    EXPECT_EQ(s.screen->controlFocus(), 0);
    EXPECT_TRUE(s.item("media3-ctl-0")->property("focused").toBool());
    holdKey(w, Qt::Key_Right, 3);
    EXPECT_EQ(s.screen->controlFocus(), 1);
    EXPECT_TRUE(s.item("media3-ctl-1")->property("focused").toBool());

    // OK on the picture-size control cycles the fit with its notice.
    s.later();
    s.tap(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return s.shown("media3-fit-pill"); }));
    EXPECT_EQ(s.screen->fitPillText(), "Picture size: Fit");

    // A held OK acts once.
    s.later();
    holdKey(w, Qt::Key_Return, 3);
    EXPECT_EQ(s.screen->fitPillText(), "Picture size: Fill");

    // Mouse on the mute control, then a touch tap on it.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, s.centre("media3-ctl-2"));
    ASSERT_TRUE(waitUntil([&] { return s.screen->muted(); }));
    EXPECT_EQ(s.item("media3-ctl-2")->property("accessibleLabel").toString(), "Unmute");
    static QPointingDevice* touch = QTest::createTouchDevice();
    QTest::touchEvent(w, touch).press(0, s.centre("media3-ctl-2"));
    QTest::touchEvent(w, touch).release(0, s.centre("media3-ctl-2"));
    ASSERT_TRUE(waitUntil([&] { return !s.screen->muted(); }));

    // A click on the picture hides the controls, a touch tap shows them.
    const QPoint picture(w->width() / 2, w->height() / 2);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, picture);
    ASSERT_TRUE(waitUntil([&] { return !s.shown("media3-controls"); }));
    QTest::touchEvent(w, touch).press(0, picture);
    QTest::touchEvent(w, touch).release(0, picture);
    ASSERT_TRUE(waitUntil([&] { return s.shown("media3-controls"); }));

    // The controls take the pointer from the moment they are called up: a
    // click before their fade has drawn a step (a slow machine draws it
    // late) reaches the control under it, not the picture, which would
    // hide them.
    s.screen->hideControls();
    ASSERT_TRUE(waitUntil([&] { return !s.item("media3-controls")->isVisible(); }));
    qt_handleKeyEvent(w, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    qt_handleKeyEvent(w, QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    ASSERT_TRUE(s.screen->controlsVisible());
    ASSERT_EQ(s.item("media3-controls")->opacity(), 0.0) << "the fade has not begun";
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, s.centre("media3-ctl-2"));
    ASSERT_TRUE(waitUntil([&] { return s.screen->muted(); })) << "the click reached Mute";
    EXPECT_TRUE(s.screen->controlsVisible());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, s.centre("media3-ctl-2"));
    ASSERT_TRUE(waitUntil([&] { return !s.screen->muted(); }));

    // Channel Down with the controls hidden only shows them.
    s.screen->hideControls();
    s.tap(Qt::Key_ChannelDown);
    EXPECT_TRUE(s.screen->controlsVisible());
    EXPECT_EQ(s.rig->calls(QStringLiteral("open")), 1) << "the channel stays";

    // Back over the playing picture hides the controls; Back again leaves.
    s.tap(Qt::Key_Escape);
    EXPECT_FALSE(s.screen->controlsVisible());
    s.rig->vt.advance(Media3LiveScreen::kBackDebounceMs);
    s.tap(Qt::Key_Escape);
    ASSERT_TRUE(s.rig->finished(1000));
    ASSERT_TRUE(s.rig->result->has_value());
    EXPECT_EQ((*s.rig->result)->reason, "back");
    ASSERT_TRUE(waitUntil([&] { return s.nav.depth() == 1; }));
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

TEST(Media3LiveWindow, TheCardTakesTheKeysAndItsBackLeaves)
{
    Stage s({1280, 720}, QStringLiteral("en"), true);
    ASSERT_TRUE(s.window);
    s.open();
    s.decoderFailure();
    ASSERT_TRUE(s.screen->cardShowing());
    ASSERT_TRUE(waitUntil([&] { return s.shown("media3-status-card"); }));
    EXPECT_FALSE(s.shown("media3-controls"));
    ASSERT_TRUE(waitUntil([&] { return hasActiveFocus(s.stack, QStringLiteral("media3-status-card")); }));
    Media3StatusCard* card = s.screen->statusCard();
    ASSERT_NE(card, nullptr);
    // The card arms after 400 ms of the clock; then OK on Back leaves.
    s.rig->vt.advance(Media3StatusCard::kArmMs);
    const int back = int(card->order().indexOf(Media3StatusCard::Button::back));
    while (card->focusIndex() != back)
        s.tap(Qt::Key_Right);
    s.later();
    s.tap(Qt::Key_Return);
    ASSERT_TRUE(s.rig->finished(1000));
    EXPECT_EQ((*s.rig->result)->reason, "back");
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

TEST(Media3LiveWindow, InArabicTheControlsStillRunLeftToRight)
{
    Stage s({1280, 720}, QStringLiteral("ar"));
    ASSERT_TRUE(s.window);
    s.open(QStringLiteral("قناة الأخبار"));
    ASSERT_TRUE(waitForRest(s.window.get(), s.stack));
    double lastRight = -1;
    for (const char* name : {"media3-ctl-0", "media3-ctl-1", "media3-ctl-2", "media3-ctl-3", "media3-ctl-4"}) {
        const QRectF r = s.rect(name);
        ASSERT_FALSE(r.isEmpty()) << name;
        EXPECT_GT(r.left(), lastRight) << name;
        EXPECT_LE(r.right(), s.window->width()) << name;
        lastRight = r.right();
    }
    EXPECT_LT(s.rect("media3-ctl-0").left(), s.window->width() / 4.0) << "Back stays on the left";
    const QRectF title = s.rect("media3-title");
    EXPECT_GT(s.item("media3-title")->width(), 100);
    EXPECT_GT(title.left(), s.rect("media3-ctl-0").right());
    EXPECT_LT(title.right(), s.rect("media3-ctl-1").left());
    QQuickItem* titleText = s.item("media3-title");
    EXPECT_EQ(titleText->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << "an Arabic name reads from the right";
    EXPECT_LT(s.rect("media3-live-badge").left(), s.window->width() / 4.0);
    EXPECT_EQ(s.item("media3-ctl-0")->property("accessibleLabel").toString(), L10nQml::instance().text("settingsBack"));
    EXPECT_NE(L10nQml::instance().text("settingsBack"), "Back");
    // Left still moves toward Back.
    s.tap(Qt::Key_Right);
    s.tap(Qt::Key_Right);
    s.tap(Qt::Key_Left);
    EXPECT_EQ(s.screen->controlFocus(), 0);
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// The live screen's faces in English and Arabic at both sizes: the bars
// with a channel's name in either script, each control focused, and the
// status card of a locked-down device.
TEST(Media3LiveWindow, EveryFaceIsLaidOutSoundly)
{
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        for (const char* language : {"en", "ar"}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
            {
                Stage s(size, QString::fromLatin1(language));
                ASSERT_TRUE(s.window);
                s.open(std::string(language) == "ar" ? QStringLiteral("قناة الأخبار") : QStringLiteral("News 24"));
                for (int i = 0; i < 5; ++i) {
                    EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "control " << s.screen->controlFocus();
                    s.tap(Qt::Key_Right);
                }
            }
            {
                Stage s(size, QString::fromLatin1(language), true);
                ASSERT_TRUE(s.window);
                s.open();
                s.decoderFailure();
                ASSERT_TRUE(waitUntil([&] { return s.shown("media3-status-card"); }));
                EXPECT_TRUE(olvotest::layoutSound(*s.window, olvotest::kEveryRule)) << "the status card";
            }
        }
    }
}

namespace {
void screenshots()
{
    {
        Stage s;
        ASSERT_TRUE(s.window);
        s.open();
        for (int i = 0; i < 5; ++i)
            s.tap(Qt::Key_Right);
        ASSERT_EQ(s.screen->controlFocus(), 4);
        ASSERT_TRUE(s.shoot(QStringLiteral("controls")));
        QImage shot = s.window->grabWindow();
        EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black)) << "the test pattern shows";
    }
    {
        Stage s({1280, 720}, QStringLiteral("en"), true);
        ASSERT_TRUE(s.window);
        s.open();
        s.decoderFailure();
        ASSERT_TRUE(waitUntil([&] { return s.shown("media3-status-card"); }));
        ASSERT_TRUE(s.shoot(QStringLiteral("card")));
    }
    {
        Stage s({1280, 720}, QStringLiteral("ar"));
        ASSERT_TRUE(s.window);
        s.open(QStringLiteral("قناة الأخبار"));
        s.tap(Qt::Key_Right);
        ASSERT_TRUE(s.shoot(QStringLiteral("arabic")));
    }
}
} // namespace

TEST(Media3LiveWindow, XvfbScreenshots)
{
    shotsUnderXvfb(screenshots, QStringLiteral("Media3LiveWindow.XvfbScreenshots"), 180'000, QStringLiteral("media3_live_"),
                   {"controls", "card", "arabic"}, QStringLiteral("1280x720x24"));
}

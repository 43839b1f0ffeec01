// End to end: the app's route stack under Xvfb plays the provider's
// streams in the real player screen, pushed as the TV browser's OK pushes
// it, and is driven by keys and the mouse: a live channel and a film play
// (screenshots), a click on the film's slider seeks, Back hides the
// controls and then leaves, a failing channel shows the reconnect pill, a
// missing film the error overlay, a held engine lock the engine-stuck card,
// which heals onto a new engine once the lock frees; last, the live badge
// reopens a channel at its live edge and a tap toggles the bars.
// Screenshots go to build/artifacts/. The drawing half runs in a child
// process of this test on its own X display.
#include "navigation/navigator.h"
#include "screens/player_route.h"
#include "screens/player_screen.h"
#include "services/mpv_engine.h"
#include "services/player_engine_gate.h"
#include "utils/clock.h"
#include "utils/bounded_wait.h"
#include "widgets/mpv_video_item.h"

#include "fixture/fixture_server.h"
#include "fixture/media_streams.h"
#include "fixture/stream_routes.h"
#include "support/child_process.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace olvotest;

namespace {

TEST(PlayerScreenE2e, PlaysAndRecoversUnderXvfb)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // A loaded machine can starve a whole run (a stream that never gets
    // going in time); one fresh display and child process gets a second go.
    QByteArray out;
    int exitCode = -1;
    for (int attempt = 0; attempt < 2 && exitCode != 0; ++attempt) {
        if (attempt > 0)
            qWarning().noquote() << "first run failed, once more:\n" << QString::fromUtf8(out.right(3000));
        QProcess xvfb;
        const int display = startOwnXvfb(xvfb, QStringLiteral("1280x720x24"));
        ASSERT_GE(display, 0) << "Xvfb did not start";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString(":%1").arg(display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("OLVO_RENDER_CHILD", "1");
        env.insert("OLVO_AUDIO_OUTPUT", "null");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        olvotest::endWithStarter(child);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PlayerScreenE2eChild.*"});
        const bool finished = child.waitForFinished(110000);
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        out = child.readAll();
        exitCode = finished && out.contains("[  PASSED  ] 1 test") ? child.exitCode() : -1;
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    const qsizetype failure = out.indexOf(": Failure");
    const QByteArray firstFailure = failure >= 0 ? out.mid(qMax<qsizetype>(0, failure - 200), 1200) : QByteArray();
    EXPECT_EQ(exitCode, 0) << firstFailure.toStdString() << "\n...\n" << out.right(6000).toStdString();
}

// Share of pixels that are not near black.
double litShare(const QImage& image)
{
    qint64 lit = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++all)
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
    return all ? double(lit) / double(all) : 0;
}

class HeldProbe final : public EngineLockProbe {
public:
    bool held = true;
    QCoro::Task<LockProbeResult> tryEmpty(int) override
    {
        const bool h = held;
        co_return h ? LockProbeResult::held : LockProbeResult::free;
    }
};
// Quick pauses between the gate's probes of the held lock. The bound on an
// engine's release (5 s) keeps its length: that release is real libmpv work,
// which a shortened bound would race and then report as a wedge.
class QuickTimers final : public GateTimers {
public:
    QCoro::Task<void> sleep(int ms) override { co_await bounded::timerSleep(ms >= 5000 ? ms : ms / 40 + 1); }
};

// The system clock with a hand the test moves forward: a second Back goes
// past the player's Back debounce without waiting it out.
class SteppedClock final : public Clock {
public:
    qint64 nowMs() const override { return _system.nowMs() + _ahead.load(); }
    qint64 monotonicMs() const override { return _system.monotonicMs() + _ahead.load(); }
    void step(qint64 ms) { _ahead += ms; }

private:
    SystemClock _system;
    std::atomic<qint64> _ahead{0};
};

struct Shell {
    QQuickWindow window;
    QQmlEngine engine;
    Navigator nav;
    std::unique_ptr<QObject> stack;
    QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");

    bool start()
    {
        window.resize(1280, 720);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/Olvo/navigation/NavigatorStack.qml")));
        stack.reset(c.createWithInitialProperties({{"navigator", QVariant::fromValue<QObject*>(&nav)}}));
        auto* item = qobject_cast<QQuickItem*>(stack.get());
        if (!item)
            return false;
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1280, 720));
        item->setFocus(true);
        window.show();
        window.requestActivate();
        QDir().mkpath(artifacts);
        return QTest::qWaitForWindowExposed(&window);
    }
    QQuickItem* screen() const { return findItem(window.contentItem(), "playerScreen"); }
    PlayerController* player() const
    {
        QQuickItem* s = screen();
        return s ? s->property("controller").value<PlayerController*>() : nullptr;
    }
    int frames() const
    {
        auto* v = qobject_cast<MpvVideoItem*>(findItem(window.contentItem(), "playerVideo"));
        return v ? v->framesRendered() : 0;
    }
    QImage shoot(const QString& name)
    {
        const QImage image = window.grabWindow();
        image.save(artifacts + "/" + name + ".png");
        return image;
    }
    // The window once the picture shows (a stream joined in the middle of a
    // GOP shows black until its next keyframe).
    QImage shootLit(const QString& name)
    {
        QImage image;
        waitUntil([&] {
            const QImage grabbed = window.grabWindow();
            if (!grabbed.isNull())
                image = grabbed;
            return litShare(image) > 0.3;
        }, 20000);
        if (image.isNull())
            qWarning() << "no picture grabbed for" << name;
        else if (litShare(image) <= 0.3 && player())
            qWarning().noquote() << "dark picture for" << name << "frames" << frames() << "output"
                                 << player()->hasVideoOutput() << "playing" << player()->playing() << "loading"
                                 << player()->loading() << "controls" << player()->controlsVisible();
        image.save(artifacts + "/" + name + ".png");
        return image;
    }
    void key(int k) { QTest::keyClick(&window, Qt::Key(k)); }
    // A click at `fx`, `fy` (fractions) of the item named `name`.
    bool click(const QString& name, double fx = 0.5, double fy = 0.5)
    {
        QQuickItem* item = nullptr;
        // (Shown bars fade in: wait until they are drawn.)
        if (!waitUntil([&] {
                item = findItem(window.contentItem(), name);
                return item && item->isVisible();
            }, 3000))
            return false;
        const QPointF at = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
        QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
        return true;
    }
    bool gone() { return waitUntil([&] { return nav.depth() == 0 && !screen(); }, 10000); }
};

Channel item(const QString& url, const QString& type, const QString& name, const QString& id)
{
    Channel c;
    c.id = id;
    c.name = name;
    c.streamUrl = url;
    c.type = type;
    c.groupTitle = "Sample";
    return c;
}

TEST(PlayerScreenE2eChild, PlaysAndRecovers)
{
    if (qEnvironmentVariable("OLVO_RENDER_CHILD") != "1")
        GTEST_SKIP() << "runs in the child process only";
    MpvEngine::prepareProcess();
    const auto media = MediaFixtures::ensure(QStringLiteral(OLVO_BINARY_DIR "/media/engine"));
    ASSERT_TRUE(media);
    FixtureServer server;
    ASSERT_TRUE(server.startInThread());
    auto faults = std::make_shared<StreamFaults>();
    installStreamRoutes(server, *media, faults);
    faults->set("1002", StreamFault::unavailable);
    faults->set("50001", StreamFault::notFound);
    PlayerEngineGate::install(nullptr, nullptr);
    SteppedClock clock;
    Clock::install(&clock);
    const std::shared_ptr<void> uninstall(nullptr, [](void*) { Clock::install(nullptr); });
    // A Back press after the last one, past the debounce that drops a
    // second report of the same press.
    auto nextBack = [&] { clock.step(PlayerController::kBackRepeatMs); };

    Shell shell;
    ASSERT_TRUE(shell.start());
    const QString base = server.baseUrl();

    // A live channel as the browser's OK pushes it: raw TS, joined mid-GOP.
    PlayerRoute::pushDirect(shell.nav, item(base + "/live/sample/sample/1001.ts", "live", "Sample News 1", "1001"));
    ASSERT_TRUE(waitUntil([&] { return shell.player() && shell.player()->playing(); }, 20000));
    EXPECT_EQ(shell.player()->url(), base + "/live/sample/sample/1001.ts?olv=ts");
    const QImage live = shell.shootLit("player_live");
    EXPECT_GT(litShare(live), 0.3);
    // Upright: the test picture's dark clock box is at the top left, its
    // red bar runs down to the bottom left corner (read above the live bar,
    // which darkens the lower edge).
    EXPECT_GT(qRed(live.pixel(100, live.height() - 200)), 120);
    // Back hides the controls of a playing screen, the next Back leaves.
    // (On a busy machine the screenshot can outlast the controls' auto-hide:
    // show them again first.)
    if (!shell.player()->controlsVisible())
        shell.player()->toggleControls();
    ASSERT_TRUE(shell.player()->controlsVisible());
    shell.key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shell.player()->controlsVisible(); }, 30000));
    nextBack();
    shell.key(Qt::Key_Escape);
    ASSERT_TRUE(shell.gone());

    // A film.
    PlayerRoute::pushDirect(shell.nav, item(base + "/movie/sample/sample/50005.mp4", "movie", "Sample Movie 5 (2024)", "50005"));
    ASSERT_TRUE(waitUntil([&] { return shell.player() && shell.player()->playing(); }, 20000));
    EXPECT_GT(shell.player()->shownDurationSecs(), 5.0);
    // The fixture film is short: hold it on its picture so a slow screenshot
    // cannot outlast it. Paused once drawing has begun, then sent to a point
    // of the film: libmpv decodes and shows that frame while paused (on a
    // loaded machine the frames played so far may all have come too late to
    // be shown, and a paused player shows no later one by itself).
    EXPECT_TRUE(waitUntil([&] { return shell.frames() > 0; }, 20000));
    shell.player()->togglePlayPause();
    ASSERT_TRUE(waitUntil([&] { return !shell.player()->playing(); }));
    shell.player()->seekToFraction(0.2);
    ASSERT_TRUE(waitUntil([&] { return !shell.player()->pendingSeekMs(); }));
    EXPECT_GT(litShare(shell.shootLit("player_film")), 0.3);
    EXPECT_GT(shell.frames(), 0);
    // A click three quarters along the slider asks for that point of the film.
    if (!shell.player()->controlsVisible())
        shell.player()->toggleControls();
    ASSERT_TRUE(shell.click("playerSlider", 0.75));
    ASSERT_TRUE(shell.player()->pendingSeekMs().has_value());
    EXPECT_NEAR(double(*shell.player()->pendingSeekMs()), shell.player()->shownDurationSecs() * 750, 100);
    EXPECT_TRUE(waitUntil([&] { return !shell.player()->pendingSeekMs(); }, 30000));
    shell.key(Qt::Key_Escape);
    nextBack();
    shell.key(Qt::Key_Escape);
    ASSERT_TRUE(shell.gone());

    // A channel whose server is down: the reconnect pill; Back leaves at once.
    PlayerRoute::pushDirect(shell.nav, item(base + "/live/sample/sample/1002.m3u8", "live", "Sample Sports 2", "1002"));
    ASSERT_TRUE(waitUntil([&] { return shell.player() && shell.player()->reconnecting(); }, 10000));
    QQuickItem* pill = findItem(shell.window.contentItem(), "playerReconnectPill");
    ASSERT_TRUE(pill && pill->isVisible());
    shell.shoot("player_reconnecting");
    shell.key(Qt::Key_Escape);
    ASSERT_TRUE(shell.gone());

    // A missing film: the error overlay; Right then OK chooses Back.
    PlayerRoute::pushDirect(shell.nav, item(base + "/movie/sample/sample/50001.mkv", "movie", "Sample Movie 1 (2024)", "50001"));
    ASSERT_TRUE(waitUntil([&] { return shell.player() && shell.player()->errorOverlayVisible(); }, 20000));
    shell.shoot("player_error");
    shell.key(Qt::Key_Right);
    EXPECT_EQ(shell.player()->errorFocus(), 1);
    shell.key(Qt::Key_Return);
    ASSERT_TRUE(shell.gone());

    // A held engine lock: the engine-stuck card, healed once the lock frees.
    HeldProbe probe;
    QuickTimers timers;
    PlayerEngineGate::install(&probe, &timers);
    PlayerRoute::pushDirect(shell.nav, item(base + "/live/sample/sample/1003.m3u8", "live", "Sample Kids 3", "1003"));
    ASSERT_TRUE(waitUntil([&] { return shell.player() && shell.player()->wedged(); }, 30000));
    QQuickItem* card = findItem(shell.window.contentItem(), "playerEngineCard");
    ASSERT_TRUE(card && card->isVisible());
    // The shot once the card has taken the focus (its first button lit).
    ASSERT_TRUE(waitUntil([&] { return card->hasActiveFocus(); }));
    ASSERT_TRUE(waitForFrame(&shell.window));
    shell.shoot("player_engine_stuck");
    probe.held = false;
    ASSERT_TRUE(waitUntil([&] { return !shell.player()->wedged() && shell.player()->playing(); }, 20000));
    shell.key(Qt::Key_Escape);
    ASSERT_TRUE(shell.gone());
    PlayerEngineGate::install(nullptr, nullptr);

    // By the mouse: the live badge reopens a playing channel at its live
    // edge, and a tap on the picture hides the bars, the next shows them.
    PlayerRoute::pushDirect(shell.nav, item(base + "/live/sample/sample/1004.m3u8", "live", "Sample Music 4", "1004"));
    ASSERT_TRUE(waitUntil([&] { return shell.player() && shell.player()->started(); }, 20000));
    if (!shell.player()->controlsVisible())
        shell.player()->toggleControls();
    const int recoveries = shell.player()->recoveries();
    ASSERT_TRUE(shell.click("playerLiveBadge"));
    EXPECT_EQ(shell.player()->recoveries(), recoveries + 1);
    EXPECT_EQ(shell.player()->lastReason(), "go-live");
    ASSERT_TRUE(waitUntil([&] { return shell.player()->started() && !shell.player()->loading(); }, 20000));
    // A tap on the picture toggles the bars, the next one toggles them back
    // (the bars may have hidden on their own while the channel reopened).
    const bool shownBefore = shell.player()->controlsVisible();
    ASSERT_TRUE(shell.click("playerScreen", 0.5, 0.4));
    EXPECT_NE(shell.player()->controlsVisible(), shownBefore);
    ASSERT_TRUE(shell.click("playerScreen", 0.5, 0.4));
    EXPECT_EQ(shell.player()->controlsVisible(), shownBefore);
    shell.key(Qt::Key_Escape);
    nextBack();
    shell.key(Qt::Key_Escape);
    ASSERT_TRUE(shell.gone());
    waitUntil([] { return PlayerEngineGate::pendingDisposals() == 0; }, 10000);
}

} // namespace

// The kit's QML: the gallery loads without a single QML warning, a focus
// move changes only the two cards involved, and under Xvfb a screenshot of
// the gallery and the frame times of focus moves go to build/artifacts/.
#include "design/motion_policy.h"
#include "support/quick_items.h"
#include "support/scene_waits.h"
#include "support/test_support.h"
#include "utils/app_snackbar.h"
#include "widgets/glow_focus_card.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs the kit's gallery as a live scene and checks its messages, focus moves, key handling and
// number ticker. Each test builds its own Gallery, which holds the engine, window and root item,
// and reaches the cards through their controllers. The message list, MotionPolicy and AppSnackbar
// are shared by the process, so what one test sets there can reach the next. The last test starts
// this same program again under Xvfb to take the screenshot and time the frames.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

// Qt takes a plain function pointer as handler, so the state has to live in globals. Debug and
// info messages are not recorded, but everything is passed on to the previous handler and still
// reaches the log.
void capture(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}

using olvotest::findItem;

// Teardown order matters: the destructor deletes the root first, then the window goes, and the
// engine, declared first, goes last. Items therefore never outlive the engine that made them.
struct Gallery {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    QList<QQmlError> warnings;

    Gallery()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Connected before the component is loaded, so that warnings raised while loading are
        // collected too.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& w) { warnings += w; });
        QQmlComponent c(&engine, QUrl::fromLocalFile(olvotest::sourcePath("tests/fixtures/qml/KitGallery.qml")));
        QObject* obj = c.create();
        if (!obj) {
            // A constructor cannot use the ASSERT macros, which return a value-less result from
            // the function. The root stays null instead, and each test stops at its own check of
            // it.
            ADD_FAILURE() << c.errorString().toStdString();
            return;
        }
        root = qobject_cast<QQuickItem*>(obj);
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 800);
        root->setParentItem(window->contentItem());
        window->show();
    }
    // setParentItem gives the window no ownership, so the root is deleted here. A test that has
    // the root removed another way must set it to null first.
    ~Gallery() { delete root; }
    GlowFocusCardController* card(int i) const
    {
        QQuickItem* item = cardItem(i);
        return item ? item->property("controller").value<GlowFocusCardController*>() : nullptr;
    }
    QQuickItem* cardItem(int i) const { return findItem(root, QStringLiteral("card%1").arg(i)); }
};

TEST(KitGallery, LoadsWithoutWarnings)
{
    g_messages.clear();
    g_previous = qInstallMessageHandler(capture);
    {
        // The inner block destroys the gallery while the handler is still installed, so messages
        // from teardown count as well.
        Gallery g;
        ASSERT_TRUE(g.root);
        showOlvoSnack(QStringLiteral("Playlist saved"));
        // The notice fades in and the cards settle: drawn at rest.
        ASSERT_TRUE(AppSnackbar::instance().shown());
        ASSERT_TRUE(olvotest::waitForRest(g.window.get(), g.root));
        // The streamed text is evaluated only when the check fails, so first() is not called on an
        // empty list.
        EXPECT_TRUE(g.warnings.isEmpty()) << g.warnings.first().toString().toStdString();
    }
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}

TEST(KitGallery, AFocusMoveChangesOnlyTheTwoCardsInvolved)
{
    Gallery g;
    ASSERT_TRUE(g.root);
    QQuickItem* first = g.cardItem(10);
    ASSERT_TRUE(first);
    first->forceActiveFocus();
    // Card 10 must have settled before the signals are connected, or its own gain of focus would
    // be counted as part of the move.
    ASSERT_TRUE(olvotest::waitUntil([&] { return g.card(10) && g.card(10)->focused(); }));
    std::vector<int> changes(50, 0);
    std::vector<QMetaObject::Connection> conns;
    for (int i = 0; i < 50; ++i) {
        GlowFocusCardController* c = g.card(i);
        ASSERT_TRUE(c);
        conns.push_back(QObject::connect(c, &GlowFocusCardController::lookChanged, [&changes, i] { ++changes[size_t(i)]; }));
    }
    g.cardItem(11)->forceActiveFocus();
    // The handlers write into a local vector that is destroyed before the gallery, so they must
    // not be left connected for its teardown.
    for (auto& c : conns)
        QObject::disconnect(c);
    int touched = 0;
    for (int i = 0; i < 50; ++i)
        touched += changes[size_t(i)] > 0;
    // Counts cards, not signals: a card may report several changes during one move.
    EXPECT_EQ(touched, 2);
    EXPECT_GT(changes[10], 0);
    EXPECT_GT(changes[11], 0);
    EXPECT_TRUE(g.card(11)->focused());
    EXPECT_FALSE(g.card(10)->focused());
}

TEST(KitGallery, OkOnAFocusedCardActivatesIt)
{
    Gallery g;
    ASSERT_TRUE(g.root);
    QQuickItem* item = g.cardItem(5);
    item->forceActiveFocus();
    int taps = 0;
    // tapped is looked up by name at run time. deleteLater only queues the removal, so the root is
    // still there while the key press is being handled.
    QObject::connect(item, SIGNAL(tapped()), g.root, SLOT(deleteLater())); // a tap removing the screen is safe
    QObject::connect(g.card(5), &GlowFocusCardController::activated, [&] { ++taps; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the tap can be checked without
    // waiting. The press alone activates the card; no release is sent.
    QCoreApplication::sendEvent(g.window.get(), &press);
    EXPECT_EQ(taps, 1);
    QPointer<QQuickItem> removed(g.root);
    // Without this the destructor would delete the root a second time. The QPointer is taken
    // before, while the queued removal has not yet run.
    g.root = nullptr; // removed by the tap
    EXPECT_TRUE(olvotest::waitUntil([&] { return removed.isNull(); })) << "the screen is gone, its press effect with it";
}

TEST(KitGallery, CountTickerRollsOnlyAtFullMotion)
{
    Gallery g;
    ASSERT_TRUE(g.root);
    auto* ticker = g.root->property("ticker").value<QQuickItem*>();
    ASSERT_TRUE(ticker);
    // Looks for a visible child still showing 9, the number before the change to 10.
    auto rolling = [&] {
        for (QQuickItem* c : ticker->childItems())
            if (c->isVisible() && c->property("text").toString() == QStringLiteral("9"))
                return true;
        return false;
    };
    MotionPolicy::instance().setSystemRemovesAnimations(false);
    MotionPolicy::instance().setCalm(false);
    ticker->setProperty("value", 10);
    EXPECT_TRUE(rolling()) << "the old number rolls out";
    // The roll has to finish first, so that the next change starts from a resting 10.
    ASSERT_TRUE(olvotest::waitUntil([&] { return !rolling(); }, 30000));
    MotionPolicy::instance().setSystemRemovesAnimations(true);
    ticker->setProperty("value", 11);
    // Checked right after the change with no events processed in between, so even a brief roll
    // would be seen.
    bool oldShown = false;
    for (QQuickItem* c : ticker->childItems())
        oldShown = oldShown || (c->isVisible() && c->property("text").toString() == QStringLiteral("10"));
    EXPECT_FALSE(oldShown) << "switches at once";
    MotionPolicy::instance().setSystemRemovesAnimations(false);
}

// The gallery's entrance has played: no stagger scrim shows any more and the
// notice is on screen.
bool entranceDone(const Gallery& g)
{
    std::vector<QQuickItem*> stack{g.root};
    int scrims = 0;
    while (!stack.empty()) {
        QQuickItem* item = stack.back();
        stack.pop_back();
        if (item->objectName() == QStringLiteral("stagger-scrim")) {
            ++scrims;
            if (item->isVisible())
                return false;
        }
        for (QQuickItem* c : item->childItems())
            stack.push_back(c);
    }
    // At least one scrim must have been found; a scene that has none yet does not count as
    // finished.
    return scrims > 0 && AppSnackbar::instance().shown();
}

// Under Xvfb (run by the test below): the screenshot and focus-move frames.
TEST(KitGallery, XvfbScreenshotAndFocusMoveFrames)
{
    // The variable is set only for the child started below. It makes the same test do the drawing
    // there, and the return at the end of this branch keeps the child from launching another.
    if (qEnvironmentVariableIsSet("OLVO_GALLERY_CHILD")) {
        Gallery g;
        ASSERT_TRUE(g.root);
        g.cardItem(13)->forceActiveFocus();
        // 30 seconds keep the notice on screen through the waits before the shot.
        showOlvoSnack(QStringLiteral("Playlist saved"), std::nullopt, 30'000);
        // The shot once the entrance has played: the stagger's scrims gone,
        // the notice faded in, every card at its scale.
        ASSERT_TRUE(olvotest::waitUntil([&] { return entranceDone(g); }));
        ASSERT_TRUE(olvotest::waitForRest(g.window.get(), g.root));
        const QString dir = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
        QDir().mkpath(dir);
        const QImage shot = g.window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(dir + QStringLiteral("/kit_gallery.png")));

        // Frame times while focus moves one card per frame across all 50.
        std::vector<double> frames;
        QElapsedTimer t;
        // The timer is invalid until the first swap, which therefore only starts it. The direct
        // connection runs the handler where the signal is emitted, so the event queue adds no
        // delay to the times.
        QObject::connect(g.window.get(), &QQuickWindow::frameSwapped, g.window.get(), [&] {
            if (t.isValid())
                frames.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
        }, Qt::DirectConnection);
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 50; ++i) {
                g.cardItem(i)->forceActiveFocus();
                const size_t before = frames.size();
                // Waits for a new frame after each move, but for 500 ms at most. The result is
                // ignored, so a move that draws nothing slows the run without failing it.
                olvotest::waitUntil([&] { return frames.size() > before; }, 500);
            }
        }
        std::sort(frames.begin(), frames.end());
        double sum = 0;
        for (double f : frames)
            sum += f;
        QFile out(dir + QStringLiteral("/kit_gallery_focus_frames.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sorted times make these plain lookups: with 200 frames the median is entry 100 and the
        // 95th percentile entry 190. Without frames all figures are written as 0.
        const double p50 = frames.empty() ? 0 : frames[frames.size() / 2];
        const double p95 = frames.empty() ? 0 : frames[frames.size() * 95 / 100];
        out.write(QStringLiteral("frames %1 mean_ms %2 p50_ms %3 p95_ms %4 max_ms %5\n")
                      .arg(frames.size())
                      .arg(frames.empty() ? 0 : sum / frames.size(), 0, 'f', 2)
                      .arg(p50, 0, 'f', 2)
                      .arg(p95, 0, 'f', 2)
                      .arg(frames.empty() ? 0 : frames.back(), 0, 'f', 2)
                      .toUtf8());
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OLVO_GALLERY_CHILD"), QStringLiteral("1"));
    // The child has to draw to the virtual X server, whatever platform this process runs on.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -a lets xvfb-run pick a free display number, and -s hands the screen size to the server. The
    // filter limits the child to this one test.
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=KitGallery.XvfbScreenshotAndFocusMoveFrames")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray log = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(QFile::exists(QStringLiteral(OLVO_BINARY_DIR "/artifacts/kit_gallery.png"))) << log.toStdString();
}

} // namespace

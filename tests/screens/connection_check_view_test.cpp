// The connection check page in a real window, run against a backend on
// loopback: the first focus on the run button, keys between the back chip
// and the run button, the verdict and report code once the run ends, Run
// again by OK, Escape leaving, the finished page laid out soundly in
// English and Arabic at both sizes; under Xvfb, screenshots of a passing
// run, a run against a stopped backend, and Arabic, each checked alike.
#include "fixture/fixture_server.h"
#include "l10n/l10n_qml.h"
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "screens/connection_check_screen.h"
#include "support/layout_check.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/stack_window.h"
#include "support/test_support.h"
#include "support/xvfb_child.h"
#include "utils/keyboard_state.h"

#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// The device's wall clock, and the backend's Date header, at one fixed
// moment: the clock row passes whatever the machine's own clock says.
const QDateTime kNowUtc(QDate(2026, 6, 10), QTime(10, 10), Qt::UTC);

// The system's probes over loopback, with that wall clock.
struct FixedClockPorts final : ConnectionPorts {
    // Every probe is passed on to this object, so connections and timings are real; only nowUtc()
    // is replaced.
    std::shared_ptr<SystemConnectionPorts> system = std::make_shared<SystemConnectionPorts>();
    QCoro::Task<HttpProbe> httpGet(QUrl address, int timeoutMs, QMap<QString, QString> headers, bool acceptAnyCertificate) override
    {
        return system->httpGet(std::move(address), timeoutMs, std::move(headers), acceptAnyCertificate);
    }
    QCoro::Task<DnsProbe> resolve(QString host, int timeoutMs) override { return system->resolve(std::move(host), timeoutMs); }
    QCoro::Task<ProbeOutcome> tcpConnect(QString address, int port, int timeoutMs) override
    {
        return system->tcpConnect(std::move(address), port, timeoutMs);
    }
    QCoro::Task<ProbeOutcome> tlsHandshake(QString host, QString address, int port, int timeoutMs) override
    {
        return system->tlsHandshake(std::move(host), std::move(address), port, timeoutMs);
    }
    qint64 nowMs() const override { return system->nowMs(); }
    // Equals the Date header the backend sends, so the clock step sees no skew.
    QDateTime nowUtc() const override { return kNowUtc; }
};

// Holds the backend, the window and the navigator for one test. The constructor brings up a first
// page, and open() then pushes the check page over it, which makes the depth 2. `screen` and
// `route` are null until open() runs.
struct Stage {
    FixtureServer backend;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Navigator nav;
    QList<QQmlError> warnings;
    QQuickItem* stack = nullptr;
    ConnectionCheckScreen* screen = nullptr;
    Route* route = nullptr;
    quint16 closedPort = 0;

    Stage()
    {
        KeyboardState::instance().clear();
        KeyRouter::instance().install(qGuiApp);
        // Carries the fixed moment as a Date header, in the form 10 Jun 2026 10:10:00 +0000. With
        // the machine's own time instead, the clock row would depend on the day the test runs.
        backend.route(QStringLiteral("/generate_204"), [](const FixtureRequest&) {
            return FixtureResponse::code(204).withHeader("Date", kNowUtc.toString(Qt::RFC2822Date).toLatin1());
        });
        // The passing run still has to end in allOk, so a 404 from this address counts as the
        // server answering.
        backend.route(QStringLiteral("/functions/v1"), [](const FixtureRequest&) { return FixtureResponse::json("{}", 404); });
        EXPECT_TRUE(backend.listen());
        {
            // Listening without a port number lets the system pick a free one. The server closes
            // at the end of this block, which leaves a loopback port number with its listener
            // gone.
            QTcpServer tmp;
            tmp.listen(QHostAddress::LocalHost);
            closedPort = tmp.serverPort();
        }
        window = olvotest::openStackWindow(engine, nav, {1280, 820}, stack, &warnings);
        if (!window)
            return;
        olvotest::showFirstPage(nav, *window);
    }
    ~Stage()
    {
        // The window goes first by hand. Members are destroyed in reverse order, so otherwise
        // `nav` and `warnings`, declared after it, would be gone while the window still lived.
        window.reset();
        Navigator::setRoot(nullptr);
        // The language is shared by the whole process, and the Arabic picture changes it; later
        // tests expect English.
        L10nQml::instance().setLanguage(QStringLiteral("en"));
    }
    void open(bool backendUp)
    {
        ConnectionTargets t;
        t.connectivity = backend.url(QStringLiteral("/generate_204"));
        // Only this address moves when backendUp is false. The connectivity address stays on the
        // live backend, so the run meets a working network with a silent app server.
        t.functionsBase = backendUp ? backend.url(QStringLiteral("/functions/v1"))
                                    : QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1").arg(closedPort));
        t.appKey = QStringLiteral("k");
        t.publicIpv4 = QStringLiteral("127.0.0.1");
        t.publicPort = closedPort;
        // The targets are captured by value because the factory runs again on Run again, long
        // after open() has returned.
        screen = new ConnectionCheckScreen([t] {
            auto c = std::make_shared<ConnectionCheck>(t, std::make_shared<FixedClockPorts>());
            c->setBadRunSink([](int) {});
            return c;
        });
        route = olvotest::screenRoute(QStringLiteral("qrc:/Olvo/screens/ConnectionCheckScreen.qml"), screen);
        nav.pushRoute(route);
    }
    QQuickItem* item(const QString& name) { return olvotest::findItem(stack, name); }
    bool focusedOn(const QString& name) { return olvotest::hasActiveFocus(stack, name); }
    // Sends a full press and release straight to the window. sendEvent() returns only after
    // delivery, so a test can check the focus on the next line without waiting.
    void key(int k)
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &up);
    }
    // False before open() and again once a new run starts, since that drops the old report. The
    // same wait therefore works for the second run too.
    bool finished() { return screen && screen->hasReport(); }
    bool shoot(const QString& name)
    {
        // The run button's focus look has ended its glide.
        QQuickItem* run = item(QStringLiteral("conn-run"));
        QObject* look = run ? run->property("controller").value<QObject*>() : nullptr;
        // The drawn scale must equal the controller's target exactly, so a picture is not taken
        // halfway through the animation. A missing button or controller returns false as well.
        if (!look || !olvotest::waitUntil([&] { return run->scale() == look->property("scale").toReal(); }))
            return false;
        // A layout fault is recorded but does not stop the function, so the picture is still saved
        // for a look at it.
        EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*window, olvotest::kEveryRule)) << name.toStdString();
        return olvotest::saveShot(*window, QStringLiteral("conncheck_") + name + QStringLiteral(".png"));
    }
};

} // namespace

TEST(ConnectionCheckView, RunsOnOpenKeysMoveBetweenBackAndRunAndEscapeLeaves)
{
    Stage s;
    s.open(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.focusedOn(QStringLiteral("conn-run")); }, 3000));
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.finished(); }, 20000));
    EXPECT_EQ(s.screen->report()->verdict, ConnectionVerdict::allOk) << s.screen->code().toStdString();
    EXPECT_EQ(s.item(QStringLiteral("conn-verdict-title"))->property("text").toString(), QStringLiteral("All good"));
    // Compares the start of the code only and leaves the later fields open. C:ok comes from the
    // Date header.
    EXPECT_TRUE(s.item(QStringLiteral("conn-code"))->property("text").toString().startsWith(QStringLiteral("N:204 C:ok D:1/0 4:ok")));
    EXPECT_TRUE(s.item(QStringLiteral("conn-code"))->isVisible());
    EXPECT_TRUE(olvotest::layoutSoundInEveryPass(*s.window, olvotest::kEveryRule, QStringLiteral("conncheck_layout")));
    // The key steps below start from the run button, so the focus must still be there after the
    // run.
    ASSERT_TRUE(s.focusedOn(QStringLiteral("conn-run")));

    s.key(Qt::Key_Up);
    EXPECT_TRUE(s.focusedOn(QStringLiteral("conn-back")));
    s.key(Qt::Key_Down);
    ASSERT_TRUE(s.focusedOn(QStringLiteral("conn-run")));
    s.key(Qt::Key_Return);
    EXPECT_TRUE(s.screen->running()) << "OK on Run again starts a new run";
    EXPECT_FALSE(s.item(QStringLiteral("conn-code"))->isVisible());
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.finished(); }, 20000));
    s.key(Qt::Key_Escape);
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.nav.depth() == 1; }));
    // The streamed text is evaluated only when the check fails, so first() is not called on an
    // empty list.
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.first().toString().toStdString();
}

// Each block has its own Stage, destroyed before the next begins, so windows and language do not
// carry over. A failed ASSERT returns from this function and skips the remaining pictures.
void screenshots()
{
    {
        Stage s;
        s.open(true);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.finished(); }, 20000));
        ASSERT_TRUE(s.shoot(QStringLiteral("all_pass")));
    }
    {
        Stage s;
        s.open(false);
        // Allows twice the time of the passing runs.
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.finished(); }, 40000));
        EXPECT_NE(s.screen->report()->verdict, ConnectionVerdict::allOk);
        ASSERT_TRUE(s.shoot(QStringLiteral("backend_stopped")));
    }
    {
        Stage s;
        // Set after the Stage is built and before open(), so the check page is created in Arabic.
        L10nQml::instance().setLanguage(QStringLiteral("ar"));
        s.open(true);
        ASSERT_TRUE(olvotest::waitUntil([&] { return s.finished(); }, 20000));
        ASSERT_TRUE(s.shoot(QStringLiteral("arabic")));
    }
}

TEST(ConnectionCheckView, XvfbScreenshots)
{
    // The string repeats this test's suite and name, so a rename has to change both. The prefix
    // and the list match the files that shoot() writes: all_pass becomes conncheck_all_pass.png.
    olvotest::shotsUnderXvfb(screenshots, QStringLiteral("ConnectionCheckView.XvfbScreenshots"), 180'000, QStringLiteral("conncheck_"),
                             {"all_pass", "backend_stopped", "arabic"});
}

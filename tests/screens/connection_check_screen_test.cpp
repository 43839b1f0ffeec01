// The connection check screen's controller: the row texts and tones, the
// run lifecycle (inert while running, reset at once on a new run, the
// report code only with a report), a failed run's face, and leaving during
// a run; checks run over ports that the test holds and releases.
#include "l10n/app_localizations.h"
#include "l10n/l10n_qml.h"
#include "screens/connection_check_screen.h"
#include "support/test_support.h"
#include "utils/bounded_wait.h"

#include <gtest/gtest.h>

namespace {

const AppLocalizations& en()
{
    static const AppLocalizations l = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    return l;
}

// The device's wall clock in these checks: a fixed moment.
QDateTime fixedUtc() { return QDateTime(QDate(2026, 6, 10), QTime(10, 10), Qt::UTC); }

// skewMin keeps its default here, so a clock result that needs a skew sets it afterwards, as
// RowDetails does.
StepResult result(CheckStep s, CheckState st, qint64 ms = 0, ErrorKind k = ErrorKind::none)
{
    StepResult r;
    r.step = s;
    r.state = st;
    r.ms = ms;
    r.kind = k;
    return r;
}

// Ports that answer everything well, each probe once the test opens the gate.
struct HeldPorts final : ConnectionPorts {
    // One latch serves every probe of a run. The tests fire it once and then wait for the whole
    // run, so probes that begin after the fire must get through it as well.
    std::shared_ptr<bounded::Latch> gate = std::make_shared<bounded::Latch>();
    bool throwOnTls = false;
    // The run got to its end and wrote its summary.
    bool logged = false;
    // The clock behind nowMs(). It stands still while probes are held and grows by 5 for each one
    // released, so three released probes put it at 15.
    qint64 now = 0;
    QCoro::Task<void> wait()
    {
        bounded::LatchAwaiter aw{gate};
        co_await aw;
        now += 5;
    }
    QCoro::Task<HttpProbe> httpGet(QUrl, int, QMap<QString, QString>, bool) override
    {
        auto w = wait();
        co_await w;
        // Both HTTP targets get this answer, hence N:204 and H:204 in the expected report code.
        // The empty second field goes with C:- there; the view test's backend sends a Date header
        // and gets C:ok.
        co_return HttpProbe{204, std::nullopt, ErrorKind::none};
    }
    QCoro::Task<DnsProbe> resolve(QString, int) override
    {
        auto w = wait();
        co_await w;
        // One address of family 4 and none of family 6, which the expected code shows as D:1/0 and
        // 6:-.
        co_return DnsProbe{{{4, QStringLiteral("127.0.0.1")}}, ErrorKind::none};
    }
    QCoro::Task<ProbeOutcome> tcpConnect(QString, int, int) override
    {
        auto w = wait();
        co_await w;
        co_return ProbeOutcome{true, ErrorKind::none};
    }
    QCoro::Task<ProbeOutcome> tlsHandshake(QString, QString, int, int) override
    {
        auto w = wait();
        co_await w;
        co_return ProbeOutcome{true, ErrorKind::none};
    }
    qint64 nowMs() const override { return now; }
    QDateTime nowUtc() const override { return fixedUtc(); }
};

// Builds a screen whose factory makes a fresh HeldPorts for each run and appends it to `ports`, so
// ports.size() counts the runs begun and ports[i]->gate holds back run i. The factory captures
// `this`, so a Stage must stay where it was built. `screen` is declared after `ports` and is
// therefore destroyed first.
struct Stage {
    QList<std::shared_ptr<HeldPorts>> ports;
    std::unique_ptr<ConnectionCheckScreen> screen;
    Stage()
    {
        L10nQml::instance().setLanguage(QStringLiteral("en"));
        screen = std::make_unique<ConnectionCheckScreen>([this] {
            auto p = std::make_shared<HeldPorts>();
            ports << p;
            ConnectionTargets t;
            // The addresses only fill in the targets: HeldPorts ignores its arguments and opens no
            // connection.
            t.connectivity = QUrl(QStringLiteral("http://127.0.0.1:1/generate_204"));
            t.functionsBase = QUrl(QStringLiteral("http://127.0.0.1:2/functions/v1"));
            auto check = std::make_shared<ConnectionCheck>(t, p);
            // The sink holds a plain pointer; the `ports` list keeps the object alive for as long
            // as the Stage lives.
            check->setLogSink([p = p.get()](const QString&) { p->logged = true; });
            check->setBadRunSink([](int) {});
            return check;
        });
    }
    QString detailOf(int row) const { return screen->rows().at(row).toMap().value(QStringLiteral("detail")).toString(); }
};

} // namespace

TEST(ConnectionTexts, RowDetails)
{
    // A passing clock row reads as a word and drops its 40 ms, while a passing dns row shows its
    // time.
    EXPECT_EQ(ConnectionTexts::detail(en(), result(CheckStep::clock, CheckState::pass, 40)), QStringLiteral("Works"));
    EXPECT_EQ(ConnectionTexts::detail(en(), result(CheckStep::dns, CheckState::pass, 38)), QStringLiteral("38 ms"));
    EXPECT_EQ(ConnectionTexts::detail(en(), result(CheckStep::tcp4, CheckState::pending)), QString());
    EXPECT_EQ(ConnectionTexts::detail(en(), result(CheckStep::tcp4, CheckState::running)), QStringLiteral("Checking…"));
    EXPECT_EQ(ConnectionTexts::detail(en(), result(CheckStep::tls, CheckState::skipped)), QStringLiteral("Skipped"));
    // The text follows the error kind; the 3 ms the step took does not appear.
    EXPECT_EQ(ConnectionTexts::detail(en(), result(CheckStep::tls, CheckState::fail, 3, ErrorKind::hostname)),
              QStringLiteral("Name does not match"));
    // A clock that is ahead and one that is behind share a text: 12 and -12 both read as 12, so
    // the sign has to be dropped.
    for (int skew : {12, -12}) {
        StepResult clock = result(CheckStep::clock, CheckState::fail);
        clock.skewMin = skew;
        EXPECT_EQ(ConnectionTexts::detail(en(), clock), QStringLiteral("Off by 12 min")) << skew;
    }
    const QColor accent(0xA8, 0x55, 0xF7);
    // The accent differs from all three expected colours, so a verdict painted in the accent would
    // fail here.
    EXPECT_EQ(ConnectionCheckScreen::verdictColor(ConnectionVerdict::unknown, accent), QColor(0xE2, 0xB9, 0x3B));
    EXPECT_EQ(ConnectionCheckScreen::verdictColor(ConnectionVerdict::serverSilent, accent), QColor(0xFF, 0x5A, 0x5A));
    EXPECT_EQ(ConnectionCheckScreen::verdictColor(ConnectionVerdict::allOk, accent), QColor(0x37, 0xD2, 0x7A));
    EXPECT_EQ(ConnectionCheckScreen::stepKey(CheckStep::tcp4), QStringLiteral("conn-step-tcp4"));
}

TEST(ConnectionCheckScreenRun, InertWhileRunningAndResetAtOnceOnANewRun)
{
    Stage s;
    // The first frame starts a run without any key press. Below, neither start() nor a second
    // firstFrame() may call the factory again while that run is held, so the count stays at 1.
    s.screen->firstFrame();
    ASSERT_TRUE(s.screen->running());
    EXPECT_EQ(s.screen->runLabel(), QStringLiteral("Checking…"));
    EXPECT_EQ(s.screen->verdictTitle(), QStringLiteral("Checking…"));
    s.screen->start();
    s.screen->firstFrame();
    EXPECT_EQ(s.ports.size(), 1) << "the run button does nothing during a run";

    s.ports[0]->gate->fire();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->running(); }));
    ASSERT_TRUE(s.screen->hasReport());
    EXPECT_EQ(s.screen->verdictTitle(), QStringLiteral("All good"));
    EXPECT_EQ(s.screen->code(), QStringLiteral("N:204 C:- D:1/0 4:ok 6:- T:ok H:204 V:0"));
    // Only the unit is checked. The figure depends on how many probes are released between the
    // step's start and its end, each adding 5 to the clock.
    EXPECT_EQ(s.detailOf(2).endsWith(QStringLiteral(" ms")), true);
    EXPECT_EQ(s.screen->runLabel(), QStringLiteral("Run again"));

    s.screen->start();
    ASSERT_EQ(s.ports.size(), 2);
    EXPECT_FALSE(s.screen->hasReport()) << "the code goes away when a new run starts";
    EXPECT_EQ(s.screen->code(), QString());
    // No event loop turn lies between start() and this loop, and the second run's gate is still
    // closed, so the empty texts come from the reset itself. The loop begins at 1 and claims
    // nothing about row 0.
    for (int i = 1; i < kCheckStepCount; ++i)
        EXPECT_EQ(s.detailOf(i), QString()) << "row " << i << " back to pending at once";
    // Destroys the screen while its second run is still held at the closed gate.
    s.screen.reset(); // leaving cancels
    EXPECT_TRUE(s.ports.size() == 2);
}

TEST(ConnectionCheckScreenRun, AFailedRunShowsAFailureFaceAndLeavingDropsResults)
{
    Stage s;
    s.screen = std::make_unique<ConnectionCheckScreen>([]() -> std::shared_ptr<ConnectionCheck> {
        // These probes answer at once and do not throw; the exception of this run comes from the
        // log sink set below.
        struct Throwing final : ConnectionPorts {
            QCoro::Task<HttpProbe> httpGet(QUrl, int, QMap<QString, QString>, bool) override { co_return HttpProbe{204, {}, ErrorKind::none}; }
            QCoro::Task<DnsProbe> resolve(QString, int) override { co_return DnsProbe{}; }
            QCoro::Task<ProbeOutcome> tcpConnect(QString, int, int) override { co_return ProbeOutcome{}; }
            QCoro::Task<ProbeOutcome> tlsHandshake(QString, QString, int, int) override { co_return ProbeOutcome{}; }
            qint64 nowMs() const override { return 0; }
            QDateTime nowUtc() const override { return fixedUtc(); }
        };
        auto check = std::make_shared<ConnectionCheck>(ConnectionTargets{}, std::make_shared<Throwing>());
        // The sink throws out of the run itself. The screen has to catch that, stop running and
        // offer another run, with runFailed() set and no report.
        check->setLogSink([](const QString&) { throw std::runtime_error("log sink down"); });
        return check;
    });
    s.screen->start();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !s.screen->running(); }));
    EXPECT_TRUE(s.screen->runFailed());
    EXPECT_FALSE(s.screen->hasReport());
    EXPECT_EQ(s.screen->verdictTitle(), QStringLiteral("The cause is not clear")) << "not a card stuck on Checking…";
    EXPECT_EQ(s.screen->runLabel(), QStringLiteral("Run again"));

    // Leaving during a run: nothing of it reaches the screen afterwards.
    Stage t;
    // Declared after `t`, so the route is destroyed before the screen it was attached to.
    Route route(QUrl(), {}, RouteTransition{});
    t.screen->attachRoute(&route);
    t.screen->start();
    ASSERT_EQ(t.ports.size(), 1);
    // This copy keeps the check alive after the screen lets go of it, so cancelled() can still be
    // read.
    std::shared_ptr<ConnectionCheck> check = t.screen->current();
    // Stands in for the page being closed. The check is read on the next line without a wait, so
    // the screen must cancel within the signal call.
    emit route.completed(QVariant());
    EXPECT_TRUE(check->cancelled());
    // Taken after the cancel and before the gate opens, so any later difference could only come
    // from the cancelled run.
    const QVariantList before = t.screen->rows();
    t.ports[0]->gate->fire();
    // The cancelled run goes on to its end; only then is it clear nothing
    // of it reached the screen.
    ASSERT_TRUE(olvotest::waitUntil([&] { return t.ports[0]->logged; }));
    // Delivers what the run's end may have queued, so a late update would show up in the
    // comparison below.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.screen->rows(), before);
    EXPECT_FALSE(t.screen->hasReport());
}

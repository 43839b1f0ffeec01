/*
 * Runs PhonePlay on scripted dependencies that write each step into a log, so a test can compare
 * both what happened and in which order. A film goes through the PIN check, the adoption by
 * identity and the router, whose callback leads to the pushed route. The other tests cut that
 * chain short: a bad address, a refused PIN, a screen that goes away while the PIN is asked, and a
 * router that throws.
 */
#include "screens/phone_browser/phone_play.h"

#include "navigation/navigator.h"
#include "support/test_support.h"
#include "utils/async_result.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The closures made by deps() capture the rig itself, so it has to outlive every task started with
// them.
struct PlayRig {
    QObject context;
    bool allow = true;
    // When set, the PIN answer waits until a test completes it, and `allow` is not consulted.
    std::shared_ptr<AsyncResult<bool>> heldPin;
    QStringList log;
    QList<QVariantMap> pushed;

    PhonePlayDeps deps()
    {
        PhonePlayDeps d;
        // Logged before any answer, so a refused or still waiting check leaves its line too.
        d.ensureAllowed = [this](QObject*, QString group, QString name) -> QCoro::Task<bool> {
            log.append(QStringLiteral("pin ") + group + QStringLiteral("/") + name);
            if (heldPin)
                return AsyncResult<bool>::wait(heldPin);
            // The value goes in as a parameter because a coroutine copies its parameters into its
            // frame. A capture would live in the temporary lambda, which is gone once this
            // statement ends.
            return [](bool ok) -> QCoro::Task<bool> { co_return ok; }(allow);
        };
        d.adoptByIdentity = [this](Channel c) -> QCoro::Task<void> {
            log.append(QStringLiteral("adopt ") + c.id);
            return []() -> QCoro::Task<void> { co_return; }();
        };
        d.routerOpen = [this](QObject*, Channel c, LiveEngineRouter::OpenStandard open, int zapIndex,
                              QList<Channel> zap) -> QCoro::Task<void> {
            log.append(QStringLiteral("router %1 %2/%3").arg(c.id).arg(zapIndex).arg(zap.size()));
            return open(c);
        };
        // Takes over the route: its properties are copied out first, then it is deleted, as no
        // navigator is there to own it.
        d.push = [this](Route* route) -> QCoro::Task<void> {
            pushed.append(route->properties());
            delete route;
            return []() -> QCoro::Task<void> { co_return; }();
        };
        d.snack = [this](QString text, QString icon, int ms) {
            log.append(QStringLiteral("snack %1 %2 %3").arg(text, icon).arg(ms));
        };
        return d;
    }
};

Channel make(const QString& id, const QString& url, const QString& type)
{
    Channel c;
    c.id = id;
    c.name = QStringLiteral("Name ") + id;
    c.streamUrl = url;
    c.groupTitle = QStringLiteral("Group");
    c.type = type;
    return c;
}

} // namespace

TEST(PhonePlay, BadStreamUrlsShowTheSnackAndNeverReachTheRouter)
{
    // Empty, a bare host, a blank inside, another scheme, and blanks alone.
    const QStringList urls = {"", "http://a.bc", "http://host/with blank.ts", "ftp://host.example/x.ts", "   "};
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        PlayRig rig;
        olvotest::run(PhonePlay::play(&rig.context, make("m1", url, "movie"), {}, 0, rig.deps()));
        // The PIN comes before the address check, and that check before the adoption: no "adopt
        // m1" appears although this is a movie.
        EXPECT_EQ(rig.log, (QStringList{"pin Group/Name m1", "snack Stream not available link_off 2000"}));
        EXPECT_TRUE(rig.pushed.isEmpty());
    }
}

TEST(PhonePlay, MovieAdoptsThenOpensThroughTheRouter)
{
    PlayRig rig;
    const QList<Channel> zap = {make("a", "http://127.0.0.1:1/a.ts", "live")};
    olvotest::run(PhonePlay::play(&rig.context, make("m1", "http://127.0.0.1:1/m1.mp4", "movie"), zap, 3, rig.deps()));
    // Index 3 with a list of one arrives as 3/1: play() hands both on without clamping.
    EXPECT_EQ(rig.log, (QStringList{"pin Group/Name m1", "adopt m1", "router m1 3/1"}));
    ASSERT_EQ(rig.pushed.size(), 1);
    EXPECT_EQ(rig.pushed[0].value("type").toString(), QStringLiteral("movie"));
    EXPECT_EQ(rig.pushed[0].value("storageId").toString(), QStringLiteral("m1"));
    EXPECT_FALSE(rig.pushed[0].contains("programmeHint"));

    // A radio plays as live and adopts nothing.
    PlayRig radio;
    olvotest::run(PhonePlay::play(&radio.context, make("r1", "http://127.0.0.1:1/r1.mp3", "radio"), {}, 0, radio.deps()));
    EXPECT_EQ(radio.log, (QStringList{"pin Group/Name r1", "router r1 0/0"}));
    ASSERT_EQ(radio.pushed.size(), 1);
    EXPECT_EQ(radio.pushed[0].value("type").toString(), QStringLiteral("live"));
}

TEST(PhonePlay, RefusedPinOrLostContextDoesNothing)
{
    PlayRig refused;
    refused.allow = false;
    olvotest::run(PhonePlay::play(&refused.context, make("m1", "http://127.0.0.1:1/m1.mp4", "movie"), {}, 0,
                                  refused.deps()));
    olvotest::run(PhonePlay::openSeries(&refused.context, make("s1", "http://127.0.0.1:1/s1", "series"), refused.deps()));
    // A refusal is silent: neither call shows a snack after its PIN line.
    EXPECT_EQ(refused.log, (QStringList{"pin Group/Name m1", "pin Group/Name s1"}));
    EXPECT_TRUE(refused.pushed.isEmpty());

    // The screen goes while the PIN pad is open.
    PlayRig gone;
    gone.heldPin = std::make_shared<AsyncResult<bool>>();
    auto ctx = std::make_unique<QObject>();
    // A QCoro task runs as soon as it is called, so play() is already waiting on the PIN here. The
    // context must go before the answer comes; the answer is yes, so only the lost context can
    // stop it.
    auto task = PhonePlay::play(ctx.get(), make("m1", "http://127.0.0.1:1/m1.mp4", "movie"), {}, 0, gone.deps());
    ctx.reset();
    gone.heldPin->complete(true);
    olvotest::run(std::move(task));
    EXPECT_EQ(gone.log, QStringList{"pin Group/Name m1"});
}

TEST(PhonePlay, RouterFailureFromAViewIsContained)
{
    PlayRig rig;
    PhonePlayDeps deps = rig.deps();
    deps.routerOpen = [](QObject*, Channel, LiveEngineRouter::OpenStandard, int, QList<Channel>) -> QCoro::Task<void> {
        // Throwing inside a coroutine stores the error in the task, so it surfaces where the task
        // is awaited and not at the call.
        return []() -> QCoro::Task<void> {
            throw std::runtime_error("engine gone");
            // Not reached, but it is what makes this lambda a coroutine.
            co_return;
        }();
    };
    EXPECT_THROW(olvotest::run(PhonePlay::play(&rig.context, make("m1", "http://127.0.0.1:1/m1.mp4", "movie"), {}, 0,
                                               deps)),
                 std::runtime_error);
    // From a view the same failure stops at the log.
    PhonePlay::playFromView(&rig.context, make("m1", "http://127.0.0.1:1/m1.mp4", "movie"), {}, 0, deps);
    QCoreApplication::processEvents();
    // Two PIN lines show that the second call really ran and did not just stay quiet.
    EXPECT_EQ(rig.log.count(QStringLiteral("pin Group/Name m1")), 2);
}

/*
 * Drives AppPlaylistsHost with hand-made ports, a recording URL opener and a MacService over
 * temporary preferences, so no browser or running app takes part. The lambdas capture locals by
 * reference, and the tests change those locals between calls to steer the next answer. Coroutine
 * results go through olvotest::run before they are compared.
 */
#include "services/app_playlists_host.h"
#include "services/mac_service.h"
#include "services/playlists_repository.h"
#include "services/prefs.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AppPlaylistsHostTest, OpenWebShowsOneSnackOnlyWhenItFailsAndTheScreenIsStillThere)
{
    PlaylistsRepository repo;
    QList<QUrl> opened;
    bool browser = true;
    bool throws = false;
    // The opener records the address before it may throw, so opened lists attempts, not successes.
    // Reading browser and throws by reference lets one host pass through the different outcomes.
    AppPlaylistsHost host({}, &repo, nullptr, [&](const QUrl& u) {
        opened.append(u);
        if (throws)
            throw std::runtime_error("no handler");
        return browser;
    }, QUrl(QStringLiteral("https://web.example/manage-playlist")));

    QStringList snacks;
    auto snack = [&](const QString& m) { snacks.append(m); };
    auto mounted = [] { return true; };

    EXPECT_EQ(host.openWeb(mounted, snack), std::nullopt);
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://web.example/manage-playlist")));
    EXPECT_TRUE(snacks.isEmpty());

    // An opener that returns false gives a different message key from one that throws, and each
    // failure adds exactly one snack.
    browser = false;
    EXPECT_EQ(host.openWeb(mounted, snack), QStringLiteral("couldNotOpenBrowser"));
    EXPECT_EQ(snacks.size(), 1);

    throws = true;
    EXPECT_EQ(host.openWeb(mounted, snack), QStringLiteral("couldNotOpenPlaylist"));
    EXPECT_EQ(snacks.size(), 2);

    // throws is still true here. It is the unmounted screen that turns the failure into nullopt
    // and leaves the count at 2.
    EXPECT_EQ(host.openWeb([] { return false; }, snack), std::nullopt);
    EXPECT_EQ(snacks.size(), 2);
}

TEST(AppPlaylistsHostTest, DefaultPageIsTheBackendsPlaylistManagement)
{
    AppPlaylistsHost host({}, nullptr, nullptr, [](const QUrl&) { return true; });
    EXPECT_EQ(host.webPage().path(), QStringLiteral("/manage-playlist"));
}

TEST(AppPlaylistsHostTest, MacPrefersTheHeldIdentityElseAsksTheService)
{
    olvotest::TempDir dir;
    Prefs prefs(dir.file(QStringLiteral("prefs.json")));
    prefs.setString(QString::fromLatin1(MacService::kPrefKey), QStringLiteral("VN:11:22:33:44:55"));
    MacService macs(&prefs);
    PlaylistsAppPort port;
    std::optional<QString> held = QStringLiteral("VN:AA:BB:CC:DD:EE");
    port.heldMac = [&] { return held; };
    AppPlaylistsHost host(port, nullptr, &macs);
    EXPECT_EQ(olvotest::run(host.mac()), QStringLiteral("VN:AA:BB:CC:DD:EE"));
    // The lambda looks at held when it is called, so clearing it makes the same host turn to the
    // address stored in the preferences.
    held.reset();
    EXPECT_EQ(olvotest::run(host.mac()), QStringLiteral("VN:11:22:33:44:55"));

    // The fallback applies to an empty answer, not to a failure: when heldMac throws, the result
    // is nullopt although the service still has a stored address.
    port.heldMac = []() -> std::optional<QString> { throw std::runtime_error("x"); };
    AppPlaylistsHost failing(port, nullptr, &macs);
    EXPECT_EQ(olvotest::run(failing.mac()), std::nullopt);
}

TEST(AppPlaylistsHostTest, ForwardsToTheAppState)
{
    PlaylistsAppPort port;
    QString asked;
    int dismissed = 0;
    port.switching = [] { return true; };
    port.switchPlaylist = [&](QString id, bool reload) -> QCoro::Task<PlaylistSwitchResult> {
        // Folding the reload flag into the string lets one comparison check both forwarded
        // arguments.
        asked = id + (reload ? QStringLiteral("+reload") : QString());
        co_return PlaylistSwitchResult::busy;
    };
    port.retryPlaylistLoad = []() -> QCoro::Task<PlaylistSwitchResult> { co_return PlaylistSwitchResult::ok; };
    port.dismissPlaylistProgress = [&] { ++dismissed; };
    PlaylistsRepository repo;
    AppPlaylistsHost host(port, &repo);
    EXPECT_TRUE(host.switching());
    // Comparing addresses shows that the host hands out the caller's repository itself and not a
    // copy.
    EXPECT_EQ(&host.repo(), &repo);
    EXPECT_EQ(olvotest::run(host.switchTo(QStringLiteral("b"), true)), PlaylistSwitchResult::busy);
    EXPECT_EQ(asked, QStringLiteral("b+reload"));
    EXPECT_EQ(olvotest::run(host.retryLoad()), PlaylistSwitchResult::ok);
    host.dismissProgress();
    EXPECT_EQ(dismissed, 1);
}

} // namespace

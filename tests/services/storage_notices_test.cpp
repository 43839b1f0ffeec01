// Notices that the device's storage cannot keep what it should.
#include "l10n/app_localizations.h"
#include "providers/app_provider.h"
#include "services/content_order_pref.h"
#include "services/prefs.h"
#include "services/storage_notices.h"
#include "support/test_support.h"
#include "utils/app_snackbar.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Writes nobody asked for one by one (history, positions) that fail tell the
// user at once, once while the file keeps failing, and again after it could
// be written in between.
TEST(StorageNotices, AFileThatTurnsUnwritableIsToldOncePerSpell)
{
    olvotest::TempDir dir;
    const QString folder = dir.file("state");
    ASSERT_TRUE(QDir().mkpath(folder));
    Prefs prefs(folder + "/prefs.json");
    storage_notices::watch(prefs);
    const QString notice = AppLocalizations::forLanguageCode("en").errStorageFull();
    AppSnackbar& snack = AppSnackbar::instance();
    auto breakDisk = [&] { ASSERT_TRUE(olvotest::blockFolder(folder)); };
    int shown = 0;
    QObject::connect(&snack, &AppSnackbar::changed, [&] {
        if (snack.shown() && snack.message() == notice)
            ++shown;
    });

    breakDisk();
    prefs.setInt("vod_position_1", 1000);
    ASSERT_TRUE(olvotest::waitUntil([&] { return shown == 1; }));
    auto hideNotice = [&] {
        snack.hideCurrent();
        ASSERT_TRUE(olvotest::waitUntil([&] { return !snack.shown() && !snack.hiding(); }));
    };
    hideNotice();
    // Still failing: nothing new to tell.
    prefs.setInt("vod_position_1", 2000);
    EXPECT_FALSE(prefs.flush());
    EXPECT_TRUE(prefs.writesFailing());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(snack.shown());

    ASSERT_TRUE(olvotest::unblockFolder(folder));
    EXPECT_TRUE(prefs.flush());
    ASSERT_TRUE(olvotest::waitUntil([&] { return !prefs.writesFailing(); }));
    breakDisk();
    prefs.setInt("vod_position_1", 3000);
    ASSERT_TRUE(olvotest::waitUntil([&] { return shown == 2; }));
}

// A setting the user changes that cannot be written stays as it was: the
// next start would not have it. The user is told.
TEST(StorageNotices, SettingsThatCannotBeWrittenStayAsTheyWere)
{
    olvotest::TempDir dir;
    const QString folder = dir.file("state");
    ASSERT_TRUE(QDir().mkpath(folder));
    Prefs prefs(folder + "/prefs.json");
    AppProviderDeps d;
    d.prefs = &prefs;
    AppProvider app(d);
    ContentOrderPref::resetForTests();
    ASSERT_TRUE(olvotest::blockFolder(folder));
    const QString notice = AppLocalizations::forLanguageCode("en").changeNotSaved();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> unchanged;
    };
    const Case cases[] = {
        {"content order", [&] { ContentOrderPref::set(ChannelSortMode::az, &prefs); },
         [] { return ContentOrderPref::current() == ChannelSortMode::providerDefault; }},
        {"Arabic first", [&] { ContentOrderPref::setSeriesArabicFirst(true, &prefs); },
         [] { return !ContentOrderPref::seriesArabicFirst().value(); }},
        {"hide Arabic", [&] { ContentOrderPref::setHideArabic(true, &prefs); },
         [] { return !ContentOrderPref::hideArabic().value(); }},
        {"language", [&] { app.setLocale("de"); }, [&] { return app.languageCode() != "de"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSnackbar::instance().hideCurrent();
        c.change();
        EXPECT_TRUE(c.unchanged());
        EXPECT_TRUE(prefs.keys().isEmpty());
        EXPECT_TRUE(storage_notices::holds(notice));
    }
    ASSERT_TRUE(olvotest::unblockFolder(folder));
    ContentOrderPref::setHideArabic(true, &prefs);
    EXPECT_TRUE(ContentOrderPref::hideArabic().value());
    ContentOrderPref::resetForTests();
}

/*
 * Drives the latch against a real preferences file in a temporary directory and compares isSet
 * with the key Prefs stores. One test replaces the Prefs and latch objects over the same path to
 * stand for a restart, so state can pass between them only through that path. The others check
 * that a needless clear costs no write and that a set or clear made before ensureLoaded is not
 * undone by the load.
 */
#include "services/catalog_clear_latch.h"
#include "services/prefs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using olvotest::run;
using olvotest::TempDir;

namespace {
const QString kKey = QString::fromLatin1(CatalogClearLatch::kKey);
}

TEST(CatalogClearLatch, StaysSetAcrossRestartsUntilReleased)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        Prefs prefs(path);
        CatalogClearLatch latch(&prefs);
        run(latch.ensureLoaded());
        EXPECT_FALSE(latch.isSet());
        run(latch.set());
        EXPECT_TRUE(latch.isSet());
    }
    {
        // Next run: still cleared, so start-up leaves the live section alone.
        Prefs prefs(path);
        // Read through Prefs before the new latch has loaded, so the value can only come from the
        // earlier set.
        EXPECT_EQ(prefs.getBool(kKey), true);
        CatalogClearLatch latch(&prefs);
        EXPECT_FALSE(latch.isLoaded());
        run(latch.ensureLoaded());
        EXPECT_TRUE(latch.isLoaded());
        EXPECT_TRUE(latch.isSet());
        // A section was loaded and stored.
        run(latch.clear());
        EXPECT_FALSE(latch.isSet());
        EXPECT_FALSE(prefs.contains(kKey));
    }
    Prefs prefs(path);
    EXPECT_FALSE(prefs.contains(kKey));
    CatalogClearLatch latch(&prefs);
    run(latch.ensureLoaded());
    EXPECT_FALSE(latch.isSet());
}

TEST(CatalogClearLatch, ClearOnAnUnsetLoadedLatchWritesNothing)
{
    TempDir dir;
    Prefs prefs(dir.file("prefs.json"));
    CatalogClearLatch latch(&prefs);
    run(latch.ensureLoaded());
    // Counted after the load, so the difference covers the clear alone.
    const int writes = prefs.writeCount();
    run(latch.clear());
    EXPECT_EQ(prefs.writeCount(), writes);
    EXPECT_FALSE(latch.isSet());
}

TEST(CatalogClearLatch, SetOrClearBeforeTheLoadWins)
{
    TempDir dir;
    Prefs prefs(dir.file("prefs.json"));
    // With true stored, a load that overrode the earlier clear would leave the latch set.
    prefs.setBool(kKey, true);
    {
        CatalogClearLatch latch(&prefs);
        run(latch.clear());
        run(latch.ensureLoaded());
        EXPECT_FALSE(latch.isSet());
        EXPECT_FALSE(prefs.contains(kKey));
    }
    {
        // Quick set then clear ends with the key removed.
        CatalogClearLatch latch(&prefs);
        // Both operations are requested before either is waited for, so the later request has to
        // decide the result.
        auto a = latch.set();
        auto b = latch.clear();
        run(std::move(a));
        run(std::move(b));
        EXPECT_FALSE(latch.isSet());
        EXPECT_FALSE(prefs.contains(kKey));
    }
}

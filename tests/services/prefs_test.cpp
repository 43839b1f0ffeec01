#include "services/prefs.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using olvotest::TempDir;

TEST(Prefs, KeepsTypesAndVerbatimKeysAcrossReopen)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        Prefs p(path);
        p.setString("continue_watching~pl:0a1b2c3d", "x");
        p.setString("a/b/c", "slashes");
        p.setInt("home_last_updated", 1700000000123LL);
        p.setBool("sub_box", true);
        p.setStringList("live_engine_auto_mpv", {"one", "two"});
        ASSERT_TRUE(p.flush());
    }
    Prefs p(path);
    EXPECT_EQ(p.getString("continue_watching~pl:0a1b2c3d"), QString("x"));
    EXPECT_EQ(p.getString("a/b/c"), QString("slashes"));
    EXPECT_EQ(p.getInt("home_last_updated"), 1700000000123LL);
    EXPECT_EQ(p.getBool("sub_box"), true);
    EXPECT_EQ(p.getStringList("live_engine_auto_mpv"), QStringList({"one", "two"}));
    // Another type reads as none.
    EXPECT_FALSE(p.getInt("sub_box").has_value());
    EXPECT_FALSE(p.getString("home_last_updated").has_value());
    EXPECT_FALSE(p.getStringList("a/b/c").has_value());
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(Prefs, EmptyListRemovesAndDamagedFileStartsEmpty)
{
    TempDir dir;
    const QString path = dir.file("prefs.json");
    {
        Prefs p(path);
        p.setStringList("k", {"v"});
        EXPECT_TRUE(p.contains("k"));
        p.setStringList("k", {});
        EXPECT_FALSE(p.contains("k"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ this is not json");
    f.close();
    Prefs p(path);
    EXPECT_TRUE(p.keys().isEmpty());
    p.setString("after", "ok");
    ASSERT_TRUE(p.flush());
    EXPECT_EQ(Prefs(path).getString("after"), QString("ok"));
}

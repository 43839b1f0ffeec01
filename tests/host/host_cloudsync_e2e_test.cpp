// End to end through cloud sync: two Vantu_Player instances, each under
// xvfb-run with a home of its own, share one sample backend. A goes home →
// Settings → Cloud sync → "Show a code on this device"; once its code is on
// the backend, B goes the same way to "Enter a code from another device",
// types the code and submits it; both say linked and list two devices.
// Then the group lives on: A marks a film as a favourite and B, after
// "Sync now", finds it in My Library; B renames A ("kitchen") through the
// device's menu and the rename prompt; A leaves by the last row of its page
// and B, opening its page again, lists itself alone.
//
// The players run at once, each on its own script. Where one must wait for
// the other, the test watches the backend's database (and the screenshot
// that ends a step) and then creates a gate file that the waiting script's
// "file:" step waits for. Dialogs are answered once they log that they take
// activations. Every target is on loopback; screenshots go to
// build/artifacts/.
#include "support/child_process.h"
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <sqlite3.h>

#include <functional>

namespace {

const QString kKey = QStringLiteral("e2e-key");

// One text of the backend's database (the first column of the first row),
// empty when there is none. `arg` is bound to the statement's one "?".
QString queryText(const QString& dbPath, const char* sql, const QString& arg = {})
{
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray bound = arg.toUtf8();
            if (sqlite3_bind_parameter_count(st) > 0)
                sqlite3_bind_text(st, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return out;
}

// A player whose privacy notice was accepted before (the notice and its
// guard are covered by the window tests).
QProcessEnvironment player(const QString& home, const QString& base)
{
    QDir().mkpath(home + QStringLiteral("/data/OlvoPlayer"));
    QFile prefs(home + QStringLiteral("/data/OlvoPlayer/prefs.json"));
    EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"cloudsync_privacy_ack_v1":true})");
    prefs.close();
    QProcessEnvironment env = olvotest::playerEnvironment(home, base, kKey);
    env.insert(QStringLiteral("OLVO_AUDIO_OUTPUT"), QStringLiteral("null"));
    return env;
}

// Home (focus on the first tile) → Settings (the account pill) → the
// cloud-sync row → the page.
QString toCloudSync()
{
    return QStringLiteral("key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;key:Return;line:[Settings] open;"
                          "key:Down;line:[Settings] focus tile-refresh;key:Down;line:[Settings] focus tile-cloudsync;"
                          "key:Return;line:[CloudSync] screen open;");
}

// From the cloud-sync page back to home, whose focus is on the account pill
// again, then down to the first tile.
QString cloudSyncToHomeTiles()
{
    return QStringLiteral("key:Escape;line:[Navigator] left;key:Escape;line:[Home] back on home;line:[Navigator] left;"
                          "key:Down;line:[Home] focus 10;key:Down;line:[Home] focus 0;");
}

QStringList driverArgs(const QString& script)
{
    return QStringList{QStringLiteral("--progress")}
           + olvotest::catalogueScriptArgs(QStringLiteral(OLVO_BINARY_DIR "/artifacts"), script, QStringLiteral("200000"));
}

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// A screenshot the driver finished writing.
bool shotSaved(const QString& path) { return QFileInfo::exists(path) && !QImage(path).isNull(); }

} // namespace

TEST(CloudSyncEndToEnd, TwoPlayersPairSyncRenameAndLeaveThroughTheirScreens)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const char* shots[] = {"e2e_cloudsync_unpaired",   "e2e_cloudsync_show_code", "e2e_cloudsync_enter_code",
                           "e2e_cloudsync_paired_a",   "e2e_cloudsync_paired_b",  "e2e_cloudsync_a_favourite",
                           "e2e_cloudsync_b_library",  "e2e_cloudsync_b_rename_prompt", "e2e_cloudsync_b_renamed",
                           "e2e_cloudsync_a_leave_confirm", "e2e_cloudsync_a_left", "e2e_cloudsync_b_one_device"};
    const auto shot = [&](const char* name) { return artifacts + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"); };
    for (const char* s : shots)
        QFile::remove(shot(s));
    olvotest::TempDir dir, gates;
    const QString db = dir.file(QStringLiteral("sync.sqlite"));
    const auto gate = [&](const char* name) { return gates.path() + QLatin1Char('/') + QLatin1String(name); };
    const olvotest::SampleProviderProcess provider(kKey, {QStringLiteral("--sync-db"), db});
    ASSERT_FALSE(provider.base.isEmpty());
    olvotest::TempDir homeA, homeB;

    // A shows its code and waits for the other device; then it marks the
    // panel's first film as a favourite (a held OK opens its options, Up
    // reaches the favourite entry) and, once B has renamed it, leaves the
    // group by the last row of the page.
    const QString scriptA =
        toCloudSync()
        + QStringLiteral("line:[CloudSync] focus cloudsync-show-code;still:e2e_cloudsync_unpaired;"
                         "key:Return;line:[QuickPair] open show-code;line:[QuickPair] code shown;changed:e2e_cloudsync_show_code;"
                         "line:[QuickPair] closed linked;line:[CloudSync] devices 2;changed:e2e_cloudsync_paired_a;")
        + cloudSyncToHomeTiles()
        + QStringLiteral("key:Right;line:[Home] focus 1;key:Return;line:[Browser] movies layout;still:e2e_cloudsync_a_movies;"
                         "key:Right;line:[Browser] focus items 0;changed:e2e_cloudsync_a_movie_focus;hold:Return:1000;"
                         "line:[Browser] movie options open;line:[Navigator] entered;changed:e2e_cloudsync_a_options;key:Up;changed:e2e_cloudsync_a_option_focus;"
                         "key:Return;line:[Snack] gone;changed:e2e_cloudsync_a_favourite;file:")
        + gate("renamed")
        + QStringLiteral(";key:Escape;line:[Home] back on home;line:[Navigator] left;key:Left;line:[Home] focus 0;")
        + toCloudSync()
        + QStringLiteral("line:[CloudSync] devices 2;line:[CloudSync] focus cloudsync-sync-now;"
                         "key:Down;line:[CloudSync] focus cloudsync-add-device;key:Down;line:[CloudSync] focus cloudsync-device-;"
                         "key:Down;line:[CloudSync] focus cloudsync-device-;key:Down;line:[CloudSync] focus cloudsync-leave;"
                         "key:Return;line:[Dialog] confirm armed;changed:e2e_cloudsync_a_leave_confirm;key:Right;changed:;key:Return;"
                         "line:[CloudSync] left the group;line:[CloudSync] focus cloudsync-back;changed:e2e_cloudsync_a_left");
    QProcess a;
    olvotest::startPlayerDriver(a, player(homeA.path(), provider.base), driverArgs(scriptA));
    ASSERT_TRUE(a.waitForStarted(10000));
    const auto end = [&](QProcess& p) {
        if (p.state() != QProcess::NotRunning)
            olvotest::endGroup(p);
    };
    QString code;
    ASSERT_TRUE(olvotest::waitUntil([&] {
        code = queryText(db, "SELECT code FROM codes WHERE used = 0 ORDER BY created_ms DESC LIMIT 1");
        return !code.isEmpty() || a.state() == QProcess::NotRunning;
    }, 120000));
    if (code.size() != 6) {
        end(a);
        FAIL() << "A showed no code\n" << (a.readAllStandardOutput() + a.readAllStandardError()).toStdString();
    }
    const QString idA = queryText(db, "SELECT id FROM devices WHERE group_id IS NOT NULL ORDER BY rowid LIMIT 1");
    ASSERT_FALSE(idA.isEmpty());

    // B types the code into the code field and submits it; after "Sync now"
    // it finds A's favourite in My Library, renames A from A's row (the
    // prompt edits its name from the start: the held Backspace empties it),
    // and lists itself alone once A has left.
    QString typing;
    for (const QChar c : code)
        typing += QStringLiteral("key:") + QString(c).toLower() + QLatin1Char(';');
    const QString scriptB =
        toCloudSync()
        + QStringLiteral("line:[CloudSync] focus cloudsync-show-code;"
                         "key:Down;line:[CloudSync] focus cloudsync-enter-code;key:Return;"
                         "line:[QuickPair] open enter-code;line:[QuickPair] field focused;")
        + typing
        + QStringLiteral("changed:e2e_cloudsync_enter_code;key:Return;line:[QuickPair] closed linked;"
                         "line:[CloudSync] devices 2;line:[CloudSync] focus cloudsync-back;changed:e2e_cloudsync_paired_b;file:")
        + gate("favourite")
        + QStringLiteral(";key:Down;line:[CloudSync] focus cloudsync-sync-now;key:Return;line:[CloudSync] devices 2;")
        + cloudSyncToHomeTiles()
        + QStringLiteral("key:Right;line:[Home] focus 1;key:Right;line:[Home] focus 2;key:Right;line:[Home] focus 3;"
                         "key:Return;line:[Home] open library;line:[Library] open 1 items;changed:e2e_cloudsync_b_library;"
                         "key:Escape;line:[Navigator] left;key:Left;line:[Home] focus 2;key:Left;line:[Home] focus 1;"
                         "key:Left;line:[Home] focus 0;")
        + toCloudSync()
        + QStringLiteral("line:[CloudSync] devices 2;line:[CloudSync] focus cloudsync-sync-now;"
                         "key:Down;line:[CloudSync] focus cloudsync-add-device;"
                         // The backend lists a group's devices in the order
                         // they joined: A's row is the first.
                         "key:Down;line:[CloudSync] focus cloudsync-device-;key:Return;line:[Dialog] choice armed;key:Up;key:Up;key:Return;"
                         "line:[Dialog] prompt editing;line:[Dialog] prompt armed;changed:e2e_cloudsync_b_rename_prompt;"
                         "hold:BackSpace:2500;key:k;key:i;key:t;key:c;key:h;key:e;key:n;key:Return;"
                         "line:[CloudSync] devices 2;changed:e2e_cloudsync_b_renamed;file:")
        + gate("left")
        + QStringLiteral(";key:Escape;line:[Navigator] left;key:Return;line:[CloudSync] screen open;"
                         "line:[CloudSync] devices 1;changed:e2e_cloudsync_b_one_device");
    QProcess b;
    olvotest::startPlayerDriver(b, player(homeB.path(), provider.base), driverArgs(scriptB));
    ASSERT_TRUE(b.waitForStarted(10000));
    const auto report = [&] {
        return (a.readAllStandardOutput() + a.readAllStandardError() + "\n---\n" + b.readAllStandardOutput()
                + b.readAllStandardError())
            .toStdString();
    };
    // Waits for `done` while both players run.
    const auto waitFor = [&](const std::function<bool()>& done) {
        return olvotest::waitUntil([&] { return done() || a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; },
                                   240000)
               && done();
    };

    // Both linked and listed.
    if (!waitFor([&] { return shotSaved(shot("e2e_cloudsync_paired_a")) && shotSaved(shot("e2e_cloudsync_paired_b")); })) {
        end(a), end(b);
        FAIL() << "the two players did not link\n" << report();
    }
    EXPECT_EQ(queryText(db, "SELECT COUNT(*) FROM devices WHERE group_id = (SELECT group_id FROM devices WHERE id = ?)", idA),
              QStringLiteral("2"));

    // A's favourite reached the group: B may sync.
    if (!waitFor([&] {
            return queryText(db, "SELECT COUNT(*) FROM favorites WHERE deleted = 0 AND group_id = "
                                 "(SELECT group_id FROM devices WHERE id = ?)", idA) == QLatin1String("1");
        })) {
        end(a), end(b);
        FAIL() << "A's favourite never reached the backend\n" << report();
    }
    ASSERT_TRUE(touch(gate("favourite")));

    // B renamed A and listed the group again: A may leave.
    if (!waitFor([&] {
            return queryText(db, "SELECT name FROM devices WHERE id = ?", idA) == QLatin1String("kitchen")
                   && shotSaved(shot("e2e_cloudsync_b_renamed"));
        })) {
        end(a), end(b);
        FAIL() << "B did not rename A (name " << queryText(db, "SELECT name FROM devices WHERE id = ?", idA).toStdString() << ")\n"
               << report();
    }
    ASSERT_TRUE(touch(gate("renamed")));

    // A left: B may list its group again.
    if (!waitFor([&] { return queryText(db, "SELECT group_id IS NULL FROM devices WHERE id = ?", idA) == QLatin1String("1"); })) {
        end(a), end(b);
        FAIL() << "A did not leave\n" << report();
    }
    ASSERT_TRUE(touch(gate("left")));

    if (!b.waitForFinished(200000) || !a.waitForFinished(60000)) {
        end(a), end(b);
        FAIL() << "the players did not end\n" << report();
    }
    const QByteArray outB = b.readAllStandardOutput(), errB = b.readAllStandardError();
    const QByteArray outA = a.readAllStandardOutput(), errA = a.readAllStandardError();
    EXPECT_EQ(b.exitCode(), 0) << (outB + errB).toStdString();
    EXPECT_EQ(a.exitCode(), 0) << (outA + errA).toStdString();
    EXPECT_FALSE(outA.trimmed().split('\n').last().contains("failure")) << outA.toStdString();
    EXPECT_FALSE(outB.trimmed().split('\n').last().contains("failure")) << outB.toStdString();
    for (const char* s : shots)
        EXPECT_EQ(QImage(shot(s)).size(), QSize(1280, 820)) << s;
    EXPECT_NE(QImage(shot("e2e_cloudsync_b_one_device")), QImage(shot("e2e_cloudsync_b_renamed"))) << "one device row less";
}

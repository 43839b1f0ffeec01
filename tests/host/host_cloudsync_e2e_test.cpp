// End to end through cloud sync: two Vantu_Player instances, each under
// xvfb-run with a home of its own, share one sample backend. A goes home →
// Settings → Cloud sync → "Show a code on this device"; once its code is on
// the backend, B goes the same way to "Enter a code from another device",
// types the code and submits it; both say linked and list two devices.
// Then the group lives on: a third device joins straight on the backend and
// A lists three; A marks a film as a favourite and B, after "Sync now",
// finds it in My Library; B renames A; A leaves and B's list holds B alone;
// B turns to Arabic; with the backend gone, B's device list fails to load.
//
// The players run at once, each on its own script. Where one must wait for
// the other, the test watches the backend's database (or a screenshot file)
// and then creates a gate file that the waiting script's "file:" step
// waits for. Every target is on loopback; screenshots go to
// build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <functional>

namespace {

const QString kKey = QStringLiteral("e2e-key");
const QString kThirdMac = QStringLiteral("VN:C0:FF:EE:00:03");

// One text of the backend's database (the first column of the first row),
// empty when there is none.
QString queryText(const QString& dbPath, const QString& sql)
{
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return out;
}

// The newest unused code on the backend, empty when there is none.
QString newestCode(const QString& dbPath)
{
    return queryText(dbPath, QStringLiteral("SELECT code FROM codes WHERE used = 0 ORDER BY created_ms DESC LIMIT 1"));
}

// Asks the database every 100 ms until `done` holds, a player ended or
// `timeoutMs` passed.
bool waitFor(const std::function<bool()>& done, const QList<QProcess*>& players, int timeoutMs = 90000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        for (QProcess* p : players)
            if (p->state() == QProcess::NotRunning)
                return false;
        if (t.elapsed() > timeoutMs)
            return false;
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One call of a sync function of the sample backend, as a device would make
// it; the answer's JSON (empty on failure).
QJsonObject callBackend(const QString& base, const QString& function, const QJsonObject& body)
{
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(base + QStringLiteral("/functions/v1/") + function));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setRawHeader("apikey", kKey.toUtf8());
    req.setRawHeader("Authorization", "Bearer " + kKey.toUtf8());
    QNetworkReply* reply = net.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject out = reply->error() == QNetworkReply::NoError
                                ? QJsonDocument::fromJson(reply->readAll()).object()
                                : QJsonObject();
    reply->deleteLater();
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

// Home → Settings (the account pill) → the cloud-sync row → the page.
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
    return QStringList{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                       QStringLiteral(OLVO_BINARY_DIR "/bin/e2e_driver"), QStringLiteral("--player"),
                       QStringLiteral(OLVO_BINARY_DIR "/bin/Vantu_Player")}
           + QStringList{QStringLiteral("--progress")}
           + olvotest::catalogueScriptArgs(QStringLiteral(OLVO_BINARY_DIR "/artifacts"), script, QStringLiteral("110000"));
}

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

bool shotSaved(const QString& path) { return !QImage(path).isNull(); }

} // namespace

TEST(CloudSyncEndToEnd, TwoPlayersPairSyncRenameAndLeaveThroughTheirScreens)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const char* shots[] = {"e2e_cloudsync_unpaired",     "e2e_cloudsync_show_code",   "e2e_cloudsync_enter_code",
                           "e2e_cloudsync_paired_a",     "e2e_cloudsync_paired_b",    "e2e_cloudsync_paired_three",
                           "e2e_cloudsync_a_favourite",  "e2e_cloudsync_b_library",   "e2e_cloudsync_b_renamed",
                           "e2e_cloudsync_a_left",       "e2e_cloudsync_b_one_device", "e2e_cloudsync_arabic",
                           "e2e_cloudsync_load_error"};
    for (const char* s : shots)
        QFile::remove(artifacts + QLatin1Char('/') + QLatin1String(s) + QStringLiteral(".png"));
    const auto shot = [&](const char* name) { return artifacts + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"); };
    olvotest::TempDir dir, gates;
    const QString db = dir.file(QStringLiteral("sync.sqlite"));
    const auto gate = [&](const char* name) { return gates.path() + QLatin1Char('/') + QLatin1String(name); };
    olvotest::SampleProviderProcess provider(kKey, {QStringLiteral("--sync-db"), db});
    ASSERT_FALSE(provider.base.isEmpty());
    olvotest::TempDir homeA, homeB;

    // A shows its code and waits for the other device; later it lists the
    // third device, marks the panel's first film as a favourite (a held OK
    // opens its options, Up reaches the favourite entry) and, once B has
    // renamed it, leaves the group by the last row of the page.
    const QString scriptA =
        toCloudSync()
        + QStringLiteral("line:[CloudSync] focus cloudsync-show-code;still:e2e_cloudsync_unpaired;"
                         "key:Return;line:[QuickPair] open show-code;line:[QuickPair] code shown;still:e2e_cloudsync_show_code;"
                         "line:[QuickPair] closed linked;line:[CloudSync] devices 2;still:e2e_cloudsync_paired_a;"
                         "file:")
        + gate("three")
        + QStringLiteral(";key:Escape;line:[Navigator] left;key:Return;line:[CloudSync] screen open;"
                         "line:[CloudSync] devices 3;still:e2e_cloudsync_paired_three;")
        + cloudSyncToHomeTiles()
        + QStringLiteral("key:Right;line:[Home] focus 1;key:Return;line:[Browser] movies layout;still:e2e_cloudsync_a_movies;"
                         "key:Right;still:e2e_cloudsync_a_movie_focus;hold:Return:1000;line:[Browser] movie options open;"
                         "still:e2e_cloudsync_a_options;key:Up;still:e2e_cloudsync_a_option_focus;key:Return;line:[Snack] gone;"
                         "still:e2e_cloudsync_a_favourite;file:")
        + gate("renamed")
        + QStringLiteral(";key:Escape;line:[Home] back on home;line:[Navigator] left;key:Left;line:[Home] focus 0;")
        + QStringLiteral("key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;key:Return;line:[Settings] open;"
                         "key:Down;line:[Settings] focus tile-refresh;key:Down;line:[Settings] focus tile-cloudsync;"
                         "key:Return;line:[CloudSync] screen open;line:[CloudSync] devices 2;"
                         "line:[CloudSync] focus cloudsync-sync-now;"
                         "key:Down;line:[CloudSync] focus cloudsync-add-device;key:Down;line:[CloudSync] focus cloudsync-device-;"
                         "key:Down;line:[CloudSync] focus cloudsync-device-;key:Down;line:[CloudSync] focus cloudsync-leave;"
                         "key:Return;still:e2e_cloudsync_a_leave_confirm;sleep:500;key:Right;key:Return;"
                         "line:[CloudSync] left the group;line:[CloudSync] focus cloudsync-show-code;still:e2e_cloudsync_a_left");
    QProcess a;
    a.setProcessEnvironment(player(homeA.path(), provider.base));
    a.start(QStringLiteral("xvfb-run"), driverArgs(scriptA));
    ASSERT_TRUE(a.waitForStarted(10000));
    QString code;
    ASSERT_TRUE(waitFor([&] {
        code = newestCode(db);
        return !code.isEmpty();
    }, {&a}));
    ASSERT_EQ(code.size(), 6) << a.readAllStandardOutput().toStdString();
    const QString idA = queryText(db, QStringLiteral("SELECT id FROM devices WHERE group_id IS NOT NULL ORDER BY rowid LIMIT 1"));
    const QString macA = queryText(db, QStringLiteral("SELECT mac FROM devices WHERE id = '%1'").arg(idA));
    ASSERT_FALSE(idA.isEmpty());

    // B types the code into the code field and submits it. Later, after
    // "Sync now", it finds A's favourite in My Library, renames A
    // ("kitchen"), lists itself alone once A has left, turns to Arabic and
    // finally meets the backend gone.
    QString typing;
    for (const QChar c : code)
        typing += QStringLiteral("key:") + QString(c).toLower() + QLatin1Char(';');
    const QString scriptB =
        toCloudSync()
        + QStringLiteral("line:[CloudSync] focus cloudsync-show-code;"
                         "key:Down;line:[CloudSync] focus cloudsync-enter-code;key:Return;"
                         "line:[QuickPair] open enter-code;line:[QuickPair] field focused;")
        + typing
        + QStringLiteral("still:e2e_cloudsync_enter_code;key:Return;line:[QuickPair] closed linked;"
                         "line:[CloudSync] devices 2;line:[CloudSync] focus cloudsync-sync-now;still:e2e_cloudsync_paired_b;file:")
        + gate("favourite")
        + QStringLiteral(";key:Return;line:[CloudSync] devices 2;")
        + cloudSyncToHomeTiles()
        + QStringLiteral("key:Right;line:[Home] focus 1;key:Right;line:[Home] focus 2;key:Right;line:[Home] focus 3;"
                         "key:Return;line:[Home] open library;line:[Library] open 1 items;still:e2e_cloudsync_b_library;"
                         "key:Escape;line:[Navigator] left;key:Left;line:[Home] focus 2;key:Left;line:[Home] focus 1;"
                         "key:Left;line:[Home] focus 0;key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;"
                         "key:Return;line:[Settings] open;key:Down;line:[Settings] focus tile-refresh;"
                         "key:Down;line:[Settings] focus tile-cloudsync;key:Return;line:[CloudSync] screen open;"
                         "line:[CloudSync] devices 2;line:[CloudSync] focus cloudsync-sync-now;"
                         // A's row is the first (the log leaves ids out).
                         "key:Down;line:[CloudSync] focus cloudsync-add-device;key:Down;line:[CloudSync] focus cloudsync-device-;"
                         "key:Return;still:e2e_cloudsync_b_device_menu;sleep:500;key:Up;key:Up;key:Return;"
                         "still:e2e_cloudsync_b_rename_prompt;hold:BackSpace:2500;"
                         "key:k;key:i;key:t;key:c;key:h;key:e;key:n;key:Return;line:[CloudSync] devices 2;"
                         "still:e2e_cloudsync_b_renamed;file:")
        + gate("left")
        + QStringLiteral(";key:Escape;line:[Navigator] left;key:Return;line:[CloudSync] screen open;"
                         "line:[CloudSync] devices 1;still:e2e_cloudsync_b_one_device;key:Escape;line:[Navigator] left;")
        + QStringLiteral("key:Down;").repeated(5)
        + QStringLiteral("line:[Settings] focus tile-language;key:Return;line:[Settings] picker language-picker;"
                         "key:Right;key:Right;key:Return;line:[L10n] language ar;line:[Settings] picker language-picker closed;")
        + QStringLiteral("key:Up;").repeated(5)
        + QStringLiteral("line:[Settings] focus tile-cloudsync;key:Return;line:[CloudSync] screen open;line:[CloudSync] devices 1;"
                         "still:e2e_cloudsync_arabic;file:")
        + gate("down")
        + QStringLiteral(";key:Escape;line:[Navigator] left;key:Return;line:[CloudSync] screen open;"
                         "line:[CloudSync] devices not loaded;still:e2e_cloudsync_load_error");
    QProcess b;
    b.setProcessEnvironment(player(homeB.path(), provider.base));
    b.start(QStringLiteral("xvfb-run"), driverArgs(scriptB));
    ASSERT_TRUE(b.waitForStarted(10000));
    const QList<QProcess*> both = {&a, &b};
    const auto report = [&] {
        return (a.readAllStandardOutput() + a.readAllStandardError() + "\n---\n" + b.readAllStandardOutput()
                + b.readAllStandardError())
            .toStdString();
    };
    const auto end = [&] {
        for (QProcess* p : both) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    };
    const QString group = QStringLiteral("(SELECT group_id FROM devices WHERE id = '%1')").arg(idA);
    const auto devicesInGroup = [&] {
        return queryText(db, QStringLiteral("SELECT COUNT(*) FROM devices WHERE group_id = %1").arg(group)).toInt();
    };

    // Both linked and listed: a third device joins with a fresh code of the
    // group.
    if (!waitFor([&] {
            return devicesInGroup() == 2 && shotSaved(shot("e2e_cloudsync_paired_a")) && shotSaved(shot("e2e_cloudsync_paired_b"));
        }, both)) {
        end();
        FAIL() << "the two players did not link\n" << report();
    }
    const QJsonObject fresh = callBackend(provider.base, QStringLiteral("sync-pair-start"),
                                          {{QStringLiteral("mac"), macA},
                                           {QStringLiteral("app_version"),
                                            queryText(db, QStringLiteral("SELECT app_version FROM devices WHERE id = '%1'").arg(idA))}});
    const QJsonObject joined = callBackend(provider.base, QStringLiteral("sync-pair-claim"),
                                           {{QStringLiteral("mac"), kThirdMac},
                                            {QStringLiteral("code"), fresh.value(QStringLiteral("code")).toString()},
                                            {QStringLiteral("device_name"), QStringLiteral("Living room TV")},
                                            {QStringLiteral("platform"), QStringLiteral("atv")},
                                            {QStringLiteral("app_version"), QStringLiteral("2.0.0")}});
    const QString groupId = joined.value(QStringLiteral("sync_group_id")).toString();
    EXPECT_FALSE(groupId.isEmpty()) << "the third device joined";
    ASSERT_TRUE(touch(gate("three")));

    // A has listed three devices: the third leaves again.
    if (!waitFor([&] { return shotSaved(shot("e2e_cloudsync_paired_three")); }, both)) {
        end();
        FAIL() << "A did not list three devices\n" << report();
    }
    const QString idC = queryText(db, QStringLiteral("SELECT id FROM devices WHERE mac = '%1'").arg(kThirdMac));
    callBackend(provider.base, QStringLiteral("sync-devices-manage"),
                {{QStringLiteral("mac"), kThirdMac}, {QStringLiteral("sync_group_id"), groupId},
                 {QStringLiteral("action"), QStringLiteral("unlink")}, {QStringLiteral("target_device_id"), idC}});
    EXPECT_EQ(devicesInGroup(), 2);

    // A's favourite reached the group: B may sync.
    if (!waitFor([&] {
            return queryText(db, QStringLiteral("SELECT COUNT(*) FROM favorites WHERE deleted = 0 AND group_id = %1").arg(group))
                       .toInt()
                   == 1;
        }, both)) {
        end();
        FAIL() << "A's favourite never reached the backend\n" << report();
    }
    ASSERT_TRUE(touch(gate("favourite")));

    // B renamed A: A may leave.
    if (!waitFor([&] { return queryText(db, QStringLiteral("SELECT name FROM devices WHERE id = '%1'").arg(idA)) == "kitchen"; },
                 both)) {
        end();
        FAIL() << "B did not rename A\n" << report();
    }
    ASSERT_TRUE(touch(gate("renamed")));

    // A left: B lists itself alone.
    if (!waitFor([&] { return queryText(db, QStringLiteral("SELECT group_id IS NULL FROM devices WHERE id = '%1'").arg(idA)) == "1"; },
                 {&b})) {
        end();
        FAIL() << "A did not leave\n" << report();
    }
    ASSERT_TRUE(touch(gate("left")));

    // B shot its page in Arabic: the backend goes away.
    if (!waitFor([&] { return shotSaved(shot("e2e_cloudsync_arabic")); }, {&b})) {
        end();
        FAIL() << "B did not show its page in Arabic\n" << report();
    }
    provider.proc.terminate();
    ASSERT_TRUE(provider.proc.waitForFinished(10000));
    ASSERT_TRUE(touch(gate("down")));

    if (!b.waitForFinished(120000) || !a.waitForFinished(60000)) {
        end();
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
    EXPECT_NE(QImage(shot("e2e_cloudsync_arabic")), QImage(shot("e2e_cloudsync_b_one_device"))) << "mirrored, in Arabic";
}

// End to end through cloud sync: two Vantu_Player instances, each under
// xvfb-run with a home of its own, share one sample backend. A goes home →
// Settings → Cloud sync → "Show a code on this device"; once its code is on
// the backend, B goes the same way to "Enter a code from another device",
// types the code and submits it; both say linked and list two devices.
// Every target is on loopback; screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

const QString kKey = QStringLiteral("e2e-key");

// The newest unused code on the backend, empty when there is none.
QString newestCode(const QString& dbPath)
{
    sqlite3* db = nullptr;
    QString code;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT code FROM codes WHERE used = 0 ORDER BY created_ms DESC LIMIT 1", -1, &st, nullptr)
            == SQLITE_OK) {
            if (sqlite3_step(st) == SQLITE_ROW)
                code = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return code;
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
    return olvotest::playerEnvironment(home, base, kKey);
}

// Home → Settings (the account pill) → the cloud-sync row → the page.
QString toCloudSync()
{
    return QStringLiteral("key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;key:Return;line:[Settings] open;"
                          "key:Down;line:[Settings] focus tile-refresh;key:Down;line:[Settings] focus tile-cloudsync;"
                          "key:Return;line:[CloudSync] screen open;line:[CloudSync] focus cloudsync-show-code;");
}

QStringList driverArgs(const QString& script)
{
    return QStringList{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                       QStringLiteral(OLVO_BINARY_DIR "/bin/e2e_driver"), QStringLiteral("--player"),
                       QStringLiteral(OLVO_BINARY_DIR "/bin/Vantu_Player")}
           + olvotest::catalogueScriptArgs(QStringLiteral(OLVO_BINARY_DIR "/artifacts"), script, QStringLiteral("150000"));
}

} // namespace

TEST(CloudSyncEndToEnd, TwoPlayersPairThroughTheirScreens)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const char* shots[] = {"e2e_cloudsync_unpaired", "e2e_cloudsync_show_code", "e2e_cloudsync_enter_code",
                           "e2e_cloudsync_paired_a", "e2e_cloudsync_paired_b"};
    for (const char* s : shots)
        QFile::remove(artifacts + QLatin1Char('/') + QLatin1String(s) + QStringLiteral(".png"));
    olvotest::TempDir dir;
    const QString db = dir.file(QStringLiteral("sync.sqlite"));
    const olvotest::SampleProviderProcess provider(kKey, {QStringLiteral("--sync-db"), db});
    ASSERT_FALSE(provider.base.isEmpty());
    olvotest::TempDir homeA, homeB;

    // A shows its code and waits for the other device.
    QProcess a;
    a.setProcessEnvironment(player(homeA.path(), provider.base));
    a.start(QStringLiteral("xvfb-run"),
            driverArgs(toCloudSync()
                       + QStringLiteral("still:e2e_cloudsync_unpaired;key:Return;line:[QuickPair] open show-code;"
                                        "line:[QuickPair] code shown;still:e2e_cloudsync_show_code;"
                                        "line:[QuickPair] closed linked;line:[CloudSync] devices 2;"
                                        "still:e2e_cloudsync_paired_a")));
    ASSERT_TRUE(a.waitForStarted(10000));
    QString code;
    ASSERT_TRUE(olvotest::waitUntil([&] {
        code = newestCode(db);
        return !code.isEmpty() || a.state() == QProcess::NotRunning;
    }, 120000));
    ASSERT_EQ(code.size(), 6) << a.readAllStandardOutput().toStdString();

    // B types it into the code field and submits it.
    QString typing;
    for (const QChar c : code)
        typing += QStringLiteral("key:") + QString(c).toLower() + QLatin1Char(';');
    const QString scriptB = toCloudSync()
                            + QStringLiteral("key:Down;line:[CloudSync] focus cloudsync-enter-code;key:Return;"
                                             "line:[QuickPair] open enter-code;line:[QuickPair] field focused;")
                            + typing
                            + QStringLiteral("still:e2e_cloudsync_enter_code;key:Return;line:[QuickPair] closed linked;"
                                             "line:[CloudSync] devices 2;still:e2e_cloudsync_paired_b");
    QProcess b;
    b.setProcessEnvironment(player(homeB.path(), provider.base));
    b.start(QStringLiteral("xvfb-run"), driverArgs(scriptB));
    ASSERT_TRUE(b.waitForStarted(10000));
    ASSERT_TRUE(b.waitForFinished(170000));
    const QByteArray outB = b.readAllStandardOutput() + b.readAllStandardError();
    ASSERT_TRUE(a.waitForFinished(170000));
    const QByteArray outA = a.readAllStandardOutput() + a.readAllStandardError();
    EXPECT_EQ(b.exitCode(), 0) << outB.toStdString();
    EXPECT_EQ(a.exitCode(), 0) << outA.toStdString();
    EXPECT_FALSE(outA.trimmed().split('\n').last().contains("failure")) << outA.toStdString();
    EXPECT_FALSE(outB.trimmed().split('\n').last().contains("failure")) << outB.toStdString();
    for (const char* s : shots)
        EXPECT_EQ(QImage(artifacts + QLatin1Char('/') + QLatin1String(s) + QStringLiteral(".png")).size(), QSize(1280, 820)) << s;
}

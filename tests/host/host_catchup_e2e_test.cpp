// End to end: after the README's set-up (the sample provider and backend on
// loopback, the player against them), the catalogue database holds the
// sample panel's archive channels and the preferences mirror them for the
// home entry.
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include "fixture/xtream_panel.h"
#include "services/catchup/catchup_probe.h"
#include "services/catchup/catchup_url.h"
#include "services/sqlite_db.h"

#include <QDateTime>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Every "catalog.db" under `root` with its "catchup_archive_v1" meta value.
QStringList archiveMetaUnder(const QString& root)
{
    QStringList values;
    QDirIterator it(root, {QStringLiteral("catalog.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        SqliteDb db = SqliteDb::open(it.next());
        SqliteStatement st = db.prepare(QStringLiteral("SELECT v FROM meta WHERE k = ?1"));
        st.bind(1, QStringLiteral("catchup_archive_v1"));
        if (st.step())
            values << st.text(0);
    }
    return values;
}

} // namespace

TEST(HostCatchupEndToEnd, TheFirstStartStoresAndMirrorsThePanelsArchiveChannels)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty()) << provider.said.toStdString();

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    const QStringList args = {QStringLiteral("--idle-ms"), QStringLiteral("0"), QStringLiteral("--wait-line"),
                              QStringLiteral("[CatchupAvailability] archive channels:")};
    const olvotest::DriverRun run = olvotest::runPlayerDriver(env, args, 90000);
    ASSERT_TRUE(run.finished) << run.log();
    ASSERT_EQ(run.exitCode, 0) << run.log();

    // The sample panel (24 live channels, login "sample") keeps an archive of
    // three days on every fifth live channel.
    const QString fp = QString::fromLatin1(
        QCryptographicHash::hash((provider.base.toLower() + QStringLiteral("|sample")).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12));
    const QStringList meta = archiveMetaUnder(home.path());
    ASSERT_EQ(meta.size(), 1) << meta.join(QStringLiteral(" / ")).toStdString() << run.log();
    EXPECT_EQ(meta.first(), QStringLiteral("v1|%1|5\n3:1000,1005,1010,1015,1020").arg(fp));

    QFile prefsFile(home.path() + QStringLiteral("/data/OlvoPlayer/prefs.json"));
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    const QJsonObject prefs = QJsonDocument::fromJson(prefsFile.readAll()).object().value(QStringLiteral("values")).toObject();
    EXPECT_EQ(prefs.value(QStringLiteral("catchup_avail_v1")).toString(), fp + QStringLiteral(":5"));

    // Its archives play at the panel's time, an hour ahead of UTC, in both
    // forms, and not at UTC.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 start = XtreamPanel::archiveStartOfHour(now / 3600 - 3);
    const qint64 stop = XtreamPanel::archiveStartOfHour(now / 3600 - 2);
    const std::optional<CatchupCreds> creds =
        CatchupCreds::fromParts(provider.base, QStringLiteral("sample"), QStringLiteral("sample"), QStringLiteral("1005"));
    ASSERT_TRUE(creds);
    const auto probe = [&](CatchupForm form, qint64 offset) {
        const QString url = *buildTimeshiftUrl(*creds, false, form, now, offset, start, stop);
        return olvotest::run(CatchupProbe::check(url, CancelToken(), [] { return QDateTime::currentMSecsSinceEpoch(); })).cls;
    };
    for (CatchupForm form : {CatchupForm::path, CatchupForm::query}) {
        EXPECT_EQ(probe(form, 3600), QStringLiteral("ts")) << catchupFormName(form).toStdString();
        EXPECT_NE(probe(form, 0), QStringLiteral("ts")) << catchupFormName(form).toStdString();
    }
}

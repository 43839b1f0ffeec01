// End to end through the settings screen: Vantu_Player under xvfb-run
// against the sample provider, driven by keys and clicks from home. The
// account pill opens Settings; the order and language pickers open by OK
// and close by Escape; Back returns home, where the settings button opens
// it again; at 1920×1080 and in Arabic it is shot once more.
// Screenshots go to build/artifacts/.
#include "support/sample_provider_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QStandardPaths>

TEST(SettingsEndToEnd, HomeOpensSettingsAndItsPickersOpenAndCloseByKeys)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) << "xvfb-run is missing (scripts/setup)";
    const QString key = QStringLiteral("e2e-key");
    const olvotest::SampleProviderProcess provider(key);
    ASSERT_FALSE(provider.base.isEmpty());
    const QString artifacts = QStringLiteral(OLVO_BINARY_DIR "/artifacts");
    const QStringList shots = {QStringLiteral("e2e_settings"), QStringLiteral("e2e_settings_order"),
                               QStringLiteral("e2e_settings_language"), QStringLiteral("e2e_settings_home_back"),
                               QStringLiteral("e2e_settings_1920"), QStringLiteral("e2e_settings_arabic")};
    for (const QString& s : shots)
        QFile::remove(artifacts + QLatin1Char('/') + s + QStringLiteral(".png"));

    olvotest::TempDir home;
    const QProcessEnvironment env = olvotest::playerEnvironment(home.path(), provider.base, key);
    // Home: Up to the hero, Up to the account pill. In settings the
    // identity row has the focus; six Downs reach the content order, one
    // more the language. Every key waits for the move it makes, every
    // screenshot for the picture its step makes.
    const QString sixDowns = QStringLiteral("key:Down;line:[Settings] focus tile-;").repeated(6);
    const QString script =
        QStringLiteral("key:Up;line:[Home] focus 10;key:Up;line:[Home] focus 36;"
                       "key:Return;line:[Settings] open;line:[Navigator] entered;changed:e2e_settings;")
        + sixDowns
        + QStringLiteral("line:[Settings] focus tile-order;"
                         "key:Return;line:[Settings] picker order-picker;changed:e2e_settings_order;"
                         "key:Escape;line:[Settings] picker order-picker closed;"
                         "key:Down;line:[Settings] focus tile-language;key:Return;line:[Settings] picker language-picker;"
                         "changed:e2e_settings_language;key:Escape;line:[Settings] picker language-picker closed;"
                         "key:Escape;line:[Home] back on home;line:[Navigator] left;changed:e2e_settings_home_back;"
                         "key:Right;line:[Home] focus 22;key:Right;line:[Home] focus 35;key:Right;line:[Home] focus 20;"
                         "key:Return;line:[Settings] open;"
                         "resize:1920x1080;line:[Window] size 1920x1080;changed:e2e_settings_1920;"
                         "resize:1280x820;line:[Window] size 1280x820;")
        + sixDowns
        + QStringLiteral("key:Down;line:[Settings] focus tile-language;key:Return;line:[Settings] picker language-picker;"
                         "key:Right;changed:;key:Right;changed:;key:Return;line:[L10n] language ar;changed:e2e_settings_arabic");
    const olvotest::DriverRun run =
        olvotest::runPlayerDriver(env, olvotest::catalogueScriptArgs(artifacts, script), 150000);
    ASSERT_TRUE(run.finished) << run.log();
    const QJsonObject report = run.report();
    ASSERT_EQ(run.exitCode, 0) << run.log();
    EXPECT_FALSE(report.contains(QStringLiteral("failure"))) << run.out.toStdString();

    const QImage settings(artifacts + QStringLiteral("/e2e_settings.png"));
    const QImage order(artifacts + QStringLiteral("/e2e_settings_order.png"));
    const QImage back(artifacts + QStringLiteral("/e2e_settings_home_back.png"));
    const QImage wide(artifacts + QStringLiteral("/e2e_settings_1920.png"));
    const QImage arabic(artifacts + QStringLiteral("/e2e_settings_arabic.png"));
    ASSERT_EQ(settings.size(), QSize(1280, 820));
    EXPECT_NE(settings, order) << "the picker drew over the list";
    EXPECT_NE(settings, back) << "Back left for home";
    EXPECT_EQ(wide.size(), QSize(1920, 1080));
    EXPECT_EQ(arabic.size(), QSize(1280, 820));
    EXPECT_NE(arabic, settings);
}

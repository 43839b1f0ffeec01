#include "core/build_settings.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

QProcessEnvironment envWith(std::initializer_list<std::pair<const char*, QString>> vars)
{
    QProcessEnvironment env;
    for (const auto& [k, v] : vars)
        env.insert(QString::fromLatin1(k), v);
    return env;
}

QString writeFile(const olvotest::TempDir& dir, const QByteArray& json)
{
    const QString path = dir.file(QStringLiteral("settings.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(json);
    return path;
}

} // namespace

TEST(BuildSettings, EnvironmentOverFileOverDefaults)
{
    olvotest::TempDir dir;
    const QString file = writeFile(dir, R"({"backend_base_url": "https://file.example/", "backend_app_key": "file-key", "web_site_origin": "https://site.example"})");

    const BuildSettings none = BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", dir.file(QStringLiteral("absent.json"))}}));
    EXPECT_EQ(none, BuildSettings::defaults());
    EXPECT_EQ(none.backendBaseUrl, QStringLiteral("http://127.0.0.1:18080"));
    EXPECT_EQ(none.backendAppKey, QStringLiteral("mint-gale"));

    const BuildSettings fromFile = BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file}}));
    EXPECT_EQ(fromFile.backendBaseUrl, QStringLiteral("https://file.example"));
    EXPECT_EQ(fromFile.backendAppKey, QStringLiteral("file-key"));
    EXPECT_EQ(fromFile.webSiteOrigin, QStringLiteral("https://site.example"));
    EXPECT_EQ(fromFile.functionUrl(QStringLiteral("auth-mac")), QStringLiteral("https://file.example/functions/v1/auth-mac"));

    const BuildSettings fromEnv = BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file},
                                                               {"OLVO_BACKEND_URL", QStringLiteral("http://127.0.0.1:9999")},
                                                               {"OLVO_BACKEND_APP_KEY", QStringLiteral("env-key")}}));
    EXPECT_EQ(fromEnv.backendBaseUrl, QStringLiteral("http://127.0.0.1:9999"));
    EXPECT_EQ(fromEnv.backendAppKey, QStringLiteral("env-key"));
    EXPECT_EQ(fromEnv.webSiteOrigin, QStringLiteral("https://site.example")) << "unset variables fall through to the file";
}

TEST(BuildSettings, BadValuesFallThroughToTheNextSource)
{
    olvotest::TempDir dir;
    const QString file = writeFile(dir, R"({"backend_base_url": 42, "backend_app_key": "ok-key"})");
    const BuildSettings s = BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file},
                                                         {"OLVO_BACKEND_URL", QStringLiteral("http://backend.example")},
                                                         {"OLVO_BACKEND_APP_KEY", QStringLiteral("bad\r\nX-Injected: 1")}}));
    EXPECT_EQ(s.backendBaseUrl, BuildSettings::defaults().backendBaseUrl);
    EXPECT_EQ(s.backendAppKey, QStringLiteral("ok-key"));

    const QString broken = writeFile(dir, "{not json");
    EXPECT_EQ(BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", broken}})), BuildSettings::defaults());
}

TEST(BuildSettings, ContactCardAddresses)
{
    olvotest::TempDir dir;
    const QString file = writeFile(dir, R"j({"whatsapp_base_url": "https://chat.example/", "telegram_base_url": "javascript:alert(1)"})j");
    const BuildSettings s = BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file}}));
    EXPECT_EQ(s.whatsAppBaseUrl, QStringLiteral("https://chat.example"));
    EXPECT_EQ(s.telegramBaseUrl, QStringLiteral("https://t.me")) << "not an https origin: the default stays";
    const BuildSettings e = BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file},
                                                         {"OLVO_TELEGRAM_BASE", QStringLiteral("https://tg.example")}}));
    EXPECT_EQ(e.telegramBaseUrl, QStringLiteral("https://tg.example"));
    EXPECT_EQ(BuildSettings::defaults().whatsAppBaseUrl, QStringLiteral("https://wa.me"));
}

TEST(BuildSettings, OriginRules)
{
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case c : {Case{"https://api.example.com", true}, Case{"https://api.example.com:8443/", true}, Case{"http://127.0.0.1:18080", true},
                         Case{"http://localhost:1", true}, Case{"http://[::1]:80", true}, Case{"http://api.example.com", false},
                         Case{"ftp://127.0.0.1", false}, Case{"https://user:pw@api.example.com", false}, Case{"https://api.example.com/?a=1", false},
                         Case{"https://api.example.com/#x", false}, Case{"", false}, Case{"127.0.0.1:80", false}, Case{"https://", false}}) {
        EXPECT_EQ(BuildSettings::isAcceptableOrigin(QString::fromLatin1(c.url)), c.ok) << c.url;
    }
    EXPECT_FALSE(BuildSettings::isAcceptableKey(QString()));
    EXPECT_FALSE(BuildSettings::isAcceptableKey(QStringLiteral("a b")));
    EXPECT_FALSE(BuildSettings::isAcceptableKey(QString(257, QLatin1Char('k'))));
    EXPECT_TRUE(BuildSettings::isAcceptableKey(QStringLiteral("mint-gale")));
}

TEST(BuildSettings, PosterImageHostFromEnvironmentOrFile)
{
    olvotest::TempDir dir;
    const QString file = writeFile(dir, R"({"poster_image_host": "posters.example"})");
    EXPECT_EQ(BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", dir.file(QStringLiteral("absent.json"))}})).posterImageHost,
              QStringLiteral("image.tmdb.org"));
    EXPECT_EQ(BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file}})).posterImageHost, QStringLiteral("posters.example"));
    EXPECT_EQ(BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file}, {"OLVO_POSTER_IMAGE_HOST", QStringLiteral("127.0.0.1")}}))
                  .posterImageHost,
              QStringLiteral("127.0.0.1"));
    // A value that is not a plain host name falls through to the next source.
    EXPECT_EQ(BuildSettings::load(envWith({{"OLVO_SETTINGS_FILE", file}, {"OLVO_POSTER_IMAGE_HOST", QStringLiteral("a.example/t/p")}}))
                  .posterImageHost,
              QStringLiteral("posters.example"));
}

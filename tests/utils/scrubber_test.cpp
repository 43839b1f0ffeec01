#include "utils/scrubber.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

TEST(Scrubber, RemovesIdentitiesCredentialsAndUrls)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const QList<Case> cases = {
        // URLs of any scheme, credentials in the user-info form included
        {"open http://joe:s3cret@tv.example.com:8080/get.php failed", "open <url> failed"},
        {"rtsp://cam.example.net/stream1 and rtmp://u:p@live.example.org/app", "<url> and <url>"},
        {"logo https://img.example.com/a.png#olvo=eyJ0IjoiMSJ9 ok", "logo <url> ok"},
        {"GET http://h.example/player_api.php?username=joe&password=pw&action=get_live_streams -> HTTP 404",
         "GET <url action=get_live_streams> -> HTTP 404"},
        // without a scheme
        {"login joe:s3cret@tv.example.com:8080", "login <redacted>@tv.example.com:8080"},
        {"stream /live/joe/s3cret/123.ts stalled", "stream /live/<redacted>/<redacted>/123.ts stalled"},
        {"/movie/joe/s3cret/55.mkv", "/movie/<redacted>/<redacted>/55.mkv"},
        {"/series/joe/s3cret/77.mp4", "/series/<redacted>/<redacted>/77.mp4"},
        {"/timeshift/joe/s3cret/120/2024-01-01:10-00/9.ts", "/timeshift/<redacted>/<redacted>/120/2024-01-01:10-00/9.ts"},
        {"xmltv.php?username=joe&password=s3cret", "xmltv.php?username=<redacted>&password=<redacted>"},
        {"get.php?username=joe&password=s3cret&type=m3u_plus", "get.php?username=<redacted>&password=<redacted>&type=m3u_plus"},
        {"refresh token=abc.def-ghi", "refresh token=<redacted>"},
        // headers and JSON
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: <redacted>"},
        {"sent Bearer abc123", "sent Bearer <redacted>"},
        {"apikey: mint-gale", "apikey: <redacted>"},
        {"Cookie: sid=1; theme=dark", "Cookie: <redacted>"},
        {R"({"username":"joe","password":"s3\"cret","action":"x"})",
         R"({"username":"<redacted>","password":"<redacted>","action":"x"})"},
        // device identities
        {"device VN:3F:A2:09:C4:7E ready", "device <device> ready"},
        {"mac=VN:3F:A2:09:C4:7E", "mac=<redacted>"},
        {"stable id 0F1E2D3C-AAAA-BBBB-CCCC-123456789ABC", "stable id <id>"},
        {"machine 4c4c4544004d3810804bb3c04f4e3332", "machine <id>"},
        {"(see http://h.example/a?token=x).", "(see <url>)."},
        {"login failed, password: hunter22", "login failed, password: <redacted>"},
        {"wifi 00:1A:2B:3C:4D:5E up", "wifi <mac> up"},
        // what stays readable
        {"at 12:30:45 on 2024-01-02", "at 12:30:45 on 2024-01-02"},
        {"[SectionLoader] live: HTTP 503 after 3 tries (open-timeout)", "[SectionLoader] live: HTTP 503 after 3 tries (open-timeout)"},
        {"action=get_vod_streams status=500", "action=get_vod_streams status=500"},
        {"OlvoEvent: player_fallback why=3 vod=1", "OlvoEvent: player_fallback why=3 vod=1"},
        {"write support@seller.example", "write support@seller.example"},
        {"12:30 VNX channel", "12:30 VNX channel"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scrubber::scrub(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Scrubber, RandomCredentialsNeverSurvive)
{
    auto* rng = QRandomGenerator::global();
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$*");
    auto randomText = [&](int minLen) {
        QString s;
        const int len = minLen + rng->bounded(12);
        for (int i = 0; i < len; ++i)
            s += alphabet.at(rng->bounded(alphabet.size()));
        return s;
    };
    const QStringList templates = {
        "http://%1:%2@tv.example.com:8080/get.php?type=m3u",
        "rtmp://%1:%2@live.example.org/app/stream",
        "stream /live/%1/%2/123.ts failed",
        "vod http://h.example:80/movie/%1/%2/55.mkv",
        "/timeshift/%1/%2/60/2024-02-03:20-00/7.ts",
        "get.php?username=%1&password=%2&type=m3u",
        "xmltv.php?username=%1&password=%2",
        "user=%1 pass=%2",
        "Authorization: Bearer %1%2",
        "apikey: %1%2",
        R"({"username":"%1","password":"%2"})",
        "%1:%2@10.0.0.1:8080 refused",
        "token=%1%2&x=1",
        "username: %1 password: %2",
        "(http://%1:%2@h.example/x).",
    };
    for (int round = 0; round < 300; ++round) {
        const QString user = randomText(8);
        const QString pass = randomText(8);
        for (const QString& t : templates) {
            const QString in = t.arg(user, pass);
            const QString out = Scrubber::scrub(in);
            EXPECT_FALSE(out.contains(user)) << qPrintable(in) << " -> " << qPrintable(out);
            EXPECT_FALSE(out.contains(pass)) << qPrintable(in) << " -> " << qPrintable(out);
        }
        // A random identity never survives either.
        QString mac = QStringLiteral("VN");
        for (int i = 0; i < 5; ++i)
            mac += QStringLiteral(":%1").arg(rng->bounded(256), 2, 16, QLatin1Char('0')).toUpper();
        EXPECT_FALSE(Scrubber::scrub("id " + mac + " done").contains(mac.mid(3)));
    }
}

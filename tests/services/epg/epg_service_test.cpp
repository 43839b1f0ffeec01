/*
 * Checks the guide service as a whole: finding the guide URL, updating, answering what is on now
 * and next, and keeping store files on disk. An update downloads the guide for the given channels,
 * takes it into memory and writes a file named after the provider's key, which a later service can
 * restore. The fixture shares one folder, one set of prefs and a manual clock between service
 * instances, so a test can drop the service and start again on the same files. Time is moved by
 * hand, which makes each current and next programme predictable.
 */
#include "epg_test_support.h"

#include "fixture/fixture_server.h"
#include "services/epg_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace epgtest;
using olvotest::TempDir;

namespace {

// For one.uk, A runs 11:00 to 13:00, B 11:30 to 12:30, C 13:00 to 14:00 and D 14:00 to 15:00. A
// and B overlap on purpose, and D stands before C so that the schedule has to be sorted. The
// channel "two" is in the guide but is not asked for.
const QByteArray kDoc = "<tv><channel id=\"one.uk\"><display-name>City One HD</display-name></channel>"
                        "<programme start=\"20240615110000\" stop=\"20240615130000\" channel=\"one.uk\"><title>A</title></programme>"
                        "<programme start=\"20240615113000\" stop=\"20240615123000\" channel=\"one.uk\"><title>B</title></programme>"
                        "<programme start=\"20240615140000\" stop=\"20240615150000\" channel=\"one.uk\"><title>D</title></programme>"
                        "<programme start=\"20240615130000\" stop=\"20240615140000\" channel=\"one.uk\"><title>C</title></programme>"
                        "<programme start=\"20240615130000\" stop=\"20240615140000\" channel=\"two\"><title>Two</title></programme>"
                        "</tv>";

Channel live(QString name, std::optional<QString> tvgId)
{
    Channel c;
    c.id = name;
    c.name = std::move(name);
    c.tvgId = std::move(tvgId);
    c.type = QStringLiteral("live");
    return c;
}

// Returns void because ASSERT_TRUE needs that; a failure leaves this helper but not the test that
// called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lists stores of every provider, including temporary files, since those share the prefix. Folders
// are left out, which matters where a test puts a folder in place of a temporary file.
QStringList storeFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("epg_v7_*")}, QDir::Files, QDir::Name);
}

class EpgServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.startInThread());
        server.route(QStringLiteral("/xmltv.php"), [](const FixtureRequest&) { return FixtureResponse::text(kDoc); });
        // Both URLs reach the same route and get the same guide. They differ only in the login,
        // which is enough to make them two providers with separate store files.
        url = server.url(QStringLiteral("/xmltv.php?username=u&password=p")).toString();
        otherUrl = server.url(QStringLiteral("/xmltv.php?username=v&password=q")).toString();
    }
    // Creates the service on first use. After _service.reset() the next call makes a new one with
    // empty memory on the same folder, prefs and clock, as after a restart of the program.
    EpgService& service()
    {
        if (!_service) {
            EpgService::Deps d;
            d.directory = dir.path();
            d.prefs = &prefs;
            d.clock = &clock;
            d.timeouts.killMs = 500;
            _service = std::make_unique<EpgService>(d);
        }
        return *_service;
    }
    // The name lacks the "HD" of the guide's display name, so finding the channel by name needs
    // more than an exact comparison.
    QList<Channel> channels() const { return {live(QStringLiteral("City One"), QStringLiteral("one.uk"))}; }

    FixtureServer server;
    TempDir dir;
    Prefs prefs{TempDir().file(QStringLiteral("p.json"))};
    ManualClock clock{kNowMs};
    QString url, otherUrl;
    // Last member, so destroyed before the prefs and the clock that it holds pointers to.
    std::unique_ptr<EpgService> _service;
};

} // namespace

TEST(EpgServiceUrls, DeriveEpgUrl)
{
    // Keeps a null pointer (no value) apart from "" (a value that is empty); the table uses both.
    auto o = [](const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; };
    const struct {
        const char *guide, *playlist, *xtream, *password, *user;
        const char* expected;
    } cases[] = {
        {" http://g.example/a.xml, https://g.example/b.xml", nullptr, nullptr, nullptr, nullptr, "http://g.example/a.xml"},
        {"https://g.example/a.xml,http://b", nullptr, "http://x.example", "p", "u", "https://g.example/a.xml"},
        {"ftp://g.example/a.xml", nullptr, "http://x.example:8080///", "p w", "u", "http://x.example:8080/xmltv.php?username=u&password=p+w"},
        {"HTTP://g.example/a.xml", nullptr, "http://x.example", "p", "u", "http://x.example/xmltv.php?username=u&password=p"},
        {nullptr, nullptr, "http://x.example", "p", "", nullptr},
        {nullptr, nullptr, "http://x.example", "p&q=1", "a b", "http://x.example/xmltv.php?username=a+b&password=p%26q%3D1"},
        {nullptr, "http://p.example:8000/get.php?user=u1&pass=p1&type=m3u", nullptr, nullptr, nullptr,
         "http://p.example:8000/xmltv.php?username=u1&password=p1"},
        {nullptr, "https://p.example/get.php?username=u1&user=x&password=&pass=p2", nullptr, nullptr, nullptr,
         "https://p.example/xmltv.php?username=u1&password=p2"},
        {nullptr, "http://p.example/get.php?user=u1", nullptr, nullptr, nullptr, nullptr},
        // Form encoding: "+" is a space, "%2B" a plus; a raw space is tolerated.
        {nullptr, "http://p.example/get.php?username=a&password=ab+cd", nullptr, nullptr, nullptr,
         "http://p.example/xmltv.php?username=a&password=ab+cd"},
        {nullptr, "http://p.example/get.php?username=a&password=ab%2Bcd", nullptr, nullptr, nullptr,
         "http://p.example/xmltv.php?username=a&password=ab%2Bcd"},
        {nullptr, "http://p.example/get.php?username=a b&password=c", nullptr, nullptr, nullptr,
         "http://p.example/xmltv.php?username=a+b&password=c"},
        {nullptr, "ftp://p.example/get.php?user=u&pass=p", nullptr, nullptr, nullptr, nullptr},
        {"", "", "", "", "", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = EpgService::deriveEpgUrl({o(c.guide), o(c.playlist), o(c.xtream), o(c.password), o(c.user)});
        EXPECT_EQ(got, o(c.expected)) << (c.guide ? c.guide : "") << " | " << (c.playlist ? c.playlist : "") << " | "
                                      << (c.xtream ? c.xtream : "");
    }
    // Spaces around a URL do not change the key, so they do not lead to a second store file for
    // the same provider.
    EXPECT_EQ(EpgService::providerKey(QStringLiteral("  http://a/x  ")), EpgService::providerKey(QStringLiteral("http://a/x")));
    EXPECT_EQ(EpgService::providerKey(QStringLiteral("http://a/x")).size(), 12);
    EXPECT_EQ(epgUpdateResultText(EpgUpdateResult::empty), QStringLiteral("EpgUpdateResult.empty"));
}

TEST_F(EpgServiceTest, UpdateThenNowAndNext)
{
    EpgService& s = service();
    EXPECT_FALSE(s.hasData());
    EXPECT_EQ(s.entriesFor(QStringLiteral("one.uk"), QString()).current, std::nullopt);
    // Two updates in a row (even for another URL) share one run.
    auto first = s.update(url, channels());
    // Joins the run that is already going, so its own URL is not fetched; the single request
    // counted below proves it.
    auto second = s.update(otherUrl, channels());
    EXPECT_TRUE(s.updating());
    EXPECT_EQ(olvotest::run(std::move(first)), EpgUpdateResult::ok);
    EXPECT_EQ(olvotest::run(std::move(second)), EpgUpdateResult::ok);
    EXPECT_EQ(server.requestCount(QStringLiteral("/xmltv.php")), 1);
    EXPECT_FALSE(s.updating());
    EXPECT_FALSE(s.progress().has_value());
    ASSERT_TRUE(s.hasData());
    EXPECT_EQ(s.dataVersion(), 1);
    // The file carries the key of the first URL, the one that was really downloaded.
    EXPECT_EQ(storeFiles(dir.path()), QStringList{QStringLiteral("epg_v7_") + EpgService::providerKey(url) + QStringLiteral(".ekv")});

    // 12:00: A and B both cover now, B comes later in schedule order.
    EpgNowNext nn = s.entriesFor(QStringLiteral("one.uk"), QString());
    ASSERT_TRUE(nn.current && nn.next);
    EXPECT_EQ(nn.current->title, QStringLiteral("B"));
    // C starts at 13:00 and is next although D stands before it in the document.
    EXPECT_EQ(nn.next->title, QStringLiteral("C"));
    // Without an id, the name alone leads to the same channel.
    EXPECT_EQ(s.entriesFor(QString(), QStringLiteral("City One")).current->title, QStringLiteral("B"));
    clock.setNow(kNowMs + 45 * 60'000); // 12:45: only A
    EXPECT_EQ(s.entriesFor(QStringLiteral("one.uk"), QString()).current->title, QStringLiteral("A"));
    clock.setNow(kNowMs - 3 * 3600'000); // 09:00: nothing on, A next
    nn = s.entriesFor(QStringLiteral("one.uk"), QString());
    EXPECT_FALSE(nn.current);
    EXPECT_EQ(nn.next->title, QStringLiteral("A"));
    // The document has a programme for "two", but it was dropped during the update because no
    // given channel asked for it.
    EXPECT_EQ(s.entriesFor(QStringLiteral("two"), QString()).next, std::nullopt); // not a wanted channel
    ASSERT_TRUE(s.cacheInfo());
    EXPECT_TRUE(s.cacheInfo()->stillValid);
    EXPECT_EQ(s.cacheInfo()->wireBytes, kDoc.size());
    // 15:00, the moment at which D, the last programme, stops: nothing in the guide is current or
    // still to come.
    clock.setNow(kNowMs + 3 * 3600'000);
    EXPECT_FALSE(s.cacheInfo()->stillValid);
    // All four programmes of one.uk are kept, the overlapping ones too.
    EXPECT_EQ(s._resolve(QStringLiteral("one.uk"), QString()).size(), 4);
}

TEST_F(EpgServiceTest, NothingToAskForMeansNoDownload)
{
    // Blank names and made-up ids such as "m3u_1" or "tmp_2" cannot match anything in a guide, so
    // the update ends as empty before a request is sent.
    const QList<Channel> madeUp = {live(QStringLiteral("  "), QStringLiteral("m3u_1")), live(QString(), QStringLiteral("tmp_2"))};
    EXPECT_EQ(olvotest::run(service().update(url, madeUp)), EpgUpdateResult::empty);
    EXPECT_EQ(server.requestCount(), 0);
    service().cancelUpdate(); // nothing running: nothing happens
    EXPECT_FALSE(service().updating());
}

TEST_F(EpgServiceTest, FailuresMapToResults)
{
    server.route(QStringLiteral("/bad"), [](const FixtureRequest&) { return FixtureResponse::code(500); });
    server.route(QStringLiteral("/none"), [](const FixtureRequest&) { return FixtureResponse::text("<tv></tv>"); });
    EXPECT_EQ(olvotest::run(service().update(server.url(QStringLiteral("/bad")).toString(), channels())), EpgUpdateResult::failed);
    // The download works, but a guide without programmes counts as empty and not as failed.
    EXPECT_EQ(olvotest::run(service().update(server.url(QStringLiteral("/none")).toString(), channels())), EpgUpdateResult::empty);
    EXPECT_FALSE(service().hasData());
}

// A guide downloaded whole whose file cannot be written (here its temporary
// name is taken by a folder, which fails for root too) is shown from memory;
// the stored guide of an earlier download stays as it was.
TEST_F(EpgServiceTest, AGuideThatCannotBeStoredIsShownFromMemory)
{
    EpgService& s = service();
    const QString path = s.cacheFilePath(EpgService::providerKey(url));
    // The folder gets a subfolder, so it is not empty and cannot simply be removed to make room
    // for the temporary file.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp/x")));
    EXPECT_EQ(olvotest::run(s.update(url, channels())), EpgUpdateResult::notStored);
    EXPECT_TRUE(s.hasData());
    EXPECT_EQ(s.entriesFor(QStringLiteral("one.uk"), QString()).current->title, QStringLiteral("B"));
    // Only the folder exists under the store's prefix, and storeFiles() does not count folders.
    EXPECT_TRUE(storeFiles(dir.path()).isEmpty());
    EXPECT_EQ(epgUpdateResultText(EpgUpdateResult::notStored), QStringLiteral("EpgUpdateResult.notStored"));

    // Writable again: the next update stores it.
    ASSERT_TRUE(QDir(path + QStringLiteral(".tmp")).removeRecursively());
    EXPECT_EQ(olvotest::run(s.update(url, channels())), EpgUpdateResult::ok);
    EXPECT_EQ(storeFiles(dir.path()).size(), 1);
}

TEST_F(EpgServiceTest, ClearDuringAnUpdateCancelsItAndLeavesNothing)
{
    FixtureResponse slow = FixtureResponse::text(kDoc + QByteArray(100'000, ' '));
    // The padding makes the download last about two seconds, long enough to clear in the middle of
    // it.
    slow.bytesPerSecond = 50'000;
    server.route(QStringLiteral("/slow"), [slow](const FixtureRequest&) { return slow; });
    // Leftovers that clearing has to remove as well: another provider's store, a temporary file,
    // and an index file and a pref of the older v6 kind. The unrelated file must stay.
    writeFile(dir.file(QStringLiteral("epg_v7_aaaaaaaaaaaa.ekv")), "x");
    writeFile(dir.file(QStringLiteral("epg_v7_bbbbbbbbbbbb.ekv.tmp")), "x");
    writeFile(dir.file(QStringLiteral("epg_index_v6.json")), "{}");
    writeFile(dir.file(QStringLiteral("unrelated.db")), "x");
    prefs.setString(QStringLiteral("epg_cache_v6"), QStringLiteral("old"));

    EpgService& s = service();
    auto update = s.update(server.url(QStringLiteral("/slow")).toString(), channels());
    // Waits until bytes are being fetched, so that clearAll() meets a running download.
    ASSERT_TRUE(olvotest::waitUntil([&] { return s.progress() && s.progress()->stage == EpgStage::downloading; }));
    olvotest::run(s.clearAll());
    // The caller of the interrupted update still gets an answer.
    EXPECT_EQ(olvotest::run(std::move(update)), EpgUpdateResult::cancelled);
    EXPECT_FALSE(s.hasData());
    // Polls for the removal, which need not be complete when clearAll() returns.
    EXPECT_TRUE(olvotest::waitUntil([&] {
        return storeFiles(dir.path()).isEmpty() && !QFile::exists(dir.file(QStringLiteral("epg_index_v6.json")));
    }));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("unrelated.db"))));
    EXPECT_FALSE(prefs.contains(QStringLiteral("epg_cache_v6")));

    // A later update works again.
    EXPECT_EQ(olvotest::run(s.update(url, channels())), EpgUpdateResult::ok);
}

TEST_F(EpgServiceTest, AnUpdateKeepsOnlyTheNewestOtherStore)
{
    const QStringList others = {QStringLiteral("epg_v7_111111111111.ekv"), QStringLiteral("epg_v7_222222222222.ekv"),
                                QStringLiteral("epg_v7_333333333333.ekv")};
    // The three files get times 60, 59 and 58 minutes back. Set by hand, the order does not depend
    // on how fast the files were written, and the third is the newest.
    QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QString& name : others) {
        writeFile(dir.file(name), "x");
        QFile f(dir.file(name));
        // Qt can set a file's time only while the file is open.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(t, QFileDevice::FileModificationTime);
        t = t.addSecs(60);
    }
    ASSERT_EQ(olvotest::run(service().update(url, channels())), EpgUpdateResult::ok);
    const QStringList left = storeFiles(dir.path());
    // What stays is the store just written and the newest of the others; comparing sets leaves the
    // order of names out of it.
    EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
              (QSet<QString>{others[2], QStringLiteral("epg_v7_") + EpgService::providerKey(url) + QStringLiteral(".ekv")}));
}

TEST_F(EpgServiceTest, RestoreAdoptsOnlyAGoodStoreOfTheProvider)
{
    ASSERT_EQ(olvotest::run(service().update(url, channels())), EpgUpdateResult::ok);
    const QString file = service().cacheFilePath(EpgService::providerKey(url));
    // Drops the guide held in memory, so the next service can get it only from the file.
    _service.reset();

    // A fresh service restores the stored guide.
    EpgService& s = service();
    EXPECT_TRUE(olvotest::run(s.restoreFromCache(url)));
    EXPECT_TRUE(s.hasData());
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.entriesFor(QStringLiteral("one.uk"), QString()).current->title, QStringLiteral("B"));
    EXPECT_TRUE(olvotest::run(s.restoreFromCache(url))); // already in memory

    // Another provider: its store is hidden at once, and it has none.
    s.expectProvider(otherUrl);
    // The guide is hidden as soon as another provider is expected, before any restore is tried, so
    // one provider's programmes do not show up for another.
    EXPECT_FALSE(s.hasData());
    EXPECT_EQ(s.entriesFor(QStringLiteral("one.uk"), QString()).current, std::nullopt);
    EXPECT_FALSE(olvotest::run(s.restoreFromCache(otherUrl)));
    // After the failed restore the old guide is gone from the store too, not just hidden.
    EXPECT_FALSE(s.store().hasData());

    // A truncated file is deleted; one that cannot be read is kept.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The whole image is kept before the file is cut by 5 bytes, because it is needed again
    // further down.
    const QByteArray image = f.readAll();
    f.resize(image.size() - 5);
    f.close();
    EXPECT_FALSE(olvotest::run(s.restoreFromCache(url)));
    EXPECT_FALSE(QFile::exists(file));
    // A folder under the store's name cannot be opened as a file. This is a read error and not bad
    // content, so it is left in place.
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_FALSE(olvotest::run(s.restoreFromCache(url)));
    EXPECT_TRUE(QFileInfo(file).isDir());
    QDir().rmdir(file);

    // A store written for another provider key is not adopted.
    writeFile(service().cacheFilePath(EpgService::providerKey(otherUrl)), image);
    // The image is complete and readable, but the source key inside is that of the first URL. The
    // key in the file decides, not the file name, and the misplaced file is deleted.
    EXPECT_FALSE(olvotest::run(s.restoreFromCache(otherUrl)));
    EXPECT_FALSE(QFile::exists(service().cacheFilePath(EpgService::providerKey(otherUrl))));
}

namespace {
// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }
} // namespace

TEST_F(EpgServiceTest, TheGuideUrlNeverReachesTheLog)
{
    server.route(QStringLiteral("/fail"), [](const FixtureRequest&) { return FixtureResponse::code(500); });
    const QString secretUrl = server.url(QStringLiteral("/xmltv.php?username=SecretUser77&password=Pa55wordXyz")).toString();
    const QString failUrl = server.url(QStringLiteral("/fail?username=SecretUser77&password=Pa55wordXyz")).toString();
    g_log.clear();
    // The old handler is put back below. Only EXPECT checks stand in between, as a failing ASSERT
    // would return early and leave this handler installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    EXPECT_EQ(olvotest::run(service().update(secretUrl, channels())), EpgUpdateResult::ok);
    EXPECT_EQ(olvotest::run(service().update(failUrl, channels())), EpgUpdateResult::failed);
    // Forces the restore to read the file; with the same service the guide would still be in
    // memory and that path would log nothing about it.
    _service.reset();
    EXPECT_TRUE(olvotest::run(service().restoreFromCache(secretUrl)));
    qInstallMessageHandler(previous);
    // Without any captured lines the loop would pass without having checked anything.
    EXPECT_FALSE(g_log.isEmpty());
    for (const QString& line : std::as_const(g_log)) {
        EXPECT_FALSE(line.contains(QLatin1String("SecretUser77"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("Pa55wordXyz"))) << line.toStdString();
    }
}

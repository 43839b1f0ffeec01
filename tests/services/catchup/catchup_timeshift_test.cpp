// Time-shift URLs against the fixture panel's archive routes: what the panel
// plays, what it answers for a wrong start, and the whole catch-up flow
// (listing, measured panel clock, URL, probe) over loopback.
#include "services/catchup/catchup_probe.h"
#include "services/catchup/catchup_repository.h"
#include "services/catchup/catchup_url.h"

#include "fixture/fixture_server.h"
#include "fixture/xtream_panel.h"
#include "services/catalog_test_support.h"
#include "services/prefs.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using olvotest::run;

namespace {

// Stream 1000 keeps an archive in the fixture panel, 1001 does not.
const QString kArchived = QStringLiteral("1000");

// Blocks until the check is done and returns its result, so a test can compare cls in one
// expression. The token is a fresh one that nothing here cancels, and the clock handed over counts
// milliseconds, unlike the seconds of TimeshiftTest::now.
CatchupProbeResult probe(const QString& url)
{
    return run(CatchupProbe::check(url, CancelToken(), [] { return QDateTime::currentMSecsSinceEpoch(); }));
}

// Googletest builds a new fixture object for each test, so a test may change panel.config()
// without touching the next one. creds() gives the login, programme() a start and stop in UTC, and
// url() joins both into the address that probe() asks for.
class TimeshiftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server.startInThread());
        // Puts the panel's clock two hours ahead of UTC: 20:00 UTC is written 22-00 in a start
        // text that plays. The tests pass 7200 for the right offset and 0 or 3600 for a wrong one.
        panel.config().clockOffsetSec = 7200;
        panel.install(server);
    }

    // Reads the login from the panel's config at the moment of the call, so a test that changes
    // the login must do so first. The result is dereferenced unchecked: the parts must be ones
    // that fromParts() accepts.
    CatchupCreds creds(const QString& streamId = kArchived)
    {
        return *CatchupCreds::fromParts(server.baseUrl(), panel.config().username, panel.config().password, streamId);
    }
    // The panel's programme of the hour `hoursAgo` hours before the current
    // one; 0: the programme running now.
    std::pair<qint64, qint64> programme(int hoursAgo) const
    {
        // Hours are counted from the epoch. The programme of an hour may start some minutes into
        // it, so early in the hour the one still running belongs to the hour before; only hoursAgo
        // 0 needs that step back. A programme stops where the next hour's one starts.
        qint64 hour = now / 3600 - hoursAgo;
        if (hoursAgo == 0 && XtreamPanel::archiveStartOfHour(hour) > now)
            --hour;
        return {XtreamPanel::archiveStartOfHour(hour), XtreamPanel::archiveStartOfHour(hour + 1)};
    }
    QString url(CatchupForm form, qint64 offset, int hoursAgo = 2, const CatchupCreds* c = nullptr, bool exact = false)
    {
        // The offset is the caller's claim about the panel's clock, not the configured one, so
        // that tests can pass a wrong value. Without c the fixture's own login is used. The
        // dereference needs a programme that has begun, since buildTimeshiftUrl() gives nothing
        // for a later one.
        const auto [start, stop] = programme(hoursAgo);
        return *buildTimeshiftUrl(c ? *c : creds(), exact, form, now, offset, start, stop);
    }

    FixtureServer server;
    XtreamPanel panel;
    // Read once per test, so that programme() and buildTimeshiftUrl() work from the same instant
    // even if the hour turns while the probes run.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
};

} // namespace

TEST_F(TimeshiftTest, ThePanelPlaysOnlyAProgrammeStartOnItsClock)
{
    const CatchupCreds plain = creds();
    const CatchupCreds other = creds(QStringLiteral("1001"));
    const CatchupCreds unknown = creds(QStringLiteral("999999"));
    CatchupCreds wrongLogin = plain;
    // Changed on the copy only: the panel keeps its password, so URLs made from this copy carry a
    // login it does not know.
    wrongLogin.password = QStringLiteral("guess");
    const qint64 ended = programme(2).first;
    const QString base = server.baseUrl();
    // Writes a UTC instant as the panel's clock shows it, for the URLs put together by hand below.
    const auto start = [](qint64 utc) { return formatPanelStart(utc + 7200); };
    // Goes into the paths below as it is, without percent-encoding, so the fixture's default login
    // must hold no character that is special in a URL.
    const QString login = panel.config().username + QLatin1Char('/') + panel.config().password;

    // The rows with offset 0 or 3600 name a moment two hours or one hour before the true start,
    // and "empty" shows that no programme begins there. 71 and 73 hours lie on either side of
    // three days. The handmade rows vary one thing at a time: 20 minutes play although the
    // programme is longer, while a start 600 seconds in does not. The coming programme is taken
    // two hours ahead, so it lies after now wherever in its hour it starts.
    const struct {
        const char* what;
        QString url;
        const char* cls;
    } cases[] = {
        {"path form, ended", url(CatchupForm::path, 7200), "ts"},
        {"query form, ended", url(CatchupForm::query, 7200), "ts"},
        {"exact minutes", url(CatchupForm::path, 7200, 2, nullptr, true), "ts"},
        {"the running programme", url(CatchupForm::path, 7200, 0), "ts"},
        {"almost three days back", url(CatchupForm::query, 7200, 71), "ts"},
        {"start read on UTC", url(CatchupForm::path, 0), "empty"},
        {"start an hour off", url(CatchupForm::query, 3600), "empty"},
        {"older than the archive", url(CatchupForm::path, 7200, 73), "empty"},
        {"minutes by hand", base + QStringLiteral("/timeshift/%1/20/%2/1000.ts").arg(login, start(ended)), "ts"},
        {"mid-programme", base + QStringLiteral("/timeshift/%1/20/%2/1000.ts").arg(login, start(ended + 600)), "empty"},
        {"a programme to come",
         base + QStringLiteral("/timeshift/%1/60/%2/1000.ts")
             .arg(login, start(XtreamPanel::archiveStartOfHour(now / 3600 + 2))),
         "empty"},
        {"a day of minutes", base + QStringLiteral("/timeshift/%1/1440/%2/1000.ts").arg(login, start(ended)), "empty"},
        {"minutes not a number", base + QStringLiteral("/timeshift/%1/6x/%2/1000.ts").arg(login, start(ended)), "empty"},
        {"no archive on the channel", url(CatchupForm::path, 7200, 2, &other), "http404"},
        {"no such channel", url(CatchupForm::query, 7200, 2, &unknown), "http404"},
        {"wrong password, path", url(CatchupForm::path, 7200, 2, &wrongLogin), "http401"},
        {"wrong password, query", url(CatchupForm::query, 7200, 2, &wrongLogin), "http401"},
    };
    // The label is streamed into the failure text, as the rows share one line number and a URL
    // alone would not tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(probe(c.url).cls, QString::fromLatin1(c.cls)) << c.what;

    // The stream honours Range: the probe's kilobyte, then any other slice.
    const CatchupProbeResult ts = probe(url(CatchupForm::path, 7200));
    // 206 rather than 200: the panel answered with the part asked for and not with the whole file.
    EXPECT_EQ(ts.status, 206);
    EXPECT_EQ(ts.contentType, QStringLiteral("video"));
    QFile media(QStringLiteral(OLVO_SAMPLE_MEDIA));
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    const QByteArray whole = media.readAll();
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url(CatchupForm::query, 7200))};
    // Both ends of an HTTP range count, so 1000-1999 is 1000 bytes, the same slice as mid(1000,
    // 1000) of the sample file.
    req.setRawHeader("Range", "bytes=1000-1999");
    QNetworkReply* reply = nam.get(req);
    // The request is asynchronous: status and body may be compared only once the reply has
    // finished.
    ASSERT_TRUE(olvotest::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    EXPECT_EQ(reply->readAll(), whole.mid(1000, 1000));
    reply->deleteLater();
}

TEST_F(TimeshiftTest, WrongStartsAndUnservedFormsAnswerAsPanelsDo)
{
    // How a panel may answer a start it has no programme for, each paired with the class the probe
    // must give it.
    const struct {
        XtreamPanel::TimeshiftMiss miss;
        const char* cls;
    } misses[] = {{XtreamPanel::TimeshiftMiss::empty, "empty"},
                  {XtreamPanel::TimeshiftMiss::html, "html"},
                  {XtreamPanel::TimeshiftMiss::json, "json"},
                  {XtreamPanel::TimeshiftMiss::notFound, "http404"}};
    // The panel is already installed, so this relies on it looking at its config for each request.
    // Offset 0 makes the start wrong and brings out the miss answer in both forms.
    for (const auto& m : misses) {
        panel.config().timeshiftMiss = m.miss;
        EXPECT_EQ(probe(url(CatchupForm::path, 0)).cls, QString::fromLatin1(m.cls));
        EXPECT_EQ(probe(url(CatchupForm::query, 0)).cls, QString::fromLatin1(m.cls));
        EXPECT_EQ(probe(url(CatchupForm::path, 7200)).cls, QStringLiteral("ts")); // the right start still plays
    }

    // The miss answer is still notFound from the last round, but the start is right here, so the
    // 404 comes from the form being switched off.
    panel.config().timeshiftPathForm = false;
    EXPECT_EQ(probe(url(CatchupForm::path, 7200)).cls, QStringLiteral("http404"));
    EXPECT_EQ(probe(url(CatchupForm::query, 7200)).cls, QStringLiteral("ts"));
    // Switched on again before the other goes off, so that exactly one form is missing in each
    // pair of probes.
    panel.config().timeshiftPathForm = true;
    panel.config().timeshiftQueryForm = false;
    EXPECT_EQ(probe(url(CatchupForm::path, 7200)).cls, QStringLiteral("ts"));
    EXPECT_EQ(probe(url(CatchupForm::query, 7200)).cls, QStringLiteral("http404"));
}

TEST_F(TimeshiftTest, AwkwardLoginsReachThePanelInBothFormsPlainOrCutFromALiveUrl)
{
    // Set before creds() is called, which copies the login. The characters are those that would
    // split a path, start a query or fragment, separate parameters or be read as a space.
    panel.config().username = QStringLiteral("u@s er+1");
    panel.config().password = QStringLiteral("p/w?#&@+ x");
    const CatchupCreds plain = creds();
    // Each part is encoded by itself: the slash in the password becomes %2F and does not add a
    // segment, which would keep fromLiveUrl() from finding the login.
    const QString live = server.baseUrl() + QStringLiteral("/live/") + QUrl::toPercentEncoding(panel.config().username)
        + QLatin1Char('/') + QUrl::toPercentEncoding(panel.config().password) + QStringLiteral("/1000.ts");
    const std::optional<CatchupCreds> cut = CatchupCreds::fromLiveUrl(live);
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->preEncoded);
    for (const CatchupCreds* c : {&plain, &*cut})
        for (CatchupForm form : {CatchupForm::path, CatchupForm::query}) {
            const QString u = url(form, 7200, 2, c);
            EXPECT_EQ(probe(u).cls, QStringLiteral("ts")) << c->preEncoded << catchupFormName(form).toStdString();
            // Nothing of the login leaks into the path or the query's structure.
            const QUrl parsed(u);
            // A "#" left unencoded would begin a fragment and cut off the rest of the URL, so the
            // fragment must be empty.
            EXPECT_EQ(parsed.fragment(), QString());
            EXPECT_EQ(parsed.path().startsWith(QLatin1String("/timeshift/")), form == CatchupForm::path);
        }
}

TEST(CatchupForReal, TheMeasuredPanelClockFindsTheArchiveAndNoLoginIsLogged)
{
    FixtureServer server;
    ASSERT_TRUE(server.startInThread());
    XtreamPanel::Config config;
    config.username = QStringLiteral("Quokka7731");
    config.password = QStringLiteral("Wombat/4?2 9");
    config.clockOffsetSec = 7200;
    config.timezone = QStringLiteral("Asia/Dubai");
    XtreamPanel panel(config);
    panel.install(server);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared before the repository, which holds only a pointer to it, and so destroyed after it.
    Prefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    CatchupRepository repo;
    repo._prefs = &prefs;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A fixed instant, the same one that the choice of programme and urlAt use below.
    repo._clock = [now] { return now; };
    // The guide offers nothing, so the programmes in the listing have to come from the panel.
    repo._guideFor = [](const Channel&) { return QList<CatchupProgramme>(); };
    // The key under which the repository keeps what it learned about this panel; load(),
    // panelOffset(), measuredZone(), markSuccess() and loadPrefs() must all get the same one.
    const QString fp = QStringLiteral("0123456789ab");

    // Starts before the login is first used, so that lines from reading the credentials and
    // loading the listing are recorded too.
    cattest::LogRecorder log;
    Channel channel;
    channel.id = kArchived;
    channel.name = QStringLiteral("Archive channel");
    channel.streamUrl = server.baseUrl() + QStringLiteral("/live/Quokka7731/") + QUrl::toPercentEncoding(config.password)
        + QStringLiteral("/1000.ts");
    // No base, user or password is given separately, so the live URL is the one source of the
    // login.
    const std::optional<CatchupCreds> creds = CatchupCreds::forChannel(channel, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(creds);

    // The listing's programmes, the offset measured from the account answer.
    const CatchupListing listing = run(repo.load(channel, *creds, {}, 3, fp));
    ASSERT_FALSE(listing.failed);
    ASSERT_FALSE(listing.limited);
    EXPECT_EQ(listing.panelOffsetSec, 7200);
    // An empty optional is not equal to 7200 either, so after this assertion *offset may be used.
    const std::optional<qint64> offset = run(repo.panelOffset(*creds, repo.loadPrefs(fp), fp));
    ASSERT_EQ(offset, 7200);
    EXPECT_EQ(repo.measuredZone(fp), QStringLiteral("Asia/Dubai"));

    // An ended programme of the listing, a day back.
    const CatchupProgramme* picked = nullptr;
    // Takes the latest start among the programmes that stopped at least 86,400 seconds ago. The
    // pointer leads into listing.programmes and is good only as long as listing lives.
    for (const CatchupProgramme& p : listing.programmes)
        if (p.stopSec <= now - 86'400 && (!picked || p.startSec > picked->startSec))
            picked = &p;
    ASSERT_NE(picked, nullptr);
    const auto urlAt = [&](CatchupForm form, qint64 off) {
        return *buildTimeshiftUrl(*creds, false, form, now, off, picked->startSec, picked->stopSec);
    };
    for (CatchupForm form : {CatchupForm::path, CatchupForm::query}) {
        const CatchupProbeResult measured = probe(urlAt(form, *offset));
        EXPECT_EQ(measured.cls, QStringLiteral("ts")) << catchupFormName(form).toStdString();
        // The same programme without the measured offset: its start is two hours off on the
        // panel's clock, which shows that the measurement is what makes the URL play.
        const CatchupProbeResult utc = probe(urlAt(form, 0));
        EXPECT_NE(utc.cls, QStringLiteral("ts"));
        EXPECT_FALSE(utc.playable());
    }

    // A panel that serves only the query form: the path form is no stream.
    panel.config().timeshiftPathForm = false;
    EXPECT_FALSE(probe(urlAt(CatchupForm::path, *offset)).playable());
    EXPECT_EQ(probe(urlAt(CatchupForm::query, *offset)).cls, QStringLiteral("ts"));
    // The form that worked is stored under fp and must come back from a fresh loadPrefs().
    repo.markSuccess(fp, CatchupForm::query);
    EXPECT_EQ(repo.loadPrefs(fp).form, CatchupForm::query);

    // The password is looked for in pieces, and its question mark both raw and as %3F, so that a
    // logged URL is caught in either spelling.
    for (const char* secret : {"Quokka7731", "Wombat", "4?2", "4%3F2"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
    EXPECT_TRUE(log.contains(QStringLiteral("catch-up listing:"))); // the log was captured
}

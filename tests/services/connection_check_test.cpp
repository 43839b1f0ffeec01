// The connection check: the verdict rules and the report code over result
// tables (the four example codes among them), the runner over scripted
// ports on a virtual clock (time-outs, the tcp attempt limit, IPv6 only,
// cancel), and the real ports against servers on loopback, TLS among them
// with certificates made by openssl as the suite starts.
#include "services/connection_check.h"
#include "fixture/fixture_server.h"
#include "fixture/test_certificates.h"
#include "support/closed_port.h"
#include "support/test_support.h"
#include "support/virtual_time.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>

using olvotest::run;

namespace {

using olvotest::closedPort;

using S = CheckStep;
using St = CheckState;
using K = ErrorKind;
using V = ConnectionVerdict;

// Fields not set here keep their defaults; tests add status, skew or address counts where a rule
// reads them.
StepResult res(S s, St st, K k = K::none)
{
    StepResult r;
    r.step = s;
    r.state = st;
    r.kind = k;
    return r;
}

// Steps are made by casting 0 to kCheckStepCount - 1, so the enum has to stay contiguous from
// zero. With each step present, tests can overwrite single entries and leave the rest pending.
CheckResults allPending()
{
    CheckResults r;
    for (int i = 0; i < kCheckStepCount; ++i)
        r.insert(S(i), res(S(i), St::pending));
    return r;
}

// The baseline the verdict cases start from: all seven steps pass, with two IPv4 addresses and one
// IPv6 address, so both tcp steps have something to connect to.
CheckResults healthy()
{
    CheckResults r;
    StepResult internet = res(S::internet, St::pass);
    internet.httpStatus = 204;
    r.insert(S::internet, internet);
    StepResult clock = res(S::clock, St::pass);
    clock.skewMin = 0;
    r.insert(S::clock, clock);
    StepResult dns = res(S::dns, St::pass);
    dns.v4Count = 2;
    dns.v6Count = 1;
    r.insert(S::dns, dns);
    r.insert(S::tcp4, res(S::tcp4, St::pass));
    r.insert(S::tcp6, res(S::tcp6, St::pass));
    r.insert(S::tls, res(S::tls, St::pass));
    StepResult api = res(S::api, St::pass);
    api.httpStatus = 200;
    r.insert(S::api, api);
    return r;
}

} // namespace

TEST(ConnectionRules, TheExampleCodes)
{
    // The code has one field per step in a fixed order, then the verdict's number. A step with an
    // HTTP status prints it, dns prints its v4/v6 counts, and a clock in order prints ok.
    EXPECT_EQ(ConnectionRules::reportCode(healthy()), QStringLiteral("N:204 C:ok D:2/1 4:ok 6:ok T:ok H:200 V:0"));

    CheckResults noNames = allPending();
    StepResult internet = res(S::internet, St::fail, K::dns);
    // Names fail but a bare IP address answers: the plus in dn+ records that, and it keeps the
    // verdict apart from a dead connection.
    internet.ipReachable = true;
    noNames[S::internet] = internet;
    noNames[S::clock] = res(S::clock, St::skipped);
    StepResult dns = res(S::dns, St::fail, K::dns);
    dns.v4Count = dns.v6Count = 0;
    noNames[S::dns] = dns;
    // Skipped steps print a dash, the same sign a pending step gets in the all-pending case
    // further down.
    for (S s : {S::tcp4, S::tcp6, S::tls, S::api})
        noNames[s] = res(s, St::skipped);
    EXPECT_EQ(ConnectionRules::reportCode(noNames), QStringLiteral("N:dn+ C:- D:dn 4:- 6:- T:- H:- V:3"));

    CheckResults clock = healthy();
    clock[S::internet] = res(S::internet, St::fail, K::certificate);
    StepResult skew = res(S::clock, St::fail);
    // The skew is in signed minutes: -4320 is three days behind. The failed clock has no error
    // kind, so the number is what the code shows.
    skew.skewMin = -4320;
    clock[S::clock] = skew;
    clock[S::dns].v4Count = 2;
    clock[S::dns].v6Count = 0;
    clock[S::tcp6] = res(S::tcp6, St::skipped);
    clock[S::tls] = res(S::tls, St::fail, K::certificate);
    clock[S::api] = res(S::api, St::fail, K::certificate);
    EXPECT_EQ(ConnectionRules::reportCode(clock), QStringLiteral("N:ce C:-4320 D:2/0 4:ok 6:- T:ce H:ce V:2"));

    CheckResults busy = healthy();
    busy[S::dns].v4Count = 1;
    busy[S::dns].v6Count = 0;
    busy[S::tcp6] = res(S::tcp6, St::skipped);
    StepResult api = res(S::api, St::fail, K::other);
    // A status beats the error kind in the H field: the step failed as other, yet the code reads
    // 503.
    api.httpStatus = 503;
    busy[S::api] = api;
    EXPECT_EQ(ConnectionRules::reportCode(busy), QStringLiteral("N:204 C:ok D:1/0 4:ok 6:- T:ok H:503 V:7"));

    EXPECT_EQ(ConnectionRules::reportCode(allPending()), QStringLiteral("N:- C:- D:- 4:- 6:- T:- H:- V:8"));
    StepResult ahead = res(S::clock, St::fail);
    // A clock that runs ahead gets an explicit plus sign, so the direction can be read from the
    // code.
    ahead.skewMin = 12;
    CheckResults aheadMap = allPending();
    aheadMap[S::clock] = ahead;
    EXPECT_TRUE(ConnectionRules::reportCode(aheadMap).contains(QStringLiteral("C:+12")));
}

TEST(ConnectionRules, VerdictRulesInOrder)
{
    // Each case changes a few steps of a healthy result, so the verdict follows from those changes
    // alone. Several cases break more than one step at once to pin which rule is asked first.
    struct Case {
        const char* what;
        std::function<void(CheckResults&)> change;
        V verdict;
    } cases[] = {
        {"api pass wins over a failed clock, tcp6 and internet",
         [](CheckResults& r) {
             // Three steps fail here, but an answer from the api shows that the connection works,
             // so no other failure counts.
             r[S::clock] = res(S::clock, St::fail);
             r[S::tcp6] = res(S::tcp6, St::fail, K::timeout);
             r[S::internet] = res(S::internet, St::fail, K::timeout);
         },
         V::allOk},
        {"clock wrong with a failed tls",
         [](CheckResults& r) {
             r[S::clock] = res(S::clock, St::fail);
             r[S::tls] = res(S::tls, St::fail, K::certificate);
             r[S::api] = res(S::api, St::skipped);
         },
         V::clockWrong},
        {"clock wrong needs a failed tls/api or a TLS-kind internet failure",
         [](CheckResults& r) {
             // TLS passed and the api was merely skipped. A wrong clock that broke nothing is not
             // named as the cause.
             r[S::clock] = res(S::clock, St::fail);
             r[S::api] = res(S::api, St::skipped);
         },
         V::unknown},
        {"internet failed by dns, ip not reachable, dns failed",
         [](CheckResults& r) {
             StepResult i = res(S::internet, St::fail, K::dns);
             // This flag separates the case from the names-only failure above, where a reachable
             // IP address gave another verdict.
             i.ipReachable = false;
             r[S::internet] = i;
             r[S::dns] = res(S::dns, St::fail, K::dns);
             r[S::api] = res(S::api, St::skipped);
         },
         V::noInternet},
        {"internet timed out while dns passed: later rules",
         [](CheckResults& r) {
             // A passed dns step shows that the network is there, so a silent connectivity
             // endpoint does not mean no internet and the handshake failure decides.
             r[S::internet] = res(S::internet, St::fail, K::timeout);
             r[S::tls] = res(S::tls, St::fail, K::handshake);
             r[S::api] = res(S::api, St::skipped);
         },
         V::tlsProblem},
        {"v6 broken while v4 works",
         [](CheckResults& r) {
             // tcp4 still passes from the baseline, and that contrast is what puts the blame on
             // IPv6.
             r[S::tcp6] = res(S::tcp6, St::fail, K::timeout);
             r[S::api] = res(S::api, St::fail, K::timeout);
         },
         V::ipv6Broken},
        {"ipv6 only, tcp6 failed, tcp4 skipped",
         [](CheckResults& r) {
             // Without an IPv4 address there is no working route to compare with, so the same tcp6
             // failure now reads as blocked tcp.
             r[S::dns].v4Count = 0;
             r[S::tcp4] = res(S::tcp4, St::skipped);
             r[S::tcp6] = res(S::tcp6, St::fail, K::refused);
             r[S::tls] = res(S::tls, St::skipped);
             r[S::api] = res(S::api, St::fail, K::refused);
         },
         V::tcpBlocked},
        {"server error 500",
         [](CheckResults& r) {
             StepResult a = res(S::api, St::fail, K::other);
             a.httpStatus = 500;
             r[S::api] = a;
         },
         V::serverError},
        {"api timed out after everything else passed", [](CheckResults& r) { r[S::api] = res(S::api, St::fail, K::timeout); },
         V::serverSilent},
        {"api failed by certificate after a passed tls", [](CheckResults& r) { r[S::api] = res(S::api, St::fail, K::certificate); },
         V::unknown},
    };
    for (const Case& c : cases) {
        // A fresh baseline per case, so that no change leaks into the next one.
        CheckResults r = healthy();
        c.change(r);
        EXPECT_EQ(ConnectionRules::decide(r), c.verdict) << c.what;
    }
    EXPECT_EQ(res(S::dns, St::pass).text(), QStringLiteral("StepResult(dns pass 0ms none)"));
}

// ---------------------------------------------------------------- runner

namespace {

// Ports whose answers are scripted and whose clock moves only when a probe
// "takes" time.
struct FakePorts final : ConnectionPorts {
    qint64 now = 0;
    QDateTime utc = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // The default answer carries a Date equal to utc below, which gives a skew of zero. The flag
    // tells whether any certificate is accepted.
    std::function<HttpProbe(const QUrl&, bool, const QMap<QString, QString>&)> http = [](const QUrl&, bool, const QMap<QString, QString>&) {
        return HttpProbe{204, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC), K::none};
    };
    // A single IPv4 address: unless a test changes this, the tcp6 step has nothing to try and is
    // skipped.
    DnsProbe dns{{{4, QStringLiteral("10.0.0.1")}}, K::none};
    std::function<ProbeOutcome(const QString&, int)> tcp = [](const QString&, int) { return ProbeOutcome{true, K::none}; };
    std::function<ProbeOutcome(const QString&)> tls = [](const QString&) { return ProbeOutcome{true, K::none}; };
    qint64 costMs = 10;
    QStringList calls;
    QList<int> timeouts;
    // Runs inside a probe, after its time is booked, so a test can move the clock or cancel the
    // check in the middle of a step.
    std::function<void(const QString&)> onCall;

    // The four probes all pass through here. calls and timeouts grow together, so one index finds
    // both a probe and the time it was given.
    void spend(const QString& what, int timeoutMs)
    {
        calls << what;
        timeouts << timeoutMs;
        now += costMs;
        if (onCall)
            onCall(what);
    }
    QCoro::Task<HttpProbe> httpGet(QUrl a, int t, QMap<QString, QString> h, bool any) override
    {
        // The entry marks only whether headers were passed and whether any certificate was
        // allowed, which lets tests search the list by text.
        spend(QStringLiteral("get ") + a.toString() + (any ? QStringLiteral(" any") : QString()) +
                  (h.isEmpty() ? QString() : QStringLiteral(" +key")),
              t);
        co_return http(a, any, h);
    }
    QCoro::Task<DnsProbe> resolve(QString host, int t) override
    {
        spend(QStringLiteral("resolve ") + host, t);
        co_return dns;
    }
    QCoro::Task<ProbeOutcome> tcpConnect(QString a, int port, int t) override
    {
        spend(QStringLiteral("tcp ") + a, t);
        co_return tcp(a, t);
    }
    QCoro::Task<ProbeOutcome> tlsHandshake(QString host, QString a, int port, int t) override
    {
        spend(QStringLiteral("tls ") + host + QLatin1Char(' ') + a, t);
        co_return tls(a);
    }
    qint64 nowMs() const override { return now; }
    // Wall time stays fixed while nowMs moves, so the time spent in probes never shows up as clock
    // skew.
    QDateTime nowUtc() const override { return utc; }
};

// The host names lie under the reserved test domain and the IP address in a documentation range,
// so they name no real server.
ConnectionTargets targets()
{
    ConnectionTargets t;
    t.connectivity = QUrl(QStringLiteral("https://check.test/generate_204"));
    t.functionsBase = QUrl(QStringLiteral("https://backend.test/functions/v1"));
    t.appKey = QStringLiteral("k");
    t.publicIpv4 = QStringLiteral("192.0.2.1");
    return t;
}

// The sinks capture this, so a CheckRun has to stay where it was built. check is declared last and
// is thus destroyed first, while the lists its sinks write to still exist. ports is shared, so a
// test can still change the script after construction.
struct CheckRun {
    std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
    QStringList logs;
    QList<int> bad;
    std::unique_ptr<ConnectionCheck> check;
    CheckRun()
    {
        check = std::make_unique<ConnectionCheck>(targets(), ports);
        check->setLogSink([this](const QString& l) { logs << l; });
        check->setBadRunSink([this](int v) { bad << v; });
    }
};

} // namespace

TEST(ConnectionCheckRunner, AllPassAndTheSafeClockProbe)
{
    CheckRun r;
    int progress = 0;
    const ConnectionReport report = run(r.check->run([&](const CheckResults&) { ++progress; }));
    EXPECT_EQ(report.verdict, V::allOk);
    // The fake answers 204 to the api request as well, and any answer of that sort passes the
    // step. The lone IPv4 address explains D:1/0 and the dash for tcp6.
    EXPECT_EQ(report.code, QStringLiteral("N:204 C:ok D:1/0 4:ok 6:- T:ok H:204 V:0"));
    // The total holds although tcp6 is skipped in this run.
    EXPECT_EQ(progress, 14) << "running and result of each of the seven steps";
    // The bad-run sink stays silent after a good run; the log sink gets one line.
    EXPECT_TRUE(r.bad.isEmpty());
    ASSERT_EQ(r.logs.size(), 1);
    // The fake clock moves 10 ms per probe, so 20 is the cost of two probes.
    EXPECT_TRUE(r.logs[0].contains(QStringLiteral("\"s0\":20"))) << r.logs[0].toStdString();
    // Only the api request carries the key.
    for (const QString& c : r.ports->calls)
        EXPECT_EQ(c.contains(QStringLiteral("+key")), c.startsWith(QStringLiteral("get https://backend.test"))) << c.toStdString();

    // A certificate failure of the internet step: the second probe accepts
    // any certificate, sends no header and judges the clock from its Date.
    CheckRun c;
    // Only the strict request to the connectivity host fails. The repeat that accepts any
    // certificate gets a Date three days before the ports' own time.
    c.ports->http = [](const QUrl& u, bool any, const QMap<QString, QString>&) {
        if (u.host() == QLatin1String("check.test") && !any)
            return HttpProbe{std::nullopt, std::nullopt, K::certificate};
        return HttpProbe{204, QDateTime(QDate(2026, 2, 26), QTime(12, 0), Qt::UTC), K::none};
    };
    const ConnectionReport skewed = run(c.check->run());
    EXPECT_TRUE(c.ports->calls.contains(QStringLiteral("get https://check.test/generate_204 any")));
    EXPECT_EQ(skewed.results[S::clock].state, St::fail);
    // 1 March against 26 February is 3 days of 1440 minutes. The sign is plus because the local
    // clock is ahead of the server's.
    EXPECT_EQ(skewed.results[S::clock].skewMin, 4320);
}

TEST(ConnectionCheckRunner, TcpTriesThreeAddressesAndIpv6OnlySkipsTcp4)
{
    CheckRun r;
    for (int i = 1; i <= 5; ++i)
        r.ports->dns.addresses.append({4, QStringLiteral("10.0.1.%1").arg(i)});
    // Drops the default address that stood first, which leaves the five added ones.
    r.ports->dns.addresses.removeFirst();
    r.ports->tcp = [](const QString&, int) { return ProbeOutcome{false, K::refused}; };
    // The api has to fail too, because a passing api would turn the verdict into allOk whatever
    // tcp did.
    r.ports->http = [](const QUrl& u, bool, const QMap<QString, QString>&) {
        return u.host() == QLatin1String("backend.test") ? HttpProbe{std::nullopt, std::nullopt, K::refused}
                                                         : HttpProbe{204, std::nullopt, K::none};
    };
    const ConnectionReport report = run(r.check->run());
    // Three of the five addresses are tried, then the step gives up with the last refusal as its
    // kind.
    EXPECT_EQ(r.ports->calls.filter(QStringLiteral("tcp ")).size(), 3);
    EXPECT_EQ(report.results[S::tcp4].state, St::fail);
    EXPECT_EQ(report.results[S::tcp4].kind, K::refused);
    // The handshake needs an address that accepted a connection; with none it is skipped, not
    // failed.
    EXPECT_EQ(report.results[S::tls].state, St::skipped);
    ASSERT_EQ(r.bad.size(), 1);
    // The sink receives the verdict as its plain number, once per bad run.
    EXPECT_EQ(r.bad[0], int(V::tcpBlocked));

    CheckRun v6;
    v6.ports->dns = DnsProbe{{{6, QStringLiteral("2001:db8::1")}}, K::none};
    const ConnectionReport only6 = run(v6.check->run());
    // No IPv4 address means nothing to test, so the step is skipped and does not count as a
    // failure.
    EXPECT_EQ(only6.results[S::tcp4].state, St::skipped);
    EXPECT_EQ(only6.results[S::tcp6].state, St::pass);
    // The handshake goes to the address that tcp6 reached, while the host name is still passed for
    // the certificate.
    EXPECT_TRUE(v6.ports->calls.contains(QStringLiteral("tls backend.test 2001:db8::1")));
}

TEST(ConnectionCheckRunner, BudgetFloorAndCancel)
{
    CheckRun r;
    // 29 s go by before the tls step.
    r.ports->onCall = [&](const QString& what) {
        if (what.startsWith(QLatin1String("tcp ")))
            r.ports->now += 29'000;
    };
    run(r.check->run());
    // The list search wants the pattern to match a whole entry, hence the trailing wildcard.
    const int tlsAt = int(r.ports->calls.indexOf(QRegularExpression(QStringLiteral("^tls .*"))));
    // A missing entry gives -1, which must not be used as an index below.
    ASSERT_GE(tlsAt, 0);
    EXPECT_EQ(r.ports->timeouts[tlsAt], 1500) << "a step never gets less than 1.5 s";
    EXPECT_EQ(r.ports->timeouts[0], 5000) << "the internet probe's default";

    // Cancel during dns: no more progress, the later steps stay pending, a report comes.
    CheckRun c;
    int afterCancel = 0;
    bool cancelled = false;
    c.ports->onCall = [&](const QString& what) {
        if (what.startsWith(QLatin1String("resolve"))) {
            // The cancel lands while the resolve probe is still running. The probe then returns
            // its answer as usual, which is why dns is expected to pass although no progress
            // follows.
            c.check->cancel();
            cancelled = true;
        }
    };
    const ConnectionReport report = run(c.check->run([&](const CheckResults&) {
        if (cancelled)
            ++afterCancel;
    }));
    EXPECT_EQ(afterCancel, 0);
    for (S s : {S::tcp4, S::tcp6, S::tls, S::api})
        EXPECT_EQ(report.results[s].state, St::pending) << checkStepName(s).toStdString();
    EXPECT_EQ(report.results[S::dns].state, St::pass);
    // The api step never ran, so no rule has enough to go on.
    EXPECT_EQ(report.verdict, V::unknown);
}

TEST(ConnectionCheckRunner, AThrowingProbeFailsItsStepAsOther)
{
    CheckRun r;
    // The exception leaves through the coroutine and reaches the runner where it awaits the
    // handshake. The runner has to turn it into a failed step, or the run would end without a
    // report.
    r.ports->tls = [](const QString&) -> ProbeOutcome { throw std::runtime_error("boom"); };
    const ConnectionReport report = run(r.check->run());
    EXPECT_EQ(report.results[S::tls].state, St::fail);
    EXPECT_EQ(report.results[S::tls].kind, K::other);
}

// ---------------------------------------------------------------- real ports on loopback

TEST(SystemConnectionPorts, LoopbackHttpClosedPortAndSilentServer)
{
    QTcpServer http;
    // No port is given, so the system picks a free one and parallel runs do not collide.
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost));
    QObject::connect(&http, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = http.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // The empty body has an explicit length, so the client knows that the reply is
            // complete without waiting for the close.
            s->write("HTTP/1.1 204 No Content\r\nDate: Sun, 01 Mar 2026 12:00:00 GMT\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    SystemConnectionPorts ports;
    const HttpProbe p = run(ports.httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/generate_204").arg(http.serverPort())), 3000));
    EXPECT_EQ(p.status, 204);
    EXPECT_EQ(p.kind, K::none);
    // Stops the test before the empty optional is dereferenced on the next line.
    ASSERT_TRUE(p.date);
    EXPECT_EQ(*p.date, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));

    // A closed port refuses.
    const quint16 closed = closedPort();
    const ProbeOutcome refused = run(ports.tcpConnect(QStringLiteral("127.0.0.1"), closed, 2000));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.kind, K::refused);
    const ProbeOutcome open = run(ports.tcpConnect(QStringLiteral("127.0.0.1"), http.serverPort(), 2000));
    EXPECT_TRUE(open.ok);

    // A server that accepts and never answers: the GET times out.
    QTcpServer silent;
    // Nothing takes the connection from the queue, but the system completes the TCP connect on its
    // own. The GET thus gets through to waiting for a reply.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const HttpProbe late = run(ports.httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), 300));
    EXPECT_EQ(late.kind, K::timeout);
    EXPECT_FALSE(late.status);

    // Plain TCP on the TLS port: the handshake fails.
    const ProbeOutcome hs = run(ports.tlsHandshake(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), http.serverPort(), 2000));
    EXPECT_FALSE(hs.ok);
    // Only some failure is asked for here; the test on virtual time below pins the kind to
    // handshake.
    EXPECT_NE(hs.kind, K::none);

    // localhost may resolve to IPv4, IPv6 or both depending on the machine, so only the sum is
    // checked.
    const DnsProbe loop = run(ports.resolve(QStringLiteral("localhost"), 2000));
    EXPECT_GE(loop.v4() + loop.v6(), 1);
}

namespace {

// Runs `task` on the event loop while virtual time stands still; none when
// it does not end (a probe waiting for a virtual time-out never does).
template <typename T>
std::optional<T> withTimeStill(QCoro::Task<T> task)
{
    // The context object for the callback. If the task is still waiting when this function
    // returns, its end cuts the connection, so a late result cannot write to the dead local.
    QObject scope;
    std::optional<T> out;
    QCoro::connect(std::move(task), &scope, [&out](T value) { out = std::move(value); });
    // The return value is not needed: an empty result already tells the caller that the task did
    // not finish within these 20 real seconds.
    olvotest::waitUntil([&out] { return out.has_value(); }, 20000);
    return out;
}

// A loopback server that resets each connection (an RST, no FIN) once the
// client has spoken, as a filter that cuts a TLS hello does.
struct ResettingServer {
    QTcpServer server;
    ResettingServer()
    {
        // A fatal assertion returns from the function and cannot be used in a constructor, hence
        // the non-fatal one.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    // Linger switched on with zero seconds makes the close send a reset and drop
                    // unsent data. It has to be set before abort, which gives the descriptor up.
                    const linger hard{1, 0};
                    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    s->abort();
                    // The socket is deleted later because this code runs inside one of its own
                    // signals.
                    s->deleteLater();
                });
            }
        });
    }
};

} // namespace

// The probes run on virtual time that never moves: one that waited for its
// time-out instead of the refusal, the reset or the failed handshake would
// never end. Only a peer that stays silent needs the clock.
TEST(SystemConnectionPorts, RefusalsResetsAndFailedHandshakesEndTheirProbeAtOnce)
{
    // Declared before the ports, which keep a pointer to it and so must go first.
    olvotest::VirtualTime vt;
    SystemConnectionPorts ports(&vt);
    const quint16 closed = closedPort();
    ResettingServer resetting;
    QTcpServer plain; // answers a TLS hello in plain text
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        QTcpSocket* s = plain.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    const QString lo = QStringLiteral("127.0.0.1");
    const QString host = QStringLiteral("localhost");
    // Longer than the wait for the probe: even a real timer of this length
    // would not end it in time.
    const int kLong = 60'000;
    // Holds functions and not tasks, because a QCoro task starts as soon as it is made; this way
    // each probe starts in its own turn of the loop.
    struct Case {
        const char* what;
        std::function<QCoro::Task<ProbeOutcome>()> probe;
        K kind;
    };
    const Case cases[] = {
        {"tcp to a closed port", [&] { return ports.tcpConnect(lo, closed, kLong); }, K::refused},
        {"tls to a closed port", [&] { return ports.tlsHandshake(host, lo, closed, kLong); }, K::refused},
        {"tls to a peer that resets the hello", [&] { return ports.tlsHandshake(host, lo, resetting.server.serverPort(), kLong); },
         K::handshake},
        {"tls to a peer speaking plain text", [&] { return ports.tlsHandshake(host, lo, plain.serverPort(), kLong); },
         K::handshake},
    };
    for (const Case& c : cases) {
        const std::optional<ProbeOutcome> o = withTimeStill(c.probe());
        // An empty result means that the probe missed the event and was left waiting on a timer
        // that never fires.
        ASSERT_TRUE(o) << c.what << ": waited for its time-out";
        EXPECT_FALSE(o->ok) << c.what;
        EXPECT_EQ(o->kind, c.kind) << c.what << ": " << errorKindName(o->kind).toStdString();
    }
    // Virtual time has not moved, so none of the four probes was ended by a time-out.
    EXPECT_EQ(vt.now(), 0);

    // A peer that accepts and never speaks: the handshake ends at its
    // time-out, counted on the ports' timers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QObject scope;
    std::optional<ProbeOutcome> late;
    QCoro::connect(ports.tlsHandshake(host, lo, silent.serverPort(), 5000), &scope, [&late](ProbeOutcome o) { late = o; });
    // Time moves only after the connection has arrived, so the time-out falls into the handshake
    // and not into the TCP connect.
    ASSERT_TRUE(olvotest::waitUntil([&] { return silent.hasPendingConnections(); }));
    EXPECT_FALSE(late);
    // Steps virtual time forward until the probe ends, so the five seconds cost no real waiting.
    vt.runUntil([&] { return late.has_value(); });
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, K::timeout);
    EXPECT_GE(vt.now(), 5000);
}

namespace {

// Ports whose tcp attempts are real connections on loopback, each named
// address standing for a loopback port; everything else answers at once.
// The clock is virtual and never moves.
struct LoopbackTcpPorts final : ConnectionPorts {
    olvotest::VirtualTime vt;
    // Takes a pointer to vt, so vt has to be declared above it.
    SystemConnectionPorts real{&vt};
    // Maps the made-up addresses to loopback ports. An address that is not listed would give port
    // 0, so a test has to enter each one it resolves to.
    QHash<QString, quint16> portOf;
    DnsProbe dns;
    QStringList tries;
    QStringList handshakes;
    const QDateTime utc{QDate(2026, 3, 1), QTime(12, 0), Qt::UTC};

    QCoro::Task<HttpProbe> httpGet(QUrl, int, QMap<QString, QString>, bool) override
    {
        co_return HttpProbe{204, utc, K::none};
    }
    QCoro::Task<DnsProbe> resolve(QString, int) override { co_return dns; }
    QCoro::Task<ProbeOutcome> tcpConnect(QString a, int, int t) override
    {
        // Each attempt may wait a minute, far past the step's guard: only
        // one that ends on the refusal itself is counted here.
        auto attempt = real.tcpConnect(QStringLiteral("127.0.0.1"), portOf.value(a), 60'000);
        const ProbeOutcome o = co_await attempt;
        // Records the time the runner granted, not the minute used above, so a test can see what
        // an earlier attempt left over.
        tries << QStringLiteral("%1 %2 %3").arg(a, errorKindName(o.kind)).arg(t);
        co_return o;
    }
    QCoro::Task<ProbeOutcome> tlsHandshake(QString, QString a, int, int) override
    {
        // Only the address is kept: it shows which of the tcp attempts the runner went on with.
        handshakes << a;
        co_return ProbeOutcome{true, K::none};
    }
    // Virtual time stands still, so the step's budget does not shrink between attempts.
    qint64 nowMs() const override { return vt.now(); }
    QDateTime nowUtc() const override { return utc; }
};

} // namespace

TEST(ConnectionCheckRunner, ARefusingAddressEndsItsAttemptAndTheNextOneIsTried)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    auto ports = std::make_shared<LoopbackTcpPorts>();
    ports->dns = DnsProbe{{{4, QStringLiteral("10.0.0.1")}, {4, QStringLiteral("10.0.0.2")}}, K::none};
    // The first address leads to a port where nobody listens, the second to the open server, so
    // the step can pass only by moving on.
    ports->portOf = {{QStringLiteral("10.0.0.1"), closedPort()}, {QStringLiteral("10.0.0.2"), listening.serverPort()}};
    ConnectionCheck check(targets(), ports);
    check.setLogSink([](const QString&) {});
    check.setBadRunSink([](int) {});
    // Empty if the refusal went unnoticed: the first attempt would then wait for its minute on a
    // clock that stands still.
    const std::optional<ConnectionReport> report = withTimeStill(check.run());
    ASSERT_TRUE(report);
    // The refusal took none of the step's 6 s: the second address had them all.
    EXPECT_EQ(ports->tries, (QStringList{"10.0.0.1 refused 6000", "10.0.0.2 none 6000"}));
    EXPECT_EQ(report->results[S::tcp4].state, St::pass);
    // The refused address is not used again; the handshake goes straight to the one that
    // connected.
    EXPECT_EQ(ports->handshakes, QStringList{"10.0.0.2"});
    EXPECT_EQ(report->verdict, V::allOk);
}

TEST(SystemConnectionPorts, ErrorClassification)
{
    // The same meaning has different numbers on different systems, and one table takes them all:
    // 111, 61 and 10061 each give refused. A number outside the groups, such as 5, falls to other.
    struct Case {
        int code;
        K kind;
    } errnos[] = {{101, K::unreachable}, {113, K::unreachable}, {65, K::unreachable}, {10051, K::unreachable},
                  {111, K::refused},     {61, K::refused},      {10061, K::refused},   {110, K::timeout},
                  {60, K::timeout},      {10060, K::timeout},   {5, K::other}};
    for (const Case& c : errnos)
        EXPECT_EQ(SystemConnectionPorts::classifyErrno(c.code), c.kind) << c.code;
    // Matched by part of the text, since the message goes on after the phrase. Text with no known
    // phrase becomes other.
    EXPECT_EQ(SystemConnectionPorts::classifyMessage(QStringLiteral("Failed host lookup: x")), K::dns);
    EXPECT_EQ(SystemConnectionPorts::classifyMessage(QStringLiteral("Connection timed out")), K::timeout);
    EXPECT_EQ(SystemConnectionPorts::classifyMessage(QStringLiteral("Network is unreachable")), K::unreachable);
    EXPECT_EQ(SystemConnectionPorts::classifyMessage(QStringLiteral("Connection refused")), K::refused);
    EXPECT_EQ(SystemConnectionPorts::classifyMessage(QStringLiteral("odd")), K::other);
}

// ---------------------------------------------------------------- TLS on loopback

namespace {

// The certificates are made once for the suite and shared by its tests through static members,
// while each test starts its own servers.
class LoopbackTls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new olvotest::TempDir;
        QString why;
        certs = new std::optional<TestCertificates>(TestCertificates::make(dir->path(), &why));
        // The reason is kept so that SetUp can print it in each test; a failure here does not end
        // the suite by itself.
        if (!*certs)
            failure = why;
    }
    static void TearDownTestSuite()
    {
        // The certificates were made in the directory, so they go before it does.
        delete certs;
        delete dir;
    }
    // A fatal failure in SetUp keeps the test body from running, so c() is dereferenced only when
    // the certificates exist.
    void SetUp() override { ASSERT_TRUE(certs && *certs) << failure.toStdString(); }
    static const TestCertificates& c() { return **certs; }

    // A backend over TLS with `server`'s certificate: the functions base
    // answers 404 (an api answer below 500) with a Date.
    static std::unique_ptr<FixtureServer> backend(const TestCertificates::Server& server)
    {
        auto s = std::make_unique<FixtureServer>();
        s->useTls(server.chain, server.key);
        // The prefix covers each path, so the handshake, api and any-certificate tests can share
        // this one handler. The Date is worked out per request and does not age with the server.
        s->routePrefix(QStringLiteral("/"), [](const FixtureRequest&) {
            return FixtureResponse::json("{\"error\":\"no route\"}", 404).withHeader("Date", httpDate(0));
        });
        EXPECT_TRUE(s->startInThread());
        return s;
    }
    static QByteArray httpDate(qint64 offsetSec)
    {
        // The C locale keeps day and month names English on any machine, and the quotes make GMT
        // literal text. A negative offset gives a server that lags, which makes the local clock
        // look ahead.
        return QLocale::c()
            .toString(QDateTime::currentDateTimeUtc().addSecs(offsetSec), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
            .toLatin1();
    }

    static inline olvotest::TempDir* dir = nullptr;
    static inline std::optional<TestCertificates>* certs = nullptr;
    static inline QString failure;
};

} // namespace

TEST_F(LoopbackTls, HandshakeAndHttpsJudgeTheCertificate)
{
    struct Case {
        const char* what;
        const TestCertificates::Server* server;
        bool trustCa;
        bool ok;
        K kind;
    };
    // The first two rows share a certificate and differ only in trust. The last two trust the
    // authority and differ only in the certificate, so each kind has one cause.
    const Case cases[] = {
        {"signed by the trusted test authority for localhost", &c().localhost, true, true, K::none},
        {"the same, the authority not trusted", &c().localhost, false, false, K::certificate},
        {"self-signed, no authority vouches for it", &c().selfSigned, true, false, K::certificate},
        {"signed for another name", &c().wrongName, true, false, K::hostname},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // A new server per case, so the request counts below start from zero.
        const std::unique_ptr<FixtureServer> server = backend(*t.server);
        SystemConnectionPorts ports;
        if (t.trustCa)
            ports.addCaCertificates({c().ca});
        // Connects to the IP address but checks the certificate against localhost, the name that
        // the wrongName row fails on.
        const ProbeOutcome hs = run(ports.tlsHandshake(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), server->port(), 5000));
        EXPECT_EQ(hs.ok, t.ok);
        EXPECT_EQ(hs.kind, t.kind);
        const HttpProbe get = run(ports.httpGet(QUrl(server->baseUrlAs(QStringLiteral("localhost")) + QStringLiteral("/functions/v1")),
                                                5000, {{QStringLiteral("apikey"), QStringLiteral("k")}}));
        EXPECT_EQ(get.kind, t.kind);
        EXPECT_EQ(get.status.has_value(), t.ok);
        if (t.ok) {
            // A 404 is still an answer: the kind stays none and the status is reported.
            EXPECT_EQ(get.status, 404);
            EXPECT_TRUE(get.date);
            // The handshake probe sends no request, so the one counted is the GET.
            ASSERT_EQ(server->requestCount(), 1);
            EXPECT_EQ(server->requests().first().header("apikey"), QByteArray("k"));
        } else {
            EXPECT_EQ(server->requestCount(), 0) << "nothing is sent to a server that failed the check";
        }
    }
}

TEST_F(LoopbackTls, TheAnyCertificateProbeReadsTheDateAndSendsNoHeader)
{
    // The authority is not added to the ports, so only the last argument of httpGet lets this
    // certificate through.
    const std::unique_ptr<FixtureServer> server = backend(c().selfSigned);
    SystemConnectionPorts ports;
    const HttpProbe p = run(ports.httpGet(QUrl(server->baseUrlAs(QStringLiteral("localhost")) + QStringLiteral("/generate_204")),
                                          5000, {{QStringLiteral("apikey"), QStringLiteral("secret")}}, true));
    EXPECT_EQ(p.kind, K::none);
    EXPECT_EQ(p.status, 404);
    EXPECT_TRUE(p.date);
    ASSERT_EQ(server->requestCount(), 1);
    // A header was passed in, yet none arrived: a peer whose certificate was not checked must not
    // get the key.
    EXPECT_TRUE(server->requests().first().header("apikey").isEmpty());
}

TEST_F(LoopbackTls, WholeChecksAgainstTheRealPorts)
{
    struct Case {
        const char* what;
        const TestCertificates::Server* server;
        qint64 dateOffsetSec; // of the connectivity endpoint's Date
        V verdict;
        St tls, api;
        K tlsKind;
        std::optional<int> skewMin;
    };
    // In the last row the server's Date lags by 600 seconds, so the local clock seems 10 minutes
    // ahead. The certificate fails as well, and together they make the clock the verdict.
    const Case cases[] = {
        {"every target up", &c().localhost, 0, V::allOk, St::pass, St::pass, K::none, 0},
        {"a backend certificate for another name", &c().wrongName, 0, V::tlsProblem, St::fail, St::fail, K::hostname, 0},
        {"an untrusted certificate and a clock 10 min ahead", &c().selfSigned, -600, V::clockWrong, St::fail, St::fail,
         K::certificate, 10},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        const std::unique_ptr<FixtureServer> tls = backend(*t.server);
        // The connectivity server runs without TLS, so a bad backend certificate leaves the
        // internet step and the Date untouched.
        FixtureServer web;
        // Copied by value into the handler, which runs on the server's thread.
        const qint64 offset = t.dateOffsetSec;
        web.route(QStringLiteral("/generate_204"),
                  [offset](const FixtureRequest&) { return FixtureResponse::code(204).withHeader("Date", httpDate(offset)); });
        ASSERT_TRUE(web.startInThread());
        ConnectionTargets targets;
        targets.connectivity = web.url(QStringLiteral("/generate_204"));
        targets.functionsBase = QUrl(tls->baseUrlAs(QStringLiteral("localhost")) + QStringLiteral("/functions/v1"));
        targets.appKey = QStringLiteral("k");
        targets.publicIpv4 = QStringLiteral("127.0.0.1");
        // The reachability probe by IP address is pointed at the connectivity server, so it stays
        // on loopback too.
        targets.publicPort = web.port();
        auto ports = std::make_shared<SystemConnectionPorts>();
        // The authority is trusted in all rows, so the self-signed certificate fails because that
        // authority did not sign it.
        ports->addCaCertificates({c().ca});
        ConnectionCheck check(targets, ports);
        check.setLogSink([](const QString&) {});
        check.setBadRunSink([](int) {});
        const ConnectionReport report = run(check.run());
        EXPECT_EQ(report.verdict, t.verdict) << report.code.toStdString();
        EXPECT_EQ(report.results[S::internet].state, St::pass);
        // A bad certificate does not touch tcp: the connection comes up first, and the failure
        // belongs to the tls step.
        EXPECT_EQ(report.results[S::tcp4].state, St::pass);
        EXPECT_EQ(report.results[S::tls].state, t.tls);
        EXPECT_EQ(report.results[S::tls].kind, t.tlsKind);
        EXPECT_EQ(report.results[S::api].state, t.api);
        // The api request meets the same certificate as the handshake, so both report the same
        // kind.
        EXPECT_EQ(report.results[S::api].kind, t.tlsKind);
        EXPECT_EQ(report.results[S::clock].state, t.skewMin == 0 ? St::pass : St::fail);
        // A missing skew turns into -1 and then 1, which equals neither 0 nor 10, so it fails the
        // check instead of passing as zero.
        EXPECT_EQ(std::abs(report.results[S::clock].skewMin.value_or(-1)), *t.skewMin);
    }
}

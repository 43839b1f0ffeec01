/*
 * Finds out why the backend cannot be reached by probing the network layer by layer, then
 * condenses the results into one verdict and short texts. run() awaits the steps one after
 * another; each goes through step(), which times it, stores it in the shared results and reports
 * progress. Later steps build on earlier ones: resolved addresses go to the TCP probes, and an
 * address that accepted a connection goes to the TLS probe. ConnectionRules only reads the
 * results, while SystemConnectionPorts does the actual network work.
 */
#include "services/connection_check.h"

#include "core/build_settings.h"
#include "services/crash/crash_reporter.h"
#include "utils/bounded_wait.h"
#include "utils/player_timers.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

// ---------------------------------------------------------------- names

QString checkStepName(CheckStep s)
{
    // Indexed by the enum's numeric value, so a step added or moved in CheckStep needs the same
    // change here. The three tables below follow the same rule.
    static const char* const names[] = {"internet", "clock", "dns", "tcp4", "tcp6", "tls", "api"};
    return QString::fromLatin1(names[int(s)]);
}

QString checkStateName(CheckState s)
{
    static const char* const names[] = {"pending", "running", "pass", "fail", "skipped"};
    return QString::fromLatin1(names[int(s)]);
}

QString errorKindName(ErrorKind k)
{
    static const char* const names[] = {"none", "timeout", "unreachable", "refused", "dns", "certificate", "hostname", "handshake", "other"};
    return QString::fromLatin1(names[int(k)]);
}

QString errorKindCode(ErrorKind k)
{
    static const char* const codes[] = {"ok", "to", "nr", "rf", "dn", "ce", "hn", "hs", "er"};
    return QString::fromLatin1(codes[int(k)]);
}

QString StepResult::text() const
{
    return QStringLiteral("StepResult(%1 %2 %3ms %4)").arg(checkStepName(step), checkStateName(state)).arg(ms).arg(errorKindName(kind));
}

int DnsProbe::v4() const
{
    return int(std::count_if(addresses.begin(), addresses.end(), [](const ProbeAddress& a) { return a.family == 4; }));
}

int DnsProbe::v6() const
{
    return int(std::count_if(addresses.begin(), addresses.end(), [](const ProbeAddress& a) { return a.family == 6; }));
}

// ---------------------------------------------------------------- rules

namespace ConnectionRules {

namespace {
// A step that is absent, pending, running or skipped counts neither as passed nor as failed, so
// !passed() says less than failed(); decide() relies on that difference.
bool passed(const CheckResults& r, CheckStep s) { return r.contains(s) && r[s].state == CheckState::pass; }
bool failed(const CheckResults& r, CheckStep s) { return r.contains(s) && r[s].state == CheckState::fail; }
bool tlsKind(ErrorKind k) { return k == ErrorKind::certificate || k == ErrorKind::hostname || k == ErrorKind::handshake; }

QString stateCode(const CheckResults& r, CheckStep s)
{
    if (!r.contains(s))
        return QStringLiteral("-");
    switch (r[s].state) {
    case CheckState::pass: return QStringLiteral("ok");
    case CheckState::fail: return errorKindCode(r[s].kind);
    default: return QStringLiteral("-");
    }
}
} // namespace

// The first match wins, so the order of the tests is part of the rule. A passing API step settles
// everything: a broken IPv6 path or a skewed clock is then not reported, since the backend
// answered.
ConnectionVerdict decide(const CheckResults& r)
{
    using S = CheckStep;
    if (passed(r, S::api))
        return ConnectionVerdict::allOk;
    // A TLS failure at the internet step is kept apart from a lost connection. With the clock 90
    // minutes off and the kind certificate, the verdict is clockWrong; with a right clock, the
    // tests go on to the later steps.
    const bool internetTls = failed(r, S::internet) && tlsKind(r[S::internet].kind);
    if (failed(r, S::clock) && (failed(r, S::tls) || failed(r, S::api) || internetTls))
        return ConnectionVerdict::clockWrong;
    if (failed(r, S::internet) && !internetTls && !passed(r, S::dns)) {
        const StepResult& i = r[S::internet];
        // A failed lookup while the literal address still accepts a connection means that only
        // names are broken, hence dnsFails. Any other kind, or an unreachable address, gives
        // noInternet.
        return i.kind == ErrorKind::dns && i.ipReachable.value_or(false) ? ConnectionVerdict::dnsFails : ConnectionVerdict::noInternet;
    }
    if (failed(r, S::dns))
        return ConnectionVerdict::dnsFails;
    const int v6 = r.contains(S::dns) ? r[S::dns].v6Count.value_or(0) : 0;
    // Needs a working IPv4 path beside the failed IPv6 one; when both fail, the next test gives
    // tcpBlocked instead.
    if (v6 > 0 && failed(r, S::tcp6) && passed(r, S::tcp4))
        return ConnectionVerdict::ipv6Broken;
    if ((failed(r, S::tcp4) || failed(r, S::tcp6)) && !passed(r, S::tcp4) && !passed(r, S::tcp6))
        return ConnectionVerdict::tcpBlocked;
    if (failed(r, S::tls))
        return ConnectionVerdict::tlsProblem;
    if (failed(r, S::api) && r[S::api].httpStatus.value_or(0) >= 500)
        return ConnectionVerdict::serverError;
    // Blames the server only when the earlier layers are known to work and no status came back.
    // The clock merely must not have failed, as it may have been skipped for want of a date.
    if (failed(r, S::api) && !r[S::api].httpStatus && passed(r, S::internet) && !failed(r, S::clock) && passed(r, S::dns) &&
        (passed(r, S::tcp4) || passed(r, S::tcp6)) && passed(r, S::tls)) {
        const ErrorKind k = r[S::api].kind;
        if (k == ErrorKind::timeout || k == ErrorKind::unreachable || k == ErrorKind::refused || k == ErrorKind::other)
            return ConnectionVerdict::serverSilent;
    }
    return ConnectionVerdict::unknown;
}

// A run with two IPv4 addresses, one IPv6 address and an unreachable IPv6 path reads "N:204 C:ok
// D:2/1 4:ok 6:nr T:ok H:200", followed by the verdict's number.
QString reportCode(const CheckResults& r)
{
    using S = CheckStep;
    QString n;
    if (r.contains(S::internet) && r[S::internet].httpStatus)
        n = QString::number(*r[S::internet].httpStatus);
    else {
        n = stateCode(r, S::internet);
        // The plus marks a reachable literal address: "dn+" means that the lookup failed although
        // the network carries traffic.
        if (r.contains(S::internet) && r[S::internet].ipReachable.value_or(false))
            n += QLatin1Char('+');
    }
    QString c;
    if (failed(r, S::clock) && r[S::clock].skewMin) {
        const int m = *r[S::clock].skewMin;
        c = m >= 1 ? QStringLiteral("+") + QString::number(m) : QString::number(m);
    } else {
        c = stateCode(r, S::clock);
    }
    const QString d = passed(r, S::dns) ? QStringLiteral("%1/%2").arg(r[S::dns].v4Count.value_or(0)).arg(r[S::dns].v6Count.value_or(0))
                                        : stateCode(r, S::dns);
    const QString h = r.contains(S::api) && r[S::api].httpStatus ? QString::number(*r[S::api].httpStatus) : stateCode(r, S::api);
    return QStringLiteral("N:%1 C:%2 D:%3 4:%4 6:%5 T:%6 H:%7 V:%8")
        .arg(n, c, d, stateCode(r, S::tcp4), stateCode(r, S::tcp6), stateCode(r, S::tls), h)
        .arg(int(decide(r)));
}

} // namespace ConnectionRules

// ---------------------------------------------------------------- targets

ConnectionTargets ConnectionTargets::fromBuildSettings()
{
    const BuildSettings& s = BuildSettings::instance();
    ConnectionTargets t;
    t.connectivity = QUrl(s.connectivityCheckUrl);
    QString base = s.backendBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    t.functionsBase = QUrl(base + QStringLiteral("/functions/v1"));
    t.appKey = s.backendAppKey;
    t.publicIpv4 = s.publicIpv4;
    t.publicPort = s.publicIpv4Port;
    return t;
}

// ---------------------------------------------------------------- runner

namespace {

// Awaits `task` for at most `limitMs`; the failure value on time-out or
// when the probe throws.
template <class T>
QCoro::Task<T> guarded(QCoro::Task<T> task, qint64 limitMs, std::function<T(ErrorKind)> failure)
{
    // The box owns both the probe and its result. The shared pointer keeps them alive while the
    // started work still refers to them, even when this coroutine has already given up waiting.
    struct Box {
        std::optional<T> value;
        std::optional<QCoro::Task<T>> task;
    };
    auto box = std::make_shared<Box>();
    box->task.emplace(std::move(task));
    bounded::Work work = [box]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes the box as a parameter: parameters are
        // copied into the coroutine's frame, while captures stay in the lambda object, which may
        // be gone when the coroutine resumes.
        return [](std::shared_ptr<Box> b) -> QCoro::Task<void> {
            QCoro::Task<T>& t = *b->task;
            T v = co_await t;
            b->value = std::move(v);
        }(box);
    };
    auto waited = bounded::wait(work, int(limitMs));
    const bool late = co_await waited;
    if (late)
        co_return failure(ErrorKind::timeout);
    if (!box->value)
        co_return failure(ErrorKind::other);
    co_return *box->value;
}

StepResult make(CheckStep s, CheckState st, ErrorKind k = ErrorKind::none)
{
    StepResult r;
    r.step = s;
    r.state = st;
    r.kind = k;
    return r;
}

// A failed step must not carry the kind none, which would print as "ok" in the report code.
ErrorKind orOther(ErrorKind k) { return k == ErrorKind::none ? ErrorKind::other : k; }

HttpProbe httpFail(ErrorKind k) { return HttpProbe{std::nullopt, std::nullopt, k}; }
DnsProbe dnsFail(ErrorKind k) { return DnsProbe{{}, k}; }
ProbeOutcome outcomeFail(ErrorKind k) { return ProbeOutcome{false, k}; }

} // namespace

ConnectionCheck::ConnectionCheck(ConnectionTargets targets, std::shared_ptr<ConnectionPorts> ports)
    : _targets(std::move(targets)), _ports(ports ? std::move(ports) : std::make_shared<SystemConnectionPorts>())
{
    for (int i = 0; i < kCheckStepCount; ++i)
        _results.insert(CheckStep(i), make(CheckStep(i), CheckState::pending));
}

// Caps a step by what is left of the run's budget, with kMinStepMs as the floor for that
// remainder, so late steps still get a try and a run can outlast kBudgetMs. With 2000 ms left, a
// 5000 ms step gets 2000, provided the floor is lower.
qint64 ConnectionCheck::timeoutFor(qint64 defaultMs) const
{
    const qint64 remaining = kBudgetMs - (_ports->nowMs() - _t0);
    return std::min(defaultMs, std::max(remaining, kMinStepMs));
}

// The callback gets a copy, so what it does leaves the check's own map alone. After a cancel the
// result is still stored, only no longer announced.
void ConnectionCheck::put(const StepResult& r)
{
    _results.insert(r.step, r);
    if (_onProgress && !_cancelled) {
        const CheckResults copy = _results;
        _onProgress(copy);
    }
}

StepResult ConnectionCheck::clockFrom(const QDateTime& server, qint64 ms) const
{
    StepResult r = make(CheckStep::clock, CheckState::pass);
    // A positive skew means that the local clock is ahead. Division cuts toward zero, so the limit
    // is tested on milliseconds: 330,000 ms shows as 5 minutes and fails, while 300,000 ms also
    // shows as 5 and passes.
    const qint64 diffMs = server.msecsTo(_ports->nowUtc());
    r.skewMin = int(diffMs / 60000);
    r.state = std::abs(diffMs) <= 300'000 ? CheckState::pass : CheckState::fail;
    r.ms = ms;
    return r;
}

// Takes one step from running to its final state. An exception becomes a failed step instead of
// ending the whole run, and the step and time fields are set here, so the bodies need not measure
// anything.
QCoro::Task<StepResult> ConnectionCheck::step(CheckStep s, std::function<QCoro::Task<StepResult>()> body)
{
    put(make(s, CheckState::running));
    const qint64 t = _ports->nowMs();
    StepResult r;
    try {
        auto b = body();
        r = co_await b;
    } catch (...) {
        r = make(s, CheckState::fail, ErrorKind::other);
    }
    r.step = s;
    r.ms = r.state == CheckState::skipped ? 0 : std::max<qint64>(_ports->nowMs() - t, 0);
    put(r);
    co_return r;
}

QCoro::Task<StepResult> ConnectionCheck::internet()
{
    const qint64 to = timeoutFor(5000);
    // The guard waits a little longer than the probe's own time-out, so a probe that notices the
    // time-out itself can still return its own result first.
    auto get = guarded<HttpProbe>(_ports->httpGet(_targets.connectivity, int(to)), to + kGuardExtraMs, httpFail);
    const HttpProbe p = co_await get;
    // Any HTTP status passes, even a redirect or an error page: the step asks only whether an
    // answer came back.
    if (p.status && p.kind == ErrorKind::none) {
        StepResult r = make(CheckStep::internet, CheckState::pass);
        r.httpStatus = p.status;
        r.serverDate = p.date;
        co_return r;
    }
    StepResult r = make(CheckStep::internet, CheckState::fail, orOther(p.kind));
    // Only a lookup failure leads to this second probe, a plain connection to a literal address
    // that needs no lookup. Its outcome lets decide() tell broken DNS from no network at all.
    if (r.kind == ErrorKind::dns) {
        const qint64 ipTo = timeoutFor(3000);
        auto tcp = guarded<ProbeOutcome>(_ports->tcpConnect(_targets.publicIpv4, _targets.publicPort, int(ipTo)),
                                         ipTo + kGuardExtraMs, outcomeFail);
        const ProbeOutcome o = co_await tcp;
        r.ipReachable = o.ok;
    }
    co_return r;
}

QCoro::Task<StepResult> ConnectionCheck::clock(StepResult in)
{
    // The internet step's Date header is used when there is one. Failing that, a second request is
    // made only after a TLS failure. Without a date the step is skipped, and run() may fill it in
    // from the API response.
    std::optional<QDateTime> date = in.serverDate;
    if (!date && in.state == CheckState::fail &&
        (in.kind == ErrorKind::certificate || in.kind == ErrorKind::hostname || in.kind == ErrorKind::handshake)) {
        // Certificates look invalid to a clock far off: this probe checks
        // none, carries no header and reads only the Date.
        const qint64 to = timeoutFor(3000);
        auto get = guarded<HttpProbe>(_ports->httpGet(_targets.connectivity, int(to), {}, true), to + kGuardExtraMs, httpFail);
        const HttpProbe p = co_await get;
        date = p.date;
    }
    if (!date)
        co_return make(CheckStep::clock, CheckState::skipped);
    co_return clockFrom(*date, 0);
}

QCoro::Task<StepResult> ConnectionCheck::dns()
{
    const qint64 to = timeoutFor(4000);
    auto res = guarded<DnsProbe>(_ports->resolve(_targets.functionsBase.host(), int(to)), to + kGuardExtraMs, dnsFail);
    const DnsProbe p = co_await res;
    _resolved = p.addresses;
    // One address of either family is enough to pass. An empty answer without an error counts as a
    // DNS failure, and its zero counts are stored so that the summary shows 0 rather than -1, its
    // mark for a missing count.
    if (!p.addresses.isEmpty()) {
        StepResult r = make(CheckStep::dns, CheckState::pass);
        r.v4Count = p.v4();
        r.v6Count = p.v6();
        co_return r;
    }
    StepResult r = make(CheckStep::dns, CheckState::fail, p.kind == ErrorKind::none ? ErrorKind::dns : p.kind);
    r.v4Count = 0;
    r.v6Count = 0;
    co_return r;
}

QCoro::Task<StepResult> ConnectionCheck::tcp(CheckStep s, QList<ProbeAddress> addresses)
{
    if (addresses.isEmpty())
        co_return make(s, CheckState::skipped);
    // Up to three addresses share this one limit. A refusal after 40 ms leaves 5960 of 6000 ms for
    // the next address, while an address that never answers may use up everything, and the step
    // then ends as a time-out.
    const qint64 total = timeoutFor(6000);
    const qint64 start = _ports->nowMs();
    ErrorKind last = ErrorKind::other;
    const int port = _targets.functionsBase.port(443);
    for (int i = 0; i < std::min<qsizetype>(3, addresses.size()); ++i) {
        if (_cancelled)
            break;
        const qint64 left = total - (_ports->nowMs() - start);
        if (left < 300)
            break;
        auto attempt = guarded<ProbeOutcome>(_ports->tcpConnect(addresses[i].address, port, int(left)), left, outcomeFail);
        const ProbeOutcome o = co_await attempt;
        if (o.ok) {
            (s == CheckStep::tcp4 ? _tcp4Address : _tcp6Address) = addresses[i].address;
            co_return make(s, CheckState::pass);
        }
        last = orOther(o.kind);
    }
    co_return make(s, CheckState::fail, last);
}

QCoro::Task<StepResult> ConnectionCheck::tls(std::optional<QString> target)
{
    if (!target)
        co_return make(CheckStep::tls, CheckState::skipped);
    const qint64 to = timeoutFor(5000);
    // Connects to the address that the TCP step found working, but passes the host name too, since
    // the certificate is checked against the name.
    auto hs = guarded<ProbeOutcome>(_ports->tlsHandshake(_targets.functionsBase.host(), *target, _targets.functionsBase.port(443), int(to)),
                                    to + kGuardExtraMs, outcomeFail);
    const ProbeOutcome o = co_await hs;
    if (o.ok)
        co_return make(CheckStep::tls, CheckState::pass);
    co_return make(CheckStep::tls, CheckState::fail, orOther(o.kind));
}

QCoro::Task<StepResult> ConnectionCheck::api(bool dnsPassed)
{
    if (!dnsPassed)
        co_return make(CheckStep::api, CheckState::skipped);
    const qint64 to = timeoutFor(6000);
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("apikey"), _targets.appKey);
    auto get = guarded<HttpProbe>(_ports->httpGet(_targets.functionsBase, int(to), headers), to + kGuardExtraMs, httpFail);
    const HttpProbe p = co_await get;
    if (!p.status || p.kind != ErrorKind::none)
        co_return make(CheckStep::api, CheckState::fail, orOther(p.kind));
    // Anything under 500 shows that the backend answers, so 401 or 404 passes. 503 fails with the
    // kind other but keeps its status, by which decide() tells serverError from serverSilent.
    StepResult r = make(CheckStep::api, *p.status < 500 ? CheckState::pass : CheckState::fail,
                        *p.status < 500 ? ErrorKind::none : ErrorKind::other);
    r.httpStatus = p.status;
    r.serverDate = p.date;
    co_return r;
}

QCoro::Task<ConnectionReport> ConnectionCheck::run(Progress onProgress)
{
    _onProgress = std::move(onProgress);
    // Must be set before the first step, because timeoutFor() counts the budget from here.
    _t0 = _ports->nowMs();
    for (int i = 0; i < kCheckStepCount; ++i)
        _results.insert(CheckStep(i), make(CheckStep(i), CheckState::pending));
    _resolved.clear();
    _tcp4Address.reset();
    _tcp6Address.reset();

    // Each step waits for the one before. Cancelling is looked at between steps, and in tcp() also
    // between addresses: steps not yet begun stay pending, and a report is still built from what
    // is there.
    auto i = step(CheckStep::internet, [this] { return internet(); });
    const StepResult internetResult = co_await i;
    StepResult clockResult = _results[CheckStep::clock];
    if (!_cancelled) {
        auto c = step(CheckStep::clock, [this, internetResult] { return clock(internetResult); });
        clockResult = co_await c;
    }
    std::optional<StepResult> dnsResult;
    if (!_cancelled) {
        auto d = step(CheckStep::dns, [this] { return dns(); });
        dnsResult = co_await d;
    }
    const bool dnsPassed = dnsResult && dnsResult->state == CheckState::pass;
    // Both lists stay empty when DNS failed, which makes the two TCP steps come out as skipped.
    QList<ProbeAddress> a4, a6;
    if (dnsPassed)
        for (const ProbeAddress& a : _resolved)
            (a.family == 4 ? a4 : a6).append(a);
    std::optional<StepResult> tcp4, tcp6;
    if (!_cancelled) {
        auto t = step(CheckStep::tcp4, [this, a4] { return tcp(CheckStep::tcp4, a4); });
        tcp4 = co_await t;
    }
    if (!_cancelled) {
        auto t = step(CheckStep::tcp6, [this, a6] { return tcp(CheckStep::tcp6, a6); });
        tcp6 = co_await t;
    }
    if (!_cancelled) {
        // IPv4 is preferred when both families connected. With neither, the target stays empty and
        // the TLS step is skipped.
        std::optional<QString> target;
        if (tcp4 && tcp4->state == CheckState::pass)
            target = _tcp4Address;
        else if (tcp6 && tcp6->state == CheckState::pass)
            target = _tcp6Address;
        auto t = step(CheckStep::tls, [this, target] { return tls(target); });
        co_await t;
    }
    std::optional<StepResult> apiResult;
    if (!_cancelled) {
        auto a = step(CheckStep::api, [this, dnsPassed] { return api(dnsPassed); });
        apiResult = co_await a;
    }
    // Last chance to judge the clock: when no earlier date was found, the API response's date is
    // used, even from a 5xx answer. It replaces the skipped entry, so it must come before the
    // results are copied for the report.
    if (!_cancelled && clockResult.state == CheckState::skipped && apiResult && apiResult->serverDate)
        put(clockFrom(*apiResult->serverDate, clockResult.ms));
    const CheckResults copy = _results;
    ConnectionReport report(copy, _ports->nowMs() - _t0);
    log(report);
    co_return report;
}

QString ConnectionCheck::summary(const ConnectionReport& report)
{
    QJsonObject o;
    o.insert(QStringLiteral("v"), int(report.verdict));
    o.insert(QStringLiteral("ms"), double(report.ms));
    for (int i = 0; i < kCheckStepCount; ++i) {
        const StepResult& r = report.results.value(CheckStep(i));
        // State and kind share one number, tens for the state and units for the kind, which works
        // because the nine kinds are numbered below ten. Numbered as in the name tables above,
        // fail with refused gives 3 * 10 + 3 = 33 and a pass gives 20.
        o.insert(QStringLiteral("s%1").arg(i), int(r.state) * 10 + int(r.kind));
    }
    const StepResult dns = report.results.value(CheckStep::dns);
    o.insert(QStringLiteral("d4"), dns.v4Count.value_or(-1));
    o.insert(QStringLiteral("d6"), dns.v6Count.value_or(-1));
    o.insert(QStringLiteral("n"), report.results.value(CheckStep::internet).httpStatus.value_or(-1));
    o.insert(QStringLiteral("h"), report.results.value(CheckStep::api).httpStatus.value_or(-1));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void ConnectionCheck::log(const ConnectionReport& report)
{
    const QString line = summary(report);
    if (_logSink)
        _logSink(line);
    else
        qDebug().noquote() << "[ConnCheck]" << line << report.code;
    // Each run leaves a log line, but only a verdict other than allOk is passed on as a problem,
    // to _badRun when it is set and otherwise to the crash reporter.
    if (report.verdict == ConnectionVerdict::allOk)
        return;
    if (_badRun)
        _badRun(int(report.verdict));
    else
        CrashReporter::instance().nonFatal(QStringLiteral("connection_check_bad"), {{QStringLiteral("v"), double(report.verdict)}});
}

// ---------------------------------------------------------------- system ports

struct SystemConnectionPorts::Impl {
    // Counts from construction, so only differences between two nowMs() values mean anything.
    // Setting the wall clock, the very thing being tested, does not disturb the timings.
    QElapsedTimer clock;
    QList<QSslCertificate> extraCas;
    PlayerTimers* timers = nullptr;
};

SystemConnectionPorts::SystemConnectionPorts(PlayerTimers* timers) : _d(std::make_shared<Impl>())
{
    _d->clock.start();
    _d->timers = timers ? timers : &PlayerTimers::real();
}

namespace {

// How a wait on a socket ended.
enum class SocketWait { reached, failed, timedOut };

// Waits until `socket` emits `reached`, reports an error or has no
// connection, or `timeoutMs` passes on `timers`, whichever comes first: a
// refused or reset connection and a failed handshake end the wait at once,
// not at its time-out. The waiter is woken by a posted call, never inside
// the socket's own signal.
template <typename Socket, typename Signal>
QCoro::Task<SocketWait> waitOnSocket(Socket& socket, Signal reached, PlayerTimers& timers, int timeoutMs)
{
    // The socket must already be connecting when the wait starts, because the unconnected state
    // counts as a failure below. Latch and outcome are shared with the callbacks, so a call still
    // queued holds what it uses.
    auto latch = std::make_shared<bounded::Latch>();
    auto outcome = std::make_shared<std::optional<SocketWait>>();
    Socket* s = &socket;
    // The first event wins: a time-out that follows an error leaves failed in place. The outcome
    // is written before the latch fires, so the woken waiter finds a value.
    const auto settle = [latch, outcome, s](SocketWait w) {
        if (*outcome)
            return;
        *outcome = w;
        QMetaObject::invokeMethod(s, [latch] { latch->fire(); }, Qt::QueuedConnection);
    };
    QObject scope; // the connections end with the wait
    QObject::connect(s, reached, &scope, [settle] { settle(SocketWait::reached); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, &scope, [settle](QAbstractSocket::SocketError) { settle(SocketWait::failed); });
    const std::shared_ptr<PlayerTimer> limit = timers.start(timeoutMs, false, [settle] { settle(SocketWait::timedOut); });
    // A socket that already lost its connection (a reset that came in
    // before the wait began) signals nothing more.
    if (socket.state() == QAbstractSocket::UnconnectedState)
        settle(SocketWait::failed);
    bounded::LatchAwaiter woken{latch};
    co_await woken;
    limit->cancel();
    co_return **outcome;
}

} // namespace

qint64 SystemConnectionPorts::nowMs() const { return _d->clock.elapsed(); }

QDateTime SystemConnectionPorts::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

void SystemConnectionPorts::addCaCertificates(const QList<QSslCertificate>& cas) { _d->extraCas += cas; }

ErrorKind SystemConnectionPorts::classifyErrno(int code)
{
    switch (code) {
    case 101: case 113: case 51: case 65: case 10051: case 10065: return ErrorKind::unreachable;
    case 111: case 61: case 10061: return ErrorKind::refused;
    case 110: case 60: case 10060: return ErrorKind::timeout;
    default: return ErrorKind::other;
    }
}

// Looks for English phrases in the lower-cased text and takes the first that fits: "Connection
// refused" gives refused. Text without a known phrase gives other.
ErrorKind SystemConnectionPorts::classifyMessage(const QString& message)
{
    const QString m = message.toLower();
    if (m.contains(QLatin1String("failed host lookup")) || m.contains(QLatin1String("host not found")))
        return ErrorKind::dns;
    if (m.contains(QLatin1String("timed out")))
        return ErrorKind::timeout;
    if (m.contains(QLatin1String("unreachable")))
        return ErrorKind::unreachable;
    if (m.contains(QLatin1String("refused")))
        return ErrorKind::refused;
    return ErrorKind::other;
}

namespace {
ErrorKind tlsText(const QString& text, bool certificateByType)
{
    // The name test comes first, since a message about a wrong host name can mention the
    // certificate as well and would then count as a general certificate error. What fits neither
    // is a plain handshake failure.
    const QString t = text.toLower();
    if (t.contains(QLatin1String("hostname")) || t.contains(QLatin1String("host name")))
        return ErrorKind::hostname;
    if (certificateByType || t.contains(QLatin1String("certificate")) || t.contains(QLatin1String("cert_")) ||
        t.contains(QLatin1String("verify")))
        return ErrorKind::certificate;
    return ErrorKind::handshake;
}
} // namespace

ErrorKind SystemConnectionPorts::classifySslError(int sslError, const QString& message)
{
    const auto e = QSslError::SslError(sslError);
    if (e == QSslError::HostNameMismatch)
        return ErrorKind::hostname;
    const bool cert = e != QSslError::NoError && e != QSslError::UnspecifiedError;
    return tlsText(message, cert);
}

ErrorKind SystemConnectionPorts::classifySocketError(int socketError, const QString& message)
{
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::SocketTimeoutError: return ErrorKind::timeout;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return tlsText(message, false);
    case QAbstractSocket::ConnectionRefusedError: return ErrorKind::refused;
    case QAbstractSocket::HostNotFoundError: return ErrorKind::dns;
    case QAbstractSocket::NetworkError: {
        // This error covers several causes, so the message is searched for a more precise one:
        // "timed out" gives timeout, and without a known phrase the result is unreachable.
        const ErrorKind k = classifyMessage(message);
        return k == ErrorKind::other ? ErrorKind::unreachable : k;
    }
    default: return classifyMessage(message);
    }
}

ErrorKind SystemConnectionPorts::classifyNetworkReply(int replyError, const QString& message)
{
    switch (QNetworkReply::NetworkError(replyError)) {
    case QNetworkReply::TimeoutError:
    // abort() and an expired transfer time-out both finish a reply as cancelled, so for a reply
    // that gave no status this means that time ran out.
    case QNetworkReply::OperationCanceledError: return ErrorKind::timeout;
    case QNetworkReply::SslHandshakeFailedError: return tlsText(message, false);
    case QNetworkReply::ConnectionRefusedError: return ErrorKind::refused;
    case QNetworkReply::HostNotFoundError: return ErrorKind::dns;
    default: return classifyMessage(message);
    }
}

QCoro::Task<HttpProbe> SystemConnectionPorts::httpGet(QUrl address, int timeoutMs, QMap<QString, QString> headers,
                                                      bool acceptAnyCertificate)
{
    // One client per request: it goes, with its connections, at the end.
    auto nam = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest req(address);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(timeoutMs);
    if (!_d->extraCas.isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(conf.caCertificates() + _d->extraCas);
        req.setSslConfiguration(conf);
    }
    // With certificate checks off, the headers are left out even if the caller passes some, so the
    // app key does not travel to a server whose identity was not verified.
    if (!acceptAnyCertificate)
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    QElapsedTimer t;
    t.start();
    QNetworkReply* reply = nam->get(req);
    QPointer<QNetworkReply> guard(reply);
    QList<QSslError> sslErrors;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, acceptAnyCertificate, &sslErrors](const QList<QSslError>& errors) {
        sslErrors = errors;
        if (acceptAnyCertificate)
            reply->ignoreSslErrors();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [reply] { reply->abort(); });
    limit.start(timeoutMs);
    bool timedOut = false;
    // The abort above also finishes the reply with an error. This flag is tested before that
    // error, so the result is a time-out whatever the error would be classed as.
    QObject::connect(&limit, &QTimer::timeout, [&timedOut] { timedOut = true; });
    // The response head.
    while (guard && !timedOut && !reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Polls every 5 ms for the status, which is there once the response head has arrived; the
        // body need not be complete.
        auto pause = bounded::timerSleep(5);
        co_await pause;
    }
    HttpProbe out;
    if (guard && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray date = reply->rawHeader("date");
        if (!date.isEmpty()) {
            const QString text = QString::fromLatin1(date).trimmed();
            QDateTime d = QDateTime::fromString(text, Qt::RFC2822Date);
            if (!d.isValid()) {
                // The HTTP form: "Sun, 01 Mar 2026 12:00:00 GMT".
                d = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
                // The quoted 'GMT' is matched as mere text, so the parsed value counts as local
                // time until it is marked as UTC. On a machine at UTC+2 the date would otherwise
                // be two hours off, and the clock step would report a skew of 120 minutes.
                d.setTimeSpec(Qt::UTC);
            }
            if (d.isValid())
                out.date = d.toUTC();
        }
        // Drain the body for at most 1 s.
        limit.stop();
        QElapsedTimer drain;
        drain.start();
        while (guard && !reply->isFinished() && drain.elapsed() < 1000) {
            reply->readAll();
            auto pause = bounded::timerSleep(5);
            co_await pause;
        }
        if (guard)
            reply->abort();
        co_return out;
    }
    if (timedOut) {
        out.kind = ErrorKind::timeout;
    } else if (guard) {
        if (!sslErrors.isEmpty())
            out.kind = classifySslError(int(sslErrors.first().error()), sslErrors.first().errorString());
        else
            out.kind = classifyNetworkReply(int(reply->error()), reply->errorString());
        if (out.kind == ErrorKind::none)
            out.kind = ErrorKind::other;
    } else {
        out.kind = ErrorKind::other;
    }
    if (guard)
        reply->abort();
    co_return out;
}

QCoro::Task<DnsProbe> SystemConnectionPorts::resolve(QString host, int timeoutMs)
{
    struct State {
        bool done = false;
        QHostInfo info;
    };
    // The state is shared with the callback, and ctx ends the callback's use when this coroutine
    // finishes, so an answer that comes too late touches nothing here.
    auto st = std::make_shared<State>();
    QObject ctx;
    const int id = QHostInfo::lookupHost(host, &ctx, [st](const QHostInfo& info) {
        st->info = info;
        st->done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!st->done && t.elapsed() < timeoutMs) {
        auto pause = bounded::timerSleep(10);
        co_await pause;
    }
    DnsProbe out;
    if (!st->done) {
        QHostInfo::abortHostLookup(id);
        out.kind = ErrorKind::timeout;
        co_return out;
    }
    if (st->info.error() != QHostInfo::NoError) {
        out.kind = ErrorKind::dns;
        co_return out;
    }
    for (const QHostAddress& a : st->info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            out.addresses.append({4, a.toString()});
        else if (a.protocol() == QAbstractSocket::IPv6Protocol)
            out.addresses.append({6, a.toString()});
    }
    // A lookup can succeed and still give no address of either family; that counts as a DNS
    // failure too.
    out.kind = out.addresses.isEmpty() ? ErrorKind::dns : ErrorKind::none;
    co_return out;
}

QCoro::Task<ProbeOutcome> SystemConnectionPorts::tcpConnect(QString address, int port, int timeoutMs)
{
    // Accepts only a literal IP address, so no lookup can take place and distort the result; a
    // host name ends as other at once.
    QHostAddress a;
    if (!a.setAddress(address))
        co_return ProbeOutcome{false, ErrorKind::other};
    PlayerTimers& timers = *_d->timers;
    QTcpSocket socket;
    socket.connectToHost(a, quint16(port));
    auto connecting = waitOnSocket(socket, &QAbstractSocket::connected, timers, timeoutMs);
    const SocketWait w = co_await connecting;
    if (w == SocketWait::reached) {
        socket.abort();
        co_return ProbeOutcome{true, ErrorKind::none};
    }
    // The time-out is tested first, because the timer ends the wait without the socket having an
    // error of its own.
    const ErrorKind k =
        w == SocketWait::timedOut ? ErrorKind::timeout : classifySocketError(int(socket.error()), socket.errorString());
    socket.abort();
    co_return ProbeOutcome{false, k == ErrorKind::none ? ErrorKind::other : k};
}

QCoro::Task<ProbeOutcome> SystemConnectionPorts::tlsHandshake(QString host, QString address, int port, int timeoutMs)
{
    QHostAddress a;
    if (!a.setAddress(address))
        co_return ProbeOutcome{false, ErrorKind::other};
    PlayerTimers& timers = *_d->timers;
    QList<QSslError> errors;
    QSslSocket socket;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!_d->extraCas.isEmpty()) {
        QList<QSslCertificate> cas = conf.caCertificates();
        cas += _d->extraCas;
        conf.setCaCertificates(cas);
    }
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(conf);
    // Connect to the given address, verify the certificate as `host`.
    socket.setPeerVerifyName(host);
    socket.connectToHost(a, quint16(port));
    // Connecting and handshaking are waited for separately, each with the full timeoutMs; the
    // guard in tls() limits the two together.
    auto connecting = waitOnSocket(socket, &QAbstractSocket::connected, timers, timeoutMs);
    const SocketWait connected = co_await connecting;
    if (connected != SocketWait::reached) {
        const ErrorKind k = connected == SocketWait::timedOut ? ErrorKind::timeout
                                                              : classifySocketError(int(socket.error()), socket.errorString());
        socket.abort();
        co_return ProbeOutcome{false, k == ErrorKind::none ? ErrorKind::timeout : k};
    }
    // Connected before encryption starts, so that no certificate error is missed. Nothing here
    // calls ignoreSslErrors, so such an error makes the handshake fail.
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&errors](const QList<QSslError>& e) { errors = e; });
    socket.startClientEncryption();
    auto handshaking = waitOnSocket(socket, &QSslSocket::encrypted, timers, timeoutMs);
    const SocketWait handshake = co_await handshaking;
    if (handshake == SocketWait::reached) {
        socket.abort();
        co_return ProbeOutcome{true, ErrorKind::none};
    }
    // Recorded certificate errors outrank the way the wait ended, and a wrong host name outranks
    // the others: an expired certificate with a mismatch gives hostname. Without such errors, a
    // failed wait is classed by the socket's error, where other becomes handshake, and a timed-out
    // wait stays timeout.
    ErrorKind k = ErrorKind::timeout;
    if (!errors.isEmpty()) {
        k = ErrorKind::certificate;
        for (const QSslError& e : errors)
            if (e.error() == QSslError::HostNameMismatch)
                k = ErrorKind::hostname;
    } else if (handshake == SocketWait::failed) {
        k = classifySocketError(int(socket.error()), socket.errorString());
        if (k == ErrorKind::none || k == ErrorKind::other)
            k = ErrorKind::handshake;
    }
    socket.abort();
    co_return ProbeOutcome{false, k};
}

#pragma once

// The connection check: seven network steps (internet, clock, dns, tcp4,
// tcp6, tls, api) run one after another inside a 30 s budget, the verdict
// of what is most likely wrong and a short report code for support. All
// network work and both clocks go through `ConnectionPorts`, so the runner
// only sequences, times and judges; `SystemConnectionPorts` is the real
// resolver, sockets, TLS and HTTP. The targets are build settings, passed
// in as `ConnectionTargets` (tests point every one at loopback).

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PlayerTimers;

enum class CheckStep { internet, clock, dns, tcp4, tcp6, tls, api };
enum class CheckState { pending, running, pass, fail, skipped };
enum class ErrorKind { none, timeout, unreachable, refused, dns, certificate, hostname, handshake, other };
enum class ConnectionVerdict { allOk, noInternet, clockWrong, dnsFails, ipv6Broken, tcpBlocked, tlsProblem, serverError, unknown, serverSilent };

constexpr int kCheckStepCount = 7;
QString checkStepName(CheckStep s);
QString checkStateName(CheckState s);
QString errorKindName(ErrorKind k);
// The two-letter code of a failed step's kind ("ok" for none).
QString errorKindCode(ErrorKind k);

struct StepResult {
    CheckStep step = CheckStep::internet;
    CheckState state = CheckState::pending;
    qint64 ms = 0;
    ErrorKind kind = ErrorKind::none;
    std::optional<int> httpStatus;
    std::optional<int> skewMin;
    std::optional<int> v4Count;
    std::optional<int> v6Count;
    std::optional<QDateTime> serverDate;
    std::optional<bool> ipReachable;
    // "StepResult(dns pass 12ms none)".
    QString text() const;
    bool operator==(const StepResult&) const = default;
};

using CheckResults = QMap<CheckStep, StepResult>;

namespace ConnectionRules {
ConnectionVerdict decide(const CheckResults& results);
QString reportCode(const CheckResults& results);
} // namespace ConnectionRules

struct ConnectionReport {
    CheckResults results;
    qint64 ms = 0;
    ConnectionVerdict verdict = ConnectionVerdict::unknown;
    QString code;
    ConnectionReport() = default;
    ConnectionReport(CheckResults r, qint64 duration)
        : results(std::move(r)), ms(duration), verdict(ConnectionRules::decide(results)), code(ConnectionRules::reportCode(results))
    {
    }
};

struct HttpProbe {
    std::optional<int> status;
    std::optional<QDateTime> date;
    ErrorKind kind = ErrorKind::none;
};
struct ProbeAddress {
    int family = 4;
    QString address;
    // "ProbeAddress(v4)": the address itself stays out of texts.
    QString text() const { return QStringLiteral("ProbeAddress(v%1)").arg(family); }
};
struct DnsProbe {
    QList<ProbeAddress> addresses;
    ErrorKind kind = ErrorKind::none;
    int v4() const;
    int v6() const;
};
struct ProbeOutcome {
    bool ok = false;
    ErrorKind kind = ErrorKind::none;
};

class ConnectionPorts {
public:
    virtual ~ConnectionPorts() = default;
    // Never fail for network reasons: a failure comes back as a kind.
    virtual QCoro::Task<HttpProbe> httpGet(QUrl address, int timeoutMs, QMap<QString, QString> headers = {},
                                           bool acceptAnyCertificate = false) = 0;
    virtual QCoro::Task<DnsProbe> resolve(QString host, int timeoutMs) = 0;
    virtual QCoro::Task<ProbeOutcome> tcpConnect(QString address, int port, int timeoutMs) = 0;
    virtual QCoro::Task<ProbeOutcome> tlsHandshake(QString host, QString address, int port, int timeoutMs) = 0;
    virtual qint64 nowMs() const = 0;
    virtual QDateTime nowUtc() const = 0;
};

class SystemConnectionPorts final : public ConnectionPorts {
public:
    // `timers` bound the TCP and TLS waits (real timers when null).
    explicit SystemConnectionPorts(PlayerTimers* timers = nullptr);
    QCoro::Task<HttpProbe> httpGet(QUrl address, int timeoutMs, QMap<QString, QString> headers = {},
                                   bool acceptAnyCertificate = false) override;
    QCoro::Task<DnsProbe> resolve(QString host, int timeoutMs) override;
    QCoro::Task<ProbeOutcome> tcpConnect(QString address, int port, int timeoutMs) override;
    QCoro::Task<ProbeOutcome> tlsHandshake(QString host, QString address, int port, int timeoutMs) override;
    qint64 nowMs() const override;
    QDateTime nowUtc() const override;

    // Extra certificate authorities the TLS step and the HTTP requests trust
    // beside the system's (tests).
    void addCaCertificates(const QList<class QSslCertificate>& cas);

    // Errors by kind: an operating-system code (errno / WSA), a message, or
    // Qt's socket and TLS error enums.
    static ErrorKind classifyErrno(int code);
    static ErrorKind classifyMessage(const QString& message);
    static ErrorKind classifySocketError(int socketError, const QString& message);
    static ErrorKind classifySslError(int sslError, const QString& message);
    static ErrorKind classifyNetworkReply(int replyError, const QString& message);

private:
    struct Impl;
    std::shared_ptr<Impl> _d;
};

struct ConnectionTargets {
    // The connectivity endpoint (answers 204 on "/generate_204").
    QUrl connectivity;
    // The backend functions base (ends in "/functions/v1").
    QUrl functionsBase;
    QString appKey;
    // The fixed public IPv4 address, and its port.
    QString publicIpv4;
    int publicPort = 443;
    // From the build settings.
    static ConnectionTargets fromBuildSettings();
};

class ConnectionCheck {
public:
    using Progress = std::function<void(const CheckResults&)>;
    static constexpr qint64 kBudgetMs = 30'000;
    static constexpr qint64 kMinStepMs = 1'500;
    static constexpr qint64 kGuardExtraMs = 2'000;

    explicit ConnectionCheck(ConnectionTargets targets = ConnectionTargets::fromBuildSettings(),
                             std::shared_ptr<ConnectionPorts> ports = {});

    QCoro::Task<ConnectionReport> run(Progress onProgress = {});
    bool cancel()
    {
        _cancelled = true;
        return true;
    }
    bool cancelled() const { return _cancelled; }
    const CheckResults& results() const { return _results; }
    ConnectionPorts& ports() { return *_ports; }
    // The time-out of a step whose default is `defaultMs`.
    qint64 timeoutFor(qint64 defaultMs) const;
    // Where the run's summary record goes (default: the developer log).
    void setLogSink(std::function<void(const QString&)> sink) { _logSink = std::move(sink); }
    // Where a bad run is reported (default: the crash reporter's non-fatal event).
    void setBadRunSink(std::function<void(int verdict)> sink) { _badRun = std::move(sink); }
    static QString summary(const ConnectionReport& report);

private:
    void put(const StepResult& r);
    StepResult clockFrom(const QDateTime& server, qint64 ms) const;
    QCoro::Task<StepResult> step(CheckStep s, std::function<QCoro::Task<StepResult>()> body);
    QCoro::Task<StepResult> internet();
    QCoro::Task<StepResult> clock(StepResult internetResult);
    QCoro::Task<StepResult> dns();
    QCoro::Task<StepResult> tcp(CheckStep s, QList<ProbeAddress> addresses);
    QCoro::Task<StepResult> tls(std::optional<QString> target);
    QCoro::Task<StepResult> api(bool dnsPassed);
    void log(const ConnectionReport& report);

    ConnectionTargets _targets;
    std::shared_ptr<ConnectionPorts> _ports;
    bool _cancelled = false;
    qint64 _t0 = 0;
    CheckResults _results;
    Progress _onProgress;
    QList<ProbeAddress> _resolved;
    std::optional<QString> _tcp4Address;
    std::optional<QString> _tcp6Address;
    std::function<void(const QString&)> _logSink;
    std::function<void(int)> _badRun;
};

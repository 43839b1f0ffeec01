#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

// The answer of one host call.
struct HostReply {
    enum class Status { ok, error, notImplemented, timedOut };
    Status status = Status::notImplemented;
    QVariant value;     // the decoded result when ok
    QString errorCode;  // the host's error code when status is error

    bool ok() const { return status == Status::ok; }
    static HostReply success(QVariant v) { return {Status::ok, std::move(v), {}}; }
    static HostReply failure(QString code) { return {Status::error, {}, std::move(code)}; }
    static HostReply notImplemented() { return {Status::notImplemented, {}, {}}; }
    static HostReply timedOut() { return {Status::timedOut, {}, {}}; }
};

// The application's side of the host's device-identity channel. An
// implementation delivers each call's answer to `done` exactly once, on the
// thread that made the call; the wrappers below bound every call by the
// caller's time limit, so a host that never answers cannot hold anyone up.
class HostBridge {
public:
    virtual ~HostBridge() = default;

    using Done = std::function<void(HostReply)>;
    virtual void invoke(const QString& method, const QVariant& arguments, Done done) = 0;

    // Calls `method` and waits at most `timeoutMs` for the answer.
    QCoro::Task<HostReply> call(QString method, QVariant arguments, int timeoutMs);

    QCoro::Task<HostReply> getStableDeviceId(int timeoutMs) { return call(QStringLiteral("getStableDeviceId"), {}, timeoutMs); }
    QCoro::Task<HostReply> getDeviceProfile(int timeoutMs) { return call(QStringLiteral("getDeviceProfile"), {}, timeoutMs); }
    QCoro::Task<HostReply> getDisplayInfo(int timeoutMs) { return call(QStringLiteral("getDisplayInfo"), {}, timeoutMs); }
    QCoro::Task<HostReply> setTestFlags(QVariantMap flags, int timeoutMs) { return call(QStringLiteral("setTestFlags"), flags, timeoutMs); }

    // The bridge of this process: the one installed (the entry point installs
    // the one over the host's method channel), else one that answers every
    // call as not implemented.
    static HostBridge& instance();
    // Installs a bridge (the caller keeps ownership); nullptr restores the default.
    static void install(HostBridge* bridge);
};

// Answers every call as not implemented (no host attached).
class NullHostBridge final : public HostBridge {
public:
    void invoke(const QString&, const QVariant&, Done done) override { done(HostReply::notImplemented()); }
};


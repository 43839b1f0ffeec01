#pragma once

#include "services/cloudsync/cloudsync_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BackendGate;
class HttpClient;

// The kinds of every failure of the sync functions; the order is fixed (the
// index is reported and keys the user texts).
enum class CloudSyncErrorKind {
    network,
    timeout,
    unauthorized,
    badRequest,
    notFound,
    expired,
    alreadyUsed,
    groupFull,
    rateLimited,
    server,
    parse,
    tooLarge,
    cancelled,
};

QString cloudSyncErrorKindName(CloudSyncErrorKind kind);

// The one error of the sync wire layer.
class CloudSyncApiException : public std::exception {
public:
    CloudSyncApiException(CloudSyncErrorKind kind, int status,
                          std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    CloudSyncErrorKind kind;
    int status; // HTTP status; 200 for `parse`; 0 without a reply or when raised locally
    std::optional<std::chrono::seconds> retryAfter; // only on `rateLimited` and `server`

    // "CloudSyncApiException(<kind>,<status>)".
    QString text() const;
    const char* what() const noexcept override { return _what.constData(); }

private:
    QByteArray _what;
};

// One completed HTTP exchange.
struct CloudSyncRawResponse {
    int status = 0;
    QString body;
    std::optional<int> retryAfterSeconds;
};

// Posts one sync function call; throws CloudSyncApiException for every
// failure without a reply.
class CloudSyncTransport {
public:
    virtual ~CloudSyncTransport() = default;
    virtual QCoro::Task<CloudSyncRawResponse> post(QString function, QByteArray body, int receiveTimeoutMs) = 0;
};

// The transport over the app's HTTP client: the "apikey" and Bearer
// headers, JSON content type, the send and receive bounds as inactivity
// limits, the overall deadline, and a reply cap that stops the download
// once passed.
class HttpCloudSyncTransport : public CloudSyncTransport {
public:
    static constexpr int kDeadlineMs = 45000;
    static constexpr int kSendTimeoutMs = 10000;
    static constexpr qint64 kMaxReplyBytes = 8388608;

    HttpCloudSyncTransport(QString baseUrl, QString appKey, HttpClient* http = nullptr, int deadlineMs = kDeadlineMs);

    QCoro::Task<CloudSyncRawResponse> post(QString function, QByteArray body, int receiveTimeoutMs) override;

private:
    HttpClient& client() const;

    QString _baseUrl;
    QString _appKey;
    HttpClient* _http;
    int _deadlineMs;
};

using CloudSyncPullParser = std::function<QCoro::Task<PullResult>(QString)>;

// The client of the five sync functions. Every call runs through the
// backend gate, one at a time, and ends in its result or a
// CloudSyncApiException. It keeps no sync state.
class CloudSyncApi {
public:
    static constexpr int kReceiveTimeoutMs = 20000;
    static constexpr int kPullReceiveTimeoutMs = 30000;
    static constexpr int kMaxDeviceNameChars = 120;

    explicit CloudSyncApi(std::shared_ptr<CloudSyncTransport> transport, BackendGate* gate = nullptr,
                          CloudSyncPullParser parser = {});

    // The server's time of the push (this device's UTC time when the reply
    // has none that parses).
    QCoro::Task<QDateTime> statePush(PushBatch batch, bool carrier, QString groupId, QString mac, int maxWire = 1024);
    QCoro::Task<PullResult> statePull(QString groupId, QString mac, std::optional<QDateTime> since);
    QCoro::Task<QList<SyncDevice>> devicesList(QString groupId, QString mac);
    QCoro::Task<void> devicesUnlink(QString groupId, QString mac, QString targetDeviceId);
    QCoro::Task<void> devicesRename(QString name, QString groupId, QString mac, QString targetDeviceId);
    QCoro::Task<PairStartResult> pairStart(QString deviceName, QString mac, QString platform);
    QCoro::Task<PairClaimResult> pairClaim(QString code, QString deviceName, QString mac, bool merge, QString platform);

    static QString macOf(const QString& mac) { return mac.trimmed().toUpper(); }
    // The error of a reply, none for 2xx.
    static std::optional<CloudSyncApiException> classify(const CloudSyncRawResponse& raw);
    // The backend's error message in a reply body, or the empty text.
    static QString errorText(const QString& body);
    static std::optional<int> parseRetryAfter(const std::optional<QByteArray>& value);
    // "device_name" (trimmed, at most 120 characters, left out when empty),
    // "platform" (only a known one) and "app_version".
    static void writeDevice(WireObject& out, const QString& name, const QString& platform);

private:
    QCoro::Task<CloudSyncRawResponse> callRaw(QString function, QByteArray body, int receiveTimeoutMs);
    QCoro::Task<QJsonObject> call(QString function, QByteArray body);
    BackendGate& gate() const;

    std::shared_ptr<CloudSyncTransport> _transport;
    BackendGate* _gate;
    CloudSyncPullParser _parser;
};

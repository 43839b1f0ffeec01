/*
 * Turns typed sync calls into JSON posts and their replies into typed results. A public call fills
 * a WireObject and passes it to `callRaw`, or to `call` when the reply must be a JSON object.
 * `callRaw` runs the transport's `post` inside the backend gate, then lets `classify` judge the
 * status. The transport throws when no usable reply arrived, while a reply with an error status
 * comes back as data, so the meaning of status codes is decided in one place. No result of one
 * call is kept for the next.
 */
#include "services/cloudsync/cloudsync_api.h"

#include "core/build_settings.h"
#include "services/backend_gate.h"
#include "services/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>
#include <QUrl>

#include <utility>

namespace {
// Upper bound of the wait passed to callers: a reply asking for 86400 seconds yields 3600.
constexpr int kMaxRetryAfterSeconds = 3600;

// Indexed by the integer value of CloudSyncErrorKind, so order and length must follow the enum:
// `parse` is value 10 and the eleventh name. A kind added there needs its name at the same
// position here.
const char* const kKindNames[] = {"network",     "timeout",   "unauthorized", "badRequest", "notFound",
                                  "expired",     "alreadyUsed", "groupFull",  "rateLimited", "server",
                                  "parse",       "tooLarge",  "cancelled"};

// A reply without the header stays without a wait instead of becoming 0 seconds, so callers can
// tell "nothing said" from "retry at once".
std::optional<std::chrono::seconds> waitOf(const CloudSyncRawResponse& raw)
{
    if (!raw.retryAfterSeconds)
        return std::nullopt;
    return std::chrono::seconds(qMin(*raw.retryAfterSeconds, kMaxRetryAfterSeconds));
}

// Broken text, an array or a bare value clears `ok` and gives an empty object. The flag is needed
// because a valid "{}" gives an empty object as well.
QJsonObject objectOr(const QString& body, bool* ok)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
    *ok = err.error == QJsonParseError::NoError && doc.isObject();
    return *ok ? doc.object() : QJsonObject();
}

// The status is fixed at 200 whatever 2xx code the reply had; a 204 without a body that fails in
// `call` is reported this way too.
CloudSyncApiException parseError() { return CloudSyncApiException(CloudSyncErrorKind::parse, 200); }

// A missing key, null or a number gives the empty text, just as an empty string does, so callers
// need a single `isEmpty()` test for a required field.
QString nonEmptyText(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// The comparison made with this list is exact and case-sensitive: "linux" is found, "Linux" is
// not.
const QStringList& knownPlatforms()
{
    static const QStringList list = {QStringLiteral("ios"),    QStringLiteral("macos"), QStringLiteral("android"),
                                     QStringLiteral("firetv"), QStringLiteral("atv"),   QStringLiteral("windows"),
                                     QStringLiteral("linux")};
    return list;
}
} // namespace

// The index is unchecked; `kind` has to be one of the declared enumerators.
QString cloudSyncErrorKindName(CloudSyncErrorKind kind)
{
    return QString::fromLatin1(kKindNames[int(kind)]);
}

// `_what` is declared after the other members and so initialised last, which lets `text()` read
// `kind` and `status` already set. It is stored because `what()` hands out a pointer into it.
CloudSyncApiException::CloudSyncApiException(CloudSyncErrorKind k, int s, std::optional<std::chrono::seconds> wait)
    : kind(k), status(s), retryAfter(wait), _what(text().toUtf8())
{
}

// A 404 reads "CloudSyncApiException(notFound,404)"; the backend's own message is not part of the
// text.
QString CloudSyncApiException::text() const
{
    return QStringLiteral("CloudSyncApiException(%1,%2)").arg(cloudSyncErrorKindName(kind)).arg(status);
}

// ---- transport -------------------------------------------------------------

HttpCloudSyncTransport::HttpCloudSyncTransport(QString baseUrl, QString appKey, HttpClient* http, int deadlineMs)
    : _baseUrl(std::move(baseUrl)), _appKey(std::move(appKey)), _http(http), _deadlineMs(deadlineMs)
{
}

// A null pointer selects the shared client, looked up at the time of the call. A client passed in
// is not owned and has to outlive the transport.
HttpClient& HttpCloudSyncTransport::client() const { return _http ? *_http : HttpClient::instance(); }

// Returns for HTTP error statuses too and throws when there is no complete answer. The tests after
// the request run from the most specific flag to the bare status 0.
QCoro::Task<CloudSyncRawResponse> HttpCloudSyncTransport::post(QString function, QByteArray body, int receiveTimeoutMs)
{
    HttpOptions o;
    // The client's connect bound, then the send bound over every stall of
    // the upload, then the receive bound for the answer and every silence
    // between its bytes.
    o.sendTimeoutMs = kSendTimeoutMs;
    o.receiveTimeoutMs = receiveTimeoutMs;
    // Ends a transfer whose bytes keep trickling in, which the two inactivity limits alone would
    // let run on.
    o.totalTimeoutMs = _deadlineMs;
    o.maxRedirects = 0; // a redirect is an answer of its own
    o.maxBodyBytes = kMaxReplyBytes;
    o.headers = {{"apikey", _appKey.toUtf8()}, {"Authorization", "Bearer " + _appKey.toUtf8()}};
    const QUrl url(BuildSettings::functionUrlOf(_baseUrl, function));
    HttpResponse r;
    try {
        auto task = client().post(url, std::move(body), "application/json", o);
        r = co_await task;
    } catch (...) {
        throw CloudSyncApiException(CloudSyncErrorKind::network, 0);
    }
    // Tested before the status, because a body cut off at the cap can belong to a 200 and would
    // otherwise surface as a parse error. Exactly 8388608 bytes still pass.
    if (r.capped || r.body.size() > kMaxReplyBytes)
        throw CloudSyncApiException(CloudSyncErrorKind::tooLarge, 0);
    // This flag and the cancelled one also come before the status, so an aborted exchange is not
    // returned as a reply even if a status is set.
    if (r.timedOut)
        throw CloudSyncApiException(CloudSyncErrorKind::timeout, 0);
    if (r.cancelled)
        throw CloudSyncApiException(CloudSyncErrorKind::cancelled, 0);
    // Status 0 means that no HTTP answer was received. A time-out reported by Qt keeps its own
    // kind, the rest counts as a network failure.
    if (r.status == 0) {
        const bool timeout = r.error == QNetworkReply::TimeoutError;
        throw CloudSyncApiException(timeout ? CloudSyncErrorKind::timeout : CloudSyncErrorKind::network, 0);
    }
    CloudSyncRawResponse out;
    out.status = r.status;
    out.body = QString::fromUtf8(r.body); // never more characters than bytes
    // An absent and an empty header look alike here, and both mean no wait.
    const QByteArray wait = r.header("retry-after");
    out.retryAfterSeconds = CloudSyncApi::parseRetryAfter(wait.isEmpty() ? std::nullopt : std::optional(wait));
    co_return out;
}

// ---- client ----------------------------------------------------------------

CloudSyncApi::CloudSyncApi(std::shared_ptr<CloudSyncTransport> transport, BackendGate* gate, CloudSyncPullParser parser)
    : _transport(std::move(transport)), _gate(gate), _parser(parser ? std::move(parser) : CloudSyncPullParser(defaultPullParser))
{
}

// Follows the rule of `client()`: null selects the shared gate, and a gate passed in is not owned.
BackendGate& CloudSyncApi::gate() const { return _gate ? *_gate : BackendGate::instance(); }

// Reads the seconds form of the header: " 120 " gives 120, while "-5", an HTTP date or a number
// beyond 64 bits gives none.
std::optional<int> CloudSyncApi::parseRetryAfter(const std::optional<QByteArray>& value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = value->trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    // Limited before the narrowing cast, which could otherwise wrap: 99999999999 becomes
    // 2147483647, and `waitOf` later lowers that to 3600.
    return int(qMin<qlonglong>(n, std::numeric_limits<int>::max()));
}

// Accepts a plain text, or an object whose first member is a text or a list starting with one:
// {"error":{"code":["bad"]}} gives "bad". Other shapes give the empty text, which `classify` can
// search without a special case.
QString CloudSyncApi::errorText(const QString& body)
{
    bool ok = false;
    const QJsonObject o = objectOr(body, &ok);
    if (!ok)
        return {};
    const QJsonValue e = o.value(u"error");
    if (e.isString())
        return e.toString();
    if (e.isObject() && !e.toObject().isEmpty()) {
        // The first member as the backend wrote it.
        const QByteArray raw = body.toUtf8();
        // QJsonObject iterates its keys in sorted order, so the first member as sent has to be
        // found by its position in the raw text. For {"error":{"z":"A","a":"B"}} the key "a" is
        // found at byte 18 and "z" at byte 10, so "z" wins and the result is "A".
        QJsonObject inner = e.toObject();
        QString firstKey;
        qsizetype best = -1;
        for (auto it = inner.begin(); it != inner.end(); ++it) {
            // Wrapping the key in a one-element array and cutting off the brackets yields it
            // quoted and escaped as JSON, ready for the search in the raw bytes.
            const QByteArray quoted = QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            const qsizetype at = raw.indexOf(quoted, raw.indexOf("\"error\""));
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                firstKey = it.key();
            }
        }
        // A key that the backend escaped differently from Qt is not found in the raw text; the
        // first in sorted order then stands in.
        if (firstKey.isEmpty())
            firstKey = inner.begin().key();
        const QJsonValue first = inner.value(firstKey);
        if (first.isString())
            return first.toString();
        if (first.isArray() && !first.toArray().isEmpty() && first.toArray().first().isString())
            return first.toArray().first().toString();
    }
    return {};
}

// Exact codes are tested before the ranges, so the order matters: 408 placed after the 4xx range
// would become `badRequest`. A 422 ends as `badRequest`, a 503 with a header of 120 as `server`
// with a wait of 120 seconds.
std::optional<CloudSyncApiException> CloudSyncApi::classify(const CloudSyncRawResponse& raw)
{
    using K = CloudSyncErrorKind;
    const int s = raw.status;
    if (s >= 200 && s <= 299)
        return std::nullopt;
    if (s == 401)
        return CloudSyncApiException(K::unauthorized, s);
    if (s == 400)
        return CloudSyncApiException(K::badRequest, s);
    if (s == 404)
        return CloudSyncApiException(K::notFound, s);
    if (s == 410)
        return CloudSyncApiException(K::expired, s);
    // One status covers two cases, told apart by the message: "Maximum devices reached" gives
    // `groupFull`, while another text or an unreadable body gives `alreadyUsed`.
    if (s == 409)
        return CloudSyncApiException(errorText(raw.body).toLower().contains(u"maximum") ? K::groupFull : K::alreadyUsed, s);
    if (s == 429)
        return CloudSyncApiException(K::rateLimited, s, waitOf(raw));
    // The server gave up waiting for the request: a passing fault like a
    // time-out of our own, retried with the back-off, never a refusal.
    if (s == 408)
        return CloudSyncApiException(K::timeout, s);
    if (s >= 400 && s <= 499)
        return CloudSyncApiException(K::badRequest, s);
    if (s >= 500)
        return CloudSyncApiException(K::server, s, waitOf(raw));
    // Left over are codes below 200 and the 3xx range; a 302 lands here because the transport
    // follows no redirects.
    return CloudSyncApiException(K::server, s);
}

void CloudSyncApi::writeDevice(WireObject& out, const QString& name, const QString& platform)
{
    // Trimmed before the cut, so leading blanks do not use up the 120 characters.
    const QString n = name.trimmed().left(kMaxDeviceNameChars);
    if (!n.isEmpty())
        out.add(u"device_name", n);
    if (knownPlatforms().contains(platform))
        out.add(u"platform", platform);
    out.add(u"app_version", QStringLiteral("1.0.0"));
}

QCoro::Task<CloudSyncRawResponse> CloudSyncApi::callRaw(QString function, QByteArray body, int receiveTimeoutMs)
{
    CloudSyncRawResponse raw;
    try {
        // The job holds its own reference to the transport and copies of its arguments, so it
        // depends on neither this object nor this frame while it waits in the gate.
        std::shared_ptr<CloudSyncTransport> transport = _transport;
        auto task = gate().run([transport, function, body, receiveTimeoutMs] {
            return transport->post(function, body, receiveTimeoutMs);
        });
        raw = co_await task;
    } catch (const CloudSyncApiException&) {
        // Errors of the transport keep their kind and status; other exceptions, such as one from
        // the gate, become `network`.
        throw;
    } catch (...) {
        throw CloudSyncApiException(CloudSyncErrorKind::network, 0);
    }
    if (auto error = classify(raw))
        throw *error;
    co_return raw;
}

// For functions whose reply content is needed. Calls that merely need success use `callRaw`, where
// an empty 2xx body is no error.
QCoro::Task<QJsonObject> CloudSyncApi::call(QString function, QByteArray body)
{
    auto task = callRaw(std::move(function), std::move(body), kReceiveTimeoutMs);
    const CloudSyncRawResponse raw = co_await task;
    bool ok = false;
    QJsonObject o = objectOr(raw.body, &ok);
    if (!ok)
        throw parseError();
    co_return o;
}

QCoro::Task<QDateTime> CloudSyncApi::statePush(PushBatch batch, bool carrier, QString groupId, QString mac, int maxWire)
{
    WireObject body;
    body.add(u"mac", macOf(mac)).add(u"sync_group_id", groupId);
    batch.writeInto(body, carrier, maxWire);
    auto task = call(QStringLiteral("sync-state-push"), body.text());
    const QJsonObject reply = co_await task;
    // The push has been accepted at this point, so an unreadable time falls back to the local
    // clock instead of failing the call.
    if (auto t = syncwire::parseTime(reply.value(u"server_time")))
        co_return *t;
    co_return QDateTime::currentDateTimeUtc();
}

// Bypasses `call` so that the body goes to the parser as raw text, and uses the longer receive
// bound.
QCoro::Task<PullResult> CloudSyncApi::statePull(QString groupId, QString mac, std::optional<QDateTime> since)
{
    WireObject body;
    body.add(u"mac", macOf(mac)).add(u"sync_group_id", groupId);
    if (since)
        body.add(u"since", syncwire::iso(*since));
    auto task = callRaw(QStringLiteral("sync-state-pull"), body.text(), kPullReceiveTimeoutMs);
    CloudSyncRawResponse raw = co_await task;
    PullResult result;
    // `_parser` is read after the network wait, so this client has to outlive a running pull. A
    // parser can fail by throwing or by returning `ok` false, and both become `parse`.
    try {
        // The parser holds the only reference to the text, so it is freed
        // where the parse ends.
        auto parse = _parser(std::move(raw.body));
        result = co_await parse;
    } catch (...) {
        throw parseError();
    }
    if (!result.ok)
        throw parseError();
    co_return result;
}

// The device calls share one backend function and are told apart by the "action" field.
QCoro::Task<QList<SyncDevice>> CloudSyncApi::devicesList(QString groupId, QString mac)
{
    WireObject body;
    body.add(u"action", QStringLiteral("list")).add(u"mac", macOf(mac)).add(u"sync_group_id", groupId);
    auto task = call(QStringLiteral("sync-devices-manage"), body.text());
    const QJsonObject reply = co_await task;
    co_return parseDevices(reply.value(u"devices"));
}

QCoro::Task<void> CloudSyncApi::devicesUnlink(QString groupId, QString mac, QString targetDeviceId)
{
    WireObject body;
    body.add(u"action", QStringLiteral("unlink"))
        .add(u"mac", macOf(mac))
        .add(u"sync_group_id", groupId)
        .add(u"target_device_id", targetDeviceId);
    // The reply body is ignored; a 2xx status is the whole success signal.
    auto task = callRaw(QStringLiteral("sync-devices-manage"), body.text(), kReceiveTimeoutMs);
    co_await task;
}

QCoro::Task<void> CloudSyncApi::devicesRename(QString name, QString groupId, QString mac, QString targetDeviceId)
{
    const QString n = name.trimmed().left(kMaxDeviceNameChars);
    // A blank name is refused here with status 0, before the gate or the network is used.
    if (n.isEmpty())
        throw CloudSyncApiException(CloudSyncErrorKind::badRequest, 0);
    WireObject body;
    body.add(u"action", QStringLiteral("rename"))
        .add(u"mac", macOf(mac))
        .add(u"sync_group_id", groupId)
        .add(u"target_device_id", targetDeviceId)
        .add(u"device_name", n);
    auto task = callRaw(QStringLiteral("sync-devices-manage"), body.text(), kReceiveTimeoutMs);
    co_await task;
}

QCoro::Task<PairStartResult> CloudSyncApi::pairStart(QString deviceName, QString mac, QString platform)
{
    WireObject body;
    body.add(u"mac", macOf(mac));
    writeDevice(body, deviceName, platform);
    auto task = call(QStringLiteral("sync-pair-start"), body.text());
    const QJsonObject reply = co_await task;
    PairStartResult r;
    r.code = nonEmptyText(reply, u"code");
    r.syncGroupId = nonEmptyText(reply, u"sync_group_id");
    // Pairing needs both values, so a 2xx reply lacking either one is an error instead of a
    // half-filled result.
    if (r.code.isEmpty() || r.syncGroupId.isEmpty())
        throw parseError();
    const QJsonValue expires = reply.value(u"expires_in_sec");
    // A missing or non-numeric lifetime counts as 300 seconds; fractions are cut off, so 599.9
    // gives 599.
    r.expiresInSec = expires.isDouble() ? int(expires.toDouble()) : 300;
    co_return r;
}

QCoro::Task<PairClaimResult> CloudSyncApi::pairClaim(QString code, QString deviceName, QString mac, bool merge,
                                                     QString platform)
{
    WireObject body;
    // The code is normalised as typed input: " ab12 " is sent as "AB12".
    body.add(u"code", code.trimmed().toUpper()).add(u"mac", macOf(mac));
    writeDevice(body, deviceName, platform);
    body.add(u"merge", merge);
    auto task = call(QStringLiteral("sync-pair-claim"), body.text());
    const QJsonObject reply = co_await task;
    PairClaimResult r;
    r.syncGroupId = nonEmptyText(reply, u"sync_group_id");
    if (r.syncGroupId.isEmpty())
        throw parseError();
    co_return r;
}

#pragma once

#include "models/auth_status.h"
#include "services/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppLocalizations;
class Clock;

// The IPTV provider account of a playlist: the server's origin and the login.
struct SubAccount {
    QString server;   // "scheme://host[:port]", no path; the port only when not 0, 80 or 443
    QString username; // trimmed, never empty
    QString password; // trimmed, never empty
    QString key;      // "host[:port]|username": scheme and password are not part of it

    // The account of a device record: its Xtream login when it has one,
    // else the login carried in its playlist URL; none without a playlist.
    static std::optional<SubAccount> fromAuth(const std::optional<AuthStatus>& record);
    // The account of a URL with "username" and "password" query parameters.
    static std::optional<SubAccount> fromPlaylistUrl(const QString& url);
    static std::optional<SubAccount> tryCreate(const QString& server, const QString& username, const QString& password);

    // Never shows the login.
    QString toString() const { return QStringLiteral("SubAccount(redacted)"); }
    bool operator==(const SubAccount&) const = default;
};

// What the provider says about the account.
struct PlaylistSubscription {
    QString status = QStringLiteral("Unknown");
    std::optional<QDateTime> expDate;
    std::optional<qint64> activeCons;
    std::optional<qint64> maxConnections;
    std::optional<qint64> secondsLeft; // negative when past
    bool expired = false;
    bool banned = false;
    bool serverClock = false;

    // "dd/MM/yyyy", or "—" without an expiry.
    QString formattedExpDate() const;
    bool operator==(const PlaylistSubscription&) const = default;
};

enum class SubSource { cache, joined, network, backoff, failed };

struct SubResult {
    std::optional<PlaylistSubscription> subscription;
    SubSource source = SubSource::failed;
    int attempts = 0;
    qint64 ageMs = 0;
};

// Fetches the provider's account information, keeps it 8 minutes per
// account, and after a failure waits 30 s before asking again. Concurrent
// checks of one account with the same password share one fetch.
class PlaylistSubscriptionService : public QObject {
    Q_OBJECT
public:
    struct Timeouts {
        int connectMs = 6000;
        int sendMs = 8000;
        int receiveMs = 12000;
        int deadlineMs = 20000; // one whole fetch
    };

    static constexpr qint64 kCacheMs = 480'000;
    static constexpr qint64 kBackoffMs = 30'000;
    static constexpr int kCacheSize = 4;
    static constexpr int kFailureSize = 8;

    // `clock` (monotonic time for the cache, wall time as the device's now)
    // and `http` default to the process-wide ones.
    explicit PlaylistSubscriptionService(Clock* clock = nullptr, HttpClient* http = nullptr, QObject* parent = nullptr);
    ~PlaylistSubscriptionService() override;

    static PlaylistSubscriptionService& instance();

    void setTimeouts(const Timeouts& t) { _timeouts = t; }

    // Never fails.
    QCoro::Task<SubResult> check(SubAccount account, bool force = false);
    // Forgets cached answers and failures; fetches in flight go on.
    void invalidate();
    bool lastCheckFailed(const QString& key) const;

    // The body as an object; none for blank text, other JSON or non-JSON.
    static std::optional<QJsonObject> _normalizeBody(const QByteArray& data);
    // The subscription of an answer; `deviceNowSec` stands in for a
    // provider that does not report its clock.
    static std::optional<PlaylistSubscription> _parse(const QJsonObject& answer, qint64 deviceNowSec);

private:
    struct Entry {
        PlaylistSubscription sub;
        qint64 at = 0;
    };
    struct Flight;

    QCoro::Task<SubResult> _run(SubAccount account);
    QCoro::Task<std::optional<QJsonObject>> _fetchWithFallback(SubAccount account, CancelToken token,
                                                              std::shared_ptr<int> counter);
    qint64 now() const;
    HttpClient& http();

    Clock* _clock;
    HttpClient* _http;
    std::unique_ptr<HttpClient> _ownHttp;
    qint64 _epoch = 0;
    Timeouts _timeouts;
    QList<QPair<QString, Entry>> _cache;     // oldest use first
    QList<QPair<QString, qint64>> _failures; // oldest failure first
    QHash<QString, std::shared_ptr<Flight>> _flights;
};

// One localised text: its key and the values of its placeholders.
struct SubText {
    QString key;
    QList<QPair<QString, QString>> values;

    QString render(const AppLocalizations& l10n) const;
    bool operator==(const SubText&) const = default;
};

// The wording of a provider account.
namespace SubscriptionText {
// banned, ended (banned, expired or no time left), or the status word.
bool isEnded(const PlaylistSubscription& sub);
bool isDisabled(const PlaylistSubscription& sub);
std::optional<SubText> statusText(const PlaylistSubscription& sub);
std::optional<SubText> timeLeftText(const PlaylistSubscription& sub);
std::optional<SubText> expiresText(const PlaylistSubscription& sub);
std::optional<SubText> devicesText(const PlaylistSubscription& sub);

std::optional<QString> status(const PlaylistSubscription& sub, const AppLocalizations& l10n);
QString timeLeft(const PlaylistSubscription& sub, const AppLocalizations& l10n);
QString expires(const PlaylistSubscription& sub, const AppLocalizations& l10n);
QString devices(const PlaylistSubscription& sub, const AppLocalizations& l10n);
QStringList parts(const PlaylistSubscription& sub, const AppLocalizations& l10n);
QString summary(const PlaylistSubscription& sub, const AppLocalizations& l10n);
} // namespace SubscriptionText

// The status line of a playlist card: a label and a detail in one tone.
struct PlaylistStatusInfo {
    static constexpr quint32 kRed = 0xFFFF5A5A;
    static constexpr quint32 kAmber = 0xFFE2B93B;
    static constexpr quint32 kGreen = 0xFF37D27A;

    std::optional<QString> label;
    QString detail;
    quint32 color = kGreen;

    static std::optional<PlaylistStatusInfo> from(const std::optional<PlaylistSubscription>& sub,
                                                  const AppLocalizations& l10n);
    bool isEmpty() const { return !label && detail.trimmed().isEmpty(); }
    bool operator==(const PlaylistStatusInfo&) const = default;
};

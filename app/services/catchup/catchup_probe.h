#pragma once

#include "services/http_client.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// What the first kilobyte of a catch-up URL turned out to be. Carries no URL.
struct CatchupProbeResult {
    QString cls;         // "ts", "hls", "mp4", "html", "json", "text", "empty", "other", "http<code>", "timeout", "error"
    int status = -1;     // -1 when no response arrived
    QString contentType; // "video", "text", "application", "other" or "none"
    qint64 ms = 0;

    bool playable() const;
};

// Asks a panel for the first 1,024 bytes of a stream and classifies them.
class CatchupProbe {
public:
    static constexpr int kTimeoutMs = 6000;

    // Never throws. The timer cancels `token` (it stays cancelled) when the
    // probe takes longer than `timeoutMs`.
    static QCoro::Task<CatchupProbeResult> check(QString url, CancelToken token, std::function<qint64()> clockMs,
                                                 int timeoutMs = kTimeoutMs, QNetworkAccessManager* nam = nullptr);

    static QString classify(const QByteArray& bytes);
    static QString contentTypeToken(const std::optional<QByteArray>& value);
    static bool _tsFromMidPacket(const QByteArray& bytes);
};

// Per provider: programmes that failed recently, and channels treated as
// having no archive for a day after three empty answers.
class CatchupNegativeCache {
public:
    static CatchupNegativeCache decode(const std::optional<QString>& text, qint64 nowSec);
    QString encode(qint64 nowSec) const;

    // True when this call has just marked the channel as missing.
    bool add(const QString& channelId, qint64 start, qint64 nowSec, bool empty);
    bool blocked(const QString& channelId, qint64 start, qint64 nowSec) const;
    bool channelMissing(const QString& channelId, qint64 nowSec) const;

    static QString _k(const QString& channelId, qint64 start);

private:
    QHash<QString, qint64> _failedUntil;
    QList<QString> _emptyOrder; // insertion order of _emptyKeys
    QSet<QString> _emptyKeys;
    QHash<QString, qint64> _missingUntil;
};

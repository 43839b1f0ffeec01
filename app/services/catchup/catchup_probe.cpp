/*
 * Checks whether an archive address delivers a stream by fetching its first bytes, and remembers
 * failures for a limited time. The probe asks for 1 KiB, and the reply's signals feed a shared
 * state until a status, enough data, an error or a cancellation settles the result once. The class
 * is judged from the bytes themselves; the content type is only reported beside it. The negative
 * cache works on its own with the caller's clock: it blocks single programmes, and after several
 * empty answers a whole channel. It can be saved as JSON text and restored from it.
 */
#include "services/catchup/catchup_probe.h"

#include "services/stream_host_prewarm.h"
#include "utils/async_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

// Unrecognised binary data ("other") counts as playable, while "text", "html", "json", "empty",
// "timeout", "error" and the "http" classes do not.
bool CatchupProbeResult::playable() const
{
    return cls == QLatin1String("ts") || cls == QLatin1String("hls") || cls == QLatin1String("mp4")
        || cls == QLatin1String("other");
}

// Finds a transport stream that was cut inside a packet, so that the sync byte 0x47 does not come
// first. Offset 0 is left to classify().
bool CatchupProbe::_tsFromMidPacket(const QByteArray& b)
{
    // 564 is three packets of 188 bytes, the least that gives three sync bytes at each offset
    // tried.
    if (b.size() < 564)
        return false;
    for (qsizetype s = 1; s < 188; ++s) {
        int hits = 0;
        bool ok = true;
        // Each position up to the end must hold the sync byte; one miss rules the offset out. For
        // 1024 bytes and offset 100 these are 100, 288, 476, 664 and 852.
        for (qsizetype i = s; i < b.size(); i += 188) {
            if (static_cast<unsigned char>(b[i]) != 0x47) {
                ok = false;
                break;
            }
            ++hits;
        }
        if (ok && hits >= 3)
            return true;
    }
    return false;
}

QString CatchupProbe::classify(const QByteArray& b)
{
    if (b.isEmpty())
        return QStringLiteral("empty");
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(b[i]); };
    // With 189 bytes or more the second packet's sync byte must be there too; a shorter answer has
    // only the first one to go by.
    if (byte(0) == 0x47 && (b.size() < 189 || byte(188) == 0x47)) {
        // A short answer that starts with "G" but is printable text (an error
        // page such as "Gateway Timeout") is not a stream.
        bool printable = b.size() < 189;
        for (qsizetype i = 0; printable && i < b.size(); ++i) {
            const unsigned char c = byte(i);
            printable = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E);
        }
        if (!printable)
            return QStringLiteral("ts");
    }
    if (_tsFromMidPacket(b))
        return QStringLiteral("ts");
    // An MP4 file opens with a four-byte box size followed by the type "ftyp".
    if (b.size() >= 8 && b.mid(4, 4) == "ftyp")
        return QStringLiteral("mp4");
    // A UTF-8 byte order mark and leading whitespace are skipped so that the markers below are
    // found at the real start. An answer of nothing else counts as empty.
    qsizetype i = 0;
    if (b.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        i = 3;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r'))
        ++i;
    if (i >= b.size())
        return QStringLiteral("empty");
    const QByteArray head = b.mid(i, 64).toLower();
    if (head.startsWith("#extm3u"))
        return QStringLiteral("hls");
    if (head.startsWith('<'))
        return QStringLiteral("html");
    if (head.startsWith('{') || head.startsWith('['))
        return QStringLiteral("json");
    // A single byte outside printable ASCII, tab, CR and LF among the first 256 makes the answer
    // "other" instead of "text".
    const qsizetype n = std::min<qsizetype>(b.size(), 256);
    for (qsizetype k = 0; k < n; ++k) {
        const unsigned char c = byte(k);
        if (!(c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E)))
            return QStringLiteral("other");
    }
    return QStringLiteral("text");
}

// Audio types share the "video" token. Playlist types such as "application/vnd.apple.mpegurl" come
// out as "application".
QString CatchupProbe::contentTypeToken(const std::optional<QByteArray>& value)
{
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("none");
    const QByteArray v = value->trimmed().toLower();
    if (v.startsWith("video/") || v.startsWith("audio/"))
        return QStringLiteral("video");
    if (v.startsWith("text/"))
        return QStringLiteral("text");
    if (v.startsWith("application/"))
        return QStringLiteral("application");
    return QStringLiteral("other");
}

namespace {
QNetworkAccessManager* sharedNam()
{
    // QPointer turns null if the manager is destroyed, and the next call then creates a new one.
    static QPointer<QNetworkAccessManager> nam;
    if (!nam)
        nam = new QNetworkAccessManager();
    return nam;
}

// Shared by the coroutine and the signal handlers, so it lives until the last of them lets go. A
// completed `result` is the sign for late signals to do nothing; status stays -1 until final
// headers arrive.
struct ProbeState {
    QByteArray bytes;
    int status = -1;
    QString contentType = QStringLiteral("none");
    bool headersSeen = false;
    std::shared_ptr<AsyncResult<CatchupProbeResult>> result = std::make_shared<AsyncResult<CatchupProbeResult>>();
};
} // namespace

QCoro::Task<CatchupProbeResult> CatchupProbe::check(QString url, CancelToken token, std::function<qint64()> clockMs,
                                                    int timeoutMs, QNetworkAccessManager* nam)
{
    const qint64 t0 = clockMs();
    auto st = std::make_shared<ProbeState>();
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    req.setTransferTimeout(timeoutMs);
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("User-Agent"),
                   QStringLiteral("Mozilla/5.0 (Linux; Android 11) AppleWebKit/537.36 Chrome/120.0.0.0 Safari/537.36"));
    headers.insert(QStringLiteral("Range"), QStringLiteral("bytes=0-1023"));
    // Inserted after the defaults, so an identity header with the same key replaces the User-Agent
    // or Range set above.
    const QMap<QString, QString> identity = LiveHttpIdentity::headersFor(url);
    for (auto it = identity.cbegin(); it != identity.cend(); ++it)
        headers.insert(it.key(), it.value());
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        req.setRawHeader(it.key().toLatin1(), it.value().toUtf8());

    QNetworkReply* reply = (nam ? nam : sharedNam())->get(req);
    reply->setReadBufferSize(4096); // a server that ignores Range cannot fill memory
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);

    // The one way to a result; the first call wins. The signals are disconnected before abort(),
    // which would otherwise emit finished() and run the handler again. deleteLater() is needed
    // because this can run inside one of the reply's own signals; the timer goes with the reply as
    // its child.
    auto finish = [st, reply, timer, t0, clockMs](QString cls) {
        if (st->result->done())
            return;
        timer->stop();
        CatchupProbeResult r{std::move(cls), st->status, st->contentType, clockMs() - t0};
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
        st->result->complete(std::move(r));
    };
    auto readHeaders = [st, reply] {
        if (st->headersSeen)
            return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return;
        const int status = code.toInt();
        // A 3xx on a reply that finished without error is taken as the final status, which step()
        // reports as "http304", for example.
        if (status >= 300 && status < 400 && (!reply->isFinished() || reply->error() != QNetworkReply::NoError))
            return; // a redirect being followed, or one that was refused
        st->headersSeen = true;
        st->status = status;
        const QByteArray ct = reply->rawHeader("Content-Type");
        st->contentType = contentTypeToken(ct.isNull() ? std::nullopt : std::optional<QByteArray>(ct));
    };
    // Runs on each header or data signal. An error status settles the result without waiting for a
    // body, and 1024 bytes settle it without waiting for the end.
    auto step = [st, reply, readHeaders, finish] {
        readHeaders();
        if (!st->headersSeen)
            return;
        if (st->status < 200 || st->status > 299) {
            finish(QStringLiteral("http") + QString::number(st->status));
            return;
        }
        while (reply->bytesAvailable() > 0 && st->bytes.size() < 1024)
            st->bytes += reply->read(4096);
        if (st->bytes.size() >= 1024)
            finish(classify(st->bytes));
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, step);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, step);
    QObject::connect(reply, &QNetworkReply::finished, reply, [st, reply, token, step, finish] {
        if (st->result->done())
            return;
        // Picks up headers and data not yet handled. A body shorter than 1024 bytes does not
        // settle the result there, so it is classified below.
        step();
        if (st->result->done())
            return;
        const QNetworkReply::NetworkError err = reply->error();
        if (st->headersSeen && (err == QNetworkReply::NoError || st->status >= 200)) {
            if (st->status >= 200 && st->status <= 299 && err == QNetworkReply::NoError) {
                finish(classify(st->bytes));
                return;
            }
        }
        // "timeout" is kept for a cancellation before any final headers; one that comes later in
        // the body is an "error".
        if (token.isCancelled() && !st->headersSeen)
            finish(QStringLiteral("timeout"));
        else
            finish(QStringLiteral("error"));
    });
    // The deadline only cancels the token; the abort registered below then ends the reply, so
    // deadline and outside cancellation take the same path.
    QObject::connect(timer, &QTimer::timeout, reply, [token] {
        if (!token.isCancelled())
            token.cancel();
    });
    if (token.isCancelled()) {
        finish(QStringLiteral("timeout"));
    } else {
        token.onCancel(reply, [reply] { reply->abort(); });
        timer->start(timeoutMs);
    }
    auto waiting = AsyncResult<CatchupProbeResult>::wait(st->result);
    CatchupProbeResult r = co_await waiting;
    co_return r;
}

// ---- negative cache ---------------------------------------------------------

QString CatchupNegativeCache::_k(const QString& channelId, qint64 start)
{
    return channelId + QLatin1Char('_') + QString::number(start);
}

// Blocks the programme for 6 hours and returns true only when this call newly marks the channel as
// missing. That takes three different empty programmes whose blocks are all still running, and it
// lasts 24 hours. Repeating the same start renews its block but does not count twice.
bool CatchupNegativeCache::add(const QString& channelId, qint64 start, qint64 nowSec, bool empty)
{
    const QString key = _k(channelId, start);
    _failedUntil.insert(key, nowSec + 21'600);
    if (empty && !_emptyKeys.contains(key)) {
        _emptyKeys.insert(key);
        _emptyOrder.append(key);
    }
    if (channelMissing(channelId, nowSec))
        return false;
    // The underscore belongs to the prefix, so channel "5" does not count the keys of channel
    // "55".
    const QString prefix = channelId + QLatin1Char('_');
    int count = 0;
    for (const QString& k : std::as_const(_emptyOrder))
        if (k.startsWith(prefix) && _failedUntil.value(k, 0) > nowSec)
            ++count;
    if (count < 3)
        return false;
    _missingUntil.insert(channelId, nowSec + 86'400);
    return true;
}

bool CatchupNegativeCache::blocked(const QString& channelId, qint64 start, qint64 nowSec) const
{
    // An unknown key reads as 0 and so as long expired. The block ends exactly at its expiry
    // second.
    return _failedUntil.value(_k(channelId, start), 0) > nowSec;
}

bool CatchupNegativeCache::channelMissing(const QString& channelId, qint64 nowSec) const
{
    return _missingUntil.value(channelId, 0) > nowSec;
}

QString CatchupNegativeCache::encode(qint64 nowSec) const
{
    QJsonObject p, c;
    for (auto it = _failedUntil.cbegin(); it != _failedUntil.cend(); ++it)
        if (it.value() > nowSec)
            p.insert(it.key(), it.value());
    QJsonArray e;
    // Only keys that survived into "p" are written, because decode() drops an "e" entry without a
    // matching block.
    for (const QString& k : _emptyOrder)
        if (p.contains(k))
            e.append(k);
    for (auto it = _missingUntil.cbegin(); it != _missingUntil.cend(); ++it)
        if (it.value() > nowSec)
            c.insert(it.key(), it.value());
    // Members in the order "p", "e", "c".
    const auto text = [](const QJsonValue& v) {
        // QJsonObject keeps its keys sorted and would write "c" first, so each part is serialised
        // alone and joined by hand.
        return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    };
    return QStringLiteral("{\"p\":") + text(p) + QStringLiteral(",\"e\":") + text(e) + QStringLiteral(",\"c\":") + text(c)
        + QLatin1Char('}');
}

// Missing, malformed or non-object text gives an empty cache, and single entries that are expired
// or of the wrong type are skipped.
CatchupNegativeCache CatchupNegativeCache::decode(const std::optional<QString>& text, qint64 nowSec)
{
    CatchupNegativeCache cache;
    if (!text || text->isEmpty())
        return cache;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return cache;
    const QJsonObject o = doc.object();
    // JSON numbers are read as doubles here; a value with a fraction, such as 1700000000.5, is not
    // accepted as an expiry.
    auto isInt = [](const QJsonValue& v) { return v.isDouble() && v.toDouble() == double(qint64(v.toDouble())); };
    const QJsonValue p = o.value(QStringLiteral("p"));
    if (p.isObject()) {
        const QJsonObject po = p.toObject();
        for (auto it = po.begin(); it != po.end(); ++it)
            if (isInt(it.value()) && qint64(it.value().toDouble()) > nowSec)
                cache._failedUntil.insert(it.key(), qint64(it.value().toDouble()));
    }
    // Must follow "p", since each key is checked against the blocks just loaded. Duplicates are
    // skipped so that one programme cannot count twice towards the three.
    const QJsonValue e = o.value(QStringLiteral("e"));
    if (e.isArray())
        for (const QJsonValue& v : e.toArray())
            if (v.isString() && cache._failedUntil.contains(v.toString()) && !cache._emptyKeys.contains(v.toString())) {
                cache._emptyKeys.insert(v.toString());
                cache._emptyOrder.append(v.toString());
            }
    const QJsonValue c = o.value(QStringLiteral("c"));
    if (c.isObject()) {
        const QJsonObject co = c.toObject();
        for (auto it = co.begin(); it != co.end(); ++it)
            if (isInt(it.value()) && qint64(it.value().toDouble()) > nowSec)
                cache._missingUntil.insert(it.key(), qint64(it.value().toDouble()));
    }
    return cache;
}

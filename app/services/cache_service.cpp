/*
 * Stores answers in a mutex-guarded hash and in JSON files that carry their own expiry time.
 * setDisk and getDisk hand the file work to one serial executor and await it, while invalidation
 * works directly on the calling thread. The two meet through generation counters: a write notes
 * them when it is called and commits its file only if they still match. The same mutex covers the
 * hash, the counters and the moment a file appears or is removed.
 */
#include "services/cache_service.h"

#include "services/app_paths.h"
#include "utils/clock.h"
#include "utils/serial_executor.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <atomic>

namespace {
std::atomic<CacheService*> g_installed{nullptr};

const QString kPrefix = QStringLiteral("olv_cache_");
const QString kSuffix = QStringLiteral(".json");

// The application's own documents folder, inside its data directory.
QString defaultDirectory() { return AppPaths::instance().documentsDir(); }
} // namespace

CacheService::CacheService(QString directory)
    : _dir(directory.isEmpty() ? defaultDirectory() : std::move(directory)),
      _io(std::make_unique<SerialExecutor>(QStringLiteral("answer-cache")))
{
}

// Jobs use this object and its mutex, so the executor is destroyed before the other members.
CacheService::~CacheService() { _io.reset(); }

CacheService& CacheService::instance()
{
    if (CacheService* c = g_installed.load())
        return *c;
    static CacheService* shared = new CacheService();
    return *shared;
}

// Stores the bare pointer: the caller keeps ownership and has to uninstall the cache before
// deleting it.
void CacheService::installInstance(CacheService* cache) { g_installed.store(cache); }

QString CacheService::diskFile(const QString& key) const
{
    // Hashing gives a file name of fixed length whatever characters the key holds; 40 hexadecimal
    // digits keep 160 bits of the digest.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
    return QDir(_dir).filePath(kPrefix + QString::fromLatin1(digest) + kSuffix);
}

void CacheService::setMemory(const QString& key, const QVariant& value, qint64 ttlMs)
{
    std::lock_guard lock(_mutex);
    _memory.insert(key, Entry{value, Clock::instance().nowMs() + ttlMs});
}

std::optional<QVariant> CacheService::getMemory(const QString& key)
{
    std::lock_guard lock(_mutex);
    auto it = _memory.find(key);
    if (it == _memory.end())
        return std::nullopt;
    // An entry stored at 5000 with a ttl of 1000 is still returned at 6000 and erased at 6001.
    // Nothing sweeps the hash, so an expired entry that is not read stays until it is replaced or
    // invalidated.
    if (Clock::instance().nowMs() > it->expiresMs) {
        _memory.erase(it);
        return std::nullopt;
    }
    return it->value;
}

QCoro::Task<> CacheService::setDisk(QString key, QString text)
{
    if (text.size() > kMaxDiskChars)
        co_return;
    quint64 keyGen;
    quint64 allGen;
    {
        // Noted before the job is queued, so an invalidation during the wait is noticed. A key
        // without a counter reads as 0.
        std::lock_guard lock(_mutex);
        keyGen = _keyGeneration.value(key);
        allGen = _allGeneration;
    }
    const QString path = diskFile(key);
    const QString dir = _dir;
    // Expiry in UTC, so a zone or daylight-saving change does not move it.
    const QString expires =
        QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs() + kDiskTtlMs, Qt::UTC).toString(Qt::ISODateWithMs);
    auto pending = _io->submit([this, key, text, path, dir, expires, keyGen, allGen] {
        QJsonObject o;
        o.insert(QStringLiteral("expires"), expires);
        o.insert(QStringLiteral("data"), text);
        const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
        QDir().mkpath(dir);
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
        // leaves an earlier file whole.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            qDebug().noquote() << QStringLiteral("Cache write error: ") + f.errorString();
            f.cancelWriting();
            return;
        }
        // Held through the commit: an invalidation either comes first and changes a counter, or
        // waits and then removes the committed file.
        std::lock_guard lock(_mutex);
        if (_keyGeneration.value(key) != keyGen || _allGeneration != allGen) {
            // Invalidated while the write waited: keep the file away.
            f.cancelWriting();
            return;
        }
        if (!f.commit())
            qDebug().noquote() << QStringLiteral("Cache write error: ") + f.errorString();
    });
    co_await pending;
}

QCoro::Task<std::optional<QString>> CacheService::getDisk(QString key)
{
    const QString path = diskFile(key);
    auto pending = _io->submit([this, path]() -> std::optional<QString> {
        QFile f(path);
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        f.close();
        if (!doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        const QJsonValue expiresValue = o.value(QStringLiteral("expires"));
        if (!expiresValue.isString())
            return std::nullopt;
        // Written in UTC; a text without a zone is local time.
        const QDateTime expires = QDateTime::fromString(expiresValue.toString(), Qt::ISODateWithMs);
        if (!expires.isValid())
            return std::nullopt;
        if (Clock::instance().nowMs() < expires.toMSecsSinceEpoch()) {
            const QJsonValue data = o.value(QStringLiteral("data"));
            if (!data.isString())
                return std::nullopt;
            return data.toString();
        }
        std::lock_guard lock(_mutex);
        QFile::remove(path);
        return std::nullopt;
    });
    co_return co_await pending;
}

void CacheService::invalidate(const QString& key)
{
    std::lock_guard lock(_mutex);
    _memory.remove(key);
    ++_keyGeneration[key];
    QFile::remove(diskFile(key));
}

void CacheService::invalidateAll()
{
    std::lock_guard lock(_mutex);
    _memory.clear();
    // The per-key counters may start again from 0 because _allGeneration moves on, and that alone
    // makes a queued write fail its check.
    _keyGeneration.clear();
    ++_allGeneration;
    const QDir dir(_dir);
    const QStringList names = dir.entryList({kPrefix + QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        QFile::remove(dir.filePath(name));
}

#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <memory>
#include <mutex>
#include <optional>

class SerialExecutor;

// A small two-level cache of provider answers: values in memory with a time
// to live each, and texts on disk that expire one hour after they were
// written. It never fails its callers: a failed write is logged and skipped,
// a failed read is a miss.
//
// Disk files are "olv_cache_<digest of the key>.json", so two keys never
// share a file. File work runs on a background thread in call order.
class CacheService {
public:
    static constexpr qint64 kDiskTtlMs = 3600 * 1000;
    static constexpr int kMaxDiskChars = 2097152;

    // Files live in `directory`; empty means the application's documents
    // folder (inside its data directory).
    explicit CacheService(QString directory = {});
    ~CacheService();
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    static CacheService& instance();
    // Installs a cache for the process (tests); nullptr restores the default.
    static void installInstance(CacheService* cache);

    void setMemory(const QString& key, const QVariant& value, qint64 ttlMs);
    std::optional<QVariant> getMemory(const QString& key);

    QCoro::Task<> setDisk(QString key, QString text);
    QCoro::Task<std::optional<QString>> getDisk(QString key);

    // Forgets the key in memory and on disk; the file is gone when this
    // returns, and a write of the key still queued is dropped.
    void invalidate(const QString& key);
    // Forgets every key, and deletes every cache file of the directory.
    void invalidateAll();

    QString directory() const { return _dir; }
    QString diskFile(const QString& key) const;

private:
    struct Entry {
        QVariant value;
        qint64 expiresMs = 0;
    };

    QString _dir;
    std::mutex _mutex;
    QHash<QString, Entry> _memory;
    // Bumped by invalidate/invalidateAll; a write made before a bump is dropped.
    QHash<QString, quint64> _keyGeneration;
    quint64 _allGeneration = 0;
    std::unique_ptr<SerialExecutor> _io;
};

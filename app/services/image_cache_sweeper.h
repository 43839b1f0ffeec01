#pragma once

// The orphan sweep of an image cache folder: deletes old files that the
// cache's record no longer names. It deletes nothing when the folder, the
// record or their agreement is not as expected.

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

enum class SweepAbort { none, dirMissing, ioError, noOverlap, repoEmpty, repoMissing, repoUnparseable };

struct SweepReport {
    int filesScanned = 0;
    int orphansFound = 0;
    int filesDeleted = 0;
    qint64 bytesFreed = 0;
    qint64 elapsedMs = 0;
    SweepAbort abort = SweepAbort::none;
};

struct SweepFile {
    QString name;      // relative to the folder
    QString path;
    qint64 modifiedMs = 0;
};

// The copied request of the worker.
struct SweepRequest {
    QString dirPath;
    QString repoJsonPath;
    qint64 minAgeMs = 0;
    int maxDeletes = 0;
    qint64 nowMs = 0;
};

inline constexpr qint64 kSweepDefaultMinAgeMs = 24LL * 3600 * 1000;
inline constexpr int kSweepDefaultMaxDeletes = 20000;

// "<dir>/<key>".
QString imageCacheDirPath(const QString& cacheBaseDir, const QString& cacheKey);
// "<dir>/<key>.json".
QString imageCacheRepoJsonPath(const QString& applicationSupportDir, const QString& cacheKey);

// The cache file name form: a lower-case UUID (8-4-4-4-12 hexadecimal),
// optionally "." and up to 40 of a-z 0-9 . _ + * -.
bool isCacheFileName(const QString& name);

// The file names the record at `repoJsonPath` names (their last path
// segment), or the reason it names none.
std::pair<SweepAbort, QSet<QString>> readReferencedNames(const QString& repoJsonPath);

// The sweep itself, synchronous (inside the worker).
SweepReport sweepImageCacheDirSync(const QString& dirPath, int maxDeletes, qint64 minAgeMs, qint64 nowMs,
                                   const QString& repoJsonPath);
// The sweep in a one-shot worker on a copied request (now from the clock).
QCoro::Task<SweepReport> sweepImageCacheDir(QString dirPath, int maxDeletes, qint64 minAgeMs, QString repoJsonPath);
// The sweep of one cache key over the image caches' folders.
QCoro::Task<SweepReport> sweepImageCache(QString cacheKey, qint64 minAgeMs = kSweepDefaultMinAgeMs,
                                         int maxDeletes = kSweepDefaultMaxDeletes);

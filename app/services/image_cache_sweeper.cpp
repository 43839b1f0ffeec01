/*
 * Finds files in an image cache folder that the cache's JSON index does not name, and deletes the
 * oldest of them. sweepImageCache turns a cache key into two paths, sweepImageCacheDir moves the
 * work to a pool thread, and sweepImageCacheDirSync does it: read the index, list the folder, pick
 * the orphans, check each again and unlink it. Doubt about the index or the listing ends the sweep
 * with a SweepAbort reason before anything is deleted; doubt about a single file skips that file.
 */
#include "services/image_cache_sweeper.h"

#include "services/image_caches.h"
#include "utils/clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isExtChar(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '*' || c == '-';
}

qint64 mtimeMs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000; }

std::optional<QString> realPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

SweepReport stopped(SweepAbort reason, const QElapsedTimer& timer, int scanned = 0)
{
    SweepReport r;
    r.abort = reason;
    r.filesScanned = scanned;
    r.elapsedMs = timer.elapsed();
    return r;
}

} // namespace

QString imageCacheDirPath(const QString& cacheBaseDir, const QString& cacheKey) { return cacheBaseDir + QLatin1Char('/') + cacheKey; }

QString imageCacheRepoJsonPath(const QString& applicationSupportDir, const QString& cacheKey)
{
    return applicationSupportDir + QLatin1Char('/') + cacheKey + QStringLiteral(".json");
}

// Accepts 36 characters of lower-case hex in groups of 8-4-4-4-12, optionally followed by a dot
// and up to 40 characters that pass isExtChar. Upper-case letters fail. Names of another shape are
// never taken for orphans.
bool isCacheFileName(const QString& name)
{
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    qsizetype pos = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (pos >= name.size() || name.at(pos) != QLatin1Char('-'))
                return false;
            ++pos;
        }
        for (int i = 0; i < groups[g]; ++i, ++pos)
            if (pos >= name.size() || !isHex(name.at(pos).unicode()))
                return false;
    }
    if (pos == name.size())
        return true;
    if (name.at(pos) != QLatin1Char('.'))
        return false;
    ++pos;
    if (name.size() - pos > 40)
        return false;
    for (; pos < name.size(); ++pos)
        if (!isExtChar(name.at(pos).unicode()))
            return false;
    return true;
}

// One bad entry rejects the whole index: skipping it would make the file it names look like an
// orphan. An empty index is refused too, as it would make every file look like one.
std::pair<SweepAbort, QSet<QString>> readReferencedNames(const QString& repoJsonPath)
{
    QFile f(repoJsonPath);
    if (!f.exists())
        return {SweepAbort::repoMissing, {}};
    if (!f.open(QIODevice::ReadOnly))
        return {SweepAbort::repoUnparseable, {}};
    const QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {SweepAbort::repoUnparseable, {}};
    if (text.trimmed().isEmpty())
        return {SweepAbort::repoEmpty, {}};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {SweepAbort::repoUnparseable, {}};
    QSet<QString> names;
    const QJsonArray entries = doc.array();
    for (const QJsonValue& v : entries) {
        if (!v.isObject())
            return {SweepAbort::repoUnparseable, {}};
        const QJsonValue rel = v.toObject().value(QLatin1String("relativePath"));
        if (!rel.isString() || rel.toString().isEmpty())
            return {SweepAbort::repoUnparseable, {}};
        const QString value = rel.toString();
        // Only the last path part is kept, since files are compared by bare name: "a/b.png" and
        // "a\b.png" both give "b.png".
        const qsizetype cut = qMax(value.lastIndexOf(QLatin1Char('/')), value.lastIndexOf(QLatin1Char('\\')));
        names.insert(cut >= 0 ? value.mid(cut + 1) : value);
    }
    if (names.isEmpty())
        return {SweepAbort::repoEmpty, {}};
    return {SweepAbort::none, names};
}

SweepReport sweepImageCacheDirSync(const QString& dirPath, int maxDeletes, qint64 minAgeMs, qint64 nowMs,
                                   const QString& repoJsonPath)
{
    QElapsedTimer timer;
    timer.start();
    if (!QFileInfo(dirPath).isDir())
        return stopped(SweepAbort::dirMissing, timer);
    const std::optional<QString> root = realPath(dirPath);
    if (!root)
        return stopped(SweepAbort::ioError, timer);

    // The index is read before the folder is listed. A file added in between is missing from the
    // names, but its recent modification time keeps it out of the orphans as long as minAgeMs is
    // larger than that gap.
    const auto [reason, referenced] = readReferencedNames(repoJsonPath);
    if (reason != SweepAbort::none)
        return stopped(reason, timer);

    // The files directly in the folder, links not followed.
    QList<SweepFile> files;
    DIR* dir = ::opendir(QFile::encodeName(*root).constData());
    if (!dir)
        return stopped(SweepAbort::ioError, timer);
    const QString prefix = *root + QLatin1Char('/');
    bool failed = false;
    for (;;) {
        // Only readdir's own errno tells its end from a failure; what the
        // loop body calls may leave errno set.
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            failed = errno != 0;
            break;
        }
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = prefix + name;
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            if (errno == ENOENT)
                continue; // removed since it was listed
            failed = true;
            break;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        files.append(SweepFile{name, path, mtimeMs(st)});
    }
    ::closedir(dir);
    if (failed)
        return stopped(SweepAbort::ioError, timer);

    // If not one file is in the index, the two probably do not belong together, so nothing is
    // deleted. An empty folder is no abort; it gives a report of zeros.
    if (!files.isEmpty() &&
        std::none_of(files.cbegin(), files.cend(), [&](const SweepFile& f) { return referenced.contains(f.name); }))
        return stopped(SweepAbort::noOverlap, timer, int(files.size()));

    QList<SweepFile> orphans;
    for (const SweepFile& f : files) {
        // With minAgeMs 1000 and nowMs 5000, a file from 4000 is old enough and one from 4001 is
        // not; a time in the future gives a negative age and is kept.
        if (f.name.contains(QLatin1Char('/')) || f.name.contains(QLatin1Char('\\')) || !isCacheFileName(f.name) ||
            referenced.contains(f.name) || nowMs - f.modifiedMs < minAgeMs)
            continue;
        orphans.append(f);
    }
    // Oldest first, so a capped run removes the stalest files; the name settles ties to make the
    // order repeatable.
    std::sort(orphans.begin(), orphans.end(), [](const SweepFile& a, const SweepFile& b) {
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs < b.modifiedMs : a.name < b.name;
    });

    SweepReport report;
    report.filesScanned = int(files.size());
    report.orphansFound = int(orphans.size());
    const qint64 cutoff = nowMs - minAgeMs;
    // 300 orphans with a cap of 200 give 200 tries; a file skipped below is not replaced by the
    // next one. A cap of 0 or less deletes nothing.
    const int take = maxDeletes > 0 ? qMin(maxDeletes, int(orphans.size())) : 0;
    for (int i = 0; i < take; ++i) {
        const SweepFile& f = orphans.at(i);
        const QByteArray native = QFile::encodeName(f.path);
        struct stat st{};
        // Time has passed since the listing, so the file is looked at again: still regular, still
        // resolving to the same place in the folder, and still old. The last lstat also gives the
        // size counted in bytesFreed.
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::optional<QString> resolved = realPath(f.path);
        if (!resolved || *resolved != prefix + f.name)
            continue;
        if (::lstat(native.constData(), &st) != 0 || mtimeMs(st) > cutoff)
            continue;
        if (::unlink(native.constData()) != 0)
            continue;
        report.filesDeleted += 1;
        report.bytesFreed += st.st_size;
    }
    report.elapsedMs = timer.elapsed();
    return report;
}

QCoro::Task<SweepReport> sweepImageCacheDir(QString dirPath, int maxDeletes, qint64 minAgeMs, QString repoJsonPath)
{
    // The request is copied into the worker, so that it uses nothing of this coroutine; the time
    // is taken here, before the work is queued.
    SweepRequest request{dirPath, repoJsonPath, minAgeMs, maxDeletes, Clock::instance().nowMs()};
    QElapsedTimer timer;
    timer.start();
    try {
        QFuture<SweepReport> work = QtConcurrent::run([request]() {
            return sweepImageCacheDirSync(request.dirPath, request.maxDeletes, request.minAgeMs, request.nowMs,
                                          request.repoJsonPath);
        });
        // An exception thrown in the worker comes out here and becomes an ioError report.
        SweepReport report = co_await work;
        co_return report;
    } catch (...) {
    }
    SweepReport failed;
    failed.abort = SweepAbort::ioError;
    failed.elapsedMs = timer.elapsed();
    co_return failed;
}

QCoro::Task<SweepReport> sweepImageCache(QString cacheKey, qint64 minAgeMs, int maxDeletes)
{
    QString dir;
    QString repo;
    try {
        const ImageCacheDirs dirs = ImageCaches::dirs();
        if (dirs.filesBaseDir.isEmpty() || dirs.infoDir.isEmpty())
            throw std::runtime_error("no cache folders");
        dir = imageCacheDirPath(dirs.filesBaseDir, cacheKey);
        repo = imageCacheRepoJsonPath(dirs.infoDir, cacheKey);
    } catch (...) {
        SweepReport failed;
        failed.abort = SweepAbort::ioError;
        co_return failed;
    }
    // Mind the order: this function takes the age before the cap, the called one takes the cap
    // before the age, and both are integers, so a swap would still compile.
    co_return co_await sweepImageCacheDir(dir, maxDeletes, minAgeMs, repo);
}

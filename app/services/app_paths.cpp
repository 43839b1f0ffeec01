#include "services/app_paths.h"

#include "services/prefs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

#include <sys/stat.h>

namespace {
std::atomic<AppPaths*> g_installed{nullptr};
const QString kNoBackupKey = QStringLiteral("nobackup_dir_v1");

QString ensured(const QString& path)
{
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

bool usableDir(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo fi(path);
    if (fi.exists())
        return fi.isDir() && fi.isWritable();
    return QDir().mkpath(path);
}
} // namespace

AppPaths::AppPaths(Dirs dirs, Prefs* prefs) : _dirs(std::move(dirs)), _prefs(prefs) {}

AppPaths& AppPaths::instance()
{
    if (AppPaths* p = g_installed.load())
        return *p;
    static AppPaths* shared = new AppPaths(platformDirs());
    return *shared;
}

void AppPaths::installInstance(AppPaths* paths) { g_installed.store(paths); }

AppPaths::Dirs AppPaths::platformDirs()
{
    QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        support = QDir::homePath() + QStringLiteral("/.local/share/olvoplayer");
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache/olvoplayer");
    Dirs d;
    d.applicationSupport = support;
    // The application's own documents, not the user's documents folder.
    d.documents = support + QStringLiteral("/documents");
    // Downloads in progress hold logins: under the user's own cache folder,
    // never under a predictable name in the shared temporary folder.
    d.temporary = cache + QStringLiteral("/tmp");
    d.cache = cache;
    d.config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/OlvoPlayer");
    return d;
}

QStringList AppPaths::privateRoots() const
{
    QStringList roots;
    for (const QString& r : {_dirs.applicationSupport, _dirs.cache, _dirs.config, _dirs.temporary})
        if (!r.isEmpty() && !roots.contains(r))
            roots << r;
    return roots;
}

namespace {
constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void tighten(const QString& dirPath)
{
    QFile::setPermissions(dirPath, kPrivateDir);
    const QFileInfoList entries =
        QDir(dirPath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        if (fi.isSymLink())
            continue;
        if (fi.isDir())
            tighten(fi.filePath());
        else if (fi.isFile())
            QFile::setPermissions(fi.filePath(), kPrivateFile);
    }
}
} // namespace

void AppPaths::makePrivate(const QStringList& roots)
{
    ::umask(0077);
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        const QFileInfo fi(root);
        if (fi.isSymLink())
            continue;
        if (!fi.exists() && !QDir().mkpath(root)) {
            qWarning().noquote() << "[AppPaths] folder not created";
            continue;
        }
        if (QFileInfo(root).isDir())
            tighten(root);
    }
}

QString AppPaths::applicationSupportDir() const { return ensured(_dirs.applicationSupport); }
QString AppPaths::documentsDir() const { return ensured(_dirs.documents); }
QString AppPaths::temporaryDir() const { return ensured(_dirs.temporary); }

QString AppPaths::noBackupDir()
{
    QMutexLocker l(&_lock);
    if (_noBackup)
        return *_noBackup;
    Prefs& prefs = _prefs ? *_prefs : Prefs::instance();
    const auto stored = prefs.getString(kNoBackupKey);
    if (stored && usableDir(*stored)) {
        _noBackup = *stored;
        return *_noBackup;
    }
    const QString dir = applicationSupportDir();
    prefs.setString(kNoBackupKey, dir);
    _noBackup = dir;
    return dir;
}

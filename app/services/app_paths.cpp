#include "services/app_paths.h"

#include "services/prefs.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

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
    Dirs d;
    d.applicationSupport = support;
    // The application's own documents, not the user's documents folder.
    d.documents = support + QStringLiteral("/documents");
    d.temporary = QDir::tempPath() + QStringLiteral("/olvoplayer");
    return d;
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

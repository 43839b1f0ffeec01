#include "services/app_paths.h"

#include "services/install_guard.h"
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

// A stored folder is used again only where it still is: one that is gone
// belongs to a home that moved or was restored elsewhere, and making it
// afresh would put this profile's files into another's place (and a folder
// without the install marker looks like a fresh install).
bool usableDir(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.isDir() && fi.isWritable();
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

namespace {
// One folder of the application per kind ($XDG_DATA_HOME, $XDG_CACHE_HOME,
// $XDG_CONFIG_HOME, else their defaults under the home folder). Qt's own
// application locations add the organisation's name as well, which is the
// same as the application's here.
QString kindFolder(QStandardPaths::StandardLocation generic, const char* homeFallback)
{
    QString base = QStandardPaths::writableLocation(generic);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String(homeFallback);
    return base + QLatin1Char('/') + AppPaths::kFolderName;
}

// Moves what lies in `folder`/<name> up into `folder`: the doubled folder
// first gets a name of its own, so an interrupted move goes on at the next
// start. An entry whose name is taken in `folder`, or that is named like the
// folder itself (moved up it would be a doubled folder again), stays where it
// is.
int moveDoubled(const QString& folder)
{
    const QString doubled = AppPaths::legacyDoubled(folder);
    const QString staging = folder + QStringLiteral("/.moving-") + AppPaths::kFolderName;
    const QFileInfo doubledInfo(doubled);
    if (doubledInfo.isDir() && !doubledInfo.isSymLink() && !QFileInfo::exists(staging)) {
        if (!QDir().rename(doubled, staging)) {
            qWarning().noquote() << "[AppPaths] doubled folder not moved";
            return 0;
        }
    }
    const QFileInfo stagingInfo(staging);
    if (!stagingInfo.isDir() || stagingInfo.isSymLink())
        return 0;
    int moved = 0;
    QDir from(staging);
    const QStringList names = from.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString target = folder + QLatin1Char('/') + name;
        if (name == AppPaths::kFolderName || QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            qWarning().noquote() << "[AppPaths] kept in" << staging << ":" << name << "(the name is taken)";
            continue;
        }
        if (QDir().rename(from.filePath(name), target))
            ++moved;
        else
            qWarning().noquote() << "[AppPaths] not moved:" << name;
    }
    // Empty now unless something could not move.
    QDir().rmdir(staging);
    return moved;
}
} // namespace

int AppPaths::moveDoubledFolders(const Dirs& dirs)
{
    int moved = 0;
    for (const QString& folder : {dirs.applicationSupport, dirs.cache}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            moved += moveDoubled(folder);
    }
    return moved;
}

QString AppPaths::legacyDoubled(const QString& folder) { return folder + QLatin1Char('/') + kFolderName; }

AppPaths::Dirs AppPaths::platformDirs()
{
    const QString support = kindFolder(QStandardPaths::GenericDataLocation, "/.local/share");
    const QString cache = kindFolder(QStandardPaths::GenericCacheLocation, "/.cache");
    Dirs d;
    d.applicationSupport = support;
    // The application's own documents, not the user's documents folder.
    d.documents = support + QStringLiteral("/documents");
    // Downloads in progress hold logins: under the user's own cache folder,
    // never under a predictable name in the shared temporary folder.
    d.temporary = cache + QStringLiteral("/tmp");
    d.cache = cache;
    d.config = kindFolder(QStandardPaths::GenericConfigLocation, "/.config");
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
QString AppPaths::cacheDir() const { return ensured(_dirs.cache); }

QString AppPaths::noBackupDir()
{
    QMutexLocker l(&_lock);
    if (_noBackup)
        return *_noBackup;
    Prefs& prefs = _prefs ? *_prefs : Prefs::instance();
    const auto stored = prefs.getString(kNoBackupKey);
    // A path stored before the doubled data folder was moved into place
    // names the folder it is now.
    const bool moved = stored && !_dirs.applicationSupport.isEmpty() &&
                       QDir::cleanPath(*stored) == QDir::cleanPath(legacyDoubled(_dirs.applicationSupport));
    // Where the folder of this start already holds a profile's files (its
    // install marker), a stored folder elsewhere belongs to the home this
    // one was copied from: it is not shared.
    const QString support = _dirs.applicationSupport;
    const bool elsewhere = stored && !support.isEmpty() && QDir::cleanPath(*stored) != QDir::cleanPath(support);
    const bool ownInUse = !support.isEmpty() && QFileInfo::exists(QDir(support).filePath(InstallGuard::kMarkerName));
    if (stored && !moved && usableDir(*stored) && !(elsewhere && ownInUse)) {
        _noBackup = *stored;
        return *_noBackup;
    }
    const QString dir = applicationSupportDir();
    prefs.setString(kNoBackupKey, dir);
    _noBackup = dir;
    return dir;
}

#include "services/install_guard.h"

#include "services/prefs.h"
#include "services/storage_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace {
QMutex g_lock;
InstallGuard::SyncReset g_syncReset;
} // namespace

void InstallGuard::setSyncReset(SyncReset reset)
{
    QMutexLocker l(&g_lock);
    g_syncReset = std::move(reset);
}

bool InstallGuard::_resetWatchHistoryOnFreshInstall(const QString& noBackupDir, StorageService& storage)
{
    try {
        const QString marker = QDir(noBackupDir).filePath(kMarkerName);
        if (QFile::exists(marker))
            return false;
        QDir().mkpath(noBackupDir);
        QFile f(marker);
        bool written = f.open(QIODevice::WriteOnly) && f.write("1") == 1;
        f.close();
        written = written && f.error() == QFileDevice::NoError && QFile::exists(marker);
        if (!written) {
            // Without a marker every start would look like the first: the
            // history stays rather than being wiped again and again.
            qWarning() << "[InstallGuard] cannot create the install marker; watch history kept";
            return false;
        }
        // Runs at once: nothing else holds the write queue at start-up.
        storage.clearRecentlyWatched();
        SyncReset sync;
        {
            QMutexLocker l(&g_lock);
            sync = g_syncReset;
        }
        Prefs& prefs = storage.prefs();
        if (sync.reset) {
            for (const QString& k : sync.keys) {
                if (prefs.contains(k)) {
                    sync.reset(prefs);
                    break;
                }
            }
        }
        qDebug() << "[InstallGuard] fresh install: watch history reset";
        return true;
    } catch (...) {
        qWarning() << "[InstallGuard] reset failed";
        return false;
    }
}

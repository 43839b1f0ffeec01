#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Prefs;
class StorageService;

// Resets the watch history on the first start after an install: the
// preferences can outlive an uninstall (or come back from a backup) while
// the no-backup folder does not, so a missing marker file there means a
// fresh install.
class InstallGuard {
public:
    // Cloud sync's part of the reset: run when any of `keys` is present.
    struct SyncReset {
        QStringList keys;
        std::function<void(Prefs&)> reset;
    };
    static void setSyncReset(SyncReset reset);

    static inline const QString kMarkerName = QStringLiteral(".olvo_installed");

    // Returns true when this was a fresh install (the marker was missing and
    // the history was reset). Failures are logged and ignored.
    static bool _resetWatchHistoryOnFreshInstall(const QString& noBackupDir, StorageService& storage);
};

#pragma once

#include <QMutex>
#include <QString>

#include <optional>

class Prefs;

// The application's directories. The base folders are injectable so that
// tests run on temporary directories.
class AppPaths {
public:
    struct Dirs {
        QString applicationSupport;
        QString documents;
        QString temporary;
    };

    // Paths over `dirs` and `prefs` (the process-wide store when null).
    AppPaths(Dirs dirs, Prefs* prefs = nullptr);

    static AppPaths& instance();
    // Installs paths for the process (tests); nullptr restores the default.
    static void installInstance(AppPaths* paths);
    // The platform's folders for this application.
    static Dirs platformDirs();

    QString applicationSupportDir() const;
    QString documentsDir() const;
    QString temporaryDir() const;

    // The folder for files that must not be backed up (catalogue database,
    // stash, prepared store, guide store). The first call takes the path
    // stored under "nobackup_dir_v1" when that folder exists or can be
    // created; otherwise the application-support folder, whose path is then
    // stored (a failure to store is ignored). Kept for the rest of the run.
    QString noBackupDir();

private:
    Dirs _dirs;
    Prefs* _prefs;
    QMutex _lock;
    std::optional<QString> _noBackup;
};

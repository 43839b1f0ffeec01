#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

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
        // The application's cache and configuration folders.
        QString cache;
        QString config;
    };

    // Paths over `dirs` and `prefs` (the process-wide store when null).
    AppPaths(Dirs dirs, Prefs* prefs = nullptr);

    static AppPaths& instance();
    // Installs paths for the process (tests); nullptr restores the default.
    static void installInstance(AppPaths* paths);
    // The name of the application's folder in each XDG kind.
    static inline const QString kFolderName = QStringLiteral("OlvoPlayer");
    // The platform's folders for this application: "OlvoPlayer" under
    // $XDG_DATA_HOME, $XDG_CACHE_HOME and $XDG_CONFIG_HOME (else their
    // defaults), the temporary folder inside the cache folder.
    static Dirs platformDirs();
    // Earlier runs kept data and cache one folder deeper
    // (".../OlvoPlayer/OlvoPlayer"): what lies there is moved into the
    // folders of `dirs`, keeping whatever already has its name there. Run
    // before anything opens a file; nothing happens once moved. Returns
    // how many entries moved.
    static int moveDoubledFolders(const Dirs& dirs);
    // Where a folder's contents lay before they were moved up.
    static QString legacyDoubled(const QString& folder);

    QString applicationSupportDir() const;
    QString documentsDir() const;
    QString temporaryDir() const;
    QString cacheDir() const;

    // The folder for files that must not be backed up (catalogue database,
    // stash, prepared store, guide store). The first call takes the path
    // stored under "nobackup_dir_v1" when that folder still exists and can be
    // written, unless it lies elsewhere while the application-support folder
    // holds files of its own (an install marker: the home was copied);
    // otherwise the application-support folder, whose path is then
    // stored (a failure to store is ignored). Kept for the rest of the run.
    QString noBackupDir();

    // The folders hold stream URLs with provider logins: from here on the
    // process creates folders 0700 and files 0600 (umask 077), each of
    // `roots` is made when missing, and what already lies in them is
    // tightened to the same modes (symbolic links are left alone).
    static void makePrivate(const QStringList& roots);
    // The application's data, cache, configuration and temporary folders.
    QStringList privateRoots() const;

private:
    Dirs _dirs;
    Prefs* _prefs;
    QMutex _lock;
    std::optional<QString> _noBackup;
};

#pragma once

#include "utils/async_result.h"

#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class CatalogClearJob;
class CatalogClearLatch;
class PreparedCatalogService;

// What the stash needs of the rest of the app; tests pass their own.
struct CatalogStashPorts {
    using CancelCheck = std::function<bool()>;
    std::function<QString()> noBackupDir;
    std::function<QCoro::Task<QString>()> preparedDir;
    // Move catalog.db out to / in from a path; the check is read on the
    // database thread right before the rename.
    std::function<QCoro::Task<bool>(QString path, CancelCheck isCancelled)> moveFileOut;
    std::function<QCoro::Task<bool>(QString path, CancelCheck isCancelled)> moveFileIn;
    // Closes the prepared readers of movies and series.
    std::function<void()> invalidatePrepared;
    // Milliseconds since the epoch.
    std::function<qint64()> now;

    static CatalogStashPorts production();
    static qint64 _realNow();
};

struct StashSwapResult {
    bool incomingSetAside = false;
};

struct StashRestoreResult {
    bool ok = false;
    std::optional<qint64> catalogMs;
};

// One saved slot: the stored catalogue (catalog.db and the prepared movies
// and series files) of the playlist most recently switched away from, moved
// back in when the user returns to that playlist within the maximum age.
// Files are moved, never read or rewritten. Every operation ends normally;
// failures are logged and answer false.
//
// A playlist switch calls, in this order and with nothing writing the
// catalogue in between:
//   1. swapOut(current owner, incoming owner) — before anything clears the
//      database or the prepared files; remember `incomingSetAside`;
//   2. clear the database and the prepared sections;
//   3. restoreIncoming() — only when step 1 set the incoming slot aside; on
//      `ok` the catalogue is back and `catalogMs` is its age.
// Owners are playlist identity keys (`PlaylistEntry::identityKey`).
class CatalogStash {
public:
    static constexpr qint64 kMaxAgeMs = 86'400'000;
    static constexpr qint64 kMaxBytes = 314'572'800;
    static constexpr int kMoveTimeoutMs = 120'000;

    explicit CatalogStash(CatalogStashPorts ports, qint64 maxAgeMs = kMaxAgeMs, qint64 maxBytes = kMaxBytes,
                          int moveTimeoutMs = kMoveTimeoutMs);
    // The process-wide stash with the production ports.
    static CatalogStash& instance();

    // `currentOwner`: the owner of the loaded catalogue, none when no live
    // channels are loaded; `incomingOwner`: the playlist switched to.
    QCoro::Task<StashSwapResult> swapOut(std::optional<QString> currentOwner, QString incomingOwner);
    QCoro::Task<StashRestoreResult> restoreIncoming();
    // Deletes the slot unless its owner is in `owners`; true when it deleted.
    QCoro::Task<bool> dropUnless(QSet<QString> owners);
    QCoro::Task<void> deleteAll();

    // The stash folder ("<no-backup dir>/stash").
    QString stashDir() const;
    // Prepared-store file names the stash moves.
    static bool isPreparedFileName(const QString& name);

private:
    struct Marker {
        QString owner;
        qint64 catalogMs = 0;
    };
    static std::optional<Marker> readMarker(const QString& dir);
    QCoro::Task<bool> setAsideIncoming(QString incomingOwner);
    QCoro::Task<bool> saveCurrent(QString owner);
    QCoro::Task<bool> timedMove(bool out, QString path);
    static QCoro::Task<void> driveMove(std::function<QCoro::Task<bool>(QString, CatalogStashPorts::CancelCheck)> move,
                                       QString path, CatalogStashPorts::CancelCheck cancel,
                                       std::shared_ptr<AsyncResult<bool>> result);
    static void moveInPrepared(const QString& source, const QString& target);
    static void deleteDir(const QString& path);

    CatalogStashPorts _ports;
    qint64 _maxAgeMs;
    qint64 _maxBytes;
    int _moveTimeoutMs;
};

// The clear job's steps around the stash: "readers" closes the prepared
// readers, "stash" (during a switch) sets the outgoing catalogue aside and
// notes whether the incoming one waits, "stash.drop" (outside a switch)
// deletes the stash, "prepared" deletes the prepared sections.
void attachCatalogStash(CatalogClearJob& job, CatalogStash& stash, PreparedCatalogService& prepared);
// After the clear of a switch that found the incoming catalogue set aside:
// moves it back in; answers its catalogue time when it came back.
QCoro::Task<std::optional<qint64>> restoreSetAsideCatalogue(CatalogStash* stash);

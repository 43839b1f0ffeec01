#pragma once

#include "models/auth_status.h"
#include "models/channel.h"
#include "services/catchup/catchup_archive.h"
#include "services/catchup/catchup_index.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class CatalogDatabase;
class Prefs;

// Which live channels of the active provider keep a catch-up archive. The
// archive is stored with the catalogue (meta "catchup_archive_v1") and
// mirrored as "<fingerprint>:<count>" in the preferences ("catchup_avail_v1")
// so the home entry can show at start. UI thread only.
class CatchupAvailability : public QObject {
    Q_OBJECT
public:
    struct Deps {
        CatalogDatabase* db = nullptr; // null: the process-wide database
        Prefs* prefs = nullptr;        // null: the process-wide store
    };
    static inline const QString kMetaKey = QStringLiteral("catchup_archive_v1");
    static inline const QString kMirrorKey = QStringLiteral("catchup_avail_v1");

    explicit CatchupAvailability(Deps deps, QObject* parent = nullptr);
    CatchupAvailability() : CatchupAvailability(Deps{}) {}

    static CatchupAvailability& instance();
    static void installInstance(CatchupAvailability* a);

    static std::optional<QString> fingerprintOf(const AuthStatus* record) { return catchupFingerprintOf(record); }

    // Reads the mirror; never notifies.
    void hydrate(Prefs* prefs);
    QCoro::Task<void> onLiveAdopted(QList<Channel> live, std::optional<AuthStatus> record);
    QCoro::Task<void> onCatalogRestored(std::optional<AuthStatus> record);
    // One shared archive object per archive read or built, so that the
    // index cache, keyed by the archive object, hits on a reopen.
    QCoro::Task<CatchupArchivePtr> loadArchive(QString fingerprint, CatchupCancelled cancelled);
    bool visibleFor(const AuthStatus* record) const;
    void reset();
    void markEmpty(const QString& fingerprint);
    bool archiveReadFailed(const QString& fingerprint) const { return _readFailedFp == fingerprint; }

    std::optional<QString> fingerprint() const { return _fp; }
    int count() const { return _count; }

signals:
    void changed();

private:
    void publish(std::optional<QString> fp, int count);
    void writeMirror(const QString& fp, int count);
    CatalogDatabase& db() const;
    Prefs& prefs() const;

    Deps _deps;
    std::optional<QString> _fp;
    int _count = 0;
    CatchupArchivePtr _liveArchive;
    CatchupArchivePtr _restoredArchive;
    quint64 _gen = 0;
    quint64 _resetEpoch = 0;
    std::optional<QString> _readFailedFp;
};

#pragma once

// Switching the active playlist: check the target, clear the catalogue,
// make the target active, then restore its set-aside catalogue or load its
// live channels. One switch runs at a time; its progress is published for
// the playlist screens.

#include "models/catalog_clear_result.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "core/shared_flight.h"

enum class PlaylistSwitchPhase { probing, clearing, applying, loading };

enum class PlaylistSwitchResult {
    ok,
    already,          // the target is the active playlist and no reload was asked
    busy,             // another switch runs
    notFound,         // no such entry (for a retry: no failed load remembered)
    probeRejected,
    probeUnreachable,
    clearFailed,
    loadFailed,
};

QString playlistSwitchResultName(PlaylistSwitchResult r);

struct PlaylistSwitchProgress {
    PlaylistSwitchPhase phase = PlaylistSwitchPhase::probing;
    QString targetId;
    std::optional<QString> previousId; // none when the target is the active one
    QString stage;                     // "checking", "categories", "downloading", "preparing", "saving"
    qint64 received = 0;
    qint64 total = -1;
    std::optional<double> fraction;
    std::optional<PlaylistSwitchResult> failure; // none while running
    bool invalid = false;              // the probe found the entry's details invalid

    bool operator==(const PlaylistSwitchProgress&) const = default;
};

// What the check of a target entry found.
enum class PlaylistProbeVerdict { ok, rejected, invalid, unreachable };

// Stage of the live load during a switch.
struct PlaylistLoadStage {
    QString stage;
    qint64 received = 0;
    qint64 total = -1;
    std::optional<double> fraction;
};

// The work of each phase, done by the application state.
class PlaylistSwitchHost {
public:
    using StageFn = std::function<void(PlaylistLoadStage)>;
    virtual ~PlaylistSwitchHost() = default;
    virtual bool hasEntry(const QString& id) const = 0;
    virtual std::optional<QString> activeId() const = 0;
    // Remembers the owners of the current and the incoming catalogue.
    virtual void prepare(const QString& id) = 0;
    virtual QCoro::Task<PlaylistProbeVerdict> probe(QString id) = 0;
    virtual QCoro::Task<CatalogClearResult> clear(QString id) = 0;
    // Makes the entry active; false when it could not.
    virtual QCoro::Task<bool> apply(QString id) = 0;
    // Restores the set-aside catalogue or loads live channels; false on failure.
    virtual QCoro::Task<bool> load(QString id, StageFn stage) = 0;
};

class PlaylistSwitchService : public QObject {
    Q_OBJECT
public:
    explicit PlaylistSwitchService(PlaylistSwitchHost* host, QObject* parent = nullptr);

    // Starts a switch to `id`, or joins the one running to the same id.
    // `force` switches (reloads) even when `id` is the active playlist.
    QCoro::Task<PlaylistSwitchResult> run(QString id, bool force = false);
    // Loads the target of the last switch whose load failed again.
    QCoro::Task<PlaylistSwitchResult> retryLoad();

    bool running() const { return _flight.running(); }
    std::optional<QString> runningId() const { return _runningId; }
    const std::optional<PlaylistSwitchProgress>& progress() const { return _progress; }
    void dismissProgress();
    std::optional<QString> failedLoadId() const { return _failedLoadId; }

signals:
    void progressChanged();
    void runningChanged();

private:
    QCoro::Task<PlaylistSwitchResult> perform(QString id, std::optional<QString> previous);
    QCoro::Task<PlaylistSwitchResult> loadPhase(QString id, std::optional<QString> previous);
    using Flight = SharedFlight<PlaylistSwitchResult>;
    // Runs `work` in the flight with `id` shown as the running target.
    QCoro::Task<PlaylistSwitchResult> runAs(QString id, Flight::Maker work);
    void publish(PlaylistSwitchProgress p);

    PlaylistSwitchHost* _host;
    Flight _flight;
    std::optional<QString> _runningId;
    std::optional<PlaylistSwitchProgress> _progress;
    std::optional<QString> _failedLoadId;
    std::optional<QString> _failedPrevious;
};

/*
 * Declares the adapter that lets the application state work with the playlists repository through
 * an abstract port, and a function that awaits a playlist probe and reduces its result to one
 * verdict. The repository is only forward-declared, so including this header doesn't pull in its
 * definition.
 */
#pragma once

// The playlists repository as the application state's playlists port, and
// the playlist probe's answer as the switch reads it.

#include "providers/app_provider.h"
#include "services/playlist_probe.h"

class PlaylistsRepository;

class RepositoryPlaylists : public PlaylistsRepo {
public:
    explicit RepositoryPlaylists(PlaylistsRepository* repo) : _repo(repo) {}

    std::optional<PlaylistEntry> byId(const QString& id) const override;
    std::optional<QString> activeId() const override;
    QCoro::Task<void> setActive(QString id) override;
    QString scopeSuffixFor(const std::optional<QString>& id) const override;
    int count() const override;
    QSet<QString> identityKeys() const override;
    QList<PlaylistEntry> playlistEntries() const override;
    void restore(Prefs* prefs) override;
    qint64 checkedAtMs() const override;
    // Pass null for fallbackId when it isn't needed; otherwise it is written on every call.
    PlaylistsApplied apply(const std::optional<PlaylistsSnapshot>& snapshot, std::optional<QString>* fallbackId) override;
    QCoro::Task<void> stampCatalogOwner(std::optional<QString> key) override;
    std::optional<QString> catalogOwner() const override;
    void setCatalogStale(bool stale) override;
    void raiseChangedNotice(const QString& name) override;
    void raiseSwitchedNotice(const QString& name) override;

private:
    // Borrowed: never deleted here and used without a null check, so it must be set and outlive
    // this object.
    PlaylistsRepository* _repo;
};

QCoro::Task<PlaylistProbeVerdict> probeVerdict(QCoro::Task<ProbeResult> probe);

/*
 * Adapts the shared playlists repository to the playlists port of the application state. Queries
 * read the repository at the time of the call and nothing is cached here, so an answer can change
 * between two calls. Changes go the other way: apply hands a snapshot over and turns the
 * repository's change kind into the port's own value, while the notices are built here from a kind
 * and a name. The probe verdict stands apart and needs no repository.
 */
#include "providers/repository_playlists.h"

#include "services/playlists_repository.h"

std::optional<PlaylistEntry> RepositoryPlaylists::byId(const QString& id) const
{
    // Without a snapshot the answer is none, the same kind of answer a missing entry gives.
    const auto& snap = _repo->snapshot();
    return snap ? snap->byId(id) : std::nullopt;
}

std::optional<QString> RepositoryPlaylists::activeId() const { return _repo->activeId(); }

QCoro::Task<void> RepositoryPlaylists::setActive(QString id)
{
    co_await _repo->setActive(std::optional<QString>(id));
}

QString RepositoryPlaylists::scopeSuffixFor(const std::optional<QString>& id) const { return _repo->scopeSuffixFor(id); }

int RepositoryPlaylists::count() const { return _repo->count(); }

QSet<QString> RepositoryPlaylists::identityKeys() const
{
    // A set, so playlists that share an identity key count once and the size can be smaller than
    // count().
    QSet<QString> keys;
    if (const auto& snapshot = _repo->snapshot()) {
        for (const PlaylistEntry& e : snapshot->playlists)
            keys.insert(e.identityKey());
    }
    return keys;
}

QList<PlaylistEntry> RepositoryPlaylists::playlistEntries() const
{
    if (const auto& snapshot = _repo->snapshot())
        return snapshot->playlists;
    return {};
}

void RepositoryPlaylists::restore(Prefs* prefs) { _repo->restore(prefs); }

qint64 RepositoryPlaylists::checkedAtMs() const { return _repo->checkedAtMs(); }

PlaylistsApplied RepositoryPlaylists::apply(const std::optional<PlaylistsSnapshot>& snapshot, std::optional<QString>* fallbackId)
{
    // The repository applies the snapshot first. The fallback id is then overwritten whatever the
    // kind, so a caller's earlier value never survives, and a null pointer means that the caller
    // doesn't want it.
    const PlaylistsChange change = _repo->apply(snapshot);
    if (fallbackId)
        *fallbackId = change.fallbackId;
    switch (change.kind) {
    case PlaylistsChangeKind::none: return PlaylistsApplied::none;
    case PlaylistsChangeKind::listChanged: return PlaylistsApplied::listChanged;
    case PlaylistsChangeKind::activeRemoved: return PlaylistsApplied::activeRemoved;
    case PlaylistsChangeKind::activeEdited: return PlaylistsApplied::activeEdited;
    }
    // Reached only with a value outside the four kinds. The switch has no default, so a compiler
    // can warn when a new kind is added.
    return PlaylistsApplied::none;
}

std::optional<QString> RepositoryPlaylists::catalogOwner() const { return _repo->catalogOwner(); }

QCoro::Task<void> RepositoryPlaylists::stampCatalogOwner(std::optional<QString> key)
{
    co_await _repo->stampCatalogOwner(std::move(key));
}

void RepositoryPlaylists::setCatalogStale(bool stale) { _repo->setCatalogStale(stale); }

void RepositoryPlaylists::raiseChangedNotice(const QString& name)
{
    _repo->raiseNotice(PlaylistNotice{PlaylistNoticeKind::changed, name});
}

void RepositoryPlaylists::raiseSwitchedNotice(const QString& name)
{
    _repo->raiseNotice(PlaylistNotice{PlaylistNoticeKind::switched, name});
}

QCoro::Task<PlaylistProbeVerdict> probeVerdict(QCoro::Task<ProbeResult> probe)
{
    const ProbeResult r = co_await std::move(probe);
    if (r.outcome == ProbeOutcome::ok)
        co_return PlaylistProbeVerdict::ok;
    if (r.outcome == ProbeOutcome::unreachable)
        co_return PlaylistProbeVerdict::unreachable;
    // The invalid flag is read only here, once ok and unreachable are ruled out.
    co_return r.invalid ? PlaylistProbeVerdict::invalid : PlaylistProbeVerdict::rejected;
}

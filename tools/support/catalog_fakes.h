#pragma once

// In-memory stand-ins for the catalogue store and the playlists list, for
// tests and benchmarks that drive the application state without a database
// or a backend list.

#include "models/playlist_data.h"
#include "models/playlist_entry.h"
#include "providers/app_provider.h"
#include "services/catalog_section_loader.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace olvofake {

// Keeps sections in memory, like the catalogue database between runs.
class MemoryStore : public SectionStore {
public:
    QHash<QString, QList<Channel>> sections;
    QCoro::Task<bool> replaceSectionIfChanged(QString section, QList<Channel> items) override
    {
        // Like the database, a first write of an empty section is stored
        // (with its sync time).
        if (sections.contains(section) && sections.value(section) == items)
            co_return false;
        sections.insert(section, items);
        co_return true;
    }
    QCoro::Task<int> sectionCount(QString section) override { co_return int(sections.value(section).size()); }
    QCoro::Task<std::optional<qint64>> lastSyncMs(QString section) override
    {
        co_return sections.contains(section) ? std::optional<qint64>(1) : std::nullopt;
    }
    // The stored catalogue, as the database's whole-catalogue read gives it.
    QCoro::Task<PlaylistDataPtr> read()
    {
        auto d = std::make_shared<PlaylistData>();
        d->liveTv = sections.value(QStringLiteral("live"));
        d->radios = sections.value(QStringLiteral("radios"));
        d->movies = sections.value(QStringLiteral("movies"));
        d->series = sections.value(QStringLiteral("series"));
        co_return d;
    }
};

// A managed playlists list held in memory.
class PlaylistsList : public PlaylistsRepo {
public:
    QList<PlaylistEntry> entries;
    std::optional<QString> active;
    std::optional<PlaylistEntry> byId(const QString& id) const override
    {
        for (const auto& e : entries)
            if (e.id == id)
                return e;
        return std::nullopt;
    }
    std::optional<QString> activeId() const override { return active; }
    QCoro::Task<void> setActive(QString id) override
    {
        active = id;
        co_return;
    }
    QString scopeSuffixFor(const std::optional<QString>& id) const override
    {
        return id ? QStringLiteral("~pl:") + *id : QString();
    }
    int count() const override { return int(entries.size()); }
    QList<PlaylistEntry> playlistEntries() const override { return entries; }
    // The catalogue owner stamp, as the repository keeps it.
    std::optional<QString> owner;
    QCoro::Task<void> stampCatalogOwner(std::optional<QString> key) override
    {
        owner = std::move(key);
        co_return;
    }
    std::optional<QString> catalogOwner() const override { return owner; }
    QSet<QString> identityKeys() const override
    {
        QSet<QString> keys;
        for (const auto& e : entries)
            keys.insert(e.identityKey());
        return keys;
    }
};

} // namespace olvofake

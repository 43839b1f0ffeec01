#pragma once

// Everything cloud sync reads from and changes in the app, as one value of
// callbacks built by the app state. The sync engine includes nothing of the
// app state, the catalogue, the favourite links or the storage service: it
// calls these. Members are called on the UI thread; the function members
// read the app's state at call time.

#include "models/channel.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/fav_link_store.h"
#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/title_identity.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class SyncSink;

// What the app knows of a favourite that is pushed without a catalogue item.
struct FavoriteInfo {
    QString name;
    QString kind; // as stored with the favourite: "live", "movie", "series", "radio" or other
    QString logoUrl;
    std::optional<TitleIdentity> identity;
    bool operator==(const FavoriteInfo&) const = default;
};

struct CloudSyncHost {
    // A function from a URL to another URL (none: no answer for that URL).
    using UrlMap = std::function<std::optional<QString>(const QString&)>;
    using LineState = std::function<FavLine(const QString&)>;

    // 1. The device identity (none when it cannot be had).
    std::function<QCoro::Task<std::optional<QString>>()> mac;
    // 2. The favourite URLs in set order (newest last).
    std::function<QStringList()> favorites;
    // 3. Replaces the favourites by a pulled list; true when they changed.
    std::function<QCoro::Task<bool>(QStringList)> applyRemoteFavorites;
    // 4. Every continue-watching row of every storage scope.
    std::function<QCoro::Task<QList<LocalHistory>>()> historySnapshot;
    // 5. Stores pulled history rows (rows of lines this device does not hold
    // are left out, and their URLs kept locally); true when history changed.
    std::function<QCoro::Task<bool>(QList<RemoteHistoryEntry>, std::function<bool(const QString&)> keepLocal, bool replace)>
        applyRemoteHistory;
    // 6. Catalogue items of these stream URLs (at most 400).
    std::function<QCoro::Task<QList<Channel>>(QStringList)> resolveUrls;
    // 7. A parental PIN is set.
    std::function<bool()> parentalPinSet;
    // 8. The device is a TV.
    std::function<bool()> isTv;
    // 9. The default name of this device for a short id.
    std::function<QString(QString)> defaultDeviceName;
    // 10.
    QString appVersion;
    // 11. Installs the sink that receives the app's favourite and viewing
    // events (null: none) and gives it back.
    std::function<SyncSink*(SyncSink*)> attachSink;
    // 12. A function that puts a URL onto one of this device's lines (empty
    // when the device has no lines).
    std::function<UrlMap()> localizer;
    // 13. A function from a favourite URL to the local URL it is linked to
    // (empty without a link store).
    std::function<UrlMap()> favoriteLinker;
    // 14. Remembers name, logo and category of pulled favourites.
    std::function<void(QList<FavRef>)> noteFavorites;
    // 15. The items of this device's lines that stand for these favourites,
    // by favourite URL.
    std::function<QCoro::Task<LinkedMap<Channel>>(QList<FavRef>)> matchForeignTitles;
    // 16. Foreign spellings of a local favourite URL that may be deleted
    // with it.
    std::function<QSet<QString>(QString)> foreignSpellings;
    // 17. The given URLs that are neither favourites nor on another of this
    // device's lines.
    std::function<QSet<QString>(QSet<QString>)> deletableSpellings;
    // 18. Links a foreign favourite URL to a local URL.
    std::function<void(QString, QString)> link;
    // 19. Forgets every favourite link.
    std::function<void()> clearLinks;
    // 20. The title identity of a catalogue item.
    std::function<std::optional<TitleIdentity>(Channel)> identityOf;
    // 21. The storage scope key of the playlist that owns a URL ("" when
    // unknown).
    std::function<QString(QString)> ownerScopeKeyOf;
    // 22. A function giving where a URL stands against this device's lines.
    std::function<LineState()> lineStateOf;
    // 23. What is known of a favourite without its catalogue item.
    std::function<std::optional<FavoriteInfo>(QString)> favoriteInfoOf;
};

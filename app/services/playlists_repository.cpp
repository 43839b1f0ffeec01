/*
 * Keeps the managed playlist list, the active playlist and the owner marks in memory and mirrors
 * them to the preferences store. restore loads that state first; apply then takes in each new
 * list, compares it with the old one and reports what it means for the active playlist. apply
 * picks an active playlist only when none is set; any other switch goes through setActive and
 * stampCatalogOwner. The scope functions turn an id or a stream URL into the suffix for storage
 * keys.
 */
#include "services/playlists_repository.h"

#include "services/prefs.h"
#include "utils/clock.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace {

std::optional<QString> nonBlank(const std::optional<QString>& id)
{
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id;
}

} // namespace

QString PlaylistsChange::kindName(PlaylistsChangeKind kind)
{
    switch (kind) {
    case PlaylistsChangeKind::none: return QStringLiteral("none");
    case PlaylistsChangeKind::listChanged: return QStringLiteral("listChanged");
    case PlaylistsChangeKind::activeRemoved: return QStringLiteral("activeRemoved");
    case PlaylistsChangeKind::activeEdited: return QStringLiteral("activeEdited");
    }
    return QStringLiteral("none");
}

QString PlaylistsChange::toString() const
{
    return QStringLiteral("PlaylistsChange(") + kindName(kind) + QLatin1Char(')');
}

PlaylistsRepository::PlaylistsRepository(QObject* parent)
    : QObject(parent), clockMs([] { return Clock::instance().nowMs(); })
{
}

PlaylistsRepository& PlaylistsRepository::instance()
{
    static PlaylistsRepository* repo = new PlaylistsRepository();
    return *repo;
}

// The store is not owned and must outlive its use here. Fields are reset first, so a null store,
// or a read that throws, leaves the unread ones at their defaults and not at the values of the
// previous store.
void PlaylistsRepository::restore(Prefs* prefs)
{
    _prefs = prefs;
    _snapshot.reset();
    _activeId.reset();
    _catalogOwner.reset();
    _legacyScopeOwner.reset();
    _checkedAtMs = 0;
    _catalogStale = false;
    if (_prefs) {
        try {
            const QString raw = _prefs->getString(kListKey).value_or(QString());
            if (!raw.isEmpty()) {
                QJsonParseError err;
                const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8(), &err);
                if (err.error == QJsonParseError::NoError && doc.isObject())
                    _snapshot = PlaylistsSnapshot::tryFromCacheJson(doc.object());
            }
            _activeId = nonBlank(_prefs->getString(kActiveKey));
            _catalogOwner = _prefs->getString(kCatalogOwnerKey);
            // A key that is present without a string gives an empty owner. It matches no id in
            // scopeSuffixFor, yet keeps setActive and applyImpl from appointing an owner.
            if (_prefs->contains(kLegacyOwnerKey))
                _legacyScopeOwner = _prefs->getString(kLegacyOwnerKey).value_or(QString());
            _checkedAtMs = _prefs->getInt(kCheckedAtKey).value_or(0);
            _catalogStale = _prefs->getBool(kCatalogStaleKey).value_or(false);
        } catch (const std::exception&) {
            // Unreadable values keep their defaults.
        }
    }
    emit changed();
}

// An empty list gives text such as "|false|0|5" and so differs from no list. Two entries with
// default a and a max of 5 start with "a|false|2|5", then follows one line per entry in list
// order, so a reordered list counts as changed.
QString PlaylistsRepository::signatureOf(const std::optional<PlaylistsSnapshot>& snapshot)
{
    if (!snapshot)
        return QStringLiteral("-");
    QString sig = snapshot->defaultPlaylistId.value_or(QString()) + QLatin1Char('|')
        + (snapshot->locked ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|')
        + QString::number(snapshot->playlists.size()) + QLatin1Char('|') + QString::number(snapshot->max);
    for (const PlaylistEntry& e : snapshot->playlists)
        sig += QLatin1Char('\n') + e.id + QLatin1Char('|') + e.name + QLatin1Char('|') + playlistTypeName(e.type)
            + QLatin1Char('|') + e.hostLabel();
    return sig;
}

void PlaylistsRepository::writeList()
{
    if (!_prefs || !_snapshot)
        return;
    QJsonObject o = _snapshot->toCacheJson();
    o.insert(QStringLiteral("v"), 1);
    _prefs->setString(kListKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

PlaylistsChange PlaylistsRepository::apply(const std::optional<PlaylistsSnapshot>& snapshot)
{
    if (!snapshot)
        return {};
    try {
        return applyImpl(*snapshot);
    } catch (const std::exception&) {
        return {};
    }
}

PlaylistsChange PlaylistsRepository::applyImpl(const PlaylistsSnapshot& incoming)
{
    // Taken before _snapshot is replaced, as the comparisons below need the old state.
    const QString oldSig = signatureOf(_snapshot);
    const std::optional<PlaylistEntry> oldActive = active();
    const bool hadEntries = _snapshot && !_snapshot->playlists.isEmpty();

    const qint64 now = clockMs ? clockMs() : Clock::instance().nowMs();
    _checkedAtMs = now;
    if (_prefs)
        _prefs->setInt(kCheckedAtKey, now);
    _snapshot = incoming.copyWith(now);
    writeList();

    const QString newSig = signatureOf(_snapshot);
    const bool sameList = newSig == oldSig;
    const PlaylistsSnapshot& s = *_snapshot;
    PlaylistsChange change;

    if (_activeId) {
        if (!s.playlists.isEmpty()) {
            if (auto entry = s.byId(_activeId)) {
                // The owner is checked before the list comparison: while it differs from the
                // identity key of the active entry, each apply reports activeEdited, even for an
                // unchanged list, until stampCatalogOwner records the new key. No recorded owner
                // counts as a match.
                if (!_catalogOwner || *_catalogOwner == entry->identityKey())
                    change.kind = sameList ? PlaylistsChangeKind::none : PlaylistsChangeKind::listChanged;
                else
                    change.kind = PlaylistsChangeKind::activeEdited;
            } else {
                // The removed id stays in _activeId; moving to fallbackId takes a separate
                // setActive call.
                change.kind = PlaylistsChangeKind::activeRemoved;
                change.fallbackId = s.defaultPlaylistId ? s.defaultPlaylistId : std::optional<QString>(s.playlists.first().id);
            }
        } else {
            // A list that became empty is reported once, without a fallbackId: the next empty one
            // finds hadEntries false.
            change.kind = hadEntries ? PlaylistsChangeKind::activeRemoved : PlaylistsChangeKind::none;
        }
    } else {
        if (!s.playlists.isEmpty()) {
            // The first entry stands in when the default is not in the list. The chosen one also
            // becomes legacy and catalogue owner where none is recorded; an existing owner is not
            // replaced here.
            PlaylistEntry chosen = s.playlists.first();
            if (auto d = s.byId(s.defaultPlaylistId))
                chosen = *d;
            _activeId = chosen.id;
            if (_prefs)
                _prefs->setString(kActiveKey, chosen.id);
            if (!_legacyScopeOwner) {
                _legacyScopeOwner = chosen.id;
                if (_prefs)
                    _prefs->setString(kLegacyOwnerKey, chosen.id);
            }
            if (!_catalogOwner) {
                _catalogOwner = chosen.identityKey();
                if (_prefs)
                    _prefs->setString(kCatalogOwnerKey, *_catalogOwner);
            }
        }
        change.kind = sameList ? PlaylistsChangeKind::none : PlaylistsChangeKind::listChanged;
    }

    const std::optional<PlaylistEntry> newActive = active();
    const auto idOf = [](const std::optional<PlaylistEntry>& e) { return e ? std::optional<QString>(e->id) : std::nullopt; };
    // The signal and the returned kind can differ: applying an unchanged restored list with no
    // active id picks an entry, so kind is none, yet changed is emitted because active() now has a
    // value.
    if (!sameList || idOf(oldActive) != idOf(newActive))
        emit changed();
    return change;
}

QCoro::Task<> PlaylistsRepository::setActive(std::optional<QString> id)
{
    id = nonBlank(id);
    // The playlist already in use keeps the unsuffixed keys, so the outgoing id goes before the
    // new one: switching from a to b with no owner recorded makes a the owner.
    if (!_legacyScopeOwner) {
        const std::optional<QString> owner = _activeId ? _activeId : id;
        if (owner) {
            _legacyScopeOwner = owner;
            if (_prefs)
                _prefs->setString(kLegacyOwnerKey, *owner);
        }
    }
    const std::optional<QString> previous = _activeId;
    _activeId = id;
    if (_prefs) {
        if (id)
            _prefs->setString(kActiveKey, *id);
        else
            _prefs->remove(kActiveKey);
    }
    if (previous != id)
        emit changed();
    co_return;
}

QCoro::Task<> PlaylistsRepository::stampCatalogOwner(std::optional<QString> key)
{
    _catalogOwner = key;
    if (_prefs) {
        if (key)
            _prefs->setString(kCatalogOwnerKey, *key);
        else
            _prefs->remove(kCatalogOwnerKey);
    }
    co_return;
}

// False is stored as a missing key, which restore reads back as false.
void PlaylistsRepository::setCatalogStale(bool stale)
{
    if (stale == _catalogStale)
        return;
    _catalogStale = stale;
    if (_prefs) {
        if (stale)
            _prefs->setBool(kCatalogStaleKey, true);
        else
            _prefs->remove(kCatalogStaleKey);
    }
}

void PlaylistsRepository::raiseNotice(const PlaylistNotice& notice)
{
    _notice = notice;
    emit noticeChanged();
}

std::optional<PlaylistEntry> PlaylistsRepository::active() const
{
    if (!_snapshot)
        return std::nullopt;
    return _snapshot->byId(_activeId);
}

int PlaylistsRepository::count() const { return _snapshot ? int(_snapshot->playlists.size()) : 0; }

// Stored keys depend on the suffix, so an id must keep giving the same one. The empty suffix
// serves the legacy owner and a missing or blank id.
QString PlaylistsRepository::scopeSuffixFor(const std::optional<QString>& id) const
{
    if (!id)
        return QString();
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (_legacyScopeOwner && *_legacyScopeOwner == trimmed)
        return QString();
    QString compact = trimmed;
    compact.remove(QLatin1Char('-'));
    compact = compact.toLower();
    // An id such as 3F2A-9C10-77 becomes 3f2a9c1077 and gives "~pl:3f2a9c10". One without eight
    // leading hex digits, such as home-1, gives the first eight digits of the SHA-1 of the trimmed
    // id, case and hyphens kept.
    static const QRegularExpression hexStart(QStringLiteral("^[0-9a-f]{8,}"));
    if (hexStart.match(compact).hasMatch())
        return kScopePrefix + compact.left(8);
    const QByteArray digest = QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha1).toHex();
    return kScopePrefix + QString::fromLatin1(digest.left(8));
}

QString PlaylistsRepository::scopeSuffixForStreamUrl(const QString& url) const
{
    try {
        if (!_snapshot)
            return QString();
        const QUrl u(url.trimmed(), QUrl::TolerantMode);
        const QString host = u.host().toLower();
        if (!u.isValid() || host.isEmpty())
            return QString();
        // The path /live/ann/pw/7.ts splits into live, ann, pw and 7.ts; the username must equal a
        // whole segment, so ann matches and an does not.
        const QStringList segments = u.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QUrlQuery query(u);
        const QString queryUser = query.hasQueryItem(QStringLiteral("username"))
            ? query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded)
            : QString();
        for (const PlaylistEntry& e : _snapshot->playlists) {
            QString user;
            if (e.type == PlaylistType::xtream)
                user = e.username.value_or(QString());
            else
                user = QUrlQuery(QUrl(e.url.trimmed(), QUrl::TolerantMode))
                           .queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
            user = user.trimmed();
            // An entry without a username is passed over, since the host alone cannot tell two
            // accounts on one server apart.
            if (user.isEmpty())
                continue;
            const QString entryHost = e.hostLabel().toLower();
            if (entryHost.isEmpty() || entryHost != host)
                continue;
            if (segments.contains(user) || (!queryUser.isEmpty() && queryUser == user))
                return scopeSuffixFor(e.id);
        }
    } catch (const std::exception&) {
    }
    return QString();
}

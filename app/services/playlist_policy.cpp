/*
 * Holds the stateless rules of the playlists screen: the name shown for a row, the text for a
 * failure and the focus step for a move. playlistsMove takes the current zone and the facts of the
 * list and answers the next zone; getting the same zone back means the move leads nowhere.
 */
#include "services/playlist_policy.h"

#include "l10n/app_localizations.h"

QString plZoneKindName(PlZoneKind kind)
{
    switch (kind) {
    case PlZoneKind::back: return QStringLiteral("back");
    case PlZoneKind::add: return QStringLiteral("add");
    case PlZoneKind::card: return QStringLiteral("card");
    case PlZoneKind::more: return QStringLiteral("more");
    case PlZoneKind::retry: return QStringLiteral("retry");
    case PlZoneKind::web: return QStringLiteral("web");
    }
    return QString();
}

QString PlZone::toString() const
{
    // Row 0 is left out of the text: card(0) gives "PlZone(card)", card(3) gives "PlZone(card 3)".
    const int i = hasIndex() ? index : 0;
    return QStringLiteral("PlZone(") + plZoneKindName(kind) + (i != 0 ? QStringLiteral(" ") + QString::number(i) : QString())
        + QStringLiteral(")");
}

namespace playlist_policy {

QString playlistDisplayName(const PlaylistEntry& entry, int index, const QString& fallback)
{
    const QString name = entry.name.trimmed();
    if (!name.isEmpty())
        return name;
    const QString host = entry.hostLabel();
    if (!host.isEmpty())
        return host;
    // The index counts from 0 and the label from 1, so index 0 with the fallback "List" gives
    // "List 1".
    return fallback + QLatin1Char(' ') + QString::number(index + 1);
}

PlZone playlistsMove(PlZone zone, PlMove move, bool empty, bool retryRow, int count)
{
    using K = PlZoneKind;
    const PlZone back = PlZone::of(K::back);
    const PlZone web = PlZone::of(K::web);
    const PlZone retry = PlZone::of(K::retry);
    const int i = zone.index;
    switch (zone.kind) {
    case K::back:
        // Down passes over the add zone: first row, else the retry row, else web.
        if (move == PlMove::down)
            return count > 0 ? PlZone::card(0) : (retryRow ? retry : web);
        return zone;
    case K::add:
        switch (move) {
        case PlMove::up: return empty ? back : zone;
        // With `empty` set, add sits between back and web on the vertical path; otherwise it is
        // reached sideways from back and leads down into the rows.
        case PlMove::down: return (empty || count < 1) ? web : PlZone::card(0);
        case PlMove::toStart: return empty ? zone : back;
        case PlMove::toEnd: return zone;
        }
        return zone;
    case K::card:
    case K::more: {
        const bool card = zone.kind == K::card;
        // Keeps the column, so moving up or down from a more button lands on the next row's more
        // button.
        auto same = [&](int row) { return card ? PlZone::card(row) : PlZone::more(row); };
        switch (move) {
        case PlMove::up: return i <= 0 ? back : same(i - 1);
        // With 3 rows, row 1 goes to row 2 and row 2 to web. An index beyond a shortened list also
        // leaves to web.
        case PlMove::down: return i >= count - 1 ? web : same(i + 1);
        case PlMove::toStart: return card ? zone : PlZone::card(i);
        case PlMove::toEnd: return card ? PlZone::more(i) : zone;
        }
        return zone;
    }
    case K::retry:
        if (move == PlMove::up)
            return back;
        if (move == PlMove::down)
            return web;
        return zone;
    case K::web:
        if (move == PlMove::up)
            return count > 0 ? PlZone::card(count - 1) : (retryRow ? retry : back);
        return zone;
    }
    return zone;
}

} // namespace playlist_policy

QString playlist_policy::playlistErrorText(const AppLocalizations& l10n, PlaylistsError kind, int max)
{
    switch (kind) {
    case PlaylistsError::playlistNotFound:
        return l10n.playlistErrNotFound();
    case PlaylistsError::offline:
    case PlaylistsError::timeout:
        return l10n.playlistErrOffline();
    case PlaylistsError::limitReached:
        return l10n.playlistLimitReached(max);
    case PlaylistsError::validation:
    case PlaylistsError::malformed:
    case PlaylistsError::invalidAction:
        return l10n.playlistErrCheckFields();
    // These kinds share the general server text. They are listed instead of caught by a default,
    // so a compiler can warn when a new kind has no case.
    case PlaylistsError::busy:
    case PlaylistsError::invalidMac:
    case PlaylistsError::macNotFound:
    case PlaylistsError::locked:
    case PlaylistsError::server:
        break;
    }
    return l10n.playlistErrServer();
}

// Adopting an identity-only continue-watching row onto the item played.
#include "services/storage_service.h"

#include "services/cloudsync/cloudsync_sink.h"
#include "services/cw/cw_entry.h"
#include "services/prefs.h"

#include <QDebug>

// Looks for the first identity-only row whose title matches the played item, moves that row's
// position and duration keys to the item's id, then rewrites the list and reports the move.
QCoro::Task<> StorageService::adoptByIdentity(Channel channel)
{
    // Copied before the lock is awaited, because setScope may run during the wait and every key
    // below must belong to the playlist active at the call.
    const QString scope = _scope;
    auto guard = co_await _writes.lock();
    try {
        if (channel.id.isEmpty() || channel.streamUrl.trimmed().isEmpty())
            co_return;
        const std::optional<CwIdentity> played = CwIdentity::fromChannel(channel);
        if (!played)
            co_return;
        const QString key = QStringLiteral("continue_watching") + scope;
        const QList<CwRow> old = readRows(key);
        int found = -1;
        for (int i = 0; i < old.size(); ++i) {
            const CwRow& r = old.at(i);
            // A row already under the item's id must not be picked: with equal ids, the removals
            // below would delete the position that should be kept.
            if (r.channel.id == channel.id)
                continue;
            const CwEntry entry{r.channel, r.extras.isEmpty() ? std::nullopt : CwExtras::fromJson(r.extras)};
            if (!entry.identityOnly())
                continue;
            const std::optional<CwIdentity> identity = entry.identity();
            if (identity && identity->same(*played)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            co_return;

        const Channel from = old.at(found).channel;
        Channel to = from;
        to.id = channel.id;
        to.streamUrl = channel.streamUrl;
        if (!to.logoUrl || to.logoUrl->isEmpty())
            to.logoUrl = channel.logoUrl;
        if (to.groupTitle.trimmed().isEmpty())
            to.groupTitle = channel.groupTitle;

        // The resume position goes with it unless the item has its own.
        Prefs& p = prefs();
        const auto pos = p.getInt(positionKey(from.id, scope));
        const auto dur = p.getInt(durationKey(from.id, scope));
        // The item's own value wins. With 90000 under the old id and nothing under the new one,
        // 90000 moves over; if the new one holds 120000, that stays. The old keys go either way.
        if (pos && !p.getInt(positionKey(to.id, scope)))
            p.setInt(positionKey(to.id, scope), *pos);
        if (dur && !p.getInt(durationKey(to.id, scope)))
            p.setInt(durationKey(to.id, scope), *dur);
        p.remove(positionKey(from.id, scope));
        p.remove(durationKey(from.id, scope));

        // A row the item already has keeps its place; the identity row folds into it.
        bool itemHasRow = false;
        for (const CwRow& r : old)
            if (r.channel.id == to.id || r.channel.streamUrl == to.streamUrl)
                itemHasRow = true;
        QList<CwRow> rows;
        rows.reserve(old.size());
        for (int i = 0; i < old.size(); ++i) {
            if (i == found) {
                // Without a row of its own, the item takes the identity row's place in the list,
                // extras included; otherwise the list gets one row shorter.
                if (!itemHasRow)
                    rows.append(CwRow{to, old.at(i).extras});
                continue;
            }
            rows.append(old.at(i));
        }
        writeRows(key, rows);
        bumpRevision();
        toSink("StorageService", "onContinueRehomed", [&](SyncSink& s) { s.onContinueRehomed(from, to, scope); });
    } catch (...) {
        qWarning() << "[StorageService] adoptByIdentity failed";
    }
}

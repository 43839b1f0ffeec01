#include "services/cw/seen_accounts.h"

#include "services/cloudsync/cloudsync_localize.h"

std::optional<SyncLine> SyncLine::tryCreate(const QString& base, const QString& user, const QString& password)
{
    QString b = base.trimmed();
    const QString u = user.trimmed();
    const QString p = password.trimmed();
    if (b.isEmpty() || u.isEmpty() || p.isEmpty())
        return std::nullopt;
    while (b.endsWith(u'/'))
        b.chop(1);
    const QString low = b.toLower();
    if (!low.startsWith(QLatin1String("http://")) && !low.startsWith(QLatin1String("https://")))
        return std::nullopt;
    if (SyncLocalize::authorityOf(b).isEmpty())
        return std::nullopt;
    return SyncLine{b, u, p};
}

QString SyncLine::authority() const { return SyncLocalize::authorityOf(base); }

/*
 * Builds provider lines from a base and credentials or from a playlist URL, and keeps a short list
 * of account keys in the preferences. Both routes to a line end in tryCreate, which trims the
 * parts and makes the final checks. The account list is read, reordered and written back as a
 * whole.
 */
#include "services/cw/seen_accounts.h"

#include "services/cloudsync/cloudsync_localize.h"
#include "services/prefs.h"

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

std::optional<SyncLine> SyncLine::tryCreate(const QString& base, const QString& user, const QString& password)
{
    QString b = base.trimmed();
    const QString u = user.trimmed();
    const QString p = password.trimmed();
    if (b.isEmpty() || u.isEmpty() || p.isEmpty())
        return std::nullopt;
    while (b.endsWith(u'/'))
        b.chop(1);
    // The lower-case copy serves the scheme test alone; the stored base keeps its own case.
    const QString low = b.toLower();
    if (!low.startsWith(QLatin1String("http://")) && !low.startsWith(QLatin1String("https://")))
        return std::nullopt;
    if (SyncLocalize::authorityOf(b).isEmpty())
        return std::nullopt;
    return SyncLine{b, u, p};
}

QString SyncLine::authority() const { return SyncLocalize::authorityOf(base); }

std::optional<SyncLine> SyncLine::fromM3uUrl(const std::optional<QString>& url)
{
    const QString text = url.value_or(QString()).trimmed();
    const QUrl u(text, QUrl::TolerantMode);
    if (!u.isValid() || u.host().isEmpty())
        return std::nullopt;
    const int port = u.port();
    // port() is -1 when the URL names none. Port 8080 gives ":8080", while 80 and 443 add nothing.
    const QString portPart = (port > 0 && port != 80 && port != 443) ? u':' + QString::number(port) : QString();
    const QString base = u.scheme() + QStringLiteral("://") + u.host() + portPart;
    const QUrlQuery query(u);
    if (!query.hasQueryItem(QStringLiteral("username")) || !query.hasQueryItem(QStringLiteral("password")))
        return std::nullopt;
    return tryCreate(base, query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                     query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded));
}

QString SyncLine::accountKey() const { return SyncLocalize::hostPart(authority()) + u'|' + user; }

QDebug operator<<(QDebug d, const SyncLine&)
{
    // Restores the caller's stream settings on return, since nospace() would otherwise stay in
    // force.
    QDebugStateSaver saver(d);
    d.nospace() << "SyncLine(redacted)";
    return d;
}

void SeenAccounts::note(Prefs& prefs, const QString& key)
{
    if (key.isEmpty())
        return;
    try {
        QStringList list = read(&prefs);
        if (!list.isEmpty() && list.first() == key)
            return;
        // Removing the old position first keeps keys unique; a new key on a full list makes 13,
        // and the cut drops the oldest.
        list.removeOne(key);
        list.prepend(key);
        if (list.size() > kMax)
            list = list.mid(0, kMax);
        prefs.setStringList(kKey, list);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[SeenAccounts] not noted:" << e.what();
    }
}

QStringList SeenAccounts::read(const Prefs* prefs)
{
    if (!prefs)
        return {};
    try {
        return prefs->getStringList(kKey).value_or(QStringList());
    } catch (...) {
        return {};
    }
}

#include "services/cloudsync/cloudsync_localize.h"

QString SyncLocalize::authorityOf(const QString& url)
{
    QString s = url.trimmed().toLower();
    if (const qsizetype sep = s.indexOf(QLatin1String("://")); sep >= 0)
        s = s.mid(sep + 3);
    qsizetype cut = s.size();
    for (const QChar c : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype i = s.indexOf(c);
        if (i >= 0 && i < cut)
            cut = i;
    }
    s.truncate(cut);
    if (const qsizetype at = s.lastIndexOf(u'@'); at >= 0)
        s = s.mid(at + 1);
    if (s.endsWith(QLatin1String(":80")) || s.endsWith(QLatin1String(":443")))
        s.truncate(s.lastIndexOf(u':'));
    return s;
}

QString SyncLocalize::hostPart(const QString& authority)
{
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon > 0 && !authority.contains(u']'))
        return authority.left(colon);
    return authority;
}

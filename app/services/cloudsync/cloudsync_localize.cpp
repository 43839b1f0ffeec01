#include "services/cloudsync/cloudsync_localize.h"

#include "services/cw/seen_accounts.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& kinded()
{
    static const QRegularExpression re(
        QStringLiteral("^(https?)://([^/]+)/(live|movie|series)/([^/]+)/([^/]+)/([^/.?#]+)(\\.[A-Za-z0-9]+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& bare()
{
    static const QRegularExpression re(QStringLiteral("^(https?)://([^/]+)/([^/]+)/([^/]+)/(\\d+)(\\.[A-Za-z0-9]+)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isKindWord(const QString& segment)
{
    const QString k = segment.toLower();
    return k == QLatin1String("live") || k == QLatin1String("movie") || k == QLatin1String("series");
}

} // namespace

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

std::optional<QString> SyncLocalize::localize(const QString& url, const QList<SyncLine>& lines,
                                              const std::optional<SyncLine>& preferred)
{
    if (lines.isEmpty())
        return std::nullopt;
    const QString u = url.trimmed();
    QString kind, user, id, ext;
    if (const auto m = kinded().match(u); m.hasMatch()) {
        kind = m.captured(3).toLower();
        user = m.captured(4);
        id = m.captured(6);
        ext = m.captured(7);
    } else if (const auto b = bare().match(u); b.hasMatch()) {
        if (isKindWord(b.captured(3)))
            return std::nullopt;
        user = b.captured(3);
        id = b.captured(5);
        ext = b.captured(6);
    } else {
        return std::nullopt;
    }
    const QString authority = authorityOf(u);
    if (authority.isEmpty())
        return std::nullopt;
    const QString host = hostPart(authority);
    QList<const SyncLine*> candidates;
    for (const SyncLine& line : lines) {
        if (hostPart(authorityOf(line.base)) == host)
            candidates.append(&line);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    for (const SyncLine* line : candidates) {
        if (line->user == user)
            return std::nullopt;
    }
    const SyncLine* chosen = candidates.first();
    if (preferred && hostPart(authorityOf(preferred->base)) == host)
        chosen = &*preferred;
    QString out = chosen->base + u'/';
    if (!kind.isEmpty())
        out += kind + u'/';
    out += chosen->user + u'/' + chosen->password + u'/' + id + ext;
    return out;
}

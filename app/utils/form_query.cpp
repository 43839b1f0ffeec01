/*
 * Replaces plus signs before percent decoding, since afterwards a decoded "%2B" would become a
 * space too.
 */
#include "utils/form_query.h"

#include <QUrl>

QString formQueryValue(const QUrlQuery& query, const QString& key)
{
    QString raw = query.queryItemValue(key, QUrl::FullyEncoded);
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

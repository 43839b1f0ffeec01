#include "services/cloudsync/cloudsync_models.h"

#include <QRegularExpression>

namespace {
const QRegularExpression& idTail()
{
    static const QRegularExpression re(QStringLiteral("/([^/.?#]+)(?:\\.[A-Za-z0-9]+)?(?:[?#][\\s\\S]*)?$"));
    return re;
}
} // namespace

bool syncNameIsFallback(const QString& name, const QString& streamUrl)
{
    if (name == u"?")
        return true;
    if (!name.startsWith(u'#'))
        return false;
    const QRegularExpressionMatch m = idTail().match(streamUrl);
    if (!m.hasMatch() || m.capturedLength(1) == 0)
        return false;
    return QStringView(name).sliced(1) == m.capturedView(1);
}

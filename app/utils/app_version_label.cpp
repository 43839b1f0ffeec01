/*
 * Cuts dotted version text down to a "v" label of its first two numbers, with a fixed label for
 * text it cannot read.
 */
#include "utils/app_version_label.h"

#include <QStringList>

#ifndef OLVO_APP_VERSION
#define OLVO_APP_VERSION ""
#endif

namespace app_version_label {

QString appVersion() { return QStringLiteral(OLVO_APP_VERSION); }

QString appVersionLabel(const QString& version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 2)
        return QStringLiteral("v2.3");
    bool okMajor = false, okMinor = false;
    const int major = parts[0].toInt(&okMajor);
    const int minor = parts[1].toInt(&okMinor);
    if (!okMajor || !okMinor || major < 0 || minor < 0)
        return QStringLiteral("v2.3");
    // `toInt` drops leading zeros, so "2.05.1" gives "v2.5".
    return QStringLiteral("v%1.%2").arg(major).arg(minor);
}

QString appVersionLabel() { return appVersionLabel(appVersion()); }

} // namespace app_version_label

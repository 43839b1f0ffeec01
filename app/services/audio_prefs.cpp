#include "services/audio_prefs.h"

#include <QCryptographicHash>

QString AudioPrefs::hashOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

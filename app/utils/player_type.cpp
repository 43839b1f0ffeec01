/*
 * Two stateless rules: an exact, case-sensitive type match and a strict time threshold.
 */
#include "utils/player_type.h"

QString player_type::playerTypeFor(const QString& type) { return type == QLatin1String("radio") ? QStringLiteral("live") : type; }

bool IosResume::needsReopen(qint64 awayMs, bool playingOrLive) { return playingOrLive && awayMs > 500; }

#pragma once

#include <QString>

namespace player_type {
// "radio" plays as "live"; any other type is unchanged.
QString playerTypeFor(const QString& type);
}

namespace IosResume {
// Reopen after a return from the background when it was playing (or live)
// and it was away more than half a second.
bool needsReopen(qint64 awayMs, bool playingOrLive);
}

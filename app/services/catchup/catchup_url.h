#pragma once

// Panel clock offsets are whole quarter hours.

#include <QtGlobal>

// Rounds to the nearest 900 s (halves away from zero), clamped to ±14 h.
qint64 quantizeOffsetSec(qint64 seconds);

#include "services/catchup/catchup_url.h"

#include <algorithm>
#include <cmath>

qint64 quantizeOffsetSec(qint64 seconds)
{
    const double steps = std::round(static_cast<double>(seconds) / 900.0); // std::round: halves away from zero
    const qint64 q = static_cast<qint64>(steps) * 900;
    return std::clamp<qint64>(q, -50'400, 50'400);
}

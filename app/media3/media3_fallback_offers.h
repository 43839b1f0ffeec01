#pragma once

// The fallback offers of one open, as both native-engine controllers make
// them: the error monitor's verdict, then the playback monitor's, each put
// to the screen's question (reason and UHD in, true to leave the native
// engine). A reason put less than 30 s ago is not put again, unless it was
// refused while the engine gate was wedged and the gate has come free
// since. A question that throws counts as a refusal; a verdict a monitor
// holds back as suppressed is never offered.

#include "media3/media3_health_monitor.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Media3FallbackOffers {
public:
    static constexpr int kRepeatMs = 30000;

    using Ask = std::function<bool(const QString& reason, bool uhd)>;

    struct Outcome {
        // The verdict the question accepted.
        std::optional<Media3HealthVerdict> accepted;
        // The controller was disposed while the question ran.
        bool disposed = false;
    };

    // `disposed` is the controller's flag, read after each question.
    Outcome offer(const Media3HealthMonitor& errors, const Media3HealthMonitor& playback, bool uhd, const Ask& ask,
                  const std::function<bool()>& wedged, qint64 nowMs, const bool& disposed);
    void clear();

private:
    QHash<QString, qint64> _offeredAt;
    QSet<QString> _refusedWhileWedged;
};

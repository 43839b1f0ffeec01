#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// One programme of the guide.
struct EpgEntry {
    QString title;
    std::optional<QString> description;
    QDateTime start; // UTC
    QDateTime stop;  // UTC

    // "HH:mm – HH:mm" in the given zone (the device's by default).
    QString timeRange(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    bool operator==(const EpgEntry&) const = default;
};

using EpgSchedule = QList<EpgEntry>;

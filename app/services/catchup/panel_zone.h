#pragma once

// The provider panel's time zone: names as panels send them, and the change
// of the zone's UTC offset between two instants (daylight-saving shifts).

#include <QJsonValue>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace PanelZone {

// The trimmed zone name when it looks like an IANA name ("Europe/Paris",
// "Etc/GMT+3", "UTC"), 1 to 64 characters; none otherwise.
std::optional<QString> cleanName(const QJsonValue& value);

// The zone's UTC offset at `atSec` minus its offset at `fromSec`, quantised
// to quarter hours; 0 for an unknown zone, any failure or a jump of more
// than 3 h.
qint64 shiftSec(const QString& zone, qint64 fromSec, qint64 atSec);

// `shiftSec` in a worker, waiting at most 2 s; 0 without a zone, on a time-out
// or on failure.
QCoro::Task<qint64> shiftSecAsync(std::optional<QString> zone, qint64 fromSec, qint64 atSec);

} // namespace PanelZone

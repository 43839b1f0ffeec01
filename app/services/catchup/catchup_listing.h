#pragma once

// The provider's archive listings and panel clock: the JSON answers of
// "get_simple_data_table" and "get_account_info" turned into programmes,
// the panel clock, local calendar days and the programme to select first.

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

struct CatchupProgramme {
    qint64 startSec = 0;
    qint64 stopSec = 0;
    QString title;
    std::optional<QString> description; // at most 400 code points
    // The panel's own wall-clock start read as if it were UTC.
    std::optional<qint64> panelStartSec;

    bool operator==(const CatchupProgramme&) const = default;
};

struct CatchupListing {
    QList<CatchupProgramme> programmes;
    bool failed = false;  // the provider request failed and nothing replaced it
    bool limited = false; // programmes come from the programme guide
    std::optional<qint64> panelOffsetSec;

    bool operator==(const CatchupListing&) const = default;
};

struct CatchupDay {
    int key = 0;    // year * 10000 + month * 100 + day of the local calendar day
    QDateTime date; // local midnight of that day
    QList<CatchupProgramme> programmes;

    bool operator==(const CatchupDay&) const = default;
};

struct ServerClock {
    qint64 timestampNowSec = 0;
    qint64 timeNowSec = 0; // the panel's wall clock read as if it were UTC
    std::optional<QString> zone;

    bool operator==(const ServerClock&) const = default;
};

struct CatchupParseRequest {
    QString text;
    qint64 nowSec = 0;
    int days = 0;
};

enum class CatchupErrorKind { auth, network, timeout, server, badBody };

QString catchupErrorKindName(CatchupErrorKind kind);

class CatchupException : public std::runtime_error {
public:
    explicit CatchupException(CatchupErrorKind kind);
    CatchupErrorKind kind() const { return _kind; }
    // "CatchupException(<kind>)"
    QString text() const;

private:
    CatchupErrorKind _kind;
};

// None when the text is empty, not JSON, or neither an object nor an array.
std::optional<QList<CatchupProgramme>> decodeAndParseListings(const CatchupParseRequest& request);
QList<CatchupProgramme> parseListings(const QJsonValue& value, int days, qint64 nowSec);
std::optional<ServerClock> parseServerClock(const QJsonValue& value);
std::optional<qint64> offsetFromServerClock(const std::optional<ServerClock>& clock);
std::optional<qint64> offsetFromListing(const QList<CatchupProgramme>& programmes);
// Local calendar days from `days` ago to today, newest first; today is
// always present.
QList<CatchupDay> groupDays(const QList<CatchupProgramme>& programmes, int days, qint64 nowSec);
// The state of a programme [startSec, stopSec) at `nowSec` in an archive of
// `days` days; the listing's first programme and the pane's rows both use it.
enum class CatchupRowState { playable, now, notYet, outside };
CatchupRowState catchupRowState(qint64 startSec, qint64 stopSec, qint64 nowSec, int days);
int initialProgIndex(const CatchupDay& day, int days, qint64 nowSec);

namespace catchup_internal {
// Positive whole seconds from a number or a numeric text.
std::optional<qint64> _asSec(const QJsonValue& value);
// "YYYY-MM-DD HH:MM[:SS]" (or with "T") read as UTC.
std::optional<qint64> _clockStringAsUtcSec(const QJsonValue& value);
} // namespace catchup_internal

#pragma once

// Time-shift URLs of a provider panel, their credentials and the panel's
// start-time text. Pure: no I/O, no state. Panel clock offsets are whole
// quarter hours.

#include "models/channel.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Rounds to the nearest 900 s (halves away from zero), clamped to ±14 h.
qint64 quantizeOffsetSec(qint64 seconds);

enum class CatchupForm { path = 0, query = 1 };
// "path" or "query", as the learned settings store it.
QString catchupFormName(CatchupForm form);
std::optional<CatchupForm> catchupFormFromName(const QString& name);

struct CatchupCreds {
    QString base; // scheme, host, optional port and path prefix; no trailing "/"
    QString user;
    QString password;
    QString streamId;
    QString ext = QStringLiteral("ts");
    // User and password were cut out of a live URL and are already
    // percent-encoded as they stood there.
    bool preEncoded = false;

    static std::optional<CatchupCreds> fromLiveUrl(const QString& url);
    static std::optional<CatchupCreds> fromParts(const QString& base, const QString& user, const QString& password,
                                                 const QString& streamId);
    static std::optional<CatchupCreds> forChannel(const Channel& channel, const std::optional<QString>& base,
                                                  const std::optional<QString>& user,
                                                  const std::optional<QString>& password);
    bool operator==(const CatchupCreds&) const = default;
};

// "yyyy-MM-dd:HH-mm" of the instant in UTC.
QString formatPanelStart(qint64 seconds);

// The URL for a programme [start, stop) (seconds, UTC) at `now`, with the
// panel's clock `offset` seconds ahead of UTC; none when the credentials are
// unusable or the programme has not begun.
std::optional<QString> buildTimeshiftUrl(const CatchupCreds& creds, bool exact, CatchupForm form, qint64 now,
                                         qint64 offset, qint64 start, qint64 stop);

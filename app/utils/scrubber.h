#pragma once

#include <QString>
#include <QStringView>

// Removes device identities, credentials and URLs from a text before it
// reaches a log line or a crash record. Every log helper and the crash
// reporter go through `scrub`; what it leaves (words, numbers, status codes,
// action names) stays readable.
//
//   URLs of any scheme                      -> "<url>" (an "action=" value is kept)
//   user:password@host                      -> "<redacted>@host"
//   /live|movie|series|timeshift/USER/PASS/ -> /live/<redacted>/<redacted>/
//   username=, password=, token=, ... values -> name=<redacted>
//   "password": "..." in JSON               -> "password":"<redacted>"
//   Authorization, Bearer, apikey, Cookie   -> header: <redacted>
//   "password: …" in plain text             -> "password: <redacted>"
//   the "VN:..." identity                   -> "<device>"
//   hardware MAC addresses                  -> "<mac>"
//   UUIDs and long hexadecimal ids          -> "<id>"
class Scrubber {
public:
    static QString scrub(QStringView text);
    static QString scrub(const QString& text) { return scrub(QStringView(text)); }

    // Routes every qDebug/qWarning/qCritical line through `scrub` before it
    // is written (installed once; later calls do nothing).
    static void installLogFilter();
};

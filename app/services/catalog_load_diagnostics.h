#pragma once

#include <QString>

// Remembers the short failure code of the last catalogue load ("net",
// "timeout", "auth", "expired", "empty", "json", "http<code>", "db") so that
// error texts can carry it.
class CatalogLoadDiagnostics {
public:
    static void record(const QString& code);
    static QString lastCode();
    static void reset();
    // The message followed by " (<code>)" when a code was recorded since
    // start, else the message unchanged.
    static QString withCode(const QString& message);
};

#pragma once

#include <QString>

// Remembers the short failure code of the last catalogue load ("net",
// "timeout", "auth", "expired", "empty", "json", "http<code>", "db",
// "storage") so that error texts can carry it.
class CatalogLoadDiagnostics {
public:
    static void record(const QString& code);
    static QString lastCode();
    static void reset();
};

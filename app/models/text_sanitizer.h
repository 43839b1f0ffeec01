#pragma once

#include <QString>

// The character filter applied to every provider name before it is shown,
// sorted or compared: drops control characters, invisible marks and scripts
// we cannot render, collapses double spaces and strips leading and trailing
// runs of spaces, "|" and ":". Pure and thread-safe.
class TextSanitizer {
public:
    // A null or empty input gives an empty text. An already clean ASCII name
    // is returned as the same (shared) string without building a new one.
    static QString clean(const QString& text);
};

#pragma once

#include <QString>

// The per-title audio memory. Only the title hash lives here so far.
class AudioPrefs {
public:
    // The first 12 characters of the lower-case hexadecimal SHA-1 digest of
    // the text's UTF-8 bytes.
    static QString hashOf(const QString& text);
};

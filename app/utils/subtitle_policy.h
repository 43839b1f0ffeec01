#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Language-code rules for subtitle and audio tags: one canonical code per
// language, its aliases and its name in its own language.
class SubtitleLanguages {
public:
    // Trimmed, lower-cased, cut at the first "-" or "_"; 2 or 3 letters a-z
    // or empty; "und", "zxx", "mis" and "mul" give empty; a known alias maps
    // to its canonical code ("eng" → "en", "pt_BR" → "pt").
    static QString canonical(const QString& tag);
    // The canonical code followed by at most two of its three-letter aliases.
    static QStringList aliases(const QString& tag);
    // The language's name in its own language, or none.
    static std::optional<QString> endonym(const QString& tag);
};

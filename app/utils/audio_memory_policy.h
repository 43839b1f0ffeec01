#pragma once

#include <QString>

#include <optional>

// Languages, commentary marks and label keys of audio tracks.
class AudioLanguages {
public:
    // `SubtitleLanguages::canonical`, then the extra three-letter codes.
    static QString fromTag(const QString& tag);
    // The one language a label names, or empty (none, several, or mixed audio).
    static QString fromLabel(const QString& label);
    // The tag's language when it has one, else the label's.
    static QString of(const QString& label, const QString& tag);
    static bool isCommentary(const QString& label);
    // The label's words, lower-cased, one space apart, under 25 characters.
    static QString labelWords(const QString& label);
    // 8 hex characters naming the label's wording, or empty.
    static QString labelKey(const QString& label);
    static bool isLabelKey(const QString& text);
    // 2 or 3 letters a-z.
    static bool isLanguageCode(const QString& text);
};

#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Splits provider names into the clean name and the parts rows show as
// secondary text: provider tags in front ("AR | ", "UK - ", "4K | "), a
// two-letter qualifier in parentheses at the end, and a release year.

struct TagSplit {
    QString text;               // the name without the tag
    std::optional<QString> tag; // the tag, when one was split off
    bool operator==(const TagSplit&) const = default;
};

struct PhoneTitleParts {
    QString name;
    std::optional<QString> tag;
    std::optional<QString> year;      // four digits
    std::optional<QString> qualifier; // two capital letters
    bool operator==(const PhoneTitleParts&) const = default;
};

struct YearSplit {
    QString rest;
    std::optional<QString> year;
    bool operator==(const YearSplit&) const = default;
};

TagSplit splitProviderTag(const QString& text);
YearSplit splitYear(const QString& text);
// The tag is split off only when the category carries it.
TagSplit splitLiveTitle(const QString& name, const std::optional<QString>& category);
PhoneTitleParts splitPhoneTitle(const QString& text, bool stripTag = true);
PhoneTitleParts splitTitleForRow(const QString& name, const std::optional<QString>& category);
// Whether the category's words hold the first word of the tag.
bool categoryCarriesTag(const QString& tag, const std::optional<QString>& category);
// The upper-cased runs of ASCII letters and digits.
QStringList _tokens(const QString& text);

// The home's three title clean-ups, which the display titles and the split
// above call as well.
class TitleCleanups {
public:
    // The cleaned title without a leading feed tag ("US - CNN" → "CNN").
    static QString cleanTitle(const QString& text);
    // The title without recognised two-letter qualifiers such as " (FR)".
    static QString stripQualifier(const QString& text);
    // The episode's own title after the last season/episode marker.
    static QString ownEpisodeTitle(const QString& text);
    // The end of a leading feed tag with its dash and the spaces after it
    // ("^[A-Z]{2}(?:-[A-Z]{2,5})?\s+-\s+"), or -1.
    static qsizetype feedTagHeadEnd(QStringView text);
    // A code that `stripQualifier` removes.
    static bool isQualifierCode(QStringView code);
};

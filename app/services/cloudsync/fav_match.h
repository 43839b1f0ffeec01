#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// One provider name parsed into a clean title key plus what was peeled off:
// a language or country tag, one quality word, qualifier phrases from
// parentheses and a year.
struct TitleInfo {
    QString key;        // remaining words, normalised, one space apart
    QString tag;        // canonical code, then the further words of a compound tag
    QString quality;    // one quality word
    QString qualifiers; // parenthesised phrases, sorted, one space apart
    std::optional<int> year; // the first "(1999)" or "[1999]"
    QString yearText;   // last word of the key when it is a year (two words or more)

    // The first word of the tag (empty without a tag).
    QString tagPrimary() const;
    TitleInfo withYear(std::optional<int> y) const
    {
        TitleInfo t = *this;
        t.year = y;
        return t;
    }
    bool operator==(const TitleInfo&) const = default;
};

struct EpisodeRef {
    QString seriesName;
    int season = 0;
    int episode = 0;
    bool operator==(const EpisodeRef&) const = default;
};

struct CompoundTag {
    QString quality;
    QString tag;
    bool operator==(const CompoundTag&) const = default;
};

// Title parsing and cross-playlist recognition of titles. Pure functions.
class FavMatch {
public:
    static TitleInfo info(const QString& name);
    static QString titleKey(const QString& name) { return info(name).key; }
    // Empty, "?", "favorite" or "favorites" (trimmed, any case).
    static bool isPlaceholderName(QStringView name);
    // "Name S1 E2" (capital S and E) → series name, season and episode.
    static std::optional<EpisodeRef> episodeOf(const QString& name);
    // A category name reduced to its words, without counts and noise words.
    static QString categoryKey(const QString& category);
    // The language code a category is for, or empty.
    static QString categoryLang(const QString& category);

    // Shared with the matcher.
    static QString _canonPrefix(QStringView text);
    static std::optional<CompoundTag> _compoundTag(QStringView code, QStringView hyphenPart);
    static std::optional<CompoundTag> _compoundIn(QStringView text);
    static QString _foldSuper(const QString& text);
    static bool _hasArabicScript(QStringView text);

    // Word tables (compared after normalisation).
    static bool isQualityWord(QStringView w);
    static bool isTechnicalWord(QStringView w);
    static bool isPromotionalWord(QStringView w);
    static bool isFillerWord(QStringView w);
    static bool isTagCode(QStringView w);
    static bool isCategoryNoiseWord(QStringView w);
    // The canonical code of a tag alias, or empty when `w` is no alias.
    static QStringView tagAlias(QStringView w);
};

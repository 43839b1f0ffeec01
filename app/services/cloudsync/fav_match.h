#pragma once

#include "models/channel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <variant>

struct SyncLine;
struct FavRef;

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

// A provider stream URL "scheme://host[:port]/[kind/]user/password/id[.ext]".
struct FavUrlParts {
    QString host;                // lower case, without port
    std::optional<QString> kind; // "live", "movie" or "series"; none without a kind segment
    QString user;                // as written
    QString id;                  // as written
    QString ext;                 // with its dot, as written, or empty
    bool operator==(const FavUrlParts&) const = default;
};

// Where a saved stream URL stands against this device's provider lines.
enum class FavLine { opaque, unknown, ownActive, ownOther, dead };

// How a match was found.
enum class MatchRung { providerId, name, extension, tieBreak };

// Why several candidates were offered instead of one.
enum class AmbiguityReason { year, poster, tag, qualifier, language, tvg, category, extension, siblings };

struct MatchFound {
    Channel channel;
    MatchRung rung;
};

struct MatchAmbiguous {
    bool proven = false;
    QList<Channel> candidates; // at most 8
    QList<AmbiguityReason> reasons;
    // Candidates that extend the saved title and nothing else.
    bool isOffer() const
    {
        return !candidates.isEmpty() && reasons.size() == 1 && reasons.first() == AmbiguityReason::extension;
    }
};

struct MatchNone {
    QList<Channel> near; // equal titles held back by a conflict
};

using MatchResult = std::variant<MatchFound, MatchAmbiguous, MatchNone>;

// What `FavMatch::rank` reports.
struct MatchRank {
    bool ambiguous = false;
    std::optional<Channel> found;
    QList<Channel> candidates;
};

struct MatchOptions {
    bool extend = false;
    std::optional<QString> rememberedUrl;
};

// Title parsing and cross-playlist recognition of titles. Pure functions.
class FavMatch {
public:
    // Stream URLs and provider families.
    static std::optional<FavUrlParts> parse(const QString& url);
    static QString family(const QString& host);
    static bool sameProvider(const QString& a, const QString& b) { return family(a) == family(b); }
    static bool isOwnLine(const QString& url, const QList<SyncLine>& lines);
    static FavLine lineState(const QString& url, const QList<SyncLine>& lines, const std::optional<SyncLine>& activeLine);
    // The URLs the same stream has on the user's lines (at most 24).
    static QStringList candidateUrls(const QString& url, const QList<SyncLine>& lines,
                                     const std::optional<SyncLine>& activeLine);
    // The poster file key of a movie-poster image URL, or none.
    static std::optional<QString> logoKey(const std::optional<QString>& logoUrl);
    // The host of the poster image service (a build setting), which
    // `logoKey` recognises.
    static QString posterImageHost();

    // Cross-playlist matching.
    static MatchResult match(const FavRef& ref, const QList<Channel>& candidates, const MatchOptions& options = {});
    static MatchRank rank(const FavRef& ref, const QList<Channel>& candidates);
    static TitleInfo refInfo(const FavRef& ref);
    static bool titlesCompatible(const QString& a, const QString& b);
    static bool _keysEqual(const TitleInfo& a, const TitleInfo& b);
    static QString langClass(const QString& code);
    static bool extensionKind(const QString& kind) { return kind == u"movie" || kind == u"series"; }
    static QStringList extensionQueries(const FavRef& ref);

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

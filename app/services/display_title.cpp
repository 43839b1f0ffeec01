/*
 * Turns a raw catalogue title into the parts that rows and headers show, and joins those parts
 * into lines. `DisplayTitle::of` hands the text to `compute`, which cleans it and chooses a path
 * by kind: live titles go through `splitLiveTitle` alone, series and episodes are first parsed for
 * season numbers, and what remains goes through `nameRule`. That rule works on the front of the
 * name, then on its end, and `episodeTitleRule` reuses it to recognise the series name inside an
 * episode title. `title` keeps its results in one unlocked table shared by the whole process, so
 * its calls must stay on one thread.
 */
#include "services/display_title.h"

#include "services/cloudsync/fav_match.h"
#include "services/cw/cw_identity.h"
#include "models/text_sanitizer.h"
#include "utils/bidi_text.h"
#include "utils/text_classes.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

using namespace textclass;

namespace {

constexpr int kMaxPeels = 6;
constexpr int kMaxTailPasses = 4;
constexpr qsizetype kMemoLimit = 256;

struct NameParts {
    QString name;
    std::optional<QString> tag;
    std::optional<QString> year;
    std::optional<QString> qualifier;
};

// Case-sensitive. A pair missing from the list is left in the name: "IT: Chapter Two" keeps its
// start because "IT" is not listed.
bool isColonCode(QStringView two)
{
    static const std::array<QStringView, 20> codes = {u"AR", u"EN", u"FR", u"DE", u"ES", u"TR", u"NL",
                                                      u"PL", u"PT", u"RU", u"SE", u"NO", u"DK", u"FI",
                                                      u"UK", u"US", u"CA", u"AU", u"IN", u"PK"};
    return std::find(codes.begin(), codes.end(), two) != codes.end();
}

// "AR: Rest": two listed capitals, optional spaces, ":", at least one space.
std::optional<QString> colonTagRest(const QString& s)
{
    const qsizetype n = s.size();
    if (n < 4 || !isAsciiUpper(s[0]) || !isAsciiUpper(s[1]))
        return std::nullopt;
    qsizetype i = 2;
    while (i < n && isSpace(s[i]))
        ++i;
    if (i >= n || s[i] != u':')
        return std::nullopt;
    const qsizetype colon = i++;
    while (i < n && isSpace(s[i]))
        ++i;
    // `i == colon + 1` means no space followed the colon, so "US:Name" is not split, while "US:
    // Name" gives "Name".
    if (i == colon + 1 || i >= n || !isColonCode(QStringView(s).first(2)))
        return std::nullopt;
    return s.mid(i);
}

// Non-capturing group spliced into both patterns below. Each pattern is anchored at the end of the
// name, so only a trailing word is matched.
constexpr auto kQualityWords = "(?:HD|FHD|UHD|4K|8K|SD|HEVC|H264|H265|X265|1080P|720P|2160P|BLURAY|WEB-DL)";

const QRegularExpression& bracketedQuality()
{
    static const QRegularExpression re(
        QStringLiteral("\\s*[\\[(]\\s*%1\\s*[\\])]\\s*$").arg(QLatin1StringView(kQualityWords)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The leading `\s+` is required: it stops "HD" from matching inside a longer word and keeps a name
// that is only "4K" whole.
const QRegularExpression& plainQuality()
{
    static const QRegularExpression re(
        QStringLiteral("\\s+(?:[-|]\\s*)?%1\\s*$").arg(QLatin1StringView(kQualityWords)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The punctuation branch comes first so that " - " is taken as one separator. With `\s+` first,
// the match would end at the space and leave the dash on the episode title.
const QRegularExpression& episodeSeparator()
{
    static const QRegularExpression re(QStringLiteral("\\s*[-\\x{2013}\\x{2014}\\x{00B7}:]\\s*|\\s+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The name without a trailing quality word, or none.
std::optional<QString> stripQuality(const QString& s)
{
    // The first pattern that matches decides. If its cut would leave no word, the name stays as it
    // is and the second pattern is not tried.
    for (const QRegularExpression* re : {&bracketedQuality(), &plainQuality()}) {
        const QRegularExpressionMatch m = re->match(s);
        if (!m.hasMatch())
            continue;
        const QString before = trimmedEnd(s.left(m.capturedStart()));
        if (!before.isEmpty() && hasWord(before))
            return before;
        return std::nullopt;
    }
    return std::nullopt;
}

void appendTag(std::optional<QString>& tag, const QString& more)
{
    tag = tag ? *tag + u' ' + more : more;
}

// Each loop repeats because removing one part can uncover another, and both have a fixed limit. If
// nothing with a word survives, all the splits are discarded and the trimmed input is the name.
NameParts nameRule(const QString& input)
{
    QString s = trimmed(input);
    std::optional<QString> tag;
    for (int peel = 0; peel < kMaxPeels; ++peel) {
        const TagSplit pt = splitProviderTag(s);
        if (pt.tag) {
            appendTag(tag, *pt.tag);
            s = pt.text;
            continue;
        }
        if (const auto rest = colonTagRest(s)) {
            const QString r = trimmed(*rest);
            // A colon code is peeled only if a word remains after it. Tags collect from left to
            // right, so peeling "AR" and then "EN" gives "AR EN".
            if (!r.isEmpty() && hasWord(r)) {
                appendTag(tag, s.left(2));
                s = r;
                continue;
            }
        }
        break;
    }
    std::optional<QString> year, qualifier;
    for (int pass = 0; pass < kMaxTailPasses; ++pass) {
        bool changed = false;
        const PhoneTitleParts pp = splitPhoneTitle(s, false);
        // Requiring a changed name is what lets the loop end. For "Name (2019) HD", dropping "HD"
        // puts the year at the end, where the next pass can find it.
        if (pp.name != s && hasWord(pp.name)) {
            s = pp.name;
            // The value found first, nearest the end of the original name, is kept; later passes
            // do not replace it.
            if (!year)
                year = pp.year;
            if (!qualifier)
                qualifier = pp.qualifier;
            changed = true;
        }
        if (const auto stripped = stripQuality(s)) {
            s = *stripped;
            changed = true;
        }
        if (!changed)
            break;
    }
    if (!s.isEmpty() && hasWord(s))
        return NameParts{s, tag, year, qualifier};
    return NameParts{trimmed(input), std::nullopt, std::nullopt, std::nullopt};
}

bool usable(const QString& s) { return !s.isEmpty() && hasWord(s); }

// Gives the episode title only if it says more than the series name; `n` must already have been
// through `nameRule`, so that the keys compare like with like.
std::optional<QString> episodeTitleRule(const QString& e, const NameParts& n)
{
    const QString u = trimmed(TitleCleanups::ownEpisodeTitle(e));
    if (!usable(u))
        return std::nullopt;
    const QString k = FavMatch::titleKey(n.name);
    // Without a key for the series name there is nothing to compare, so the title is kept.
    if (k.isEmpty())
        return u;
    if (FavMatch::titleKey(nameRule(u).name) == k)
        return std::nullopt; // only repeats the series name
    // Tries each separator from the left until the text before it has the series' key. With series
    // "Dark Matter" and "Dark Matter - Pilot", the first space yields only "Dark"; the dash yields
    // the full name, leaving "Pilot".
    for (auto it = episodeSeparator().globalMatch(u); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString before = u.left(m.capturedStart());
        if (before.isEmpty() || FavMatch::titleKey(nameRule(before).name) != k)
            continue;
        const QString after = trimmed(u.mid(m.capturedEnd()));
        if (!usable(after))
            return std::nullopt;
        // Cleaned a second time, because an episode marker may have stood behind the series name
        // and only now starts the text.
        const QString own = trimmed(TitleCleanups::ownEpisodeTitle(after));
        return usable(own) ? std::optional<QString>(own) : std::nullopt;
    }
    return u;
}

DisplayParts fromName(const NameParts& n)
{
    DisplayParts p;
    p.name = n.name;
    p.year = n.year;
    p.qualifier = n.qualifier;
    p.tag = n.tag;
    return p;
}

DisplayParts compute(const QString& raw, const QString& kindText, const std::optional<QString>& seriesName,
                     const DisplayTitle::SeasonEpisodeLabel& seasonEpisode)
{
    const QString t = TextSanitizer::clean(raw);
    if (!usable(t))
        return DisplayParts{trimmed(raw), {}, {}, {}, {}, {}};
    const DisplayKind kind = DisplayTitle::kindOf(kindText);
    if (kind == DisplayKind::live)
        return DisplayParts{splitLiveTitle(t, std::nullopt).text, {}, {}, {}, {}, {}};
    if (kind == DisplayKind::series || kind == DisplayKind::episode) {
        // Numbers found in the title take precedence over `seriesName`, which is used only when
        // parsing fails. If neither applies, a series or episode is treated like a film.
        if (const auto ep = CwIdentity::parseEpisode(t)) {
            const NameParts n = nameRule(ep->seriesName);
            DisplayParts p = fromName(n);
            // Season 2 without an episode gives "S2". With episode 5 the caller's label function
            // is used, or "S2 E5" when that function is empty.
            if (!ep->episode)
                p.episodeLabel = QStringLiteral("S%1").arg(ep->season);
            else if (seasonEpisode)
                p.episodeLabel = seasonEpisode(ep->season, *ep->episode);
            else
                p.episodeLabel = QStringLiteral("S%1 E%2").arg(ep->season).arg(*ep->episode);
            p.episodeTitle = episodeTitleRule(ep->episodeTitle, n);
            return p;
        }
        if (seriesName) {
            const QString sc = TextSanitizer::clean(*seriesName);
            if (usable(sc)) {
                const NameParts n = nameRule(sc);
                DisplayParts p = fromName(n);
                p.episodeTitle = episodeTitleRule(t, n);
                return p;
            }
        }
    }
    return fromName(nameRule(t));
}

// Display names by kind and raw title, for `DisplayTitle::title`.
QHash<QString, QString>& memo()
{
    static QHash<QString, QString> m;
    return m;
}

} // namespace

QStringList DisplayParts::lineParts() const
{
    QStringList parts;
    parts.append(name);
    if (episodeLabel && !episodeLabel->isEmpty())
        parts.append(*episodeLabel);
    if (episodeTitle && !episodeTitle->isEmpty())
        parts.append(*episodeTitle);
    // An empty QString equals a null one, so this also drops an empty name, which was added
    // unchecked.
    parts.removeAll(QString());
    return parts;
}

QString DisplayParts::line() const { return lineParts().join(QStringLiteral(" \u00B7 ")); }

QString DisplayParts::lineWithYear() const
{
    if (!episodeLabel && year)
        return name + QStringLiteral(" (") + *year + u')';
    return line();
}

QString DisplayParts::readingLine(bool rightToLeft) const
{
    QStringList parts = lineParts();
    // One part reads in its own direction, and so does "Name (2019)".
    if (parts.size() < 2 || (!episodeLabel && year))
        return lineWithYear();
    // Isolation has to happen before the join; afterwards the parts could no longer be told apart.
    for (QString& part : parts)
        part = bidi::isolated(part);
    return bidi::directed(parts.join(QStringLiteral(" \u00B7 ")), rightToLeft);
}

// Filled by position, so the order here must follow the field order of `PhoneTitleParts`.
PhoneTitleParts DisplayParts::toPhoneParts() const { return PhoneTitleParts{name, tag, year, qualifier}; }

DisplayKind DisplayTitle::kindOf(QStringView kind)
{
    const QString k = kind.toString().toLower();
    if (k == u"series")
        return DisplayKind::series;
    if (k == u"episode")
        return DisplayKind::episode;
    if (k == u"live" || k == u"radio")
        return DisplayKind::live;
    return DisplayKind::movie;
}

DisplayParts DisplayTitle::of(const QString& raw, const QString& kind, const std::optional<QString>& seriesName,
                              const SeasonEpisodeLabel& seasonEpisode)
{
    // Any exception from the parsing steps ends here, and the caller gets the trimmed raw text as
    // the name.
    try {
        return compute(raw, kind, seriesName, seasonEpisode);
    } catch (...) {
        return DisplayParts{trimmed(raw), {}, {}, {}, {}, {}};
    }
}

QString DisplayTitle::title(const QString& raw, const QString& kind)
{
    // `of` is called with only these two values, so the key covers everything the caller passes
    // in.
    const QString key = kind + QStringLiteral("|||") + raw;
    auto& m = memo();
    if (auto it = m.constFind(key); it != m.constEnd())
        return *it;
    const QString name = of(raw, kind).name;
    // Emptied as a whole before the insert, so the table never holds more than 256 names.
    if (m.size() >= kMemoLimit)
        m.clear();
    m.insert(key, name);
    return name;
}

qsizetype DisplayTitle::_memoSize() { return memo().size(); }

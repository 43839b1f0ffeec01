/*
 * Turns channel names, category names and stream URLs into comparable facts, and uses them to find
 * a saved favorite again in another list of channels. info() reduces a name to a key plus tag,
 * quality, year and qualifiers, while parse() splits a stream URL into host, user and id. A
 * Matcher, built for one call of match(), narrows the candidates by kind, then tries the stream
 * id, equal names and finally names longer or shorter by a few words. The word tables are static
 * and are compared with search-key words, so text has to be normalised before a lookup.
 */
#include "services/cloudsync/fav_match.h"

#include "core/build_settings.h"

#include "utils/search_keys.h"
#include "services/cloudsync/cloudsync_localize.h"
#include "services/cloudsync/fav_ident.h"
#include "services/cw/seen_accounts.h"
#include "utils/text_classes.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace textclass;

namespace {

// A small constant set of short words, bucketed by length and first unit.
class WordSet {
public:
    // Stores views, not copies, so the words must outlive the set; the string literals used here
    // do. Each word needs 1 to 15 units, because the length goes into the bucket index unchecked:
    // 16 units would give an index of at least 16 * 64 = 1024, past the last slot 1023.
    WordSet(std::initializer_list<QStringView> words)
    {
        for (QStringView w : words)
            _b[bucket(w)].push_back(w);
    }
    // Exact, case-sensitive comparison of the whole text. Empty or overlong input is turned away
    // first, since bucket() reads the first unit and the table has no slots for lengths above
    // kMaxLen.
    bool contains(QStringView s) const
    {
        if (s.isEmpty() || s.size() > kMaxLen)
            return false;
        // A bucket number fixes the word length, so both ranges are equally long and reading from
        // s.begin() cannot run past the end of s.
        for (QStringView w : _b[bucket(s)])
            if (std::equal(w.begin(), w.end(), s.begin()))
                return true;
        return false;
    }

private:
    static constexpr qsizetype kMaxLen = 15;
    // Length times 64 plus the low six bits of the first unit. For "hd" that is 2 * 64 + (104 &
    // 63) = 128 + 40 = 168. Words of different length never share a bucket; words of one length
    // may, which is why contains() still compares them.
    static size_t bucket(QStringView w) { return size_t(w.size()) * 64 + (w[0].unicode() & 63); }
    std::array<std::vector<QStringView>, (kMaxLen + 1) * 64> _b;
};

const WordSet& qualityWords()
{
    static const WordSet s{u"hd", u"fhd", u"uhd", u"sd", u"4k", u"8k", u"1080p", u"720p", u"2160p", u"480p"};
    return s;
}
// Contains each word of qualityWords() as well, so code that wants to keep the quality has to ask
// for it before it discards technical words.
const WordSet& technicalWords()
{
    static const WordSet s{u"hd",    u"fhd",   u"uhd",   u"sd",    u"4k",    u"8k",    u"1080p", u"720p",
                           u"2160p", u"480p",  u"hevc",  u"h264",  u"h265",  u"x264",  u"x265",  u"1080i",
                           u"60fps", u"50fps", u"25fps", u"hdr",   u"fullhd", u"ultrahd"};
    return s;
}
const WordSet& promotionalWords()
{
    static const WordSet s{u"new",  u"vip",   u"multi", u"premium", u"top", u"hot",  u"live", u"sub",  u"dub",
                           u"dubbed", u"subbed", u"full", u"extra", u"247", u"24 7", u"plus", u"pro", u"max"};
    return s;
}
const WordSet& fillerWords()
{
    static const WordSet s{u"new", u"vip", u"top", u"hot", u"plus", u"pro", u"max", u"multi", u"premium", u"full",
                           u"extra"};
    return s;
}
// Holds codes in canonical form next to some that aliases() rewrites, such as "gb" and "usa". "sd"
// is both a code here and a quality word, so the order in which callers test the two sets decides
// how it is read.
const WordSet& tagCodes()
{
    static const WordSet s{
        u"ar",  u"ara", u"arb", u"uk",  u"gb",  u"us",  u"usa", u"ca",  u"au",  u"nz",  u"ie",  u"fr",  u"fra",
        u"de",  u"ger", u"deu", u"it",  u"ita", u"es",  u"spa", u"pt",  u"por", u"br",  u"tr",  u"tur", u"nl",
        u"be",  u"ch",  u"at",  u"se",  u"sv",  u"dk",  u"da",  u"no",  u"nb",  u"fi",  u"pl",  u"ro",  u"ru",
        u"gr",  u"bg",  u"rs",  u"hr",  u"ba",  u"al",  u"mk",  u"si",  u"cz",  u"sk",  u"hu",  u"ua",  u"il",
        u"ir",  u"fa",  u"iq",  u"sa",  u"ae",  u"eg",  u"ma",  u"dz",  u"tn",  u"ly",  u"lb",  u"sy",  u"jo",
        u"kw",  u"qa",  u"bh",  u"om",  u"ye",  u"sd",  u"in",  u"pk",  u"bd",  u"lk",  u"np",  u"af",  u"cn",
        u"jp",  u"kr",  u"th",  u"vn",  u"my",  u"sg",  u"id",  u"ph",  u"mx",  u"cl",  u"co",  u"pe",  u"ve",
        u"ex",  u"en",  u"eng", u"kur", u"alb", u"lat", u"latino", u"afr", u"ee", u"lv",  u"lt",  u"is",  u"cy",
        u"mt",  u"lu"};
    return s;
}
const WordSet& noiseWords()
{
    static const WordSet s{u"new", u"vip",  u"hd",   u"fhd",  u"uhd",   u"sd",   u"4k",
                           u"8k",  u"hevc", u"h264", u"h265", u"1080p", u"720p", u"2160p"};
    return s;
}

struct Alias {
    QStringView word;
    QStringView code;
    // Orders by the word alone, which lets tagAlias() search with an entry whose code is empty.
    bool operator<(const Alias& o) const { return word < o.word; }
};
const std::vector<Alias>& aliases()
{
    static const std::vector<Alias> a = [] {
        std::vector<Alias> v{
            {u"gb", u"uk"},          {u"united kingdom", u"uk"}, {u"england", u"uk"},   {u"britain", u"uk"},
            {u"usa", u"us"},         {u"america", u"us"},        {u"fra", u"fr"},       {u"france", u"fr"},
            {u"french", u"fr"},      {u"ger", u"de"},            {u"deu", u"de"},       {u"germany", u"de"},
            {u"german", u"de"},      {u"ara", u"ar"},            {u"arb", u"ar"},       {u"arabic", u"ar"},
            {u"spa", u"es"},         {u"spain", u"es"},          {u"spanish", u"es"},   {u"ita", u"it"},
            {u"italy", u"it"},       {u"italian", u"it"},        {u"por", u"pt"},       {u"portugal", u"pt"},
            {u"tur", u"tr"},         {u"turkey", u"tr"},         {u"turkish", u"tr"},   {u"eng", u"en"},
            {u"english", u"en"},     {u"sv", u"se"},             {u"sweden", u"se"},    {u"da", u"dk"},
            {u"denmark", u"dk"},     {u"nb", u"no"},             {u"norway", u"no"},    {u"finland", u"fi"},
            {u"netherlands", u"nl"}, {u"dutch", u"nl"},          {u"belgium", u"be"},   {u"switzerland", u"ch"},
            {u"austria", u"at"},     {u"poland", u"pl"},         {u"romania", u"ro"},   {u"russia", u"ru"},
            {u"greece", u"gr"},      {u"albania", u"al"},        {u"ireland", u"ie"},   {u"canada", u"ca"},
            {u"australia", u"au"},   {u"india", u"in"},          {u"pakistan", u"pk"},  {u"egypt", u"eg"},
            {u"morocco", u"ma"},     {u"algeria", u"dz"},        {u"tunisia", u"tn"},   {u"saudi", u"sa"},
            {u"kurdish", u"kur"}};
        // tagAlias() does a binary search, so the list has to be sorted before first use. Sorting
        // here lets new pairs be added in any place. Words must stay unique, because the search
        // looks at the first of several equal entries.
        std::sort(v.begin(), v.end());
        return v;
    }();
    return a;
}

// Superscript and modifier letters folded to plain letters and digits.
char16_t superFold(char16_t c)
{
    switch (c) {
    case 0x1D2C: return u'a'; case 0x1D2E: return u'b'; case 0x1D30: return u'd'; case 0x1D31: return u'e';
    case 0x1D33: return u'g'; case 0x1D34: return u'h'; case 0x1D35: return u'i'; case 0x1D36: return u'j';
    case 0x1D37: return u'k'; case 0x1D38: return u'l'; case 0x1D39: return u'm'; case 0x1D3A: return u'n';
    case 0x1D3C: return u'o'; case 0x1D3E: return u'p'; case 0x1D3F: return u'r'; case 0x1D40: return u't';
    case 0x1D41: return u'u'; case 0x1D42: return u'w'; case 0x1D43: return u'a'; case 0x1D47: return u'b';
    case 0x1D9C: return u'c'; case 0x1D48: return u'd'; case 0x1D49: return u'e'; case 0x1DA0: return u'f';
    case 0x1D4D: return u'g'; case 0x02B0: return u'h'; case 0x2071: return u'i'; case 0x02B2: return u'j';
    case 0x1D4F: return u'k'; case 0x02E1: return u'l'; case 0x1D50: return u'm'; case 0x207F: return u'n';
    case 0x1D52: return u'o'; case 0x1D56: return u'p'; case 0x02B3: return u'r'; case 0x02E2: return u's';
    case 0x1D57: return u't'; case 0x1D58: return u'u'; case 0x1D5B: return u'v'; case 0x02B7: return u'w';
    case 0x02E3: return u'x'; case 0x02B8: return u'y'; case 0x1DBB: return u'z'; case 0x2070: return u'0';
    case 0x00B9: return u'1'; case 0x00B2: return u'2'; case 0x00B3: return u'3'; case 0x2074: return u'4';
    case 0x2075: return u'5'; case 0x2076: return u'6'; case 0x2077: return u'7'; case 0x2078: return u'8';
    case 0x2079: return u'9';
    default: return 0;
    }
}

// Cheap range test that spares most characters the switch in superFold(). Its ranges must cover
// each case listed there; a new case outside them would never be reached.
inline bool maySuperFold(char16_t c)
{
    return c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0x2B0 && c <= 0x2E3) || (c >= 0x1D2C && c <= 0x1DBB)
        || (c >= 0x2070 && c <= 0x207F);
}

inline qsizetype skipSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

inline qsizetype letterRunEnd(QStringView s, qsizetype i)
{
    while (i < s.size() && isAsciiLetter(s[i]))
        ++i;
    return i;
}

// "(?:-[A-Za-z0-9]{2,4}){0,max}" from `i`; returns the end of the groups.
qsizetype hyphenGroupsEnd(QStringView s, qsizetype i, int max)
{
    for (int g = 0; g < max; ++g) {
        if (i >= s.size() || s[i] != u'-')
            break;
        qsizetype j = i + 1;
        while (j < s.size() && isAsciiAlnum(s[j]))
            ++j;
        const qsizetype len = j - i - 1;
        if (len < 2 || len > 4)
            break;
        i = j;
    }
    return i;
}

// The year of "^\s*((?:19|20)\d{2})\s*$".
std::optional<int> yearIn(QStringView s)
{
    const QStringView t = trimmedView(s);
    if (t.size() != 4 || !isDigit(t[0]) || !isDigit(t[1]) || !isDigit(t[2]) || !isDigit(t[3]))
        return std::nullopt;
    if (!((t[0] == u'1' && t[1] == u'9') || (t[0] == u'2' && t[1] == u'0')))
        return std::nullopt;
    return t.toInt();
}

// Empty text counts as no digit run, so callers may treat a true result as at least one digit.
bool isDigitRun(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// The words of the search key of `text`: views into `key`.
QList<QStringView> words(QStringView text, QString& key)
{
    key = normalizeSearchKey(text);
    return QStringView(key).split(u' ', Qt::SkipEmptyParts);
}

// Skips spaces, stars, bullets, a heart, the emoji variation selector and regional indicators at
// the start, in any mix. A flag is a pair of regional indicators, and each of those is a surrogate
// pair, so one flag takes two rounds of two units. The first other character ends the scan.
QString removeLeadingFlags(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (isSpace(c) || c == 0x2605 || c == 0x2606 || c == 0x2B50 || c == 0x25CF || c == 0x25AA || c == 0x25B6
            || c == 0x2764 || c == 0xFE0F) {
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1].unicode());
            if (cp >= 0x1F1E6 && cp <= 0x1F1FF) {
                i += 2;
                continue;
            }
        }
        break;
    }
    return i == 0 ? s : s.mid(i);
}

// Covers arrows and pictographs together with the joiner, variation selectors and keycap mark that
// glue emoji sequences together. Without the latter, invisible leftovers of an emoji would stay in
// the name.
inline bool isSymbol(char32_t cp)
{
    return (cp >= 0x2190 && cp <= 0x2BFF) || (cp >= 0x1F000 && cp <= 0x1FAFF) || cp == 0x200D || cp == 0xFE0E
        || cp == 0xFE0F || cp == 0x20E3;
}

// Symbols become spaces; "+" becomes " plus ".
QString replaceSymbolsAndPlus(const QString& s)
{
    const qsizetype n = s.size();
    bool any = false;
    // Quick scan that lets ordinary names return without a copy. It is wider than isSymbol(), so
    // an en dash triggers the slow path and is then copied unchanged. It must not become narrower
    // than isSymbol(), or some symbols would survive.
    for (qsizetype i = 0; i < n && !any; ++i) {
        const char16_t c = s[i].unicode();
        any = c == u'+' || (c >= 0x200D && c <= 0x2BFF) || c == 0xFE0E || c == 0xFE0F || QChar::isHighSurrogate(c);
    }
    if (!any)
        return s;
    QString out;
    out.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
        // Reads a surrogate pair as one code point and copies or replaces it as a whole; the step
        // at the loop's end then skips the low half. "Kids+" becomes "Kids plus ", so names with
        // and without the sign keep different keys.
        char32_t cp = s[i].unicode();
        qsizetype w = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), s[i + 1].unicode());
            w = 2;
        }
        if (isSymbol(cp))
            out.append(u' ');
        else if (cp == u'+')
            out.append(u" plus ");
        else
            out.append(QStringView(s).sliced(i, w));
        i += w - 1;
    }
    return out;
}

// Result of the hand-written prefix matchers below. The groups are views into the scanned text, so
// they must be used or copied before that text is replaced. `end` is where the rest of the title
// starts.
struct PrefixMatch {
    qsizetype end = -1; // -1: no match
    QStringView g1;
    QStringView g2;
};

// "^\s*\[([^\]]{1,8})\]\s*[:|\-]?\s*"
PrefixMatch bracketPrefix(QStringView s)
{
    PrefixMatch m;
    qsizetype i = skipSpaces(s, 0);
    if (i >= s.size() || s[i] != u'[')
        return m;
    const qsizetype close = s.indexOf(u']', i + 1);
    const qsizetype len = close - i - 1;
    if (close < 0 || len < 1 || len > 8)
        return m;
    m.g1 = s.sliced(i + 1, len);
    qsizetype j = skipSpaces(s, close + 1);
    if (j < s.size() && (s[j] == u':' || s[j] == u'|' || s[j] == u'-'))
        ++j;
    m.end = skipSpaces(s, j);
    return m;
}

// "^\s*(?:\|([^|]{1,8})\||([A-Za-z]{2,6}(?:-[A-Za-z0-9]{2,4}){0,2})\s*\|)\s*"
PrefixMatch pipePrefix(QStringView s)
{
    PrefixMatch m;
    const qsizetype i = skipSpaces(s, 0);
    if (i >= s.size())
        return m;
    if (s[i] == u'|') {
        const qsizetype close = s.indexOf(u'|', i + 1);
        const qsizetype len = close - i - 1;
        if (close < 0 || len < 1 || len > 8)
            return m;
        m.g1 = s.sliced(i + 1, len);
        m.end = skipSpaces(s, close + 1);
        return m;
    }
    const qsizetype le = letterRunEnd(s, i);
    if (le - i < 2 || le - i > 6)
        return m;
    const qsizetype ge = hyphenGroupsEnd(s, le, 2);
    const qsizetype j = skipSpaces(s, ge);
    if (j >= s.size() || s[j] != u'|')
        return m;
    m.g2 = s.sliced(i, ge - i);
    m.end = skipSpaces(s, j + 1);
    return m;
}

// "^\s*([A-Za-z]{2,6})((?:-[A-Za-z0-9]{2,4}){0,2})(?:\s*[:»•·]\s*|\s+[-–—]\s+)(?=\S)"
PrefixMatch codePrefix(QStringView s)
{
    PrefixMatch m;
    const qsizetype i = skipSpaces(s, 0);
    const qsizetype le = letterRunEnd(s, i);
    if (le - i < 2 || le - i > 6)
        return m;
    const qsizetype ge = hyphenGroupsEnd(s, le, 2);
    const qsizetype n = s.size();
    qsizetype q = skipSpaces(s, ge);
    qsizetype end = -1;
    if (q < n && (s[q] == u':' || s[q] == u'\u00BB' || s[q] == u'\u2022' || s[q] == u'\u00B7')) {
        const qsizetype r = skipSpaces(s, q + 1);
        if (r < n)
            end = r;
    } else if (q > ge && q < n && (s[q] == u'-' || s[q] == u'\u2013' || s[q] == u'\u2014')) {
        // A dash separates a code from the title only with space on both sides: `q > ge` proves
        // the space before it and `r > q + 1` the one after. "UK - Title" matches, while
        // "UK-Title" does not.
        const qsizetype r = skipSpaces(s, q + 1);
        if (r > q + 1 && r < n)
            end = r;
    }
    if (end < 0)
        return m;
    m.g1 = s.sliced(i, le - i);
    m.g2 = s.sliced(le, ge - le);
    m.end = end;
    return m;
}

// Replaces every "(...)" by a space, handing its inner text to `inner`.
template <class F>
QString replaceParens(const QString& s, F&& inner)
{
    if (!s.contains(u'('))
        return s;
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = s.indexOf(u'(', pos);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(u')', open + 1);
        if (close < 0)
            break;
        out.append(QStringView(s).sliced(pos, open - pos));
        out.append(u' ');
        inner(QStringView(s).sliced(open + 1, close - open - 1));
        pos = close + 1;
    }
    if (pos == 0)
        return s;
    out.append(QStringView(s).sliced(pos));
    return out;
}

// Replaces every "[ 1999 ]" by a space; the first year is handed back.
QString replaceSquareYears(const QString& s, std::optional<int>& year)
{
    if (!s.contains(u'['))
        return s;
    QString out;
    qsizetype pos = 0, i = 0;
    const qsizetype n = s.size();
    bool any = false;
    while ((i = s.indexOf(u'[', i)) >= 0) {
        qsizetype j = skipSpaces(s, i + 1);
        if (j + 4 <= n) {
            const auto y = yearIn(QStringView(s).sliced(j, 4));
            qsizetype k = skipSpaces(s, j + 4);
            if (y && k < n && s[k] == u']') {
                out.append(QStringView(s).sliced(pos, i - pos));
                out.append(u' ');
                if (!year)
                    year = y;
                pos = i = k + 1;
                any = true;
                continue;
            }
        }
        // Not a year: move on by one character and leave the bracket in the text for
        // replaceBrackets().
        ++i;
    }
    if (!any)
        return s;
    out.append(QStringView(s).sliced(pos));
    return out;
}

// Replaces every "[...]" and "{...}" by a space.
QString replaceBrackets(const QString& s)
{
    if (!s.contains(u'[') && !s.contains(u'{'))
        return s;
    QString out;
    qsizetype pos = 0;
    const qsizetype n = s.size();
    bool any = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c != u'[' && c != u'{')
            continue;
        const qsizetype close = s.indexOf(c == u'[' ? u']' : u'}', i + 1);
        if (close < 0)
            continue;
        out.append(QStringView(s).sliced(pos, i - pos));
        out.append(u' ');
        pos = close + 1;
        i = close;
        any = true;
    }
    if (!any)
        return s;
    out.append(QStringView(s).sliced(pos));
    return out;
}

// Letters at which info() may cut a word next to a digit: lower-case ASCII and the Arabic block.
// Accented Latin letters are not included, so no cut is made between them and a digit.
inline bool seamLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c.unicode() >= 0x600 && c.unicode() <= 0x6FF); }

// Group 1 is the shortest possible series name, group 2 the season, group 3 the episode. The
// closing lookahead refuses longer numbers instead of cutting them: "S1E12345" does not match at
// all. Matching is case-sensitive, and text after the episode number is allowed.
const QRegularExpression& episodeRe()
{
    static const QRegularExpression re(
        QStringLiteral("^([^\\n\\r\\x{2028}\\x{2029}]+?)(?:\\s*[-\\x{2013}\\x{2014}\\x{00B7}:]\\s*|\\s+)"
                       "S([0-9]{1,3})\\s*E([0-9]{1,4})(?![0-9])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& countInParens()
{
    static const QRegularExpression re(QStringLiteral("\\(\\s*[0-9]+\\s*\\)|\\[\\s*[0-9]+\\s*\\]"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

// These tests compare the word as it stands, so pass a word taken from a search key; raw text such
// as "HD" is not found.
bool FavMatch::isQualityWord(QStringView w) { return qualityWords().contains(w); }
bool FavMatch::isTechnicalWord(QStringView w) { return technicalWords().contains(w); }
bool FavMatch::isPromotionalWord(QStringView w) { return promotionalWords().contains(w); }
bool FavMatch::isFillerWord(QStringView w) { return fillerWords().contains(w); }
bool FavMatch::isTagCode(QStringView w) { return tagCodes().contains(w); }
bool FavMatch::isCategoryNoiseWord(QStringView w) { return noiseWords().contains(w); }

// Returns a null view when the word has no alias, and callers test for exactly that. A hit points
// into a string literal and therefore stays valid. The whole text is compared, so "united kingdom"
// is found when passed as one key, not word by word.
QStringView FavMatch::tagAlias(QStringView w)
{
    const auto& a = aliases();
    const auto it = std::lower_bound(a.begin(), a.end(), Alias{w, {}});
    return (it != a.end() && it->word == w) ? it->code : QStringView();
}

// A tag may carry extra words after its code, as in "ar kids"; this gives the leading "ar". An
// empty tag gives an empty string.
QString TitleInfo::tagPrimary() const
{
    const qsizetype sp = tag.indexOf(u' ');
    return sp < 0 ? tag : tag.left(sp);
}

// Names that say nothing about the channel. info() answers them with an empty TitleInfo, whose
// empty key in turn keeps the matcher from comparing by name.
bool FavMatch::isPlaceholderName(QStringView name)
{
    const QStringView t = trimmedView(name);
    if (t.isEmpty() || t == u"?")
        return true;
    return t.compare(u"favorite", Qt::CaseInsensitive) == 0 || t.compare(u"favorites", Qt::CaseInsensitive) == 0;
}

// Normalises first and looks up the alias second, because the alias words are written as search
// keys. The key "england" becomes "uk"; a key without an alias, such as "kids", is returned as it
// is, so the result need not be a known code.
QString FavMatch::_canonPrefix(QStringView text)
{
    const QString n = normalizeSearchKey(text);
    const QStringView code = tagAlias(n);
    return code.isNull() ? n : code.toString();
}

// Needs a known code in front; otherwise the result is empty and the caller leaves the title
// untouched. For "AR" with "-HD-KIDS" the loop puts "hd" into the quality and "kids" into the
// extras, giving the tag "ar kids". An empty hyphen part returns the bare code.
std::optional<CompoundTag> FavMatch::_compoundTag(QStringView code, QStringView hyphenPart)
{
    const QString c = _canonPrefix(code);
    if (!isTagCode(c))
        return std::nullopt;
    if (hyphenPart.isEmpty())
        return CompoundTag{QString(), c};
    // With hyphen groups, code and groups must share one case. "AR-KIDS" and "ar-kids" pass, but
    // "Ar-Kids" is refused, since mixed case may well be a hyphenated word of the title.
    const QString whole = code.toString() + hyphenPart.toString();
    if (whole != whole.toUpper() && whole != whole.toLower())
        return std::nullopt;
    QString quality;
    QStringList extras;
    for (QStringView part : hyphenPart.split(u'-', Qt::SkipEmptyParts)) {
        const QString n = normalizeSearchKey(part);
        if (n.isEmpty())
            return std::nullopt;
        // Quality is asked first because quality words are technical words too and would otherwise
        // be skipped by the next branch. If two parts are quality words, the later one stays.
        if (isQualityWord(n))
            quality = n;
        else if (isFillerWord(n) || isTechnicalWord(n))
            continue;
        else
            extras.append(n);
    }
    return CompoundTag{quality, extras.isEmpty() ? c : c + u' ' + extras.join(u' ')};
}

// Accepts text that consists of nothing but a code and one or two hyphen groups. A plain "AR"
// gives no result here; callers then fall back to _canonPrefix().
std::optional<CompoundTag> FavMatch::_compoundIn(QStringView text)
{
    // "^([A-Za-z]{2,6})((?:-[A-Za-z0-9]{2,4}){1,2})$" on the trimmed text.
    const QStringView t = trimmedView(text);
    const qsizetype le = letterRunEnd(t, 0);
    if (le < 2 || le > 6)
        return std::nullopt;
    const qsizetype ge = hyphenGroupsEnd(t, le, 2);
    if (ge == le || ge != t.size())
        return std::nullopt;
    return _compoundTag(t.first(le), t.sliced(le));
}

// Looks for the first foldable character before copying, so names without any are returned
// unchanged. The second pass starts at that place, as nothing before it needs a change.
QString FavMatch::_foldSuper(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype first = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (maySuperFold(c) && superFold(c)) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return text;
    QString out = text;
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = out[i].unicode();
        if (maySuperFold(c))
            if (const char16_t f = superFold(c))
                out[i] = QChar(f);
    }
    return out;
}

bool FavMatch::_hasArabicScript(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x600 && c.unicode() <= 0x6FF)
            return true;
    return false;
}

// Works as a pipeline in which each stage removes what it has understood from `s`, and the words
// left over form the key. The order matters: a tag or quality found early blocks later finds, and
// the prefix matchers look at the start of the text. The fields are compared by conflict(),
// score() and _keysEqual(), so a change here shifts matching as a whole.
TitleInfo FavMatch::info(const QString& name)
{
    const QString trimmedName = trimmed(name);
    if (isPlaceholderName(trimmedName))
        return TitleInfo{};
    // Folding comes first so that raised letters take part in all later tests: a superscript "HD"
    // turns into "hd" and is then recognised as a quality.
    QString s = _foldSuper(trimmedName);
    s = removeLeadingFlags(s);
    s = replaceSymbolsAndPlus(s);

    TitleInfo out;
    QStringList qualifiers;

    // A short bracketed prefix: "[AR] Title", "[HD] Title", "[2019] Title".
    if (const PrefixMatch m = bracketPrefix(s); m.end >= 0) {
        // Copied before `s` is cut, because g1 is a view into the old text.
        const QString inner = m.g1.toString();
        s = s.mid(m.end);
        if (const auto ci = _compoundIn(inner)) {
            out.tag = ci->tag;
            out.quality = ci->quality;
        } else {
            // A quality goes to its field, technical and promotional words are dropped, and
            // anything else becomes the tag even if it is no known code: the inner key "kids"
            // gives the tag "kids". The brackets are gone from the title in each of these cases.
            const QString c = _canonPrefix(inner);
            if (isQualityWord(c))
                out.quality = c;
            else if (!isTechnicalWord(c) && !isPromotionalWord(c))
                out.tag = c;
        }
    }

    // Parentheses: a year, a language, or qualifier phrases.
    s = replaceParens(s, [&](QStringView rawInner) {
        // Runs once per pair of parentheses while replaceParens() walks `s`. It may fill `out` and
        // `qualifiers` but must leave `s` alone.
        const QStringView inner = trimmedView(rawInner);
        if (const auto y = yearIn(inner)) {
            // The first year wins; later ones are dropped and do not turn into qualifiers.
            if (!out.year)
                out.year = y;
            return;
        }
        QString innerKey;
        QList<QStringView> kept;
        for (QStringView w : words(_foldSuper(inner.toString()), innerKey)) {
            if (isTechnicalWord(w))
                continue;
            // "fps" also takes the number in front of it away, so "50 fps" leaves nothing behind.
            // The check on kept words prevents removing a normal word when no number came before.
            if (w == u"fps") {
                if (!kept.isEmpty() && isDigitRun(kept.last()))
                    kept.removeLast();
                continue;
            }
            kept.append(w);
        }
        // Nothing but technical words, as in "(HD)": the parentheses vanish without setting the
        // quality. As this happens before the tag test, "(SD)" is not taken for a code either.
        if (kept.isEmpty())
            return;
        // A language in parentheses serves as tag while none is set. In "[AR] Title (FR)" the tag
        // is already "ar", so "fr" falls through and becomes a qualifier.
        if (out.tag.isEmpty()) {
            const QString code = _canonPrefix(inner);
            if (isTagCode(code)) {
                out.tag = code;
                return;
            }
        }
        // `kept` holds views into innerKey, which ends with this call, so the words are joined
        // into a string of their own here.
        QString joined;
        for (QStringView w : std::as_const(kept)) {
            if (!joined.isEmpty())
                joined.append(u' ');
            joined.append(w);
        }
        qualifiers.append(joined);
    });

    s = replaceSquareYears(s, out.year);
    s = replaceBrackets(s);

    // A leading code: "|FR| Title", "AR-KIDS | Title", "EN: Title", "UK - Title".
    if (out.tag.isEmpty()) {
        // Leaves everything unchanged when the code was not recognised, so a title such as
        // "Harbor: Lights" keeps its first word. A quality found earlier is not overwritten.
        auto takeCompound = [&](const std::optional<CompoundTag>& ct, qsizetype end) {
            if (!ct)
                return;
            out.tag = ct->tag;
            if (out.quality.isEmpty())
                out.quality = ct->quality;
            s = s.mid(end);
        };
        if (const PrefixMatch m = pipePrefix(s); m.end >= 0) {
            // Text between two pipes is stripped whatever it holds, because the pipes mark it as a
            // label. The form with one pipe, handled further down, is stripped only for known
            // words.
            if (!m.g1.isNull()) {
                if (const auto ci = _compoundIn(m.g1)) {
                    out.tag = ci->tag;
                    if (out.quality.isEmpty())
                        out.quality = ci->quality;
                } else {
                    const QString d = _canonPrefix(m.g1);
                    if (isQualityWord(d)) {
                        if (out.quality.isEmpty())
                            out.quality = d;
                    } else if (!isTechnicalWord(d) && !isPromotionalWord(d)) {
                        out.tag = d;
                    }
                }
                s = s.mid(m.end);
            } else if (const qsizetype dash = m.g2.indexOf(u'-'); dash >= 0) {
                takeCompound(_compoundTag(m.g2.first(dash), m.g2.sliced(dash)), m.end);
            } else {
                // One pipe may also divide two parts of a real title. The prefix is cut for a
                // quality, technical or promotional word or a known code; for a word like "Harbor"
                // nothing matches and `s` keeps it.
                const QString d = _canonPrefix(m.g2);
                if (isQualityWord(d)) {
                    if (out.quality.isEmpty())
                        out.quality = d;
                    s = s.mid(m.end);
                } else if (isTechnicalWord(d) || isPromotionalWord(d)) {
                    s = s.mid(m.end);
                } else if (isTagCode(d)) {
                    out.tag = d;
                    s = s.mid(m.end);
                }
            }
        } else if (const PrefixMatch c = codePrefix(s); c.end >= 0) {
            takeCompound(_compoundTag(c.g1, c.g2), c.end);
        }
    }

    // Word pass: technical words go, the first quality word is kept aside.
    QString restKey;
    // Views into restKey, which therefore has to live until the key has been built below.
    QList<QStringView> kept;
    for (QStringView w : words(s, restKey)) {
        if (w == u"fps") {
            if (!kept.isEmpty() && isDigitRun(kept.last()))
                kept.removeLast();
            continue;
        }
        // Drops the technical word in any case, but first saves it as the quality if the prefix
        // and brackets gave none. The first quality word of the title wins.
        if (isTechnicalWord(w)) {
            if (out.quality.isEmpty() && isQualityWord(w))
                out.quality = w.toString();
            continue;
        }
        kept.append(w);
    }
    // Remembers a trailing year without removing it from the key, so "harbor 2019" keeps both
    // words and yearText is "2019". _keysEqual() uses this to pair it with "harbor" plus year
    // 2019. At least two words are needed, so a title that is just "1984" is not read as a year.
    if (kept.size() >= 2 && yearIn(kept.last()))
        out.yearText = kept.last().toString();

    // Split letters from digits: "kanal1" → "kanal 1".
    QString key;
    key.reserve(s.size());
    // Adds one piece with a separating space and repeats the technical test, because cutting can
    // set such words free. "sport1hd" is cut into "sport", "1" and "hd": the key becomes "sport 1"
    // and the quality "hd", if none was set.
    auto addPiece = [&](QStringView piece) {
        if (piece.isEmpty())
            return;
        if (isTechnicalWord(piece)) {
            if (out.quality.isEmpty() && isQualityWord(piece))
                out.quality = piece.toString();
            return;
        }
        if (!key.isEmpty())
            key.append(u' ');
        key.append(piece);
    };
    for (QStringView w : std::as_const(kept)) {
        // Pure numbers have no seam to cut at and are copied directly.
        if (isDigitRun(w)) {
            if (!key.isEmpty())
                key.append(u' ');
            key.append(w);
            continue;
        }
        qsizetype start = 0;
        // Compares neighbours from the second character on and cuts where a letter meets a digit,
        // in either order. What follows the last cut is added after the loop; a word without a cut
        // is added whole, as `start` is still 0.
        for (qsizetype i = 1; i < w.size(); ++i) {
            const QChar a = w[i - 1], b = w[i];
            if ((seamLetter(a) && isDigit(b)) || (isDigit(a) && seamLetter(b))) {
                addPiece(w.sliced(start, i - start));
                start = i;
            }
        }
        addPiece(w.sliced(start));
    }
    out.key = key;
    // Sorted so that the order of the parentheses does not count: "(Uncut) (Dubbed)" and "(Dubbed)
    // (Uncut)" both give "dubbed uncut". conflict() compares the joined strings directly.
    std::sort(qualifiers.begin(), qualifiers.end());
    out.qualifiers = qualifiers.join(u' ');
    return out;
}

// Reads "Harbor - S02E05 Lights" as series "Harbor", season 2, episode 5. The regular expression
// limits the numbers to three and four digits, so the conversions to int cannot overflow.
std::optional<EpisodeRef> FavMatch::episodeOf(const QString& name)
{
    const QString t = trimmed(name);
    // Cheap filter ahead of the regular expression. It tests capitals because the pattern requires
    // a capital S and E.
    if (!t.contains(u'S') || !t.contains(u'E'))
        return std::nullopt;
    const QRegularExpressionMatch m = episodeRe().match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString series = trimmed(m.captured(1));
    if (series.isEmpty())
        return std::nullopt;
    return EpisodeRef{series, m.capturedView(2).toInt(), m.capturedView(3).toInt()};
}

// Folds and normalises like a title, but drops counts and noise words: "Sports HD (120)" leaves
// "sports". The result is empty for a blank name, for one made of noise words alone, and for
// "uncategorized"; the matcher reads an empty key as "no category known".
QString FavMatch::categoryKey(const QString& category)
{
    const QString t = trimmed(category);
    if (t.isEmpty())
        return QString();
    QString s = replaceSymbolsAndPlus(_foldSuper(t));
    s.replace(countInParens(), QStringLiteral(" "));
    QString key, all;
    for (QStringView w : words(s, all))
        if (!isCategoryNoiseWord(w)) {
            if (!key.isEmpty())
                key.append(u' ');
            key.append(w);
        }
    return key == u"uncategorized" ? QString() : key;
}

// Tries the clues one after another and stops at the first hit: a tag as info() finds it, a
// spelled-out country or language, a short code in capitals, and at last Arabic script. Looser
// clues come later, so moving one forward would change results for names that carry several.
QString FavMatch::categoryLang(const QString& category)
{
    const QString t = trimmed(category);
    if (t.isEmpty())
        return QString();
    const TitleInfo ti = info(t);
    if (!ti.tag.isEmpty())
        return ti.tagPrimary();
    QString all;
    for (QStringView w : words(t, all)) {
        // Short aliases such as "da" or "por" are also everyday words in some languages. They are
        // left to the capitals test below, which accepts them only as "DA" or "POR".
        if (w.size() < 4)
            continue;
        const QStringView code = tagAlias(w);
        if (!code.isNull())
            return code.toString();
    }
    // First and last run of ASCII letters written in capitals.
    QList<QStringView> pieces;
    for (qsizetype i = 0; i < t.size();) {
        if (!isAsciiLetter(t[i])) {
            ++i;
            continue;
        }
        const qsizetype e = letterRunEnd(t, i);
        pieces.append(QStringView(t).sliced(i, e - i));
        i = e;
    }
    // For "Sport UK" the first run is too long, and the last one, "UK", gives "uk". Runs need two
    // or three letters, all capitals, and must lead to a known code.
    auto capsCode = [](QStringView p) -> QString {
        if (p.size() < 2 || p.size() > 3)
            return QString();
        for (QChar c : p)
            if (!isAsciiUpper(c))
                return QString();
        const QString code = _canonPrefix(p);
        return isTagCode(code) ? code : QString();
    };
    if (!pieces.isEmpty()) {
        if (QString c = capsCode(pieces.first()); !c.isEmpty())
            return c;
        // With a single run, first and last are the same piece, so it is not tested a second time.
        if (pieces.size() > 1)
            if (QString c = capsCode(pieces.last()); !c.isEmpty())
                return c;
    }
    return _hasArabicScript(t) ? QStringLiteral("ar") : QString();
}

// ---------------------------------------------------------------------------
// Stream URLs, provider families and line state

namespace {

constexpr auto kCi = QRegularExpression::CaseInsensitiveOption;

// Groups are host, kind, user, id and extension with its dot. The port and the segment after the
// user, where candidateUrls() writes the password, are matched but not captured. A query or
// fragment makes the match fail, since the pattern ends right after the extension.
const QRegularExpression& kindedRe()
{
    static const QRegularExpression re(
        QStringLiteral("^https?://([^/:]+)(?::[0-9]+)?/(live|movie|series)/([^/]+)/[^/]+/([^/.?#]+)(\\.[A-Za-z0-9]+)?\\z"),
        kCi);
    return re;
}

// The form without a kind segment. The id must be digits here, as there is no "live", "movie" or
// "series" to show that the path is a stream path at all.
const QRegularExpression& bareRe()
{
    static const QRegularExpression re(
        QStringLiteral("^https?://([^/:]+)(?::[0-9]+)?/([^/]+)/[^/]+/([0-9]+)(\\.[A-Za-z0-9]+)?\\z"), kCi);
    return re;
}

// Built once from posterImageHost(), so a host set after the first call has no effect. The size
// segment after "/t/p/" is not captured; the same picture in two sizes therefore gives the same
// file name. The host is escaped so that its dots match as dots.
const QRegularExpression& tmdbFileRe()
{
    static const QRegularExpression re(
        QStringLiteral("^https?://") + QRegularExpression::escape(FavMatch::posterImageHost())
            + QStringLiteral("(?::[0-9]{1,5})?/t/p/[^/?#]+/([A-Za-z0-9_-]{10,})\\.[A-Za-z0-9]{3,4}(?:[?#][\\s\\S]*)?\\z"),
        kCi);
    return re;
}

// Two-label suffixes under which unrelated customers share one domain:
// dynamic DNS, tunnels, wildcard IP names, app hosting and NAS remote access.
const QSet<QString>& sharedHostingSuffixes()
{
    // family() compares the last two labels of a lower-case host with this set, so an entry has to
    // be lower case and have exactly two labels to be found.
    static const QSet<QString> s = [] {
        const char* list[] = {
            "duckdns.org",     "no-ip.org",       "no-ip.biz",      "no-ip.info",        "ddns.net",
            "hopto.org",       "zapto.org",       "sytes.net",      "servehttp.com",     "serveftp.com",
            "myftp.org",       "myftp.biz",       "redirectme.net", "dyndns.org",        "dynalias.com",
            "homeip.net",      "freeddns.org",    "dynu.net",       "dnsalias.net",      "mooo.com",
            "chickenkiller.com", "strangled.net", "ddnsking.com",   "3utilities.com",    "bounceme.net",
            "dynv6.net",       "dedyn.io",        "ydns.eu",        "changeip.com",      "ngrok.io",
            "ngrok.app",       "trycloudflare.com", "loca.lt",      "serveo.net",        "localtunnel.me",
            "nip.io",          "sslip.io",        "xip.io",         "herokuapp.com",     "netlify.app",
            "vercel.app",      "pages.dev",       "workers.dev",    "github.io",         "gitlab.io",
            "firebaseapp.com", "web.app",         "appspot.com",    "azurewebsites.net", "cloudfront.net",
            "glitch.me",       "fly.dev",         "onrender.com",   "railway.app",       "deno.dev",
            "synology.me",     "myds.me",         "quickconnect.to", "myqnapcloud.com"};
        QSet<QString> out;
        for (const char* e : list)
            out.insert(QString::fromLatin1(e));
        return out;
    }();
    return s;
}

// Labels that may stand before a two-letter country ending, as "co" does in "co.uk". family() then
// needs a third label to reach the provider's own name.
bool isSecondLevelLabel(QStringView l)
{
    static const WordSet s{u"co", u"com", u"org", u"net", u"gov", u"ac", u"edu", u"me", u"ltd", u"plc"};
    return s.contains(l);
}

// The host of a line's server URL, without its port.
QString lineHost(const SyncLine& line)
{
    QString h = SyncLocalize::authorityOf(line.base);
    if (const qsizetype c = h.lastIndexOf(u':'); c >= 0)
        h.truncate(c);
    return h;
}

// The user name must match exactly, including case. The host may differ as long as both hosts
// count as the same provider, so a favorite still belongs to a line after the provider moved to
// another subdomain.
bool belongsTo(const FavUrlParts& p, const SyncLine& line)
{
    if (line.user != p.user)
        return false;
    const QString h = lineHost(line);
    return h == p.host || FavMatch::sameProvider(h, p.host);
}

// The server URL and, without a port or with the default one, the forms
// without a port and with the explicit default port.
QStringList baseVariants(const QString& server)
{
    // The server URL as stored always comes first, so candidateUrls() tries it before the derived
    // forms.
    QStringList out{server};
    const QUrl u(server);
    if (!u.isValid() || u.host().isEmpty())
        return out;
    const QString scheme = u.scheme().toLower();
    const int def = scheme == u"https" ? 443 : 80;
    // Port -1 means the URL names none. A server on the default port yields both spellings, with
    // duplicates left out; one on port 8080 keeps its stored form alone, because leaving out that
    // port would address a different service.
    if (u.port() == -1 || u.port() == def) {
        const QString noPort = scheme + QLatin1String("://") + u.host();
        const QString withPort = noPort + u':' + QString::number(def);
        if (!out.contains(noPort))
            out.append(noPort);
        if (!out.contains(withPort))
            out.append(withPort);
    }
    return out;
}

} // namespace

// Host and kind are lowered so they can be compared directly, while user and id keep their case.
// The kind is empty for the short form, and callers treat that as unknown instead of guessing.
// URLs of any other shape give no result.
std::optional<FavUrlParts> FavMatch::parse(const QString& url)
{
    const QString u = trimmed(url);
    if (u.size() < 8)
        return std::nullopt;
    if (const auto m = kindedRe().match(u); m.hasMatch())
        return FavUrlParts{m.captured(1).toLower(), m.captured(2).toLower(), m.captured(3), m.captured(4), m.captured(5)};
    if (const auto m = bareRe().match(u); m.hasMatch()) {
        const QString first = m.captured(2).toLower();
        // A path such as "/live/name/123" also fits the short pattern and would make "live" the
        // user name, so it is refused.
        if (first == u"live" || first == u"movie" || first == u"series")
            return std::nullopt;
        return FavUrlParts{m.captured(1).toLower(), std::nullopt, m.captured(2), m.captured(3), m.captured(4)};
    }
    return std::nullopt;
}

// Names the part of a host that stands for the provider. "a.b.co.uk" has four labels, ends in two
// letters and has "co" before them, so the result is "b.co.uk"; "a.b.com" gives "b.com". Hosts
// with a colon, numeric addresses and names of one or two labels come back whole.
QString FavMatch::family(const QString& host)
{
    QString h = host.trimmed().toLower();
    // A trailing dot is legal in a host name and would add an empty last label, shifting the label
    // positions used below.
    while (h.endsWith(u'.'))
        h.chop(1);
    if (h.isEmpty())
        return h;
    if (h.contains(u':'))
        return h;
    bool ipv4 = true;
    for (QChar c : std::as_const(h))
        if (!isDigit(c) && c != u'.') {
            ipv4 = false;
            break;
        }
    if (ipv4)
        return h;
    const QList<QStringView> labels = QStringView(h).split(u'.');
    const qsizetype n = labels.size();
    if (n <= 2)
        return h;
    const QString lastTwo = labels[n - 2].toString() + u'.' + labels[n - 1].toString();
    // Customers of such a service share the last two labels, so the whole host is kept. Otherwise
    // two unrelated servers under the same suffix would count as one provider.
    if (sharedHostingSuffixes().contains(lastTwo))
        return h;
    if (labels[n - 1].size() == 2 && isSecondLevelLabel(labels[n - 2]))
        return labels[n - 3].toString() + u'.' + lastTwo;
    return lastTwo;
}

bool FavMatch::isOwnLine(const QString& url, const QList<SyncLine>& lines)
{
    const auto p = parse(url);
    if (!p)
        return false;
    for (const SyncLine& l : lines)
        if (belongsTo(*p, l))
            return true;
    return false;
}

// The order of the tests defines the result: an unreadable URL is opaque, and without lines
// nothing can be said. After that the active line is asked before the others, so a URL fitting
// both counts as active. `dead` means that lines exist but none of them fits.
FavLine FavMatch::lineState(const QString& url, const QList<SyncLine>& lines, const std::optional<SyncLine>& activeLine)
{
    const auto p = parse(url);
    if (!p)
        return FavLine::opaque;
    if (lines.isEmpty())
        return FavLine::unknown;
    if (activeLine && belongsTo(*p, *activeLine))
        return FavLine::ownActive;
    for (const SyncLine& l : lines) {
        if (activeLine && l == *activeLine)
            continue;
        if (belongsTo(*p, l))
            return FavLine::ownOther;
    }
    return FavLine::dead;
}

// Rebuilds a favorite's URL with the logins of the user's own lines at the same provider, most
// likely form first. Unlike belongsTo(), it does not require the user name to match, so a favorite
// from an old login can be tried with a current one. The list is empty when the URL cannot be read
// or no line fits.
QStringList FavMatch::candidateUrls(const QString& url, const QList<SyncLine>& lines,
                                    const std::optional<SyncLine>& activeLine)
{
    constexpr qsizetype kMax = 24;
    QStringList out;
    const auto p = parse(url);
    if (!p || lines.isEmpty())
        return out;
    // The active line goes first, as the result is capped and its order is the order of
    // preference. The loop leaves it out so it is not listed twice.
    QList<SyncLine> ordered;
    if (activeLine)
        ordered.append(*activeLine);
    for (const SyncLine& l : lines)
        if (!activeLine || !(l == *activeLine))
            ordered.append(l);
    QList<SyncLine> kept;
    for (const SyncLine& l : std::as_const(ordered))
        if (sameProvider(lineHost(l), p->host))
            kept.append(l);
    if (kept.isEmpty())
        return out;
    const QString kind = p->kind.value_or(QStringLiteral("live"));
    // The favorite's own extension comes first, even if it is empty. Live streams also get the two
    // usual container forms; movies and series keep the one they had.
    QStringList exts{p->ext};
    if (kind == u"live")
        for (const QString& e : {QStringLiteral(".ts"), QStringLiteral(".m3u8")})
            if (!exts.contains(e))
                exts.append(e);
    QSet<QString> seen;
    auto add = [&](const QString& u) {
        if (seen.contains(u))
            return;
        seen.insert(u);
        out.append(u);
    };
    // One line without a port in its server URL gives 2 bases; a live favorite with ".ts" gives 2
    // extensions, and each comes with and without the kind: 2 * 2 * 2 = 8 URLs. Three such lines
    // reach the limit of 24. The size is checked after each addition, so the list does not go
    // beyond it.
    for (const SyncLine& l : std::as_const(kept)) {
        for (const QString& base : baseVariants(l.base)) {
            for (const QString& ext : std::as_const(exts)) {
                const QString tail = l.user + u'/' + l.password + u'/' + p->id + ext;
                const QString withKind = base + u'/' + kind + u'/' + tail;
                const QString withoutKind = base + u'/' + tail;
                // The form the favorite itself used is tried before the other one.
                if (p->kind) {
                    add(withKind);
                    if (out.size() >= kMax)
                        return out;
                    add(withoutKind);
                } else {
                    add(withoutKind);
                    if (out.size() >= kMax)
                        return out;
                    add(withKind);
                }
                if (out.size() >= kMax)
                    return out;
            }
        }
    }
    return out;
}

QString FavMatch::posterImageHost() { return BuildSettings::instance().posterImageHost; }

// Gives a key solely for pictures on the configured poster host. Other logo addresses yield
// nothing, so poster comparisons ignore them instead of treating different addresses as different
// pictures.
std::optional<QString> FavMatch::logoKey(const std::optional<QString>& logoUrl)
{
    if (!logoUrl)
        return std::nullopt;
    const QString u = trimmed(*logoUrl);
    if (u.isEmpty())
        return std::nullopt;
    const auto m = tmdbFileRe().match(u);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// ---------------------------------------------------------------------------
// Cross-playlist matching

namespace {

// Maps country and three-letter codes to one language, so "uk" and "us" both become "en".
// langClass() returns a code missing here unchanged, which makes it a class of its own.
const QHash<QString, QString>& langClasses()
{
    static const QHash<QString, QString> m = [] {
        const char* pairs[][2] = {
            {"us", "en"},  {"uk", "en"},  {"au", "en"},  {"ca", "en"},  {"ie", "en"},  {"nz", "en"},  {"eng", "en"},
            {"fra", "fr"}, {"ara", "ar"}, {"arb", "ar"}, {"sa", "ar"},  {"ae", "ar"},  {"eg", "ar"},  {"ma", "ar"},
            {"dz", "ar"},  {"tn", "ar"},  {"ly", "ar"},  {"lb", "ar"},  {"sy", "ar"},  {"jo", "ar"},  {"kw", "ar"},
            {"qa", "ar"},  {"bh", "ar"},  {"om", "ar"},  {"ye", "ar"},  {"sd", "ar"},  {"iq", "ar"},  {"ger", "de"},
            {"deu", "de"}, {"at", "de"},  {"spa", "es"}, {"mx", "es"},  {"cl", "es"},  {"co", "es"},  {"pe", "es"},
            {"ve", "es"},  {"por", "pt"}, {"br", "pt"},  {"tur", "tr"}, {"ita", "it"}};
        QHash<QString, QString> out;
        for (const auto& p : pairs)
            out.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return out;
    }();
    return m;
}

// Words that describe an edition or language and do not by themselves make it another title.
// Languages appear here because info() turns "(FR)" into a qualifier once a tag is set.
const WordSet& annotationWords()
{
    static const WordSet s{u"dubbed",   u"dub",     u"sub",     u"subbed",     u"subtitled", u"extended", u"uncut",
                           u"remastered", u"restored", u"directors", u"director", u"cut",      u"edition",  u"theatrical",
                           u"unrated",  u"multi",   u"dual",    u"audio",      u"version",   u"vip",      u"new",
                           u"hd",       u"sd",      u"ar",      u"en",         u"fr",        u"de",       u"es",
                           u"it",       u"tr",      u"arabic",  u"english",    u"french",    u"german",   u"spanish",
                           u"italian",  u"turkish"};
    return s;
}

const WordSet& stopWords()
{
    static const WordSet s{u"the", u"a",   u"an", u"of",  u"and", u"der", u"die", u"das", u"le",  u"la", u"les", u"el",
                           u"los", u"las", u"il", u"lo",  u"al",  u"de",  u"del", u"den", u"det", u"en", u"et"};
    return s;
}

const WordSet& romanNumerals()
{
    static const WordSet s{u"i",  u"ii",  u"iii",  u"iv",  u"v",  u"vi",  u"vii",  u"viii",  u"ix",  u"x",
                           u"xi", u"xii", u"xiii", u"xiv", u"xv", u"xvi", u"xvii", u"xviii", u"xix", u"xx"};
    return s;
}

// The words pass through the same normalisation as titles, so accented and plain spellings can be
// written as they are and still meet the form found in a key. Entries that end up equal merge in
// the set.
QSet<QString> normalisedSet(std::initializer_list<const char*> words)
{
    QSet<QString> out;
    for (const char* w : words) {
        const QString n = normalizeSearchKey(QString::fromUtf8(w));
        if (!n.isEmpty())
            out.insert(n);
    }
    return out;
}

const QSet<QString>& sequelWords()
{
    static const QSet<QString> s = normalisedSet({
        "part", "parts", "pt", "season", "seasons", "episode", "episodes", "ep", "chapter", "chapters", "volume",
        "vol", "book", "books", "cap", "capitulo", "capitulos", "temporada", "temporadas", "parte", "partie",
        "saison", "saisons", "chapitre", "livre", "tome", "acte", "episodio", "libro", "tomo", "volumen", "staffel",
        "staffeln", "teil", "folge", "folgen", "kapitel", "buch", "stagione", "stagioni", "capitolo", "sasong",
        "säsong", "avsnitt", "del", "delar", "bok", "sæson", "saeson", "afsnit", "bog", "sesong", "kapittel",
        "kausi", "osa", "jakso", "luku", "kirja", "two", "three", "four", "five", "six", "seven", "eight", "nine",
        "ten", "zwei", "drei", "vier", "funf", "fünf", "sechs", "sieben", "acht", "neun", "zehn", "deux", "trois",
        "quatre", "cinq", "sept", "huit", "neuf", "dix", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho",
        "nueve", "diez", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "dieci", "två", "tva", "fyra",
        "fem", "sex", "sju", "åtta", "nio", "tio", "fire", "seks", "syv", "otte", "ni", "ti", "atte", "kaksi",
        "kolme", "neljä", "viisi", "kuusi", "seitsemän", "kahdeksan", "yhdeksän", "kymmenen", "first", "second",
        "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth", "final", "last", "erste",
        "zweite", "dritte", "vierte", "fünfte", "letzte", "premiere", "premier", "première", "deuxième", "seconde",
        "troisième", "quatrième", "dernier", "dernière", "primero", "primera", "segundo", "segunda", "tercero",
        "tercera", "cuarto", "ultimo", "último", "ultima", "última", "primo", "prima", "secondo", "seconda", "terzo",
        "terza", "quarta", "första", "andra", "tredje", "fjärde", "sista", "første", "anden", "sidste", "siste",
        "andre", "fjerde", "ensimmäinen", "toinen", "kolmas", "neljäs", "viimeinen", "returns", "return",
        "reloaded", "revolutions", "resurrections", "rises", "begins", "beginning", "forever", "again", "origins",
        "origin", "legacy", "reboot", "revival", "remake", "sequel", "prequel", "special", "specials", "reunion",
        "movie", "film", "animated", "anime", "kids", "junior", "classic", "original", "extended", "new", "next",
        "ultimate", "aftermath", "afterlife", "redux", "reborn", "revenge", "plus", "neu", "neue", "neues",
        "nouveau", "nouvelle", "nuevo", "nueva", "nuovo", "nuova", "ny", "nya", "nye", "uusi"});
    return s;
}

const QSet<QString>& arabicSequelWords()
{
    static const QSet<QString> s = normalisedSet({
        "الجزء", "جزء", "الاجزاء", "الموسم", "موسم", "المواسم", "الحلقة", "حلقة", "الحلقات", "الفصل", "فصل",
        "الكتاب", "الاول", "الاولى", "الثاني", "الثانية", "الثالث", "الثالثة", "الرابع", "الرابعة", "الخامس",
        "الخامسة", "السادس", "السادسة", "السابع", "الثامن", "التاسع", "العاشر", "الاخير", "الاخيرة", "جديد",
        "الجديد", "الجديدة", "عودة", "العودة", "النهاية", "البداية", "خاص", "اول", "اولى", "ثاني", "ثانية",
        "ثانيا", "ثالث", "ثالثة", "ثالثا", "رابع", "رابعة", "رابعا", "خامس", "خامسة", "خامسا", "سادس", "سادسة",
        "سادسا", "سابع", "سابعة", "سابعا", "ثامن", "ثامنة", "ثامنا", "تاسع", "تاسعة", "تاسعا", "عاشر", "عاشرة",
        "عاشرا", "اخير", "اخيرة", "اخيرا", "جزأ", "الجزأ", "جزئ", "الجزئ"});
    return s;
}

// Counts a surrogate pair as one, so the length rules below treat characters outside the basic
// plane like all others.
qsizetype codePoints(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i, ++n)
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
    return n;
}

bool hasUnicodeDigit(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), s[i + 1].unicode());
            ++i;
        }
        if (QChar::category(cp) == QChar::Number_DecimalDigit)
            return true;
    }
    return false;
}

// True when at least one character lies in the listed blocks, from Greek to Arabic, Devanagari to
// Thai, kana and CJK, or Hangul. Accented Latin letters lie outside them and count as Latin.
bool hasNonLatin(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), s[i + 1].unicode());
            ++i;
        }
        if ((cp >= 0x370 && cp <= 0x6FF) || (cp >= 0x900 && cp <= 0xE7F) || (cp >= 0x3040 && cp <= 0x9FFF)
            || (cp >= 0xAC00 && cp <= 0xD7AF))
            return true;
    }
    return false;
}

// Also finds list words behind an attached "and", "and the" or "the", which Arabic writes without
// a space. The minimum lengths leave at least three, three and two characters after the cut, so
// that very short words are not taken apart.
bool isArabicSequel(const QString& w)
{
    const auto& set = arabicSequelWords();
    if (set.contains(w))
        return true;
    const qsizetype n = codePoints(w);
    if (n >= 4 && w.startsWith(u'\u0648') && set.contains(w.mid(1)))
        return true;
    if (n >= 6 && w.startsWith(QStringView(u"\u0648\u0627\u0644")) && set.contains(w.mid(3)))
        return true;
    if (n >= 4 && w.startsWith(QStringView(u"\u0627\u0644")) && set.contains(w.mid(2)))
        return true;
    return false;
}

bool sequelLike(const QString& w)
{
    return hasUnicodeDigit(w) || romanNumerals().contains(w) || sequelWords().contains(w) || isArabicSequel(w);
}

// Guards extension matching against stems too short to mean much. Spaces are not counted: "lost"
// has 4 letters and fails, "alien" has 5 and passes. Other scripts need 4 characters, and 3 when
// the Arabic article is left out, so a four-letter word beginning with the article fails with 4 -
// 2 = 2.
bool stemOk(const QStringList& words)
{
    if (words.isEmpty())
        return false;
    qsizetype all = 0, reduced = 0;
    bool nonLatin = false;
    for (const QString& w : words) {
        const qsizetype n = codePoints(w);
        all += n;
        reduced += (n > 3 && w.startsWith(QStringView(u"\u0627\u0644"))) ? n - 2 : n;
        nonLatin = nonLatin || hasNonLatin(w);
    }
    return nonLatin ? (all >= 4 && reduced >= 3) : all >= 5;
}

// All words must be annotations; a single other word makes it false. Empty text gives true.
bool isAnnotation(const QString& qualifiers)
{
    for (QStringView w : QStringView(qualifiers).split(u' '))
        if (!w.isEmpty() && !annotationWords().contains(w))
            return false;
    return true;
}

// Tells whether two titles contradict each other; a year or tag missing on one side is no
// contradiction. Qualifiers are stricter: if both sides have them they must be equal, and if one
// side has them they must be mere annotations. "uncut" against nothing is fine, "part 2" against
// nothing is a conflict.
bool conflict(const TitleInfo& a, const TitleInfo& b)
{
    if (a.year && b.year && *a.year != *b.year)
        return true;
    if (!a.tag.isEmpty() && !b.tag.isEmpty() && a.tag != b.tag)
        return true;
    if (!a.qualifiers.isEmpty() && !b.qualifiers.isEmpty())
        return a.qualifiers != b.qualifiers;
    if (!a.qualifiers.isEmpty())
        return !isAnnotation(a.qualifiers);
    if (!b.qualifiers.isEmpty())
        return !isAnnotation(b.qualifiers);
    return false;
}

// Smaller is better. An unknown quality ranks between HD and SD, and the remaining quality words,
// such as "4k" and "uhd", come last.
int qualityPref(const QString& q)
{
    if (q == u"hd" || q == u"fhd" || q == u"1080p" || q == u"720p")
        return 0;
    if (q.isEmpty())
        return 1;
    if (q == u"sd" || q == u"480p")
        return 2;
    return 3;
}

QString lowTrim(const std::optional<QString>& s) { return s ? textclass::trimmed(*s).toLower() : QString(); }

struct CatRec {
    QString key;
    QString lang;
};

struct EffLang {
    QString lang;
    int source = 0; // 0 none, 1 tag, 2 category, 3 script
};

// Meant to be asked after conflict(), which already compares two tags; that is why two tags give
// false here. Two categories must have the very same code, so "us" and "uk" clash. For mixed
// sources the language class decides, and a "us" tag agrees with an "en" category.
bool langConflict(const EffLang& a, const EffLang& b)
{
    if (a.lang.isEmpty() || b.lang.isEmpty())
        return false;
    if (a.source == 1 && b.source == 1)
        return false;
    if (a.source == 2 && b.source == 2)
        return a.lang != b.lang;
    return FavMatch::langClass(a.lang) != FavMatch::langClass(b.lang);
}

// Several distinct present, non-empty values.
bool several(const QStringList& values)
{
    QString first;
    for (const QString& v : values) {
        if (v.isEmpty())
            continue;
        if (first.isEmpty())
            first = v;
        else if (v != first)
            return true;
    }
    return false;
}

// Every result list holds at most this many candidates.
constexpr qsizetype kMaxResults = 8;

// One call of the matcher: the pool and its lazily computed facts.
class Matcher {
public:
    // Keeps a reference to `ref` and pointers into `candidates`, so both must outlive the matcher.
    // Live and radio count as the same kind. Channels sharing a stream URL collapse into one, and
    // repBefore() picks which, so the outcome does not depend on the order of the input.
    Matcher(const FavRef& ref, const QList<Channel>& candidates, const MatchOptions& opt)
        : _ref(ref), _opt(opt)
    {
        QHash<QString, qsizetype> byUrl;
        const QString refKind = ref.kind.toLower();
        for (const Channel& c : candidates) {
            const QString t = c.typeLower();
            const bool kindOk = refKind == t || (refKind == u"live" && t == u"radio") || (refKind == u"radio" && t == u"live");
            if (!kindOk)
                continue;
            const auto it = byUrl.constFind(c.streamUrl);
            if (it == byUrl.constEnd()) {
                byUrl.insert(c.streamUrl, _pool.size());
                _pool.append(&c);
            } else if (repBefore(c, *_pool[*it])) {
                _pool[*it] = &c;
            }
        }
        // One entry per pool position; both lists keep this size afterwards. The accessors below
        // can therefore hand out references into it.
        _facts.resize(_pool.size());
        _refInfo = FavMatch::refInfo(ref);
        _refCat = catOf(ref.category);
        // Built from the two values above, so those have to be computed first.
        _refLang = effLang(_refInfo, _refCat, ref.name);
        _refPoster = FavMatch::logoKey(ref.logo);
        _refTvg = textclass::trimmed(ref.tvg).toLower();
        _live = refKind == u"live" || refKind == u"radio";
    }

    // Goes from strong to weak evidence. Candidates with the same stream id at the same provider
    // come first; without any, those with an equal name are taken; without those, extension() may
    // propose longer or shorter names. One remaining candidate wins unless weak() objects, and
    // several are narrowed by best() and then judged by differences().
    MatchResult run()
    {
        if (_pool.isEmpty())
            return MatchNone{};
        const auto refUrl = FavMatch::parse(_ref.url);
        QList<int> fits;
        if (refUrl) {
            // Plain substring test ahead of the regular expression, which matters with large
            // channel lists. It may let too many through; the exact comparison of ids follows.
            const QString idSegment = u'/' + refUrl->id;
            for (int i = 0; i < _pool.size(); ++i) {
                if (!_pool[i]->streamUrl.contains(idSegment))
                    continue; // cannot carry the same stream id
                const auto p = parsed(i);
                if (!p || p->id != refUrl->id)
                    continue;
                if (p->kind && refUrl->kind && *p->kind != *refUrl->kind)
                    continue;
                if (!FavMatch::sameProvider(p->host, refUrl->host))
                    continue;
                // An equal id is not enough on its own: the titles must also fit together, so an
                // id that now belongs to something else is not taken for the favorite.
                const TitleInfo& ti = info(i);
                if (!FavMatch::titlesCompatible(_refInfo.key, ti.key) || conflict(_refInfo, ti))
                    continue;
                fits.append(i);
            }
            if (fits.size() == 1)
                return MatchFound{*_pool[fits.first()], MatchRung::providerId};
            // Remembered for the steps below: it switches off weak() and decides which rung a
            // single best candidate is reported with.
            _severalProviderIds = fits.size() >= 2;
        }
        if (fits.isEmpty()) {
            if (_refInfo.key.isEmpty())
                return MatchNone{};
            QList<int> near;
            for (int i = 0; i < _pool.size(); ++i) {
                const TitleInfo& ti = info(i);
                if (!FavMatch::_keysEqual(_refInfo, ti))
                    continue;
                // Same title but a contradicting year, tag, qualifier or language. Such candidates
                // are not matched, yet they are returned with the empty result and prevent the
                // search for extended names.
                if (conflict(_refInfo, ti) || langConflict(_refLang, lang(i)))
                    near.append(i);
                else
                    fits.append(i);
            }
            if (fits.isEmpty()) {
                if (_opt.extend && near.isEmpty())
                    if (auto r = extension())
                        return *r;
                return MatchNone{channels(ordered(near, false), kMaxResults)};
            }
            if (fits.size() == 1)
                return weak(fits.first()) ? weakResult(fits) : MatchResult(MatchFound{*_pool[fits.first()], MatchRung::name});
        }
        const QList<int> top = best(fits);
        if (top.size() == 1) {
            if (weak(top.first()))
                return weakResult(top);
            return MatchFound{*_pool[top.first()], _severalProviderIds ? MatchRung::providerId : MatchRung::name};
        }
        // Equal scores alone do not justify a silent choice. If the leaders differ in something
        // meaningful, the user-visible answer is ambiguous; if not, they are interchangeable and
        // ordered() picks one.
        const QList<AmbiguityReason> reasons = differences(top, _live);
        if (!reasons.isEmpty())
            return MatchAmbiguous{false, channels(ordered(top, true), kMaxResults), reasons};
        for (int i : top)
            if (weak(i))
                return weakResult(top);
        return MatchFound{*_pool[ordered(top, true).first()], MatchRung::tieBreak};
    }

private:
    // Values are computed on first request, since many candidates drop out before most of them are
    // needed. The poster is an optional inside an optional, and the URL has its own flag, so that
    // "looked up, nothing there" is not computed again.
    struct Facts {
        bool parsedDone = false;
        std::optional<FavUrlParts> url;
        std::optional<TitleInfo> info;
        std::optional<CatRec> cat;
        std::optional<EffLang> lang;
        std::optional<std::optional<QString>> poster;
        std::optional<QString> tvg;
        std::optional<qint64> numId;
    };

    // Strict order over the visible fields with the id as last resort, used to choose one of
    // several channels with the same URL.
    static bool repBefore(const Channel& a, const Channel& b)
    {
        if (a.name != b.name)
            return a.name < b.name;
        if (a.groupTitle != b.groupTitle)
            return a.groupTitle < b.groupTitle;
        const QString al = a.logoUrl.value_or(QString()), bl = b.logoUrl.value_or(QString());
        if (al != bl)
            return al < bl;
        const QString at = a.tvgId.value_or(QString()), bt = b.tvgId.value_or(QString());
        if (at != bt)
            return at < bt;
        return a.id < b.id;
    }

    // Cached by category text, because channels of one group share it and working out the language
    // runs the whole of info().
    CatRec catOf(const QString& category)
    {
        const auto it = _cats.constFind(category);
        if (it != _cats.constEnd())
            return *it;
        const CatRec r{FavMatch::categoryKey(category), FavMatch::categoryLang(category)};
        _cats.insert(category, r);
        return r;
    }

    // A tag in the name outranks the category, and the category outranks the script. The source is
    // kept because langConflict() treats the combinations differently.
    static EffLang effLang(const TitleInfo& ti, const CatRec& cat, const QString& name)
    {
        if (!ti.tag.isEmpty())
            return {ti.tagPrimary(), 1};
        if (!cat.lang.isEmpty())
            return {cat.lang, 2};
        if (FavMatch::_hasArabicScript(name))
            return {QStringLiteral("ar"), 3};
        return {};
    }

    const std::optional<FavUrlParts>& parsed(int i)
    {
        Facts& f = _facts[i];
        if (!f.parsedDone) {
            f.url = FavMatch::parse(_pool[i]->streamUrl);
            f.parsedDone = true;
        }
        return f.url;
    }
    const TitleInfo& info(int i)
    {
        Facts& f = _facts[i];
        if (!f.info)
            f.info = FavMatch::info(_pool[i]->name);
        return *f.info;
    }
    const CatRec& cat(int i)
    {
        Facts& f = _facts[i];
        if (!f.cat)
            f.cat = catOf(_pool[i]->groupTitle);
        return *f.cat;
    }
    const EffLang& lang(int i)
    {
        Facts& f = _facts[i];
        if (!f.lang)
            f.lang = effLang(info(i), cat(i), _pool[i]->name);
        return *f.lang;
    }
    const std::optional<QString>& poster(int i)
    {
        Facts& f = _facts[i];
        if (!f.poster)
            f.poster = FavMatch::logoKey(_pool[i]->logoUrl);
        return *f.poster;
    }
    const QString& tvg(int i)
    {
        Facts& f = _facts[i];
        if (!f.tvg)
            f.tvg = lowTrim(_pool[i]->tvgId);
        return *f.tvg;
    }
    // Uses the channel's own id, then the id in its URL. If neither is a number, a very large
    // value stands in, which puts such channels behind those with ordinary numeric ids.
    qint64 numId(int i)
    {
        Facts& f = _facts[i];
        if (!f.numId) {
            bool ok = false;
            qint64 v = _pool[i]->id.toLongLong(&ok);
            if (!ok)
                if (const auto& p = parsed(i))
                    v = p->id.toLongLong(&ok);
            f.numId = ok ? v : qint64(4503599627370496LL);
        }
        return *f.numId;
    }

    // The weights form a ranking in which an earlier criterion outweighs all later ones together.
    // An equal tag gains 2048 over an unequal one, while everything after it adds at most 1024 +
    // 512 + 256 + 128 + 96 + 16 + 8 + 4 = 2044. A new criterion must keep this property. Two empty
    // tags count as equal.
    int score(int i)
    {
        const TitleInfo& ti = info(i);
        int s = ti.tag == _refInfo.tag ? 4096 : 2048;
        const EffLang& l = lang(i);
        if (!_refLang.lang.isEmpty() && !l.lang.isEmpty()
            && FavMatch::langClass(_refLang.lang) == FavMatch::langClass(l.lang))
            s += 1024;
        if (!_refCat.key.isEmpty() && _refCat.key == cat(i).key)
            s += 512;
        if (!_refTvg.isEmpty() && _refTvg == tvg(i))
            s += 256;
        if (_refPoster && poster(i) == _refPoster)
            s += 128;
        // Same year on both sides 96, no year on either side 64, otherwise 32. The steps of 32
        // exceed the 16 + 8 + 4 = 28 points that can follow.
        if (_refInfo.year && ti.year && *_refInfo.year == *ti.year)
            s += 96;
        else if (!_refInfo.year && !ti.year)
            s += 64;
        else
            s += 32;
        if (ti.qualifiers == _refInfo.qualifiers)
            s += 16;
        if (ti.quality == _refInfo.quality)
            s += 8;
        if (textclass::trimmed(_pool[i]->name).toLower() == textclass::trimmed(_ref.name).toLower())
            s += 4;
        return s;
    }

    // Returns all candidates sharing the highest score, in their incoming order. Scores start at
    // 2080, so -1 is beaten by the first one and the result is empty only for empty input.
    QList<int> best(const QList<int>& fits)
    {
        QList<int> top;
        int bestScore = -1;
        for (int i : fits) {
            const int s = score(i);
            if (s > bestScore) {
                bestScore = s;
                top.clear();
            }
            if (s == bestScore)
                top.append(i);
        }
        return top;
    }

    // A candidate is weak if it carries a tag while the favorite gives no category or language to
    // check it against, and neither poster nor tvg value agrees. The title fits, but it could be
    // another country's channel, so run() asks instead of deciding.
    bool weak(int i)
    {
        if (!_refCat.key.isEmpty() || !_refLang.lang.isEmpty() || _severalProviderIds)
            return false;
        if (info(i).tag.isEmpty())
            return false;
        if (_refPoster && poster(i) == _refPoster)
            return false;
        if (!_refTvg.isEmpty() && _refTvg == tvg(i))
            return false;
        return true;
    }

    MatchResult weakResult(const QList<int>& fits)
    {
        return MatchAmbiguous{false, channels(ordered(fits, true), kMaxResults), {AmbiguityReason::tag}};
    }

    // Puts the remembered URL first if wanted, then sorts by quality preference, numeric id and
    // finally URL. URLs are unique within the pool, so no two candidates tie and the result is the
    // same on each run.
    QList<int> ordered(QList<int> fits, bool useRemembered)
    {
        const std::optional<QString> remembered = useRemembered ? _opt.rememberedUrl : std::nullopt;
        for (int i : fits)
            numId(i);
        std::stable_sort(fits.begin(), fits.end(), [&](int a, int b) {
            if (remembered) {
                const bool ra = _pool[a]->streamUrl == *remembered, rb = _pool[b]->streamUrl == *remembered;
                if (ra != rb)
                    return ra;
            }
            const int qa = qualityPref(info(a).quality), qb = qualityPref(info(b).quality);
            if (qa != qb)
                return qa < qb;
            const qint64 na = numId(a), nb = numId(b);
            if (na != nb)
                return na < nb;
            return _pool[a]->streamUrl < _pool[b]->streamUrl;
        });
        return fits;
    }

    QList<Channel> channels(const QList<int>& idx, qsizetype max)
    {
        QList<Channel> out;
        for (int i : idx) {
            if (max >= 0 && out.size() >= max)
                break;
            out.append(*_pool[i]);
        }
        return out;
    }

    // Lists what sets equally good candidates apart; an empty list means that nothing relevant
    // does. A difference in quality is not reported, because ordered() settles it.
    QList<AmbiguityReason> differences(const QList<int>& fits, bool live)
    {
        QList<AmbiguityReason> out;
        QStringList years, posters, tags, quals, langs;
        for (int i : fits) {
            const TitleInfo& ti = info(i);
            years.append(ti.year ? QString::number(*ti.year) : QString());
            posters.append(poster(i).value_or(QString()));
            tags.append(ti.tag);
            quals.append(ti.qualifiers);
            langs.append(lang(i).lang);
        }
        if (several(years))
            out.append(AmbiguityReason::year);
        if (several(posters))
            out.append(AmbiguityReason::poster);
        if (several(tags))
            out.append(AmbiguityReason::tag);
        if (several(quals))
            out.append(AmbiguityReason::qualifier);
        if (several(langs))
            out.append(AmbiguityReason::language);
        if (live) {
            // Starts above the worst preference, 3, so the first candidate always lowers it.
            int bestPref = 4;
            for (int i : fits)
                bestPref = std::min(bestPref, qualityPref(info(i).quality));
            // For live channels tvg and category are compared among the best-ranked candidates,
            // and separately for each quality word. An "hd" and an "fhd" version share preference
            // 0 but form two groups, so differing tvg values between them raise no question.
            QStringList groupOrder;
            QHash<QString, QList<int>> groups;
            for (int i : fits) {
                const QString& q = info(i).quality;
                if (qualityPref(q) != bestPref)
                    continue;
                if (!groups.contains(q))
                    groupOrder.append(q);
                groups[q].append(i);
            }
            bool markTvg = false, markCat = false;
            for (const QString& q : std::as_const(groupOrder)) {
                QStringList tvgs, cats;
                for (int i : groups.value(q)) {
                    tvgs.append(tvg(i));
                    cats.append(cat(i).key);
                }
                if (several(tvgs))
                    markTvg = true;
                // One shared, non-empty tvg value is taken as proof of the same channel, so
                // differing categories do not matter then. They are also ignored when the favorite
                // has a category of its own, which score() has already used.
                const bool allSameTvg = !tvgs.first().isEmpty() && tvgs.count(tvgs.first()) == tvgs.size();
                if (_refCat.key.isEmpty() && !allSameTvg && several(cats))
                    markCat = true;
            }
            if (markTvg)
                out.append(AmbiguityReason::tvg);
            if (markCat)
                out.append(AmbiguityReason::category);
        }
        return out;
    }

    // Looks for titles where one contains the other as a run of whole words. For "harbor", the
    // title "harbor lights" is an extension and "harbor 2" a sibling, that is, another part of a
    // series. The result is at most a proposal: even a proven one is returned as MatchAmbiguous
    // with its first field set to true.
    std::optional<MatchResult> extension()
    {
        if (!FavMatch::extensionKind(_ref.kind.toLower()))
            return std::nullopt;
        const QStringList refWords = _refInfo.key.split(u' ', Qt::SkipEmptyParts);
        if (refWords.isEmpty())
            return std::nullopt;
        QList<int> extFits, allFits;
        for (int i = 0; i < _pool.size(); ++i) {
            const TitleInfo& ti = info(i);
            const QStringList words = ti.key.split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty() || words.size() == refWords.size())
                continue;
            const bool refShorter = refWords.size() < words.size();
            const QStringList& stem = refShorter ? refWords : words;
            const QStringList& longer = refShorter ? words : refWords;
            if (!stemOk(stem))
                continue;
            qsizetype at = -1;
            // Finds the first place where all stem words follow one another in the longer title;
            // the loop ends once `at` is set.
            for (qsizetype s = 0; s + stem.size() <= longer.size() && at < 0; ++s) {
                bool same = true;
                for (qsizetype k = 0; k < stem.size() && same; ++k)
                    same = longer[s + k] == stem[k];
                if (same)
                    at = s;
            }
            if (at < 0)
                continue;
            if (conflict(_refInfo, ti) || langConflict(_refLang, lang(i)))
                continue;
            QStringList extras = longer.mid(0, at);
            extras += longer.mid(at + stem.size());
            const TitleInfo& longerInfo = refShorter ? ti : _refInfo;
            // Extra words of mixed kind, such as "lights" and "2" together, satisfy neither test,
            // and the candidate is dropped.
            if (extraOk(extras)) {
                extFits.append(i);
                allFits.append(i);
            } else if (siblingExtras(extras, longerInfo)) {
                allFits.append(i);
            }
        }
        if (extFits.isEmpty())
            return std::nullopt;
        QSet<QString> extKeys, allKeys;
        for (int i : extFits)
            extKeys.insert(info(i).key);
        // Extensions with different keys, say "harbor lights" and "harbor nights", are competing
        // guesses, so none is offered.
        if (extKeys.size() != 1)
            return std::nullopt;
        for (int i : allFits)
            allKeys.insert(info(i).key);
        // The one extension key plus at least one sibling key: the favorite might as well be the
        // other part, so both are shown and nothing is proven.
        if (allKeys.size() >= 2)
            return MatchAmbiguous{false, channels(ordered(allFits, true), kMaxResults),
                                  {AmbiguityReason::extension, AmbiguityReason::siblings}};
        const QList<int> top = best(extFits);
        const QList<AmbiguityReason> diffs = top.size() >= 2 ? differences(top, false) : QList<AmbiguityReason>{};
        const int first = ordered(top, true).first();
        const TitleInfo firstInfo = FavMatch::info(_pool[first]->name);
        const bool posterAgrees = _refPoster && poster(first) == _refPoster;
        // An equal year alone is weak evidence for a longer title. It needs an equal, non-empty
        // tag as support, or both keys must contain non-Latin script.
        const bool yearAgrees = _refInfo.year && firstInfo.year && *_refInfo.year == *firstInfo.year
            && ((!_refInfo.tag.isEmpty() && _refInfo.tag == firstInfo.tag)
                || (hasNonLatin(_refInfo.key) && hasNonLatin(firstInfo.key)));
        const bool proven = (posterAgrees || yearAgrees) && diffs.isEmpty();
        QList<int> order{first};
        for (int i : ordered(extFits, true))
            if (i != first)
                order.append(i);
        QList<AmbiguityReason> reasons{AmbiguityReason::extension};
        reasons += diffs;
        return MatchAmbiguous{proven, channels(order, kMaxResults), reasons};
    }

    // One to three extra words, none of which may hint at a different part or edition.
    static bool extraOk(const QStringList& extras)
    {
        if (extras.isEmpty() || extras.size() > 3)
            return false;
        for (const QString& w : extras)
            if (sequelLike(w))
                return false;
        return true;
    }

    static bool siblingExtras(const QStringList& extras, const TitleInfo& longer)
    {
        if (extras.isEmpty() || extras.size() > 3)
            return false;
        // A lone trailing year is a release date and not a sequel number, so "harbor 2019" is no
        // sibling of "harbor".
        if (extras.size() == 1 && extras.first() == longer.yearText)
            return false;
        for (const QString& w : extras)
            if (!sequelLike(w))
                return false;
        return true;
    }

    const FavRef& _ref;
    MatchOptions _opt;
    // Pointers to the caller's channels, at most one per stream URL. Positions in this list are
    // the indexes passed around in the class, and _facts runs parallel to it.
    QList<const Channel*> _pool;
    QList<Facts> _facts;
    QHash<QString, CatRec> _cats;
    TitleInfo _refInfo;
    CatRec _refCat;
    EffLang _refLang;
    std::optional<QString> _refPoster;
    QString _refTvg;
    bool _live = false;
    bool _severalProviderIds = false;
};

} // namespace

// Takes the stored year when the name itself has none, but only from 1900 to 2100, so a zero or
// garbage value does not cause a year conflict later. A year in the name has priority.
TitleInfo FavMatch::refInfo(const FavRef& ref)
{
    TitleInfo t = info(ref.name);
    if (!t.year && ref.year && *ref.year >= 1900 && *ref.year <= 2100)
        return t.withYear(ref.year);
    return t;
}

// Loose test for candidates already tied by stream id. The spaces around both titles make it match
// whole words: "news" is found in "world news" but not in "newsroom". The shorter title needs four
// characters, and an empty one is accepted because it contradicts nothing.
bool FavMatch::titlesCompatible(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty() || a == b)
        return true;
    const QString pa = u' ' + a + u' ', pb = u' ' + b + u' ';
    if (a.size() >= 4 && pb.contains(pa))
        return true;
    if (b.size() >= 4 && pa.contains(pb))
        return true;
    return false;
}

// Besides equal keys it accepts two spellings of the same name, in either direction. "UK: News"
// has tag "uk" and key "news" and equals "UK News" with key "uk news". "Harbor 2019" equals
// "Harbor (2019)", because the year of one is the last word of the other.
bool FavMatch::_keysEqual(const TitleInfo& a, const TitleInfo& b)
{
    if (a.key == b.key)
        return true;
    auto tagged = [](const TitleInfo& x, const TitleInfo& y) {
        return !x.tag.isEmpty() && y.tag.isEmpty() && x.tag + u' ' + x.key == y.key;
    };
    if (tagged(a, b) || tagged(b, a))
        return true;
    auto yeared = [](const TitleInfo& x, const TitleInfo& y) {
        return !x.yearText.isEmpty() && x.key == y.key + u' ' + x.yearText && y.year
            && QString::number(*y.year) == x.yearText;
    };
    return yeared(a, b) || yeared(b, a);
}

QString FavMatch::langClass(const QString& code) { return langClasses().value(code, code); }

MatchResult FavMatch::match(const FavRef& ref, const QList<Channel>& candidates, const MatchOptions& options)
{
    Matcher m(ref, candidates, options);
    return m.run();
}

// Uses the default options. A found channel is returned both as the choice and as a list of one;
// an ambiguous result has candidates but no choice; an empty result drops the near misses that
// match() may report.
MatchRank FavMatch::rank(const FavRef& ref, const QList<Channel>& candidates)
{
    const MatchResult r = match(ref, candidates);
    if (const auto* f = std::get_if<MatchFound>(&r))
        return MatchRank{false, f->channel, {f->channel}};
    if (const auto* a = std::get_if<MatchAmbiguous>(&r))
        return MatchRank{true, std::nullopt, a->candidates};
    return MatchRank{};
}

// Gives up to two search words: the first and the last of the title that are not stop words. For
// the key "the river of stone" these are "river" and "stone". Titles of one word give none.
QStringList FavMatch::extensionQueries(const FavRef& ref)
{
    QStringList out;
    if (!extensionKind(ref.kind))
        return out;
    QStringList words = refInfo(ref).key.split(u' ', Qt::SkipEmptyParts);
    // "plus" may have been written by info() in place of a "+", so the word need not occur in the
    // stored name and would be a poor search term.
    words.removeAll(QStringLiteral("plus"));
    if (words.size() <= 1)
        return out;
    // Skips words of one or two characters and a last word equal to the first. The loops below
    // stop at the first non-stop word even if it is refused here, so no replacement is looked for.
    auto add = [&](const QString& w) {
        if (codePoints(w) > 2 && !out.contains(w))
            out.append(w);
    };
    for (const QString& w : std::as_const(words))
        if (!stopWords().contains(w)) {
            add(w);
            break;
        }
    for (auto it = words.crbegin(); it != words.crend(); ++it)
        if (!stopWords().contains(*it)) {
            add(*it);
            break;
        }
    return out;
}

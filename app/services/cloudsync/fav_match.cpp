#include "services/cloudsync/fav_match.h"

#include "services/search_keys.h"
#include "utils/text_classes.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

using namespace textclass;

namespace {

// A small constant set of short words, bucketed by length and first unit.
class WordSet {
public:
    WordSet(std::initializer_list<QStringView> words)
    {
        for (QStringView w : words)
            _b[bucket(w)].push_back(w);
    }
    bool contains(QStringView s) const
    {
        if (s.isEmpty() || s.size() > kMaxLen)
            return false;
        for (QStringView w : _b[bucket(s)])
            if (std::equal(w.begin(), w.end(), s.begin()))
                return true;
        return false;
    }

private:
    static constexpr qsizetype kMaxLen = 15;
    static size_t bucket(QStringView w) { return size_t(w.size()) * 64 + (w[0].unicode() & 63); }
    std::array<std::vector<QStringView>, (kMaxLen + 1) * 64> _b;
};

const WordSet& qualityWords()
{
    static const WordSet s{u"hd", u"fhd", u"uhd", u"sd", u"4k", u"8k", u"1080p", u"720p", u"2160p", u"480p"};
    return s;
}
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
    for (qsizetype i = 0; i < n && !any; ++i) {
        const char16_t c = s[i].unicode();
        any = c == u'+' || (c >= 0x200D && c <= 0x2BFF) || c == 0xFE0E || c == 0xFE0F || QChar::isHighSurrogate(c);
    }
    if (!any)
        return s;
    QString out;
    out.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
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

inline bool seamLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c.unicode() >= 0x600 && c.unicode() <= 0x6FF); }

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

bool FavMatch::isQualityWord(QStringView w) { return qualityWords().contains(w); }
bool FavMatch::isTechnicalWord(QStringView w) { return technicalWords().contains(w); }
bool FavMatch::isPromotionalWord(QStringView w) { return promotionalWords().contains(w); }
bool FavMatch::isFillerWord(QStringView w) { return fillerWords().contains(w); }
bool FavMatch::isTagCode(QStringView w) { return tagCodes().contains(w); }
bool FavMatch::isCategoryNoiseWord(QStringView w) { return noiseWords().contains(w); }

QStringView FavMatch::tagAlias(QStringView w)
{
    const auto& a = aliases();
    const auto it = std::lower_bound(a.begin(), a.end(), Alias{w, {}});
    return (it != a.end() && it->word == w) ? it->code : QStringView();
}

QString TitleInfo::tagPrimary() const
{
    const qsizetype sp = tag.indexOf(u' ');
    return sp < 0 ? tag : tag.left(sp);
}

bool FavMatch::isPlaceholderName(QStringView name)
{
    const QStringView t = trimmedView(name);
    if (t.isEmpty() || t == u"?")
        return true;
    return t.compare(u"favorite", Qt::CaseInsensitive) == 0 || t.compare(u"favorites", Qt::CaseInsensitive) == 0;
}

QString FavMatch::_canonPrefix(QStringView text)
{
    const QString n = normalizeSearchKey(text);
    const QStringView code = tagAlias(n);
    return code.isNull() ? n : code.toString();
}

std::optional<CompoundTag> FavMatch::_compoundTag(QStringView code, QStringView hyphenPart)
{
    const QString c = _canonPrefix(code);
    if (!isTagCode(c))
        return std::nullopt;
    if (hyphenPart.isEmpty())
        return CompoundTag{QString(), c};
    const QString whole = code.toString() + hyphenPart.toString();
    if (whole != whole.toUpper() && whole != whole.toLower())
        return std::nullopt;
    QString quality;
    QStringList extras;
    for (QStringView part : hyphenPart.split(u'-', Qt::SkipEmptyParts)) {
        const QString n = normalizeSearchKey(part);
        if (n.isEmpty())
            return std::nullopt;
        if (isQualityWord(n))
            quality = n;
        else if (isFillerWord(n) || isTechnicalWord(n))
            continue;
        else
            extras.append(n);
    }
    return CompoundTag{quality, extras.isEmpty() ? c : c + u' ' + extras.join(u' ')};
}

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

TitleInfo FavMatch::info(const QString& name)
{
    const QString trimmedName = trimmed(name);
    if (isPlaceholderName(trimmedName))
        return TitleInfo{};
    QString s = _foldSuper(trimmedName);
    s = removeLeadingFlags(s);
    s = replaceSymbolsAndPlus(s);

    TitleInfo out;
    QStringList qualifiers;

    // A short bracketed prefix: "[AR] Title", "[HD] Title", "[2019] Title".
    if (const PrefixMatch m = bracketPrefix(s); m.end >= 0) {
        const QString inner = m.g1.toString();
        s = s.mid(m.end);
        if (const auto ci = _compoundIn(inner)) {
            out.tag = ci->tag;
            out.quality = ci->quality;
        } else {
            const QString c = _canonPrefix(inner);
            if (isQualityWord(c))
                out.quality = c;
            else if (!isTechnicalWord(c) && !isPromotionalWord(c))
                out.tag = c;
        }
    }

    // Parentheses: a year, a language, or qualifier phrases.
    s = replaceParens(s, [&](QStringView rawInner) {
        const QStringView inner = trimmedView(rawInner);
        if (const auto y = yearIn(inner)) {
            if (!out.year)
                out.year = y;
            return;
        }
        QString innerKey;
        QList<QStringView> kept;
        for (QStringView w : words(_foldSuper(inner.toString()), innerKey)) {
            if (isTechnicalWord(w))
                continue;
            if (w == u"fps") {
                if (!kept.isEmpty() && isDigitRun(kept.last()))
                    kept.removeLast();
                continue;
            }
            kept.append(w);
        }
        if (kept.isEmpty())
            return;
        if (out.tag.isEmpty()) {
            const QString code = _canonPrefix(inner);
            if (isTagCode(code)) {
                out.tag = code;
                return;
            }
        }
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
        auto takeCompound = [&](const std::optional<CompoundTag>& ct, qsizetype end) {
            if (!ct)
                return;
            out.tag = ct->tag;
            if (out.quality.isEmpty())
                out.quality = ct->quality;
            s = s.mid(end);
        };
        if (const PrefixMatch m = pipePrefix(s); m.end >= 0) {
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
    QList<QStringView> kept;
    for (QStringView w : words(s, restKey)) {
        if (w == u"fps") {
            if (!kept.isEmpty() && isDigitRun(kept.last()))
                kept.removeLast();
            continue;
        }
        if (isTechnicalWord(w)) {
            if (out.quality.isEmpty() && isQualityWord(w))
                out.quality = w.toString();
            continue;
        }
        kept.append(w);
    }
    if (kept.size() >= 2 && yearIn(kept.last()))
        out.yearText = kept.last().toString();

    // Split letters from digits: "kanal1" → "kanal 1".
    QString key;
    key.reserve(s.size());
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
        if (isDigitRun(w)) {
            if (!key.isEmpty())
                key.append(u' ');
            key.append(w);
            continue;
        }
        qsizetype start = 0;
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
    std::sort(qualifiers.begin(), qualifiers.end());
    out.qualifiers = qualifiers.join(u' ');
    return out;
}

std::optional<EpisodeRef> FavMatch::episodeOf(const QString& name)
{
    const QString t = trimmed(name);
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
        if (pieces.size() > 1)
            if (QString c = capsCode(pieces.last()); !c.isEmpty())
                return c;
    }
    return _hasArabicScript(t) ? QStringLiteral("ar") : QString();
}

/*
 * Sorts names in stages, cheapest first: fold the text, look for a hint substring, and only then
 * cut it into tokens and apply the word lists and patterns. Tier A holds signs strong enough for a
 * title or a category; tier B holds weaker words that count for categories alone. Both public
 * checks keep their answers in a memo and share static scratch buffers without a lock, which ties
 * them to one thread; the any-thread variant uses a thread-local buffer and leaves the memos
 * alone.
 */
#include "services/adult_matcher.h"

#include <QRegularExpression>

#include <array>
#include <vector>

namespace {

constexpr qsizetype kMemoLimit = 8191;

// Latin letters folded to their base letters, indexed by code unit - 0xC0.
struct LatinMap {
    std::array<const char*, 0x1D0> to{}; // U+00C0 .. U+028F

    LatinMap()
    {
        // Every character passed must lie in U+00C0 to U+028F, as the index is not checked.
        // Capitals are left out because foldInto lower-cases before it looks here.
        auto put = [this](const char16_t* chars, const char* rep) {
            for (const char16_t* c = chars; *c; ++c)
                to[*c - 0xC0] = rep;
        };
        put(u"àáâãäåāăąǎ", "a");
        put(u"çćĉċč", "c");
        put(u"ďđ", "d");
        put(u"èéêëēĕėęě", "e");
        put(u"ĝğġģ", "g");
        put(u"ĥħ", "h");
        put(u"ìíîïĩīĭįıǐ", "i");
        put(u"ĵ", "j");
        put(u"ķ", "k");
        put(u"ĺļľŀł", "l");
        put(u"ñńņňŉ", "n");
        put(u"òóôõöōŏőøǒ", "o");
        put(u"ŕŗř", "r");
        put(u"śŝşšș", "s");
        put(u"ţťŧț", "t");
        put(u"ùúûüũūŭůűųǔ", "u");
        put(u"ŵ", "w");
        put(u"ýÿŷ", "y");
        put(u"źżž", "z");
        // Two letters is the longest replacement allowed: foldInto reserves two output units for
        // each input unit and does not check for overflow.
        put(u"ß", "ss");
        put(u"æ", "ae");
        put(u"œ", "oe");
    }
    const char* find(char16_t c) const
    {
        if (c < 0xC0 || c - 0xC0 >= char16_t(to.size()))
            return nullptr;
        return to[c - 0xC0];
    }
};

const LatinMap& latin()
{
    static const LatinMap m;
    return m;
}

// Hint words: a name holds at least one of them or it is not adult.
const std::array<QStringView, 36> kHints = {
    u"xxx", u"porn", u"erot", u"adult", u"sex", u"seks", u"sess", u"18", u"\U0001F51E", u"hentai", u"nsfw",
    u"playboy", u"brazzers", u"onlyfans", u"aikuis", u"yetiskin", u"rated", u"erwachsen", u"volwassen", u"vux",
    u"voks", u"dorosl", u"milf", u"xnxx", u"xvideos", u"redtube", u"جنس", u"سكس", u"اباح", u"بورن", u"كبار",
    u"بالغ", u"порн", u"эрот", u"секс", u"взросл",
};

template <size_t N>
bool inSet(const std::array<QStringView, N>& set, QStringView w)
{
    for (QStringView s : set)
        if (s == w)
            return true;
    return false;
}
template <size_t N>
bool startsWithAny(const std::array<QStringView, N>& set, QStringView w)
{
    for (QStringView s : set)
        if (w.startsWith(s))
            return true;
    return false;
}

// Whole tokens that settle tier A. Each word in this and the following lists contains one of
// kHints; a new word without a hint would never be reached, since _hasHint turns the name away
// first. Words are spelled as folding leaves them: lower case, without accents.
const std::array<QStringView, 23> kAExact = {
    u"xxx", u"sexo", u"sexe", u"sesso", u"sexual", u"sexuel", u"sexuelle", u"sexuell", u"sessuale", u"seks",
    u"секс", u"nsfw", u"xrated", u"18plus", u"plus18", u"playboy", u"brazzers", u"onlyfans", u"milf", u"xnxx",
    u"xvideos", u"redtube", u"youporn",
};
const std::array<QStringView, 10> kABegins = {
    u"erotic", u"erotik", u"erotiq", u"erotis", u"hentai", u"aikuis", u"yetiskin", u"порн", u"эрот", u"сексуальн",
};
// Compared as whole tokens, so "xxxl" is let through while "xxxls" still counts.
const std::array<QStringView, 4> kXxxExempt = {u"xxxl", u"xxxxl", u"xxxxxl", u"xxxtentacion"};
// Spelled after foldUnit's merging, so a final U+0629 appears here as U+0647.
const std::array<QStringView, 19> kArExact = {
    u"سكس", u"سكسي", u"سكسيه", u"سكسيات", u"جنسي", u"جنسيه", u"جنسيا", u"بورن", u"بورنو", u"بورنوغرافي",
    u"بورنوغرافيا", u"بورنوجرافي", u"بورنوجرافيا", u"للكبار", u"للبالغين", u"للبالغ", u"بالغين", u"بالغون", u"بالغ",
};
const std::array<QStringView, 6> kBExact = {u"sex", u"sexy", u"vuxen", u"vuxna", u"voksen", u"voksne"};
const std::array<QStringView, 4> kBBegins = {u"erwachsen", u"volwassen", u"взросл", u"dorosl"};
// Prefixes that cancel the "adult" prefix in tier B: "adultery" begins with "adulter" and passes,
// while "adulte" does not and still counts.
const std::array<QStringView, 3> kAdultNot = {u"adulthood", u"adulting", u"adulter"};

// "\d" of the patterns means ASCII digits; "\s" is Unicode white space.
// Each thread matches with patterns of its own (a pattern object is not
// shared between threads).
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// Age marks in folded text, such as "+18", "18+", "18 plus", "18 ans" or "fsk 18". The digit
// guards keep "2018+" and "+180" out, and the "ab 18" branch refuses clock times such as "ab
// 18:30" and "ab 18 uhr". Accented units need no branch of their own: "años" arrives as "anos".
const QRegularExpression& ageRe()
{
    thread_local const QRegularExpression re(
        QStringLiteral(
            R"((?<![\p{L}\p{N}])\+\s?18(?![0-9])|(?<![0-9])18\s?\+(?![0-9])|(?<![0-9])18\s?plus(?![\p{L}\p{N}]))"
            R"(|(?<![\p{L}\p{N}])plus\s?18(?![0-9]))"
            R"(|(?<![0-9])18\s?(?:yrs?|years?|ans|jahren?|anni|anos|yas)(?![\p{L}\p{N}]))"
            R"(|(?<![\p{L}\p{N}])fsk\s?18(?![0-9]))"
            R"(|(?<![\p{L}\p{N}])ab\s?18(?![\p{L}\p{N}]|[:.][0-9]|\s?(?:uhr|h)(?![\p{L}\p{N}])))"),
        kUnicode);
    return re;
}

// Matches "x rated", "x-rated" and "xrated" as a word; "unrated" holds the hint but does not
// match.
const QRegularExpression& xRatedRe()
{
    thread_local const QRegularExpression re(QStringLiteral(R"((?<![\p{L}\p{N}])x[\s-]?rated(?![\p{L}\p{N}]))"), kUnicode);
    return re;
}

// Finds the one word to remove from a known title. The rest of the title sits in a lookahead, so
// it is checked but not consumed, and the tail must reach the end of the text. "xxx (2002) 1080p"
// therefore loses its "xxx", while "xxx 2002 hot" keeps it because "hot" is no tail word.
const QRegularExpression& allowNameTitles()
{
    // T: what may follow an allowed title: punctuation, symbols, release
    // words and season or episode marks, up to the end.
    static const QString tail = QStringLiteral(
        R"((?:[\s\p{P}\p{S}]|(?:fhd|uhd|hd|4k|[0-9]{3,4}p|bluray|brrip|webrip|web[\s-]?dl|dvdrip|hdrip|multi|sub|dub)(?![\p{L}\p{N}]))"
        R"(|(?:s[0-9]{1,2}(?:\s?e[0-9]{1,3})?|season\s?[0-9]+|temporada\s?[0-9]+)(?![\p{L}\p{N}]))*$)");
    thread_local const QRegularExpression re(
        QStringLiteral(R"((?<![\p{L}\p{N}])xxx(?=\s*:?\s*(?:return of xander cage|state of the union))") + tail
            + QStringLiteral(R"(|\s*\(?(?:2002|2005|2017)\)?(?![0-9]))") + tail
            + QStringLiteral(R"()|(?<![\p{L}\p{N}])sexo(?=\s+(?:en nueva york|e a cidade))") + tail
            + QStringLiteral(")"),
        kUnicode);
    return re;
}

const QRegularExpression& allowPhrases()
{
    thread_local const QRegularExpression re(
        QStringLiteral(
            R"((?<![\p{L}\p{N}])(?:adult swim|adult contemporary|young adults?|new adults?)(?![\p{L}\p{N}]))"),
        kUnicode);
    return re;
}

// Marks count as part of a word, so a combining sign that the fold leaves in place does not split
// a token in two.
inline bool isTokenChar(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= u'a' && cp <= u'z') || (cp >= u'A' && cp <= u'Z') || (cp >= u'0' && cp <= u'9');
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

void storeBounded(QHash<QString, bool>& memo, const QString& key, bool value)
{
    // The whole memo is dropped once it holds 8192 entries, just before the next insert, so it
    // never grows past that. The capacity test makes the first insert reserve the full size, which
    // avoids rehashing on the way up.
    if (memo.size() > kMemoLimit || memo.capacity() == 0) {
        memo.clear();
        memo.reserve(kMemoLimit + 1);
    }
    memo.insert(key, value);
}

} // namespace

// Keyed by the folded name, so spellings that differ in case or accents share an entry.
QHash<QString, bool>& AdultMatcher::_nameMemo()
{
    static QHash<QString, bool> memo;
    return memo;
}

// Keyed by the name as given, so a hit costs no folding, but "XXX" and "xxx" take an entry each.
QHash<QString, bool>& AdultMatcher::_catMemo()
{
    static QHash<QString, bool> memo;
    return memo;
}

qsizetype AdultMatcher::_nameMemoSize() { return _nameMemo().size(); }

namespace {

inline char16_t* put(char16_t* o, char16_t c)
{
    *o = c;
    return o + 1;
}

// One unit of lower-cased text through the fold table, written at `o`
// (two units at most); answers the end of what was written.
inline char16_t* foldUnit(char16_t c, char16_t* o, const LatinMap& lm)
{
    // Returning `o` unmoved drops the unit: combining accents, Arabic vowel signs and the
    // stretching stroke vanish, so a decorated word equals its plain form.
    if ((c >= 0x300 && c <= 0x36F) || (c >= 0x64B && c <= 0x65F) || c == 0x640 || c == 0x670)
        return o;
    switch (c) {
    case 0x451: return put(o, 0x435);
    case 0x622: case 0x623: case 0x625: case 0x671: return put(o, 0x627);
    case 0x624: return put(o, 0x648);
    case 0x626: case 0x649: case 0x6CC: return put(o, 0x64A);
    case 0x629: return put(o, 0x647);
    case 0x6A9: return put(o, 0x643);
    default: break;
    }
    // Both Arabic digit ranges become ASCII, which lets the age patterns see U+0661 U+0668 as
    // "18".
    if (c >= 0x660 && c <= 0x669)
        return put(o, char16_t(u'0' + (c - 0x660)));
    if (c >= 0x6F0 && c <= 0x6F9)
        return put(o, char16_t(u'0' + (c - 0x6F0)));
    // Full-width forms sit 0xFEE0 above ASCII: U+FF58 gives 0x78, "x". Their capitals were
    // lower-cased before this point.
    if (c >= 0xFF01 && c <= 0xFF5E)
        return put(o, char16_t(c - 0xFEE0));
    if (const char* rep = lm.find(c)) {
        for (const char* r = rep; *r; ++r)
            o = put(o, char16_t(*r));
        return o;
    }
    return put(o, c);
}

// Folds `text` into `out`, reusing its capacity: every unit gives at most
// two, so the result is written straight into a buffer of twice the size.
void foldInto(QStringView text, QString& out)
{
    const qsizetype n = text.size();
    // `text` must not view `out` itself, because this resize may move or overwrite the buffer
    // while the input is still to be read.
    out.resize(2 * n);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    char16_t* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = start;
    qsizetype i = 0;
    // ASCII, the usual case, lower-cased in place until the first other unit.
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80)
            break;
        *o++ = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    // Lower-case each code point, then fold what came out. The only
    // character whose full lower case is longer than one code point, U+0130,
    // gives "i" plus a combining dot that the fold drops, so the simple
    // mapping gives the same result.
    const LatinMap& lm = latin();
    // Carries on from the unit that stopped the ASCII loop; later ASCII units take the short
    // branch.
    for (; i < n; ++i) {
        char32_t cp = p[i];
        if (cp < 0x80) {
            *o++ = char16_t((cp >= u'A' && cp <= u'Z') ? cp + 32 : cp);
            continue;
        }
        // Only a complete surrogate pair is joined. A lone half goes to the other branch and is
        // copied through unchanged.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            cp = QChar::toLower(QChar::surrogateToUcs4(char16_t(cp), p[i + 1]));
            ++i;
            if (cp >= 0x10000) {
                *o++ = QChar::highSurrogate(cp);
                *o++ = QChar::lowSurrogate(cp);
                continue;
            }
        } else {
            cp = QChar::toLower(cp);
        }
        // Some characters become ASCII only when lower-cased, such as the Kelvin sign U+212A,
        // which gives "k"; the fold table has nothing for them.
        if (cp < 0x80)
            *o++ = char16_t(cp);
        else
            o = foldUnit(char16_t(cp), o, lm);
    }
    out.resize(o - start);
}

} // namespace

QString AdultMatcher::fold(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out;
    foldInto(text, out);
    return out;
}

namespace {
// Hint words grouped by their first code unit, a bit for every unit that
// starts one and a bit for every (hashed) pair of units that starts one:
// most places of a name are passed over with two tests. Every hint is at
// least two units long.
struct HintIndex {
    std::array<std::vector<QStringView>, 128> ascii;
    std::vector<QStringView> other;
    std::vector<quint64> starts = std::vector<quint64>(65536 / 64, 0);
    std::vector<quint64> pairs = std::vector<quint64>(65536 / 64, 0);
    // Squeezes a pair into 16 bits, so different pairs can share a bit. A clear bit proves that no
    // hint starts with the pair; a set bit only means the hints have to be compared.
    static quint32 pairKey(char16_t a, char16_t b) { return (quint32(a) * 40503u ^ quint32(b)) & 0xFFFF; }
    HintIndex()
    {
        for (QStringView h : kHints) {
            Q_ASSERT(h.size() >= 2);
            const char16_t c = h[0].unicode();
            // One bit per code unit: "x" is 120, so it sets bit 56 of word 1.
            starts[c >> 6] |= quint64(1) << (c & 63);
            const quint32 k = pairKey(c, h[1].unicode());
            pairs[k >> 6] |= quint64(1) << (k & 63);
            // Hints outside ASCII share one list, which is why _hasHint compares the first unit
            // again there. The emoji is filed under its high surrogate and matched unit by unit
            // like the others.
            if (c < 128)
                ascii[c].push_back(h);
            else
                other.push_back(h);
        }
    }
    bool startsAny(char16_t c) const { return (starts[c >> 6] >> (c & 63)) & 1; }
    bool pairAny(char16_t a, char16_t b) const
    {
        const quint32 k = pairKey(a, b);
        return (pairs[k >> 6] >> (k & 63)) & 1;
    }
};
inline bool startsWithAt(const char16_t* p, qsizetype left, QStringView h)
{
    return h.size() <= left && std::equal(h.begin(), h.end(), reinterpret_cast<const QChar*>(p));
}
} // namespace

// Expects folded text. A hit anywhere, even inside a word, only means that the tiers must decide:
// "essex" passes here through "sex" and is then turned down by both.
bool AdultMatcher::_hasHint(QStringView text)
{
    static const HintIndex index;
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    // Stops one unit before the end, since the pair test reads p[i + 1] and no hint is shorter
    // than two units.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const char16_t c = p[i];
        if (!index.startsAny(c) || !index.pairAny(c, p[i + 1]))
            continue;
        if (c < 128) {
            for (QStringView h : index.ascii[c])
                if (startsWithAt(p + i, n - i, h))
                    return true;
            continue;
        }
        for (QStringView h : index.other)
            if (h[0].unicode() == c && startsWithAt(p + i, n - i, h))
                return true;
    }
    return false;
}

// The tokens are views into `text`, so the string behind it must stay alive and unmodified while
// they are used. "xxl 18+" gives "xxl" and "18"; the plus sign is lost, so age marks have to be
// searched for in the whole text.
QList<QStringView> AdultMatcher::_tokens(QStringView text)
{
    QList<QStringView> out;
    const qsizetype n = text.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), text[i + 1].unicode());
            width = 2;
        }
        if (isTokenChar(cp)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            out.append(text.sliced(start, i - start));
            start = -1;
        }
        // Skips the second half of a surrogate pair, which would otherwise be judged as a
        // character of its own.
        i += width - 1;
    }
    if (start >= 0)
        out.append(text.sliced(start));
    return out;
}

bool AdultMatcher::_arabicCore(QStringView word)
{
    return inSet(kArExact, word) || word.startsWith(u"اباحي");
}

bool AdultMatcher::_tierA(const QString& text, const QList<QStringView>& tokens)
{
    // The emoji is a symbol, not a token character, so it would never show up among the tokens.
    if (text.contains(u"\U0001F51E"))
        return true;
    for (QStringView t : tokens) {
        if (t.isEmpty())
            continue;
        if (inSet(kAExact, t) || startsWithAny(kABegins, t) || t.contains(u"porn"))
            return true;
        if (t.startsWith(u"xxx") && !inSet(kXxxExempt, t))
            return true;
        const char16_t first = t[0].unicode();
        if (first >= 0x600 && first <= 0x6FF) {
            if (_arabicCore(t))
                return true;
            // Tries the word again without its two-letter article. The length test leaves at least
            // two letters after the cut.
            if (t.size() >= 4 && t.startsWith(u"ال") && _arabicCore(t.sliced(2)))
                return true;
        }
    }
    // Each branch of the age pattern contains "18", so this plain search spares most names the
    // regular expression without losing a match.
    if (text.contains(u"18") && ageRe().match(text).hasMatch())
        return true;
    if (text.contains(u"rated") && xRatedRe().match(text).hasMatch())
        return true;
    return false;
}

bool AdultMatcher::_tierB(const QList<QStringView>& tokens)
{
    for (QStringView t : tokens) {
        if (t.isEmpty())
            continue;
        if (inSet(kBExact, t) || startsWithAny(kBBegins, t))
            return true;
        if (t.startsWith(u"adult") && !startsWithAny(kAdultNot, t))
            return true;
    }
    return false;
}

namespace {
// The name rules over a folded name that holds a hint.
bool classifyFoldedName(const QString& folded)
{
    QString text = folded;
    // Only these two words can be excused, so other names skip the pattern. The edit is made
    // before _tokens runs, because the views must point into the final text.
    if (text.contains(u"xxx") || text.contains(u"sexo"))
        text.replace(allowNameTitles(), QStringLiteral(" "));
    return AdultMatcher::_tierA(text, AdultMatcher::_tokens(text));
}
} // namespace

bool AdultMatcher::isAdultNameAnyThread(const QString& name)
{
    if (name.isEmpty())
        return false;
    // One buffer per thread, kept between calls so that a long list of names does not allocate for
    // each fold.
    thread_local QString scratch;
    foldInto(name, scratch);
    if (!_hasHint(scratch))
        return false;
    return classifyFoldedName(QString(scratch.constData(), scratch.size()));
}

bool AdultMatcher::isAdultName(const QString& name)
{
    if (name.isEmpty())
        return false;
    static QString scratch; // UI thread only, like the memos
    foldInto(name, scratch);
    if (!_hasHint(scratch))
        return false;
    // A deep copy: a key sharing the scratch buffer would force the next fold to detach and
    // allocate anew. Names without a hint have already returned, so they take no room in the memo.
    const QString folded(scratch.constData(), scratch.size());
    auto& memo = _nameMemo();
    if (auto it = memo.constFind(folded); it != memo.constEnd())
        return it.value();
    const bool adult = classifyFoldedName(folded);
    storeBounded(memo, folded, adult);
    return adult;
}

bool AdultMatcher::_classifyCategory(const QString& name)
{
    static QString scratch;
    foldInto(name, scratch);
    if (!_hasHint(scratch))
        return false;
    const QString folded(scratch.constData(), scratch.size());
    // Tier A sees the text before any phrase is removed, so "Adult Swim 18+" is still adult
    // through its age mark. The film-title exceptions do not apply to categories.
    if (_tierA(folded, _tokens(folded)))
        return true;
    if (folded.contains(u"adult")) {
        QString text = folded;
        // Cuts the harmless phrases out for tier B: "Young Adults" becomes a single space and
        // yields no token, while plain "Adults" stays and counts.
        text.replace(allowPhrases(), QStringLiteral(" "));
        return _tierB(_tokens(text));
    }
    return _tierB(_tokens(folded));
}

bool AdultMatcher::isAdultCategory(const QString& name)
{
    if (name.isEmpty())
        return false;
    auto& memo = _catMemo();
    if (auto it = memo.constFind(name); it != memo.constEnd())
        return it.value();
    // Unlike the name memo, this one also stores names that had no hint.
    const bool adult = _classifyCategory(name);
    storeBounded(memo, name, adult);
    return adult;
}

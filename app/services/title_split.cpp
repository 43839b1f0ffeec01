/*
 * Splits display titles into provider tag, name, year and country or language qualifier, and
 * cleans feed tags and episode markers out of titles. Most matching is done by small hand-written
 * scanners that return an index or length, with 0 or -1 for no match; the patterns quoted beside
 * them state what they accept. splitProviderTag and splitYear are the building blocks, and the row
 * and live variants add a check against the category. Where a split would leave no name, the text
 * is kept whole.
 */
#include "services/title_split.h"

#include "models/text_sanitizer.h"
#include "utils/text_classes.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace textclass;

namespace {

inline bool tagChar(QChar c) { return (c >= u'A' && c <= u'Z') || isDigit(c) || c == u'+'; }
inline bool tagLead(QChar c) { return (c >= u'A' && c <= u'Z') || isDigit(c); }
inline bool blank(QChar c) { return c == u' ' || c == u'\t'; }

// A maximal run of tag characters at the start, led by a capital or digit.
qsizetype tagRunEnd(QStringView s)
{
    // A plus sign may continue a tag but not open one.
    if (s.isEmpty() || !tagLead(s[0]))
        return 0;
    qsizetype i = 1;
    while (i < s.size() && tagChar(s[i]))
        ++i;
    return i;
}

// "^([A-Z0-9][A-Z0-9+]{1,9})[ \t]*\|[ \t]*(?=\S)": the match length, or 0.
qsizetype pipeSegment(QStringView s)
{
    // For "FR | Film" the run is 2, the pipe is at 3 and the result is 5, the index of "F".
    const qsizetype run = tagRunEnd(s);
    // The run is maximal, so an overlong one is refused and not shortened to fit.
    if (run < 2 || run > 10)
        return 0;
    qsizetype i = run;
    while (i < s.size() && blank(s[i]))
        ++i;
    if (i >= s.size() || s[i] != u'|')
        return 0;
    ++i;
    while (i < s.size() && blank(s[i]))
        ++i;
    // A pipe with nothing behind it is no separator, as there would be no title left.
    return (i < s.size() && !isSpace(s[i])) ? i : 0;
}

bool isDashWord(QStringView w)
{
    // A dash is common inside titles, so only these words count as a tag before one; a pipe needs
    // no such list.
    static const std::array<QStringView, 17> words = {u"NEW",  u"SERIES", u"MOVIES", u"MOVIE", u"FILMS", u"VOD",
                                                      u"SUBS", u"SUB",    u"DUB",    u"DUBBED", u"MULTI", u"4K",
                                                      u"UHD",  u"FHD",    u"HD",     u"3D",    u"HEVC"};
    return std::find(words.begin(), words.end(), w) != words.end();
}

// "^([A-Z0-9][A-Z0-9+]{0,7})[ \t]+-[ \t]+(?=\S)" with a listed word.
qsizetype dashSegment(QStringView s)
{
    const qsizetype run = tagRunEnd(s);
    if (run < 1 || run > 8 || !isDashWord(s.first(run)))
        return 0;
    qsizetype i = run;
    while (i < s.size() && blank(s[i]))
        ++i;
    // At least one blank must stand before the dash, and the last check asks the same behind it,
    // so "4K-Film" stays whole.
    if (i == run || i >= s.size() || s[i] != u'-')
        return 0;
    const qsizetype dash = i++;
    while (i < s.size() && blank(s[i]))
        ++i;
    return (i > dash + 1 && i < s.size() && !isSpace(s[i])) ? i : 0;
}

// "^[A-Z]{2}(?:-[A-Z]{2,5})?\s+-\s+$"
bool isFeedHead(QStringView s) { return TitleCleanups::feedTagHeadEnd(s) == s.size(); }

// Removes "\s*(?:\||-)\s*$".
QString withoutTrailingSeparator(const QString& s)
{
    // Takes off one separator with the space around it. Without a separator the text comes back
    // unchanged, trailing space included.
    qsizetype e = s.size();
    while (e > 0 && isSpace(s[e - 1]))
        --e;
    if (e > 0 && (s[e - 1] == u'|' || s[e - 1] == u'-')) {
        --e;
        while (e > 0 && isSpace(s[e - 1]))
            --e;
        return s.left(e);
    }
    return s;
}

inline bool yearAt(QStringView s, qsizetype i)
{
    if (i < 0 || i + 4 > s.size())
        return false;
    for (qsizetype k = i; k < i + 4; ++k)
        if (!isDigit(s[k]))
            return false;
    // Limits years to 1900 through 2099, so "1080" or "2160" is not taken for one.
    return (s[i] == u'1' && s[i + 1] == u'9') || (s[i] == u'2' && s[i + 1] == u'0');
}

// "\s*\(([A-Z]{2})\)\s*$": the start of the match (or -1) and the code.
qsizetype trailingQualifier(const QString& s, QString& code)
{
    qsizetype e = s.size();
    while (e > 0 && isSpace(s[e - 1]))
        --e;
    // For "Film (US)" the end is 9, the brackets are at 5 and 8, and the result is 4, where the
    // leading space begins.
    if (e < 4 || s[e - 1] != u')' || s[e - 4] != u'(')
        return -1;
    const QChar a = s[e - 3], b = s[e - 2];
    if (!isAsciiUpper(a) || !isAsciiUpper(b))
        return -1;
    code = s.mid(e - 3, 2);
    qsizetype start = e - 4;
    while (start > 0 && isSpace(s[start - 1]))
        --start;
    return start;
}

} // namespace

// Peels up to six segments from the front. "FR | 4K - Film" loses "FR | " in the first round and
// "4K - " in the second, leaving the text "Film" and the tag "FR | 4K".
TagSplit splitProviderTag(const QString& text)
{
    const QString s = trimmed(text);
    QString cur = s;
    int segments = 0;
    for (int round = 0; round < 6; ++round) {
        if (const qsizetype len = pipeSegment(cur)) {
            ++segments;
            cur = cur.mid(len);
            continue;
        }
        // A feed tag counts only as the first segment, and a listed dash word only after another
        // segment, so "4K - Film" alone keeps its front.
        if (segments == 0) {
            const QString cleaned = TitleCleanups::cleanTitle(cur);
            // cleanTitle also sanitizes the text, so a shorter result is not proof of a tag: it
            // must be a plain suffix, and the part cut off must be exactly a feed head.
            if (cleaned.size() < cur.size() && cur.endsWith(cleaned)
                && isFeedHead(QStringView(cur).first(cur.size() - cleaned.size()))) {
                ++segments;
                cur = cleaned;
                continue;
            }
            break;
        }
        if (const qsizetype len = dashSegment(cur)) {
            ++segments;
            cur = cur.mid(len);
            continue;
        }
        break;
    }
    if (segments > 0) {
        const QString rest = trimmed(cur);
        // If no word remains, the supposed tag was part of the title and the whole text is
        // returned.
        if (!rest.isEmpty() && hasWord(rest)) {
            // cur is a suffix of s in all rounds, so the difference in length is what was peeled
            // off.
            const QString head = trimmed(s.left(s.size() - cur.size()));
            if (head.size() <= 40) {
                const QString tag = trimmed(withoutTrailingSeparator(head));
                if (!tag.isEmpty())
                    return TagSplit{rest, tag};
            }
        }
    }
    return TagSplit{s, std::nullopt};
}

YearSplit splitYear(const QString& text)
{
    const QString t = trimmed(text);
    const qsizetype n = t.size();
    // "\s*[\(\[]((?:19|20)\d{2})[\)\]]\s*$"
    if (n >= 6 && (t[n - 1] == u')' || t[n - 1] == u']') && (t[n - 6] == u'(' || t[n - 6] == u'[')
        && yearAt(t, n - 5)) {
        // For "Heat (1995)" n is 11, the bracket is at 5 and the year starts at 6. Round and
        // square brackets may be mixed.
        const QString before = trimmed(t.left(n - 6));
        // A title that is nothing but a bracketed year keeps it.
        if (!before.isEmpty())
            return YearSplit{before, t.mid(n - 5, 4)};
        return YearSplit{t, std::nullopt};
    }
    // "\s+[-–]\s+((?:19|20)\d{2})\s*$"
    if (n >= 4 && yearAt(t, n - 4) && (n == 4 || !isDigit(t[n - 5]))) {
        // Walks back from the year over space, dash and space. In "Blade - 1982" the year is at 8,
        // the dash at 6 and the name ends at 5; "Area-1999" has no space before its year and stays
        // whole.
        qsizetype i = n - 4;
        qsizetype j = i;
        while (j > 0 && isSpace(t[j - 1]))
            --j;
        if (j < i && j > 0 && (t[j - 1] == u'-' || t[j - 1] == u'\u2013')) {
            qsizetype k = j - 1;
            qsizetype b = k;
            while (b > 0 && isSpace(t[b - 1]))
                --b;
            if (b < k) {
                const QString before = trimmed(t.left(b));
                if (!before.isEmpty())
                    return YearSplit{before, t.mid(i, 4)};
            }
        }
    }
    return YearSplit{t, std::nullopt};
}

// Splits into upper-case runs of ASCII letters and digits: "fr|4K+" gives "FR" and "4K".
QStringList _tokens(const QString& text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size();) {
        if (!isAsciiAlnum(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && isAsciiAlnum(text[j]))
            ++j;
        out.append(text.mid(i, j - i).toUpper());
        i = j;
    }
    return out;
}

bool categoryCarriesTag(const QString& tag, const std::optional<QString>& category)
{
    if (!category)
        return false;
    const QStringList words = _tokens(tag);
    if (words.isEmpty())
        return false;
    // Compares the tag's first word with whole words of the category, so "FR | 4K" is carried by
    // "fr films" but not by "Africa".
    return _tokens(*category).contains(words.first());
}

TagSplit splitLiveTitle(const QString& name, const std::optional<QString>& category)
{
    // The tag is cut off only when the category already shows it; otherwise the name keeps it, so
    // the information is not lost.
    TagSplit r = splitProviderTag(name);
    if (!r.tag || categoryCarriesTag(*r.tag, category))
        return r;
    return TagSplit{trimmed(name), std::nullopt};
}

PhoneTitleParts splitPhoneTitle(const QString& text, bool stripTag)
{
    std::optional<QString> tag;
    QString cur;
    if (stripTag) {
        TagSplit ts = splitProviderTag(text);
        cur = ts.text;
        tag = ts.tag;
    } else {
        cur = trimmed(text);
    }
    std::optional<QString> year, qualifier;
    // Year and qualifier may come in either order. "Film (US) (2001)" gives up the year in the
    // first pass and "US" in the second; the third finds both set and ends.
    for (int pass = 0; pass < 3; ++pass) {
        if (!qualifier) {
            QString code;
            const qsizetype at = trailingQualifier(cur, code);
            // Position 0 would mean the code is the entire text, which then stays as the name.
            if (at > 0 && TitleCleanups::isQualifierCode(code)) {
                qualifier = code;
                cur = trimmedEnd(cur.left(at));
                continue;
            }
        }
        if (year)
            break;
        YearSplit ys = splitYear(cur);
        if (!ys.year)
            break;
        year = ys.year;
        cur = ys.rest;
    }
    if (!cur.isEmpty())
        return PhoneTitleParts{cur, tag, year, qualifier};
    return PhoneTitleParts{trimmed(text), std::nullopt, std::nullopt, std::nullopt};
}

PhoneTitleParts splitTitleForRow(const QString& name, const std::optional<QString>& category)
{
    PhoneTitleParts first = splitPhoneTitle(name, true);
    // Split again with the tag left in the name, since nothing else in the row would show it; year
    // and qualifier still come off.
    if (first.tag && !categoryCarriesTag(*first.tag, category))
        return splitPhoneTitle(name, false);
    return first;
}

// ---------------------------------------------------------------- the home's clean-ups

namespace {

// Two capitals at the start of a feed tag that are ordinary words instead.
bool isCommonWord(QStringView two)
{
    // Several of these are also country codes, but before a dash they are read as the start of a
    // title.
    static const std::array<QStringView, 18> words = {u"AI", u"TV", u"DJ", u"MR", u"MS", u"DR", u"OK", u"PC", u"VR",
                                                      u"UN", u"UP", u"GO", u"IF", u"WE", u"AM", u"PM", u"IQ", u"EX"};
    return std::find(words.begin(), words.end(), two) != words.end();
}

// "^([A-Z]{2})(?:-[A-Z]{2,5})?\s+-\s+(?=\S)": the end of the match, or -1.
qsizetype feedTagEnd(QStringView t)
{
    // A head that reaches the end of the text has no title behind it and counts as no match; -1
    // passes through.
    const qsizetype k = TitleCleanups::feedTagHeadEnd(t);
    return k < t.size() ? k : -1;
}

const QRegularExpression& markerRe()
{
    // The lookahead refuses episode numbers of more than four digits instead of matching their
    // first four.
    static const QRegularExpression re(QStringLiteral("S[0-9]{1,3}\\s*E[0-9]{1,4}(?![0-9])"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

// Returns the index behind the head and its spaces, possibly the end of the text, or -1. For
// "EN-US - Film" the region ends at 5, the dash is at 6 and the result is 8.
qsizetype TitleCleanups::feedTagHeadEnd(QStringView t)
{
    const qsizetype n = t.size();
    if (n < 2 || !isAsciiUpper(t[0]) || !isAsciiUpper(t[1]))
        return -1;
    qsizetype i = 2;
    if (i < n && t[i] == u'-') {
        qsizetype j = i + 1;
        while (j < n && isAsciiUpper(t[j]))
            ++j;
        // The part after the hyphen must have two to five capitals.
        if (j - i - 1 < 2 || j - i - 1 > 5)
            return -1;
        i = j;
    }
    qsizetype j = i;
    while (j < n && isSpace(t[j]))
        ++j;
    if (j == i || j >= n || t[j] != u'-')
        return -1;
    qsizetype k = j + 1;
    while (k < n && isSpace(t[k]))
        ++k;
    return k == j + 1 ? -1 : k;
}

bool TitleCleanups::isQualifierCode(QStringView code)
{
    static const std::array<QStringView, 260> codes = [] {
        std::array<QStringView, 260> a = {
            u"AD", u"AE", u"AF", u"AG", u"AL", u"AM", u"AO", u"AQ", u"AR", u"AS", u"AT", u"AU", u"AW", u"AX", u"AZ",
            u"BA", u"BB", u"BD", u"BE", u"BF", u"BG", u"BH", u"BI", u"BJ", u"BL", u"BM", u"BN", u"BO", u"BQ", u"BR",
            u"BS", u"BT", u"BV", u"BW", u"BY", u"BZ", u"CA", u"CC", u"CD", u"CF", u"CG", u"CH", u"CI", u"CK", u"CL",
            u"CM", u"CN", u"CO", u"CR", u"CU", u"CV", u"CW", u"CX", u"CY", u"CZ", u"DE", u"DJ", u"DK", u"DM", u"DO",
            u"DZ", u"EC", u"EE", u"EG", u"EH", u"ER", u"ES", u"ET", u"FI", u"FJ", u"FK", u"FM", u"FO", u"FR", u"GA",
            u"GB", u"GD", u"GE", u"GF", u"GG", u"GH", u"GI", u"GL", u"GM", u"GN", u"GP", u"GQ", u"GR", u"GS", u"GT",
            u"GU", u"GW", u"GY", u"HK", u"HM", u"HN", u"HR", u"HT", u"HU", u"ID", u"IE", u"IL", u"IM", u"IN", u"IO",
            u"IQ", u"IR", u"IS", u"IT", u"JE", u"JM", u"JO", u"JP", u"KE", u"KG", u"KH", u"KI", u"KM", u"KN", u"KP",
            u"KR", u"KW", u"KY", u"KZ", u"LA", u"LB", u"LC", u"LI", u"LK", u"LR", u"LS", u"LT", u"LU", u"LV", u"LY",
            u"MA", u"MC", u"MD", u"ME", u"MF", u"MG", u"MH", u"MK", u"ML", u"MM", u"MN", u"MO", u"MP", u"MQ", u"MR",
            u"MS", u"MT", u"MU", u"MV", u"MW", u"MX", u"MY", u"MZ", u"NA", u"NC", u"NE", u"NF", u"NG", u"NI", u"NL",
            u"NO", u"NP", u"NR", u"NU", u"NZ", u"OM", u"PA", u"PE", u"PF", u"PG", u"PH", u"PK", u"PL", u"PM", u"PN",
            u"PR", u"PS", u"PT", u"PW", u"PY", u"QA", u"RE", u"RO", u"RS", u"RU", u"RW", u"SA", u"SB", u"SC", u"SD",
            u"SE", u"SG", u"SH", u"SI", u"SJ", u"SK", u"SL", u"SM", u"SN", u"SO", u"SR", u"SS", u"ST", u"SV", u"SX",
            u"SY", u"SZ", u"TC", u"TD", u"TF", u"TG", u"TH", u"TJ", u"TK", u"TL", u"TM", u"TN", u"TO", u"TR", u"TT",
            u"TW", u"TZ", u"UA", u"UG", u"UM", u"US", u"UY", u"UZ", u"VA", u"VC", u"VE", u"VG", u"VI", u"VN", u"VU",
            u"WF", u"WS", u"YE", u"YT", u"ZA", u"ZM", u"ZW", u"UK", u"EU", u"EN", u"JA", u"ZH", u"KO", u"HI", u"FA",
            u"UR", u"HE", u"EL", u"CS", u"NB"};
        // The binary search below needs sorted codes and the list is not in order, so it is sorted
        // once on first use. A new code can go anywhere, but the array size must grow with it, in
        // both places.
        std::sort(a.begin(), a.end());
        return a;
    }();
    return std::binary_search(codes.begin(), codes.end(), code);
}

QString TitleCleanups::cleanTitle(const QString& text)
{
    const QString t = TextSanitizer::clean(text);
    const qsizetype end = feedTagEnd(t);
    // "TV - Film" therefore keeps its front.
    if (end < 0 || isCommonWord(QStringView(t).first(2)))
        return t;
    const QString rest = trimmed(t.mid(end));
    return rest.isEmpty() ? t : rest;
}

QString TitleCleanups::stripQualifier(const QString& text)
{
    if (!text.contains(u'('))
        return text;
    // Every "\s*\(([A-Z]{2})\)" with a known code goes, with its leading spaces.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype copied = 0; // text before this index is in `out` or removed
    // "A (US) B" matches at 2: the copy takes "A", copied moves to 6, and the tail adds " B".
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (text[i] != u'(' || !isAsciiUpper(text[i + 1]) || !isAsciiUpper(text[i + 2]) || text[i + 3] != u')')
            continue;
        if (!isQualifierCode(QStringView(text).sliced(i + 1, 2)))
            continue;
        qsizetype start = i;
        // Stops at copied, so the piece appended next cannot get a negative length.
        while (start > copied && isSpace(text[start - 1]))
            --start;
        out.append(QStringView(text).sliced(copied, start - copied));
        copied = i + 4;
        // Together with the loop's own step this lands just behind the closing bracket.
        i += 3;
    }
    out.append(QStringView(text).sliced(copied));
    // Collapse runs of two or more white-space characters, then trim.
    QString collapsed;
    collapsed.reserve(out.size());
    for (qsizetype i = 0; i < out.size();) {
        // A single white-space character is kept as it is; a longer run becomes one plain space.
        if (isSpace(out[i]) && i + 1 < out.size() && isSpace(out[i + 1])) {
            while (i < out.size() && isSpace(out[i]))
                ++i;
            collapsed.append(u' ');
            continue;
        }
        collapsed.append(out[i]);
        ++i;
    }
    const QString result = trimmed(collapsed);
    // A text made up of qualifiers alone, such as "(US)", is returned unchanged.
    return result.isEmpty() ? text : result;
}

QString TitleCleanups::ownEpisodeTitle(const QString& text)
{
    const QString t = TextSanitizer::clean(text);
    qsizetype end = -1;
    // The last marker wins, so "Show S01E02 - S01E02 - Pilot" gives "Pilot".
    for (auto it = markerRe().globalMatch(t); it.hasNext();)
        end = it.next().capturedEnd();
    if (end < 0)
        return t;
    // Skips the separators and spaces between the marker and the title, however many follow one
    // another.
    qsizetype i = end;
    while (i < t.size()) {
        const QChar c = t[i];
        if (isSpace(c) || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u00B7' || c == u':' || c == u'|')
            ++i;
        else
            break;
    }
    // There is no fallback to the full text: if the marker ends the title, the part taken here is
    // empty.
    return TextSanitizer::clean(t.mid(i));
}

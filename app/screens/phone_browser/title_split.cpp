/*
 * Cuts a provider's tag, a year and a two-letter qualifier off item titles, using hand-written
 * scans that follow the patterns quoted above them. The helpers look at one end of a string and
 * answer a length or a position, with 0 or -1 for no match. splitProviderTag and splitYear build
 * on them, and splitPhoneTitle runs both over one title. The two functions that take a category
 * then keep the cut tag only when that category repeats it. Nothing is shared between calls, and a
 * title that would end up empty comes back trimmed but whole.
 */
#include "screens/phone_browser/title_split.h"

#include "utils/text_classes.h"
#include "widgets/home_v2/home_v2_data.h"

#include <algorithm>
#include <array>

using namespace textclass;

namespace {

// ASCII capitals, digits and plus, so "New" gives a run of one letter and is too short for
// pipeSegment.
inline bool tagChar(QChar c) { return (c >= u'A' && c <= u'Z') || isDigit(c) || c == u'+'; }
inline bool tagLead(QChar c) { return (c >= u'A' && c <= u'Z') || isDigit(c); }
inline bool blank(QChar c) { return c == u' ' || c == u'\t'; }

// A maximal run of tag characters at the start, led by a capital or digit.
qsizetype tagRunEnd(QStringView s)
{
    // A plus may follow but not lead: "A+" runs to 2, "+1" gives 0.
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
    const qsizetype run = tagRunEnd(s);
    // A single letter before a bar stays part of the title; two to ten characters count as a tag.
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
    // Text must follow the bar. "EN | Foo" answers 5, the index of the F, while "EN |" answers 0,
    // so a segment can't swallow the entire title.
    return (i < s.size() && !isSpace(s[i])) ? i : 0;
}

bool isDashWord(QStringView w)
{
    static const std::array<QStringView, 17> words = {u"NEW",  u"SERIES", u"MOVIES", u"MOVIE", u"FILMS", u"VOD",
                                                      u"SUBS", u"SUB",    u"DUB",    u"DUBBED", u"MULTI", u"4K",
                                                      u"UHD",  u"FHD",    u"HD",     u"3D",    u"HEVC"};
    return std::find(words.begin(), words.end(), w) != words.end();
}

// "^([A-Z0-9][A-Z0-9+]{0,7})[ \t]+-[ \t]+(?=\S)" with a listed word.
qsizetype dashSegment(QStringView s)
{
    const qsizetype run = tagRunEnd(s);
    // The run is compared as a whole word: "HDTV - Foo" yields "HDTV", which is not in the list,
    // though "HD" is.
    if (run < 1 || run > 8 || !isDashWord(s.first(run)))
        return 0;
    qsizetype i = run;
    while (i < s.size() && blank(s[i]))
        ++i;
    // At least one blank must stand before the dash, which leaves hyphenated words in one piece.
    if (i == run || i >= s.size() || s[i] != u'-')
        return 0;
    // The dash's index is kept to prove below that a blank follows it: in "4K - Dune" the dash is
    // at 3 and the answer is 5.
    const qsizetype dash = i++;
    while (i < s.size() && blank(s[i]))
        ++i;
    return (i > dash + 1 && i < s.size() && !isSpace(s[i])) ? i : 0;
}

// "^[A-Z]{2}(?:-[A-Z]{2,5})?\s+-\s+$"
bool isFeedHead(QStringView s) { return HomeV2Data::feedTagHeadEnd(s) == s.size(); }

// Removes "\s*(?:\||-)\s*$".
QString withoutTrailingSeparator(const QString& s)
{
    // One separator goes at most. Without one the string comes back unchanged, trailing spaces
    // included, so the caller trims again.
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
    // A window outside the string answers false before a character is read. Accepted years run
    // from 1900 to 2099.
    if (i < 0 || i + 4 > s.size())
        return false;
    for (qsizetype k = i; k < i + 4; ++k)
        if (!isDigit(s[k]))
            return false;
    return (s[i] == u'1' && s[i + 1] == u'9') || (s[i] == u'2' && s[i + 1] == u'0');
}

// "\s*\(([A-Z]{2})\)\s*$": the start of the match (or -1) and the code.
qsizetype trailingQualifier(const QString& s, QString& code)
{
    qsizetype e = s.size();
    while (e > 0 && isSpace(s[e - 1]))
        --e;
    // The length test comes first because s[e - 4] is read next. "Dune (US)" gives the code "US"
    // and 4, the start of the space before the bracket.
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

// Peels segments off the front until none fits. "EN| 4K - Dune" loses "EN| " in the first round
// and "4K - " in the second; the tag becomes "EN| 4K" and the text "Dune", provided hasWord
// accepts that rest.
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
        // A feed head counts only as the first segment and a dash word only after another segment,
        // so dashSegment doesn't touch a title that merely opens with "MOVIE - ".
        if (segments == 0) {
            const QString cleaned = HomeV2Data::cleanTitle(cur);
            // The cleaned title is taken only if it is a shorter suffix of cur and the removed
            // part is a complete feed head. cur must stay a suffix of s, since the tag is later
            // cut out by length.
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
        // A rest that is empty or has no word, or a head above 40 characters, drops the whole
        // split and returns the trimmed input.
        if (!rest.isEmpty() && hasWord(rest)) {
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
        const QString before = trimmed(t.left(n - 6));
        // A title that is nothing but "(2021)" keeps it; the dash form below is not tried then.
        if (!before.isEmpty())
            return YearSplit{before, t.mid(n - 5, 4)};
        return YearSplit{t, std::nullopt};
    }
    // "\s+[-–]\s+((?:19|20)\d{2})\s*$"
    if (n >= 4 && yearAt(t, n - 4) && (n == 4 || !isDigit(t[n - 5]))) {
        qsizetype i = n - 4;
        qsizetype j = i;
        while (j > 0 && isSpace(t[j - 1]))
            --j;
        // Space is needed on both sides of the dash: "Dune - 2021" splits, "1999-2021" stays
        // whole.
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

// Compares the tag's first word only, ignoring case: "EN| 4K" is carried by "en movies". Without a
// category the answer is false.
bool categoryCarriesTag(const QString& tag, const std::optional<QString>& category)
{
    if (!category)
        return false;
    const QStringList words = _tokens(tag);
    if (words.isEmpty())
        return false;
    return _tokens(*category).contains(words.first());
}

TagSplit splitLiveTitle(const QString& name, const std::optional<QString>& category)
{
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
    // Qualifier and year may stand in either order. "Dune (US) (2021)" loses the year in the first
    // pass and, if the code is known, "US" in the second; each is taken once.
    for (int pass = 0; pass < 3; ++pass) {
        if (!qualifier) {
            QString code;
            const qsizetype at = trailingQualifier(cur, code);
            // Position 0 would mean the title is just the bracketed code, so it is left alone.
            if (at > 0 && HomeV2Data::isQualifierCode(code)) {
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
    // The title is split again from the start, so the tag stays in the text while year and
    // qualifier are still cut.
    if (first.tag && !categoryCarriesTag(*first.tag, category))
        return splitPhoneTitle(name, false);
    return first;
}

#include "widgets/home_v2/home_v2_data.h"

#include "services/text_sanitizer.h"
#include "utils/text_classes.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace textclass;

namespace {

// Two capitals at the start of a feed tag that are ordinary words instead.
bool isCommonWord(QStringView two)
{
    static const std::array<QStringView, 18> words = {u"AI", u"TV", u"DJ", u"MR", u"MS", u"DR", u"OK", u"PC", u"VR",
                                                      u"UN", u"UP", u"GO", u"IF", u"WE", u"AM", u"PM", u"IQ", u"EX"};
    return std::find(words.begin(), words.end(), two) != words.end();
}

// "^([A-Z]{2})(?:-[A-Z]{2,5})?\s+-\s+(?=\S)": the end of the match, or -1.
qsizetype feedTagEnd(QStringView t)
{
    const qsizetype k = HomeV2Data::feedTagHeadEnd(t);
    return k < t.size() ? k : -1;
}

const QRegularExpression& markerRe()
{
    static const QRegularExpression re(QStringLiteral("S[0-9]{1,3}\\s*E[0-9]{1,4}(?![0-9])"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

qsizetype HomeV2Data::feedTagHeadEnd(QStringView t)
{
    const qsizetype n = t.size();
    if (n < 2 || !isAsciiUpper(t[0]) || !isAsciiUpper(t[1]))
        return -1;
    qsizetype i = 2;
    if (i < n && t[i] == u'-') {
        qsizetype j = i + 1;
        while (j < n && isAsciiUpper(t[j]))
            ++j;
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

bool HomeV2Data::isQualifierCode(QStringView code)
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
        std::sort(a.begin(), a.end());
        return a;
    }();
    return std::binary_search(codes.begin(), codes.end(), code);
}

QString HomeV2Data::cleanTitle(const QString& text)
{
    const QString t = TextSanitizer::clean(text);
    const qsizetype end = feedTagEnd(t);
    if (end < 0 || isCommonWord(QStringView(t).first(2)))
        return t;
    const QString rest = trimmed(t.mid(end));
    return rest.isEmpty() ? t : rest;
}

QString HomeV2Data::stripQualifier(const QString& text)
{
    if (!text.contains(u'('))
        return text;
    // Every "\s*\(([A-Z]{2})\)" with a known code goes, with its leading spaces.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype copied = 0; // text before this index is in `out` or removed
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (text[i] != u'(' || !isAsciiUpper(text[i + 1]) || !isAsciiUpper(text[i + 2]) || text[i + 3] != u')')
            continue;
        if (!isQualifierCode(QStringView(text).sliced(i + 1, 2)))
            continue;
        qsizetype start = i;
        while (start > copied && isSpace(text[start - 1]))
            --start;
        out.append(QStringView(text).sliced(copied, start - copied));
        copied = i + 4;
        i += 3;
    }
    out.append(QStringView(text).sliced(copied));
    // Collapse runs of two or more white-space characters, then trim.
    QString collapsed;
    collapsed.reserve(out.size());
    for (qsizetype i = 0; i < out.size();) {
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
    return result.isEmpty() ? text : result;
}

QString HomeV2Data::ownEpisodeTitle(const QString& text)
{
    const QString t = TextSanitizer::clean(text);
    qsizetype end = -1;
    for (auto it = markerRe().globalMatch(t); it.hasNext();)
        end = it.next().capturedEnd();
    if (end < 0)
        return t;
    qsizetype i = end;
    while (i < t.size()) {
        const QChar c = t[i];
        if (isSpace(c) || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u00B7' || c == u':' || c == u'|')
            ++i;
        else
            break;
    }
    return TextSanitizer::clean(t.mid(i));
}

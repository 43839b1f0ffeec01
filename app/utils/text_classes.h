#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Character classes shared by the title rules, so that every rule agrees on
// what white space, a letter or a digit is.
namespace textclass {

// White space: the Unicode space separators, tab, line breaks and U+FEFF.
inline bool isSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}
inline bool isSpace(QChar c) { return isSpace(c.unicode()); }
inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isDigit(QChar c) { return isDigit(c.unicode()); }
inline bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline bool isAsciiLetter(QChar c) { return isAsciiLetter(c.unicode()); }
inline bool isAsciiUpper(QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; }
inline bool isAsciiAlnum(QChar c) { return isAsciiLetter(c) || isDigit(c); }

inline QStringView trimmedView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}
// Trims white space; returns the same string when nothing is trimmed.
inline QString trimmed(const QString& s)
{
    const QStringView v = trimmedView(s);
    return v.size() == s.size() ? s : v.toString();
}
inline QString trimmedEnd(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && isSpace(s[e - 1]))
        --e;
    return e == s.size() ? s : s.left(e);
}

// A letter or a digit of any script (surrogate pairs read as one).
inline bool hasWord(QStringView s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = s[i].unicode();
        if (cp < 0x80) {
            if (isAsciiLetter(char16_t(cp)) || isDigit(char16_t(cp)))
                return true;
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), s[i + 1].unicode());
            ++i;
        }
        if (QChar::isLetterOrNumber(cp))
            return true;
    }
    return false;
}

// An Arabic letter: the Arabic block without its punctuation, digits,
// tatweel and combining marks, plus the Supplement, Extended-A and the
// presentation forms.
inline bool isArabicLetter(char32_t c)
{
    if (c >= 0x600 && c <= 0x6FF) {
        if (c == 0x60C || c == 0x61B || c == 0x61F || c == 0x640 || (c >= 0x64B && c <= 0x669)
            || (c >= 0x66A && c <= 0x66D) || c == 0x670 || c == 0x6D4 || (c >= 0x6F0 && c <= 0x6F9))
            return false;
        return true;
    }
    return (c >= 0x750 && c <= 0x77F) || (c >= 0x8A0 && c <= 0x8FF) || (c >= 0xFB50 && c <= 0xFDFF)
        || (c >= 0xFE70 && c <= 0xFEFF);
}
// An Arabic-script character: every code point of the Arabic block, the
// Supplement and the presentation forms (Extended-A excluded).
inline bool isArabicScriptChar(char32_t c)
{
    return (c >= 0x600 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F) || (c >= 0xFB50 && c <= 0xFDFF)
        || (c >= 0xFE70 && c <= 0xFEFF);
}

} // namespace textclass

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

} // namespace textclass

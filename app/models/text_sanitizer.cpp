/*
 * Filters names in one pass over code points, then strips junk from both ends. A quick scan first
 * returns plain ASCII names that need no change, which avoids building a new string.
 */
#include "models/text_sanitizer.h"

namespace {

inline bool isEdgeJunk(char16_t c) { return c == u' ' || c == u'|' || c == u':'; }

// The text must not be empty, because the first and last characters are read at once; clean tests
// for that beforehand.
bool alreadyClean(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    if (isEdgeJunk(p[0]) || isEdgeJunk(p[n - 1]))
        return false;
    char16_t prev = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 32 || c > 126)
            return false;
        if (c == u' ' && prev == u' ')
            return false;
        prev = c;
    }
    return true;
}

// U+00A0 lies outside the ranges, so a no-break space vanishes without leaving a space and joins
// its neighbours.
inline bool kept(char32_t cp)
{
    if (cp < 0x80)
        return cp >= 0x20 && cp <= 0x7E;
    return (cp >= 0xB0 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x4FF) || (cp >= 0x590 && cp <= 0x6FF)
        || (cp >= 0xE00 && cp <= 0xE7F) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x1F1E0 && cp <= 0x1F1FF)
        || (cp >= 0x1F300 && cp <= 0x1F9FF);
}

} // namespace

QString TextSanitizer::clean(const QString& text)
{
    if (text.isEmpty())
        return text.isNull() ? QStringLiteral("") : text;
    if (alreadyClean(text))
        return text;

    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    bool pendingSpace = false; // a space was seen and not yet written
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = p[i];
        if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            cp = QChar::surrogateToUcs4(char16_t(cp), p[i + 1]);
            ++i;
        }
        if (!kept(cp))
            continue; // lone surrogates fall here too
        if (cp == u' ') {
            // Holding the space back until the next kept character also merges spaces around a
            // dropped one: "A ★ B" becomes "A B".
            pendingSpace = true;
            continue;
        }
        if (pendingSpace) {
            out.append(u' ');
            pendingSpace = false;
        }
        if (cp >= 0x10000) {
            out.append(QChar::highSurrogate(cp));
            out.append(QChar::lowSurrogate(cp));
        } else {
            out.append(QChar(char16_t(cp)));
        }
    }
    if (pendingSpace)
        out.append(u' ');

    // Strip leading and trailing runs of spaces, "|" and ":".
    qsizetype b = 0, e = out.size();
    // Stripping must follow the filter, since a dropped character can hide an edge: "★| News:" is
    // first "| News:" and then "News".
    while (b < e && isEdgeJunk(out.at(b).unicode()))
        ++b;
    while (e > b && isEdgeJunk(out.at(e - 1).unicode()))
        --e;
    if (b == 0 && e == out.size())
        return out.trimmed();
    return out.mid(b, e - b).trimmed();
}

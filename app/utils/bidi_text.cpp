/*
 * Adds invisible Unicode marks to text of mixed direction, so that runs keep their place and lines
 * read from the wanted side. `joined` builds on the other two functions: it isolates each part,
 * then directs the finished line.
 */
#include "utils/bidi_text.h"

#include <algorithm>

namespace bidi {

namespace {

constexpr char16_t kFsi = 0x2068;
constexpr char16_t kLri = 0x2066;
constexpr char16_t kRli = 0x2067;
constexpr char16_t kPdi = 0x2069;
constexpr char16_t kLrm = 0x200E;
constexpr char16_t kRlm = 0x200F;

bool opensIsolate(char16_t c) { return c == kFsi || c == kLri || c == kRli; }

// Whether the isolate that opens `s` is the one its last character closes.
bool oneIsolate(const QString& s)
{
    if (s.size() < 2 || !opensIsolate(s.front().unicode()) || s.back().unicode() != kPdi)
        return false;
    // The depth must first return to zero at the last character. Two isolates side by side also
    // begin and end with the right marks, but the first closes early, so the pair still needs a
    // wrapper.
    int depth = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (opensIsolate(c))
            ++depth;
        else if (c == kPdi && --depth == 0)
            return i == s.size() - 1;
    }
    return false;
}

// Whether `s` holds a letter that reads the other way from `rightToLeft`.
bool holdsOtherDirection(const QString& s, bool rightToLeft)
{
    for (const QChar c : s) {
        const QChar::Direction d = c.direction();
        if (rightToLeft ? d == QChar::DirL : (d == QChar::DirR || d == QChar::DirAL))
            return true;
    }
    return false;
}

} // namespace

QString isolated(const QString& run)
{
    if (run.isEmpty() || oneIsolate(run))
        return run;
    QString out;
    out.reserve(run.size() + 2);
    out += QChar(kFsi);
    out += run;
    out += QChar(kPdi);
    return out;
}

QString directed(const QString& line, bool rightToLeft)
{
    if (line.isEmpty() || line.isRightToLeft() == rightToLeft)
        return line;
    return QChar(rightToLeft ? kRlm : kLrm) + line;
}

QString joined(const QStringList& parts, const QString& separator, bool rightToLeft)
{
    const bool mixed = std::any_of(parts.begin(), parts.end(), [&](const QString& p) { return holdsOtherDirection(p, rightToLeft); });
    // A single part has no order to keep, so it stays unmarked even when it reads the other way.
    if (parts.size() < 2 || !mixed)
        return parts.join(separator);
    QStringList out;
    out.reserve(parts.size());
    for (const QString& p : parts)
        out.append(isolated(p));
    // With a neutral separator no strong letter is left outside the isolates, so the line counts
    // as left-to-right and gets a mark only when `rightToLeft` is set.
    return directed(out.join(separator), rightToLeft);
}

} // namespace bidi

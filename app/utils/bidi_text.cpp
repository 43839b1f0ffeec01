#include "utils/bidi_text.h"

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

} // namespace bidi

/*
 * Converts raw byte ranges of an XMLTV guide into epoch seconds and into short one-line UTF-8
 * texts. For times, parseSeconds measures the leading digits, cuts them into fields, has
 * civilSeconds turn them into seconds and then subtracts the zone offset. For texts, run resets
 * the cleaner's state, unwraps CDATA into a private buffer if there is some, and walks the bytes
 * once, with utf8At decoding multi-byte characters and entity decoding references. Their
 * characters meet in emitChar, which folds white space and enforces both caps. Because that state
 * lives in the object, one cleaner can serve only one run at a time.
 */
#include "services/epg/xmltv_text.h"

#include <cstring>

namespace xmltv {

namespace {
// Rounds towards minus infinity where plain division truncates towards zero: floorDiv(-1, 12) is
// -1, not 0. Month 0 and years before 0 depend on this.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// U+0085 is left out on purpose of the folding: emitChar drops it at the start, run trims it at
// the end, and between visible characters it is kept.
bool isCleanerSpace(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A)
        || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

int utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

const char kCdataOpen[] = "<![CDATA[";
constexpr qsizetype kCdataOpenLen = 9;
} // namespace

qint64 civilSeconds(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second)
{
    const qint64 m0 = month - 1;
    // Month 0 gives m0 = -1, carry = -1 and m = 12 of the year before; month 13 gives carry = 1
    // and m = 1.
    const qint64 carry = floorDiv(m0, 12);
    qint64 y = year + carry;
    const qint64 m = m0 - 12 * carry + 1;
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls on the last day of the counted year.
    if (m <= 2)
        --y;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 2 / 5 + 0 = 0 and 1 January gives (153 *
    // 10 + 2) / 5 + 0 = 306.
    const qint64 doy = (153 * (m <= 2 ? m + 9 : m - 3) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 moves day 0 from 1 March of year 0 to 1 January
    // 1970. For that date era is 4 and doe is 135080, so the sum is exactly 0.
    const qint64 days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int digits(const char* data, qsizetype start, int digitCount, int index, int width)
{
    int v = 0;
    for (int k = index; k < index + width; ++k)
        v = v * 10 + (k < digitCount ? data[start + k] - '0' : 0);
    return v;
}

qint64 parseSeconds(const char* data, qsizetype start, qsizetype end)
{
    qsizetype n = 0;
    while (start + n < end && isDigit(data[start + n]))
        ++n;
    if (n < 8)
        return kInvalidTime;
    // Digits after the fourteenth are ignored, but n still counts them so that the offset search
    // starts behind them. With 12 digits the seconds read as 0.
    const int count = int(std::min<qsizetype>(n, 14));
    const qint64 base = civilSeconds(digits(data, start, count, 0, 4), digits(data, start, count, 4, 2),
                                     digits(data, start, count, 6, 2), digits(data, start, count, 8, 2),
                                     digits(data, start, count, 10, 2), digits(data, start, count, 12, 2));
    qint64 offsetMinutes = 0;
    // Looks for the first sign followed by hhmm or hh:mm, stepping over anything else, including a
    // sign with other text behind it. Without a match the offset stays 0 and the time counts as
    // UTC.
    for (qsizetype i = start + n; i < end; ++i) {
        const char c = data[i];
        if (c != '+' && c != '-')
            continue;
        // Keeps the reads of data[j] and data[j + 1] inside the range; a later sign would have
        // even fewer bytes behind it, so the search can end.
        if (end - (i + 1) < 2)
            break;
        qsizetype j = i + 1;
        if (isDigit(data[j]) && isDigit(data[j + 1])) {
            qsizetype k = j + 2;
            if (k < end && data[k] == ':')
                ++k;
            if (k + 1 < end && isDigit(data[k]) && isDigit(data[k + 1])) {
                const qint64 hh = (data[j] - '0') * 10 + (data[j + 1] - '0');
                const qint64 mm = (data[k] - '0') * 10 + (data[k + 1] - '0');
                offsetMinutes = (hh * 60 + mm) * (c == '-' ? -1 : 1);
                break;
            }
        }
    }
    // The offset is how far local time is ahead of UTC, hence the subtraction: +0530 is 330
    // minutes and takes off 19800 seconds, while -0500 adds 18000.
    return base - offsetMinutes * 60;
}

bool TextCleaner::isCdataOpen(const char* in, qsizetype at, qsizetype end)
{
    return at + kCdataOpenLen <= end && std::memcmp(in + at, kCdataOpen, kCdataOpenLen) == 0;
}

bool TextCleaner::hasCdata(const char* in, qsizetype start, qsizetype end)
{
    for (qsizetype i = start; i < end;) {
        const void* lt = std::memchr(in + i, '<', size_t(end - i));
        if (!lt)
            return false;
        const qsizetype p = static_cast<const char*>(lt) - in;
        if (isCdataOpen(in, p, end))
            return true;
        i = p + 1;
    }
    return false;
}

qsizetype TextCleaner::unwrapCdata(const char* in, qsizetype start, qsizetype end, char* out)
{
    qsizetype o = 0;
    qsizetype i = start;
    while (i < end) {
        if (in[i] == '<' && isCdataOpen(in, i, end)) {
            const qsizetype from = i + kCdataOpenLen;
            qsizetype close = -1;
            for (qsizetype k = from; k + 3 <= end; ++k) {
                if (in[k] == ']' && in[k + 1] == ']' && in[k + 2] == '>') {
                    close = k;
                    break;
                }
            }
            // A section that never closes is copied with its opening marker, and run then treats
            // it like any other markup.
            if (close < 0) {
                std::memcpy(out + o, in + i, size_t(end - i));
                return o + (end - i);
            }
            // Each closed section shrinks by its 9 opening and 3 closing bytes, so the output
            // never outgrows the input range.
            std::memcpy(out + o, in + from, size_t(close - from));
            o += close - from;
            i = close + 3;
            continue;
        }
        out[o++] = in[i++];
    }
    return o;
}

// Decodes one multi-byte character, or returns -1 with _lastLen at 1, so the caller replaces a
// single bad byte and tries again at the next. E2 82 AC yields 0x20AC with _lastLen 3.
int TextCleaner::utf8At(const char* in, qsizetype i, qsizetype end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned b = p[i];
    _lastLen = 1;
    int need;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
    } else {
        return -1;
    }
    if (i + need >= end)
        return -1;
    for (int k = 1; k <= need; ++k) {
        const unsigned c = p[i + k];
        if ((c & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects values that a shorter sequence could hold and the surrogate range, neither of which
    // is valid UTF-8.
    if (need == 2 && (cp <= 0x7FF || (cp >= 0xD800 && cp <= 0xDFFF)))
        return -1;
    if (need == 3 && (cp < 0x10000 || cp > 0x10FFFF))
        return -1;
    _lastLen = need + 1;
    return int(cp);
}

void TextCleaner::emitChar(char32_t cp)
{
    const bool written = _pos > _start;
    if (isCleanerSpace(cp)) {
        // A space is only remembered, and written once a visible character follows. That folds
        // runs into one space and drops leading and trailing ones.
        if (written)
            _pendingSpace = true;
        return;
    }
    if (cp == 0x85 && !written)
        return;
    const int n = utf8Length(cp);
    const int p = _pendingSpace ? 1 : 0;
    // The pending space and the character must fit together, so a cap never splits a character or
    // leaves a lone space. With 4 of 5 bytes used, a space plus "e" needs 6, so the text ends
    // there.
    if ((_pos - _start) + p + n > _byteCap || qint64(_chars) + p + 1 > _charCap) {
        _full = true;
        return;
    }
    if (_pendingSpace) {
        _dst[_pos++] = ' ';
        ++_chars;
        _pendingSpace = false;
    }
    if (n == 1) {
        _dst[_pos++] = char(cp);
    } else if (n == 2) {
        _dst[_pos++] = char(0xC0 | (cp >> 6));
        _dst[_pos++] = char(0x80 | (cp & 0x3F));
    } else if (n == 3) {
        _dst[_pos++] = char(0xE0 | (cp >> 12));
        _dst[_pos++] = char(0x80 | ((cp >> 6) & 0x3F));
        _dst[_pos++] = char(0x80 | (cp & 0x3F));
    } else {
        _dst[_pos++] = char(0xF0 | (cp >> 18));
        _dst[_pos++] = char(0x80 | ((cp >> 12) & 0x3F));
        _dst[_pos++] = char(0x80 | ((cp >> 6) & 0x3F));
        _dst[_pos++] = char(0x80 | (cp & 0x3F));
    }
    ++_chars;
}

// The range must not be empty, since the first byte is read unchecked; entity ensures this by
// asking for at least two bytes after the ampersand.
qint64 TextCleaner::numeric(const char* in, qsizetype from, qsizetype to)
{
    // -1: malformed; otherwise the value, capped at 0x110000.
    qint64 v = 0;
    if (in[from] == 'x' || in[from] == 'X') {
        if (to - from < 2)
            return -1;
        for (qsizetype i = from + 1; i < to; ++i) {
            const char c = in[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return -1;
            // Clamping keeps the value from overflowing while leaving it above the last code
            // point, so entity still rejects it.
            v = std::min<qint64>(v * 16 + d, 0x110000);
        }
        return v;
    }
    for (qsizetype i = from; i < to; ++i) {
        if (!isDigit(in[i]))
            return -1;
        v = std::min<qint64>(v * 10 + (in[i] - '0'), 0x110000);
    }
    return v;
}

// Decodes the reference at p and returns where reading resumes. If the reference is unknown or
// malformed, only the ampersand is emitted and the bytes after it are read as ordinary text.
// Decoded characters are not scanned again: "&lt;b&gt;" stays visible as "<b>" and "&amp;lt;"
// becomes "&lt;".
qsizetype TextCleaner::entity(const char* in, qsizetype p, qsizetype end)
{
    qsizetype semi = -1;
    // The semicolon must be within 11 bytes of the ampersand, which bounds the search when text
    // has a bare ampersand.
    for (qsizetype k = p + 1; k <= p + 11 && k < end; ++k) {
        if (in[k] == ';') {
            semi = k;
            break;
        }
    }
    if (semi < 0) {
        emitChar(U'&');
        return p + 1;
    }
    const char* name = in + p + 1;
    const qsizetype len = semi - p - 1;
    auto is = [&](const char* lit, qsizetype n) { return len == n && std::memcmp(name, lit, size_t(n)) == 0; };
    if (is("amp", 3))
        emitChar(U'&');
    else if (is("lt", 2))
        emitChar(U'<');
    else if (is("gt", 2))
        emitChar(U'>');
    else if (is("quot", 4))
        emitChar(U'"');
    else if (is("apos", 4))
        emitChar(U'\'');
    else if (len >= 2 && name[0] == '#') {
        const qint64 v = numeric(in, p + 2, semi);
        if (v < 0) {
            emitChar(U'&');
            return p + 1;
        }
        // A well-formed number that is zero, a surrogate or too large is consumed without output.
        if (v != 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
            emitChar(char32_t(v));
    } else {
        emitChar(U'&');
        return p + 1;
    }
    return semi + 1;
}

int TextCleaner::run(const char* in, qsizetype start, qsizetype end, char* dst, qsizetype dstStart, int byteCap,
                     int charCap)
{
    _dst = dst;
    _start = _pos = dstStart;
    _byteCap = byteCap;
    _charCap = charCap;
    _chars = 0;
    _pendingSpace = false;
    _full = false;
    bool tagMode = true;

    // Unwrapping comes before tag and entity handling, so section content is cleaned too:
    // "<![CDATA[<b>A</b>]]>" gives "A".
    if (hasCdata(in, start, end)) {
        if (_cdata.size() < end - start)
            _cdata.resize(end - start);
        const qsizetype n = unwrapCdata(in, start, end, _cdata.data());
        in = _cdata.constData();
        start = 0;
        end = n;
    }

    qsizetype i = start;
    while (i < end && !_full) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b >= 0x80) {
            const int cp = utf8At(in, i, end);
            emitChar(cp < 0 ? char32_t(0xFFFD) : char32_t(cp));
            i += _lastLen;
        } else if (b == '<' && tagMode) {
            const void* gt = i + 1 < end ? std::memchr(in + i + 1, '>', size_t(end - i - 1)) : nullptr;
            if (!gt) {
                emitChar(U'<');
                // No '>' remains ahead, so later '<' bytes cannot open a tag either; switching tag
                // mode off spares each of them a search to the end.
                tagMode = false;
                ++i;
            } else {
                const qsizetype g = static_cast<const char*>(gt) - in;
                // "<>" is not a tag and stays as text. A real tag vanishes without a separator, so
                // "a<br>b" becomes "ab".
                if (g == i + 1) {
                    emitChar(U'<');
                    ++i;
                } else {
                    i = g + 1;
                }
            }
        } else if (b == '&') {
            i = entity(in, i, end);
        } else {
            emitChar(char32_t(b));
            ++i;
        }
    }

    // Removes trailing U+0085 (C2 85) and any space it leaves exposed. C2 can only be a lead byte,
    // so the pair is never the tail of another character.
    while (_pos > _start) {
        if (_dst[_pos - 1] == ' ') {
            --_pos;
        } else if (_pos - _start >= 2 && static_cast<unsigned char>(_dst[_pos - 2]) == 0xC2
                   && static_cast<unsigned char>(_dst[_pos - 1]) == 0x85) {
            _pos -= 2;
        } else {
            break;
        }
    }
    return int(_pos - _start);
}

} // namespace xmltv

/*
 * Checks a byte range in one pass by taking a lead byte, deriving how many continuation bytes must
 * follow, and testing those.
 */
#pragma once

#include <QtGlobal>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut by the end.
inline bool isStrictUtf8(const char* s, qsizetype n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int need;
        // Bounds for the second byte alone. E0 80 80 would be an overlong form, so E0 needs A0 or
        // more; ED stops at 9F because ED A0 starts the surrogates.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // i + need is the index of the sequence's last byte: E2 at index 0 with n = 2 needs index
        // 2 and fails.
        if (i + need >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= need; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += need + 1;
    }
    return true;
}

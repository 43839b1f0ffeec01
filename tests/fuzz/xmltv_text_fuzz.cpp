// Fuzz target: XMLTV text cleaning and time parsing on arbitrary bytes.
#include "services/epg/xmltv_text.h"
#include "services/prepared/strict_utf8.h"

#include "fuzz_check.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

using olvofuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const char* p = reinterpret_cast<const char*>(data);
    const qsizetype n = qsizetype(size);

    const qint64 t = xmltv::parseSeconds(p, 0, n);
    qsizetype digits = 0;
    while (digits < n && p[digits] >= '0' && p[digits] <= '9')
        ++digits;
    // Parsing must fail exactly when fewer than eight digits lead the input: "2024010" has seven
    // and is invalid, while "99999999" has eight and must still give a time.
    check((t == xmltv::kInvalidTime) == (digits < 8));

    // The caps come from the input itself: byteCap runs from 1 to 766 (1 + 255 * 3) and charCap
    // from 1 to 256.
    const int byteCap = size ? 1 + data[0] * 3 : 16;
    const int charCap = size > 1 ? 1 + data[1] : 8;
    xmltv::TextCleaner cleaner;
    for (int caps = 0; caps < 2; ++caps) {
        const int cc = caps ? charCap : xmltv::TextCleaner::kNoCharCap;
        // Four guard bytes stand on each side of the output area, which starts at offset 4, so a
        // write just outside it changes a 0x55.
        std::vector<char> dst(size_t(byteCap) + 8, '\x55');
        const int w = cleaner.run(p, 0, n, dst.data(), 4, byteCap, cc);
        check(w >= 0 && w <= byteCap);
        for (int i = 0; i < 4; ++i)
            check(dst[size_t(i)] == '\x55');
        for (size_t i = size_t(4 + byteCap); i < dst.size(); ++i)
            check(dst[i] == '\x55');
        const char* out = dst.data() + 4;
        check(isStrictUtf8(out, w));
        if (w > 0) {
            check(out[0] != ' ' && out[w - 1] != ' ');
            // toUcs4 counts code points, so a surrogate pair counts once against the cap.
            check(QString::fromUtf8(out, w).toUcs4().size() <= cc);
        }
    }
    return 0;
}

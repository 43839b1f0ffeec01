// Fuzz target: the XMLTV scanner. The input is fed in pieces cut at points
// taken from its first bytes; the image must decode and equal the image of
// the same input fed in one piece.
#include "services/epg/epg_store.h"
#include "services/epg/xmltv_scanner.h"

#include "fuzz_check.h"

#include <cstdint>

using olvofuzz::check;

namespace {
ScanOptions options()
{
    ScanOptions o;
    o.nowMs = 1'718'452'800'000;
    o.source = QStringLiteral("fuzz");
    o.maxPerChannel = 4; // small, so the cap is exercised
    o.filter.tvgIds = {QStringLiteral("one.uk"), QStringLiteral("two.de"), QStringLiteral("a")};
    o.filter.names = {QStringLiteral("City One"), QStringLiteral("Sport 3"), QStringLiteral("One")};
    return o;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const char* p = reinterpret_cast<const char*>(data);
    const qsizetype n = qsizetype(size);

    XmltvScanner whole(options());
    whole.add(p, n);
    const ScanResult a = whole.finish(n);

    XmltvScanner pieces(options());
    qsizetype at = 0;
    for (size_t k = 0; k < 8 && at < n; ++k) {
        const qsizetype step = 1 + (size > k ? data[k] : 0) % std::max<qsizetype>(1, n / 4 + 1);
        const qsizetype len = std::min(step, n - at);
        pieces.add(p + at, len);
        at += len;
    }
    pieces.add(p + at, n - at);
    const ScanResult b = pieces.finish(n);
    check(a.bytes == b.bytes);
    check(a.xmlBytes == n);

    const EpgStore s = EpgStore::decode(a.bytes); // must not throw
    check(s.channelCount == a.channelCount && s.programmeCount == a.programmeCount);
    int total = 0;
    for (int c = 0; c < s.channelCount; ++c) {
        const EpgSchedule& list = s.scheduleOf(c);
        check(!list.isEmpty() && list.size() <= 4);
        for (qsizetype i = 0; i < list.size(); ++i) {
            check(!list[i].title.isEmpty());
            if (i > 0)
                check(list[i - 1].start <= list[i].start);
        }
        total += int(list.size());
    }
    check(total == s.programmeCount);
    return 0;
}

// Fuzz target: the M3U parser on arbitrary bytes. The same bytes give the
// same entries whole, split in two anywhere and fed one at a time; every
// field lies in the arena and is valid UTF-8; every URL is a network stream.
#include "services/m3u_parser.h"

#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

using olvofuzz::check;

namespace {

void checkSound(const M3uPlaylist& p)
{
    for (int i = 0; i < p.size(); ++i) {
        const M3uRecord& r = p.records.at(i);
        for (int f = 0; f < int(M3uField::Count); ++f) {
            check(qsizetype(r.offset[f]) + qsizetype(r.length[f]) <= p.arena.size());
            const QByteArrayView b = p.bytes(i, M3uField(f));
            check(QString::fromUtf8(b.data(), b.size()).toUtf8() == b);
        }
        check(isNetworkStreamUrl(p.bytes(i, M3uField::Url)));
        check(r.catchupDays >= 0 && r.catchupDays <= 365);
    }
}

bool same(const M3uPlaylist& a, const M3uPlaylist& b)
{
    if (a.size() != b.size() || a.epgUrl != b.epgUrl || a.hadHeader != b.hadHeader ||
        a.skippedInvalidUrl != b.skippedInvalidUrl || a.skippedWithoutUrl != b.skippedWithoutUrl)
        return false;
    for (int i = 0; i < a.size(); ++i) {
        for (int f = 0; f < int(M3uField::Count); ++f)
            if (a.bytes(i, M3uField(f)) != b.bytes(i, M3uField(f)))
                return false;
        const M3uRecord &x = a.records.at(i), &y = b.records.at(i);
        if (x.tvgChno != y.tvgChno || x.catchupDays != y.catchupDays || x.radioMark != y.radioMark || x.hadExtinf != y.hadExtinf)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const QByteArrayView all(reinterpret_cast<const char*>(data), qsizetype(size));
    const M3uPlaylist whole = parseM3u(all);
    checkSound(whole);

    const qsizetype cut = size ? qsizetype(data[0]) * qsizetype(size) / 256 : 0;
    M3uParser halves;
    halves.feed(all.first(cut));
    halves.feed(all.sliced(cut));
    check(same(whole, halves.finish()));

    M3uParser bytes;
    for (qsizetype i = 0; i < all.size(); ++i)
        bytes.feed(all.sliced(i, 1));
    check(same(whole, bytes.finish()));
    return 0;
}

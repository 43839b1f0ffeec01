// Fuzz target: the guide store reader on arbitrary images. A rejected image
// carries one of the fixed messages; an accepted one answers every question
// without reading outside the image.
#include "services/epg/epg_store.h"

#include "fuzz_check.h"

#include <QtEndian>

#include <cstdint>

using olvofuzz::check;

namespace {
bool knownMessage(const QString& m)
{
    static const char* const kFixed[] = {"EPG store truncated", "not an EPG store (bad magic)",
                                         "EPG store header out of range", "EPG store size mismatch",
                                         "EPG store checksum mismatch", "EPG strings overrun", "EPG channel index corrupt",
                                         "EPG alias corrupt", "EPG name corrupt", "EPG title offset corrupt",
                                         "EPG description offset corrupt"};
    for (const char* f : kFixed)
        if (m == QLatin1String(f))
            return true;
    return m.startsWith(QLatin1String("unsupported EPG store version ")) || m.startsWith(QLatin1String("corrupt EPG store ("));
}

void probe(const QByteArray& image)
{
    try {
        const EpgStore s = EpgStore::decode(image);
        for (int c = -1; c <= s.channelCount; ++c)
            for (const EpgEntry& e : s.scheduleOf(c))
                check(e.title.size() <= 65535);
        s.resolve(QStringLiteral("City One"), QStringLiteral("one.uk"));
    } catch (const EpgFormatError& e) {
        check(knownMessage(e.message()));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    probe(image);
    // The same image with a matching length field and trailer, so the
    // checks past the checksum see the fuzzed tables.
    if (image.size() >= 112 && image.size() % 8 == 0) {
        qToLittleEndian<qint64>(image.size(), image.data() + 80);
        const qint64 body = image.size() - 16;
        const auto [s1, s2] = EkvLayout::_sums(image.constData(), body);
        qToLittleEndian<quint64>(s1, image.data() + body);
        qToLittleEndian<quint64>(s2, image.data() + body + 8);
        probe(image);
    }
    return 0;
}

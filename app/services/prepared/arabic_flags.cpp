/*
 * Works out byte flags, one per record, from the names index or from a section's categories. The
 * walks over the names rely on the keys lying end to end: where one record's key ends, the next
 * one's begins, so the records are taken in order. The category mask made from the reader serves
 * both the hiding walk and the category-only flags.
 */
#include "services/prepared/arabic_flags.h"

#include "services/arabic_content.h"

QByteArray hideArabicFlagsFromNames(const NamesIndex& index, const QByteArray* mask)
{
    const qsizetype n = index.count;
    QByteArray out(n, '\0');
    const QByteArrayView keys(index.keys);
    qsizetype start = 0;
    for (qsizetype r = 0; r < n; ++r) {
        // A missing end reads as the start, which gives an empty key; such a record can then be
        // flagged by its category alone.
        const qsizetype end = index.ends.value(r, quint32(start));
        bool flagged = false;
        if (mask && r < index.catOf.size()) {
            const quint32 c = index.catOf.at(r);
            if (c < quint32(mask->size()) && mask->at(c) != 0)
                flagged = true;
        }
        if (!flagged && end > start && end <= keys.size())
            flagged = keyBytesAreArabic(keys, start, end);
        if (flagged)
            out[r] = 1;
        start = end;
    }
    return out;
}

QByteArray arabicFlagsFromNames(const NamesIndex& index)
{
    const qsizetype n = index.count;
    QByteArray out(n, '\0');
    const char* keys = index.keys.constData();
    const qsizetype size = index.keys.size();
    qsizetype start = 0;
    for (qsizetype r = 0; r < n; ++r) {
        qsizetype end = index.ends.value(r, quint32(start));
        if (end > size)
            end = size;
        qsizetype i = start;
        if (i < end && keys[i] == ' ') // the leading space of every key
            ++i;
        while (i < end && (keys[i] == ' ' || (keys[i] >= '0' && keys[i] <= '9')))
            ++i;
        if (i < end) {
            // In UTF-8 the lead bytes D8 to DB cover U+0600 to U+06FF: alif, U+0627, is D8 A7, so
            // the key " 7 " followed by alif is flagged.
            const auto b = static_cast<unsigned char>(keys[i]);
            if (b >= 0xD8 && b <= 0xDB)
                out[r] = 1;
        }
        // Keeps the walk from stepping back when an end is smaller than the one before it.
        start = end > start ? end : start;
    }
    return out;
}

std::optional<QByteArray> arabicCategoryMaskOf(const PreparedStoreReader& reader)
{
    const auto& cats = reader.categories();
    std::optional<QByteArray> mask;
    for (qsizetype c = 0; c < cats.size(); ++c) {
        if (!ArabicContent::isArabicCategory(cats.at(c).name))
            continue;
        // Made at the first match, so a section without Arabic categories returns none rather than
        // a mask of zeros.
        if (!mask)
            mask = QByteArray(cats.size(), '\0');
        (*mask)[c] = 1;
    }
    return mask;
}

QByteArray categoryOnlyFlags(const PreparedStoreReader& reader, const QByteArray& mask)
{
    const qint64 n = reader.count();
    QByteArray out(n, '\0');
    const auto& cats = reader.categories();
    for (qsizetype c = 0; c < cats.size() && c < mask.size(); ++c) {
        if (mask.at(c) != 1)
            continue;
        // An ordinal beyond the record count is skipped, as it would write past the flags.
        for (quint32 o : cats.at(c).ordinals)
            if (qint64(o) < n)
                out[o] = 1;
    }
    return out;
}

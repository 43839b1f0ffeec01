/*
 * Builds each name from fixed word tables: a prefix, one to four words of one script, then by
 * chance a number and an episode marker, a suffix and trailing blanks. One seeded generator makes
 * all the draws in sequence, so the same count and seed give the same list, while adding a table
 * entry or moving a draw can change every name after it.
 */
#include "support/name_corpus.h"

#include <QRandomGenerator>

namespace olvobench {

QStringList generatedNames(int count, quint32 seed)
{
    static const char* latin[] = {"News", "Sport", "Cinema", "The", "Harbour", "Night", "World", "Kids", "Music",
                                  "Drama", "Action", "Café", "Noir", "Émission", "Über", "Classic", "Family",
                                  "Ocean", "Lighthouse", "Return", "Kanal", "Premier", "League", "Story", "Sexy",
                                  "Island", "Mystery", "Adventure", "Channel", "Documentary"};
    static const char* arabic[] = {"الجزيرة", "قناة", "أفلام", "مسلسل", "الرياضية", "الأخبار", "إم بي سي",
                                   "الحلقة", "دراما", "كرتون"};
    static const char* cyrillic[] = {"Первый", "Канал", "Россия", "Новости", "Кино", "Спорт", "Детский", "Мир"};
    // Repeated entries act as weights: one listed three times is drawn three times as often as one
    // listed once.
    static const char* prefixes[] = {"", "", "", "|AR| ", "UK: ", "FR - ", "[AR] ", "DE-4K: ", "AR | ", "EN » ",
                                     "US-EAST - ", "|VIP| ", "4K | UHD - ", "TR: "};
    static const char* suffixes[] = {"", "", "", " FHD", " HD", " [4K]", " (2019)", " (FR)", " 1080p", " HEVC",
                                     " (Extended)", " - 2021", " +", " 50 fps", " ᴴᴰ", " 🇫🇷"};
    QRandomGenerator rng(seed);
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(prefixes[rng.bounded(int(std::size(prefixes)))]);
        const int words = rng.bounded(1, 5);
        // Drawn once per name, outside the word loop, so the words of a name come from a single
        // table.
        const int script = rng.bounded(10); // 0–5 Latin, 6–7 Arabic, 8–9 Cyrillic
        for (int w = 0; w < words; ++w) {
            if (w)
                name += u' ';
            if (script < 6)
                name += QString::fromUtf8(latin[rng.bounded(int(std::size(latin)))]);
            else if (script < 8)
                name += QString::fromUtf8(arabic[rng.bounded(int(std::size(arabic)))]);
            else
                name += QString::fromUtf8(cyrillic[rng.bounded(int(std::size(cyrillic)))]);
        }
        if (rng.bounded(5) == 0)
            name += QStringLiteral(" %1").arg(rng.bounded(1, 300));
        // Upper bounds are exclusive, so seasons run from 1 to 11 and episodes from 1 to 29,
        // padded to two digits: 3 and 7 give " S03E07".
        if (rng.bounded(6) == 0)
            name += QStringLiteral(" S%1E%2").arg(rng.bounded(1, 12), 2, 10, QChar(u'0')).arg(rng.bounded(1, 30), 2, 10,
                                                                                           QChar(u'0'));
        name += QString::fromUtf8(suffixes[rng.bounded(int(std::size(suffixes)))]);
        // Comes after the suffix, so about one name in forty ends in two spaces.
        if (rng.bounded(40) == 0)
            name += QStringLiteral("  ");
        out.append(name);
    }
    return out;
}

} // namespace olvobench

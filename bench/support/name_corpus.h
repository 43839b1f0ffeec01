#pragma once

#include <QStringList>

namespace olvobench {
// `count` real-looking channel, movie and episode names: Latin, Arabic and
// Cyrillic words with provider tags ("|AR|", "UK: ", "FR - "), quality words
// ("FHD", "[4K]"), years, qualifiers and "S01E02" markers. Deterministic.
QStringList generatedNames(int count, quint32 seed = 7);
}

#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Search keys: one folding of names used by every name search, index and
// sort in the player, so all of them agree byte for byte. A key is lower
// case, without accents or Arabic diacritics, with Arabic letter variants and
// digits unified, and with every run of separators turned into one space.

// The search key of `text` (empty for empty or all-separator text).
QString normalizeSearchKey(QStringView text);
// Same key, computed into `out` (its capacity is reused between calls).
void normalizeSearchKeyInto(QStringView text, QString& out);
// Same key; plain ASCII text takes a one-pass shortcut.
QString normalizeSearchKeyFast(QStringView text);

// At most 6 distinct words of the query's key, each cut to 64 code points,
// in order of first appearance.
QStringList searchTokens(QStringView query);

// True when the query cannot be searched: fewer than two letters or digits
// in its key, unless the single one is CJK or a later script.
bool isSearchQueryTooShort(QStringView query);

// Limits used by `searchTokens`.
inline constexpr int kSearchMaxTokens = 6;
inline constexpr int kSearchMaxTokenCodePoints = 64;

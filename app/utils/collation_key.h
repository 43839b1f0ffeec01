#pragma once

#include <QString>
#include <QStringView>

// Sort keys for names that may be Arabic or carry numbers. Keys compare by
// plain UTF-16 code-unit order: a leading Arabic article is ignored, and digit
// runs of up to ten digits compare by value.

// `key` is the search key of `name` (normalizeSearchKey).
QString collationKeyFromNormalized(const QString& key, QStringView name);
// The collation key of a name, computed from its search key.
QString collationKeyOf(QStringView name);
// True when the name's first letter is an alef carrying a hamza or a madda
// (which the search key folds into a plain alef).
bool _hasHamzatedLeadAlef(QStringView name);

// A category name is Arabic when it holds any Arabic-script character or one
// of the words "arabic", "arab", "arabe", "arabes", "arabia", "arabi",
// "araby" (any case). "Uncategorized" never is.
bool isArabicCategoryName(QStringView name);

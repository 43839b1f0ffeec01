#pragma once

// The translation tables: every user-visible text of the app by key, in the
// ten languages the player speaks. The source of all texts is the set of
// area files in l10n/tables/; each row there names a key once and gives its
// text in every language, English first.

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// One enumerator per key, in catalogue order.
enum class L10nKey : std::uint16_t {
#define L10N_TEXT(key, ...) key,
#define L10N_FILL(key, ...) key,
#include "l10n/tables/all_tables.inc"
#undef L10N_TEXT
#undef L10N_FILL
    Count
};

namespace TranslationTables {

inline constexpr int kKeyCount = static_cast<int>(L10nKey::Count);
inline constexpr int kLanguageCount = 10;

// The ten language codes in the order used wherever the app lists them.
extern const std::array<QLatin1StringView, kLanguageCount> kLanguageCodes;
// Each language's own name, in the same order.
extern const std::array<QStringView, kLanguageCount> kNativeNames;

// A lookup table: one text per key, indexed by the key.
struct Table {
    QString texts[kKeyCount];
    const QString& operator[](L10nKey key) const { return texts[static_cast<int>(key)]; }
};

// "nb" for "no", any other code unchanged.
QString norm(const QString& code);
// Position of a (normalised) code in kLanguageCodes, or -1.
int languageIndex(QStringView code);

// The English table: the reference, built once and never copied.
const Table& english();
// The lookup table of a code: the merged table of one of the nine other
// languages ("no" selects Norwegian), else the English table itself.
const Table& tableForLang(QStringView code);
// How many merged tables have been built so far in this process.
int mergedCount();

// The key's identifier ("liveTv").
QLatin1StringView keyName(L10nKey key);
// The key of an identifier, or none when no table holds it. No allocation.
std::optional<L10nKey> keyOf(QAnyStringView name);
// True for keys whose accessor fills placeholders.
bool hasPlaceholders(L10nKey key);
// The text one language's own table holds for a key (before merging).
QStringView ownText(int languageIndex, L10nKey key);

} // namespace TranslationTables

/*
 * Expands one shared list of rows into a constant array, each row holding a key and its ten texts,
 * and answers text and key lookups from it. The L10nKey enum expands the same list, so a key's
 * numeric value is also its row number and its slot in every Table. Merged tables are built on
 * first request, one per language, and kept for the rest of the process.
 */
#include "l10n/translation_tables.h"

#include <QAnyStringView>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace TranslationTables {

namespace {

struct Row {
    QLatin1StringView key;
    bool fill;
    QStringView text[kLanguageCount];
};

// Columns: en, de, ar, fr, it, es, sv, da, nb, fi.
#define L10N_ROW(fillFlag, key, en, de, ar, fr, it, es, sv, da, nb, fi)                        \
    { QLatin1StringView(#key), fillFlag,                                                         \
      { QStringView(u"" en), QStringView(u"" de), QStringView(u"" ar), QStringView(u"" fr),      \
        QStringView(u"" it), QStringView(u"" es), QStringView(u"" sv), QStringView(u"" da),      \
        QStringView(u"" nb), QStringView(u"" fi) } },
#define L10N_TEXT(...) L10N_ROW(false, __VA_ARGS__)
#define L10N_FILL(...) L10N_ROW(true, __VA_ARGS__)
const Row kRows[] = {
#include "l10n/tables/all_tables.inc"
};
#undef L10N_TEXT
#undef L10N_FILL
#undef L10N_ROW

static_assert(std::size(kRows) == static_cast<std::size_t>(kKeyCount));

// Only for views of static storage: the QString refers to the characters without owning them, and
// changing it makes a private copy first.
inline QString rawString(QStringView v)
{
    // The texts are string literals: wrap them without copying.
    return QString::fromRawData(reinterpret_cast<const QChar*>(v.utf16()), v.size());
}

// Key positions sorted by identifier, for lookups by name: sorted by the
// comparison the lookup searches with.
const std::array<std::uint16_t, kKeyCount>& sortedKeys()
{
    static const std::array<std::uint16_t, kKeyCount> sorted = [] {
        std::array<std::uint16_t, kKeyCount> a{};
        for (int i = 0; i < kKeyCount; ++i)
            a[i] = static_cast<std::uint16_t>(i);
        std::sort(a.begin(), a.end(), [](std::uint16_t x, std::uint16_t y) {
            return QAnyStringView::compare(kRows[x].key, kRows[y].key) < 0;
        });
        return a;
    }();
    return sorted;
}

// The merge: English first, then every text the language's own table holds.
std::unique_ptr<Table> buildMerged(int lang)
{
    auto t = std::make_unique<Table>();
    for (int i = 0; i < kKeyCount; ++i) {
        // An empty column counts as untranslated: with lang 1, a row without German text takes
        // column 0, the English one.
        const QStringView own = kRows[i].text[lang];
        t->texts[i] = rawString(own.isEmpty() ? kRows[i].text[0] : own);
    }
    return t;
}

// Each language has its own flag, so building one table does not hold up another. Threads may thus
// finish different languages together, which is why the counter is atomic.
struct MergedCache {
    std::once_flag once[kLanguageCount];
    std::unique_ptr<Table> tables[kLanguageCount];
    std::atomic<int> built{0};
};

MergedCache& mergedCache()
{
    static MergedCache cache;
    return cache;
}

const Table& merged(int lang)
{
    MergedCache& c = mergedCache();
    // Callers racing for the same language wait here until the table is stored, so the dereference
    // below finds it. A build that throws leaves the flag unset, and the next call tries again.
    std::call_once(c.once[lang], [&] {
        c.tables[lang] = buildMerged(lang);
        c.built.fetch_add(1);
    });
    return *c.tables[lang];
}

} // namespace

// The order must match the text columns of Row and kNativeNames, and English must stay at 0, the
// column used for fallback.
const std::array<QLatin1StringView, kLanguageCount> kLanguageCodes = {
    QLatin1StringView("en"), QLatin1StringView("de"), QLatin1StringView("ar"),
    QLatin1StringView("fr"), QLatin1StringView("it"), QLatin1StringView("es"),
    QLatin1StringView("sv"), QLatin1StringView("da"), QLatin1StringView("nb"),
    QLatin1StringView("fi"),
};

const std::array<QStringView, kLanguageCount> kNativeNames = {
    QStringView(u"English"), QStringView(u"Deutsch"), QStringView(u"العربية"),
    QStringView(u"Français"), QStringView(u"Italiano"), QStringView(u"Español"),
    QStringView(u"Svenska"), QStringView(u"Dansk"), QStringView(u"Norsk"),
    QStringView(u"Suomi"),
};

QString norm(const QString& code)
{
    return code == QLatin1StringView("no") ? QStringLiteral("nb") : code;
}

// The match is exact and case-sensitive: "de" gives 1, "DE" gives -1, and so does "no" unless
// norm() has mapped it first.
int languageIndex(QStringView code)
{
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == kLanguageCodes[i])
            return i;
    return -1;
}

const Table& english()
{
    static const Table table = [] {
        Table t;
        for (int i = 0; i < kKeyCount; ++i)
            t.texts[i] = rawString(kRows[i].text[0]);
        return t;
    }();
    return table;
}

const Table& tableForLang(QStringView code)
{
    int lang = code == QLatin1StringView("no") ? languageIndex(u"nb") : languageIndex(code);
    // Catches English (0) and unknown codes (-1) together, so neither builds a merged table nor
    // raises mergedCount(). "no" became "nb" above and goes on with 8.
    if (lang <= 0)
        return english();
    return merged(lang);
}

int mergedCount() { return mergedCache().built.load(); }

QLatin1StringView keyName(L10nKey key) { return kRows[static_cast<int>(key)].key; }

std::optional<L10nKey> keyOf(QAnyStringView name)
{
    const auto& sorted = sortedKeys();
    // The search stops at the first key not less than the name, which for an unknown name is its
    // next greater neighbour or the end; hence the equality test below.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name, [](std::uint16_t i, QAnyStringView n) {
        return QAnyStringView::compare(kRows[i].key, n) < 0;
    });
    if (it != sorted.end() && QAnyStringView::compare(kRows[*it].key, name) == 0)
        return static_cast<L10nKey>(*it);
    return std::nullopt;
}

bool hasPlaceholders(L10nKey key) { return kRows[static_cast<int>(key)].fill; }

// No English fallback here: an empty view shows that the language lacks the text. The index must
// be 0 to 9, so a -1 from the lookup by code has to be caught beforehand.
QStringView ownText(int languageIndex, L10nKey key)
{
    return kRows[static_cast<int>(key)].text[languageIndex];
}

} // namespace TranslationTables

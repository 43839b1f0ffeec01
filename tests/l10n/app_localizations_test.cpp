/*
 * Walks the translation tables by key index and language index, then checks the lookup class that
 * serves texts from them. Language 0 is English and acts as the reference column that the other
 * columns are compared with. The lookup tests cover code aliases, fallback and the sharing of
 * merged tables, and the last test covers filling of placeholders. The merged tables and their
 * counter outlive a single test, so the counter is compared with an earlier reading and not with a
 * fixed start value.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <QRegularExpression>
#include <QSet>

#include <map>

using namespace TranslationTables;

namespace {

// Placeholder names of a text with how often each occurs.
std::map<QString, int> placeholders(QStringView text)
{
    // Excluding both braces from the name keeps a match within one innermost pair, so "{a} & {b}"
    // gives a and b and not one long match. An empty pair counts too, under an empty name.
    static const QRegularExpression re(QStringLiteral("\\{([^{}]*)\\}"));
    std::map<QString, int> out;
    auto it = re.globalMatch(text);
    // A new map entry starts at 0, so "{n}-{n}" ends as n with count 2.
    while (it.hasNext())
        ++out[it.next().captured(1)];
    return out;
}

QString lang(int i) { return QString(kLanguageCodes[i]); }

} // namespace

TEST(L10nTables, EveryLanguageHoldsEveryKeyWithAText)
{
    // The count is pinned, so adding or removing a key means changing this number as well.
    EXPECT_EQ(kKeyCount, 580);
    QSet<QString> names;
    for (int i = 0; i < kKeyCount; ++i) {
        const auto key = static_cast<L10nKey>(i);
        const QString name(keyName(key));
        // Two keys under one name could not both survive the round trip through keyOf below.
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        EXPECT_EQ(keyOf(name), key) << name.toStdString();
        // This loop starts at 0, so English itself is held to the rule; trimming makes a text of
        // blanks fail like an empty one.
        for (int l = 0; l < kLanguageCount; ++l)
            EXPECT_FALSE(ownText(l, key).trimmed().isEmpty())
                << name.toStdString() << " has no text in " << lang(l).toStdString();
    }
}

// Compares names and counts but not positions, so a translation may move a placeholder to another
// place in the sentence.
TEST(L10nTables, PlaceholdersMatchEnglishInEveryLanguage)
{
    // A new placeholder name has to be listed here before a text may use it.
    static const QSet<QString> known = {
        u"a"_qs, u"date"_qs, u"e"_qs, u"h"_qs, u"host"_qs, u"id"_qs, u"lang"_qs, u"m"_qs, u"max"_qs,
        u"mb"_qs, u"ms"_qs, u"n"_qs, u"name"_qs, u"next"_qs, u"pct"_qs, u"running"_qs, u"s"_qs,
        u"shown"_qs, u"t"_qs, u"time"_qs, u"total"_qs};
    for (int i = 0; i < kKeyCount; ++i) {
        const auto key = static_cast<L10nKey>(i);
        const std::string name = QString(keyName(key)).toStdString();
        const auto en = placeholders(ownText(0, key));
        // Rows marked as filled carry placeholders, plain rows none.
        EXPECT_EQ(hasPlaceholders(key), !en.empty()) << name;
        // Only English is checked for single use; the map comparison below carries the same limit
        // over to the other languages.
        for (const auto& [ph, count] : en) {
            EXPECT_TRUE(known.contains(ph)) << name << " uses {" << ph.toStdString() << "}";
            EXPECT_EQ(count, 1) << name << " holds {" << ph.toStdString() << "} twice";
        }
        for (int l = 1; l < kLanguageCount; ++l)
            EXPECT_EQ(placeholders(ownText(l, key)), en) << name << " in " << lang(l).toStdString();
    }
}

TEST(L10nTables, TranslationsAreWrittenNotCopied)
{
    // Brand names, codes and a few international words read the same in
    // some languages; anything beyond a small share means a column was
    // left in English.
    for (int l = 1; l < kLanguageCount; ++l) {
        int same = 0;
        for (int i = 0; i < kKeyCount; ++i)
            if (ownText(l, static_cast<L10nKey>(i)) == ownText(0, static_cast<L10nKey>(i)))
                ++same;
        // With 580 keys, 39 texts equal to English still pass and 40 fail.
        EXPECT_LT(same, 40) << lang(l).toStdString();
    }
}

TEST(L10nLookup, LanguageCodesAndFallback)
{
    const auto nb = AppLocalizations::forLanguageCode(u"nb"_qs);
    const auto no = AppLocalizations::forLanguageCode(u"no"_qs);
    EXPECT_EQ(no.languageCode(), u"nb"_qs);
    // Comparing addresses shows that both codes reach one table object, not two tables with equal
    // contents.
    EXPECT_EQ(&tableForLang(u"no"), &tableForLang(u"nb"));
    // ASSERT stops at the first difference, which spares a failure message for each remaining key.
    for (int i = 0; i < kKeyCount; ++i)
        ASSERT_EQ(no.text(static_cast<L10nKey>(i)), nb.text(static_cast<L10nKey>(i)));
    EXPECT_EQ(AppLocalizations::nativeLanguageLabel(u"no"_qs), u"Norsk"_qs);
    EXPECT_EQ(AppLocalizations::nativeLanguageLabel(u"nb"_qs), u"Norsk"_qs);
    EXPECT_TRUE(AppLocalizations::isSupported(QLocale(u"no"_qs)));
    EXPECT_EQ(AppLocalizations(QLocale(QLocale::NorwegianBokmal, QLocale::Norway)).languageCode(), u"nb"_qs);

    // Only the language counts: German for Austria reads German.
    const AppLocalizations at(QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(at.languageCode(), u"de"_qs);
    EXPECT_EQ(at.liveTv(), AppLocalizations::forLanguageCode(u"de"_qs).liveTv());
    EXPECT_TRUE(AppLocalizations::isSupported(QLocale(QLocale::German, QLocale::Austria)));

    // An unsupported language shows English.
    const auto pt = AppLocalizations::forLanguageCode(u"pt"_qs);
    EXPECT_EQ(pt.liveTv(), u"Live TV"_qs);
    // The fallback is the English table itself, not a merged table made for the unknown code.
    EXPECT_EQ(&tableForLang(u"pt"), &english());
    EXPECT_EQ(AppLocalizations::nativeLanguageLabel(u"pt"_qs), u"English"_qs);
    EXPECT_FALSE(AppLocalizations::isSupported(QLocale(u"pt"_qs)));

    // A key no table holds comes back as itself.
    const auto de = AppLocalizations::forLanguageCode(u"de"_qs);
    EXPECT_EQ(de.text(u"noSuchKey"), u"noSuchKey"_qs);
    EXPECT_EQ(de.text(QStringView(u"liveTv")), de.liveTv());
    // The unknown key serves as the template, so its {n} is still replaced and the result is
    // "noSuchKey 1".
    EXPECT_EQ(de.fill(u"noSuchKey {n}", {{u"n"_qs, u"1"_qs}}), u"noSuchKey 1"_qs);
    EXPECT_FALSE(keyOf(u"").has_value());
    // Key names are case-sensitive: "liveTv" is a key, "livetv" is not.
    EXPECT_FALSE(keyOf(u"livetv").has_value());
}

// Codes, locales and native names are matched by index, so a change to the language order has to
// be made in both lists here.
TEST(L10nLookup, LanguagesInOrderWithOwnNamesAndDirection)
{
    const QStringList codes = {u"en"_qs, u"de"_qs, u"ar"_qs, u"fr"_qs, u"it"_qs,
                               u"es"_qs, u"sv"_qs, u"da"_qs, u"nb"_qs, u"fi"_qs};
    EXPECT_EQ(AppLocalizations::supportedLanguageCodes(), codes);
    const auto locales = AppLocalizations::supportedLocales();
    // The loop below indexes ten entries, so a wrong size must end the test here.
    ASSERT_EQ(locales.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(AppLocalizations::languageCodeOf(locales[i]), codes[i]);
        EXPECT_EQ(AppLocalizations(locales[i]).isRightToLeft(), codes[i] == u"ar"_qs);
    }
    const QStringList names = {u"English"_qs, u"Deutsch"_qs, u"العربية"_qs, u"Français"_qs, u"Italiano"_qs,
                               u"Español"_qs, u"Svenska"_qs, u"Dansk"_qs, u"Norsk"_qs, u"Suomi"_qs};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(AppLocalizations::nativeLanguageLabel(codes[i]), names[i]);
    AppLocalizationsDelegate delegate;
    // The country plays no part: Arabic for Egypt is accepted just as plain Arabic is.
    EXPECT_TRUE(delegate.isSupported(QLocale(QLocale::Arabic, QLocale::Egypt)));
    EXPECT_TRUE(delegate.load(QLocale(QLocale::Arabic)).isRightToLeft());
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(L10nLookup, MergedTablesAreBuiltOncePerLanguage)
{
    // Earlier tests in the same process may have merged tables already, so only the difference
    // from this reading counts.
    const int before = mergedCount();
    const auto en = AppLocalizations::forLanguageCode(u"en"_qs);
    EXPECT_EQ(&tableForLang(u"en"), &english());
    (void)en.liveTv();
    EXPECT_EQ(mergedCount(), before);

    const Table* first = &tableForLang(u"sv");
    const Table* second = &tableForLang(u"sv");
    EXPECT_EQ(first, second);
    // Read after the first Swedish lookup, so it makes no difference whether that lookup built the
    // table or found it.
    const int afterSv = mergedCount();
    (void)AppLocalizations::forLanguageCode(u"sv"_qs).liveTv();
    EXPECT_EQ(mergedCount(), afterSv);
    // Ten languages less English, which needs no merging, leave at most nine merged tables.
    EXPECT_LE(mergedCount(), 9);
    // Lookups hand out the shared text, not a copy.
    const auto sv = AppLocalizations::forLanguageCode(u"sv"_qs);
    // Equal pointers prove one shared character buffer; comparing the texts would also pass for a
    // rebuilt copy.
    EXPECT_EQ(sv.text(L10nKey::liveTv).constData(), (*first)[L10nKey::liveTv].constData());
}

// Pairs are applied one after another to the running text. With name = "{mb}" the text first holds
// {mb} twice, and the following mb = "7" then fills both places.
TEST(L10nFill, PlainReplacementInOrder)
{
    const auto en = AppLocalizations::forLanguageCode(u"en"_qs);
    // A value with braces goes in unchanged; an absent placeholder changes nothing.
    EXPECT_EQ(en.fill(L10nKey::loadDownloadingMb, {{u"name", u"{a} & {b}"_qs}, {u"zzz", u"x"_qs}, {u"mb", u"1.0"_qs}}),
              u"Loading your {a} & {b}… 2/2 (1.0 MB)"_qs);
    // A later pair also replaces a token that an earlier value brought in.
    EXPECT_EQ(en.fill(L10nKey::loadDownloadingMb, {{u"name", u"{mb}"_qs}, {u"mb", u"7"_qs}}), u"Loading your 7… 2/2 (7 MB)"_qs);
    // A placeholder left unfilled stays visible.
    EXPECT_EQ(en.fill(L10nKey::loadDownloadingMb, {{u"name", u"Movies"_qs}}), u"Loading your Movies… 2/2 ({mb} MB)"_qs);
    // A text holding a placeholder twice has both places filled (an
    // unknown key is its own text).
    EXPECT_EQ(en.fill(u"{n}-{n}", {{u"n"_qs, u"1"_qs}}), u"1-1"_qs);
}


/*
 * Reduces language tags to one canonical code and answers alias and name queries from two constant
 * tables. `aliases` and `endonym` pass their tag through `canonical` first, so they accept the
 * same spellings, and a tag it rejects gives them nothing.
 */
#include "utils/subtitle_policy.h"

#include <array>
#include <utility>

namespace {

struct Alias {
    const char* code;
    const char* canonical;
};

// In table order: `aliases` depends on it.
constexpr std::array<Alias, 48> kAliases{{
    {"ara", "ar"}, {"eng", "en"}, {"fra", "fr"}, {"fre", "fr"}, {"deu", "de"}, {"ger", "de"},
    {"spa", "es"}, {"ita", "it"}, {"swe", "sv"}, {"dan", "da"}, {"nor", "nb"}, {"nob", "nb"},
    {"nno", "nb"}, {"nn", "nb"},  {"no", "nb"},  {"fin", "fi"}, {"tur", "tr"}, {"rus", "ru"},
    {"por", "pt"}, {"nld", "nl"}, {"dut", "nl"}, {"pol", "pl"}, {"ces", "cs"}, {"cze", "cs"},
    {"ell", "el"}, {"gre", "el"}, {"heb", "he"}, {"iw", "he"},  {"hin", "hi"}, {"fas", "fa"},
    {"per", "fa"}, {"kur", "ku"}, {"urd", "ur"}, {"ind", "id"}, {"in", "id"},  {"zho", "zh"},
    {"chi", "zh"}, {"jpn", "ja"}, {"kor", "ko"}, {"ron", "ro"}, {"rum", "ro"}, {"hun", "hu"},
    {"bul", "bg"}, {"srp", "sr"}, {"hrv", "hr"}, {"ukr", "uk"}, {"sqi", "sq"}, {"alb", "sq"},
}};

// Keyed by canonical code only, so a tag such as "eng" must go through `canonical` before the
// lookup.
const std::array<std::pair<const char*, const char*>, 33>& endonyms()
{
    static const std::array<std::pair<const char*, const char*>, 33> table{{
        {"ar", "العربية"}, {"en", "English"}, {"fr", "Français"}, {"de", "Deutsch"}, {"es", "Español"},
        {"it", "Italiano"}, {"sv", "Svenska"}, {"da", "Dansk"}, {"nb", "Norsk"}, {"fi", "Suomi"},
        {"tr", "Türkçe"}, {"ru", "Русский"}, {"pt", "Português"}, {"nl", "Nederlands"}, {"pl", "Polski"},
        {"cs", "Čeština"}, {"el", "Ελληνικά"}, {"he", "עברית"}, {"hi", "हिन्दी"}, {"fa", "فارسی"},
        {"ku", "Kurdî"}, {"ur", "اردو"}, {"id", "Indonesia"}, {"zh", "中文"}, {"ja", "日本語"},
        {"ko", "한국어"}, {"ro", "Română"}, {"hu", "Magyar"}, {"bg", "Български"}, {"sr", "Српски"},
        {"hr", "Hrvatski"}, {"uk", "Українська"}, {"sq", "Shqip"},
    }};
    return table;
}

// Expects lower-cased text, as an upper-case letter fails. Empty text passes, so the caller checks
// the length itself.
bool lettersOnly(const QString& s)
{
    for (QChar c : s)
        if (c < u'a' || c > u'z')
            return false;
    return true;
}

} // namespace

QString SubtitleLanguages::canonical(const QString& tag)
{
    QString t = tag.trimmed().toLower();
    if (t.isEmpty())
        return {};
    // A missing separator is -1, so a plain minimum would pick it and hide the other one.
    // "zh_Hant-TW" has "_" at 2 and "-" at 7, so the cut is at 2 and leaves "zh".
    const qsizetype cut = [&] {
        const qsizetype dash = t.indexOf(u'-');
        const qsizetype under = t.indexOf(u'_');
        if (dash < 0)
            return under;
        if (under < 0)
            return dash;
        return std::min(dash, under);
    }();
    if (cut >= 0)
        t.truncate(cut);
    if (t.size() < 2 || t.size() > 3 || !lettersOnly(t))
        return {};
    // Well-formed codes that name no single language.
    if (t == u"und" || t == u"zxx" || t == u"mis" || t == u"mul")
        return {};
    for (const Alias& a : kAliases)
        if (t == QLatin1String(a.code))
            return QString::fromLatin1(a.canonical);
    // Not an alias: "en" comes back as it is, and so does an unlisted code.
    return t;
}

QStringList SubtitleLanguages::aliases(const QString& tag)
{
    const QString code = canonical(tag);
    if (code.isEmpty())
        return {};
    QStringList out{code};
    for (const Alias& a : kAliases) {
        // The canonical code plus two aliases. "nb" has three three-letter rows, so table order
        // decides: "nor" and "nob" are kept, "nno" is left out.
        if (out.size() == 3)
            break;
        // Skips two-letter aliases such as "iw" and "no".
        if (qstrlen(a.code) == 3 && code == QLatin1String(a.canonical))
            out << QString::fromLatin1(a.code);
    }
    return out;
}

std::optional<QString> SubtitleLanguages::endonym(const QString& tag)
{
    const QString code = canonical(tag);
    if (code.isEmpty())
        return std::nullopt;
    for (const auto& [c, name] : endonyms())
        if (code == QLatin1String(c))
            return QString::fromUtf8(name);
    return std::nullopt;
}

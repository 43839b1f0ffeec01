/*
 * Works out an audio track's language from its tag or its label, spots commentary tracks, and
 * turns a label into a short stable key. The tag is tried first; a label is split into words that
 * are looked up in two fixed tables. The same splitter feeds the commentary check and the key, so
 * a change to what counts as a word reaches all three. The tables are built on first use and only
 * read afterwards.
 */
#include "utils/audio_memory_policy.h"

#include "utils/subtitle_policy.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

// The lookup is made on the result of `SubtitleLanguages::canonical`, so keys here must have the
// form it returns.
const QHash<QString, QString>& extraTags()
{
    static const QHash<QString, QString> table{
        {"jap", "ja"}, {"cmn", "zh"}, {"tha", "th"}, {"vie", "vi"}, {"msa", "ms"}, {"may", "ms"}, {"cat", "ca"},
        {"isl", "is"}, {"ice", "is"}, {"slk", "sk"}, {"slo", "sk"}, {"slv", "sl"}, {"lit", "lt"}, {"lav", "lv"},
        {"est", "et"}, {"ben", "bn"}, {"tam", "ta"}, {"tel", "te"}, {"mkd", "mk"}, {"mac", "mk"}, {"bos", "bs"},
        {"bel", "be"}, {"kaz", "kk"}, {"aze", "az"}, {"hye", "hy"}, {"arm", "hy"}, {"kat", "ka"}, {"geo", "ka"},
    };
    return table;
}

// Written as language to words, then turned round into word to language. Words must be lower-case,
// because `fromLabel` lower-cases before the lookup. A word put under two languages would keep the
// later row, since `insert` replaces.
const QHash<QString, QString>& labelWordsTable()
{
    static const QHash<QString, QString> table = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"ar", "arabic arab ara العربية عربي"},
            {"en", "english eng"},
            {"de", "german deutsch ger deu"},
            {"fr", "french francais français fra fre"},
            {"es", "spanish espanol español castellano spa"},
            {"it", "italian italiano ita"},
            {"tr", "turkish turkce türkçe tur"},
            {"ru", "russian русский rus"},
            {"pt", "portuguese portugues português por"},
            {"ja", "japanese nihongo 日本語 jpn jap"},
            {"ko", "korean 한국어 kor"},
            {"zh", "chinese mandarin cantonese 中文 chi zho cmn"},
            {"hi", "hindi hin हिन्दी"},
            {"fa", "persian farsi فارسی"},
            {"ku", "kurdish kurdi kurdî kur"},
            {"ur", "urdu اردو"},
            {"nl", "dutch nederlands nld dut"},
            {"pl", "polish polski pol"},
            {"sv", "swedish svenska swe"},
            {"da", "danish dansk dan"},
            {"nb", "norwegian norsk nor"},
            {"fi", "finnish suomi fin"},
            {"el", "greek ελληνικά ell gre"},
            {"he", "hebrew עברית heb"},
            {"th", "thai tha ไทย"},
            {"id", "indonesian"},
            {"ro", "romanian ron rum"},
            {"hu", "hungarian magyar hun"},
            {"cs", "czech ces cze"},
            {"uk", "ukrainian ukr"},
            {"bg", "bulgarian bul"},
            {"sr", "serbian srp"},
            {"hr", "croatian hrv"},
            {"sq", "albanian shqip sqi alb"},
        };
        QHash<QString, QString> out;
        for (const auto& [lang, words] : rows)
            for (const QString& w : QString::fromUtf8(words).split(u' '))
                out.insert(w, QString::fromLatin1(lang));
        return out;
    }();
    return table;
}

// These codes count only in capitals: "Audio DE" gives "de", while a lower-case "de" inside a
// phrase names no language.
const QHash<QString, QString>& capitalCodes()
{
    static const QHash<QString, QString> table{
        {"AR", "ar"}, {"EN", "en"}, {"DE", "de"}, {"FR", "fr"}, {"ES", "es"}, {"JA", "ja"}, {"KO", "ko"},
        {"ZH", "zh"}, {"TR", "tr"}, {"RU", "ru"}, {"PT", "pt"}, {"PL", "pl"}, {"NL", "nl"}, {"SV", "sv"},
        {"DA", "da"}, {"FI", "fi"}, {"HI", "hi"}, {"FA", "fa"}, {"JP", "ja"},
    };
    return table;
}

// Marks count as word characters, so "हिन्दी", whose vowel signs are marks, stays one word and
// matches its table row.
bool isWordChar(QChar c)
{
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return c.isLetter();
    }
}

// The words of a text: the runs of letters, digits and marks.
// Surrogate pairs are kept together by testing their code point.
QStringList wordsOf(const QString& text)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        bool word;
        qsizetype len = 1;
        // A surrogate pair is judged as one code point and taken whole. An unpaired half falls to
        // the single-unit test, is no letter there, and ends the word.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            const auto cat = QChar::category(cp);
            word = QChar::isLetter(cp) || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
                   || cat == QChar::Mark_Enclosing || QChar::isNumber(cp);
            len = 2;
        } else {
            word = isWordChar(c);
        }
        if (word) {
            current += text.mid(i, len);
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
        // Steps over the low half of a pair; the loop's own increment covers the first unit.
        i += len - 1;
    }
    // A word that runs to the end of the text has no separator after it to store it.
    if (!current.isEmpty())
        out << current;
    return out;
}

// Capital A-F is refused, which matches the lower-case digits that `toHex` writes.
bool isHex(const QString& s, qsizetype length)
{
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace

// A code missing from the extra table comes back as `canonical` gave it. An empty one therefore
// stays empty, which is what sends `of` on to the label.
QString AudioLanguages::fromTag(const QString& tag)
{
    const QString code = SubtitleLanguages::canonical(tag);
    return extraTags().value(code, code);
}

QString AudioLanguages::fromLabel(const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QSet<QString> mixed{"dual", "multi", "mix", "mixed", "bilingual"};
    // A set counts synonyms of one language once: "English eng" gives "en", while "English French"
    // holds two languages and gives an empty result.
    QSet<QString> found;
    for (const QString& word : wordsOf(trimmed)) {
        const QString lower = word.toLower();
        // One such word settles the label, whatever languages stand beside it: "Dual English"
        // gives an empty result.
        if (mixed.contains(lower))
            return {};
        QString hit = labelWordsTable().value(lower);
        // The word goes in as written here, not lower-cased, or the capitals-only rule would be
        // lost.
        if (hit.isEmpty())
            hit = capitalCodes().value(word);
        if (!hit.isEmpty())
            found.insert(hit);
    }
    return found.size() == 1 ? *found.begin() : QString();
}

QString AudioLanguages::of(const QString& label, const QString& tag)
{
    const QString fromTagged = fromTag(tag);
    return fromTagged.isEmpty() ? fromLabel(label) : fromTagged;
}

bool AudioLanguages::isCommentary(const QString& label)
{
    if (label.isEmpty())
        return false;
    const QString lower = label.toLower();
    static const char* const marks[] = {"commentar", "kommentar", "comentari", "commento",
                                        "descri",    "deskri",    "beschreib", "narrat"};
    // Stems match anywhere in the text, so one entry covers several endings and languages:
    // "commentar" hits both "Commentary" and "Commentaire".
    for (const char* m : marks)
        if (lower.contains(QLatin1String(m)))
            return true;
    // These marks are too short for a substring test: "English AD" is a hit, but "Radio" must not
    // be.
    for (const QString& w : wordsOf(lower))
        if (w == u"ad" || w == u"dvs")
            return true;
    return false;
}

QString AudioLanguages::labelWords(const QString& label)
{
    QString joined = wordsOf(label.toLower()).join(u' ');
    // The cut may fall inside a word, and a space left at the end is dropped, so a long label can
    // end up shorter than 24. Labels that agree up to the cut share one text and so one key.
    if (joined.size() >= 25) {
        joined.truncate(24);
        while (!joined.isEmpty() && joined.back().isSpace())
            joined.chop(1);
    }
    return joined;
}

// The key is the start of a SHA-1 over a fixed prefix and the label's words. Case, punctuation and
// spacing do not change it: "English (5.1)" and "english 5 1" both hash "lk|english 5 1". Changing
// the prefix, the word rules or the length limit gives labels new keys that no longer match ones
// made before.
QString AudioLanguages::labelKey(const QString& label)
{
    const QString words = labelWords(label);
    if (words.isEmpty())
        return {};
    const QByteArray digest =
        QCryptographicHash::hash((QStringLiteral("lk|") + words).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest.left(8));
}

bool AudioLanguages::isLabelKey(const QString& text) { return isHex(text, 8); }

// Checks the form only; "zz" passes although no table here lists it.
bool AudioLanguages::isLanguageCode(const QString& text)
{
    if (text.size() < 2 || text.size() > 3)
        return false;
    for (QChar c : text)
        if (c < u'a' || c > u'z')
            return false;
    return true;
}

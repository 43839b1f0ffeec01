/*
 * Builds sort keys from folded search keys and recognises Arabic category names. A sort key is the
 * folded name without a leading Arabic article and with its digit runs padded, so that plain
 * string comparison puts "2" before "10". The original name travels beside the folded key because
 * the article test looks at its hamza marks.
 */
#include "utils/collation_key.h"

#include "utils/search_keys.h"
#include "utils/text_classes.h"

namespace {
// Numbers of up to 10 digits, leading zeros aside, compare by value; longer ones are kept whole
// and compare as text.
constexpr qsizetype kDigitWidth = 10;

using textclass::isAsciiLetter;
using textclass::isDigit;

// True when the code point folds to nothing in a search key.
bool foldsToNothing(QStringView oneCodePoint) { return normalizeSearchKey(oneCodePoint).trimmed().isEmpty(); }
} // namespace

// Skips what folds to nothing until the first real character, which must be an alef. A precomposed
// alef with madda or hamza answers at once; after a plain one, only combining marks before the
// next real character count.
bool _hasHamzatedLeadAlef(QStringView name)
{
    const qsizetype n = name.size();
    bool seenLead = false;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = name[i].unicode();
        qsizetype w = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), name[i + 1].unicode());
            w = 2;
        }
        const QStringView one = name.sliced(i, w);
        i += w - 1;
        if (!seenLead) {
            if (cp == 0x622 || cp == 0x623 || cp == 0x625)
                return true;
            if (foldsToNothing(one))
                continue;
            if (cp != 0x627)
                return false;
            seenLead = true;
            continue;
        }
        // Tested ahead of the skip below, which would pass over a mark that folds to nothing.
        if (cp == 0x653 || cp == 0x654 || cp == 0x655)
            return true;
        if (foldsToNothing(one))
            continue;
        return false;
    }
    return false;
}

QString collationKeyFromNormalized(const QString& key, QStringView name)
{
    if (key.isEmpty())
        return key;
    const qsizetype n = key.size();
    qsizetype start = 0;
    // Drops alef-lam only when two characters other than spaces follow, so very short words stay
    // whole. The length test comes first because `key[3]` is read.
    if (n >= 4 && key[0].unicode() == 0x627 && key[1].unicode() == 0x644 && key[2] != u' ' && key[3] != u' '
        && !_hasHamzatedLeadAlef(name))
        start = 2;

    bool hasDigit = false;
    for (qsizetype i = start; i < n && !hasDigit; ++i)
        hasDigit = isDigit(key[i]);
    if (!hasDigit)
        return start == 0 ? key : key.mid(start);

    QString out;
    out.reserve(n - start + 16);
    qsizetype i = start;
    while (i < n) {
        if (!isDigit(key[i])) {
            out.append(key[i]);
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isDigit(key[j]))
            ++j;
        qsizetype first = i;
        // "007" shrinks to "7" and is padded to "0000000007"; "000" keeps its last zero and
        // becomes ten zeros.
        while (first < j - 1 && key[first] == u'0')
            ++first; // keep at least one digit
        const qsizetype digits = j - first;
        if (digits < kDigitWidth)
            out.append(QString(kDigitWidth - digits, u'0'));
        out.append(QStringView(key).sliced(first, digits));
        i = j;
    }
    return out;
}

QString collationKeyOf(QStringView name) { return collationKeyFromNormalized(normalizeSearchKey(name), name); }

bool isArabicCategoryName(QStringView name)
{
    if (name.isEmpty() || name == u"Uncategorized")
        return false;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = name[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), name[i + 1].unicode());
            ++i;
        }
        // One Arabic-script character anywhere is enough.
        if (textclass::isArabicScriptChar(cp))
            return true;
    }
    // Every maximal run of ASCII letters ("[A-Za-z]+").
    static const QStringView words[] = {u"arabic", u"arab", u"arabe", u"arabes", u"arabia", u"arabi", u"araby"};
    for (qsizetype i = 0; i < n;) {
        if (!isAsciiLetter(name[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isAsciiLetter(name[j].unicode()))
            ++j;
        const QStringView run = name.sliced(i, j - i);
        // The bounds are the shortest and longest entries of `words`, so a longer entry needs them
        // widened. Runs match whole: "Arabic HD" is a hit, "Arabica" is not.
        if (run.size() >= 4 && run.size() <= 6)
            for (QStringView w : words)
                if (run.compare(w, Qt::CaseInsensitive) == 0)
                    return true;
        i = j;
    }
    return false;
}

/*
 * Decides whether text is Arabic by two tests: at least two Arabic letters anywhere, or a leading
 * Latin tag. The tests exist once for UTF-16 text and once for the UTF-8 bytes of a search key,
 * and a rule changed in one has to be changed in the other. Category answers go through a shared
 * memo, which the two list functions at the end rely on for repeated names.
 */
#include "services/arabic_content.h"

#include "utils/collation_key.h"
#include "utils/text_classes.h"

namespace {
// The size is compared before an insert, so the memo holds at most 8192 entries.
constexpr qsizetype kCatMemoLimit = 8191;
} // namespace

int arabicLetterCount(QStringView text)
{
    int count = 0;
    for (QChar ch : text) {
        if (isArabicLetter(ch.unicode()) && ++count == 2)
            return 2;
    }
    return count;
}

bool hasArabicTag(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c != u' ' && c != u'(' && c != u'[' && c != u'|')
            break;
        ++i;
    }
    const qsizetype start = i;
    while (i < n && textclass::isAsciiLetter(text[i]))
        ++i;
    const qsizetype len = i - start;
    // The whole run of letters must be the tag: "[AR] News" gives the run "AR" and passes, while
    // "Army" has a fitting length but fails the comparison below.
    if (len != 2 && len != 4 && len != 6)
        return false;
    // An Arabic letter directly after the tag is accepted; any other character from U+00C0 up is
    // not.
    if (i < n) {
        const char16_t next = text[i].unicode();
        if ((next >= u'0' && next <= u'9') || next == u'\'' || (next >= 0xC0 && !isArabicLetter(next)))
            return false;
    }
    const QStringView run = text.sliced(start, len);
    switch (len) {
    case 2: return run.compare(u"ar", Qt::CaseInsensitive) == 0;
    case 4: return run.compare(u"arab", Qt::CaseInsensitive) == 0;
    default: return run.compare(u"arabic", Qt::CaseInsensitive) == 0;
    }
}

bool keyBytesAreArabic(QByteArrayView bytes, qsizetype start, qsizetype end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    end = std::min(end, bytes.size());
    qsizetype i = std::max<qsizetype>(start, 0);
    while (i < end && p[i] == 0x20)
        ++i;
    const qsizetype first = i;
    qsizetype j = i;
    while (j < end && p[j] >= 'a' && p[j] <= 'z')
        ++j;
    const qsizetype len = j - first;
    // Only lower-case letters are matched, and the tag must end at a space or at the end of the
    // range.
    if ((len == 2 || len == 4 || len == 6) && (j == end || p[j] == 0x20)) {
        const QByteArrayView run(reinterpret_cast<const char*>(p + first), len);
        if (run == "ar" || run == "arab" || run == "arabic")
            return true;
    }
    int letters = 0;
    i = first;
    while (i < end) {
        const unsigned char lead = p[i];
        char32_t cp;
        // Lead bytes D8 to DD cover U+0600 to U+077F: D8 A8 gives (0x18 << 6) | 0x28 = U+0628. A
        // sequence cut off by the end of the range gives false.
        if (lead >= 0xD8 && lead <= 0xDD) {
            if (i + 2 > end)
                return false;
            cp = (char32_t(lead & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (lead == 0xE0 || lead == 0xEF) {
            if (i + 3 > end)
                return false;
            cp = (char32_t(lead & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else {
            // Stepping one byte is enough for other sequences, because continuation bytes (80 to
            // BF) never match the lead bytes tested above.
            ++i;
            continue;
        }
        if (isArabicLetter(cp) && ++letters == 2)
            return true;
    }
    return false;
}

QHash<QString, bool>& ArabicContent::_catMemo()
{
    static QHash<QString, bool> memo;
    return memo;
}

qsizetype ArabicContent::_catMemoSize() { return _catMemo().size(); }

bool ArabicContent::isArabicCategory(const QString& category)
{
    if (category.isEmpty())
        return false;
    auto& memo = _catMemo();
    if (auto it = memo.constFind(category); it != memo.constEnd())
        return it.value();
    // isArabicCategoryName already answers false for "Uncategorized", and no
    // tag starts it.
    const bool arabic = isArabicCategoryName(category) || hasArabicTag(category);
    // The memo is emptied as a whole instead of evicting single entries; forgotten names are
    // simply worked out again.
    if (memo.size() > kCatMemoLimit)
        memo.clear();
    memo.insert(category, arabic);
    return arabic;
}

bool ArabicContent::isArabicName(QStringView name)
{
    if (name.isEmpty())
        return false;
    if (arabicLetterCount(name) == 2)
        return true;
    return hasArabicTag(name);
}

QStringList ArabicContent::filterCategoryNames(const QStringList& names)
{
    QStringList result;
    // A separate flag is needed because the result is still empty when the very first name is the
    // Arabic one.
    bool removed = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool arabic = isArabicCategory(names.at(i));
        if (!removed) {
            if (!arabic)
                continue;
            removed = true;
            result = names.mid(0, i);
            continue;
        }
        if (!arabic)
            result.append(names.at(i));
    }
    return removed ? result : names;
}

QStringList ArabicContent::arabicCategorySet(const QStringList& names)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& n : names)
        if (isArabicCategory(n) && !seen.contains(n)) {
            seen.insert(n);
            out.append(n);
        }
    return out;
}

/*
 * Reduces text to a search key of lower-case words without accents, separated by single spaces,
 * and derives query tokens from it. fold decides for one code point whether it is emitted, dropped
 * or separates words; foldGeneral applies it to a whole text, and foldAscii does the same in a
 * shorter loop for pure ASCII. Both must give the same key, since normalizeSearchKeyFast chooses
 * between them by content alone. searchTokens and isSearchQueryTooShort normalise first, so they
 * judge the key and not the typed text.
 */
#include "utils/search_keys.h"

#include <QChar>

namespace {

// What one code point does to the key.
enum class Fold { Emit, Drop, Separator };

struct Folded {
    Fold what;
    char32_t cp; // the code point to emit when `what` is Emit
};

// ß must leave before the shift: 0xDF + 0x20 is 0xFF, which would come out as 'y'. É (0xC9)
// becomes 0xE9 and then 'e'.
inline Folded latin1(char32_t c)
{
    // U+00C0..U+00FF without U+00D7 and U+00F7 (handled by the caller).
    if (c == 0xDF)
        return {Fold::Emit, 0xDF}; // ß is its own lower form
    const char32_t lower = c < 0xE0 ? c + 0x20 : c; // the Latin-1 upper/lower pairs sit 0x20 apart
    switch (lower) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: return {Fold::Emit, U'a'};
    case 0xE7: return {Fold::Emit, U'c'};
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: return {Fold::Emit, U'e'};
    case 0xEC: case 0xED: case 0xEE: case 0xEF: return {Fold::Emit, U'i'};
    case 0xF1: return {Fold::Emit, U'n'};
    case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: return {Fold::Emit, U'o'};
    case 0xF9: case 0xFA: case 0xFB: case 0xFC: return {Fold::Emit, U'u'};
    case 0xFD: case 0xFF: return {Fold::Emit, U'y'};
    default: break;
    }
    return {Fold::Emit, lower}; // æ, ð, ø, þ
}

// Takes U+0100 to U+017F. The bounds rise, so each line covers what lies above the one before,
// upper and lower case together: U+015F passes 0x0159 and gives 's'. The ligatures at 0x0133 and
// 0x0153 stay one code point, which keeps the key no longer than the text.
inline Folded latinExtA(char32_t c)
{
    if (c <= 0x0105) return {Fold::Emit, U'a'};
    if (c <= 0x010D) return {Fold::Emit, U'c'};
    if (c <= 0x0111) return {Fold::Emit, U'd'};
    if (c <= 0x011B) return {Fold::Emit, U'e'};
    if (c <= 0x0123) return {Fold::Emit, U'g'};
    if (c <= 0x0127) return {Fold::Emit, U'h'};
    if (c <= 0x0131) return {Fold::Emit, U'i'};
    if (c <= 0x0133) return {Fold::Emit, 0x0133};
    if (c <= 0x0135) return {Fold::Emit, U'j'};
    if (c <= 0x0138) return {Fold::Emit, U'k'};
    if (c <= 0x0142) return {Fold::Emit, U'l'};
    if (c <= 0x014B) return {Fold::Emit, U'n'};
    if (c <= 0x0151) return {Fold::Emit, U'o'};
    if (c <= 0x0153) return {Fold::Emit, 0x0153};
    if (c <= 0x0159) return {Fold::Emit, U'r'};
    if (c <= 0x0161) return {Fold::Emit, U's'};
    if (c <= 0x0167) return {Fold::Emit, U't'};
    if (c <= 0x0173) return {Fold::Emit, U'u'};
    if (c <= 0x0175) return {Fold::Emit, U'w'};
    if (c <= 0x0178) return {Fold::Emit, U'y'};
    if (c <= 0x017E) return {Fold::Emit, U'z'};
    return {Fold::Emit, U's'}; // U+017F long s
}

inline Folded arabic(char32_t c)
{
    // Vowel marks, the stretching stroke and the superscript alef vanish, so vocalised and plain
    // spellings share a key.
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0640 || c == 0x0670)
        return {Fold::Drop, 0};
    switch (c) {
    // Letter variants meet in one form: alef with hamza or madda becomes bare alef, teh marbuta
    // becomes heh and alef maksura becomes yeh.
    case 0x0622: case 0x0623: case 0x0625: case 0x0671: return {Fold::Emit, 0x0627};
    case 0x0629: return {Fold::Emit, 0x0647};
    case 0x0649: return {Fold::Emit, 0x064A};
    case 0x060C: case 0x061B: case 0x061F: case 0x066A: case 0x066B: case 0x066C: case 0x066D: case 0x06D4:
        return {Fold::Separator, 0};
    default: break;
    }
    // Both Arabic digit ranges become ASCII digits: U+0663 gives '3', as does U+06F3.
    if (c >= 0x0660 && c <= 0x0669)
        return {Fold::Emit, U'0' + (c - 0x0660)};
    if (c >= 0x06F0 && c <= 0x06F9)
        return {Fold::Emit, U'0' + (c - 0x06F0)};
    return {Fold::Emit, c};
}

Folded fold(char32_t c)
{
    // Lower-casing can land in a range with folding of its own: U+212B lowers to U+00E5, which the
    // next round turns into 'a'. Every branch up to U+017F returns, so a second round settles it.
    for (int round = 0; round < 3; ++round) {
        if (c < 0x80) {
            if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
                return {Fold::Emit, c};
            if (c >= U'A' && c <= U'Z')
                return {Fold::Emit, c + 0x20};
            if (c == U'\'')
                return {Fold::Drop, 0};
            return {Fold::Separator, 0};
        }
        // The multiplication and division signs sit among the Latin-1 letters and must be taken
        // out before latin1 sees them.
        if (c <= 0xBF || c == 0xD7 || c == 0xF7)
            return {Fold::Separator, 0};
        if (c <= 0xFF)
            return latin1(c);
        if (c <= 0x017F)
            return latinExtA(c);
        // Dropping combining marks gives 'e' followed by U+0301 the same key as the single
        // character é.
        if (c == 0x02BC || (c >= 0x0300 && c <= 0x036F))
            return {Fold::Drop, 0};
        if (c >= 0x0600 && c <= 0x06FF)
            return arabic(c);
        // Typographic apostrophes are dropped like the ASCII one, so "don’t" and "don't" both give
        // "dont". This has to precede the next range, which would split the word.
        if (c == 0x2018 || c == 0x2019 || c == 0x201B)
            return {Fold::Drop, 0};
        if (c >= 0x2000 && c <= 0x206F)
            return {Fold::Separator, 0};
        // foldGeneral joins valid pairs, so only an unpaired surrogate gets here; it becomes the
        // replacement character.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        const char32_t lower = QChar::toLower(c);
        if (lower == c || lower >= 0x0180)
            return {Fold::Emit, lower};
        c = lower; // a different code point below U+0180: fold it again
    }
    return {Fold::Emit, c};
}

inline void put(QChar*& w, char32_t cp)
{
    if (cp >= 0x10000) {
        *w++ = QChar(QChar::highSurrogate(cp));
        *w++ = QChar(QChar::lowSurrogate(cp));
    } else {
        *w++ = QChar(char16_t(cp));
    }
}

// Writes the key of `text` into `out` (output never exceeds the input length).
void foldGeneral(QStringView text, QString& out)
{
    const qsizetype n = text.size();
    // The input length is enough: a code point writes no more units than it was read from, and a
    // space stands for at least one separator already read.
    out.resize(n);
    QChar* const begin = out.data();
    QChar* w = begin;
    bool pending = false;
    const char16_t* p = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), p[i + 1]);
            ++i;
        }
        const Folded f = fold(c);
        if (f.what == Fold::Separator) {
            // A separator is only remembered, and its space is written before the next emitted
            // character. Runs thus shrink to one space, and none appears at either end: "
            // Foo--Bar! " gives "foo bar".
            pending = true;
        } else if (f.what == Fold::Emit) {
            if (pending && w != begin)
                *w++ = QLatin1Char(' ');
            pending = false;
            put(w, f.cp);
        }
    }
    out.truncate(w - begin);
}

bool isAscii(QStringView text)
{
    for (QChar ch : text)
        if (ch.unicode() >= 0x80)
            return false;
    return true;
}

// Must mirror the ASCII branch of fold; a change to one without the other makes keys differ
// between the two paths.
void foldAscii(QStringView text, QString& out)
{
    const qsizetype n = text.size();
    out.resize(n);
    QChar* const begin = out.data();
    QChar* w = begin;
    bool pending = false;
    const char16_t* p = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = p[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
        } else if (c >= u'A' && c <= u'Z') {
            c = char16_t(c + 0x20);
        } else if (c == u'\'') {
            // Leaves pending as it is, so an apostrophe neither splits a word nor joins two.
            continue;
        } else {
            pending = true;
            continue;
        }
        if (pending && w != begin)
            *w++ = QLatin1Char(' ');
        pending = false;
        *w++ = QChar(c);
    }
    out.truncate(w - begin);
}

} // namespace

void normalizeSearchKeyInto(QStringView text, QString& out)
{
    foldGeneral(text, out);
}

QString normalizeSearchKey(QStringView text)
{
    QString out;
    foldGeneral(text, out);
    return out;
}

QString normalizeSearchKeyFast(QStringView text)
{
    QString out;
    // One character outside ASCII sends the whole text through foldGeneral.
    if (isAscii(text))
        foldAscii(text, out);
    else
        foldGeneral(text, out);
    return out;
}

QStringList searchTokens(QStringView query)
{
    QStringList tokens;
    const QString key = normalizeSearchKey(query);
    if (key.isEmpty())
        return tokens;
    for (QStringView piece : QStringView(key).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString token;
        // A piece has at least as many units as code points, so one that passes this test needs no
        // counting. Longer ones are measured in code points, and a surrogate pair is stepped over
        // whole so the cut cannot split it.
        if (piece.size() > kSearchMaxTokenCodePoints) {
            qsizetype units = 0;
            int points = 0;
            while (units < piece.size() && points < kSearchMaxTokenCodePoints) {
                if (piece[units].isHighSurrogate() && units + 1 < piece.size() && piece[units + 1].isLowSurrogate())
                    units += 2;
                else
                    units += 1;
                ++points;
            }
            token = piece.left(units).toString();
        } else {
            token = piece.toString();
        }
        // Compares after the cut, so long words with the same kept beginning count once and do not
        // use up the token limit.
        if (tokens.contains(token))
            continue;
        tokens.append(token);
        if (tokens.size() == kSearchMaxTokens)
            break;
    }
    return tokens;
}

// An empty key is too short, and so is a single code point below U+2E80. From there on, where the
// CJK blocks begin, one character is enough: "a" is too short, "猫" (U+732B) is not.
bool isSearchQueryTooShort(QStringView query)
{
    const QString key = normalizeSearchKey(query);
    int count = 0;
    char32_t single = 0;
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = key[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && key[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), key[i + 1].unicode());
            ++i;
        }
        // Spaces do not count, but characters add up across words, so "a b" is long enough.
        if (c == U' ')
            continue;
        if (++count >= 2)
            return false;
        single = c;
    }
    return !(count == 1 && single >= 0x2E80);
}

/*
 * Lays out, seals and reads back a binary guide image, and answers channel and schedule lookups
 * from it. A writer sizes its buffer from EkvLayout::compute, fills the sections and header, then
 * seals; the reader recomputes the same layout from the counts in the header. Decoding checks
 * sizes, sums and every index up front, so later lookups read the image without bounds checks.
 * Channel ids and keys become hash tables at decode time, while a channel's programmes are built
 * on first request and kept in a memo that copies of the store share.
 */
#include "services/epg/epg_store.h"

#include <QtEndian>
#include <QTime>

#include <cstring>
#include <vector>

namespace {
constexpr char kMagic[4] = {'E', 'K', 'V', '1'};
constexpr qint64 kMaxCount = 0x10000000;
// Marks a programme without a description; the reader tests for it before treating the value as a
// pool offset.
constexpr quint32 kNoDesc = 0xFFFFFFFFu;

quint32 rd32(const uchar* base, qint64 off) { return qFromLittleEndian<quint32>(base + off); }
qint64 rd64(const uchar* base, qint64 off) { return qFromLittleEndian<qint64>(base + off); }
void wr32(char* base, qint64 off, quint32 v) { qToLittleEndian<quint32>(v, base + off); }
void wr64(char* base, qint64 off, qint64 v) { qToLittleEndian<qint64>(v, base + off); }

[[noreturn]] void fail(const char* message) { throw EpgFormatError(QString::fromLatin1(message)); }

bool isTrimSpace(char16_t u)
{
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A)
        || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// 0x85 is trimmed at the ends of a name but stops the scan for a country prefix.
bool isPrefixSpace(char16_t u) { return u != 0x85 && isTrimSpace(u); }

bool isWordChar(char16_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == '_';
}

// Expects text that is already lower case, since the comparison is exact; normKey lowers its input
// first. The listed words are all 2 to 4 characters long, so other lengths are rejected at once
// and a new word outside that range needs the limits changed too.
bool isQualityWord(const char16_t* s, qsizetype n)
{
    static const char* const kWords[] = {"hd", "sd", "lq", "hq", "4k", "fhd", "uhd", "hevc", "x265", "h265", "h264"};
    if (n < 2 || n > 4)
        return false;
    for (const char* w : kWords) {
        if (qsizetype(std::strlen(w)) != n)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < n && same; ++i)
            same = s[i] == char16_t(w[i]);
        if (same)
            return true;
    }
    return false;
}
} // namespace

// ---- layout ---------------------------------------------------------------

EkvLayout EkvLayout::compute(qint64 C, qint64 P, qint64 A, qint64 N, qint64 S, qint64 T, qint64 D)
{
    // Sections follow one another without gaps; only the end is padded. With C=1, P=2, A=0, N=1,
    // S=20, T=10, D=0 the alias and name tables both start at 116, firstProg at 120, the four
    // programme columns at 128, 136, 144 and 152, and titles at 160. Descriptions would start at
    // 170, so the body rounds up to 176 and the total is 192.
    EkvLayout l;
    l.C = C;
    l.P = P;
    l.A = A;
    l.N = N;
    l.S = S;
    l.T = T;
    l.D = D;
    l.aliasToOff = kHeaderLen + S;
    l.nameToOff = l.aliasToOff + 4 * A;
    l.firstProgOff = l.nameToOff + 4 * N;
    // One entry more than there are channels, so that the last channel also has an end index.
    l.startOff = l.firstProgOff + 4 * (C + 1);
    l.stopOff = l.startOff + 4 * P;
    l.titleOffOff = l.stopOff + 4 * P;
    l.descOffOff = l.titleOffOff + 4 * P;
    l.titlesOff = l.descOffOff + 4 * P;
    l.descsOff = l.titlesOff + T;
    l.bodyLen = (l.descsOff + D + 7) / 8 * 8;
    l.totalLen = l.bodyLen + kTrailerLen;
    return l;
}

// The image must already hold at least kHeaderLen bytes. The arguments come as latest stop, then
// earliest start, but are stored the other way round, at 24 and 16, which is where the decoder
// reads them; swapping either side alone would exchange the two times.
void EkvLayout::writeHeader(QByteArray& image, qint64 scanMs, qint64 latestStopMs, qint64 earliestStartMs,
                            qint64 wireBytes, qint64 xmlBytes) const
{
    char* b = image.data();
    std::memcpy(b, kMagic, 4);
    wr32(b, 4, 1);
    wr64(b, 8, scanMs);
    wr64(b, 16, earliestStartMs);
    wr64(b, 24, latestStopMs);
    wr64(b, 32, wireBytes);
    wr64(b, 40, xmlBytes);
    const qint64 counts[7] = {C, P, A, N, S, T, D};
    for (int i = 0; i < 7; ++i)
        wr32(b, 48 + 4 * i, quint32(counts[i]));
    wr32(b, 76, 0);
    wr64(b, 80, totalLen);
    wr64(b, 88, 0);
}

std::pair<quint64, quint64> EkvLayout::_sums(const char* image, qint64 length)
{
    // Unsigned sums wrap on overflow by definition. The second sum makes word order count: words
    // 1, 2 give (3, 4), while 2, 1 give (3, 5).
    quint64 s1 = 0, s2 = 0;
    const auto* p = reinterpret_cast<const uchar*>(image);
    const qint64 words = length / 8;
    for (qint64 i = 0; i < words; ++i) {
        s1 += qFromLittleEndian<quint64>(p + 8 * i);
        s2 += s1;
    }
    return {s1, s2};
}

// Must run after the header and all sections are written, because the sums cover them and the
// padding too. The image needs totalLen bytes, as the sums go right behind the body.
void EkvLayout::seal(QByteArray& image) const
{
    const auto [s1, s2] = _sums(image.constData(), bodyLen);
    char* b = image.data();
    wr64(b, bodyLen, qint64(s1));
    wr64(b, bodyLen + 8, qint64(s2));
}

bool EkvLayout::verify(const QByteArray& image, qint64 bodyLen)
{
    if (bodyLen < 0 || bodyLen + kTrailerLen > image.size())
        return false;
    const auto [s1, s2] = _sums(image.constData(), bodyLen);
    const auto* p = reinterpret_cast<const uchar*>(image.constData());
    return qFromLittleEndian<quint64>(p + bodyLen) == s1 && qFromLittleEndian<quint64>(p + bodyLen + 8) == s2;
}

// ---- entries and keys -----------------------------------------------------

bool isRealTvgId(const QString& id)
{
    return !id.isEmpty() && !id.startsWith(QLatin1String("m3u_")) && !id.startsWith(QLatin1String("tmp_"));
}

// Drops a leading country tag, then quality words, then everything but a-z and 0-9. "UK: Sky
// Sports 1 HD" becomes "skysports1". An underscore joins words, so "bbc_hd" is a single word and
// gives "bbchd". The result is empty when nothing but quality words or symbols remains.
QString normKey(const QString& text)
{
    const QString low = text.toLower();
    const char16_t* s = reinterpret_cast<const char16_t*>(low.constData());
    qsizetype b = 0, e = low.size();
    while (b < e && isTrimSpace(s[b]))
        ++b;
    while (e > b && isTrimSpace(s[e - 1]))
        --e;
    if (b == e)
        return QString();
    auto wordEnd = [&](qsizetype i) {
        while (i < e && isWordChar(s[i]))
            ++i;
        return i;
    };

    qsizetype from = b;
    qsizetype i = b;
    while (i < e && s[i] >= 'a' && s[i] <= 'z')
        ++i;
    const qsizetype letters = i - b;
    // A prefix is 2 or 3 letters standing alone that are not themselves a quality word. Spaces and
    // quality words may come between it and the separator: "uk hd | bbc one" gives "bbcone". In
    // "abc news: x" the word "news" ends the scan, so nothing is cut and the key is "abcnewsx".
    if ((letters == 2 || letters == 3) && (i == e || !isWordChar(s[i])) && !isQualityWord(s + b, letters)) {
        qsizetype j = i;
        while (j < e) {
            if (isPrefixSpace(s[j])) {
                ++j;
            } else if (isWordChar(s[j])) {
                const qsizetype k = wordEnd(j);
                if (!isQualityWord(s + j, k - j))
                    break;
                j = k;
            } else {
                break;
            }
        }
        if (j < e && (s[j] == '-' || s[j] == ':' || s[j] == '|'))
            from = j + 1;
    }

    char16_t scratch[256];
    QString heap;
    qsizetype n = 0;
    // Each output character comes from one input character, so e - from is enough room; only
    // longer names pay for a heap buffer.
    const bool big = e - from > qsizetype(std::size(scratch));
    if (big)
        heap.resize(e - from);
    char16_t* out = big ? reinterpret_cast<char16_t*>(heap.data()) : scratch;
    qsizetype p = from;
    while (p < e) {
        if (!isWordChar(s[p])) {
            ++p;
            continue;
        }
        const qsizetype k = wordEnd(p);
        if (!isQualityWord(s + p, k - p)) {
            for (qsizetype q = p; q < k; ++q)
                if ((s[q] >= 'a' && s[q] <= 'z') || (s[q] >= '0' && s[q] <= '9'))
                    out[n++] = s[q];
        }
        p = k;
    }
    return QString(reinterpret_cast<const QChar*>(out), n);
}

// ---- reader ---------------------------------------------------------------

struct EpgStore::Data {
    // Owns the bytes that base points into, so it must not be modified or replaced once base is
    // set.
    QByteArray image;
    const uchar* base = nullptr;
    EkvLayout layout;
    QHash<QString, int> ids;
    QHash<QString, int> aliases;
    QHash<QString, int> names;
    // Holds pointers rather than lists, so each built schedule keeps its own address.
    std::vector<std::unique_ptr<EpgSchedule>> memo;

    // Reads a 16-bit byte length followed by that much UTF-8. It has no bounds check and relies on
    // decodeChecked having tested each offset; kNoDesc must not be passed in.
    QString str(qint64 poolOff, quint32 off) const
    {
        const qint64 at = poolOff + off;
        const quint16 len = qFromLittleEndian<quint16>(base + at);
        return QString::fromUtf8(reinterpret_cast<const char*>(base + at + 2), len);
    }
};

const EpgStore& EpgStore::empty()
{
    static const EpgStore store;
    return store;
}

EpgStore EpgStore::decode(const QByteArray& image)
{
    // Other exceptions, such as a failed allocation for the tables, are turned into EpgFormatError
    // so that callers have one type to catch.
    try {
        return decodeChecked(image);
    } catch (const EpgFormatError&) {
        throw;
    } catch (const std::exception& e) {
        throw EpgFormatError(QStringLiteral("corrupt EPG store (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
    }
}

EpgStore EpgStore::decodeChecked(const QByteArray& source)
{
    const qint64 size = source.size();
    // Must come first: the fixed header fields read below all lie within these 112 bytes.
    if (size < EkvLayout::kHeaderLen + EkvLayout::kTrailerLen)
        fail("EPG store truncated");
    if (std::memcmp(source.constData(), kMagic, 4) != 0)
        fail("not an EPG store (bad magic)");

    auto d = std::make_shared<Data>();
    // An aligned source is shared, not copied. If it was made with QByteArray::fromRawData, the
    // caller's memory therefore has to outlive the store.
    if (reinterpret_cast<quintptr>(source.constData()) % 8 == 0) {
        d->image = source;
    } else {
        d->image = QByteArray(source.constData(), source.size()); // a fresh, aligned allocation
    }
    const uchar* b = reinterpret_cast<const uchar*>(d->image.constData());
    d->base = b;

    const quint32 version = rd32(b, 4);
    if (version != 1)
        throw EpgFormatError(QStringLiteral("unsupported EPG store version ") + QString::number(version));
    if (rd64(b, 80) != size)
        fail("EPG store truncated");
    const qint64 C = rd32(b, 48), P = rd32(b, 52), A = rd32(b, 56), N = rd32(b, 60);
    const qint64 S = rd32(b, 64), T = rd32(b, 68), D = rd32(b, 72);
    // Bounding the counts before computing the layout keeps the offsets far from 64-bit overflow
    // and lets the counts fit an int later.
    if (C > kMaxCount || P > kMaxCount || A > kMaxCount || N > kMaxCount || S > size || T > size || D > size)
        fail("EPG store header out of range");
    const EkvLayout l = EkvLayout::compute(C, P, A, N, S, T, D);
    // An exact match puts every section inside the image. S must be a multiple of 4 so that the
    // 32-bit tables behind the strings stay on 4-byte offsets.
    if (l.totalLen != size || S % 4 != 0)
        fail("EPG store size mismatch");
    if (!EkvLayout::verify(d->image, l.bodyLen))
        fail("EPG store checksum mismatch");
    d->layout = l;

    // Strings: provider key, channel ids, alias keys, name keys.
    qint64 cursor = EkvLayout::kHeaderLen;
    const qint64 strEnd = EkvLayout::kHeaderLen + S;
    // Takes the next string from the section, so the calls below must keep the stored order:
    // source, ids, alias keys, name keys. Bytes left over before strEnd are accepted.
    auto next = [&]() {
        if (cursor + 2 > strEnd)
            fail("EPG strings overrun");
        const qint64 len = qFromLittleEndian<quint16>(b + cursor);
        if (cursor + 2 + len > strEnd)
            fail("EPG strings overrun");
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(b + cursor + 2), len);
        cursor += 2 + len;
        return s;
    };
    EpgStore store;
    store.source = next();
    QStringList ids, aliasKeys, nameKeys;
    ids.reserve(C);
    for (qint64 i = 0; i < C; ++i)
        ids.append(next());
    aliasKeys.reserve(A);
    for (qint64 i = 0; i < A; ++i)
        aliasKeys.append(next());
    nameKeys.reserve(N);
    for (qint64 i = 0; i < N; ++i)
        nameKeys.append(next());

    // Channel c owns programmes first[c] up to, but not including, first[c + 1]. With C=3 and P=5,
    // the table 0, 2, 2, 5 leaves channel 1 empty. Starting at 0, ending at P and not decreasing
    // together keep every range within the programme columns.
    if (rd32(b, l.firstProgOff) != 0 || rd32(b, l.firstProgOff + 4 * C) != P)
        fail("EPG channel index corrupt");
    for (qint64 c = 0; c < C; ++c)
        if (rd32(b, l.firstProgOff + 4 * (c + 1)) < rd32(b, l.firstProgOff + 4 * c))
            fail("EPG channel index corrupt");
    for (qint64 i = 0; i < A; ++i)
        if (rd32(b, l.aliasToOff + 4 * i) >= C)
            fail("EPG alias corrupt");
    for (qint64 i = 0; i < N; ++i)
        if (rd32(b, l.nameToOff + 4 * i) >= C)
            fail("EPG name corrupt");
    for (qint64 k = 0; k < P; ++k) {
        const qint64 t = rd32(b, l.titleOffOff + 4 * k);
        // The first test makes sure the length field itself lies in the pool before it is read.
        // With T=10 and t=6, a 2-byte title just fits and a 3-byte one fails.
        if (t + 2 > T || t + 2 + qFromLittleEndian<quint16>(b + l.titlesOff + t) > T)
            fail("EPG title offset corrupt");
        const quint32 dOff = rd32(b, l.descOffOff + 4 * k);
        if (dOff == kNoDesc)
            continue;
        const qint64 dd = dOff;
        if (dd + 2 > D || dd + 2 + qFromLittleEndian<quint16>(b + l.descsOff + dd) > D)
            fail("EPG description offset corrupt");
    }

    // QHash::insert replaces an existing value, so the last of any duplicate keys wins, here and
    // in the two tables below.
    d->ids.reserve(C);
    for (qint64 i = 0; i < C; ++i)
        d->ids.insert(ids[i], int(i));
    d->aliases.reserve(A);
    for (qint64 i = 0; i < A; ++i)
        d->aliases.insert(aliasKeys[i], int(rd32(b, l.aliasToOff + 4 * i)));
    d->names.reserve(N);
    for (qint64 i = 0; i < N; ++i)
        d->names.insert(nameKeys[i], int(rd32(b, l.nameToOff + 4 * i)));
    d->memo.resize(size_t(C));

    store.scannedAtMs = rd64(b, 8);
    store.earliestStartMs = rd64(b, 16);
    store.latestStopMs = rd64(b, 24);
    store.wireBytes = rd64(b, 32);
    store.xmlBytes = rd64(b, 40);
    store.channelCount = int(C);
    store.programmeCount = int(P);
    store._d = std::move(d);
    return store;
}

// Tries the most exact match first: the id as given, the id in lower case, its normalised form
// among the aliases, and then the channel name. An id that finds nothing still falls through to
// the name. A stored id with capitals is matched by the first lookup only.
int EpgStore::resolve(const QString& name, const QString& tvgId) const
{
    if (!_d)
        return -1;
    if (isRealTvgId(tvgId)) {
        if (auto it = _d->ids.constFind(tvgId); it != _d->ids.cend())
            return it.value();
        if (auto it = _d->ids.constFind(tvgId.toLower()); it != _d->ids.cend())
            return it.value();
        if (auto it = _d->aliases.constFind(normKey(tvgId)); it != _d->aliases.cend())
            return it.value();
    }
    if (name.isEmpty())
        return -1;
    if (auto it = _d->names.constFind(normKey(name)); it != _d->names.cend())
        return it.value();
    return -1;
}

// Builds the list on first request and fills the shared memo, despite being const and without a
// lock. The reference stays valid as long as some copy of the store exists. Programmes keep their
// image order; nothing is sorted here.
const EpgSchedule& EpgStore::scheduleOf(int index) const
{
    static const EpgSchedule kNone;
    if (!_d || index < 0 || index >= channelCount)
        return kNone;
    auto& slot = _d->memo[size_t(index)];
    if (slot)
        return *slot;
    const EkvLayout& l = _d->layout;
    const uchar* b = _d->base;
    const quint32 from = rd32(b, l.firstProgOff + 4 * qint64(index));
    const quint32 to = rd32(b, l.firstProgOff + 4 * (qint64(index) + 1));
    auto list = std::make_unique<EpgSchedule>();
    list->reserve(qsizetype(to - from));
    for (qint64 k = from; k < to; ++k) {
        EpgEntry e;
        e.title = _d->str(l.titlesOff, rd32(b, l.titleOffOff + 4 * k));
        const quint32 dOff = rd32(b, l.descOffOff + 4 * k);
        if (dOff != kNoDesc)
            e.description = _d->str(l.descsOff, dOff);
        // Times are stored as 32-bit seconds and widened before multiplying: 1,700,000,000 s
        // becomes 1,700,000,000,000 ms, which 32 bits could not hold.
        e.start = QDateTime::fromMSecsSinceEpoch(qint64(rd32(b, l.startOff + 4 * k)) * 1000, Qt::UTC);
        e.stop = QDateTime::fromMSecsSinceEpoch(qint64(rd32(b, l.stopOff + 4 * k)) * 1000, Qt::UTC);
        list->append(std::move(e));
    }
    // Stored only once complete, so an exception while building leaves the slot empty and the next
    // call starts again.
    slot = std::move(list);
    return *slot;
}

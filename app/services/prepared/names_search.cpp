/*
 * Scans the joined keys of a names index for the words of a query and sorts the records found into
 * three tiers of closeness. The scan looks for one word, the pivot, across the whole key area and
 * checks the other words only inside the record where the pivot turned up. A separate step can
 * reorder the kept hits within their tiers. The header check tells whether a names file still
 * belongs to the stored data before anyone relies on it.
 */
#include "services/prepared/names_search.h"

#include "services/arabic_content.h"
#include "services/prepared/store_file.h"

#include <algorithm>
#include <cstring>
#include <numeric>

const std::shared_ptr<const SearchHits>& SearchHits::empty()
{
    // One shared object for all empty answers; its initialisation is thread-safe, and it is const,
    // so searches on several threads can return it.
    static const std::shared_ptr<const SearchHits> e = std::make_shared<const SearchHits>();
    return e;
}

qint64 _indexIn(const QByteArray& bytes, const QByteArray& token, qint64 start, qint64 end)
{
    const qint64 m = token.size();
    const char* b = bytes.constData();
    const char* t = token.constData();
    // An empty token is found at the start of a valid range; this also keeps t[0] below from being
    // read for it.
    if (m == 0)
        return start <= end ? start : -1;
    for (qint64 p = start; p + m <= end; ++p)
        if (b[p] == t[0] && std::memcmp(b + p, t, size_t(m)) == 0)
            return p;
    return -1;
}

std::shared_ptr<const SearchHits> searchNamesTokens(const NamesIndex& index, const QStringList& tokens,
                                                    const QByteArray* mask, bool hideArabic, int maxHits,
                                                    std::optional<quint32> category)
{
    if (tokens.isEmpty() || index.count == 0)
        return SearchHits::empty();
    QVector<QByteArray> tok, wordStart;
    for (const QString& t : tokens) {
        tok.append(t.toUtf8());
        wordStart.append(' ' + tok.last());
    }
    const QByteArray phrase = ' ' + tokens.join(QLatin1Char(' ')).toUtf8();
    // The longest token becomes the pivot, since a longer pattern lets the scan skip further.
    qsizetype pivot = 0;
    for (qsizetype i = 1; i < tok.size(); ++i)
        if (tok.at(i).size() > tok.at(pivot).size())
            pivot = i;
    const QByteArray& pv = tok.at(pivot);
    const qint64 m = pv.size();
    const unsigned char* keys = reinterpret_cast<const unsigned char*>(index.keys.constData());
    const qint64 len = index.keys.size();
    const unsigned char* pat = reinterpret_cast<const unsigned char*>(pv.constData());
    if (m == 0)
        return SearchHits::empty();
    qint64 shift[256];
    std::fill(std::begin(shift), std::end(shift), m);
    // The skip table of a Horspool search: how far the window may move, judged by its last byte.
    // For "news" (m = 4) it holds n = 3, e = 2, w = 1 and 4 for other bytes. The pattern's own
    // last byte is left out of the loop, as it would give a skip of 0 and the scan would stand
    // still.
    for (qint64 j = 0; j + 1 < m; ++j)
        shift[pat[j]] = m - 1 - j;

    const quint32* ends = index.ends.constData();
    const qint64 n = index.count;
    const int cap = std::max(0, maxHits);
    QVector<quint32> tiers[3];
    qint64 total = 0;
    const unsigned char last = pat[m - 1];
    qint64 g = 0;
    while (g + m <= len) {
        const unsigned char w = keys[g + m - 1];
        if (w != last || std::memcmp(keys + g, pat, size_t(m - 1)) != 0) {
            g += shift[w];
            continue;
        }
        // The record whose key holds offset g.
        const quint32* it = std::upper_bound(ends, ends + n, quint32(g));
        // The first end greater than g marks the record: with ends 5 and 9, offset 4 lies in
        // record 0 and offset 5 in record 1.
        const qint64 r = it - ends;
        if (r >= n)
            break;
        const qint64 start = r == 0 ? 0 : ends[r - 1];
        const qint64 end = ends[r];
        // The scan goes on at the next record, so a name that holds the pivot twice is counted
        // once. It is moved before the filters because each of them leaves by continue.
        g = end;
        const quint32 cat = index.catOf.at(r);
        if (category && cat != *category)
            continue;
        if (mask && cat < quint32(mask->size()) && mask->at(cat) != 0)
            continue;
        bool all = true;
        for (qsizetype i = 0; i < tok.size() && all; ++i)
            if (i != pivot && _indexIn(index.keys, tok.at(i), start, end) < 0)
                all = false;
        if (!all)
            continue;
        if (hideArabic && keyBytesAreArabic(QByteArrayView(index.keys), start, end))
            continue;
        int tier = 2;
        // For the query "news ar", the key " news arabia" is tier 0, " arab news" tier 1 and "
        // renews solar" tier 2. With a cap of 0 nothing is kept, so the tier is not worked out.
        if (cap >= 1 && end - start >= phrase.size() && std::memcmp(keys + start, phrase.constData(), size_t(phrase.size())) == 0) {
            tier = 0;
        } else if (cap >= 1) {
            bool words = true;
            for (qsizetype i = 0; i < wordStart.size() && words; ++i)
                words = _indexIn(index.keys, wordStart.at(i), start, end) >= 0;
            if (words)
                tier = 1;
        }
        // Each tier stops growing at the cap, while total goes on counting all matches.
        if (tiers[tier].size() < cap)
            tiers[tier].append(quint32(r));
        ++total;
    }
    auto out = std::make_shared<SearchHits>();
    // The tier sizes can add up to more than the hits kept: with a cap of 10, tiers of 8 and 6
    // give t0 = 8 and t1 = 6 but ten ordinals, two of them from tier 1.
    out->t0 = tiers[0].size();
    out->t1 = tiers[1].size();
    out->total = total;
    for (const auto& t : tiers)
        for (quint32 o : t) {
            if (out->ordinals.size() >= cap)
                break;
            out->ordinals.append(o);
            out->categories.append(index.catOf.at(o));
        }
    return out;
}

std::shared_ptr<const SearchHits> reorderHitsByProvider(const std::shared_ptr<const SearchHits>& hits,
                                                        const QVector<quint32>& providerPosition)
{
    const qsizetype n = hits->ordinals.size();
    if (n < 2)
        return hits;
    // The tier borders are cut to the number of kept hits, as t0 + t1 may exceed it. Sorting each
    // stretch by itself keeps a closer match ahead of a looser one.
    const qsizetype a = std::min<qint64>(hits->t0, n);
    const qsizetype b = std::min<qint64>(hits->t0 + hits->t1, n);
    auto posOf = [&providerPosition](quint32 o) -> quint32 {
        // A record without a known position falls back to its ordinal.
        return qsizetype(o) < providerPosition.size() ? providerPosition.at(o) : (o & 0x7FFFFFFFu);
    };
    QVector<qsizetype> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    const auto cmp = [&](qsizetype x, qsizetype y) { return posOf(hits->ordinals.at(x)) < posOf(hits->ordinals.at(y)); };
    std::stable_sort(idx.begin(), idx.begin() + a, cmp);
    std::stable_sort(idx.begin() + a, idx.begin() + b, cmp);
    std::stable_sort(idx.begin() + b, idx.end(), cmp);
    auto out = std::make_shared<SearchHits>();
    out->total = hits->total;
    out->t0 = hits->t0;
    out->t1 = hits->t1;
    out->ordinals.reserve(n);
    out->categories.reserve(n);
    for (qsizetype i : idx) {
        out->ordinals.append(hits->ordinals.at(i));
        out->categories.append(hits->categories.at(i));
    }
    return out;
}

bool namesIndexIsCurrentSync(const QString& path, qint64 count, qint64 dataBytes)
{
    StoreInFile f(path);
    if (!f.isOpen())
        return false;
    const qint64 size = f.size();
    // A file shorter than the header cannot match; beyond its size, only these 20 bytes are looked
    // at.
    if (size < 20)
        return false;
    char head[20];
    if (f.readAt(0, head, 20) != 20)
        return false;
    return NamesIndex::headerMatches(head, size, count, dataBytes);
}

QCoro::Task<bool> namesIndexIsCurrent(QString path, qint64 count, qint64 dataBytes)
{
    // The check runs on the calling thread and does not suspend, so an awaiting coroutine carries
    // straight on.
    co_return namesIndexIsCurrentSync(path, count, dataBytes);
}

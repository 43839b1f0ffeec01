/*
 * Opens a section only if its files agree with its meta, then serves records by ordinal and
 * category entries by display index. openSync loads everything but the data file into memory and
 * answers null when a required check fails. Record reads and close take turns on one lock, so the
 * data file is not closed under a read. Category lookups go straight to the stored lists, or
 * through a small cache of rearranged lists while hide or Arabic flags are set. The functions at
 * the end need no open reader: they scan the data file from the start to find URLs or rebuild the
 * names index.
 */
#include "services/prepared/prepared_store_reader.h"

#include "services/prepared/strict_utf8.h"
#include "utils/search_keys.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

// Called, when set, by buildNamesIndexFromPrepared between its scan and the next look at the data
// file's stamp, so a change made in it is noticed there.
std::function<void()> g_namesBackfillAfterScanHook;

namespace {
inline quint32 u32At(const char* p)
{
    // Each byte passes through quint8 because char may be signed: 0x80 would otherwise widen to
    // 0xFFFFFF80 and spoil the upper bytes.
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
inline quint64 u64At(const char* p) { return quint64(u32At(p)) | (quint64(u32At(p + 4)) << 32); }

// Invalid bytes become replacement characters, so a damaged byte costs a character and not the
// record.
QString lossyUtf8(const char* s, qsizetype n) { return QString::fromUtf8(s, n); }
} // namespace

// ---------------------------------------------------------------- names index

bool NamesIndex::headerMatches(const char* h, qint64 fileLength, qint64 expectedCount, qint64 dataSize)
{
    // The length test stands first, so nothing is read from a header shorter than 20 bytes.
    if (fileLength < 20 || std::memcmp(h, "OLVN", 4) != 0 || u32At(h + 4) != 1)
        return false;
    const quint32 n = u32At(h + 8);
    // Count and data size must match the section, which turns away an index built for other data.
    if (qint64(n) != expectedCount || u32At(h + 12) != quint32(quint64(dataSize) & 0xFFFFFFFFu))
        return false;
    // The size must be exact, in 64-bit arithmetic. Two records with 4 key bytes need 20 + 16 + 4
    // = 40 bytes. This also bounds the copies that parse makes.
    return fileLength == 20 + 8 * qint64(n) + qint64(u32At(h + 16));
}

std::optional<NamesIndex> NamesIndex::parse(const QByteArray& bytes, qint64 expectedCount, qint64 dataSize)
{
    if (!headerMatches(bytes.constData(), bytes.size(), expectedCount, dataSize))
        return std::nullopt;
    const char* p = bytes.constData();
    NamesIndex out;
    out.count = u32At(p + 8);
    const quint32 k = u32At(p + 16);
    const qint64 n = out.count;
    out.ends.resize(n);
    out.catOf.resize(n);
    std::memcpy(out.ends.data(), p + 20, size_t(n) * 4);
    std::memcpy(out.catOf.data(), p + 20 + 4 * n, size_t(n) * 4);
    quint32 prev = 0;
    for (qint64 i = 0; i < n; ++i) {
        // Each entry starts with a space and so has at least one byte; an end that does not rise
        // means damage. Starting from 0 applies the same rule to the first entry.
        if (out.ends.at(i) <= prev)
            return std::nullopt;
        prev = out.ends.at(i);
    }
    // The last end has to close the key area exactly. Without records the area must be empty.
    if (prev != k)
        return std::nullopt;
    out.keys = bytes.mid(20 + 8 * n);
    return out;
}

// ---------------------------------------------------------------- categories, provider order

std::optional<QVector<PreparedCategory>> parsePreparedCategories(const QByteArray& bytes, qint64 n,
                                                                 std::optional<qint64> expected)
{
    const qint64 len = bytes.size();
    const char* p = bytes.constData();
    if (len < 4)
        return std::nullopt;
    const quint32 c = u32At(p);
    if (expected && qint64(c) != *expected)
        return std::nullopt;
    qint64 pos = 4;
    QVector<PreparedCategory> out;
    // The count comes from the file and is not trusted for the allocation. A category takes at
    // least 2 + 4 bytes, so a 60-byte file reserves 10 entries at most.
    out.reserve(std::min<qint64>(c, len / 6));
    for (quint32 i = 0; i < c; ++i) {
        if (pos + 2 > len)
            return std::nullopt;
        const qint64 nameLen = qint64(quint8(p[pos])) | (qint64(quint8(p[pos + 1])) << 8);
        pos += 2;
        // The extra 4 covers the ordinal count that is read right after the name.
        if (pos + nameLen + 4 > len)
            return std::nullopt;
        if (!isStrictUtf8(p + pos, nameLen))
            return std::nullopt;
        PreparedCategory cat;
        cat.name = QString::fromUtf8(p + pos, nameLen);
        pos += nameLen;
        const qint64 k = u32At(p + pos);
        pos += 4;
        // Tested before the list is allocated, so its size cannot exceed what the file holds. The
        // product cannot overflow, as k comes from 32 bits and is held in 64.
        if (pos + 4 * k > len)
            return std::nullopt;
        cat.ordinals.resize(k);
        for (qint64 j = 0; j < k; ++j) {
            const quint32 o = u32At(p + pos + 4 * j);
            // Later code uses ordinals as indexes into arrays of n entries, so one out of range
            // rejects the whole file.
            if (qint64(o) >= n)
                return std::nullopt;
            cat.ordinals[j] = o;
        }
        pos += 4 * k;
        out.append(std::move(cat));
    }
    return out;
}

int PreparedProviderOrder::positionInCategory(int c, qint64 x) const
{
    if (c < 0 || c >= byCategory.size() || x < 0 || x >= providerPosition.size())
        return -1;
    const QVector<quint32>& list = byCategory.at(c);
    const quint32 target = providerPosition.at(x);
    // The list is sorted by provider position, not by ordinal, so the search compares positions.
    // With positions 2, 0, 1 and the list {1, 0}, ordinal 0 has target 2 and is found at index 1.
    const auto it = std::lower_bound(list.cbegin(), list.cend(), target, [this](quint32 ord, quint32 pos) {
        return providerPosition.at(ord) < pos;
    });
    // A record of another category lands on a neighbour or the end. In the same example ordinal 2
    // has target 1, lands on ordinal 0 and gives -1.
    if (it == list.cend() || *it != quint32(x))
        return -1;
    return int(it - list.cbegin());
}

std::optional<PreparedProviderOrder> decodeProviderOrder(const QByteArray& bytes,
                                                         const QVector<PreparedCategory>& categories, qint64 n)
{
    try {
        qint64 sum = 0;
        for (const auto& c : categories)
            sum += c.count();
        // The file has no list lengths, so the category counts must account for its size exactly.
        // After this check the fixed offsets below stay inside the buffer.
        if (n < 0 || bytes.size() != 4 * (1 + n + sum))
            return std::nullopt;
        const char* p = bytes.constData();
        if (qint64(u32At(p)) != n)
            return std::nullopt;
        PreparedProviderOrder out;
        out.providerPosition.resize(n);
        QVector<bool> seen(n, false);
        for (qint64 i = 0; i < n; ++i) {
            const quint32 v = u32At(p + 4 + 4 * i);
            // Positions must be a permutation of 0 to n - 1; a repeated one would make the order
            // of two records undefined.
            if (qint64(v) >= n || seen.at(v))
                return std::nullopt;
            seen[v] = true;
            out.providerPosition[i] = v;
        }
        const QVector<quint32> catOf = catOfFromCategories(categories, n);
        qint64 pos = 4 + 4 * n;
        out.byCategory.resize(categories.size());
        for (qsizetype k = 0; k < categories.size(); ++k) {
            QVector<quint32>& list = out.byCategory[k];
            const int cnt = categories.at(k).count();
            list.resize(cnt);
            qint64 lastPos = -1;
            for (int j = 0; j < cnt; ++j) {
                const quint32 ord = u32At(p + pos);
                pos += 4;
                // Checks that the ordinal belongs to the list it is stored in, which also catches
                // lists cut at the wrong place.
                if (qint64(ord) >= n || catOf.at(ord) != quint32(k))
                    return std::nullopt;
                const qint64 pp = out.providerPosition.at(ord);
                // Strictly rising positions are what positionInCategory searches by. They also
                // rule out repeats, so a list of the right length holds the whole category.
                if (pp <= lastPos)
                    return std::nullopt;
                lastPos = pp;
                list[j] = ord;
            }
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

// Moves the flagged ordinals to the front and keeps the order within both groups. With base 0, 1,
// 2, 3 and flags on 1 and 3 the result is 1, 3, 0, 2, or 3, 1, 2, 0 in reverse.
std::optional<QVector<quint32>> partitionArabicFirst(const QVector<quint32>& base, const QByteArray& flags, bool reverse)
{
    const qsizetype n = base.size();
    if (n < 2)
        return std::nullopt;
    auto flagged = [&flags](quint32 o) { return qsizetype(o) < flags.size() && flags.at(o) != 0; };
    qsizetype hits = 0;
    for (quint32 o : base)
        hits += flagged(o) ? 1 : 0;
    // Without a mix of both groups the order would not change, so no list is built. The caller
    // then uses the base list and has to apply `reverse` itself.
    if (hits == 0 || hits == n)
        return std::nullopt;
    QVector<quint32> out;
    out.reserve(n);
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < n; ++i) {
            const quint32 o = base.at(reverse ? n - 1 - i : i);
            if (flagged(o) == (pass == 0))
                out.append(o);
        }
    return out;
}

// ---------------------------------------------------------------- open

std::optional<PreparedMeta> PreparedStoreReader::readMetaSync(const QString& dir, const QString& section)
{
    try {
        const auto bytes = readWholeFile(prepared::filePath(dir, section, "meta"));
        if (!bytes)
            return std::nullopt;
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        auto meta = PreparedMeta::fromJson(doc.object());
        // The section name inside has to match the file name, so a meta that was copied or renamed
        // to another section is refused.
        if (!meta || meta->v != 1 || meta->section != section)
            return std::nullopt;
        return meta;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<PreparedMeta>> PreparedStoreReader::readMetaOnly(QString dir, QString section)
{
    // Nothing here suspends, so the file is read on the calling thread; open works the same way.
    co_return readMetaSync(dir, section);
}

std::shared_ptr<PreparedStoreReader> PreparedStoreReader::openSync(const QString& dir, const QString& section)
{
    try {
        auto meta = readMetaSync(dir, section);
        // Ordinals are held as quint32 throughout, so a larger count could not be addressed.
        if (!meta || meta->count < 0 || meta->count > 0xFFFFFFFFLL)
            return nullptr;
        const QString indexPath = prepared::filePath(dir, section, "index");
        const QString dataPath = prepared::filePath(dir, section, "data");
        const QString catPath = prepared::filePath(dir, section, "categories");
        if (!QFileInfo::exists(indexPath) || !QFileInfo::exists(dataPath) || !QFileInfo::exists(catPath))
            return nullptr;
        const auto index = readWholeFile(indexPath);
        // The exact size is what allows the plain copy into _offsets below. The offsets themselves
        // are not checked here; _readEntriesRun tests each one before use.
        if (!index || qint64(index->size()) != 8 * meta->count)
            return nullptr;
        const auto cats = readWholeFile(catPath);
        // The sizes in the meta tell whether the files belong together. A mismatch, such as one
        // left by an interrupted replacement, makes the section unreadable instead of mixing two
        // builds.
        if (!cats || qint64(cats->size()) != meta->categoriesBytes)
            return nullptr;
        auto categories = parsePreparedCategories(*cats, meta->count, meta->categoryCount);
        if (!categories)
            return nullptr;
        StoreInFile data(dataPath);
        if (!data.isOpen() || data.size() != meta->dataBytes)
            return nullptr;
        // The one optional part: a missing, wrongly sized or invalid file leaves this empty, and
        // effective() then falls back to the az order.
        std::optional<PreparedProviderOrder> prov;
        if (meta->provBytes >= 1) {
            try {
                const QString provPath = prepared::filePath(dir, section, "prov");
                if (regularFileSize(provPath) == meta->provBytes)
                    if (const auto bytes = readWholeFile(provPath))
                        prov = decodeProviderOrder(*bytes, *categories, meta->count);
            } catch (...) {
                prov.reset();
            }
        }
        // Has to be owned by a shared_ptr from the start, because reads and close call
        // shared_from_this.
        std::shared_ptr<PreparedStoreReader> r(new PreparedStoreReader());
        r->_meta = *meta;
        r->_categories = std::move(*categories);
        r->_prov = std::move(prov);
        r->_offsets.resize(meta->count);
        std::memcpy(r->_offsets.data(), index->constData(), size_t(index->size()));
        r->_dataLength = meta->dataBytes;
        r->_data = std::move(data);
        return r;
    } catch (...) {
        return nullptr;
    }
}

QCoro::Task<std::shared_ptr<PreparedStoreReader>> PreparedStoreReader::open(QString dir, QString section)
{
    co_return openSync(dir, section);
}

PreparedStoreReader::~PreparedStoreReader() = default;

QCoro::Task<void> PreparedStoreReader::close()
{
    // Set before waiting for the lock, so reads queued ahead return empty and a long read stops at
    // its next pause.
    _closed = true;
    // Keeps the reader alive while the coroutine waits, even if the caller drops its last
    // reference.
    auto self = shared_from_this();
    {
        // Waits until a running read has finished with the file.
        auto guard = co_await _chain.lock();
        self->_data.close();
    }
}

// ---------------------------------------------------------------- records

std::optional<PreparedRecord> PreparedStoreReader::decodeRecord(const char* payload, qsizetype length)
{
    try {
        // Decoding the whole payload before splitting is fine, since the byte 0x1F cannot occur
        // inside a multi-byte UTF-8 character. The views below point into this string, so the
        // fields are copied out of it.
        const QString text = lossyUtf8(payload, length);
        QStringView v(text);
        QStringView parts[6];
        int found = 0;
        qsizetype from = 0;
        while (found < 6) {
            const qsizetype sep = v.indexOf(QChar(0x1F), from);
            if (sep < 0) {
                parts[found++] = v.mid(from);
                break;
            }
            parts[found++] = v.mid(from, sep - from);
            from = sep + 1;
        }
        // The encoder writes six fields for each record, empty ones included, so fewer means a
        // damaged payload.
        if (found < 6)
            return std::nullopt;
        PreparedRecord r;
        r.id = parts[0].toString();
        r.name = parts[1].toString();
        r.streamUrl = parts[2].toString();
        // Mirrors the encoder, which writes nothing between the separators for an absent value.
        if (!parts[3].isEmpty())
            r.logoUrl = parts[3].toString();
        if (!parts[4].isEmpty())
            r.category = parts[4].toString();
        r.type = parts[5].toString();
        return r;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QVector<PreparedRecord>> PreparedStoreReader::readOrdinals(QVector<qint64> ordinals, std::function<bool()> isStale)
{
    auto self = shared_from_this();
    const QVector<PreparedEntry> entries = co_await self->_readEntriesRun(std::move(ordinals), std::move(isStale));
    QVector<PreparedRecord> out;
    out.reserve(entries.size());
    // Unreadable records leave no gap, so the result may be shorter than the request and its
    // indexes need not line up. _readEntriesRun returns the ordinal with each record.
    for (const PreparedEntry& e : entries)
        out.append(e.record);
    co_return out;
}

QCoro::Task<QVector<PreparedEntry>> PreparedStoreReader::_readEntriesRun(QVector<qint64> ordinals, std::function<bool()> isStale)
{
    auto self = shared_from_this();
    // Held until the coroutine ends, also across the pauses below, so reads of one reader do not
    // overlap.
    auto guard = co_await _chain.lock();
    QVector<PreparedEntry> out;
    // Tested after the wait, during which the reader may have been closed or the request become
    // outdated.
    if (_closed || (isStale && isStale()))
        co_return out;
    QVector<quint32> wanted;
    wanted.reserve(ordinals.size());
    // Ordinals outside the section are dropped without an error.
    for (qint64 o : ordinals)
        if (o >= 0 && o < _meta.count)
            wanted.append(quint32(o));
    if (wanted.isEmpty())
        co_return out;

    // Sorting puts neighbouring records side by side for the spans, and removing repeats reads
    // each record once. `wanted` keeps the order of the request.
    QVector<quint32> distinct = wanted;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    auto recEnd = [this](quint32 o) -> quint64 {
        // A record ends where the next one starts; the last one ends with the file.
        return qint64(o) + 1 < _meta.count ? _offsets.at(o + 1) : quint64(_dataLength);
    };
    // One stretch of the data file, fetched with a single read, that covers one or more wanted
    // records.
    struct Span {
        quint64 start, end;
        qsizetype first, last; // indexes into distinct
    };
    QVector<Span> spans;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const quint32 o = distinct.at(i);
        const quint64 s = _offsets.at(o), e = recEnd(o);
        if (!spans.isEmpty()) {
            // Joins a record to the span before it when the gap between them and the joined length
            // are both within the limits. Reading a few unwanted bytes replaces another file
            // access.
            Span& sp = spans.last();
            // 64-bit arithmetic throughout: a lying index never wraps.
            if (s >= sp.end && s - sp.end <= quint64(kSpanGap) && e >= sp.start && e - sp.start <= quint64(kSpanMax)) {
                sp.end = std::max(sp.end, e);
                sp.last = i;
                continue;
            }
        }
        spans.append({s, e, i, i});
    }

    std::unordered_map<quint32, PreparedRecord> decoded;
    decoded.reserve(size_t(distinct.size()));
    QByteArray buf;
    auto readSpan = [&](const Span& sp) -> bool {
        // An empty, reversed or overlong span comes from a bad index. Its records are left out,
        // while true lets the other spans go on.
        if (!(sp.start < sp.end) || sp.end > quint64(_dataLength))
            return true;
        const qint64 len = qint64(sp.end - sp.start);
        buf.resize(len);
        const qint64 got = _data.readAt(qint64(sp.start), buf.data(), len);
        // Only a read error ends the request; the callers of this lambda turn it into an
        // exception. A short read is handled record by record below.
        if (got < 0)
            return false;
        for (qsizetype i = sp.first; i <= sp.last; ++i) {
            const quint32 o = distinct.at(i);
            const quint64 at = _offsets.at(o);
            // Keeps the subtraction below from wrapping around.
            if (at < sp.start)
                continue;
            const quint64 pos = at - sp.start;
            if (pos + 4 > quint64(got))
                continue;
            const quint64 L = u32At(buf.constData() + pos);
            // The length comes from the record itself and must fit into the bytes actually read,
            // so a wrong offset cannot lead outside the buffer.
            if (L == 0 || pos + 4 + L > quint64(got))
                continue;
            if (auto rec = decodeRecord(buf.constData() + pos + 4, qsizetype(L)))
                decoded.emplace(o, std::move(*rec));
        }
        return true;
    };

    if (spans.size() > 8) {
        // Many spans are read in groups of 12 with a return to the event loop in between: 30 spans
        // make groups of 12, 12 and 6 with two pauses.
        for (qsizetype b = 0; b < spans.size(); b += 12) {
            for (qsizetype j = b; j < std::min<qsizetype>(b + 12, spans.size()); ++j)
                if (!readSpan(spans.at(j)))
                    throw PreparedStoreError("could not read the prepared data file");
            if (b + 12 < spans.size()) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                // close() may have been called during the pause. It still waits for the lock, so
                // the file is open, but the result is no longer wanted.
                if (_closed)
                    co_return QVector<PreparedEntry>();
            }
        }
    } else {
        for (const Span& sp : spans)
            if (!readSpan(sp))
                throw PreparedStoreError("could not read the prepared data file");
    }

    out.reserve(wanted.size());
    // Answers in the order of the request, repeats included: 5, 2, 5 decodes two records and
    // returns three entries.
    for (quint32 o : wanted) {
        const auto it = decoded.find(o);
        if (it != decoded.end())
            out.append(PreparedEntry{o, it->second});
    }
    co_return out;
}

// ---------------------------------------------------------------- flags and positions

int PreparedStoreReader::visibleCount(int c)
{
    if (c < 0 || c >= _categories.size())
        return 0;
    if (!_hide)
        return _categories.at(c).count();
    // Counts all categories at the first question and keeps the result until the hide flags
    // change.
    if (!_visible) {
        QVector<int> counts(_categories.size());
        const QByteArray& f = *_hide;
        for (qsizetype k = 0; k < _categories.size(); ++k) {
            int v = 0;
            // An ordinal without a flag counts as visible.
            for (quint32 o : _categories.at(k).ordinals)
                if (qsizetype(o) >= f.size() || f.at(o) == 0)
                    ++v;
            counts[k] = v;
        }
        _visible = std::move(counts);
    }
    return _visible->at(c);
}

void PreparedStoreReader::dropPartitions()
{
    // The three belong together: _cacheIndex holds iterators into _lru, and _cacheTotal is the sum
    // of its list sizes.
    _lru.clear();
    _cacheIndex.clear();
    _cacheTotal = 0;
}

void PreparedStoreReader::setHideFlags(PreparedFlags flags)
{
    // Flags are looked up by ordinal, so a set of another length belongs to other data and is
    // treated as none.
    if (flags && flags->size() != _meta.count)
        flags.reset();
    // Setting the same flags again keeps the cached lists.
    if (flags == _hide)
        return;
    _hide = std::move(flags);
    _visible.reset();
    dropPartitions();
}

void PreparedStoreReader::setArabicFlags(PreparedFlags flags)
{
    if (flags && flags->size() != _meta.count)
        flags.reset();
    if (flags == _arabic)
        return;
    _arabic = std::move(flags);
    // _visible stays, since these flags change only the order and not which records are shown.
    dropPartitions();
}

// Has to be applied before an order is used for a lookup: the provider branches dereference _prov
// without a test.
PreparedOrder PreparedStoreReader::effective(PreparedOrder o) const
{
    return o == PreparedOrder::provider && !_prov ? PreparedOrder::az : o;
}

// Answers the rearranged list, or an empty optional when the plain order already fits. Needs a
// valid category and an order that went through effective(). The reference points into the cache
// and holds only until a later call evicts the entry or the flags change.
const PreparedStoreReader::Partition& PreparedStoreReader::partitioned(int c, PreparedOrder order)
{
    static const Partition none;
    if (!_hide && !_arabic)
        return none;
    // One number per category and order: category 2 with order value 1 gives 9. The keys stay
    // distinct as long as the order values are below 4.
    const int key = c * 4 + int(order);
    if (const auto it = _cacheIndex.find(key); it != _cacheIndex.end()) {
        // Moves the entry to the recently used end. splice keeps the iterators valid, so
        // _cacheIndex needs no update.
        _lru.splice(_lru.end(), _lru, it->second);
        return it->second->value;
    }
    const bool reverse = order == PreparedOrder::za;
    const QVector<quint32>& base = order == PreparedOrder::provider ? _prov->byCategory.at(c) : _categories.at(c).ordinals;
    Partition result;
    // The Arabic step runs first and already applies the reversal; the hide step then works on its
    // result.
    if (_arabic)
        result = partitionArabicFirst(base, *_arabic, reverse);
    if (_hide) {
        const QByteArray& f = *_hide;
        auto hidden = [&f](quint32 o) { return qsizetype(o) < f.size() && f.at(o) != 0; };
        const qsizetype n = result ? result->size() : base.size();
        // Without a rearranged list the base is still in forward order, so the reversal has to
        // happen here.
        auto at = [&](qsizetype i) { return result ? result->at(i) : base.at(reverse ? n - 1 - i : i); };
        bool any = false;
        // If nothing in this category is hidden, the result stays as it was and no copy is made.
        for (qsizetype i = 0; i < n && !any; ++i)
            any = hidden(at(i));
        if (any) {
            QVector<quint32> visible;
            visible.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                if (!hidden(at(i)))
                    visible.append(at(i));
            result = std::move(visible);
        }
    }
    // An empty optional adds nothing to the total but is cached too, so that the flags are not
    // examined again.
    _cacheTotal += result ? result->size() : 0;
    _lru.push_back(CacheEntry{key, std::move(result)});
    _cacheIndex[key] = std::prev(_lru.end());
    // Keeps at most 8 entries and 131072 ordinals, dropping the least recently used. The newest
    // stays whatever its size, since its reference is about to be returned: a list of 200000
    // ordinals remains alone.
    while (_lru.size() > 1 && (_lru.size() > 8 || _cacheTotal > 131072)) {
        const CacheEntry& old = _lru.front();
        _cacheTotal -= old.value ? old.value->size() : 0;
        _cacheIndex.erase(old.key);
        _lru.pop_front();
    }
    return _lru.back().value;
}

qint64 PreparedStoreReader::categoryOrdinalAt(int c, qint64 i, PreparedOrder order)
{
    // Tests against the full category size. With hidden records the list is shorter, and the check
    // below answers -1 past its end.
    if (c < 0 || c >= _categories.size() || i < 0 || i >= _categories.at(c).count())
        return -1;
    order = effective(order);
    if (_hide || _arabic) {
        const Partition& p = partitioned(c, order);
        if (p)
            return i < p->size() ? qint64(p->at(i)) : -1;
    }
    const PreparedCategory& cat = _categories.at(c);
    switch (order) {
    case PreparedOrder::za:
        // The stored list is ascending, so the reverse order counts from its end: in a list of 5,
        // index 0 reads entry 4.
        return cat.ordinals.at(cat.count() - 1 - i);
    case PreparedOrder::az:
        return cat.ordinals.at(i);
    case PreparedOrder::provider:
        return _prov->byCategory.at(c).at(i);
    }
    return -1;
}

qint64 PreparedStoreReader::categoryDisplayIndexOf(int c, qint64 x, PreparedOrder order)
{
    if (c < 0 || c >= _categories.size())
        return -1;
    order = effective(order);
    const PreparedCategory& cat = _categories.at(c);
    if (_hide || _arabic) {
        const Partition& p = partitioned(c, order);
        if (p) {
            // The binary search rejects records of other categories before the linear one below,
            // and ensures that x fits 32 bits. A hidden record passes here but is missing from the
            // list, so it gives -1 as well.
            if (cat.positionOf(x) < 0)
                return -1;
            const qsizetype idx = p->indexOf(quint32(x));
            return idx;
        }
    }
    switch (order) {
    case PreparedOrder::provider:
        return _prov->positionInCategory(c, x);
    case PreparedOrder::az:
        return cat.positionOf(x);
    case PreparedOrder::za: {
        const int p = cat.positionOf(x);
        // Mirrors the position: entry 1 of 5 is shown at index 3.
        return p < 0 ? -1 : cat.count() - 1 - p;
    }
    }
    return -1;
}

// ---------------------------------------------------------------- sequential scans

qint64 scanPreparedRecords(const QString& path, const PreparedRecordVisitor& visitor)
{
    qint64 handed = 0;
    try {
        StoreInFile f(path);
        if (!f.isOpen())
            return 0;
        // The length is taken once, so bytes added to the file during the scan are not read.
        const qint64 fileLen = f.size();
        qint64 readTotal = 0;
        QByteArray buf(1024 * 1024, Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            if (readTotal >= fileLen)
                return handed; // an incomplete last record is not handed over
            const qint64 want = std::min<qint64>(buf.size() - filled, fileLen - readTotal);
            const qint64 got = f.read(buf.data() + filled, want);
            if (got <= 0)
                return handed;
            readTotal += got;
            filled += got;
            qsizetype pos = 0;
            qint64 pendingLen = 0;
            while (pos + 4 <= filled) {
                const quint32 L = u32At(buf.constData() + pos);
                // No record is empty, and a length above 16 MiB is taken as damage. The scan stops
                // there, and the number handed over tells the caller how far it got.
                if (L == 0 || L > 16 * 1024 * 1024)
                    return handed;
                // The record continues past the buffer; its beginning is kept for the next round.
                if (pos + 4 + qsizetype(L) > filled) {
                    pendingLen = L;
                    break;
                }
                // The visitor gets offsets into a buffer that is moved and refilled afterwards, so
                // it must copy what it wants to keep.
                const bool go = visitor(handed, buf.constData(), pos + 4, pos + 4 + L);
                // Counted before the stop is honoured, so the result includes the record at which
                // the visitor ended the scan.
                ++handed;
                if (!go)
                    return handed;
                pos += 4 + L;
            }
            // The kept tail and its new place may overlap, which memcpy does not allow.
            std::memmove(buf.data(), buf.constData() + pos, size_t(filled - pos));
            filled -= pos;
            // A full buffer without one complete record has to grow, or the next read would ask
            // for 0 bytes and end the scan. For a 3 MiB record the 1 MiB buffer goes straight to 3
            // MiB + 4 bytes.
            if (pos == 0 && filled == buf.size())
                buf.resize(std::max<qsizetype>(buf.size() * 2, qsizetype(pendingLen) + 4));
        }
    } catch (...) {
        return handed;
    }
}

QVector<quint32> findPreparedOrdinalsByStreamUrls(const QString& path, const QSet<QString>& urls)
{
    QVector<quint32> out;
    if (urls.isEmpty())
        return out;
    // A URL is removed once found, so it yields only the first record that carries it, and the
    // scan ends when none is left. The result follows the data file, not the set.
    QSet<QString> remaining = urls;
    // Comparing byte lengths first avoids building a string for records that cannot match.
    QSet<qsizetype> lengths;
    for (const QString& u : urls)
        lengths.insert(u.toUtf8().size());
    scanPreparedRecords(path, [&](qint64 ordinal, const char* buf, qsizetype start, qsizetype end) {
        qsizetype seps[3];
        int found = 0;
        for (qsizetype i = start; i < end && found < 3; ++i)
            if (buf[i] == 0x1F)
                seps[found++] = i;
        if (found == 3) {
            // The URL is the third field, between the second and third separators.
            const qsizetype a = seps[1] + 1, len = seps[2] - a;
            if (lengths.contains(len)) {
                const QString url = QString::fromUtf8(buf + a, len);
                if (remaining.remove(url))
                    out.append(quint32(ordinal));
            }
        }
        return !remaining.isEmpty();
    });
    return out;
}

namespace {
// Size and modification time together tell whether the data file was replaced or changed between
// two looks.
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    // Anything but a regular file counts as missing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
} // namespace

bool buildNamesIndexFromPrepared(const QString& dir, const QString& section, qint64 n, qint64 dataSize)
{
    // A name of its own, so that it does not collide with the names.part of a full write.
    const QString tmp = prepared::filePath(dir, section, "names.bf.part");
    // Keeps the damage cleanup away from the section while its files are read.
    const PreparedSectionWriteMark writing(dir, section);
    try {
        const QString dataPath = prepared::filePath(dir, section, "data");
        // Taken before the first read, so that any later change of the data file shows up against
        // it.
        const auto before = stampOf(dataPath);
        if (!before || before->size != dataSize)
            return false;
        const auto catBytes = readWholeFile(prepared::filePath(dir, section, "categories"));
        if (!catBytes)
            return false;
        const auto cats = parsePreparedCategories(*catBytes, n, std::nullopt);
        if (!cats)
            return false;
        const QVector<quint32> catOf = catOfFromCategories(*cats, n);
        NamesIndexBuilder builder(n);
        QString key;
        const qint64 handed = scanPreparedRecords(dataPath, [&](qint64, const char* buf, qsizetype start, qsizetype end) {
            const char* p = buf + start;
            const qsizetype len = end - start;
            // The name lies between the first and second separators. Searching the raw bytes
            // avoids decoding the other fields. Without a first separator the name stays empty,
            // but the record still gets an entry, which keeps the ordinals aligned.
            const char* first = static_cast<const char*>(std::memchr(p, 0x1F, size_t(len)));
            QString name;
            if (first) {
                const char* second = static_cast<const char*>(std::memchr(first + 1, 0x1F, size_t(p + len - first - 1)));
                const char* stop = second ? second : p + len;
                name = QString::fromUtf8(first + 1, stop - first - 1);
            }
            normalizeSearchKeyInto(name, key);
            builder.add(key);
            return true;
        });
        // A scan that stopped early would give an index shorter than the section, so nothing is
        // written then.
        if (handed != n || builder.size() != n)
            return false;
        if (g_namesBackfillAfterScanHook)
            g_namesBackfillAfterScanHook();
        // If a new build replaced the data during the scan, the collected names belong to the old
        // records.
        if (stampOf(dataPath) != before)
            return false;
        builder.writeToFileSync(tmp, catOf, dataSize);
        // Looks once more, because the data may also have been replaced while the index was being
        // written.
        if (stampOf(dataPath) != before) {
            _deleteQuietly(tmp);
            return false;
        }
        renameInto(tmp, prepared::filePath(dir, section, "names"));
        return true;
    } catch (...) {
        _deleteQuietly(tmp);
        return false;
    }
}

/*
 * Turns records, categories and provider positions into the store's binary files and swaps them in
 * as one section. writeAll drives the rest: each record goes through the encoder and the names
 * builder in ordinal order, the smaller tables are encoded in memory, and the renames run last,
 * ending with the meta. Two process-wide states guard this: a registry of sections being written,
 * which holds off the damage cleanup, and a fence epoch, which stops a build that outlived a
 * catalogue reset from committing. Names and provider order are extras that may fail to build; the
 * other files must succeed.
 */
#include "services/prepared/prepared_store.h"

#include <QHash>
#include <mutex>

#include "services/prepared/store_file.h"
#include "utils/search_keys.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace prepared {

QString filePath(const QString& dir, const QString& section, const char* suffix)
{
    return dir + QLatin1Char('/') + section + QLatin1Char('.') + QLatin1String(suffix);
}

namespace {
// Does no bounds check: the caller must provide 3 bytes per UTF-16 unit. That is enough, because a
// lone unit takes at most 3 bytes and a surrogate pair takes 4 for its two units. The 0x1F
// replacement matters because that byte separates the fields of a record.
inline char* putUtf8(QStringView text, char* p)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            *p++ = u == 0x1F ? char(0x20) : char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins 10 bits from each half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            // The low half is consumed here; otherwise the next round would see it as unpaired and
            // add a U+FFFD.
            ++i;
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            *p++ = char(0xEF);
            *p++ = char(0xBF);
            *p++ = char(0xBD);
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    return p;
}

inline void putU32(QByteArray& out, quint32 v)
{
    // Shifting fixes the byte order whatever the host uses: 0x0102 becomes 02 01 00 00.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}
} // namespace

void appendStoreUtf8(QStringView text, QByteArray& out)
{
    const qsizetype old = out.size();
    // Grows to the worst case that putUtf8 may need, then trims to what it wrote. The start
    // address is taken after the resize, which may move the buffer.
    out.resize(old + text.size() * 3);
    char* end = putUtf8(text, out.data() + old);
    out.resize(end - out.constData());
}

QByteArray encodeCategoryName(const QString& name)
{
    QByteArray b;
    appendStoreUtf8(name, b);
    if (b.size() > kMaxCategoryNameBytes) {
        qsizetype cut = kMaxCategoryNameBytes;
        // Byte `cut` is the first one dropped. If it is a continuation byte (10xxxxxx), a
        // character straddles the limit, so the cut moves back to its lead byte. With 511 ASCII
        // bytes followed by C3 A9, byte 512 is A9, the cut becomes 511 and the whole character
        // goes.
        while (cut > 0 && (quint8(b.at(cut)) & 0xC0) == 0x80)
            --cut;
        b.truncate(cut);
    }
    return b;
}

QByteArray encodeCategories(const QVector<PreparedCategory>& categories)
{
    // A category's place in this list is its number in catOf and in the provider order, so the
    // order given here must be kept. One category "TV" with ordinals 0 and 3 takes 4 + 2 + 2 + 4 +
    // 8 = 20 bytes.
    QByteArray out;
    putU32(out, quint32(categories.size()));
    for (const PreparedCategory& c : categories) {
        const QByteArray name = encodeCategoryName(c.name);
        // Fits 16 bits because encodeCategoryName caps the name at 512 bytes.
        const quint16 len = quint16(name.size());
        const char lb[2] = {char(len), char(len >> 8)};
        out.append(lb, 2);
        out.append(name);
        putU32(out, quint32(c.ordinals.size()));
        for (quint32 o : c.ordinals)
            putU32(out, o);
    }
    return out;
}

} // namespace prepared

int PreparedCategory::positionOf(qint64 ordinal) const
{
    // Must come before the narrowing below: 4294967296 would turn into 0 and match the first
    // record.
    if (ordinal < 0 || ordinal > 0xFFFFFFFFLL)
        return -1;
    // Binary search, so it depends on the ordinals being ascending. It lands on the first entry
    // not below the wanted one, which still has to be compared.
    const auto it = std::lower_bound(ordinals.cbegin(), ordinals.cend(), quint32(ordinal));
    if (it == ordinals.cend() || *it != quint32(ordinal))
        return -1;
    return int(it - ordinals.cbegin());
}

// ---------------------------------------------------------------- meta

QString PreparedMeta::hashOf(qint64 count, qint64 dataBytes)
{
    // Built from two sizes, not from the content: 3 records in 255 bytes give "3:ff", and so does
    // any other data with the same count and length.
    return QString::number(count) + QLatin1Char(':') + QString::number(quint64(dataBytes), 16);
}

QJsonObject PreparedMeta::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("v"), v);
    o.insert(QStringLiteral("section"), section);
    o.insert(QStringLiteral("count"), count);
    o.insert(QStringLiteral("categoryCount"), categoryCount);
    o.insert(QStringLiteral("hash"), hash);
    o.insert(QStringLiteral("preparedAtMs"), preparedAtMs);
    o.insert(QStringLiteral("sourceBytes"), sourceBytes);
    o.insert(QStringLiteral("prepareElapsedMs"), prepareElapsedMs);
    o.insert(QStringLiteral("dataBytes"), dataBytes);
    o.insert(QStringLiteral("categoriesBytes"), categoriesBytes);
    // Left out when there is no provider order; fromJson reads the missing key as 0.
    if (provBytes > 0)
        o.insert(QStringLiteral("provBytes"), provBytes);
    return o;
}

QByteArray PreparedMeta::toJsonBytes() const
{
    auto str = [](const QString& t) {
        // A one-element array gives the JSON string form with its escapes.
        QByteArray a = QJsonDocument(QJsonArray{t}).toJson(QJsonDocument::Compact);
        // Strips the brackets and keeps the quotes: ["a"] is 5 bytes, and the 3 from index 1 are
        // "a" with its quotes.
        return a.mid(1, a.size() - 2);
    };
    // Put together by hand because QJsonObject sorts its keys and would lose the file order.
    QByteArray out = "{\"v\":" + QByteArray::number(v) + ",\"section\":" + str(section) +
                     ",\"count\":" + QByteArray::number(count) + ",\"categoryCount\":" + QByteArray::number(categoryCount) +
                     ",\"hash\":" + str(hash) + ",\"preparedAtMs\":" + QByteArray::number(preparedAtMs) +
                     ",\"sourceBytes\":" + QByteArray::number(sourceBytes) +
                     ",\"prepareElapsedMs\":" + QByteArray::number(prepareElapsedMs) +
                     ",\"dataBytes\":" + QByteArray::number(dataBytes) +
                     ",\"categoriesBytes\":" + QByteArray::number(categoriesBytes);
    if (provBytes > 0)
        out += ",\"provBytes\":" + QByteArray::number(provBytes);
    out += '}';
    return out;
}

namespace {
// An integral JSON number (QJsonValue keeps integers as doubles or qint64).
std::optional<qint64> jsonInt(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The smallest qint64 serves as the answer for "not an integer". A value that really is that
    // number falls through to the check below, which accepts it, while 3.5 fails there because it
    // differs from 3.
    const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
    if (i != std::numeric_limits<qint64>::min())
        return i;
    if (d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}
} // namespace

// Strict on what opening a section needs: version, section, count, category count and the two
// sizes must be there with the right type. The version number, the section name and the ranges are
// not judged here; readMetaSync and openSync do that.
std::optional<PreparedMeta> PreparedMeta::fromJson(const QJsonObject& o)
{
    PreparedMeta m;
    const auto v = jsonInt(o.value(QStringLiteral("v")));
    const QJsonValue section = o.value(QStringLiteral("section"));
    const auto count = jsonInt(o.value(QStringLiteral("count")));
    const auto cats = jsonInt(o.value(QStringLiteral("categoryCount")));
    const auto data = jsonInt(o.value(QStringLiteral("dataBytes")));
    const auto catBytes = jsonInt(o.value(QStringLiteral("categoriesBytes")));
    if (!v || !section.isString() || !count || !cats || !data || !catBytes)
        return std::nullopt;
    m.v = *v;
    m.section = section.toString();
    m.count = *count;
    m.categoryCount = *cats;
    m.dataBytes = *data;
    m.categoriesBytes = *catBytes;
    const QJsonValue hash = o.value(QStringLiteral("hash"));
    if (hash.isString())
        m.hash = hash.toString();
    else if (!hash.isUndefined() && !hash.isNull())
        return std::nullopt;
    // Each pair holds a pointer into `m`, so the loop fills the fields directly. A missing or null
    // key leaves the 0 default, but a value of the wrong type rejects the whole meta.
    for (auto [key, field] : {std::pair{"preparedAtMs", &m.preparedAtMs}, std::pair{"sourceBytes", &m.sourceBytes},
                              std::pair{"prepareElapsedMs", &m.prepareElapsedMs}}) {
        const QJsonValue x = o.value(QLatin1String(key));
        if (x.isUndefined() || x.isNull())
            continue;
        const auto i = jsonInt(x);
        if (!i)
            return std::nullopt;
        *field = *i;
    }
    // More lenient than the other numbers: a malformed value counts as 0, which means the section
    // opens without a provider order.
    m.provBytes = jsonInt(o.value(QStringLiteral("provBytes"))).value_or(0);
    return m;
}

// ---------------------------------------------------------------- encoder

PreparedRecordEncoder::PreparedRecordEncoder(Sink sink) : _sink(std::move(sink)), _buf(kBufferBytes, Qt::Uninitialized) {}

// Must be called once after the last add, since nothing else hands on the remainder below
// kFlushAt. An empty buffer does not reach the sink.
void PreparedRecordEncoder::flush()
{
    if (_pos > 0) {
        const qsizetype n = _pos;
        // Reset before the call, so that bytes are not handed over a second time if the sink
        // throws.
        _pos = 0;
        _sink(_buf.constData(), n);
    }
}

qint64 PreparedRecordEncoder::add(const PreparedRecord& r)
{
    const qsizetype units = r.id.size() + r.name.size() + r.streamUrl.size() + (r.logoUrl ? r.logoUrl->size() : 0) +
                            (r.category ? r.category->size() : 0) + r.type.size();
    // Upper bound of the encoded size: 3 bytes per UTF-16 unit plus 4 length bytes and 5
    // separators. A record of 100 units reserves 309 bytes. The writes below go unchecked and rely
    // on it.
    const qsizetype worst = 3 * units + 9;
    if (_pos + worst > _buf.size()) {
        flush();
        // A record larger than the whole buffer gets a bigger one. The flush above has emptied the
        // old buffer, so nothing has to be copied.
        if (_buf.size() < worst)
            _buf = QByteArray(2 * worst, Qt::Uninitialized);
    }
    // Taken only now, because replacing the buffer above would leave an earlier pointer dangling.
    char* base = _buf.data();
    const qsizetype start = _pos;
    // Leaves room for the length, which is known only after the fields are encoded and is filled
    // in below.
    char* p = base + start + 4;
    p = prepared::putUtf8(r.id, p);
    *p++ = 0x1F;
    p = prepared::putUtf8(r.name, p);
    *p++ = 0x1F;
    p = prepared::putUtf8(r.streamUrl, p);
    *p++ = 0x1F;
    // An absent logo or category still gets its separator, so the field count stays at six. Absent
    // and empty therefore look the same in the file, and decodeRecord reads both as absent.
    if (r.logoUrl)
        p = prepared::putUtf8(*r.logoUrl, p);
    *p++ = 0x1F;
    if (r.category)
        p = prepared::putUtf8(*r.category, p);
    *p++ = 0x1F;
    p = prepared::putUtf8(r.type, p);
    // The length leaves out its own 4 bytes. One-letter id, name, URL and type without logo or
    // category make 4 + 5 = 9 payload bytes, and the method answers 13.
    const quint32 len = quint32(p - (base + start + 4));
    base[start] = char(len);
    base[start + 1] = char(len >> 8);
    base[start + 2] = char(len >> 16);
    base[start + 3] = char(len >> 24);
    _pos = p - base;
    // Flushing at 6 of 8 MiB leaves room for the next record, so the early flush above is needed
    // only for very large ones.
    if (_pos >= kFlushAt)
        flush();
    return 4 + qint64(len);
}

// ---------------------------------------------------------------- names index

NamesIndexBuilder::NamesIndexBuilder(qsizetype expected)
{
    _ends.reserve(std::max<qsizetype>(expected, 16));
    _keys.reserve(std::max<qsizetype>(expected, 16) * 16);
}

void NamesIndexBuilder::add(QStringView key)
{
    // The space in front makes each entry at least one byte long, so the end offsets rise strictly
    // even for an empty key, as NamesIndex::parse demands. Keys "ab" and "" give the area " ab "
    // with ends 3 and 4.
    _keys.append(' ');
    prepared::appendStoreUtf8(key, _keys);
    _ends.append(quint32(_keys.size()));
    ++_count;
}

void NamesIndexBuilder::writeToFileSync(const QString& path, const QVector<quint32>& catOf, qint64 dataSize) const
{
    // Checked before the file is created. The header holds a single count for both arrays, so
    // unequal lengths would shift everything behind them.
    if (catOf.size() != _count)
        throw std::invalid_argument(
            QStringLiteral("catOf has %1 entries for %2 names").arg(catOf.size()).arg(_count).toStdString());
    QByteArray head;
    head.append("OLVN", 4);
    auto put = [&head](quint32 v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        head.append(b, 4);
    };
    put(1);
    put(quint32(_count));
    // Ties the index to one data file. The reader cuts its own size to 32 bits the same way before
    // comparing.
    put(quint32(quint64(dataSize) & 0xFFFFFFFFu));
    put(quint32(_keys.size()));
    StoreOutFile out(path);
    out.write(head.constData(), head.size());
    // Both arrays go out as they lie in memory, which matches the format on a little-endian host.
    // The file is 20 + 8 * n + key bytes long, and headerMatches checks that sum.
    out.write(reinterpret_cast<const char*>(_ends.constData()), _count * 4);
    out.write(reinterpret_cast<const char*>(catOf.constData()), _count * 4);
    out.write(_keys.constData(), _keys.size());
    out.syncAndClose();
}

// ---------------------------------------------------------------- provider order

QVector<quint32> catOfFromCategories(const QVector<PreparedCategory>& categories, qsizetype n)
{
    // Turns the category lists into one entry per record. Lists {0, 2} and {1} with n = 4 give 0,
    // 1, 0, kNoCategory. An ordinal listed twice keeps the last category, and ordinals from n up
    // are ignored.
    QVector<quint32> out(n, prepared::kNoCategory);
    for (qsizetype c = 0; c < categories.size(); ++c)
        for (quint32 o : categories.at(c).ordinals)
            if (qsizetype(o) < n)
                out[o] = quint32(c);
    return out;
}

// Turns "position of ordinal" into "ordinal at position": 2, 0, 1 becomes 1, 2, 0.
std::optional<QVector<quint32>> _invertPermutation(const QVector<quint32>& list)
{
    const qsizetype n = list.size();
    QVector<quint32> inv(n, 0xFFFFFFFFu);
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 v = list.at(i);
        // 0xFFFFFFFF marks a free slot. Since n values that are distinct and below n must fill
        // each slot, no search for gaps is needed afterwards.
        if (qsizetype(v) >= n || inv.at(v) != 0xFFFFFFFFu)
            return std::nullopt;
        inv[v] = quint32(i);
    }
    return inv;
}

std::optional<QVector<QVector<quint32>>> buildCategoryProviderOrder(const QVector<quint32>& providerPositions,
                                                                    const QVector<PreparedCategory>& categories)
{
    const auto inv = _invertPermutation(providerPositions);
    if (!inv)
        return std::nullopt;
    const qsizetype n = providerPositions.size();
    const QVector<quint32> catOf = catOfFromCategories(categories, n);
    QVector<QVector<quint32>> lists(categories.size());
    for (qsizetype c = 0; c < categories.size(); ++c)
        lists[c].reserve(categories.at(c).count());
    // Walking the positions upwards fills each category already in provider order, without a sort.
    // Positions 2, 0, 1 with categories {0, 1} and {2} visit ordinals 1, 2, 0 and give {1, 0} and
    // {2}.
    for (qsizetype p = 0; p < n; ++p) {
        const quint32 ord = inv->at(p);
        const quint32 c = catOf.at(ord);
        if (c != prepared::kNoCategory)
            lists[c].append(ord);
    }
    // The sizes differ when an ordinal sits in two categories or lies outside the records. Such
    // lists cannot be stored, because the file has no lengths of its own and is split by the
    // category counts.
    for (qsizetype c = 0; c < categories.size(); ++c)
        if (lists.at(c).size() != categories.at(c).count())
            return std::nullopt;
    return lists;
}

QByteArray encodeProviderOrder(const QVector<quint32>& providerPositions, const QVector<QVector<quint32>>& byCategory)
{
    // One word for n, n positions, then the lists back to back without lengths. Three records,
    // each in one category, make 7 words or 28 bytes.
    qsizetype total = 1 + providerPositions.size();
    for (const auto& l : byCategory)
        total += l.size();
    QByteArray out(total * 4, Qt::Uninitialized);
    char* p = out.data();
    auto put = [&p](quint32 v) {
        p[0] = char(v);
        p[1] = char(v >> 8);
        p[2] = char(v >> 16);
        p[3] = char(v >> 24);
        p += 4;
    };
    put(quint32(providerPositions.size()));
    for (quint32 v : providerPositions)
        put(v);
    for (const auto& l : byCategory)
        for (quint32 v : l)
            put(v);
    return out;
}

// ---------------------------------------------------------------- writer

namespace {
// Guards writeRegistry(), which may be touched only while this is held.
std::mutex& writeRegistryMutex()
{
    static std::mutex m;
    return m;
}
// Counts the live marks per section instead of holding a flag, because several writes of one
// section may overlap.
QHash<QString, int>& writeRegistry()
{
    static QHash<QString, int> h;
    return h;
}
QString writeKey(const QString& dir, const QString& section)
{
    // Makes the path absolute and clean, so that "store" and "./store/" lead to the same entry.
    return QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/') + section;
}
} // namespace

PreparedSectionWriteMark::PreparedSectionWriteMark(const QString& dir, const QString& section)
    : _key(writeKey(dir, section))
{
    std::lock_guard lock(writeRegistryMutex());
    ++writeRegistry()[_key];
}

PreparedSectionWriteMark::~PreparedSectionWriteMark()
{
    std::lock_guard lock(writeRegistryMutex());
    auto& h = writeRegistry();
    // Only the last mark removes the entry; until then the count stays above zero and keeps
    // protecting the section.
    if (auto it = h.find(_key); it != h.end() && --it.value() <= 0)
        h.erase(it);
}

bool deletePreparedSectionUnlessWriting(const QString& dir, const QString& section,
                                        const std::function<bool()>& stillDamaged)
{
    // Held across the check and the deletion. The constructor of a write mark needs the same
    // mutex, so `stillDamaged` must not create one: the mutex is not recursive and the thread
    // would block itself.
    std::lock_guard lock(writeRegistryMutex());
    if (writeRegistry().value(writeKey(dir, section)) > 0)
        return false;
    // Asks again under the lock, because a write may have replaced the files since the damage was
    // seen. An empty function counts as damaged.
    if (stillDamaged && !stillDamaged())
        return false;
    PreparedStoreWriter::deleteSection(dir, section);
    return true;
}

void _deleteQuietly(const QString& path)
{
    try {
        if (QFile::exists(path))
            QFile::remove(path);
    } catch (...) {
    }
}

void PreparedStoreWriter::sweepPartFiles(const QString& dir, const QString& section)
{
    // names.bf.part belongs to the names backfill in the reader; the others come from writeAll.
    for (const char* s : {"data.part", "index.part", "categories.part", "names.part", "names.bf.part", "prov.part", "meta.part"})
        _deleteQuietly(prepared::filePath(dir, section, s));
}

void PreparedStoreWriter::deleteSection(const QString& dir, const QString& section)
{
    // Temporary files go first, then the committed ones with the meta last. A reader opening in
    // between finds the data file missing and gives up.
    sweepPartFiles(dir, section);
    for (const char* s : {"data", "index", "categories", "names", "prov", "meta"})
        _deleteQuietly(prepared::filePath(dir, section, s));
}

QCoro::Task<void> PreparedStoreWriter::deleteSectionAsync(QString dir, QString section)
{
    static const char* const order[] = {"meta", "meta.part", "data.part", "index.part", "categories.part",
                                        "names.part", "names.bf.part", "prov.part", "index", "categories",
                                        "names", "prov", "data"};
    for (const char* s : order) {
        _deleteQuietly(prepared::filePath(dir, section, s));
        // Returns to the event loop after each file, so that deleting a large section does not
        // hold up the thread in one go.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

namespace {
std::mutex g_fenceLock;
quint64 g_fenceEpoch = 0;
}

quint64 PreparedCommitFence::epoch()
{
    const std::lock_guard<std::mutex> lock(g_fenceLock);
    return g_fenceEpoch;
}

void PreparedCommitFence::advance()
{
    // Waits for a running commit, so a reset that calls this first finds the renames either
    // finished or refused.
    const std::lock_guard<std::mutex> lock(g_fenceLock);
    ++g_fenceEpoch;
}

bool PreparedCommitFence::commitIf(quint64 epoch, const std::function<void()>& commit)
{
    const std::lock_guard<std::mutex> lock(g_fenceLock);
    // A build that took epoch 4 is refused once a reset has made it 5. `commit` runs under the
    // lock, so it must not call epoch() or advance(); if it throws, the lock is released and the
    // exception passes on.
    if (epoch != g_fenceEpoch)
        return false;
    commit();
    return true;
}

PreparedMeta PreparedStoreWriter::writeAll(const QVector<PreparedCategory>& categories, const QString& dir,
                                           const Progress& progress, const QVector<quint32>& providerPositions,
                                           qint64 prepareTimeMs, const QVector<PreparedRecord>& records,
                                           const QString& section, qint64 sourceBytes,
                                           std::optional<quint64> commitEpoch)
{
    using prepared::filePath;
    if (!QDir().mkpath(dir))
        throw PreparedStoreError("could not create the prepared store directory");
    // Taken before the first file is touched and held until the return, so the damage cleanup
    // leaves the half-replaced section alone.
    const PreparedSectionWriteMark writing(dir, section);
    sweepPartFiles(dir, section);

    const qsizetype count = records.size();
    NamesIndexBuilder names(count);
    QVector<quint64> offsets(count);
    quint64 total = 0;
    {
        StoreOutFile data(filePath(dir, section, "data.part"));
        PreparedRecordEncoder enc([&data](const char* p, qsizetype n) { data.write(p, n); });
        for (qsizetype i = 0; i < count; ++i) {
            const PreparedRecord& r = records.at(i);
            // Names, offsets and data have to be filled in the same loop and order, since the
            // ordinal is their only link.
            names.add(normalizeSearchKeyFast(r.name));
            // The offset is the sum of the earlier record sizes: records of 13 and 20 bytes start
            // at 0 and 13, and the total is 33.
            offsets[i] = total;
            total += quint64(enc.add(r));
            // Reports once per 4096 records, so a smaller remainder ends without a final call of
            // 1.0.
            if (progress && (i + 1) % 4096 == 0)
                progress(double(i + 1) / double(count));
        }
        // Writes the tail still in the buffer, so it has to precede the close.
        enc.flush();
        data.syncAndClose();
    }
    {
        StoreOutFile index(filePath(dir, section, "index.part"));
        // Host order is little-endian on every platform we build for.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
        index.write(reinterpret_cast<const char*>(offsets.constData()), count * 8);
        index.syncAndClose();
    }
    const QByteArray catBytes = prepared::encodeCategories(categories);
    {
        StoreOutFile cf(filePath(dir, section, "categories.part"));
        cf.write(catBytes.constData(), catBytes.size());
        cf.syncAndClose();
    }
    // A failed names index does not fail the build. The section is committed without it, and
    // buildNamesIndexFromPrepared can create it later from the data file.
    bool namesOk = false;
    try {
        names.writeToFileSync(filePath(dir, section, "names.part"), catOfFromCategories(categories, count), qint64(total));
        namesOk = true;
    } catch (...) {
        _deleteQuietly(filePath(dir, section, "names.part"));
    }
    qint64 provBytes = 0;
    // Any other length means there is no usable provider order; the section is then written
    // without one.
    if (providerPositions.size() == count) {
        try {
            if (const auto lists = buildCategoryProviderOrder(providerPositions, categories)) {
                const QByteArray prov = encodeProviderOrder(providerPositions, *lists);
                StoreOutFile pf(filePath(dir, section, "prov.part"));
                pf.write(prov.constData(), prov.size());
                pf.syncAndClose();
                // Set only after the file is closed, because a value above 0 makes the commit
                // rename it and the meta announce it.
                provBytes = prov.size();
            }
        } catch (...) {
            provBytes = 0;
            _deleteQuietly(filePath(dir, section, "prov.part"));
        }
    }

    // Filled in last, since it records the final sizes of the files above.
    PreparedMeta meta;
    meta.v = 1;
    meta.section = section;
    meta.count = count;
    meta.categoryCount = categories.size();
    meta.hash = PreparedMeta::hashOf(count, qint64(total));
    meta.preparedAtMs = Clock::instance().nowMs();
    meta.sourceBytes = sourceBytes;
    meta.prepareElapsedMs = prepareTimeMs;
    meta.dataBytes = qint64(total);
    meta.categoriesBytes = catBytes.size();
    meta.provBytes = provBytes;
    {
        const QByteArray json = meta.toJsonBytes();
        StoreOutFile mf(filePath(dir, section, "meta.part"));
        mf.write(json.constData(), json.size());
        mf.syncAndClose();
    }

    auto commit = [&]() {
        // The old extras go first. If this build has none of its own, they would otherwise stay
        // beside the new data and describe other records.
        _deleteQuietly(filePath(dir, section, "names"));
        _deleteQuietly(filePath(dir, section, "prov"));
        renameInto(filePath(dir, section, "data.part"), filePath(dir, section, "data"));
        renameInto(filePath(dir, section, "index.part"), filePath(dir, section, "index"));
        renameInto(filePath(dir, section, "categories.part"), filePath(dir, section, "categories"));
        if (namesOk)
            renameInto(filePath(dir, section, "names.part"), filePath(dir, section, "names"));
        if (provBytes > 0)
            renameInto(filePath(dir, section, "prov.part"), filePath(dir, section, "prov"));
        renameInto(filePath(dir, section, "meta.part"), filePath(dir, section, "meta"));
    };
    if (!commitEpoch) {
        commit();
        return meta;
    }
    if (!PreparedCommitFence::commitIf(*commitEpoch, commit)) {
        // The refused build removes its temporary files before it throws; the committed files have
        // not been touched.
        sweepPartFiles(dir, section);
        throw PreparedStoreError("the catalogue was reset while the section was prepared");
    }
    return meta;
}

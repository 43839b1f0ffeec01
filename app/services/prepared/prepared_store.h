#pragma once

// The prepared store: movies and series of Xtream-style sources in a compact
// binary form, one set of files per section in one store directory:
//   <section>.data        records: u32 payload length + six 0x1F-separated
//                         UTF-8 fields (id, name, url, logo, category, type)
//   <section>.index       u64 offset of each record in the data file
//   <section>.categories  u32 count, then per category: u16 name length,
//                         name (≤512 bytes), u32 ordinal count, u32 ordinals
//   <section>.names       "OLVN", u32 version 1, u32 n, u32 data size (low
//                         32 bits), u32 key bytes, u32 end offsets[n],
//                         u32 catOf[n], key area (" " + search key per record)
//   <section>.prov        u32 n, u32 provider position[n], then each
//                         category's ordinals in provider order
//   <section>.meta        JSON object; renamed into place last: it vouches for
//                         the sizes of the others.
// Every integer is unsigned little-endian; nothing is padded. Every file is
// written under "<name>.part" and renamed into place.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

struct PreparedRecord {
    QString id;
    QString name;
    QString streamUrl;
    std::optional<QString> logoUrl;
    std::optional<QString> category;
    QString type;
    bool operator==(const PreparedRecord&) const = default;
};

struct PreparedCategory {
    QString name;
    QVector<quint32> ordinals; // ascending
    int count() const { return int(ordinals.size()); }
    // Index of `ordinal` in the ordinal list, or -1.
    int positionOf(qint64 ordinal) const;
    bool operator==(const PreparedCategory&) const = default;
};

struct PreparedMeta {
    qint64 v = 1;
    QString section;
    qint64 count = 0;
    qint64 categoryCount = 0;
    QString hash;
    qint64 preparedAtMs = 0;
    qint64 sourceBytes = 0;
    qint64 prepareElapsedMs = 0;
    qint64 dataBytes = 0;
    qint64 categoriesBytes = 0;
    qint64 provBytes = 0;

    QJsonObject toJson() const;
    // The meta file's bytes: compact JSON with the keys in file order.
    QByteArray toJsonBytes() const;
    static std::optional<PreparedMeta> fromJson(const QJsonObject& o);
    // "<count>:<dataBytes in lower-case hex>".
    static QString hashOf(qint64 count, qint64 dataBytes);
    bool operator==(const PreparedMeta&) const = default;
};

// A file of the store could not be written or moved into place.
class PreparedStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace prepared {
inline constexpr quint32 kNoCategory = 0xFFFFFFFFu;
inline constexpr int kMaxCategoryNameBytes = 512;
// "<dir>/<section>.<suffix>"
QString filePath(const QString& dir, const QString& section, const char* suffix);
// UTF-8 of a UTF-16 text as the store writes it: 0x1F becomes a space and an
// unpaired surrogate becomes U+FFFD. Appends to `out`.
void appendStoreUtf8(QStringView text, QByteArray& out);
// The category name as stored: 0x1F replaced, cut to 512 bytes on a whole
// character.
QByteArray encodeCategoryName(const QString& name);
// The categories file of `categories`.
QByteArray encodeCategories(const QVector<PreparedCategory>& categories);
} // namespace prepared

// Buffers encoded records (8 MiB, handed on at 6 MiB) for a sink.
class PreparedRecordEncoder {
public:
    using Sink = std::function<void(const char* data, qsizetype length)>;
    explicit PreparedRecordEncoder(Sink sink);
    // Encodes the record; answers the bytes it occupies (4 + payload).
    qint64 add(const PreparedRecord& record);
    void flush();

    static constexpr qsizetype kBufferBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kFlushAt = 6 * 1024 * 1024;

private:
    Sink _sink;
    QByteArray _buf;
    qsizetype _pos = 0;
};

// Collects the search keys of the records in ordinal order and writes the
// names index file.
class NamesIndexBuilder {
public:
    explicit NamesIndexBuilder(qsizetype expected);
    void add(QStringView key);
    qsizetype size() const { return _count; }
    // Throws std::invalid_argument when `catOf` does not have one entry per
    // key, PreparedStoreError when the file cannot be written.
    void writeToFileSync(const QString& path, const QVector<quint32>& catOf, qint64 dataSize) const;

private:
    QByteArray _keys;
    QVector<quint32> _ends;
    qsizetype _count = 0;
};

QVector<quint32> catOfFromCategories(const QVector<PreparedCategory>& categories, qsizetype n);
std::optional<QVector<quint32>> _invertPermutation(const QVector<quint32>& list);
std::optional<QVector<QVector<quint32>>> buildCategoryProviderOrder(const QVector<quint32>& providerPositions,
                                                                    const QVector<PreparedCategory>& categories);
QByteArray encodeProviderOrder(const QVector<quint32>& providerPositions, const QVector<QVector<quint32>>& byCategory);

// Marks a section as being written (by the writer or a names rebuild) for
// the guard's lifetime, so that nothing deletes it as damaged meanwhile.
class PreparedSectionWriteMark {
public:
    PreparedSectionWriteMark(const QString& storeDir, const QString& sectionKey);
    ~PreparedSectionWriteMark();
    PreparedSectionWriteMark(const PreparedSectionWriteMark&) = delete;
    PreparedSectionWriteMark& operator=(const PreparedSectionWriteMark&) = delete;

private:
    QString _key;
};

// Deletes the section's files when no write of it runs and `stillDamaged`
// (called under the same lock, so no write can start meanwhile) answers
// true; answers whether it deleted.
bool deletePreparedSectionUnlessWriting(const QString& storeDir, const QString& sectionKey,
                                        const std::function<bool()>& stillDamaged);

// Deletes the file if it exists; every failure is ignored.
void _deleteQuietly(const QString& path);

// Fences the commit of prepared sections against catalogue resets (a clear,
// a playlist switch). A build takes the epoch when it starts; its files are
// moved into place only while that epoch is current, under a lock that
// `advance` takes too, so no build that started before a reset commits after
// it began.
class PreparedCommitFence {
public:
    static quint64 epoch();
    static void advance();
    // Runs `commit` under the lock when `epoch` is current; answers whether it ran.
    static bool commitIf(quint64 epoch, const std::function<void()>& commit);
};

class PreparedStoreWriter {
public:
    using Progress = std::function<void(double fraction)>;

    // Writes one complete section, replacing the previous one, and answers
    // the meta it wrote. Records come in ordinal order. Data, index,
    // categories and meta failures throw PreparedStoreError; the committed
    // section stays as it was until the meta is renamed. With
    // `commitEpoch`, a reset since that epoch leaves the committed section
    // alone and throws PreparedStoreError.
    static PreparedMeta writeAll(const QVector<PreparedCategory>& categories, const QString& storeDir,
                                 const Progress& progress, const QVector<quint32>& providerPositions,
                                 qint64 prepareTimeMs, const QVector<PreparedRecord>& records,
                                 const QString& sectionKey, qint64 sourceBytes,
                                 std::optional<quint64> commitEpoch = std::nullopt);

    static void deleteSection(const QString& storeDir, const QString& sectionKey);
    // Deletes the meta first, so a reader that starts meanwhile finds nothing.
    static QCoro::Task<void> deleteSectionAsync(QString storeDir, QString sectionKey);
    static void sweepPartFiles(const QString& storeDir, const QString& sectionKey);
};

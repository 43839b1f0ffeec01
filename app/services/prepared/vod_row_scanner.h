#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <exception>
#include <functional>
#include <optional>
#include <string>

class QFile;

// One element of a provider's movie or series list: the thirteen members the
// section preparer reads, as texts (numbers as their digits). Absent when
// missing or null.
struct VodRow {
    std::optional<QString> name;               // "name"
    std::optional<QString> title;              // "title"
    std::optional<QString> streamId;           // "stream_id"
    std::optional<QString> id;                 // "id"
    std::optional<QString> seriesId;           // "series_id"
    std::optional<QString> directSource;       // "direct_source"
    std::optional<QString> streamUrl;          // "stream_url"
    std::optional<QString> url;                // "url"
    std::optional<QString> containerExtension; // "container_extension"
    std::optional<QString> categoryId;         // "category_id"
    std::optional<QString> streamIcon;         // "stream_icon"
    std::optional<QString> cover;              // "cover"
    std::optional<QString> image;              // "image"

    void reset();
    // Field of slot 1..13 (table order above).
    std::optional<QString>& slot(int s);
    // Slot of a member name (exact bytes), 0 when not wanted.
    static int slotOf(const char* key, qsizetype length);
    static const char* keyOf(int s);
    static constexpr int kSlots = 13;
    bool operator==(const VodRow&) const = default;
};

// The input left the subset the scanner accepts; `reason` says where.
class VodScanBailout : public std::exception {
public:
    explicit VodScanBailout(const char* reason) : _reason(reason), _what(std::string("VodScanBailout(") + reason + ")") {}
    const char* reason() const { return _reason; }
    QString toString() const { return QString::fromStdString(_what); }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    const char* _reason;
    std::string _what;
};

// Which members of each element a scan keeps. The default is the VodRow's
// thirteen; another list keeps its own slots, read through value().
struct RowSchema {
    // Slot 1..slotCount of a member name (exact bytes), 0 when not wanted.
    int (*slotOf)(const char* key, qsizetype length) = &VodRow::slotOf;
    int slotCount = VodRow::kSlots;
    // A kept number with more digits leaves the subset.
    int maxDigits = 18;
    // A kept true or false: its word as text, or else absent.
    bool literalsAsText = true;
    bool isVodRow() const { return slotOf == &VodRow::slotOf; }
};

// Walks one top-level JSON array of objects in a bounded buffer and yields
// one row per element without building a document: a strict subset of JSON,
// every departure from which throws VodScanBailout.
class VodRowScanner {
public:
    // Fills buffer[start, end) with the next input bytes; answers how many
    // (0 or less: the input has ended).
    using ReadFn = std::function<qint64(char* buffer, qint64 start, qint64 end)>;
    enum class Step { needMore, row, end };
    static constexpr int kMaxSlots = 16;

    VodRowScanner(ReadFn read, qint64 totalLength, RowSchema schema = {});
    // Reads `file` from its current position; it must stay open meanwhile.
    static VodRowScanner fromFile(QFile& file, RowSchema schema = {});

    // Pulls the next row into `row()`; false at the end of the array.
    bool next();
    Step _step();
    void _fill();

    const VodRow& row() const { return _row; }
    // Slot s of the current row under a schema of its own.
    const std::optional<QString>& value(int s) const { return _values[s]; }
    bool finished() const { return _state == State::finished; }
    qint64 rowCount() const { return _rows; }
    qint64 consumedBytes() const { return _base + _consumed; }
    qint64 totalLength() const { return _total; }
    qsizetype bufferSize() const { return _buf.size(); }
    // Smaller reads split tokens across fills (tests).
    void setReadSize(qint64 bytes) { _readSize = bytes; }

    static constexpr qint64 kReadSize = 1024 * 1024;
    static constexpr qsizetype kBufferSize = 2 * 1024 * 1024;
    static constexpr int kMaxDepth = 32;

private:
    enum class State { beforeArray, afterElement, afterClose, finished };
    qsizetype skipBlanks(qsizetype p) const;
    qsizetype parseObject(qsizetype p);
    qsizetype scanString(qsizetype p);
    qsizetype skipNumber(qsizetype p) const;
    qsizetype matchLiteral(qsizetype p, const char* lit, int len) const;
    qsizetype skipNested(qsizetype p);
    QString decodeString(qsizetype start, qsizetype end);
    [[noreturn]] static void bail(const char* reason) { throw VodScanBailout(reason); }
    std::optional<QString>& slotRef(int s) { return _vod ? _row.slot(s) : _values[s]; }
    void resetRow();

    ReadFn _read;
    qint64 _total;
    qint64 _readSize = kReadSize;
    QByteArray _buf;
    qsizetype _filled = 0;
    qsizetype _consumed = 0;
    qint64 _base = 0;
    bool _ended = false;
    State _state = State::beforeArray;
    qint64 _rows = 0;
    RowSchema _schema;
    bool _vod = true;
    VodRow _row;
    std::optional<QString> _values[kMaxSlots + 1];
    bool _strEscapes = false;
    bool _strHigh = false;
    QVector<char16_t> _scratch;
};

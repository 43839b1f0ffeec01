#pragma once

// Small blocking file helpers of the prepared store (used in workers).

#include <QByteArray>
#include <QString>

#include <optional>

// A file opened for writing (created or truncated, mode 0600); every failure
// throws PreparedStoreError. The destructor closes a file left open.
class StoreOutFile {
public:
    explicit StoreOutFile(const QString& path);
    ~StoreOutFile();
    StoreOutFile(const StoreOutFile&) = delete;
    StoreOutFile& operator=(const StoreOutFile&) = delete;
    void write(const char* data, qint64 length);
    // Flushes to disk and closes.
    void syncAndClose();

private:
    int _fd = -1;
};

// A file opened for reading; `pread` style access with 64-bit offsets.
class StoreInFile {
public:
    StoreInFile() = default;
    explicit StoreInFile(const QString& path);
    ~StoreInFile();
    StoreInFile(StoreInFile&& o) noexcept;
    StoreInFile& operator=(StoreInFile&& o) noexcept;
    StoreInFile(const StoreInFile&) = delete;
    StoreInFile& operator=(const StoreInFile&) = delete;
    bool isOpen() const { return _fd >= 0; }
    // -1 on error.
    qint64 size() const;
    // Reads up to `length` bytes at `offset`; the count read, -1 on error.
    qint64 readAt(qint64 offset, char* out, qint64 length) const;
    // Reads from the current position; the count read, -1 on error.
    qint64 read(char* out, qint64 length);
    void close();

private:
    int _fd = -1;
};

// Renames `from` over `to` (replacing it); throws PreparedStoreError.
void renameInto(const QString& from, const QString& to);
// The whole file, or none.
std::optional<QByteArray> readWholeFile(const QString& path);
// The size of a regular file, or -1.
qint64 regularFileSize(const QString& path);

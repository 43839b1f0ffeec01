/*
 * Wraps plain POSIX descriptors in two owning classes and adds a few path helpers on top. The
 * write side turns any failure into an exception, while the read side answers -1 or none and
 * leaves the decision to the caller. A writer is meant to go through write() and then
 * syncAndClose(), after which renameInto() can give the file its final name with its contents
 * already on disk.
 */
#include "services/prepared/store_file.h"

#include "services/prepared/prepared_store.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray nativePath(const QString& p) { return QFile::encodeName(p); }
}

StoreOutFile::StoreOutFile(const QString& path)
{
    _fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (_fd < 0)
        throw PreparedStoreError("could not open a prepared store file for writing");
}

StoreOutFile::~StoreOutFile()
{
    // Closes without a flush and reports nothing; a half-written file stays on disk under its
    // name.
    if (_fd >= 0)
        ::close(_fd);
}

void StoreOutFile::write(const char* data, qint64 length)
{
    while (length > 0) {
        // One call may take fewer bytes than asked, so the loop moves on by the count written; a
        // request is capped at 1 GiB (1 << 30).
        const ssize_t n = ::write(_fd, data, size_t(std::min<qint64>(length, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PreparedStoreError("could not write a prepared store file");
        }
        data += n;
        length -= n;
    }
}

void StoreOutFile::syncAndClose()
{
    // The descriptor leaves the object before anything can fail, so the destructor can't close the
    // same number twice when this throws.
    const int fd = _fd;
    _fd = -1;
    const bool synced = ::fdatasync(fd) == 0;
    // Runs even when the sync failed, so the descriptor isn't leaked; both results are judged
    // afterwards.
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed)
        throw PreparedStoreError("could not flush a prepared store file");
}

StoreInFile::StoreInFile(const QString& path)
{
    // Doesn't throw: a missing file shows as isOpen() being false, and later reads answer -1.
    _fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
}

StoreInFile::~StoreInFile() { close(); }

StoreInFile::StoreInFile(StoreInFile&& o) noexcept : _fd(o._fd) { o._fd = -1; }

StoreInFile& StoreInFile::operator=(StoreInFile&& o) noexcept
{
    // Without this test a self-move would close the descriptor it is about to keep.
    if (this != &o) {
        close();
        _fd = o._fd;
        o._fd = -1;
    }
    return *this;
}

void StoreInFile::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

qint64 StoreInFile::size() const
{
    struct stat st {};
    if (_fd < 0 || ::fstat(_fd, &st) != 0)
        return -1;
    return qint64(st.st_size);
}

qint64 StoreInFile::readAt(qint64 offset, char* out, qint64 length) const
{
    if (_fd < 0 || offset < 0 || length < 0)
        return -1;
    qint64 got = 0;
    // Loops over short reads, so a count below `length` means the file ended there. pread() leaves
    // the file position alone and doesn't disturb read().
    while (got < length) {
        const ssize_t n = ::pread(_fd, out + got, size_t(length - got), off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

qint64 StoreInFile::read(char* out, qint64 length)
{
    if (_fd < 0)
        return -1;
    // A single successful call, unlike readAt(): the count may be short before the end of the
    // file, and 0 marks the end.
    for (;;) {
        const ssize_t n = ::read(_fd, out, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

void renameInto(const QString& from, const QString& to)
{
    // Within one filesystem the name switches in one step, so a reader finds the old file or the
    // new one; across filesystems the call fails.
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
        throw PreparedStoreError("could not move a prepared store file into place");
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    StoreInFile f(path);
    if (!f.isOpen())
        return std::nullopt;
    const qint64 size = f.size();
    // Sizes up to 2147483584 bytes (2^31 - 64) pass; larger files answer none.
    if (size < 0 || size > (qint64(1) << 31) - 64)
        return std::nullopt;
    QByteArray out(size, Qt::Uninitialized);
    const qint64 n = f.readAt(0, out.data(), size);
    // A file that shrank after size() was taken gives none, not a buffer with an unfilled tail.
    if (n != size)
        return std::nullopt;
    return out;
}

qint64 regularFileSize(const QString& path)
{
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

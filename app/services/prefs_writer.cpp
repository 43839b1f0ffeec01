#include "services/prefs_writer.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The application object the shared writer last served; once it goes, the
// writer is not started again for it (its teardown writes on the calling
// thread).
std::atomic<const QCoreApplication*> g_closedApp{nullptr};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Makes the folders of `dir` that are missing, for the user alone.
bool makeFolders(const std::string& dir)
{
    if (dir.empty())
        return true;
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

void syncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

PrefsWriter::PrefsWriter() = default;

PrefsWriter::~PrefsWriter() { shutdown(); }

PrefsWriter& PrefsWriter::shared()
{
    // Never destroyed: stores that go during the process's own teardown
    // still find it (writing on their own thread by then). The thread is
    // joined when the application object goes, or at exit at the latest.
    static PrefsWriter* writer = [] {
        auto* w = new PrefsWriter;
        ::pthread_atfork(&PrefsWriter::forkPrepare, &PrefsWriter::forkParent, &PrefsWriter::forkChild);
        std::atexit([] { PrefsWriter::shared().shutdown(); });
        return w;
    }();
    return *writer;
}

bool PrefsWriter::writeFile(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    if (!makeFolders(dir))
        return false;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // made 0600
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    syncFolder(dir);
    return true;
}

PrefsWriter::File& PrefsWriter::fileLocked(const std::string& path)
{
    File& f = _files[path];
    if (f.path.empty())
        f.path = path;
    return f;
}

bool PrefsWriter::startLocked()
{
    if (_forked)
        return false;
    if (_running)
        return !_stop;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || app == g_closedApp.load() || QCoreApplication::closingDown())
        return false;
    _running = true;
    _thread = std::thread([this] { run(); });
    if (this == &shared())
        qAddPostRoutine([] {
            g_closedApp.store(QCoreApplication::instance());
            PrefsWriter::shared().shutdown();
        });
    return true;
}

std::uint64_t PrefsWriter::submit(const std::string& path, Content content, Done done)
{
    std::unique_lock l(_lock);
    const std::uint64_t seq = ++_next;
    File& f = fileLocked(path);
    if (!startLocked()) {
        l.unlock();
        writeNow(f, seq, content, done);
        return seq;
    }
    // An older write still waiting is dropped: this one holds all it had.
    f.queued = seq;
    f.content = std::move(content);
    f.done = std::move(done);
    _work.notify_one();
    return seq;
}

void PrefsWriter::writeNow(File& f, std::uint64_t seq, const Content& content, const Done& done)
{
    const std::string bytes = content();
    bool wrote = false;
    bool ok = true;
    {
        std::lock_guard io(_io);
        // A newer write of the file went first: this one has nothing to add.
        if (seq > f.written) {
            wrote = true;
            ok = writeFile(f.path, bytes);
            if (ok)
                f.written = seq;
        }
    }
    if (wrote && done)
        done(ok, bytes.size());
    std::lock_guard l(_lock);
    if (seq > f.finished)
        f.finished = seq;
    if (wrote)
        f.ok = ok;
    if (f.busy == seq)
        f.busy = 0;
    _finished.notify_all();
}

void PrefsWriter::run()
{
    std::unique_lock l(_lock);
    for (;;) {
        File* next = nullptr;
        for (auto& [path, f] : _files)
            if (f.queued != 0 && (!next || f.queued < next->queued))
                next = &f;
        if (!next) {
            if (_stop)
                return;
            _work.wait(l);
            continue;
        }
        const std::uint64_t seq = next->queued;
        const Content content = std::move(next->content);
        const Done done = std::move(next->done);
        next->queued = 0;
        next->content = nullptr;
        next->done = nullptr;
        next->busy = seq;
        l.unlock();
        writeNow(*next, seq, content, done);
        l.lock();
    }
}

bool PrefsWriter::wait(const std::string& path, std::uint64_t seq)
{
    std::unique_lock l(_lock);
    File& f = fileLocked(path);
    _finished.wait(l, [&] { return f.finished >= seq; });
    return f.ok;
}

void PrefsWriter::waitIdle(const std::string& path)
{
    std::unique_lock l(_lock);
    const auto it = _files.find(path);
    if (it == _files.end())
        return;
    File& f = it->second;
    _finished.wait(l, [&] { return f.queued == 0 && f.busy == 0; });
}

void PrefsWriter::shutdown()
{
    std::thread thread;
    {
        std::lock_guard l(_lock);
        if (!_running || _stop)
            return;
        _stop = true;
        thread = std::move(_thread);
        _work.notify_all();
    }
    // The thread writes what is queued before it ends.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
    std::lock_guard l(_lock);
    _running = false;
    _stop = false;
}

// A fork copies the locks as they are and no thread but the caller: the
// locks are taken around the fork so the child finds them free, and the
// child writes on its own thread, dropping what the parent's thread had in
// hand (the parent writes it).
void PrefsWriter::forkPrepare()
{
    PrefsWriter& w = shared();
    w._io.lock();
    w._lock.lock();
}

void PrefsWriter::forkParent()
{
    PrefsWriter& w = shared();
    w._lock.unlock();
    w._io.unlock();
}

void PrefsWriter::forkChild()
{
    PrefsWriter& w = shared();
    w._forked = true;
    w._running = false;
    w._stop = false;
    if (w._thread.joinable())
        new std::thread(std::move(w._thread)); // no such thread here: never joined
    for (auto& [path, f] : w._files) {
        f.finished = std::max({f.finished, f.queued, f.busy});
        f.queued = 0;
        f.busy = 0;
        f.content = nullptr;
        f.done = nullptr;
    }
    w._lock.unlock();
    w._io.unlock();
}

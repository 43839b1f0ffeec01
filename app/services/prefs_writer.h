#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Writes whole files off the calling thread: each file is written to a
// temporary beside it, synced and renamed into place, readable by the user
// alone, in folders made for the user alone.
//
// The thread is a plain thread that touches no Qt object and receives no Qt
// event, so it holds nothing that the application's teardown could find
// half-gone; it is stopped and joined when the application object goes and,
// at the latest, when the process exits. After that (and without an
// application object, and in a forked child) writes are made on the calling
// thread.
//
// A write handed over is done or dropped in favour of a newer one of the
// same file, never written after it: every write carries a sequence number
// and a file only ever takes a newer number than the one it holds.
class PrefsWriter {
public:
    // Produces the bytes of a file; runs on the writer thread.
    using Content = std::function<std::string()>;
    // Told how a write went (true, bytes written); runs on the thread that
    // wrote, before its waiters are released.
    using Done = std::function<void(bool, std::size_t)>;

    PrefsWriter();
    ~PrefsWriter(); // stops and joins the thread
    PrefsWriter(const PrefsWriter&) = delete;
    PrefsWriter& operator=(const PrefsWriter&) = delete;

    // The process-wide writer.
    static PrefsWriter& shared();

    // Hands a write of `path` (a local file name in its encoded form) over
    // and returns its sequence number; a newer write of the same file
    // queued before this one is written replaces it.
    std::uint64_t submit(const std::string& path, Content content, Done done = nullptr);
    // Waits until the write `seq` of `path`, or a newer one, is done. True
    // when the last write done of the file succeeded.
    bool wait(const std::string& path, std::uint64_t seq);
    // Waits until nothing of `path` is queued or being written.
    void waitIdle(const std::string& path);
    // Writes what is queued, then stops the thread and joins it. Later
    // writes are made on the calling thread.
    void shutdown();

    // The whole-file write itself (on the calling thread): false, with
    // errno set, when the file could not be written.
    static bool writeFile(const std::string& path, const std::string& bytes);

private:
    struct File {
        std::string path;
        std::uint64_t queued = 0;   // the write waiting for the thread (0: none)
        Content content;
        Done done;
        std::uint64_t busy = 0;     // the write in hand
        std::uint64_t finished = 0; // the newest write done or dropped
        std::uint64_t written = 0;  // the newest write on disk (under _io)
        bool ok = true;             // how the last write made went
    };

    void run();
    bool startLocked();
    File& fileLocked(const std::string& path);
    void writeNow(File& f, std::uint64_t seq, const Content& content, const Done& done);
    static void forkPrepare();
    static void forkParent();
    static void forkChild();

    std::mutex _lock;
    std::condition_variable _work;
    std::condition_variable _finished;
    std::mutex _io; // one file write at a time, and `written` under it
    std::map<std::string, File> _files;
    std::uint64_t _next = 0;
    std::thread _thread;
    bool _running = false;
    bool _stop = false;
    bool _forked = false; // a forked child: no thread of its own
};

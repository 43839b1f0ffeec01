/*
 * Appends crash records to a local file, one JSON object per line, and only while the sink is both
 * initialised and collecting. Ordinary records open the file anew each time. Beside that, the sink
 * holds a raw descriptor open and publishes it in a process-wide atomic, so that the signal
 * handler can add a last record without opening or allocating anything. The descriptor follows
 * collection: it is withdrawn when collection stops, when the reports are deleted and when the
 * sink is destroyed.
 */
#include "services/crash/crash_sink.h"

#include "services/app_paths.h"
#include "utils/clock.h"
#include "utils/scrubber.h"

#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> g_fatalFd{-1};
std::atomic<bool> g_hookInstalled{false};
std::atomic<bool> g_fatalRecorded{false}; // a fatal record was written already

void onFatalSignal(int sig)
{
    const int fd = g_fatalFd.load();
    if (fd >= 0 && !g_fatalRecorded.load()) {
        // Only async-signal-safe calls here.
        char line[96] = "{\"kind\":\"error\",\"fatal\":true,\"message\":\"fatal signal ";
        // The buffer is large enough: 53 characters of opening text, at most 7 digits and 3
        // closing characters make 63 of 96.
        size_t n = strlen(line);
        char digits[8];
        int d = 0;
        int v = sig;
        // Digits come out last first, so 10 is stored as 0, 1 and the next loop turns them round.
        do {
            digits[d++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0 && d < 7);
        while (d > 0)
            line[n++] = digits[--d];
        const char tail[] = "\"}\n";
        for (size_t i = 0; i + 1 < sizeof tail; ++i)
            line[n++] = tail[i];
        ssize_t ignored = ::write(fd, line, n);
        (void)ignored;
    }
    // Raising the signal again with its default action lets the process end as it would have
    // without the hook.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
}

JsonLinesCrashSink::JsonLinesCrashSink(QString filePath, qint64 maxBytes) : _path(std::move(filePath)), _maxBytes(maxBytes) {}

QString JsonLinesCrashSink::defaultPath()
{
    return AppPaths::platformDirs().applicationSupport + QStringLiteral("/crash_reports.jsonl");
}

JsonLinesCrashSink::~JsonLinesCrashSink() { withdrawFd(); }

void JsonLinesCrashSink::installFatalSignalHook()
{
    if (g_hookInstalled.exchange(true))
        return;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_handler = onFatalSignal;
        sigemptyset(&sa.sa_mask);
        // The default action returns as the handler is entered, so the same signal cannot run it a
        // second time.
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

void JsonLinesCrashSink::publishFd()
{
    withdrawFd();
    // Append mode puts the handler's record at the current end of the file, even after other
    // writes through QFile.
    _fd = ::open(QFile::encodeName(_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (_fd >= 0)
        g_fatalFd.store(_fd);
}

void JsonLinesCrashSink::withdrawFd()
{
    if (_fd < 0)
        return;
    // Clears the published descriptor only if it is still this sink's, leaving one published by
    // another sink alone. This comes before the close, so the handler does not pick up a closed
    // number.
    int expected = _fd;
    g_fatalFd.compare_exchange_strong(expected, -1);
    ::close(_fd);
    _fd = -1;
}

void JsonLinesCrashSink::setCollectionEnabled(bool enabled)
{
    _collecting = enabled;
    if (enabled && _initialised)
        publishFd();
    else
        withdrawFd();
}

void JsonLinesCrashSink::initialise()
{
    _initialised = true;
    QDir().mkpath(QFileInfo(_path).absolutePath());
}

void JsonLinesCrashSink::write(const QByteArray& line)
{
    if (!_initialised || !_collecting)
        return;
    QFile f(_path);
    // With a limit of 1000 bytes, 990 in the file and a line of 20, the file is emptied and starts
    // over with this line.
    const bool restart = f.exists() && f.size() + line.size() > _maxBytes;
    if (!f.open(QIODevice::WriteOnly | (restart ? QIODevice::Truncate : QIODevice::Append)))
        return;
    if (restart && _fd >= 0)
        publishFd(); // the hook appends to the file that starts over
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(line);
    f.write("\n");
    f.close();
    // Reached after deleteUnsentReports(), or when collection was enabled before initialise().
    if (_fd < 0)
        publishFd();
}

static QByteArray line(const QString& kind, const QJsonObject& extra)
{
    QJsonObject o = extra;
    o.insert(QStringLiteral("t"), Clock::instance().nowMs());
    o.insert(QStringLiteral("kind"), kind);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void JsonLinesCrashSink::recordError(const QString& message, bool fatal)
{
    if (fatal && _collecting)
        g_fatalRecorded.store(true); // the abort that follows adds no second record
    write(line(QStringLiteral("error"), {{QStringLiteral("message"), Scrubber::scrub(message)}, {QStringLiteral("fatal"), fatal}}));
}

void JsonLinesCrashSink::log(const QString& text)
{
    write(line(QStringLiteral("log"), {{QStringLiteral("text"), Scrubber::scrub(text)}}));
}

void JsonLinesCrashSink::setCustomKey(const QString& key, const QVariant& value)
{
    QJsonValue v = value.typeId() == QMetaType::Bool ? QJsonValue(value.toBool()) : QJsonValue(Scrubber::scrub(value.toString()));
    write(line(QStringLiteral("key"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), v}}));
}

void JsonLinesCrashSink::deleteUnsentReports()
{
    // A descriptor left open would outlive the removal and take the handler's record into a file
    // that no longer has a name.
    withdrawFd(); // the next write while collecting opens it again
    QFile::remove(_path);
}

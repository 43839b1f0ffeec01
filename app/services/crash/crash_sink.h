#pragma once

#include <QFile>
#include <QString>
#include <QVariant>

// Where crash reports go: the crash-reporting service's client, or a stand-in.
class CrashSink {
public:
    virtual ~CrashSink() = default;
    virtual void initialise() = 0;
    virtual void setCollectionEnabled(bool enabled) = 0;
    virtual void recordError(const QString& message, bool fatal) = 0;
    virtual void log(const QString& text) = 0;
    virtual void setCustomKey(const QString& key, const QVariant& value) = 0;
    virtual void deleteUnsentReports() = 0;
};

// Writes every record as one JSON line to a local file (the stand-in for the
// crash-reporting service). Texts are scrubbed once more on the way in. The
// file is readable by the user alone and starts over past `maxBytes`.
class JsonLinesCrashSink final : public CrashSink {
public:
    explicit JsonLinesCrashSink(QString filePath, qint64 maxBytes = 512 * 1024);
    ~JsonLinesCrashSink() override;
    // "crash_reports.jsonl" in the application data directory.
    static QString defaultPath();

    QString filePath() const { return _path; }
    bool collecting() const { return _collecting; }

    void initialise() override;
    void setCollectionEnabled(bool enabled) override;
    void recordError(const QString& message, bool fatal) override;
    void log(const QString& text) override;
    void setCustomKey(const QString& key, const QVariant& value) override;
    void deleteUnsentReports() override;

    // Makes fatal signals (segmentation fault, abort, …) leave one fatal
    // record in the file of the sink that collects, then end the process as
    // the signal would. Installed once.
    static void installFatalSignalHook();

private:
    void write(const QByteArray& line);
    void publishFd();
    void withdrawFd();

    QString _path;
    qint64 _maxBytes;
    bool _initialised = false;
    bool _collecting = false;
    int _fd = -1; // kept open for the fatal-signal hook while collecting
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include "core/shared_flight.h"

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>

class HttpClient;
class QThreadPool;

// One download answer for a cache entry. A status of 400 or more carries no
// body and stores nothing.
struct FileServiceResponse {
    int status = 0;
    QByteArray body;
    QString eTag;
    QString fileExtension; // ".jpg", ".png", ... (may be empty)
    qint64 validTillMs = 0;
};

// Performs the downloads of a cache. `get` throws `std::exception` on a
// transport error, a timeout or a refused answer.
class FileService {
public:
    virtual ~FileService() = default;
    virtual QCoro::Task<FileServiceResponse> get(QString url, QVariantMap headers) = 0;
};

// True for http and https URLs with a host (the only ones downloaded; the
// network layer would also read "file:" and "data:").
bool isNetworkUrl(const QString& url);

// The validity end of an answer: "Cache-Control: max-age" from now, else
// 7 days from now.
qint64 validTillFromHeaders(const QList<QPair<QByteArray, QByteArray>>& headers, qint64 nowMs);
// ".jpg", ".png", ".webp", ".gif", ".html", ".json", ".txt", ".xml" from a
// content type; else the URL path's own extension when it is short and plain;
// else empty.
QString fileExtensionFor(const QByteArray& contentType, const QString& url);

// Plain HTTP downloads through `HttpClient`, at most `maxConcurrent` at a
// time (the rest wait in arrival order).
class HttpFileService : public FileService {
public:
    explicit HttpFileService(HttpClient* http = nullptr, int maxConcurrent = 10);
    QCoro::Task<FileServiceResponse> get(QString url, QVariantMap headers) override;
    int running() const { return _running; }

private:
    QCoro::Task<void> acquire();
    void release();

    HttpClient* _http;
    int _max;
    int _running = 0;
    // Downloads waiting for a slot, in arrival order; each is handed the
    // slot of a download that ended.
    std::deque<std::shared_ptr<void>> _waiting;
};

struct DownloadCacheConfig {
    QString key;          // names the info store "<key>.json" and the folder "<key>"
    qint64 stalePeriodMs; // entries unused this long are removed
    int maxObjects;       // above it the least recently used entries go
    QString infoDir;      // folder of the info store
    QString filesBaseDir; // parent of the files folder
};

// A download cache of files keyed by URL. The record of entries is the JSON
// array in "<infoDir>/<key>.json" (one object per entry: "url",
// "relativePath", "validTill", "touched", "eTag"); the files lie in
// "<filesBaseDir>/<key>/" named by a lower-case UUID and the answer's
// extension. The record is written atomically on a worker shortly after each
// change; a damaged record starts the cache empty. Lives on the UI thread.
class DownloadCache : public QObject {
    Q_OBJECT
public:
    DownloadCache(DownloadCacheConfig config, std::shared_ptr<FileService> service, QObject* parent = nullptr);
    ~DownloadCache() override;

    const DownloadCacheConfig& config() const { return _config; }
    QString key() const { return _config.key; }
    QString filesDir() const;
    QString infoPath() const;

    // The file for `url`: the cached one while it is valid, else downloaded
    // (one download per URL at a time; callers of the same URL share it). A
    // failed download gives the stale file when there is one, else none.
    // Only http and https URLs are fetched; any other gives none.
    QCoro::Task<std::optional<QString>> getSingleFile(QString url, QVariantMap headers = {});
    // The cached file of `url` without any download (valid or not).
    std::optional<QString> cachedPath(const QString& url);
    // Forgets `url` and deletes its file (one that turned out unusable):
    // the next getSingleFile downloads it again.
    void removeFile(const QString& url);

    int entryCount() const { return int(_index.size()); }
    bool contains(const QString& url) const { return _index.contains(url); }
    // Writes the record now and waits for it (tests).
    QCoro::Task<void> flush();
    // Writes a pending record change at once, on this thread (quitting).
    void flushNow();
    // Delay between a change and the record write (default 500 ms).
    void setSaveDelayMs(int ms) { _saveTimer.setInterval(ms); }
    // The pool that writes files and the record (shared, bounded).
    static QThreadPool& ioPool();
    // One entry as the record holds it.
    struct Loaded;

private:
    struct Entry {
        QString url;
        QString relativePath;
        qint64 validTillMs = 0;
        qint64 touchedMs = 0;
        QString eTag;
    };
    struct Flight;

    void ensureLoaded();
    // Reads the record on the I/O pool (once; callers share it).
    QCoro::Task<bool> loadAsync();
    void adopt(QList<Loaded> entries);
    void touch(std::list<Entry>::iterator it);
    void put(Entry entry);
    void evict();
    void scheduleSave();
    QCoro::Task<void> save();
    static bool writeRecord(const QList<Entry>& entries, const QString& path);
    QCoro::Task<std::optional<QString>> download(QString url, QVariantMap headers);
    QString pathOf(const Entry& e) const;

    DownloadCacheConfig _config;
    std::shared_ptr<FileService> _service;
    bool _loaded = false;
    SharedFlight<bool> _loadFlight;
    std::list<Entry> _lru; // most recently used first
    QHash<QString, std::list<Entry>::iterator> _index;
    QHash<QString, std::shared_ptr<Flight>> _flights;
    QTimer _saveTimer;
    bool _saving = false;
    bool _dirty = false;
    int _quitStep = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

/*
 * Keeps downloaded files on disk by URL, with a JSON record of what is stored. `getSingleFile`
 * loads the record once, answers from a valid entry, joins a download already running for that
 * URL, or starts one; the bytes are written on the I/O pool before `put` enters them in the index.
 * `_lru` owns the entries and `_index` holds iterators into it, so both must change together, on
 * the thread the cache lives on. Changes reach disk through `scheduleSave` and `save`, or through
 * `flushNow` at quit. `HttpFileService` supplies the downloads and limits how many run at once.
 */
#include "services/download_cache.h"
#include "utils/quit_flush.h"

#include "services/http_client.h"
#include "utils/clock.h"
#include "utils/async_result.h"
#include "core/shared_flight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroSignal>

#include <algorithm>

namespace {

constexpr qint64 kDefaultValidityMs = 7LL * 24 * 3600 * 1000;

void makePrivateDir(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves the former content in place. It uses no cache state and can therefore run on
// a pool thread.
bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    makePrivateDir(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    // Set after the commit, since only then does the new file stand at `path`.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Takes the extension without its dot, drops other characters and stops at 10. `readRecord`
// accepts the same form; if this let through more, the next load would reject the whole record.
QString cleanExtension(const QString& ext)
{
    QString out;
    for (const QChar c : ext.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            out.append(c);
        if (out.size() >= 10)
            break;
    }
    return out.isEmpty() ? QString() : QStringLiteral(".") + out;
}

} // namespace

bool isNetworkUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

qint64 validTillFromHeaders(const QList<QPair<QByteArray, QByteArray>>& headers, qint64 nowMs)
{
    for (const auto& h : headers) {
        if (h.first.compare("cache-control", Qt::CaseInsensitive) != 0)
            continue;
        for (QByteArray part : h.second.split(',')) {
            part = part.trimmed().toLower();
            if (part.startsWith("max-age=")) {
                bool ok = false;
                // The prefix "max-age=" is 8 characters long. With "max-age=60" and a current time
                // of 1,000 ms the result is 61,000. A negative or unreadable number is skipped and
                // the search goes on.
                const qint64 secs = part.mid(8).toLongLong(&ok);
                if (ok && secs >= 0)
                    return nowMs + secs * 1000;
            }
        }
    }
    return nowMs + kDefaultValidityMs;
}

QString fileExtensionFor(const QByteArray& contentType, const QString& url)
{
    // Cuts off parameters, so "text/html; charset=utf-8" is looked up as "text/html".
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    static const QHash<QByteArray, QString> known = {
        {"image/jpeg", QStringLiteral(".jpg")}, {"image/jpg", QStringLiteral(".jpg")},
        {"image/png", QStringLiteral(".png")},  {"image/webp", QStringLiteral(".webp")},
        {"image/gif", QStringLiteral(".gif")},  {"text/html", QStringLiteral(".html")},
        {"application/xhtml+xml", QStringLiteral(".xhtml")}, {"application/json", QStringLiteral(".json")},
        {"text/plain", QStringLiteral(".txt")}, {"text/xml", QStringLiteral(".xml")},
        {"application/xml", QStringLiteral(".xml")},
    };
    if (const auto it = known.constFind(type); it != known.constEnd())
        return *it;
    const QString path = QUrl(url).path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/v1.2/logo" has no extension.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')))
        return {};
    const QString ext = path.mid(dot + 1);
    if (ext.isEmpty() || ext.size() > 5)
        return {};
    return cleanExtension(ext);
}

// ---------------------------------------------------------------- HTTP

HttpFileService::HttpFileService(HttpClient* http, int maxConcurrent) : _http(http), _max(qMax(1, maxConcurrent)) {}

// Takes a free slot or queues for one. A caller that waited does not raise `_running`, because
// `release` hands over a slot that is already counted. The constructor keeps `_max` at 1 or more;
// with 0, every caller would wait forever.
QCoro::Task<void> HttpFileService::acquire()
{
    if (_running < _max) {
        ++_running;
        co_return;
    }
    auto slot = std::make_shared<AsyncResult<bool>>();
    _waiting.push_back(slot);
    auto wait = AsyncResult<bool>::wait(slot);
    co_await wait;
}

// Must be called exactly once for each completed `acquire`. Lowering the count before waking the
// next waiter would let a newcomer take the slot first, and both would run.
void HttpFileService::release()
{
    if (_waiting.empty()) {
        --_running;
        return;
    }
    // The queue stores `shared_ptr<void>`, so this cast must name the same type that `acquire`
    // pushed.
    auto next = std::static_pointer_cast<AsyncResult<bool>>(_waiting.front());
    _waiting.pop_front();
    next->complete(true); // the slot passes on; the count stays
}

QCoro::Task<FileServiceResponse> HttpFileService::get(QString url, QVariantMap headers)
{
    // Checked before a slot is taken, so a refused address has nothing to release.
    if (!isNetworkUrl(url))
        throw std::runtime_error("not a network address");
    auto slot = acquire();
    co_await slot;
    HttpOptions options;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        options.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    options.skipErrorBodies = true;
    HttpClient& http = _http ? *_http : HttpClient::instance();
    HttpResponse r;
    try {
        auto task = http.get(QUrl(url), options);
        // The slot is given back on both ways out of this wait; a path that missed it would shrink
        // the limit for good.
        r = co_await task;
    } catch (...) {
        release();
        throw;
    }
    release();
    // Qt also reports HTTP error statuses as network errors. The status test keeps those apart: a
    // 404 is returned with its status and no body, while a broken connection throws.
    if (r.timedOut || (r.error != QNetworkReply::NoError && r.status < 400))
        throw std::runtime_error(r.errorText.isEmpty() ? "download failed" : r.errorText.toStdString());
    FileServiceResponse out;
    out.status = r.status;
    if (r.status < 400) {
        out.body = r.body;
        out.eTag = QString::fromLatin1(r.header("etag"));
        out.fileExtension = fileExtensionFor(r.header("content-type"), url);
        out.validTillMs = validTillFromHeaders(r.headers, Clock::instance().nowMs());
    }
    co_return out;
}

// ---------------------------------------------------------------- cache

struct DownloadCache::Flight {
    FlightSignal signal;
    // Tested before waiting on `signal`, because a signal already emitted would not wake a later
    // waiter.
    bool done = false;
    std::optional<QString> result;
};

// The quit step captures `this`, so the destructor has to remove it.
DownloadCache::DownloadCache(DownloadCacheConfig config, std::shared_ptr<FileService> service, QObject* parent)
    : QObject(parent), _config(std::move(config)), _service(std::move(service))
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(500);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { QCoro::connect(save(), this, [] {}); });
    // A record change still waiting for its write goes to disk at quit.
    _quitStep = QuitFlush::add(QuitStage::caches, QStringLiteral("image cache record ") + _config.key, [this] { flushNow(); });
}

// Background work holds its own copy of the `_alive` pointer, which outlives this object; after a
// wait it reads the flag to learn that the members are gone.
DownloadCache::~DownloadCache()
{
    QuitFlush::remove(_quitStep);
    *_alive = false;
}

// One pool of four threads serves every cache. It is never deleted, so it remains usable while
// static objects are being destroyed.
QThreadPool& DownloadCache::ioPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

QString DownloadCache::filesDir() const { return _config.filesBaseDir + QLatin1Char('/') + _config.key; }
QString DownloadCache::infoPath() const { return _config.infoDir + QLatin1Char('/') + _config.key + QStringLiteral(".json"); }
QString DownloadCache::pathOf(const Entry& e) const { return filesDir() + QLatin1Char('/') + e.relativePath; }

// Has the same fields as `Entry`, which is private and cannot be named by the free function that
// reads the record.
struct DownloadCache::Loaded {
    QString url, relativePath, eTag;
    qint64 validTill = 0, touched = 0;
};

namespace {

using LoadedEntry = DownloadCache::Loaded;

// Reads the record; anything damaged gives an empty list.
QList<LoadedEntry> readRecord(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isArray())
        return {};
    // Matches a UUID without braces, 36 characters, plus an optional extension. A name with a
    // slash does not match, and a single bad entry discards the whole list.
    static const QRegularExpression safeName(QStringLiteral("^[0-9a-f-]{36}(\\.[a-z0-9]{1,10})?$"));
    QList<LoadedEntry> out;
    const QJsonArray a = doc.array();
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        const QJsonObject o = v.toObject();
        LoadedEntry e;
        e.url = o.value(QLatin1String("url")).toString();
        e.relativePath = o.value(QLatin1String("relativePath")).toString();
        // The record names files inside the folder only.
        if (e.url.isEmpty() || !safeName.match(e.relativePath).hasMatch())
            return {};
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53; present-day
        // millisecond times, around 1.7e12, are far below that.
        e.validTill = qint64(o.value(QLatin1String("validTill")).toDouble());
        e.touched = qint64(o.value(QLatin1String("touched")).toDouble());
        e.eTag = o.value(QLatin1String("eTag")).toString();
        out.append(e);
    }
    return out;
}

} // namespace

// Reads on the calling thread, for the methods that cannot wait. If `loadAsync` is reading at the
// same moment, its later result is ignored because `_loaded` is already set.
void DownloadCache::ensureLoaded()
{
    if (!_loaded)
        adopt(readRecord(infoPath()));
}

QCoro::Task<bool> DownloadCache::loadAsync()
{
    if (_loaded)
        co_return true;
    auto join = _loadFlight.join([this]() -> QCoro::Task<bool> {
        // `self` and `alive` are parameters, not captures: a coroutine copies its parameters into
        // its frame, whereas captures would vanish with this temporary lambda at the first
        // suspension.
        return [](DownloadCache* self, std::shared_ptr<bool> alive) -> QCoro::Task<bool> {
            QFuture<QList<LoadedEntry>> read = QtConcurrent::run(&ioPool(), readRecord, self->infoPath());
            QList<LoadedEntry> entries = co_await read;
            if (*alive && !self->_loaded)
                self->adopt(std::move(entries));
            co_return true;
        }(this, _alive);
    });
    co_await join;
    co_return true;
}

// Builds the list and index from the record, once. Entries unused for longer than `stalePeriodMs`
// go first, then the oldest above `maxObjects`.
void DownloadCache::adopt(QList<Loaded> entries)
{
    if (_loaded)
        return;
    _loaded = true;
    // Newest first is the order `_lru` needs, with the next entry to evict at the back. It also
    // means that of two entries with the same URL, the more recently used one is kept.
    std::stable_sort(entries.begin(), entries.end(), [](const LoadedEntry& a, const LoadedEntry& b) { return a.touched > b.touched; });
    const qint64 cutoff = Clock::instance().nowMs() - _config.stalePeriodMs;
    QStringList dropped;
    for (const LoadedEntry& l : entries) {
        if (_index.contains(l.url))
            continue;
        if (l.touched < cutoff) {
            dropped.append(filesDir() + QLatin1Char('/') + l.relativePath);
            continue;
        }
        _lru.push_back(Entry{l.url, l.relativePath, l.validTill, l.touched, l.eTag});
        _index.insert(l.url, std::prev(_lru.end()));
    }
    while (int(_lru.size()) > _config.maxObjects) {
        dropped.append(pathOf(_lru.back()));
        _index.remove(_lru.back().url);
        _lru.pop_back();
    }
    if (!dropped.isEmpty()) {
        // The lambda has its own copy of the list, as it may run after this function has returned.
        ioPool().start([dropped] {
            for (const QString& p : dropped)
                QFile::remove(p);
        });
        scheduleSave();
    }
}

void DownloadCache::touch(std::list<Entry>::iterator it)
{
    it->touchedMs = Clock::instance().nowMs();
    // Splicing moves the node without invalidating iterators, so the one stored in `_index` stays
    // correct. Saving is left to the caller.
    _lru.splice(_lru.begin(), _lru, it);
}

// Replaces any entry for the same URL and puts the new one in front. The caller must have written
// the file already and must schedule the save.
void DownloadCache::put(Entry entry)
{
    if (auto it = _index.find(entry.url); it != _index.end()) {
        const QString old = pathOf(**it);
        // With an unchanged name the old path is also the new file, so it must not be deleted.
        if ((*it)->relativePath != entry.relativePath)
            ioPool().start([old] { QFile::remove(old); });
        _lru.erase(*it);
        _index.erase(it);
    }
    _lru.push_front(std::move(entry));
    // The URL is read from the list because `entry` has been moved from.
    _index.insert(_lru.front().url, _lru.begin());
    evict();
}

void DownloadCache::evict()
{
    QStringList dropped;
    // `qMax` turns a negative limit into 0, so the loop ends once the list is empty and never
    // calls `back()` on it.
    while (int(_lru.size()) > qMax(0, _config.maxObjects)) {
        dropped.append(pathOf(_lru.back()));
        _index.remove(_lru.back().url);
        _lru.pop_back();
    }
    if (!dropped.isEmpty())
        ioPool().start([dropped] {
            for (const QString& p : dropped)
                QFile::remove(p);
        });
}

void DownloadCache::removeFile(const QString& url)
{
    ensureLoaded();
    const auto it = _index.find(url);
    if (it == _index.end())
        return;
    // Copied before the erase, which destroys the entry.
    const QString file = pathOf(**it);
    _lru.erase(*it);
    _index.erase(it);
    ioPool().start([file] { QFile::remove(file); });
    scheduleSave();
}

// Leaves the entry's place in the usage order alone and does not look whether the file still
// exists on disk.
std::optional<QString> DownloadCache::cachedPath(const QString& url)
{
    ensureLoaded();
    const auto it = _index.constFind(url);
    if (it == _index.constEnd())
        return std::nullopt;
    return pathOf(**it);
}

QCoro::Task<std::optional<QString>> DownloadCache::getSingleFile(QString url, QVariantMap headers)
{
    if (!isNetworkUrl(url))
        co_return std::nullopt;
    if (!_loaded) {
        auto load = loadAsync();
        co_await load;
    }
    if (const auto it = _index.find(url); it != _index.end()) {
        const QString path = pathOf(**it);
        // An entry whose file has disappeared from disk counts as a miss and is downloaded again,
        // even if it is still valid.
        if ((*it)->validTillMs > Clock::instance().nowMs() && QFileInfo::exists(path)) {
            touch(*it);
            scheduleSave();
            co_return path;
        }
    }
    // There is no suspension between this lookup and the insert below, so two callers cannot both
    // start a download for the same URL.
    if (std::shared_ptr<Flight> running = _flights.value(url)) {
        if (!running->done)
            co_await qCoro(&running->signal, &FlightSignal::done);
        auto copy = running->result;
        co_return copy;
    }
    auto flight = std::make_shared<Flight>();
    _flights.insert(url, flight);
    std::shared_ptr<bool> alive = _alive;
    auto task = download(url, std::move(headers));
    std::optional<QString> result = co_await task;
    // Result and flag are set before the signal, since the callers it wakes read the result at
    // once.
    flight->result = result;
    flight->done = true;
    // Removed before the signal, so a woken caller that asks again does not meet the finished
    // flight. The local `flight` pointer keeps the signal alive even if the cache is gone.
    if (*alive)
        _flights.remove(url);
    emit flight->signal.done();
    co_return result;
}

// Every failure, whether an exception, an error status or a failed write, ends in the `stale`
// path, which is empty when the URL had no entry.
QCoro::Task<std::optional<QString>> DownloadCache::download(QString url, QVariantMap headers)
{
    std::optional<QString> stale;
    if (const auto it = _index.constFind(url); it != _index.constEnd())
        stale = pathOf(**it);
    std::shared_ptr<bool> alive = _alive;
    FileServiceResponse r;
    try {
        auto task = _service->get(url, std::move(headers));
        r = co_await task;
    } catch (...) {
        co_return stale;
    }
    if (!*alive || r.status >= 400 || r.status <= 0)
        co_return stale;
    Entry e;
    e.url = url;
    // A new name for each download means the previous file is not overwritten while someone may
    // still be reading it; `put` deletes it afterwards. `mid(1)` removes the dot that
    // `cleanExtension` adds back.
    e.relativePath = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + cleanExtension(r.fileExtension.mid(1));
    e.validTillMs = r.validTillMs;
    e.touchedMs = Clock::instance().nowMs();
    e.eTag = r.eTag;
    const QString path = pathOf(e);
    QFuture<bool> write = QtConcurrent::run(&ioPool(), writePrivateFile, path, r.body);
    const bool ok = co_await write;
    if (!*alive || !ok)
        co_return stale;
    // Entered only after the write has succeeded, so the index does not point at a half-written
    // file.
    put(std::move(e));
    scheduleSave();
    co_return path;
}

bool DownloadCache::writeRecord(const QList<Entry>& entries, const QString& path)
{
    QJsonArray a;
    for (const Entry& e : entries)
        a.append(QJsonObject{{QStringLiteral("url"), e.url},
                             {QStringLiteral("relativePath"), e.relativePath},
                             {QStringLiteral("validTill"), double(e.validTillMs)},
                             {QStringLiteral("touched"), double(e.touchedMs)},
                             {QStringLiteral("eTag"), e.eTag}});
    return writePrivateFile(path, QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Does nothing without a pending change. It writes on the calling thread because `save` needs a
// running event loop to resume after its wait. The wait for the shared pool, which includes other
// caches' work, ends after 5 seconds at most.
void DownloadCache::flushNow()
{
    if (!_dirty && !_saveTimer.isActive())
        return;
    _saveTimer.stop();
    _dirty = false;
    // A write already on the pool lands first; this one, the newest, last.
    ioPool().waitForDone(5000);
    writeRecord(QList<Entry>(_lru.begin(), _lru.end()), infoPath());
}

void DownloadCache::scheduleSave()
{
    _dirty = true;
    // A running timer is not restarted: with the default delay, changes at 0, 100 and 400 ms give
    // one write at about 500 ms. During a save only `_dirty` is set, and the loop in `save` picks
    // it up.
    if (!_saveTimer.isActive() && !_saving)
        _saveTimer.start();
}

QCoro::Task<void> DownloadCache::save()
{
    if (_saving)
        co_return;
    _saving = true;
    std::shared_ptr<bool> alive = _alive;
    while (_dirty) {
        // Cleared before the copy is taken, so a change made during the write sets it again and
        // causes another round. The pool gets a copy because `_lru` may change meanwhile.
        _dirty = false;
        QList<Entry> copy(_lru.begin(), _lru.end());
        const QString path = infoPath();
        QFuture<bool> write = QtConcurrent::run(&ioPool(), [copy = std::move(copy), path]() { return writeRecord(copy, path); });
        co_await write;
        if (!*alive)
            co_return;
    }
    _saving = false;
}

QCoro::Task<void> DownloadCache::flush()
{
    _saveTimer.stop();
    // Polls every 5 ms until a running save ends; calling `save` earlier would return at once
    // without waiting.
    while (_saving) {
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await qCoro(&t, &QTimer::timeout);
    }
    // Forces a write even if nothing has changed.
    _dirty = true;
    co_await save();
}

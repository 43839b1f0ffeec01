#include "services/image_memory_cache.h"

ImageMemoryCache::ImageMemoryCache(int maxEntries, qint64 maxBytes) : _maxEntries(maxEntries), _maxBytes(maxBytes) {}

ImageMemoryCache& ImageMemoryCache::instance()
{
    static ImageMemoryCache* cache = new ImageMemoryCache();
    return *cache;
}

QString ImageMemoryCache::keyOf(const QString& url, const QSize& decodeSize)
{
    return QString::number(qMax(0, decodeSize.width())) + QLatin1Char('x') + QString::number(qMax(0, decodeSize.height())) +
           QLatin1Char('|') + url;
}

void ImageMemoryCache::setLimits(int maxEntries, qint64 maxBytes)
{
    QMutexLocker lock(&_mutex);
    _maxEntries = qMax(0, maxEntries);
    _maxBytes = qMax<qint64>(0, maxBytes);
    trimLocked();
}

int ImageMemoryCache::maxEntries() const
{
    QMutexLocker lock(&_mutex);
    return _maxEntries;
}

qint64 ImageMemoryCache::maxBytes() const
{
    QMutexLocker lock(&_mutex);
    return _maxBytes;
}

std::optional<QImage> ImageMemoryCache::get(const QString& key)
{
    QMutexLocker lock(&_mutex);
    const auto it = _index.constFind(key);
    if (it == _index.constEnd())
        return std::nullopt;
    _lru.splice(_lru.begin(), _lru, *it);
    return (*it)->second;
}

bool ImageMemoryCache::contains(const QString& key) const
{
    QMutexLocker lock(&_mutex);
    return _index.contains(key);
}

void ImageMemoryCache::put(const QString& key, const QImage& image)
{
    if (image.isNull())
        return;
    QMutexLocker lock(&_mutex);
    if (const auto it = _index.find(key); it != _index.end()) {
        _bytes -= (*it)->second.sizeInBytes();
        _lru.erase(*it);
        _index.erase(it);
    }
    // An image larger than the whole budget is not kept.
    if (image.sizeInBytes() > _maxBytes || _maxEntries == 0)
        return;
    _lru.emplace_front(key, image);
    _index.insert(key, _lru.begin());
    _bytes += image.sizeInBytes();
    trimLocked();
    _peak = qMax(_peak, _bytes);
}

void ImageMemoryCache::trimLocked()
{
    while (!_lru.empty() && (int(_lru.size()) > _maxEntries || _bytes > _maxBytes)) {
        _bytes -= _lru.back().second.sizeInBytes();
        _index.remove(_lru.back().first);
        _lru.pop_back();
    }
}

void ImageMemoryCache::clear()
{
    QMutexLocker lock(&_mutex);
    _lru.clear();
    _index.clear();
    _bytes = 0;
}

qint64 ImageMemoryCache::dropUnused()
{
    QMutexLocker lock(&_mutex);
    qint64 freed = 0;
    for (auto it = _lru.begin(); it != _lru.end();) {
        // Shared with a texture factory or an image item: still shown.
        if (!it->second.isDetached()) {
            ++it;
            continue;
        }
        freed += it->second.sizeInBytes();
        _index.remove(it->first);
        it = _lru.erase(it);
    }
    _bytes -= freed;
    return freed;
}

int ImageMemoryCache::count() const
{
    QMutexLocker lock(&_mutex);
    return int(_lru.size());
}

qint64 ImageMemoryCache::bytes() const
{
    QMutexLocker lock(&_mutex);
    return _bytes;
}

qint64 ImageMemoryCache::peakBytes() const
{
    QMutexLocker lock(&_mutex);
    return _peak;
}

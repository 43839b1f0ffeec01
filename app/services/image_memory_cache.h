#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <list>
#include <optional>

// Decoded images keyed by URL and decode size, least recently used first out
// once either the entry or the byte limit is passed. Thread-safe: the image
// providers read it from Qt's loader threads and fill it from the decoders.
class ImageMemoryCache {
public:
    ImageMemoryCache(int maxEntries = 600, qint64 maxBytes = 120LL << 20);
    static ImageMemoryCache& instance();

    static QString keyOf(const QString& url, const QSize& decodeSize);

    void setLimits(int maxEntries, qint64 maxBytes);
    int maxEntries() const;
    qint64 maxBytes() const;

    // The image and a fresh use, or none.
    std::optional<QImage> get(const QString& key);
    bool contains(const QString& key) const;
    void put(const QString& key, const QImage& image);
    void clear();
    // Drops the images nothing else holds (no view shows them); the ones
    // in use stay for the next view that asks. The bytes freed.
    qint64 dropUnused();

    int count() const;
    qint64 bytes() const;
    // Highest byte total seen (benchmarks).
    qint64 peakBytes() const;

private:
    void trimLocked();

    mutable QMutex _mutex;
    std::list<std::pair<QString, QImage>> _lru; // most recent first
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> _index;
    int _maxEntries;
    qint64 _maxBytes;
    qint64 _bytes = 0;
    qint64 _peak = 0;
};

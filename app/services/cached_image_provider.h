#pragma once

#include "services/image_caches.h"

#include <QImage>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class ImageMemoryCache;
class QQmlEngine;
class QThreadPool;

// What an image source names: the URL and the request headers.
struct CachedImageRequest {
    QString url;
    QVariantMap headers;
};

// "image://<provider>/<id>" for a URL, an item type (which picks the cache)
// and request headers; empty for an empty URL. QML gets it through
// `ImageSources.source` and never builds it itself.
QString cachedImageSource(const QString& url, const QString& type, const QVariantMap& headers = {});
std::optional<CachedImageRequest> decodeCachedImageId(const QString& id);
QString imageProviderId(ImageCacheKind kind); // "olvologo", "olvomovies", "olvoseries"
// Only http and https URLs are fetched.
bool isFetchableImageUrl(const QString& url);

// Reads and decodes an image file at a decode size: a width or a height
// alone keeps the aspect ratio, both fit the image inside; images are only
// made smaller. A null image when the file cannot be decoded.
QImage decodeImageFile(const QString& path, const QSize& decodeSize);
// The pool that reads and decodes cached files (bounded).
QThreadPool& imageDecodePool();

// The decoded image of `url` through the cache `kind` and the memory cache:
// a memory hit skips the disk; otherwise the file comes from the disk cache
// (downloaded when needed) and is decoded on the decode pool. A null image
// when it is not available. Runs on the UI thread.
QCoro::Task<QImage> loadCachedImage(ImageCacheKind kind, QString url, QVariantMap headers, QSize decodeSize);

// What a response says when the picture's server did not deliver it (no
// answer, an error status, nothing cached): the provider's data, which a
// view shows its placeholder for. Every other failure text names a fault of
// the app's own ("unsupported image address", "image not decodable", "image
// not available").
inline constexpr char kRemotePictureNotDelivered[] = "remote picture not delivered";

// An image provider over one disk cache and the shared memory cache. Qt
// calls it from its loader threads: a memory hit answers at once; otherwise
// the download is posted to the UI loop (the poster gate and the caches live
// there) and the decode goes to the decode pool. A cancelled request answers
// at once while its download still lands on disk.
class CachedImageProvider : public QQuickAsyncImageProvider {
public:
    explicit CachedImageProvider(ImageCacheKind kind, ImageMemoryCache* memory = nullptr);
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // Installs the three providers on an engine (once per engine).
    static void installAll(QQmlEngine* engine);
    // Waits until every picture already handed to the decoders has been
    // decoded and stored; false when `timeoutMs` passes first.
    static bool waitForDecodes(int timeoutMs = 30000);

private:
    ImageCacheKind _kind;
    ImageMemoryCache* _memory;
};

// QML's way to the image caches: the image source of an item's picture and
// the decode sizes of the device.
class ImageSources : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ImageSources(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString source(const QString& url, const QString& type, const QVariantMap& headers = {}) const
    {
        return cachedImageSource(url, type, headers);
    }
    // A poster drawn `pixels` wide: its URL at the request width that covers
    // it (see posterUrlForWidth), and the headers that carry the catalogue
    // URL along.
    Q_INVOKABLE QString posterAt(const QString& url, double pixels) const;
    Q_INVOKABLE QVariantMap posterHeadersAt(const QString& url, double pixels) const;
    Q_INVOKABLE int posterMemWidth() const;
    Q_INVOKABLE int logoMemPx() const;
    // The poster filter quality as the image views take it (`smooth`).
    Q_INVOKABLE bool posterSmooth() const;
    // True on the low device tier (no fade-in there).
    Q_INVOKABLE bool lowTier() const;
};

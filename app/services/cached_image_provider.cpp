/*
 * Loads pictures through the disk caches and a memory cache of decoded images, for C++ callers and
 * for QML's image addresses. cachedImageSource packs a picture's address and headers into an id;
 * requestImageResponse unpacks it, answers from memory when it can, and otherwise starts
 * fetchForResponse on the UI loop. That coroutine awaits the file, has it decoded in a small
 * thread pool, stores the image and posts it to the response. A ResponseLink shared with this work
 * lets a response be cancelled or deleted while the work is still running.
 */
#include "services/cached_image_provider.h"

#include "services/device_performance.h"
#include "services/image_caches.h"
#include "services/image_memory_cache.h"
#include "services/image_cache_sizes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>
#include <QUrl>

#include <QCoroFuture>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {

// The URL variant of Base64 uses neither slash nor dot, so the result fits into one path segment
// and the dot stays free as the separator between address and headers.
QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray unb64(const QString& text)
{
    // Strict decoding: one foreign character gives an empty result instead of a partly decoded
    // text, and decodeCachedImageId then rejects the id.
    const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return r ? *r : QByteArray();
}

} // namespace

QString imageProviderId(ImageCacheKind kind)
{
    switch (kind) {
    case ImageCacheKind::moviePoster: return QStringLiteral("olvomovies");
    case ImageCacheKind::seriesPoster: return QStringLiteral("olvoseries");
    // Logos and any kind not named above share the logo provider.
    default: return QStringLiteral("olvologo");
    }
}

QString cachedImageSource(const QString& url, const QString& type, const QVariantMap& headers)
{
    const QString u = url.trimmed();
    if (u.isEmpty())
        return {};
    QString id = b64(u.toUtf8());
    // The map and the JSON object both keep their keys sorted, so equal headers give the same id
    // and QML sees the same source.
    if (!headers.isEmpty())
        id += QLatin1Char('.') + b64(QJsonDocument(QJsonObject::fromVariantMap(headers)).toJson(QJsonDocument::Compact));
    return QStringLiteral("image://") + imageProviderId(cacheForChannelType(type)) + QLatin1Char('/') + id;
}

std::optional<CachedImageRequest> decodeCachedImageId(const QString& id)
{
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    CachedImageRequest r;
    r.url = QString::fromUtf8(unb64(dot < 0 ? id : id.left(dot)));
    if (r.url.isEmpty())
        return std::nullopt;
    // No dot means no headers. A dot followed by something other than a JSON object rejects the
    // whole id, so a picture is not requested with its headers silently missing.
    if (dot >= 0) {
        const QJsonDocument doc = QJsonDocument::fromJson(unb64(id.mid(dot + 1)));
        if (!doc.isObject())
            return std::nullopt;
        r.headers = doc.object().toVariantMap();
    }
    return r;
}

bool isFetchableImageUrl(const QString& url) { return isNetworkUrl(url); }

QImage decodeImageFile(const QString& path, const QSize& decodeSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Reads the size without decoding the pixels, so that a large picture can be scaled while it
    // is read. If the format does not tell its size, the picture is decoded unscaled.
    const QSize original = reader.size();
    if (original.isValid() && !original.isEmpty()) {
        const int w = decodeSize.width();
        const int h = decodeSize.height();
        double scale = 1.0;
        if (w > 0 && h > 0)
            scale = qMin(double(w) / original.width(), double(h) / original.height());
        else if (w > 0)
            scale = double(w) / original.width();
        else if (h > 0)
            scale = double(h) / original.height();
        // Pictures are only ever made smaller; the lower bound of 1 keeps a very narrow one from
        // rounding to an empty size.
        if (scale < 1.0)
            reader.setScaledSize(QSize(qMax(1, qRound(original.width() * scale)), qMax(1, qRound(original.height() * scale))));
    }
    QImage image = reader.read();
    return image;
}

QThreadPool& imageDecodePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        // Half the ideal thread count, kept between 2 and 4: 2 gives 2, 6 gives 3 and 16 gives 4.
        p->setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 4));
        return p;
    }();
    return *pool;
}

namespace {
void dropUndecodable(ImageCacheKind kind, const QString& url)
{
    qDebug().noquote() << "[ImageCache] a cached picture did not decode; fetched again";
    ImageCaches::of(kind).removeFile(url);
}
} // namespace

// Returns a null image on failure, so callers have to test for it. The memory key holds address
// and size but not the headers, and each decode size is kept as an image of its own.
QCoro::Task<QImage> loadCachedImage(ImageCacheKind kind, QString url, QVariantMap headers, QSize decodeSize)
{
    ImageMemoryCache& memory = ImageMemoryCache::instance();
    const QString key = ImageMemoryCache::keyOf(url, decodeSize);
    if (auto hit = memory.get(key))
        co_return *hit;
    if (!isFetchableImageUrl(url))
        co_return QImage();
    // A cached file that does not decode (cut short, damaged) is dropped and
    // fetched once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto fetch = ImageCaches::of(kind).getSingleFile(url, headers);
        const std::optional<QString> path = co_await fetch;
        if (!path)
            co_return QImage();
        // Decoding runs in the pool, so the awaiting thread stays free meanwhile.
        QFuture<QImage> decode = QtConcurrent::run(&imageDecodePool(), decodeImageFile, *path, decodeSize);
        QImage image = co_await decode;
        if (!image.isNull()) {
            memory.put(key, image);
            co_return image;
        }
        // Also reached after the second failure, so the bad file does not stay behind for a later
        // call.
        dropUndecodable(kind, url);
    }
    co_return QImage();
}

// ---------------------------------------------------------------- provider

namespace {

class CachedImageResponse;

// What the UI loop and the decoders share with one response; the response
// may be gone by the time they answer.
struct ResponseLink {
    // Guards response, which the destructor clears and post reads from other threads. cancelled is
    // atomic instead, so the decoders can test it without the lock.
    QMutex mutex;
    CachedImageResponse* response = nullptr;
    std::atomic<bool> cancelled{false};
    void post(const QImage& image, const QString& error);
};

class CachedImageResponse : public QQuickImageResponse {
public:
    CachedImageResponse() : _link(std::make_shared<ResponseLink>()) { _link->response = this; }
    ~CachedImageResponse() override
    {
        // Waits for a post in progress, so post cannot use a response that is half destroyed.
        QMutexLocker lock(&_link->mutex);
        _link->response = nullptr;
    }
    std::shared_ptr<ResponseLink> link() const { return _link; }

    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(_image); }
    QString errorString() const override { return _error; }
    void cancel() override
    {
        // The flag lets running work stop at its next check, while the response itself finishes
        // now instead of waiting for the download.
        _link->cancelled = true;
        deliver(QImage(), QStringLiteral("cancelled"));
    }
    void deliver(const QImage& image, const QString& error)
    {
        // A decoded image may still arrive after a cancel; the first outcome wins, and finished is
        // emitted once.
        if (_finished)
            return;
        _finished = true;
        _image = image;
        _error = error;
        emit finished();
    }

private:
    std::shared_ptr<ResponseLink> _link;
    QImage _image;
    QString _error;
    bool _finished = false;
};

void ResponseLink::post(const QImage& image, const QString& error)
{
    QMutexLocker lock(&mutex);
    if (!response)
        return;
    CachedImageResponse* r = response;
    // Queued to the response's own thread, after `requestImageResponse`
    // returned; dropped by Qt when the response is deleted first.
    QMetaObject::invokeMethod(r, [r, image, error]() { r->deliver(image, error); }, Qt::QueuedConnection);
}

QCoro::Task<void> fetchForResponse(ImageCacheKind kind, CachedImageRequest request, QSize size, std::shared_ptr<ResponseLink> link,
                                   ImageMemoryCache* memory, bool again = false)
{
    std::optional<QString> path;
    bool failed = false;
    try {
        auto fetch = ImageCaches::of(kind).getSingleFile(request.url, request.headers);
        path = co_await fetch;
    } catch (...) {
        // Caught here so that the response still gets an answer; otherwise it would stay
        // unfinished.
        failed = true;
    }
    if (link->cancelled)
        co_return; // the download landed on disk; nobody waits for the picture
    if (!path) {
        // Without a file the picture's server did not deliver it (the
        // cache has no stale copy either); a failure of the cache itself
        // says so apart.
        link->post(QImage(), failed ? QStringLiteral("image not available") : QString::fromLatin1(kRemotePictureNotDelivered));
        co_return;
    }
    const QString key = ImageMemoryCache::keyOf(request.url, size);
    const QString file = *path;
    // Everything is captured by value because the coroutine ends right after this call, before the
    // decode may even have begun.
    imageDecodePool().start([file, size, key, link, memory, kind, request, again]() {
        if (link->cancelled)
            return;
        const QImage image = decodeImageFile(file, size);
        if (image.isNull()) {
            // Dropped from the cache and fetched once more, on the UI loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [kind, request, size, link, memory, again]() {
                    // Done on the second pass too, so that a later request for the picture
                    // downloads it anew.
                    dropUndecodable(kind, request.url);
                    if (again || link->cancelled) {
                        link->post(QImage(), QStringLiteral("image not decodable"));
                        return;
                    }
                    // The last argument marks the second pass, which limits one request to two
                    // fetches.
                    QCoro::connect(fetchForResponse(kind, request, size, link, memory, true), QCoreApplication::instance(), [] {});
                },
                Qt::QueuedConnection);
            return;
        }
        // Stored before the answer is posted, so a request made in reaction to it finds the image
        // in memory.
        memory->put(key, image);
        link->post(image, QString());
    });
}

} // namespace

CachedImageProvider::CachedImageProvider(ImageCacheKind kind, ImageMemoryCache* memory)
    : _kind(kind), _memory(memory ? memory : &ImageMemoryCache::instance())
{
}

QQuickImageResponse* CachedImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto* response = new CachedImageResponse();
    std::shared_ptr<ResponseLink> link = response->link();
    const std::optional<CachedImageRequest> request = decodeCachedImageId(id);
    if (!request || !isFetchableImageUrl(request->url)) {
        // Failures are reported through the response as well, since the caller expects an object
        // in every case. The posting is queued, so finished comes only after this method has
        // returned it.
        link->post(QImage(), QStringLiteral("unsupported image address"));
        return response;
    }
    // An unset size has sides of -1. Turned into 0 it means no limit to decodeImageFile, and such
    // requests share one memory key.
    const QSize size(qMax(0, requestedSize.width()), qMax(0, requestedSize.height()));
    if (auto hit = _memory->get(ImageMemoryCache::keyOf(request->url, size))) {
        link->post(*hit, QString());
        return response;
    }
    const ImageCacheKind kind = _kind;
    ImageMemoryCache* memory = _memory;
    const CachedImageRequest req = *request;
    // QML may call this method from a thread of its own, so the fetch is moved to the
    // application's loop. The lambda holds copies and not the provider itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [kind, req, size, link, memory]() { QCoro::connect(fetchForResponse(kind, req, size, link, memory), QCoreApplication::instance(), [] {}); },
        Qt::QueuedConnection);
    return response;
}

// Covers the pool's work only: queued answers and second fetches still need their event loops to
// run. False means the time ran out.
bool CachedImageProvider::waitForDecodes(int timeoutMs) { return imageDecodePool().waitForDone(timeoutMs); }

void CachedImageProvider::installAll(QQmlEngine* engine)
{
    if (!engine)
        return;
    for (ImageCacheKind kind : {ImageCacheKind::logo, ImageCacheKind::moviePoster, ImageCacheKind::seriesPoster}) {
        const QString id = imageProviderId(kind);
        // The engine owns the providers it is given. The test makes a repeated call harmless, as
        // adding under a taken id would replace a provider in use.
        if (!engine->imageProvider(id))
            engine->addImageProvider(id, new CachedImageProvider(kind));
    }
}

// ---------------------------------------------------------------- QML

QString ImageSources::posterAt(const QString& url, double pixels) const
{
    return posterUrlForWidth(url, posterWidthForPixels(pixels));
}
QVariantMap ImageSources::posterHeadersAt(const QString& url, double pixels) const
{
    // Needs both addresses, the one for the chosen width and the original. The width follows from
    // the same pixels as in posterAt, so QML has to pass the same value to both methods.
    return posterHeadersFor(posterAt(url, pixels), url).value_or(QVariantMap());
}
int ImageSources::posterMemWidth() const { return ImageCacheSizes::posterMemWidth(); }
int ImageSources::logoMemPx() const { return ImageCacheSizes::logoMemPx(); }
bool ImageSources::posterSmooth() const { return ImageCacheSizes::posterFilterSmooth(); }
bool ImageSources::lowTier() const { return DevicePerformance::instance().tier() == DeviceTier::low; }

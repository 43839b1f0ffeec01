/*
 * Picks, decodes and delivers the hero pictures to the QML scene. A source string names an index,
 * the image provider decodes that bundled file, and the texture factory it returns hands the
 * pixels over once and decodes again on later requests. The rules singleton gives QML the source,
 * alignment and decode width, and installs the provider on each engine that creates it.
 */
#include "widgets/home_v2/home_v2_hero_art.h"

#include "services/device_performance.h"
#include "utils/clock.h"

#include "services/cached_image_provider.h"

#include <QMutex>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickTextureFactory>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace HomeV2HeroArt {

namespace {
constexpr const char* kProviderId = "olvohero";
} // namespace

QString assetOf(int index)
{
    static const char* names[kImages] = {"city", "mountains", "stadium", "lighthouse", "cinema", "forest"};
    // The remainder takes the sign of the dividend in C++, so -1 gives -1, then 5 after adding 6.
    // The second remainder brings 6 and above back into range.
    const int i = ((index % kImages) + kImages) % kImages;
    return QStringLiteral("qrc:/Olvo/assets/hero/hero_%1.webp").arg(QLatin1String(names[i]));
}

double alignOf(int index)
{
    static const double align[kImages] = {0.36, 0.0, -1.0, -0.45, 0.14, 0.27};
    return align[((index % kImages) + kImages) % kImages];
}

QString sourceOf(int index)
{
    return QStringLiteral("image://%1/%2").arg(QLatin1String(kProviderId)).arg(((index % kImages) + kImages) % kImages);
}

int startIndex(qint64 nowMs)
{
    // The static is set by the first call, and later calls ignore their argument: 10000 ms gives
    // 10 % 6 = 4 for the rest of the process.
    static const int start = int((nowMs / 1000) % kImages);
    return start;
}

// _size is declared before _image, so the size is read before the image is moved away.
HeroTextureFactory::HeroTextureFactory(QString path, QSize decodeSize, QImage image)
    : _path(std::move(path)), _decodeSize(decodeSize), _size(image.size()), _image(std::move(image))
{
}

QSGTexture* HeroTextureFactory::createTexture(QQuickWindow* window) const
{
    QImage picture;
    {
        // The lock covers just the handover, so a slow decode does not hold it. Resetting _image
        // makes holdsImage false and sends later calls to decode.
        QMutexLocker lock(&_lock);
        picture = std::move(_image);
        _image = QImage();
    }
    if (picture.isNull())
        picture = decode();
    return window->createTextureFromImage(picture);
}

// Four bytes per pixel, from the stored size, so the answer stays the same after the image is let
// go.
int HeroTextureFactory::textureByteCount() const { return _size.width() * _size.height() * 4; }

QImage HeroTextureFactory::image() const
{
    {
        QMutexLocker lock(&_lock);
        if (!_image.isNull())
            return _image;
    }
    // The result is not kept, so each call after the handover decodes the file again.
    return decode();
}

bool HeroTextureFactory::holdsImage() const
{
    QMutexLocker lock(&_lock);
    return !_image.isNull();
}

QImage HeroTextureFactory::prepared(QImage image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QImage HeroTextureFactory::decode() const { return prepared(decodeImageFile(_path, _decodeSize)); }

namespace {

// "image://olvohero/<index>": the bundled picture of an index (0..5) at the
// requested size (only made smaller). Any other id answers nothing.
class HeroPictureProvider final : public QQuickImageProvider {
public:
    HeroPictureProvider() : QQuickImageProvider(QQuickImageProvider::Texture) {}
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        bool ok = false;
        const int index = id.toInt(&ok);
        // Comparing with the number written back refuses other spellings such as "01" or "+1".
        if (!ok || index < 0 || index >= kImages || id != QString::number(index))
            return nullptr;
        const QString path = assetOf(index).mid(3); // ":/Olvo/…" from "qrc:/Olvo/…"
        QImage image = HeroTextureFactory::prepared(decodeImageFile(path, requestedSize));
        if (image.isNull())
            return nullptr;
        if (size)
            *size = image.size();
        return new HeroTextureFactory(path, requestedSize, std::move(image));
    }
};

int roundUp64(double px) { return int(std::ceil(px / 64.0)) * 64; }
} // namespace

int decodeWidth(double px, bool lowTier)
{
    // NaN needs its own test, because a comparison with it is false and it would reach the integer
    // conversion. At 1700 the width becomes 27 * 64 = 1728.
    if (std::isnan(px) || px < 1700)
        return lowTier ? 1280 : 1920;
    return std::min(roundUp64(px), 2560);
}

int decodeWidthFor(double px, bool lowTier)
{
    const int w = std::isnan(px) ? 640 : roundUp64(px);
    return std::clamp(w, 640, lowTier ? 1024 : 1600);
}

// On the low tier, 1600 pixels decode at 1280 and may cross-fade, while 1920 pixels decode at 1920
// and may not.
bool oneAtATime(int width, bool lowTier) { return lowTier && width > 1280; }

void installProvider(QQmlEngine* engine)
{
    // The engine takes ownership of the provider, so it is not deleted here.
    if (engine && !engine->imageProvider(QLatin1String(kProviderId)))
        engine->addImageProvider(QLatin1String(kProviderId), new HeroPictureProvider);
}

} // namespace HomeV2HeroArt

HomeV2HeroArtRules* HomeV2HeroArtRules::create(QQmlEngine* engine, QJSEngine*)
{
    // The pictures it names come from the engine's hero provider.
    HomeV2HeroArt::installProvider(engine);
    static HomeV2HeroArtRules* one = new HomeV2HeroArtRules;
    // The one instance serves the whole process, so a QML engine must not delete it.
    QQmlEngine::setObjectOwnership(one, QQmlEngine::CppOwnership);
    return one;
}

int HomeV2HeroArtRules::startIndex() const { return HomeV2HeroArt::startIndex(Clock::instance().nowMs()); }

bool HomeV2HeroArtRules::lowTier() const { return DevicePerformance::instance().tier() == DeviceTier::low; }

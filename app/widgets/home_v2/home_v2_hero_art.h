#pragma once

// The hero picture behind the hero text: which of the six bundled pictures
// shows first, at what width it is decoded and whether two pictures may
// cross-fade, by device tier.

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickTextureFactory>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace HomeV2HeroArt {
constexpr int kImages = 6;
constexpr int kTickMs = 8000;
constexpr int kFadeMs = 900;
// The bundled file of an index ("qrc:/Olvo/assets/hero/hero_city.webp", …).
QString assetOf(int index);
// The image source the hero shows for an index ("image://olvohero/0", …):
// the file of assetOf, decoded by the hero provider, which keeps only the
// picture's texture once it is made (a decoded 1920 picture is 8 MB).
QString sourceOf(int index);
// Installs the hero provider on `engine` unless it has one.
void installProvider(QQmlEngine* engine);
// Vertical alignment of the picture in its box (-1 top, 0 centre, 1 bottom).
double alignOf(int index);
// Epoch seconds modulo 6, computed once per process from `nowMs` of the
// first call.
int startIndex(qint64 nowMs);
// TV: below 1700 physical pixels (or NaN) 1920 (1280 low tier); from 1700
// the width rounded up to 64, at most 2560.
int decodeWidth(double px, bool lowTier);
// Phone: rounded up to 64, clamped to 640..1600 (640..1024 low tier).
int decodeWidthFor(double px, bool lowTier);
// Swap without a cross-fade: the low tier above 1280.
bool oneAtATime(int decodeWidth, bool lowTier);

// One hero picture for the scene graph, as the hero provider answers it.
// The decoded image is let go as soon as its texture is made (the texture
// holds the pixels from then on); asked for the picture again (a new scene
// graph, a grab), it decodes the bundled file again.
class HeroTextureFactory final : public QQuickTextureFactory {
public:
    HeroTextureFactory(QString path, QSize decodeSize, QImage image);
    QSGTexture* createTexture(QQuickWindow* window) const override;
    QSize textureSize() const override { return _size; }
    int textureByteCount() const override;
    QImage image() const override;
    // True until the first texture is made.
    bool holdsImage() const;
    // The picture as the scene graph takes it: premultiplied unless opaque.
    static QImage prepared(QImage image);

private:
    QImage decode() const;

    const QString _path;
    const QSize _decodeSize;
    const QSize _size;
    mutable QMutex _lock;
    mutable QImage _image;
};
} // namespace HomeV2HeroArt

class HomeV2HeroArtRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeV2HeroArtRules)
    QML_SINGLETON
    Q_PROPERTY(int startIndex READ startIndex CONSTANT FINAL)
    Q_PROPERTY(bool lowTier READ lowTier CONSTANT FINAL)
public:
    static HomeV2HeroArtRules* create(QQmlEngine*, QJSEngine*);
    int startIndex() const;
    bool lowTier() const;
    Q_INVOKABLE QString asset(int index) const { return HomeV2HeroArt::sourceOf(index); }
    Q_INVOKABLE double align(int index) const { return HomeV2HeroArt::alignOf(index); }
    Q_INVOKABLE int decodeWidth(double px) const { return HomeV2HeroArt::decodeWidth(px, lowTier()); }
    Q_INVOKABLE int decodeWidthFor(double px) const { return HomeV2HeroArt::decodeWidthFor(px, lowTier()); }
    Q_INVOKABLE bool oneAtATime(int width) const { return HomeV2HeroArt::oneAtATime(width, lowTier()); }

private:
    explicit HomeV2HeroArtRules(QObject* parent = nullptr) : QObject(parent) {}
};

#pragma once

// How a native session's picture fills its area: the user's fit mode
// (auto, contain, cover, fill), what auto means for a screen and a picture,
// where a native surface goes, and the stored choice ("fast_fit_pref").

#include <QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class StorageService;

enum class FitMode { auto_, contain, cover, fill };
// The standard box fits a view scales its picture by.
enum class BoxFit { contain, cover, fill, fitWidth, fitHeight, none, scaleDown };

class FitPolicy {
public:
    static constexpr double kCoverSpread = 1.12;
    static FitMode parse(const QString& text);
    static QString name(FitMode mode);
    static FitMode next(FitMode mode);
    static BoxFit resolve(FitMode mode, const QSizeF& screen, const std::optional<QSizeF>& video);
    static BoxFit resolveAuto(const QSizeF& screen, const std::optional<QSizeF>& video);
    // The larger aspect ratio over the smaller, or none for a bad size.
    static std::optional<double> aspectSpread(const QSizeF& screen, const std::optional<QSizeF>& video);
};

namespace Media3SurfacePolicy {
// The picture goes into an embedded native surface view only on Android.
bool useSurfaceView();
}

// Where a surface showing `video` lies inside `area` under `fit`; with
// cover it reaches past the area (the view clips it).
QRectF surfaceRect(BoxFit fit, const QSizeF& area, const QSizeF& video);

// The remembered fit mode, process-wide, UI thread only. A save made while
// the first load still reads wins over the loaded value; store failures
// are swallowed.
class FitPrefs {
public:
    using Reader = std::function<QCoro::Task<std::optional<QString>>()>;

    static FitMode current() { return _current; }
    static bool loaded() { return _loaded; }
    static QCoro::Task<FitMode> ensureLoaded();
    static void save(FitMode mode);

    // Test seams: the store (the process-wide one when null), a reader in
    // place of the store's, and a return to the initial state.
    static void install(StorageService* storage) { _storage = storage; }
    static void setReader(Reader reader) { _reader = std::move(reader); }
    static void reset();

private:
    static StorageService& storage();
    static inline FitMode _current = FitMode::auto_;
    static inline bool _loaded = false;
    static inline int _saves = 0;
    static inline StorageService* _storage = nullptr;
    static inline Reader _reader;
};

/*
 * Maps the stored fit word to a mode, the mode to a box fit, and the box fit to a rectangle inside
 * the view. The FitPolicy functions and surfaceRect are pure, so the same sizes give the same
 * answer. FitPrefs holds its state in static members: ensureLoaded fills them from the reader or
 * the store, and save replaces them at once and then writes the store. Bad sizes and store errors
 * turn into defaults here rather than reaching the caller.
 */
#include "media3/media3_fit.h"

#include "services/storage_service.h"

#include <cmath>

namespace {
bool goodSize(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
}
} // namespace

// Matching is case-sensitive after trimming. Empty or unknown text gives auto, which is also how a
// preference that was never stored ends up as auto.
FitMode FitPolicy::parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("contain"))
        return FitMode::contain;
    if (t == QLatin1String("cover"))
        return FitMode::cover;
    if (t == QLatin1String("fill"))
        return FitMode::fill;
    return FitMode::auto_;
}

QString FitPolicy::name(FitMode mode)
{
    switch (mode) {
    case FitMode::auto_: return QStringLiteral("auto");
    case FitMode::contain: return QStringLiteral("contain");
    case FitMode::cover: return QStringLiteral("cover");
    case FitMode::fill: return QStringLiteral("fill");
    }
    return QStringLiteral("auto");
}

FitMode FitPolicy::next(FitMode mode)
{
    switch (mode) {
    case FitMode::auto_: return FitMode::contain;
    case FitMode::contain: return FitMode::cover;
    case FitMode::cover: return FitMode::fill;
    case FitMode::fill: return FitMode::auto_;
    }
    return FitMode::auto_;
}

std::optional<double> FitPolicy::aspectSpread(const QSizeF& screen, const std::optional<QSizeF>& video)
{
    // Both sizes must be finite and positive, since the divisions below would otherwise give
    // infinity or NaN.
    if (!video || !goodSize(screen) || !goodSize(*video))
        return std::nullopt;
    const double a = screen.width() / screen.height();
    const double b = video->width() / video->height();
    // Dividing the larger by the smaller keeps the result at 1 or more whichever side is wider. A
    // 1920x1080 screen with a 1920x1200 picture gives 1.778 / 1.6 = 1.11, within kCoverSpread, so
    // auto covers; a 1440x1080 picture gives 1.33, so auto contains.
    return a > b ? a / b : b / a;
}

BoxFit FitPolicy::resolveAuto(const QSizeF& screen, const std::optional<QSizeF>& video)
{
    const std::optional<double> spread = aspectSpread(screen, video);
    return spread && *spread <= kCoverSpread ? BoxFit::cover : BoxFit::contain;
}

BoxFit FitPolicy::resolve(FitMode mode, const QSizeF& screen, const std::optional<QSizeF>& video)
{
    switch (mode) {
    case FitMode::contain: return BoxFit::contain;
    case FitMode::cover: return BoxFit::cover;
    case FitMode::fill: return BoxFit::fill;
    case FitMode::auto_: break;
    }
    return resolveAuto(screen, video);
}

QRectF surfaceRect(BoxFit fit, const QSizeF& area, const QSizeF& video)
{
    // A non-finite side becomes 0, so the fallback rectangle always has finite numbers.
    auto finiteOr0 = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const QRectF base(0, 0, finiteOr0(area.width()), finiteOr0(area.height()));
    const double values[] = {area.width(), area.height(), video.width(), video.height()};
    for (double v : values)
        if (!std::isfinite(v))
            return base;
    if (area.width() <= 0 || area.height() <= 0 || video.width() <= 0 || video.height() <= 0 || fit == BoxFit::fill)
        return base;
    const double sx = area.width() / video.width();
    const double sy = area.height() / video.height();
    QSizeF placed;
    switch (fit) {
    case BoxFit::contain: placed = video * std::min(sx, sy); break;
    case BoxFit::cover: placed = video * std::max(sx, sy); break;
    case BoxFit::fitWidth: placed = video * sx; break;
    case BoxFit::fitHeight: placed = video * sy; break;
    case BoxFit::none: placed = video; break;
    case BoxFit::scaleDown: placed = video * std::min(1.0, std::min(sx, sy)); break;
    case BoxFit::fill: placed = area; break;
    }
    // Centres the picture, so an overflowing side gets a negative offset. Area 1000x500 with video
    // 400x300 under cover scales by 2.5 to 1000x750 and starts at y = -125.
    return QRectF((area.width() - placed.width()) / 2, (area.height() - placed.height()) / 2, placed.width(),
                  placed.height());
}

bool Media3SurfacePolicy::useSurfaceView()
{
#ifdef Q_OS_ANDROID
    return true;
#else
    return false;
#endif
}

StorageService& FitPrefs::storage() { return _storage ? *_storage : StorageService::instance(); }

QCoro::Task<FitMode> FitPrefs::ensureLoaded()
{
    if (_loaded) {
        const FitMode now = _current;
        co_return now;
    }
    // The read below may suspend; comparing this count afterwards shows whether a save ran in
    // between.
    const int savesBefore = _saves;
    FitMode read = FitMode::auto_;
    try {
        std::optional<QString> text;
        if (_reader)
            text = co_await _reader();
        else
            text = storage().getFastFitPref();
        read = FitPolicy::parse(text.value_or(QString()));
    } catch (...) {
        // A failed read counts as auto and is still marked loaded below, so later calls do not
        // read again.
        read = FitMode::auto_;
    }
    if (_saves == savesBefore && !_loaded) {
        _current = read;
        _loaded = true;
    }
    const FitMode answer = _current;
    co_return answer;
}

void FitPrefs::save(FitMode mode)
{
    // Memory is updated before the store, so the choice holds for this run even when the write
    // throws.
    _current = mode;
    _loaded = true;
    ++_saves;
    try {
        storage().setFastFitPref(FitPolicy::name(mode));
    } catch (...) {
    }
}

void FitPrefs::reset()
{
    // The installed store is kept; the reader is dropped.
    _current = FitMode::auto_;
    _loaded = false;
    _saves = 0;
    _reader = nullptr;
}

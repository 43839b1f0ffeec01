#pragma once

// The image caches of logos and posters: which cache an item goes through,
// how poster URLs of the public movie-poster image service are asked at the
// device's size, the poster size class of the device, and the poster
// downloads with their queue, limits and fallback to the catalogue's URL.

#include "services/download_cache.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Clock;
class HttpClient;
enum class DeviceTier;

// ---------------------------------------------------------------- sizes

// Poster size classes; the order matters (sizes are chosen by position).
enum class PosterSizing { weak, low, mid, high };

class PosterTier {
public:
    // From the device tier, the total memory (MB, 0 unknown) and the first
    // view's physical width (0 when there is none).
    static PosterSizing sizingFor(DeviceTier tier, int totalMemMb, int viewPhysicalWidth);
    // Recomputed on every call from `DevicePerformance` and the first window.
    static PosterSizing sizing();
    // Replaces how the first view's physical width is read (tests); an
    // empty function restores the window lookup.
    static void setViewWidthProvider(std::function<int()> provider);
};

// The header that carries the catalogue URL of a rewritten poster URL to the
// poster downloads; it never leaves the process.
inline constexpr const char* kPosterOriginalHeader = "x-olvo-poster-original";

// The allowed request widths: 92, 154, 185, 300, 342, 500, 780, 1280.
bool isAllowedPosterWidth(int width);
// The request width ("w342") for a picture drawn `pixels` wide: the smallest
// allowed width that covers it, else the largest.
QString posterWidthForPixels(double pixels);
// The URL asked at `wantedSize` ("w342") when it is a poster URL of the
// image host (`BuildSettings.posterImageHost`) whose size is more than 15 %
// larger, or "original"; portrait crops close to the poster shape lose their
// crop token (with `allowCropTokens`), other crops stay. Every other URL or
// size comes back unchanged.
QString posterUrlForWidth(const QString& url, const QString& wantedSize, bool allowCropTokens = true);
// The same with the image host given.
QString posterUrlForWidthOnHost(const QString& url, const QString& wantedSize, bool allowCropTokens, const QString& host);
// With the tiered width of the current `PosterTier.sizing`.
QString tieredPosterUrl(const QString& url);
// With the thumbnail width of the device tier (w92 low, w154 otherwise).
QString thumbPosterUrl(const QString& url);
// With the episode still width (w185 low, w300 otherwise), crops kept.
QString stillImageUrl(const QString& url);
// With the hero width (w780 low, w1280 otherwise), crops kept.
QString heroImageUrl(const QString& url);
int heroMemWidth();
// {"x-olvo-poster-original": catalogue URL} when the trimmed catalogue URL is
// not empty and differs from the trimmed rewritten URL; else none.
std::optional<QVariantMap> posterHeadersFor(const QString& rewrittenUrl, const QString& catalogueUrl);

// The tiered request width ("w185", "w342", "w500") of a size class.
QString tieredPosterWidth(PosterSizing sizing);
QString thumbPosterWidth(DeviceTier tier);

// ---------------------------------------------------------------- caches

enum class ImageCacheKind { logo, moviePoster, seriesPoster };

// "series" gives the series posters, "movie" the movie posters, every other
// type (live, radio, catch-up, none) the logos.
ImageCacheKind cacheForChannelType(const QString& type);
QString cacheKeyOf(ImageCacheKind kind); // "olvoLogoCache", "olvoMoviePosters", "olvoSeriesPosters"

// Where the caches keep their record and files. The files lie in the user's
// private cache folder (not the shared temporary folder).
struct ImageCacheDirs {
    QString infoDir;      // the application-support folder
    QString filesBaseDir; // parent of the "<key>" folders
    static ImageCacheDirs platform();
};

// The process-wide caches, created on first use (the device tier is read
// then). Tests install folders before first use or replace a cache.
class ImageCaches {
public:
    static DownloadCache& of(ImageCacheKind kind);
    static void setDirs(const ImageCacheDirs& dirs);
    static ImageCacheDirs dirs();
    // Replaces the instance of one kind (tests; the caller keeps ownership);
    // nullptr goes back to the process instance.
    static void install(ImageCacheKind kind, DownloadCache* cache);
    // Object limits and stale periods.
    static DownloadCacheConfig configFor(ImageCacheKind kind, DeviceTier tier, const ImageCacheDirs& dirs);
};

class MoviePosterCacheManager {
public:
    static DownloadCache& instance() { return ImageCaches::of(ImageCacheKind::moviePoster); }
};
class SeriesPosterCacheManager {
public:
    static DownloadCache& instance() { return ImageCaches::of(ImageCacheKind::seriesPoster); }
};

// ---------------------------------------------------------------- fetching

// A failed poster download.
class PosterFetchError : public std::runtime_error {
public:
    enum class Kind { state, timeout, format, transport };
    PosterFetchError(Kind kind, const std::string& what) : std::runtime_error(what), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// The bounds of poster downloads; injectable so tests run in milliseconds.
struct PosterFetchLimits {
    int headerTimeoutMs = 15000;
    int bodyStallMs = 20000;
    qint64 capBytes = 8388608; // 8 MiB
    int waitingLimit = 150;
    qint64 strikeWindowMs = 30LL * 60 * 1000;
    qint64 minImageValidityMs = 30LL * 24 * 3600 * 1000;
};

// One queue for all poster downloads: a bounded number run, the newest
// request starts first, and above the waiting limit the oldest is dropped.
class PosterFetchGate {
public:
    using Job = std::function<QCoro::Task<FileServiceResponse>()>;

    explicit PosterFetchGate(int runningLimit, int waitingLimit = 150);
    // 6 on the low device tier, 10 otherwise (read once at creation).
    static PosterFetchGate& shared();

    QCoro::Task<FileServiceResponse> run(Job job);

    int running() const { return _running; }
    int waiting() const { return int(_waiting.size()); }
    int runningLimit() const { return _runningLimit; }
    // Most jobs running at once so far (benchmarks).
    int peakRunning() const { return _peak; }

private:
    struct Pending;
    void pump();
    static QCoro::Task<void> drive(PosterFetchGate* gate, std::shared_ptr<Pending> entry);

    int _runningLimit;
    int _waitingLimit;
    int _running = 0;
    int _peak = 0;
    QList<std::shared_ptr<Pending>> _waiting;
};

// Stops rewriting for URL patterns that the image service rejects: after
// three rejections (400, 403, 415) whose catalogue URL worked, each within
// 30 minutes of the last, the pattern is blocked until 30 minutes pass
// without a new strike. Memory only, at most 64 patterns.
class PosterRewriteGuard {
public:
    // "<lower-case host>|<path part>"; "?" for a URL that does not parse.
    static QString patternOf(const QString& url);
    static bool blocked(const QString& url);
    static void strike(const QString& url, int status);
    static void ok(const QString& url);
    static void reset();
    static int patternCount();
    static void setWindowMs(qint64 ms);
};

// True unless the bytes are empty, the extension names a text format, or the
// first printable byte opens markup or JSON.
bool looksLikeImage(const QByteArray& bytes, const QString& fileExtension);

// The poster caches' downloads: through the shared gate, with hard limits on
// headers, stalls and size, and the fallback from a rewritten URL to the
// catalogue URL carried in "x-olvo-poster-original" (which is never sent).
class ThrottledPosterFileService : public FileService {
public:
    explicit ThrottledPosterFileService(HttpClient* http = nullptr, PosterFetchGate* gate = nullptr,
                                        PosterFetchLimits limits = {});
    QCoro::Task<FileServiceResponse> get(QString url, QVariantMap headers) override;

    // The process-wide set of URLs whose poster went over the cap.
    static bool isCapped(const QString& url);
    static void resetCapped();

private:
    QCoro::Task<FileServiceResponse> fetchWithFallback(QString url, std::optional<QString> catalogue, QVariantMap headers);
    QCoro::Task<FileServiceResponse> fetchOne(QString url, QVariantMap headers);

    HttpClient* _http;
    PosterFetchGate* _gate;
    PosterFetchLimits _limits;
};

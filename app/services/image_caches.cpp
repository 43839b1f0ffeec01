/*
 * Turns catalogue image URLs into ones sized for the device, hands out one download cache for each
 * image kind, and downloads posters through a bounded queue. A poster URL is rewritten by the URL
 * functions, posterHeadersFor() packs the catalogue URL beside it, and ThrottledPosterFileService
 * takes that header out again to use as its fallback. Each poster request passes PosterFetchGate
 * as one job, which covers both the rewritten try and the fallback. PosterRewriteGuard collects
 * rejections of rewritten URLs and makes later requests of the same pattern go straight to the
 * catalogue URL. Cache slots, strikes and over-sized URLs are process-wide state.
 */
#include "services/image_caches.h"

#include "core/build_settings.h"
#include "services/app_paths.h"
#include "services/device_performance.h"
#include "services/http_client.h"
#include "utils/clock.h"
#include "core/shared_flight.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <QCoroSignal>

#include <array>

// ---------------------------------------------------------------- tier

namespace {
// Returned by reference, because setViewWidthProvider() assigns through it.
std::function<int()>& viewWidthProvider()
{
    static std::function<int()> provider;
    return provider;
}

// Physical pixels: a window 960 wide at a pixel ratio of 2 gives 1920. A result of 0 means
// unknown, and sizingFor() then leaves the width out of its decision.
int firstViewPhysicalWidth()
{
    if (viewWidthProvider())
        return viewWidthProvider()();
    // The window list needs a GUI application; with none, or only a core one, the width stays
    // unknown.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty() || !windows.first())
        return 0;
    const QWindow* w = windows.first();
    return int(w->width() * w->devicePixelRatio());
}
} // namespace

// High and mid tiers map directly. A low tier is split further: 1536 MB or less is weak whatever
// the view, 2048 MB with a 1280 pixel view is weak too, and 2048 MB with a 1920 pixel view is low.
// Unknown values (0) never make a device weak.
PosterSizing PosterTier::sizingFor(DeviceTier tier, int totalMemMb, int viewPhysicalWidth)
{
    switch (tier) {
    case DeviceTier::high: return PosterSizing::high;
    case DeviceTier::mid: return PosterSizing::mid;
    default: break;
    }
    if (totalMemMb >= 1 && totalMemMb <= 1536)
        return PosterSizing::weak;
    if (viewPhysicalWidth > 0 && viewPhysicalWidth < 1700)
        return PosterSizing::weak;
    return PosterSizing::low;
}

PosterSizing PosterTier::sizing()
{
    DevicePerformance& perf = DevicePerformance::instance();
    const DeviceTier tier = perf.tier();
    // Memory and view width only matter on the low tier, so the lookups are skipped for the
    // others.
    if (tier != DeviceTier::low)
        return sizingFor(tier, 0, 0);
    return sizingFor(tier, perf.totalMemMb(), firstViewPhysicalWidth());
}

void PosterTier::setViewWidthProvider(std::function<int()> provider) { viewWidthProvider() = std::move(provider); }

// ---------------------------------------------------------------- URLs

namespace {

// Must stay in ascending order: posterWidthForPixels() takes the first entry that is large enough
// and treats the last as the largest.
constexpr std::array<int, 8> kAllowedWidths = {92, 154, 185, 300, 342, 500, 780, 1280};

// ASCII digits only, since readNumber() computes values by subtracting '0'; QChar's own test also
// accepts digits of other scripts.
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool isLowerOrDigit(QChar c) { return isDigit(c) || (c.unicode() >= 'a' && c.unicode() <= 'z'); }

// Reads 2 to 4 digits at `pos` that are not followed by a further digit.
bool readNumber(const QString& s, qsizetype& pos, int minDigits, int maxDigits, int& value)
{
    qsizetype end = pos;
    while (end < s.size() && isDigit(s.at(end)) && end - pos < maxDigits)
        ++end;
    const qsizetype n = end - pos;
    // A longer run of digits fails instead of being cut: with a maximum of 4, "12345" is no
    // number, not 1234. On failure `pos` and `value` keep what they had.
    if (n < minDigits || (end < s.size() && isDigit(s.at(end))))
        return false;
    value = 0;
    for (qsizetype i = pos; i < end; ++i)
        value = value * 10 + (s.at(i).unicode() - '0');
    pos = end;
    return true;
}

// The wanted width of "w" and 2 to 4 digits when it is allowed; else 0.
int wantedWidthOf(const QString& wanted)
{
    if (wanted.size() < 3 || wanted.size() > 5 || wanted.at(0) != QLatin1Char('w'))
        return 0;
    qsizetype pos = 1;
    int w = 0;
    // The number must reach the end of the text, so "w34a" is refused although 34 reads well.
    if (!readNumber(wanted, pos, 2, 4, w) || pos != wanted.size())
        return 0;
    return isAllowedPosterWidth(w) ? w : 0;
}

} // namespace

bool isAllowedPosterWidth(int width)
{
    return std::find(kAllowedWidths.begin(), kAllowedWidths.end(), width) != kAllowedWidths.end();
}

// 200 pixels give "w300", 1500 give "w1280", and zero or less gives "w92".
QString posterWidthForPixels(double pixels)
{
    for (int w : kAllowedWidths)
        if (w >= pixels)
            return QStringLiteral("w%1").arg(w);
    return QStringLiteral("w%1").arg(kAllowedWidths.back());
}

// Walks the trimmed URL with `pos`, and any part that does not match returns `url` exactly as it
// came in. For a path /t/p/w780/a.jpg asked at "w342", `prefixEnd` stops after "/t/p/" and `pos`
// at the slash after w780, so the joined result has /t/p/w342/a.jpg.
QString posterUrlForWidthOnHost(const QString& url, const QString& wantedSize, bool allowCropTokens, const QString& host)
{
    const int wanted = wantedWidthOf(wantedSize);
    if (wanted == 0 || host.isEmpty())
        return url;
    const QString t = url.trimmed();
    qsizetype pos = 0;
    if (!t.startsWith(QLatin1String("http")))
        return url;
    pos = 4;
    if (pos < t.size() && t.at(pos) == QLatin1Char('s'))
        ++pos;
    if (QStringView(t).mid(pos, 3) != QLatin1String("://"))
        return url;
    pos += 3;
    // Case-sensitive, and only a prefix test. The checks below demand a port or "/t/p/" right
    // after it, which rules out longer host names that merely begin the same.
    if (QStringView(t).mid(pos, host.size()) != host)
        return url;
    pos += host.size();
    // The port is only stepped over; it stays in the result as part of the copied prefix.
    if (pos < t.size() && t.at(pos) == QLatin1Char(':')) {
        ++pos;
        int port = 0;
        if (!readNumber(t, pos, 1, 5, port))
            return url;
    }
    if (QStringView(t).mid(pos, 5) != QLatin1String("/t/p/"))
        return url;
    pos += 5;
    const qsizetype prefixEnd = pos;

    bool original = false;
    int current = 0;
    bool crop = false;
    int cropHeight = 0;
    if (QStringView(t).mid(pos, 9) == QLatin1String("original/")) {
        original = true;
        // Moves 8 of the 9 matched characters, so `pos` rests on the slash just as it does after a
        // numbered size.
        pos += 8;
    } else {
        if (pos >= t.size() || t.at(pos) != QLatin1Char('w'))
            return url;
        ++pos;
        if (!readNumber(t, pos, 2, 4, current))
            return url;
        if (QStringView(t).mid(pos, 6) == QLatin1String("_and_h")) {
            pos += 6;
            if (!readNumber(t, pos, 2, 4, cropHeight))
                return url;
            // The crop height must be followed by at least one group of lower-case letters or
            // digits, as in "w600_and_h900_bestv2". An empty group or none at all leaves the URL
            // alone.
            int groups = 0;
            while (pos < t.size() && t.at(pos) == QLatin1Char('_')) {
                const qsizetype start = ++pos;
                while (pos < t.size() && isLowerOrDigit(t.at(pos)))
                    ++pos;
                if (pos == start)
                    return url;
                ++groups;
            }
            if (groups == 0)
                return url;
            crop = true;
        }
        if (pos >= t.size() || t.at(pos) != QLatin1Char('/'))
            return url;
    }

    if (!original) {
        // Integer form of the 15 % margin. For a wanted 342 the bound is 39330, so w393 (39300)
        // stays and w394 (39400) is rewritten. Smaller pictures therefore are never asked for
        // larger, and a width of zero returns here, before the division below.
        if (qint64(current) * 100 <= qint64(wanted) * 115)
            return url;
        if (crop) {
            if (!allowCropTokens)
                return url;
            // Posters are about 1.5 times as high as wide: 600 by 900 gives 1.5 and loses its
            // crop, a square 600 by 600 gives 1.0 and keeps its URL.
            const double ratio = double(cropHeight) / double(current);
            if (ratio < 1.4 || ratio > 1.6)
                return url;
        }
    }
    QString out;
    out.reserve(t.size());
    out.append(QStringView(t).left(prefixEnd));
    out.append(QLatin1Char('w'));
    out.append(QString::number(wanted));
    // Leaves out the old size and its crop token, and keeps the slash, the file name and whatever
    // follows.
    out.append(QStringView(t).mid(pos));
    return out;
}

QString posterUrlForWidth(const QString& url, const QString& wantedSize, bool allowCropTokens)
{
    return posterUrlForWidthOnHost(url, wantedSize, allowCropTokens, BuildSettings::instance().posterImageHost);
}

QString tieredPosterWidth(PosterSizing sizing)
{
    switch (sizing) {
    case PosterSizing::weak: return QStringLiteral("w185");
    case PosterSizing::low: return QStringLiteral("w342");
    default: return QStringLiteral("w500");
    }
}

QString thumbPosterWidth(DeviceTier tier) { return tier == DeviceTier::low ? QStringLiteral("w92") : QStringLiteral("w154"); }

QString tieredPosterUrl(const QString& url) { return posterUrlForWidth(url, tieredPosterWidth(PosterTier::sizing()), true); }

QString thumbPosterUrl(const QString& url) { return posterUrlForWidth(url, thumbPosterWidth(DevicePerformance::instance().tier()), true); }

// Without crop tokens allowed, a cropped URL comes back unchanged even when it is far too large.
QString stillImageUrl(const QString& url)
{
    const bool low = DevicePerformance::instance().tier() == DeviceTier::low;
    return posterUrlForWidth(url, low ? QStringLiteral("w185") : QStringLiteral("w300"), false);
}

QString heroImageUrl(const QString& url)
{
    const bool low = DevicePerformance::instance().tier() == DeviceTier::low;
    return posterUrlForWidth(url, low ? QStringLiteral("w780") : QStringLiteral("w1280"), false);
}

// The same numbers as the widths heroImageUrl() asks for; change them together.
int heroMemWidth() { return DevicePerformance::instance().tier() == DeviceTier::low ? 780 : 1280; }

std::optional<QVariantMap> posterHeadersFor(const QString& rewrittenUrl, const QString& catalogueUrl)
{
    const QString source = catalogueUrl.trimmed();
    // No header when the URL was not really rewritten: a fallback to the same address would only
    // repeat the request.
    if (source.isEmpty() || source == rewrittenUrl.trimmed())
        return std::nullopt;
    return QVariantMap{{QString::fromLatin1(kPosterOriginalHeader), source}};
}

// ---------------------------------------------------------------- caches

ImageCacheKind cacheForChannelType(const QString& type)
{
    // Compares the whole text without regard to case, so "Series" matches but "tv series" falls
    // through to the logos.
    if (type.compare(QLatin1String("series"), Qt::CaseInsensitive) == 0)
        return ImageCacheKind::seriesPoster;
    if (type.compare(QLatin1String("movie"), Qt::CaseInsensitive) == 0)
        return ImageCacheKind::moviePoster;
    return ImageCacheKind::logo;
}

QString cacheKeyOf(ImageCacheKind kind)
{
    switch (kind) {
    case ImageCacheKind::moviePoster: return QStringLiteral("olvoMoviePosters");
    case ImageCacheKind::seriesPoster: return QStringLiteral("olvoSeriesPosters");
    default: return QStringLiteral("olvoLogoCache");
    }
}

namespace {
// Both arrays are indexed by the numeric value of ImageCacheKind, so their size must grow with
// that enum. `own` holds the instances made by of(), `installed` the borrowed replacements, which
// take precedence.
struct CacheSlots {
    QMutex mutex;
    std::optional<ImageCacheDirs> dirs;
    std::array<DownloadCache*, 3> own{};
    std::array<DownloadCache*, 3> installed{};
};
CacheSlots& cacheSlots()
{
    static CacheSlots s;
    return s;
}
} // namespace

ImageCacheDirs ImageCacheDirs::platform()
{
    ImageCacheDirs d;
    d.infoDir = AppPaths::instance().applicationSupportDir();
    d.filesBaseDir = AppPaths::instance().cacheDir();
    return d;
}

void ImageCaches::setDirs(const ImageCacheDirs& dirs)
{
    QMutexLocker lock(&cacheSlots().mutex);
    cacheSlots().dirs = dirs;
}

ImageCacheDirs ImageCaches::dirs()
{
    QMutexLocker lock(&cacheSlots().mutex);
    // The platform folders are filled in once, on the first request without a preceding setDirs(),
    // and then kept.
    if (!cacheSlots().dirs)
        cacheSlots().dirs = ImageCacheDirs::platform();
    return *cacheSlots().dirs;
}

void ImageCaches::install(ImageCacheKind kind, DownloadCache* cache)
{
    QMutexLocker lock(&cacheSlots().mutex);
    cacheSlots().installed[size_t(kind)] = cache;
}

DownloadCacheConfig ImageCaches::configFor(ImageCacheKind kind, DeviceTier tier, const ImageCacheDirs& dirs)
{
    // 64-bit on purpose: 45 days are 3,888,000,000 ms, more than a 32-bit int holds.
    constexpr qint64 day = 24LL * 3600 * 1000;
    const bool low = tier == DeviceTier::low;
    switch (kind) {
    case ImageCacheKind::moviePoster:
        return {cacheKeyOf(kind), 45 * day, low ? 3000 : 6000, dirs.infoDir, dirs.filesBaseDir};
    case ImageCacheKind::seriesPoster:
        return {cacheKeyOf(kind), 45 * day, low ? 2000 : 4000, dirs.infoDir, dirs.filesBaseDir};
    default:
        return {cacheKeyOf(kind), 30 * day, 20000, dirs.infoDir, dirs.filesBaseDir};
    }
}

DownloadCache& ImageCaches::of(ImageCacheKind kind)
{
    const size_t i = size_t(kind);
    {
        QMutexLocker lock(&cacheSlots().mutex);
        if (DownloadCache* c = cacheSlots().installed[i])
            return *c;
        if (DownloadCache* c = cacheSlots().own[i])
            return *c;
    }
    // The lock above has to be released by now, because dirs() takes the same non-recursive mutex.
    // The tier and folders read here are fixed in the new cache's configuration, so a later
    // setDirs() does not change it.
    const ImageCacheDirs d = dirs();
    const DownloadCacheConfig config = configFor(kind, DevicePerformance::instance().tier(), d);
    std::shared_ptr<FileService> service;
    // Logos download outside the poster gate, so they neither take its slots nor get dropped by
    // its overflow.
    if (kind == ImageCacheKind::logo)
        service = std::make_shared<HttpFileService>(nullptr, 10);
    else
        service = std::make_shared<ThrottledPosterFileService>();
    // Kept for the life of the process, since callers hold plain references to it.
    auto* cache = new DownloadCache(config, std::move(service));
    QMutexLocker lock(&cacheSlots().mutex);
    cacheSlots().own[i] = cache;
    return *cache;
}

// ---------------------------------------------------------------- gate

struct PosterFetchGate::Pending {
    Job job;
    FlightSignal signal;
    // Needed beside the signal, which is not remembered: a job that ends before run() starts
    // waiting would otherwise leave it waiting forever.
    bool done = false;
    // Once `done` is set, either this or `error` is filled.
    std::optional<FileServiceResponse> value;
    std::exception_ptr error;
};

// At least one job may run; with a limit of 0 pump() would start nothing and callers would never
// wake.
PosterFetchGate::PosterFetchGate(int runningLimit, int waitingLimit) : _runningLimit(qMax(1, runningLimit)), _waitingLimit(waitingLimit) {}

PosterFetchGate& PosterFetchGate::shared()
{
    static PosterFetchGate* gate = new PosterFetchGate(DevicePerformance::instance().tier() == DeviceTier::low ? 6 : 10, 150);
    return *gate;
}

// Queues the job, lets pump() start what fits, and resumes with the result or rethrows the job's
// exception in the caller.
QCoro::Task<FileServiceResponse> PosterFetchGate::run(Job job)
{
    auto entry = std::make_shared<Pending>();
    entry->job = std::move(job);
    _waiting.append(entry);
    // Checked after the append: with a limit of 150, the 151st waiting entry pushes out the one at
    // the front. Its caller gets an error of kind `state`, and its job never starts.
    if (_waiting.size() > _waitingLimit) {
        std::shared_ptr<Pending> oldest = _waiting.takeFirst();
        oldest->error = std::make_exception_ptr(
            PosterFetchError(PosterFetchError::Kind::state, "poster fetch dropped: request queue overflow"));
        oldest->done = true;
        emit oldest->signal.done();
    }
    pump();
    // pump() may already have run the job to its end, and then the signal has been emitted and
    // must not be awaited.
    if (!entry->done)
        co_await qCoro(&entry->signal, &FlightSignal::done);
    if (entry->error)
        std::rethrow_exception(entry->error);
    auto copy = *entry->value;
    co_return copy;
}

void PosterFetchGate::pump()
{
    while (_running < _runningLimit && !_waiting.isEmpty()) {
        // Taken from the back, while overflow drops from the front: with A, B and C waiting and
        // one free slot, C starts.
        std::shared_ptr<Pending> next = _waiting.takeLast();
        // Counted before drive() starts, because a job that finishes at once lowers the count and
        // calls pump() again from inside this loop.
        ++_running;
        _peak = qMax(_peak, _running);
        QCoro::connect(drive(this, next), QCoreApplication::instance(), [] {});
    }
}

// Static with its own parameters, so the coroutine keeps `entry`, and with it the job and its
// captures, alive until the end. The gate is a bare pointer and must outlive its running jobs.
QCoro::Task<void> PosterFetchGate::drive(PosterFetchGate* gate, std::shared_ptr<Pending> entry)
{
    try {
        auto task = entry->job();
        entry->value = co_await task;
    } catch (...) {
        // Catches everything, so that a failing job still gives its slot back below; run()
        // rethrows the stored exception.
        entry->error = std::current_exception();
    }
    // The slot is freed and `done` set before the signal, so whoever it wakes finds finished state
    // and a free slot. The final pump() fills the slot from the queue.
    --gate->_running;
    entry->done = true;
    emit entry->signal.done();
    gate->pump();
}

// ---------------------------------------------------------------- guard

namespace {
struct Strikes {
    int count = 0;
    qint64 lastMs = 0;
};
struct GuardState {
    QHash<QString, Strikes> map;
    qint64 windowMs = 30LL * 60 * 1000;
};
GuardState& guard()
{
    static GuardState g;
    return g;
}
// The same statuses make fetchWithFallback() try the catalogue URL, so the two lists belong
// together.
bool countsAsStrike(int status) { return status == 400 || status == 403 || status == 415; }
} // namespace

// The path /t/p/w342/a.jpg on host h gives "h|/t/p/w342/", so strikes count for a whole size on a
// host and not for one picture. Other paths are cut after their last slash: /a/b/c.png gives
// "/a/b/".
QString PosterRewriteGuard::patternOf(const QString& url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid())
        return QStringLiteral("?");
    const QString path = u.path();
    QString part;
    if (path.startsWith(QLatin1String("/t/p/"))) {
        // Position 5 is the first character after "/t/p/"; a slash right there means an empty
        // size, which falls to the general rule.
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 5);
        if (slash > 5)
            part = path.left(slash + 1);
    }
    if (part.isEmpty()) {
        const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
        part = last >= 0 ? path.left(last + 1) : QString();
    }
    return u.host().toLower() + QLatin1Char('|') + part;
}

bool PosterRewriteGuard::blocked(const QString& url)
{
    GuardState& g = guard();
    const QString p = patternOf(url);
    const auto it = g.map.find(p);
    if (it == g.map.end())
        return false;
    // Every strike renews the window. Strikes at minutes 0, 20 and 40 block the pattern through
    // minute 70. While it is blocked the rewritten URL is not asked, so no new strikes arrive and
    // the block runs out.
    if (Clock::instance().nowMs() - it->lastMs > g.windowMs) {
        g.map.erase(it);
        return false;
    }
    return it->count >= 3;
}

void PosterRewriteGuard::strike(const QString& url, int status)
{
    if (!countsAsStrike(status))
        return;
    GuardState& g = guard();
    const QString p = patternOf(url);
    const qint64 now = Clock::instance().nowMs();
    auto it = g.map.find(p);
    // A first strike, or one after the window has passed, starts again at 1.
    if (it == g.map.end() || now - it->lastMs > g.windowMs) {
        // A new entry arriving at 64 patterns empties the whole map, active blocks included, which
        // bounds the memory without tracking age.
        if (g.map.size() > 63)
            g.map.clear();
        g.map.insert(p, Strikes{1, now});
        return;
    }
    it->count += 1;
    it->lastMs = now;
}

// One success forgets all strikes of the pattern, so a block needs three with no success of the
// rewritten form in between.
void PosterRewriteGuard::ok(const QString& url) { guard().map.remove(patternOf(url)); }
void PosterRewriteGuard::reset() { guard().map.clear(); }
int PosterRewriteGuard::patternCount() { return int(guard().map.size()); }
void PosterRewriteGuard::setWindowMs(qint64 ms) { guard().windowMs = ms; }

// ---------------------------------------------------------------- service

bool looksLikeImage(const QByteArray& bytes, const QString& fileExtension)
{
    if (bytes.isEmpty())
        return false;
    static const QSet<QString> textExtensions = {QStringLiteral(".html"), QStringLiteral(".htm"), QStringLiteral(".xhtml"),
                                                 QStringLiteral(".txt"),  QStringLiteral(".json"), QStringLiteral(".xml")};
    if (textExtensions.contains(fileExtension.toLower()))
        return false;
    const qsizetype head = qMin<qsizetype>(16, bytes.size());
    qsizetype first = -1;
    for (qsizetype i = 0; i < head; ++i) {
        // Skips blanks and control bytes. The cast matters where char is signed: the 0x89 that
        // opens a PNG would be negative and be skipped.
        if (quint8(bytes.at(i)) > 0x20) {
            first = i;
            break;
        }
    }
    // Nothing but blanks in the first 16 bytes: a body that ends there is no image, a longer one
    // is judged by its 17th byte.
    if (first < 0) {
        if (bytes.size() <= 16)
            return false;
        first = 16;
    }
    const char c = bytes.at(first);
    return c != '<' && c != '{' && c != '[';
}

namespace {
// URLs that went over the size limit; fetchOne() refuses them before any further download.
QSet<QString>& cappedUrls()
{
    static QSet<QString> s;
    return s;
}
} // namespace

bool ThrottledPosterFileService::isCapped(const QString& url) { return cappedUrls().contains(url); }
void ThrottledPosterFileService::resetCapped() { cappedUrls().clear(); }

// Null pointers are stored as they are and replaced by the process-wide client and gate on each
// request.
ThrottledPosterFileService::ThrottledPosterFileService(HttpClient* http, PosterFetchGate* gate, PosterFetchLimits limits)
    : _http(http), _gate(gate), _limits(limits)
{
}

QCoro::Task<FileServiceResponse> ThrottledPosterFileService::get(QString url, QVariantMap headers)
{
    std::optional<QString> catalogue;
    const QString headerName = QString::fromLatin1(kPosterOriginalHeader);
    // Removes the header in any letter case, so it is not among those sent. A value that is blank
    // or equal to `url` leaves no fallback.
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(headerName, Qt::CaseInsensitive) == 0) {
            const QString value = it.value().toString().trimmed();
            if (!value.isEmpty() && value != url)
                catalogue = value;
            it = headers.erase(it);
        } else {
            ++it;
        }
    }
    PosterFetchGate& gate = _gate ? *_gate : PosterFetchGate::shared();
    // Both tries run inside one job. Sending the fallback through the gate again could make it
    // wait for a slot while holding one.
    auto task = gate.run([this, url, catalogue, headers]() { return fetchWithFallback(url, catalogue, headers); });
    co_return co_await task;
}

// Only the statuses 400, 403 and 415 lead to a second try. Exceptions from the first try, such as
// a timeout or the size limit, go straight to the caller, and a 404 is returned without a strike
// or a reset.
QCoro::Task<FileServiceResponse> ThrottledPosterFileService::fetchWithFallback(QString url, std::optional<QString> catalogue,
                                                                               QVariantMap headers)
{
    if (!catalogue) {
        co_return co_await fetchOne(url, headers);
    }
    if (PosterRewriteGuard::blocked(url)) {
        co_return co_await fetchOne(*catalogue, headers);
    }
    auto firstTask = fetchOne(url, headers);
    FileServiceResponse first = co_await firstTask;
    if (first.status == 400 || first.status == 403 || first.status == 415) {
        auto secondTask = fetchOne(*catalogue, headers);
        FileServiceResponse second = co_await secondTask;
        // Counts only when the catalogue URL worked. A 403 followed by 200 blames the rewritten
        // form; a 403 followed by 404 says nothing about it.
        if (second.status < 400)
            PosterRewriteGuard::strike(url, first.status);
        co_return second;
    }
    if (first.status < 400)
        PosterRewriteGuard::ok(url);
    co_return first;
}

QCoro::Task<FileServiceResponse> ThrottledPosterFileService::fetchOne(QString url, QVariantMap headers)
{
    if (cappedUrls().contains(url))
        throw PosterFetchError(PosterFetchError::Kind::format, "poster exceeds 8MB cap");
    if (!isNetworkUrl(url))
        throw PosterFetchError(PosterFetchError::Kind::transport, "not a network address");
    HttpOptions options;
    options.connectTimeoutMs = _limits.headerTimeoutMs;
    options.receiveTimeoutMs = _limits.bodyStallMs;
    options.maxBodyBytes = _limits.capBytes;
    // Of an error reply only the status is passed on, so its body is not needed.
    options.skipErrorBodies = true;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        options.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    HttpClient& http = _http ? *_http : HttpClient::instance();
    auto task = http.get(QUrl(url), options);
    const HttpResponse r = co_await task;
    if (r.capped) {
        cappedUrls().insert(url);
        throw PosterFetchError(PosterFetchError::Kind::format, "poster exceeds 8MB cap");
    }
    // A status means that the headers had arrived, so the body stalled; without one the headers
    // never came.
    if (r.timedOut)
        throw PosterFetchError(PosterFetchError::Kind::timeout, r.status > 0 ? "poster body timeout" : "poster header timeout");
    // Error statuses are returned, not thrown, because fetchWithFallback() decides by them. This
    // has to precede the check below, since Qt also reports such replies as network errors.
    if (r.status >= 400) {
        FileServiceResponse out;
        out.status = r.status;
        co_return out;
    }
    if (r.error != QNetworkReply::NoError || r.status <= 0)
        throw PosterFetchError(PosterFetchError::Kind::transport, r.errorText.toStdString());
    FileServiceResponse out;
    out.status = r.status;
    out.body = r.body;
    out.eTag = QString::fromLatin1(r.header("etag"));
    out.fileExtension = fileExtensionFor(r.header("content-type"), url);
    const qint64 now = Clock::instance().nowMs();
    out.validTillMs = validTillFromHeaders(r.headers, now);
    // Raises short server periods for real pictures: one day becomes 30, while 60 days stay. A
    // text page delivered with status 200 keeps only what its headers grant, so it is not held for
    // a month in place of the poster.
    if (looksLikeImage(out.body, out.fileExtension))
        out.validTillMs = qMax(out.validTillMs, now + _limits.minImageValidityMs);
    co_return out;
}

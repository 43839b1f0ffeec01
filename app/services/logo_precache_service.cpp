/*
 * Builds a list of logo URLs from a catalogue and lets several coroutine workers share it through
 * one cursor, each fetching a logo and then decoding it. A run carries the generation it was
 * started with, and its workers stop once the service's counter has moved on. Time limits and
 * swallowed errors keep one bad logo from holding up the rest.
 */
#include "services/logo_precache_service.h"

#include "services/cached_image_provider.h"
#include "services/device_performance.h"
#include "services/logo_cache_manager.h"
#include "services/image_cache_sizes.h"
#include "utils/async_result.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

namespace {

// Waits for `task` at most `ms`; the task itself runs on when the wait ends.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(QCoro::Task<T> task, int ms)
{
    // Shared with the inner coroutine, so a task that ends after the time limit still has a place
    // to put its result.
    auto result = std::make_shared<AsyncResult<T>>();
    // Task and result are parameters, which live in the coroutine's frame; captures would be gone
    // with the temporary lambda after this statement.
    QCoro::connect(
        [](QCoro::Task<T> t, std::shared_ptr<AsyncResult<T>> r) -> QCoro::Task<void> {
            try {
                r->complete(co_await t);
            } catch (...) {
                r->fail(std::current_exception());
            }
        }(std::move(task), result),
        QCoreApplication::instance(), [] {});
    auto wait = AsyncResult<T>::waitFor(result, ms);
    co_return co_await wait;
}

QCoro::Task<bool> decodeIntoMemory(QString url)
{
    const int px = ImageCacheSizes::logoMemPx();
    auto load = loadCachedImage(ImageCacheKind::logo, url, {}, QSize(px, px));
    const QImage image = co_await load;
    co_return !image.isNull();
}

} // namespace

struct LogoPrecacheService::Run {
    int generation = 0;
    QStringList urls;
    int cursor = 0;
};

LogoPrecacheService::LogoPrecacheService() : LogoPrecacheService(Deps{}) {}

LogoPrecacheService::LogoPrecacheService(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps))
{
    // Each missing dependency gets its default separately, so a caller can replace just one.
    if (!_deps.fetch)
        _deps.fetch = [](QString url) { return LogoCacheManager::instance().getSingleFile(url); };
    if (!_deps.decode)
        _deps.decode = decodeIntoMemory;
    if (!_deps.tier)
        _deps.tier = [] { return DevicePerformance::instance().tier(); };
}

LogoPrecacheService& LogoPrecacheService::instance()
{
    static LogoPrecacheService* shared = new LogoPrecacheService();
    return *shared;
}

QStringList LogoPrecacheService::collectUrls(const PlaylistData& catalogue, int max)
{
    QStringList urls;
    QSet<QString> seen;
    for (const Channel& c : catalogue.liveTv) {
        if (urls.size() >= max)
            break;
        // Trimmed before the duplicate check: " a ", "a", "" and "b" give "a" and "b".
        const QString url = c.logoUrl.value_or(QString()).trimmed();
        if (url.isEmpty() || seen.contains(url))
            continue;
        seen.insert(url);
        urls.append(url);
    }
    return urls;
}

QCoro::Task<void> LogoPrecacheService::schedule(PlaylistDataPtr catalogue)
{
    if (_deps.tier() == DeviceTier::low)
        co_return;
    auto run = std::make_shared<Run>();
    // Raised before the URL check, so an empty or null catalogue still ends the earlier run. The
    // low-tier return above leaves the counter alone.
    run->generation = ++_generation;
    if (catalogue)
        run->urls = collectUrls(*catalogue, _deps.limits.maxUrls);
    if (run->urls.isEmpty())
        co_return;
    std::vector<QCoro::Task<void>> workers;
    for (int i = 0; i < qMax(1, _deps.limits.workers); ++i)
        workers.push_back(worker(run));
    // The workers started when they were created, so awaiting them in turn does not make them run
    // one after another.
    for (auto& w : workers)
        co_await w;
}

QCoro::Task<void> LogoPrecacheService::worker(std::shared_ptr<Run> run)
{
    for (;;) {
        // Tested before each logo only; a fetch or decode already under way is left to finish.
        if (_generation != run->generation)
            co_return;
        if (run->cursor >= run->urls.size())
            co_return;
        // Reading and advancing happen without a suspension in between, so workers on one thread
        // cannot take the same URL.
        const QString url = run->urls.at(run->cursor++);
        try {
            auto fetched = awaitWithin(_deps.fetch(url), _deps.limits.fetchTimeoutMs);
            const std::optional<std::optional<QString>> file = co_await fetched;
            if (!file || !*file)
                continue; // failed or over its time: the next logo
            auto decoded = awaitWithin(_deps.decode(url), _deps.limits.decodeTimeoutMs);
            co_await decoded;
        } catch (...) {
        }
    }
}

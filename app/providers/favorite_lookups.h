#pragma once

// The catalogue lookups the favourites share: a time bound on a task, one
// turn of the event loop, channels and prepared records by stream URL, and
// a prepared record as a channel.

#include "models/channel.h"
#include "services/catalog_database.h"
#include "services/prepared/prepared_catalog_service.h"
#include "utils/async_result.h"
#include "utils/loop_yield.h"

#include <QCoroTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace favorite_lookups {

// How long one catalogue lookup of favourites may take.
inline constexpr int kDbLookupMs = 3000;

template <typename T>
QCoro::Task<void> driveInto(QCoro::Task<T> task, std::shared_ptr<AsyncResult<T>> result)
{
    try {
        T value = co_await std::move(task);
        result->complete(std::move(value));
    } catch (...) {
        result->fail(std::current_exception());
    }
}

// The task's value, or none when it took longer than `ms` (the task goes on
// and its late value is dropped).
template <typename T>
QCoro::Task<std::optional<T>> boundedBy(QCoro::Task<T> task, qint64 ms)
{
    auto result = std::make_shared<AsyncResult<T>>();
    driveInto(std::move(task), result);
    std::optional<T> value = co_await AsyncResult<T>::waitFor(result, int(ms));
    co_return value;
}

using ::yieldToLoop;

inline QCoro::Task<QList<Channel>> dbChannels(CatalogDatabase* db, QStringList urls)
{
    QList<Channel> out = co_await db->channelsByStreamUrls(std::move(urls));
    co_return out;
}

inline QCoro::Task<QList<PreparedRecord>> preparedRecords(PreparedCatalogService* svc, QString section, QStringList urls)
{
    QVector<PreparedRecord> out = co_await svc->recordsByStreamUrls(std::move(section), std::move(urls));
    co_return out;
}

inline Channel channelOfRecord(const PreparedRecord& r)
{
    Channel c;
    c.id = r.id;
    c.name = r.name;
    c.streamUrl = r.streamUrl;
    c.logoUrl = r.logoUrl;
    c.groupTitle = r.category.value_or(QString());
    c.type = r.type;
    c.catchupDays = 0;
    return c;
}

} // namespace favorite_lookups

#include "media3/media3_vod_store.h"

#include "services/storage_service.h"

StorageMedia3VodStore::StorageMedia3VodStore(StorageService* storage) : _storage(storage) {}

StorageService& StorageMedia3VodStore::storage() const
{
    return _storage ? *_storage : StorageService::instance();
}

QCoro::Task<std::optional<qint64>> StorageMedia3VodStore::position(QString id)
{
    co_return storage().getVodPosition(id);
}

QCoro::Task<std::optional<qint64>> StorageMedia3VodStore::duration(QString id)
{
    co_return storage().getVodDuration(id);
}

QCoro::Task<void> StorageMedia3VodStore::savePosition(QString id, qint64 positionMs, bool force)
{
    auto task = storage().setVodPosition(id, positionMs, force);
    co_await task;
}

QCoro::Task<void> StorageMedia3VodStore::saveDuration(QString id, qint64 durationMs)
{
    auto task = storage().setVodDuration(id, durationMs);
    co_await task;
}

QCoro::Task<void> StorageMedia3VodStore::finish(QString id)
{
    auto task = storage().removeContinueWatching(id);
    co_await task;
}

QCoro::Task<void> StorageMedia3VodStore::recordWatch(Channel channel)
{
    auto task = storage().addRecentlyWatched(channel);
    co_await task;
}

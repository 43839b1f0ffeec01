#pragma once

// Where the native VOD controller reads and writes a title's watched
// position: a small asynchronous interface, and its adapter over the app's
// `StorageService`, keyed by the title's storage id.

#include "models/channel.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class StorageService;

class Media3VodStore {
public:
    virtual ~Media3VodStore() = default;
    virtual QCoro::Task<std::optional<qint64>> position(QString id) = 0;
    virtual QCoro::Task<std::optional<qint64>> duration(QString id) = 0;
    virtual QCoro::Task<void> savePosition(QString id, qint64 positionMs, bool force) = 0;
    virtual QCoro::Task<void> saveDuration(QString id, qint64 durationMs) = 0;
    // The title was watched to its end: it leaves continue watching.
    virtual QCoro::Task<void> finish(QString id) = 0;
    virtual QCoro::Task<void> recordWatch(Channel channel) = 0;
};

class StorageMedia3VodStore final : public Media3VodStore {
public:
    // `storage` null: the process's StorageService. It must outlive the adapter.
    explicit StorageMedia3VodStore(StorageService* storage = nullptr);

    QCoro::Task<std::optional<qint64>> position(QString id) override;
    QCoro::Task<std::optional<qint64>> duration(QString id) override;
    QCoro::Task<void> savePosition(QString id, qint64 positionMs, bool force) override;
    QCoro::Task<void> saveDuration(QString id, qint64 durationMs) override;
    QCoro::Task<void> finish(QString id) override;
    QCoro::Task<void> recordWatch(Channel channel) override;

private:
    StorageService& storage() const;
    StorageService* _storage;
};

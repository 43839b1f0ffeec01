/*
 * Feeds one worker thread from a queue guarded by `_mutex`: `post` appends a job and wakes the
 * thread, `loop` takes the oldest and runs it, and the destructor sets `_stop` and joins once the
 * queue is empty.
 */
#include "utils/serial_executor.h"

#include <pthread.h>

SerialExecutor::SerialExecutor(QString name) : _name(std::move(name))
{
    _thread = std::thread([this] { loop(); });
}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void SerialExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void SerialExecutor::loop()
{
    // Thread names are limited to 15 characters on Linux.
    pthread_setname_np(pthread_self(), _name.left(15).toUtf8().constData());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
            if (_jobs.empty())
                return; // stopping, queue drained
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Runs with the mutex released, so a job can post another one.
        job();
    }
}

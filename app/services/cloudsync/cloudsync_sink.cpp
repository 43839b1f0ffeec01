/*
 * Keeps the current sink in one atomic pointer and never deletes it.
 */
#include "services/cloudsync/cloudsync_sink.h"

#include <atomic>

namespace {
std::atomic<SyncSink*> g_sink{nullptr};
}

SyncSink* activeSyncSink() { return g_sink.load(); }
void setActiveSyncSink(SyncSink* sink) { g_sink.store(sink); }

#pragma once

#include "models/channel.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <exception>

// The narrow interface through which storage and favourites tell cloud sync
// what the user did. Events arrive synchronously on the UI thread inside the
// emitter's own operation: a sink returns quickly and defers its I/O.
// Emitters catch and ignore every failure of a sink.
class SyncSink {
public:
    virtual ~SyncSink() = default;
    // An item was added to, or refreshed at the front of, continue watching.
    virtual void onWatch(const Channel& item) = 0;
    // A playback position was saved (milliseconds).
    virtual void onPosition(const QString& id, qint64 positionMs, bool force) = 0;
    // A duration was saved (milliseconds).
    virtual void onDuration(const QString& id, qint64 durationMs) = 0;
    // Continue-watching rows were removed; `scope` is the storage scope key
    // ("" when not given).
    virtual void onContinueRemoved(const QList<Channel>& rows, const QString& scope) = 0;
    // A continue-watching row moved from one catalogue item to another.
    virtual void onContinueRehomed(const Channel& from, const Channel& to, const QString& scope) = 0;
    // All of continue watching was cleared.
    virtual void onContinueCleared() = 0;
    // A favourite was added (true) or removed (false).
    virtual void onFavorite(const Channel& item, bool added) = 0;
};

// The one process-wide sink that receives the events; null while cloud sync
// is not active (events are then dropped).
SyncSink* activeSyncSink();
void setActiveSyncSink(SyncSink* sink);

// The one guarded emit step of every emitter: with no sink the event is
// dropped; otherwise it is delivered at once and a failure of the sink is
// caught and logged (`from` and `event` name the emitter and the event).
template <typename F>
void toSink(const char* from, const char* event, F&& deliver)
{
    SyncSink* sink = activeSyncSink();
    if (!sink)
        return;
    try {
        deliver(*sink);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[%1] sync sink failed in %2: %3")
                                    .arg(QLatin1String(from), QLatin1String(event), QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[%1] sync sink failed in %2").arg(QLatin1String(from), QLatin1String(event));
    }
}

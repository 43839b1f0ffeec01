/*
 * Turns short argument lists into event maps, queues two engine refusals and keeps a playback
 * store in memory. The map builders have no side effects: each goes through
 * FakeMedia3Engine::event, and the app sees nothing until the test hands the map to emitEvent or
 * emitAt. The track builders make list entries that tracks then wraps into one event. Refusals
 * must be queued before the app makes the call they answer. The store works from the other side:
 * its reads, position and duration saves and finish first await held, which parks them while hang
 * is set, and release lets them go on.
 */
#pragma once

// The film and episode side of the scripted native engine: event maps of
// the VOD vocabulary (timeline, position, seek done, source answers, range
// guard errors, tracks, cues) and scripts for the engine's VOD refusals
// ("NOT_SEEKABLE", "STALE_TRACKS"), plus an in-memory position store that
// can hang. Events go out through `FakeMedia3Engine::emitEvent`.

#include "media3/media3_vod_store.h"
#include "support/fake_media3_engine.h"
#include "utils/engine_op_trace.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace olvotest::vod {

inline QVariantMap timeline(int sid, int oid, qint64 durationMs, bool seekable = true)
{
    return FakeMedia3Engine::event(QStringLiteral("timeline"), sid, oid,
                                   {{QStringLiteral("durationMs"), durationMs}, {QStringLiteral("seekable"), seekable}});
}

inline QVariantMap position(int sid, int oid, qint64 positionMs, qint64 durationMs, bool playWhenReady = true,
                            const QString& state = QStringLiteral("ready"), qint64 bufferedMs = -1, bool seekable = true)
{
    // A negative bufferedMs means 20000 ms ahead of the position: 60000 gives 80000. The sum is
    // not capped at durationMs, so 590000 of 600000 reports 610000; pass a value where the end of
    // the buffer matters. An explicit 0 is kept.
    return FakeMedia3Engine::event(QStringLiteral("position"), sid, oid,
                                   {{QStringLiteral("positionMs"), positionMs},
                                    {QStringLiteral("durationMs"), durationMs},
                                    {QStringLiteral("bufferedMs"), bufferedMs < 0 ? positionMs + 20000 : bufferedMs},
                                    {QStringLiteral("seekable"), seekable},
                                    {QStringLiteral("playWhenReady"), playWhenReady},
                                    {QStringLiteral("state"), state}});
}

inline QVariantMap seekDone(int sid, int oid, qint64 toMs)
{
    return FakeMedia3Engine::event(QStringLiteral("seek"), sid, oid, {{QStringLiteral("phase"), QStringLiteral("done")}, {QStringLiteral("toMs"), toMs}});
}

inline QVariantMap completed(int sid, int oid) { return FakeMedia3Engine::event(QStringLiteral("completed"), sid, oid); }

// The server's answer to the first request: "bytes", "none", "absent" or "".
inline QVariantMap source(int sid, int oid, const QString& acceptRanges, int status = 200)
{
    // Only acceptRanges and status vary; the length is the same for each title, whatever duration
    // its timeline gives.
    return FakeMedia3Engine::event(QStringLiteral("source"), sid, oid,
                                   {{QStringLiteral("acceptRanges"), acceptRanges}, {QStringLiteral("status"), status},
                                    {QStringLiteral("contentLength"), 700000000}});
}

inline QVariantMap rangeIgnored(int sid, int oid)
{
    // Status 200 is a full response, where a server that honours a range answers 206.
    return FakeMedia3Engine::event(QStringLiteral("rangeIgnored"), sid, oid,
                                   {{QStringLiteral("positionBytes"), 1048576}, {QStringLiteral("status"), 200}});
}

// The VOD detail of an error; the general "error" event follows it.
inline QVariantMap errorExtra(int sid, int oid, qint64 positionMs, int code, const QString& detail)
{
    // The category and codeName stay the same whatever code is passed, so a test can tell two of
    // these errors apart only by code, detail or position.
    return FakeMedia3Engine::event(QStringLiteral("error"), sid, oid,
                                   {{QStringLiteral("positionMs"), positionMs}, {QStringLiteral("code"), code},
                                    {QStringLiteral("detail"), detail}, {QStringLiteral("category"), QStringLiteral("network")},
                                    {QStringLiteral("codeName"), QStringLiteral("ERROR_CODE_IO_UNSPECIFIED")}});
}

// The engine's range guard: the server sent the whole file for a range.
inline void emitRangeGuardError(FakeMedia3Engine& engine, int sid, int oid, qint64 positionMs)
{
    // Sends the detail event alone; the general error after it is left to the caller.
    engine.emitEvent(errorExtra(sid, oid, positionMs, 2008, QStringLiteral("RangeGuardException: expected 206, got 200")));
}

inline QVariantMap cues(int sid, int oid, const QString& text)
{
    return FakeMedia3Engine::event(QStringLiteral("cues"), sid, oid, {{QStringLiteral("text"), text}});
}

inline QVariantMap videoTrack(int width, int height, bool selected = true, const QString& mime = QStringLiteral("video/avc"))
{
    // Group and index are fixed at 0, so two video tracks in one list differ only in size, mime or
    // selection. Unlike the audio and text builders, this one selects its track by default.
    return {{QStringLiteral("group"), 0}, {QStringLiteral("index"), 0},
            {QStringLiteral("selected"), selected}, {QStringLiteral("mime"), mime}, {QStringLiteral("width"), width},
            {QStringLiteral("height"), height}, {QStringLiteral("frameRate"), 25.0}};
}

inline QVariantMap audioTrack(int group, const QString& language, const QString& label, bool selected = false)
{
    // The id follows from the group, so group 2 gives "a2"; two audio tracks with the same group
    // would share an id.
    return {{QStringLiteral("group"), group},       {QStringLiteral("index"), 0},
            {QStringLiteral("id"), QStringLiteral("a%1").arg(group)},
            {QStringLiteral("selected"), selected}, {QStringLiteral("supported"), true},
            {QStringLiteral("mime"), QStringLiteral("audio/mp4a-latm")},
            {QStringLiteral("language"), language}, {QStringLiteral("label"), label},
            {QStringLiteral("channels"), 2}};
}

inline QVariantMap textTrack(int group, const QString& language, bool selected = false)
{
    // The language doubles as the label, and group 3 gives the id "t3".
    return {{QStringLiteral("group"), group},       {QStringLiteral("index"), 0},
            {QStringLiteral("id"), QStringLiteral("t%1").arg(group)},
            {QStringLiteral("selected"), selected}, {QStringLiteral("supported"), true},
            {QStringLiteral("language"), language}, {QStringLiteral("label"), language}};
}

inline QVariantMap tracks(int sid, int oid, int rev, const QVariantList& video, const QVariantList& audio, const QVariantList& text = {})
{
    // Without text tracks the event still carries a "text" key, holding an empty list.
    return FakeMedia3Engine::event(QStringLiteral("tracks"), sid, oid,
                                   {{QStringLiteral("rev"), rev}, {QStringLiteral("video"), video},
                                    {QStringLiteral("audio"), audio}, {QStringLiteral("text"), text}});
}

// The next seek is refused because the title cannot seek.
inline void scriptNotSeekable(FakeMedia3Engine& engine)
{
    // Replies queue per method: this refusal comes after any seekTo replies already scripted, and
    // is used up by one call.
    engine.script(QStringLiteral("seekTo"), FakeMedia3Engine::error(QStringLiteral("NOT_SEEKABLE")));
}

// The next track selection of `method` ("selectAudioTrack" or
// "selectTextTrack") names an outdated track set.
inline void scriptStaleTracks(FakeMedia3Engine& engine, const QString& method)
{
    // The method name is not checked; a misspelt one leaves the refusal queued and the real call
    // gets its usual reply.
    engine.script(method, FakeMedia3Engine::error(QStringLiteral("STALE_TRACKS")));
}

// Positions, durations and watch records in memory; `hang` makes every call
// wait until `release`.
class MemoryVodStore final : public Media3VodStore {
public:
    QHash<QString, qint64> positions;
    QHash<QString, qint64> durations;
    QList<QPair<qint64, bool>> saves; // position, force
    QStringList finished;
    QList<Channel> watched;
    bool hang = false;
    // Read after the wait, so it can still be switched while a read is parked. Saves ignore it.
    bool failReads = false;

    // The id is taken by value because the coroutine may be suspended long after the caller's
    // string is gone.
    QCoro::Task<std::optional<qint64>> position(QString id) override
    {
        // A QCoro task starts running when called, so hang is tested here, at the moment of the
        // call; setting it later does not park this read.
        auto wait = held();
        co_await wait;
        if (failReads)
            throw std::runtime_error("store unreadable");
        co_return positions.contains(id) ? std::optional<qint64>(positions.value(id)) : std::nullopt;
    }
    QCoro::Task<std::optional<qint64>> duration(QString id) override
    {
        auto wait = held();
        co_await wait;
        if (failReads)
            throw std::runtime_error("store unreadable");
        co_return durations.contains(id) ? std::optional<qint64>(durations.value(id)) : std::nullopt;
    }
    QCoro::Task<void> savePosition(QString id, qint64 positionMs, bool force) override
    {
        auto wait = held();
        co_await wait;
        // Written only after the wait: while a save is parked, neither the map nor the list shows
        // it. The force flag is just recorded and does not change what is stored.
        positions.insert(id, positionMs);
        saves.append({positionMs, force});
    }
    QCoro::Task<void> saveDuration(QString id, qint64 durationMs) override
    {
        auto wait = held();
        co_await wait;
        durations.insert(id, durationMs);
    }
    QCoro::Task<void> finish(QString id) override
    {
        auto wait = held();
        co_await wait;
        finished.append(id);
    }
    QCoro::Task<void> recordWatch(Channel channel) override
    {
        // Does not go through held, so the record is there at once even while hang is set.
        watched.append(channel);
        co_return;
    }
    void release()
    {
        // Cleared before the waits finish, so a store call made during the loop goes straight
        // through instead of adding to the list being walked.
        hang = false;
        for (auto& w : _waits)
            w.finish(true);
        _waits.clear();
    }

private:
    QCoro::Task<void> held()
    {
        if (!hang)
            co_return;
        OneShotWait w;
        // The list holds a copy while this coroutine awaits its own, so release relies on copies
        // of a OneShotWait sharing one state.
        _waits.append(w);
        co_await w;
    }
    // One entry for each parked call, in call order. The store must outlive them, since a resumed
    // call touches its members.
    QList<OneShotWait> _waits;
};

} // namespace olvotest::vod

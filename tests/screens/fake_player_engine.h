#pragma once

// A scripted playback engine: each open answers as the test says (loaded,
// an error, or never), stop and property calls can hang, and the test sets
// what the engine reports on its ticks.

#include "screens/player_engine.h"

#include "support/virtual_time.h"

#include <QStringList>

#include <coroutine>
#include <stdexcept>
#include <deque>
#include <memory>
#include <vector>

namespace olvotest {

// Resumes held coroutines when released. Awaiters are copied by the task's
// promise, so they only point at it.
struct Hold {
    bool released = false;
    std::vector<std::coroutine_handle<>> waiters;
    void release()
    {
        released = true;
        auto ws = std::move(waiters);
        for (auto h : ws)
            h.resume();
    }
    struct Awaiter {
        std::shared_ptr<Hold> hold;
        bool await_ready() const noexcept { return hold->released; }
        void await_suspend(std::coroutine_handle<> h) { hold->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

class FakePlayerEngine final : public PlayerEngine {
public:
    // How the next opens answer: "" loads, "hang" never answers, any other
    // text fails with it. When the list runs out, opens load.
    std::deque<QString> openAnswers;
    bool hangStop = false;
    std::shared_ptr<Hold> propsHold; // set: every property call waits for it
    VirtualTime* clock = nullptr;
    std::vector<qint64> openTimes; // virtual ms of each open
    QStringList openedUrls;
    std::vector<std::optional<double>> starts; // start position of each open
    QList<HeaderList> openedHeaders;
    QStringList properties;
    int stops = 0;
    bool disposed = false;
    std::vector<double> seeks;

    bool isPlaying = false;
    bool isBuffering = false;
    double pos = 0;
    double dur = 0;
    std::optional<int> width;
    bool media = false;
    bool ended = false;
    int videoTracks = 1;

    bool playing() const override { return isPlaying; }
    bool buffering() const override { return isBuffering; }
    double position() const override { return pos; }
    double duration() const override { return dur; }
    std::optional<int> videoWidth() const override { return width; }
    bool completed() const override { return ended; }
    bool hasMedia() const override { return media; }
    std::optional<double> bufferedPosition() const override { return pos + 2; }
    int videoTrackCount() const override
    {
        if (trackList.isEmpty())
            return videoTracks;
        int n = 0;
        for (const EngineTrack& t : tracks())
            n += t.type == "video" ? 1 : 0;
        return n;
    }

    // The stream's tracks, listed once an open loads and until a stop; "aid"
    // and "sid" move the selection as libmpv does.
    QList<EngineTrack> trackList;
    bool tracksShown = false;
    QStringList refuse;  // property names whose set answers false
    QStringList throwOn; // property names whose set throws
    QList<EngineTrack> tracks() const override { return tracksShown ? trackList : QList<EngineTrack>(); }
    bool software = false; // the picture is drawn by a CPU rasterizer
    bool drawsInSoftware() const override { return software; }
    std::shared_ptr<Hold> surfaceHold; // set: the picture's surface is ready once released
    QCoro::Task<void> surfaceReady() override
    {
        if (auto hold = surfaceHold) {
            Hold::Awaiter aw{hold};
            co_await aw;
        }
    }
    void setTracks(const QList<EngineTrack>& list)
    {
        trackList = list;
        tracksShown = true;
        emit tracksChanged();
    }

    QCoro::Task<bool> setProperty(QString name, QString value) override
    {
        properties << name + "=" + value;
        if (throwOn.contains(name))
            throw std::runtime_error("engine refused " + name.toStdString());
        if (refuse.contains(name))
            co_return false;
        if ((name == "aid" || name == "sid") && !trackList.isEmpty() && value != "auto") {
            const QString type = name == "aid" ? "audio" : "sub";
            for (EngineTrack& t : trackList)
                if (t.type == type)
                    t.selected = t.id == value;
            emit tracksChanged();
        }
        if (propsHold) {
            Hold::Awaiter aw{propsHold};
            co_await aw;
        }
        co_return true;
    }
    QCoro::Task<QString> open(QString url, HeaderList headers, std::optional<double> start) override
    {
        openedUrls << url;
        starts.push_back(start);
        if (clock)
            openTimes.push_back(clock->now());
        openedHeaders << headers;
        QString answer;
        if (!openAnswers.empty()) {
            answer = openAnswers.front();
            openAnswers.pop_front();
        }
        media = true;
        ended = false;
        isPlaying = false;
        isBuffering = false;
        width.reset();
        if (answer == "hang") {
            Hold::Awaiter aw{std::make_shared<Hold>()};
            co_await aw;
        }
        if (!answer.isEmpty())
            media = false;
        else if (!trackList.isEmpty()) {
            tracksShown = true;
            emit tracksChanged();
        }
        co_return answer;
    }
    QCoro::Task<bool> stop() override
    {
        ++stops;
        if (hangStop) {
            Hold::Awaiter aw{std::make_shared<Hold>()};
            co_await aw;
        }
        media = false;
        isPlaying = false;
        if (tracksShown) {
            tracksShown = false;
            emit tracksChanged();
        }
        co_return true;
    }
    QCoro::Task<void> dispose() override
    {
        disposed = true;
        co_return;
    }
    void seek(double s) override { seeks.push_back(s); }
    void setPaused(bool p) override { pauses.push_back(p); }
    void setVolume(double v) override { volumes.push_back(v); }
    std::vector<bool> pauses;
    std::vector<double> volumes;

    // Scripted ticks.
    void play(double position = 1.0, double duration = 0)
    {
        isPlaying = true;
        isBuffering = false;
        pos = position;
        dur = duration;
        width = 1280;
        emit changed();
    }
    void startBuffering()
    {
        isBuffering = true;
        isPlaying = false;
        emit changed();
    }
    void tick() { emit changed(); }
    // The file plays to its end: the position stands at the duration, the
    // engine holds the last frame (a film) and says the stream ended.
    void finish()
    {
        isPlaying = false;
        isBuffering = false;
        pos = dur;
        ended = true;
        emit changed();
        emit endOfStream();
    }
};

} // namespace olvotest

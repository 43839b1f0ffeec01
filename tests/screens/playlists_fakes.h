/*
 * Connects a playlists host to a plain struct that the test owns, with short builders for the
 * entries and progress values the tests need. The callbacks portFor makes reach the struct through
 * a raw pointer, so it must outlive the ports built from it. Changing the progress through set
 * also runs the stored listener, while writing the field directly stays silent, which lets a test
 * plant a progress before a screen opens.
 */
#pragma once

// A fake app port for the playlists screen: switches are recorded and
// answered, the progress is set by hand and heard like a connection.

#include "models/playlist_entry.h"
#include "services/app_playlists_host.h"
#include "services/playlist_switch_service.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace playlistsfake {

using R = PlaylistSwitchResult;

struct FakeApp {
    std::optional<PlaylistSwitchProgress> progress;
    bool switching = false;
    QStringList switches;
    R answer = R::ok;
    R retryAnswer = R::ok;
    int retries = 0;
    int dismissed = 0;
    // Holds a single listener: a second watchProgress call replaces the first.
    std::function<void()> notify;

    // Neither switching nor progress changes here, so a test that wants a switch to look as if it
    // were running sets them itself.
    QCoro::Task<R> doSwitch(QString id, bool reload)
    {
        switches << (reload ? id + QStringLiteral("+reload") : id);
        co_return answer;
    }
    QCoro::Task<R> doRetry()
    {
        ++retries;
        co_return retryAnswer;
    }
    void set(std::optional<PlaylistSwitchProgress> p)
    {
        progress = std::move(p);
        if (notify)
            notify();
    }
};

inline PlaylistEntry entry(const char* id, const char* name, PlaylistType type = PlaylistType::m3u, bool isDefault = false)
{
    PlaylistEntry e;
    e.id = QString::fromLatin1(id);
    e.name = QString::fromUtf8(name);
    e.type = type;
    // The id becomes the host, so an entry "c" with a blank name still has "c.example" to show.
    e.url = QStringLiteral("http://") + e.id + QStringLiteral(".example/list.m3u");
    e.isDefault = isDefault;
    return e;
}

inline PlaylistSwitchProgress running(const char* target, PlaylistSwitchPhase phase = PlaylistSwitchPhase::probing)
{
    PlaylistSwitchProgress p;
    p.phase = phase;
    p.targetId = QString::fromLatin1(target);
    p.previousId = QStringLiteral("a");
    return p;
}

// Starts from a running value and adds the failure, so the phase stays at probing whatever the
// failure is.
inline PlaylistSwitchProgress failed(const char* target, R failure, std::optional<QString> previous = QStringLiteral("a"), bool invalid = false)
{
    PlaylistSwitchProgress p = running(target);
    p.failure = failure;
    p.previousId = std::move(previous);
    p.invalid = invalid;
    return p;
}

inline PlaylistsAppPort portFor(FakeApp& app)
{
    PlaylistsAppPort port;
    FakeApp* f = &app;
    port.heldMac = [] { return std::optional<QString>(QStringLiteral("VN:12:34:56:78:9A:BC")); };
    port.switching = [f] { return f->switching; };
    port.switchPlaylist = [f](QString id, bool reload) { return f->doSwitch(id, reload); };
    port.retryPlaylistLoad = [f] { return f->doRetry(); };
    port.dismissPlaylistProgress = [f] {
        ++f->dismissed;
        f->set(std::nullopt);
    };
    port.progress = [f] { return f->progress; };
    port.watchProgress = [f](QObject* context, std::function<void()> fn) {
        // As a connection would: the listener ends with its context.
        f->notify = [ctx = QPointer<QObject>(context), fn] {
            if (ctx)
                fn();
        };
    };
    return port;
}

} // namespace playlistsfake

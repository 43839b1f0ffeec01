#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class MacService;
class PlaylistsRepository;

#include "services/playlist_switch_service.h"

class QObject;

// What the app state hands the playlists screens. The app state fills these
// in; the host only forwards.
struct PlaylistsAppPort {
    // The device identity the app state already holds, if any.
    std::function<std::optional<QString>()> heldMac;
    std::function<bool()> switching;
    std::function<QCoro::Task<PlaylistSwitchResult>(QString id, bool reload)> switchPlaylist;
    std::function<QCoro::Task<PlaylistSwitchResult>()> retryPlaylistLoad;
    std::function<void()> dismissPlaylistProgress;
    // The current switch progress, and a way to hear of its changes (the
    // listener lives as long as `context`).
    std::function<std::optional<PlaylistSwitchProgress>()> progress;
    std::function<void(QObject* context, std::function<void()> onChange)> watchProgress;
};

// The one narrow port through which the playlists screen reaches the app.
class AppPlaylistsHost {
public:
    // Opens a URL in an external application; false when none could.
    using UrlOpener = std::function<bool(const QUrl&)>;
    // Shows a snackbar with an error icon.
    using ErrorSnack = std::function<void(const QString& message)>;

    // `repo` and `macs` default to the process-wide instances; `opener` to
    // the desktop's URL handler; `webPage` to the backend's
    // playlist-management page.
    explicit AppPlaylistsHost(PlaylistsAppPort app, PlaylistsRepository* repo = nullptr, MacService* macs = nullptr,
                              UrlOpener opener = {}, std::optional<QUrl> webPage = std::nullopt);

    // The held identity, else the identity service's; none on any error.
    QCoro::Task<std::optional<QString>> mac();
    PlaylistsRepository& repo() const;
    bool switching() const;
    QCoro::Task<PlaylistSwitchResult> switchTo(QString id, bool reload);
    QCoro::Task<PlaylistSwitchResult> retryLoad();
    void dismissProgress();
    std::optional<PlaylistSwitchProgress> progress() const { return _app.progress ? _app.progress() : std::nullopt; }
    void watchProgress(QObject* context, std::function<void()> onChange) const
    {
        if (_app.watchProgress)
            _app.watchProgress(context, std::move(onChange));
    }
    // Opens the playlist-management page in the browser; on failure shows
    // "couldNotOpenBrowser" (no browser) or "couldNotOpenPlaylist" (an error)
    // through `snack`, unless the asking screen is gone (`mounted` false).
    // Returns the key of the text shown, if any.
    std::optional<QString> openWeb(const std::function<bool()>& mounted, const ErrorSnack& snack);

    QUrl webPage() const { return _webPage; }

private:
    PlaylistsAppPort _app;
    PlaylistsRepository* _repo;
    MacService* _macs;
    UrlOpener _opener;
    QUrl _webPage;
};

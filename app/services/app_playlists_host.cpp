/*
 * Answers the playlists screen by forwarding its requests to callbacks supplied by the app state,
 * with process-wide services standing in where no object was injected. Switching and reloading
 * throw when their callback is empty, whereas the switching query and the progress dismissal
 * tolerate an empty one. Errors while finding the identity or from the URL opener become return
 * values.
 */
#include "services/app_playlists_host.h"

#include "l10n/app_localizations.h"
#include "services/api_service.h"
#include "services/mac_service.h"
#include "services/playlists_repository.h"

#include <QDesktopServices>
#include <QLocale>

#include <exception>
#include <stdexcept>

// The page address is resolved once here, so settings changed later do not alter it.
AppPlaylistsHost::AppPlaylistsHost(PlaylistsAppPort app, PlaylistsRepository* repo, MacService* macs, UrlOpener opener,
                                   std::optional<QUrl> webPage)
    : _app(std::move(app)),
      _repo(repo),
      _macs(macs),
      _opener(opener ? std::move(opener) : UrlOpener([](const QUrl& u) { return QDesktopServices::openUrl(u); })),
      _webPage(webPage ? *webPage : QUrl(ApiService::instance().settings().managePlaylistUrl()))
{
}

QCoro::Task<std::optional<QString>> AppPlaylistsHost::mac()
{
    try {
        // An empty held identity counts as none, and the service is asked instead.
        if (_app.heldMac)
            if (auto held = _app.heldMac(); held && !held->isEmpty())
                co_return held;
        MacService& service = _macs ? *_macs : MacService::instance();
        const QString m = co_await service.getMacAddress();
        co_return m.isEmpty() ? std::nullopt : std::optional<QString>(m);
    } catch (...) {
        co_return std::nullopt;
    }
}

PlaylistsRepository& AppPlaylistsHost::repo() const { return _repo ? *_repo : PlaylistsRepository::instance(); }

bool AppPlaylistsHost::switching() const { return _app.switching && _app.switching(); }

QCoro::Task<PlaylistSwitchResult> AppPlaylistsHost::switchTo(QString id, bool reload)
{
    // The body is a coroutine, so this exception reaches the caller when the task is awaited.
    if (!_app.switchPlaylist)
        throw std::logic_error("the app state has no playlist switch");
    co_return co_await _app.switchPlaylist(std::move(id), reload);
}

QCoro::Task<PlaylistSwitchResult> AppPlaylistsHost::retryLoad()
{
    if (!_app.retryPlaylistLoad)
        throw std::logic_error("the app state has no playlist reload");
    co_return co_await _app.retryPlaylistLoad();
}

void AppPlaylistsHost::dismissProgress()
{
    if (_app.dismissPlaylistProgress)
        _app.dismissPlaylistProgress();
}

std::optional<QString> AppPlaylistsHost::openWeb(const std::function<bool()>& mounted, const ErrorSnack& snack)
{
    QString key;
    try {
        if (_opener(_webPage))
            return std::nullopt;
        key = QStringLiteral("couldNotOpenBrowser");
    } catch (...) {
        key = QStringLiteral("couldNotOpenPlaylist");
    }
    // A screen that is gone also gives an empty result, so that result alone does not prove the
    // page opened.
    if (mounted && !mounted())
        return std::nullopt;
    if (snack)
        snack(AppLocalizations(QLocale()).text(key));
    return key;
}

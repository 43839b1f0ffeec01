/*
 * Forwards the resolver's questions to the app state and its favourites through a guarded pointer.
 * When the app state is gone, the plain getters answer with an empty, false or zero value, while
 * the coroutines fail with an exception. One instance is kept per app state, as its child.
 */
#include "providers/app_cw_env.h"

#include "providers/app_provider.h"

#include <stdexcept>

namespace {

// The throw happens inside the calling coroutine, so it reaches whoever awaits the task.
AppProvider& need(const QPointer<AppProvider>& app)
{
    if (!app)
        throw std::runtime_error("app state gone");
    return *app;
}

} // namespace

AppCwEnv::AppCwEnv(AppProvider* app) : QObject(app), _app(app) {}

QList<SyncLine> AppCwEnv::lines() const { return _app ? _app->favorites().lines() : QList<SyncLine>(); }

std::optional<SyncLine> AppCwEnv::activeLine() const { return _app ? _app->favorites().activeLine() : std::nullopt; }

bool AppCwEnv::isRetiredLogin(const QString& url) const { return _app && _app->favorites().isRetiredLogin(url); }

bool AppCwEnv::kindLoaded(const QString& kind) const { return _app && _app->favorites()._kindLoaded(kind); }

int AppCwEnv::sectionsRevision() const { return _app ? _app->sectionsRevision() : 0; }

std::optional<XtreamCredentials> AppCwEnv::creds() const { return _app ? _app->creds() : std::nullopt; }

QCoro::Task<CwSearch> AppCwEnv::searchTitles(QString kind, QString text, QString title, int timeoutMs)
{
    // The pointer is checked once, before the wait; nothing after the await touches it.
    auto search = need(_app).favorites().searchTitles(std::move(kind), std::move(text), std::move(title), timeoutMs);
    CwSearch page = co_await search;
    co_return page;
}

QCoro::Task<QList<Channel>> AppCwEnv::resolveChannelsByUrls(QStringList urls)
{
    auto lookup = need(_app).favorites().resolveChannelsByUrls(std::move(urls));
    QList<Channel> found = co_await lookup;
    co_return found;
}

QCoro::Task<std::optional<QJsonObject>> AppCwEnv::getSeriesInfo(QString seriesId)
{
    auto asking = need(_app).getSeriesInfo(std::move(seriesId));
    std::optional<QJsonObject> reply = co_await asking;
    co_return reply;
}

CwEnv* AppCwEnv::of(AppProvider* app)
{
    if (!app)
        return nullptr;
    // The parent link set by the constructor is the only record of the instance, so it has to stay
    // a direct child to be found again.
    if (auto* held = app->findChild<AppCwEnv*>(QString(), Qt::FindDirectChildrenOnly))
        return held;
    return new AppCwEnv(app);
}

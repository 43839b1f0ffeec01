/*
 * Resolves host names ahead of playback and builds the request headers for live streams. The ways
 * in, a stream URL or the playlist's host after startup, meet in lookUp, which filters the name,
 * checks when it was last tried and starts a detached lookup. All state sits in one process-wide
 * struct without a lock, so calls belong on one thread. Lookup failures are swallowed, because a
 * missed prewarm merely leaves the name to be resolved later.
 */
#include "services/stream_host_prewarm.h"

#include "utils/clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

namespace {
struct PrewarmState {
    // Maps a host to the time, in milliseconds, before which it is not looked up again.
    QHash<QString, qint64> until;
    std::function<std::optional<QString>()> provider;
    bool scheduled = false;
    StreamHostPrewarm::Resolver resolver;
    quint64 epoch = 0;
};
PrewarmState& S()
{
    static PrewarmState s;
    return s;
}

QCoro::Task<bool> systemResolve(QString host, int timeoutMs)
{
    // The timer and the lookup both write here, and the first one wins. Shared ownership keeps the
    // value alive for the callbacks.
    auto done = std::make_shared<std::optional<bool>>();
    // Context object of both callbacks: once it is deleted, a callback still pending no longer
    // runs.
    auto* waiter = new QObject;
    QTimer::singleShot(timeoutMs, waiter, [done] {
        if (!*done)
            *done = false;
    });
    QHostInfo::lookupHost(host, waiter, [done](const QHostInfo& info) {
        if (!*done)
            *done = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
    });
    // Checks every 20 ms without blocking the event loop.
    while (!*done) {
        QTimer t;
        t.setSingleShot(true);
        t.start(20);
        co_await t;
    }
    waiter->deleteLater();
    co_return **done;
}
} // namespace

bool StreamHostPrewarm::isValidHostName(const QString& host)
{
    // Accepts lower case only, so callers must convert first; a name may not start or end with a
    // dot or hyphen.
    static const QRegularExpression re(QStringLiteral("^[a-z0-9]([a-z0-9._-]*[a-z0-9])?$"));
    return re.match(host).hasMatch();
}

void StreamHostPrewarm::setResolver(Resolver resolver) { S().resolver = std::move(resolver); }
void StreamHostPrewarm::setPlaylistUrlProvider(std::function<std::optional<QString>()> p) { S().provider = std::move(p); }
int StreamHostPrewarm::trackedHosts() { return int(S().until.size()); }

void StreamHostPrewarm::reset()
{
    // An installed resolver outlives the reset, unlike the provider and the tracked hosts.
    auto resolver = S().resolver;
    S() = PrewarmState();
    S().resolver = resolver;
}

void StreamHostPrewarm::prewarm(const QString& url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid())
        return;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    lookUp(u.host());
}

void StreamHostPrewarm::lookUp(const QString& name)
{
    const QString host = name.trimmed().toLower();
    // A literal IP address has no name to resolve.
    if (host.isEmpty() || !QHostAddress(host).isNull() || !isValidHostName(host))
        return;
    const qint64 now = Clock::instance().nowMs();
    auto& until = S().until;
    if (auto it = until.constFind(host); it != until.constEnd() && now < *it)
        return;
    // At 32 entries the map starts afresh, at the price of a few repeated lookups.
    if (until.size() > 31)
        until.clear();
    // Entered before the lookup starts, so a second call meanwhile does not start another. Success
    // leaves the 120 s in place.
    until.insert(host, now + 120000);
    Resolver resolver = S().resolver ? S().resolver : Resolver(systemResolve);
    const quint64 epoch = S().epoch;
    // The values are passed as parameters, which the coroutine copies into its frame; captures
    // would die with this temporary lambda at the first suspension.
    [](Resolver resolver, QString host, qint64 now, quint64 epoch) -> QCoro::Task<void> {
        bool ok = false;
        try {
            auto pending = resolver(host, 2000);
            const bool resolved = co_await pending;
            ok = resolved;
        } catch (...) {
        }
        // A failed lookup may be tried again after 10 s.
        if (!ok && S().epoch == epoch)
            S().until.insert(host, now + 10000);
    }(resolver, host, now, epoch);
}

void StreamHostPrewarm::prewarmForPlaylist()
{
    try {
        if (!S().provider)
            return;
        // The value must be a bare host name, since lookUp rejects one with a scheme or path.
        if (const auto host = S().provider())
            lookUp(*host);
    } catch (...) {
    }
}

void StreamHostPrewarm::scheduleAfterStartup()
{
    if (S().scheduled)
        return;
    S().scheduled = true;
    auto start = [] { QTimer::singleShot(4000, QCoreApplication::instance(), [] { prewarmForPlaylist(); }); };
    // After the next frame of the main window, when there is one.
    QQuickWindow* window = nullptr;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QWindow* w : gui->topLevelWindows())
            if ((window = qobject_cast<QQuickWindow*>(w)) && window->isVisible())
                break;
    if (window && window->isVisible()) {
        // Shared so that the slot can disconnect itself and run for a single frame.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(window, &QQuickWindow::frameSwapped, QCoreApplication::instance(), [conn, start] {
            QObject::disconnect(*conn);
            start();
        });
        // Requests a frame, as an idle scene might not swap one.
        window->update();
    } else {
        start();
    }
}

QMap<QString, QString> LiveHttpIdentity::headersFor(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty())
        return {{"Connection", "keep-alive"}};
    // The Referer takes scheme and host, without port or path.
    return {{"Referer", u.scheme() + QStringLiteral("://") + u.host() + u'/'}, {"Connection", "keep-alive"}};
}

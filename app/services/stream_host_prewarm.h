#pragma once

// Looks up the DNS name of a stream's host shortly before the engine
// connects, so that the answer is in the resolver's cache when the stream
// opens. It opens no connection and keeps no address.

#include <QMap>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class StreamHostPrewarm {
public:
    // Looks a host up within a limit; true when it resolved.
    using Resolver = std::function<QCoro::Task<bool>(QString host, int timeoutMs)>;

    static void prewarm(const QString& url);
    static void scheduleAfterStartup();
    static void prewarmForPlaylist();
    static void setPlaylistUrlProvider(std::function<std::optional<QString>()> provider);

    // The resolver (QHostInfo unless a test installs another; empty restores it).
    static void setResolver(Resolver resolver);
    static bool isValidHostName(const QString& host);
    static int trackedHosts();
    static void reset();

private:
    static void lookUp(const QString& host);
};

class LiveHttpIdentity {
public:
    static QMap<QString, QString> headersFor(const QString& url);
};

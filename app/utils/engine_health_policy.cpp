/*
 * Remembers streams by a short hash of their address, so that the same stream is recognised when
 * only its query, fragment or file extension differs. remember, forget and contains all go through
 * signature, so they agree on what counts as the same stream.
 */
#include "utils/engine_health_policy.h"

#include "utils/clock.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

WedgedStreamMemory& WedgedStreamMemory::instance()
{
    static WedgedStreamMemory m;
    return m;
}

QString WedgedStreamMemory::signature(const QString& url)
{
    QString host, path;
    const QUrl u(url, QUrl::StrictMode);
    // For a well-formed URL only host and path count, so scheme, port and user info make no
    // difference.
    if (u.isValid() && !u.authority().isEmpty()) {
        host = u.host().toLower();
        path = u.path();
    } else {
        path = url;
        static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
        const int cut = path.indexOf(queryOrFragment);
        if (cut >= 0)
            path.truncate(cut);
    }
    const int dot = path.lastIndexOf(u'.');
    // Drops an extension of at most five characters in the last path segment: "/live/7.m3u8" and
    // "/live/7.ts" both become "/live/7".
    if (dot > path.lastIndexOf(u'/') && path.size() - dot <= 6)
        path.truncate(dot);
    const QByteArray digest = QCryptographicHash::hash((host + u'|' + path).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest.left(16));
}

void WedgedStreamMemory::remember(const QString& url)
{
    const qint64 now = Clock::instance().nowMs();
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e.second <= now - 900000; }),
                   _entries.end());
    // Removing the old entry first avoids duplicates and moves the stream to the end, which keeps
    // the list oldest first for the trimming below.
    forget(url);
    _entries.append({signature(url), now});
    while (_entries.size() > 32)
        _entries.removeFirst();
}

void WedgedStreamMemory::forget(const QString& url)
{
    const QString sig = signature(url);
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e.first == sig; }), _entries.end());
}

bool WedgedStreamMemory::contains(const QString& url) const
{
    const QString sig = signature(url);
    return std::any_of(_entries.begin(), _entries.end(), [&](const auto& e) { return e.first == sig; });
}

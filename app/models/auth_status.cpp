#include "models/auth_status.h"

#include "models/json_read.h"

bool AuthStatus::hasPlaylist() const
{
    if (playlistUrl && !playlistUrl->trimmed().isEmpty())
        return true;
    return playlistType && playlistType->trimmed().compare(QLatin1String("xtream"), Qt::CaseInsensitive) == 0
        && xtreamUrl && !xtreamUrl->trimmed().isEmpty();
}

AuthStatus AuthStatus::failure(const QString& message)
{
    AuthStatus a;
    a.status = kUnknown;
    a.message = message;
    return a;
}

AuthStatus AuthStatus::fromJson(const QJsonObject& o)
{
    using namespace jsonread;
    const QJsonObject pl = o.value(QStringLiteral("playlist")).toObject();
    const QJsonObject x = pl.value(QStringLiteral("xtream")).toObject();
    auto pick = [&](const QJsonObject& nested, const char* nestedKey, std::initializer_list<const char*> flat) {
        if (auto t = text(nested, QString::fromLatin1(nestedKey)))
            return t;
        return firstText(o, flat);
    };

    AuthStatus a;
    a.status = text(o, QStringLiteral("status")).value_or(QStringLiteral("ok"));
    a.message = text(o, QStringLiteral("message"));
    a.locked = flag(o, QStringLiteral("locked")).value_or(false);
    a.playlistType = pick(pl, "type", {"playlist_type", "playlistType"});
    a.playlistUrl = pick(pl, "url", {"playlist_url", "playlistUrl"});
    a.xtreamUrl = pick(x, "url", {"xtream_url", "xtreamUrl"});
    a.xtreamUsername = pick(x, "username", {"xtream_username", "xtreamUsername"});
    a.xtreamPassword = pick(x, "password", {"xtream_password", "xtreamPassword"});
    a.resellerId = firstText(o, {"reseller_id", "resellerId"});
    a.playlists = PlaylistsSnapshot::fromAnswer(o);
    a.syncGroupId = text(o, QStringLiteral("sync_group_id"));
    return a;
}

QJsonObject AuthStatus::toJson() const
{
    auto put = [](QJsonObject& o, const char* key, const std::optional<QString>& v) {
        if (v)
            o.insert(QString::fromLatin1(key), *v);
    };
    QJsonObject o;
    o.insert(QStringLiteral("status"), status);
    put(o, "message", message);
    o.insert(QStringLiteral("locked"), locked);
    QJsonObject pl;
    put(pl, "type", playlistType);
    put(pl, "url", playlistUrl);
    QJsonObject x;
    put(x, "url", xtreamUrl);
    put(x, "username", xtreamUsername);
    put(x, "password", xtreamPassword);
    if (!x.isEmpty())
        pl.insert(QStringLiteral("xtream"), x);
    if (!pl.isEmpty())
        o.insert(QStringLiteral("playlist"), pl);
    put(o, "reseller_id", resellerId);
    if (playlists) {
        const QJsonObject cache = playlists->toCacheJson();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it.key() != QLatin1String("locked") && it.key() != QLatin1String("fetched_at_ms"))
                o.insert(it.key(), it.value());
    }
    put(o, "sync_group_id", syncGroupId);
    return o;
}

#pragma once

#include "models/channel.h"
#include "services/http_client.h"
#include "services/xtream_client.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

// What a provider tells about a film.
struct VodDetails {
    QString plot, genre, cast, director, year, rating, runtime;
    bool isEmpty() const
    {
        return plot.isEmpty() && genre.isEmpty() && cast.isEmpty() && director.isEmpty() && year.isEmpty() &&
               rating.isEmpty() && runtime.isEmpty();
    }
    bool operator==(const VodDetails&) const = default;
    // The "info" object of a "get_vod_info" answer.
    static VodDetails fromInfo(const QJsonObject& info);
};

// The parts of a provider movie URL ".../movie/<user>/<pass>/<id>.<ext>".
struct ProviderMovieUrl {
    QString base, username, password, streamId;
    static std::optional<ProviderMovieUrl> parse(const QString& url);
};

// Film details from the provider's "get_vod_info", cached: up to 64 results
// (oldest dropped first); a failed or empty lookup is remembered for 30 s.
class VodDetailsService {
public:
    explicit VodDetailsService(HttpClient* http = nullptr) : _http(http) {}
    static VodDetailsService& instance();

    // None when the channel's URL is not a provider movie URL, or the lookup
    // failed or found nothing. With credentials whose user and password are
    // the URL's, their server is asked instead of the URL's.
    QCoro::Task<std::optional<VodDetails>> lookup(Channel movie, std::optional<XtreamCredentials> creds = std::nullopt);

    static constexpr int kMaxEntries = 64;
    static constexpr qint64 kNegativeMs = 30000;

private:
    HttpClient* _http;
    QHash<QString, VodDetails> _cache;
    QList<QString> _order;
    QHash<QString, qint64> _failedAt;
};

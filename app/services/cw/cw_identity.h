#pragma once

#include "models/channel.h"
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/title_identity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The parts of an episode name: "Show - S1 E2 - Pilot".
struct CwEpisodeParts {
    QString seriesName;
    int season = 0;
    std::optional<int> episode; // absent for an "E?" marker
    QString episodeTitle;       // may be empty
    bool operator==(const CwEpisodeParts&) const = default;
};

// The identity facts stored with a continue-watching row. Every field is
// optional and validated on the way in.
struct CwExtras {
    std::optional<QString> c;  // category
    std::optional<QString> h;  // provider host, lower case
    std::optional<QString> i;  // provider item id
    std::optional<QString> x;  // container extension without its dot
    std::optional<int> y;      // year
    std::optional<int> s;      // season
    std::optional<int> e;      // episode
    std::optional<QString> sn; // series name

    bool isEmpty() const { return !c && !h && !i && !x && !y && !s && !e && !sn; }
    // The stored text: "v" (1) first, then "c", "h", "i", "x", "y", "s", "e",
    // "sn", each only when present.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    static std::optional<CwExtras> fromJson(const QJsonValue& value);
    // From a stream URL and the title identity that came with it.
    static std::optional<CwExtras> fromWire(const QString& streamUrl, const std::optional<TitleIdentity>& identity);
    bool operator==(const CwExtras&) const = default;
};

enum class CwKind { movie, episode, opaque };

// The continue-watching identity of a title, independent of the line it
// was watched on.
class CwIdentity {
public:
    CwKind kind = CwKind::movie;
    QString title;    // film or opaque row name; the series title for episodes
    TitleInfo info;   // FavMatch::info of `title`
    std::optional<int> year;
    std::optional<int> season;
    std::optional<int> episode;
    QString episodeTitle;
    std::optional<QString> group;
    std::optional<QString> host;
    std::optional<QString> streamId;
    std::optional<QString> ext;
    std::optional<QString> logoKey;

    static std::optional<CwIdentity> fromChannel(const Channel& channel, const std::optional<CwExtras>& extras = {});
    // The identity of a history row pulled from another device.
    static std::optional<CwIdentity> fromWire(const std::optional<TitleIdentity>& identity, const QString& kind,
                                              const std::optional<QString>& logoUrl, const QString& name,
                                              const QString& streamUrl);
    // Reads "Name S1 E2 …" (capital S and E) or, in any case, "Name S1 E? …".
    static std::optional<CwEpisodeParts> parseEpisode(const QString& title);

    QString baseKey() const;
    QString ik() const;
    // "cwx_" and 12 hexadecimal characters of the identity key's digest.
    QString cwxId() const;

    // The same title: equal kinds and base keys, and the matcher accepts.
    bool same(const CwIdentity& other) const;
    // As `same`, but a film whose year is known on one side only counts too.
    bool sameForAlias(const CwIdentity& other) const;
    // This episode belongs to the series of that title and poster.
    bool isEpisodeOf(const QString& seriesTitle, const std::optional<QString>& seriesLogoUrl) const;
    // The persisted extras.
    CwExtras toExtras() const;
    // The reference with which the title is looked up on a line.
    FavRef toRef(const std::optional<QString>& logoUrl, const QString& url = QString()) const;

    bool _matcherAccepts(const CwIdentity& other) const;
    // The poster image (width 342) of a poster key; none for an empty key.
    static std::optional<QString> _posterUrl(const std::optional<QString>& key);
};

#pragma once

#include "models/channel.h"
#include "services/cloudsync/title_identity.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// The reference form of a favourite passed between favourites, continue
// watching, cloud sync and the link store.
struct FavRef {
    QString url;
    QString kind;
    QString name;
    std::optional<QString> logo;
    QString category;
    QString tvg;
    QString tmdb;
    std::optional<int> year;
    std::optional<QString> token; // identity token

    // The token decoded (none without a valid token).
    std::optional<TitleIdentity> identity() const;
    // The poster key of the logo, or an empty text.
    QString logoKey() const;
    bool operator==(const FavRef&) const = default;
};

// Facts a detail screen adds to a favourite.
struct FavExtras {
    std::optional<int> year;
    std::optional<QString> tmdb;
};

// The stored identity of one favourite URL. Every field obeys its rule;
// invalid input becomes an empty or absent field.
struct FavIdent {
    enum Flag { markedHere = 1, notedFromRow = 2, moved = 4 };

    QString kind; // "live", "movie", "series" or "radio"
    QString name;
    std::optional<QString> logo;
    QString category;
    QString tvg;
    QString tmdb;
    std::optional<int> year;
    int flags = 0;

    static std::optional<FavIdent> fromChannel(const Channel& channel, const std::optional<FavExtras>& extras = {},
                                               int flags = markedHere);
    static std::optional<FavIdent> fromTuple(const QJsonValue& value);
    static std::optional<FavIdent> fromRef(const FavRef& ref);
    // [kind, name, logo, category, tvg, tmdb, year, flags]; absent logo and
    // year as null.
    QJsonArray toTuple() const;
    FavRef toRef(const QString& url) const;
    std::optional<TitleIdentity> toIdentity(const std::optional<TitleIdentity>& identity) const;

    static FavIdent mergeWire(const FavIdent& ident, const FavRef& ref);
    static FavRef withIdentity(const FavRef& ref);
    FavIdent updatedWith(const FavIdent& newer) const;
    FavIdent fillGapsFrom(const FavIdent& other) const;
    FavIdent fillFromRow(const Channel& channel) const;
    FavIdent withFlags() const;

    static QString cleanCategory(const std::optional<QString>& text);
    static QString cleanTmdb(const std::optional<QString>& text);
    static QString cleanName(const std::optional<QString>& text);
    static std::optional<QString> cleanLogo(const std::optional<QString>& text);
    static QString cleanTvg(const std::optional<QString>& text);
    static bool isKind(const QString& kind);
    static std::optional<int> cleanYear(const std::optional<int>& year);

    bool operator==(const FavIdent&) const = default;
};

size_t qHash(const FavIdent& f, size_t seed = 0);

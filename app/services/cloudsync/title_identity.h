#pragma once

#include "models/channel.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// Which title an item is, independently of the playlist it came from. Every
// field is optional; the builders keep only values inside the ranges and
// character rules of the identity token.
struct TitleIdentity {
    std::optional<QString> c;  // category
    std::optional<int> y;      // release year
    std::optional<QString> i;  // provider item id
    std::optional<QString> g;  // guide (tvg) id
    std::optional<int> t;      // TMDB id
    std::optional<QString> sn; // series name
    std::optional<QString> si; // series id
    std::optional<int> s;      // season
    std::optional<int> e;      // episode

    bool isEmpty() const { return !c && !y && !i && !g && !t && !sn && !si && !s && !e; }
    // For logs only.
    QString toString() const;
    bool operator==(const TitleIdentity&) const = default;
};

size_t qHash(const TitleIdentity& id, size_t seed = 0);

class TitleIdentityOf {
public:
    // The identity a catalogue item shows; none when it shows nothing.
    static std::optional<TitleIdentity> fromChannel(const Channel& channel);
};

#pragma once

#include "models/channel.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// One page of the title search in the movies or series section.
struct CwSearch {
    QList<Channel> rows;
    // The search covered the whole section and nothing was cut short.
    bool complete = false;
    // Fetches the next page within the given time-out (ms); empty when
    // there is none.
    std::function<QCoro::Task<CwSearch>(int timeoutMs)> more;
};

// The login a provider stream URL carries.
struct CwLogin {
    QString user;
    QString password;
    bool operator==(const CwLogin&) const = default;
};

class CwResolver {
public:
    // The user and password of "…/kind/user/password/x" or of
    // "…/user/password/123[.ext]" (whose user is not a kind word); none
    // otherwise.
    static std::optional<CwLogin> loginOf(const QString& url);
};

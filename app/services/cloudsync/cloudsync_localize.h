#pragma once

#include "services/cw/seen_accounts.h"

#include <QList>
#include <QString>

#include <optional>

// Helpers that compare provider hosts of stream URLs, and the rewriting of
// another account's stream URL onto this device's line on the same host.
class SyncLocalize {
public:
    // The lower-case host and port of a URL without scheme, user info, path,
    // ":80" or ":443"; empty for an empty URL or one without a host.
    static QString authorityOf(const QString& url);
    // The authority without its port; a bracketed IPv6 authority stays whole.
    static QString hostPart(const QString& authority);
    // `url` ("…/kind/user/password/id.ext" or "…/user/password/123.ext") on
    // the line of this device that lives on its host (`preferred` when it
    // does, else the first such line); none when no line is on that host,
    // when one of them already has the URL's user, or when the URL has
    // neither shape.
    static std::optional<QString> localize(const QString& url, const QList<SyncLine>& lines,
                                           const std::optional<SyncLine>& preferred = std::nullopt);
};

#pragma once

#include <QString>

// Helpers that compare provider hosts of stream URLs.
class SyncLocalize {
public:
    // The lower-case host and port of a URL without scheme, user info, path,
    // ":80" or ":443"; empty for an empty URL or one without a host.
    static QString authorityOf(const QString& url);
    // The authority without its port; a bracketed IPv6 authority stays whole.
    static QString hostPart(const QString& authority);
};

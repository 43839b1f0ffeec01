#include "services/cw/cw_resolver.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& kindedLogin()
{
    static const QRegularExpression re(QStringLiteral("^https?://[^/]+/(?:live|movie|series)/([^/]+)/([^/]+)/[^/]+$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& bareLogin()
{
    static const QRegularExpression re(QStringLiteral("^https?://[^/]+/([^/]+)/([^/]+)/\\d+(?:\\.[A-Za-z0-9]+)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

std::optional<CwLogin> CwResolver::loginOf(const QString& url)
{
    const QString u = url.trimmed();
    if (const auto m = kindedLogin().match(u); m.hasMatch())
        return CwLogin{m.captured(1), m.captured(2)};
    if (const auto m = bareLogin().match(u); m.hasMatch()) {
        const QString first = m.captured(1).toLower();
        if (first == QLatin1String("live") || first == QLatin1String("movie") || first == QLatin1String("series"))
            return std::nullopt;
        return CwLogin{m.captured(1), m.captured(2)};
    }
    return std::nullopt;
}

/*
 * Maps catalogue items to and from JSON and derives two reduced forms, the display name and the
 * watch record copy. Reading and writing agree on absence: a member that toJson leaves out comes
 * back as an empty optional.
 */
#include "models/channel.h"

#include "models/json_read.h"
#include "models/text_sanitizer.h"

#include <climits>

QString Channel::displayName() const { return TextSanitizer::clean(name); }

Channel Channel::watchRecordCopy() const
{
    Channel c;
    // An item without an id is keyed by its stream URL, so the copy's id is empty only when both
    // are.
    c.id = id.isEmpty() ? streamUrl : id;
    c.name = name;
    c.streamUrl = streamUrl;
    c.logoUrl = logoUrl;
    c.groupTitle = groupTitle;
    c.type = type;
    return c;
}

QJsonObject Channel::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("stream_url"), streamUrl);
    if (logoUrl)
        o.insert(QStringLiteral("logo_url"), *logoUrl);
    o.insert(QStringLiteral("group_title"), groupTitle);
    if (tvgId)
        o.insert(QStringLiteral("tvg_id"), *tvgId);
    if (tvgChno)
        o.insert(QStringLiteral("tvg_chno"), *tvgChno);
    if (tvgProgram)
        o.insert(QStringLiteral("tvg_program"), *tvgProgram);
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("catchup_days"), catchupDays);
    return o;
}

std::optional<Channel> Channel::fromJson(const QJsonObject& o)
{
    using namespace jsonread;
    Channel c;
    c.id = text(o, QStringLiteral("id")).value_or(QString());
    c.streamUrl = text(o, QStringLiteral("stream_url")).value_or(QString());
    // An empty string counts the same as a missing member here.
    if (c.id.isEmpty() && c.streamUrl.isEmpty())
        return std::nullopt;
    c.name = text(o, QStringLiteral("name")).value_or(QString());
    c.logoUrl = text(o, QStringLiteral("logo_url"));
    c.groupTitle = text(o, QStringLiteral("group_title")).value_or(QString());
    c.tvgId = text(o, QStringLiteral("tvg_id"));
    // The range test must come before the cast: 3000000000 does not fit an int and leaves the
    // field absent.
    if (auto n = integer(o, QStringLiteral("tvg_chno")); n && *n >= INT_MIN && *n <= INT_MAX)
        c.tvgChno = static_cast<int>(*n);
    c.tvgProgram = text(o, QStringLiteral("tvg_program"));
    c.type = text(o, QStringLiteral("type")).value_or(QString());
    // Out-of-range values are not clamped: 400 leaves the default 0, not 365.
    if (auto d = integer(o, QStringLiteral("catchup_days")); d && *d >= 0 && *d <= 365)
        c.catchupDays = static_cast<int>(*d);
    return c;
}

#include "services/xtream_catalog.h"

#include <QJsonObject>

QString xtreamText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return {};
}

XtreamLiveLists xtreamLiveToChannels(const QJsonArray& items, const QHash<QString, QString>& categoriesById,
                                     const XtreamCredentials& creds)
{
    XtreamLiveLists out;
    out.live.reserve(items.size());
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        const QString id = xtreamText(o.value(QStringLiteral("stream_id")));
        const QString name = xtreamText(o.value(QStringLiteral("name")));
        if (id.isEmpty() || name.isEmpty())
            continue;
        Channel c;
        c.id = id;
        c.name = name;
        const QString direct = xtreamText(o.value(QStringLiteral("direct_source")));
        c.streamUrl = XtreamClient::isValidStreamUrl(direct)
                          ? direct
                          : XtreamClient::buildStreamUrl(creds.baseUrl, QStringLiteral("ts"), creds.password, id,
                                                         QStringLiteral("live"), creds.username);
        const QString icon = xtreamText(o.value(QStringLiteral("stream_icon")));
        if (!icon.isEmpty())
            c.logoUrl = icon;
        const QString epg = xtreamText(o.value(QStringLiteral("epg_channel_id")));
        if (!epg.isEmpty())
            c.tvgId = epg;
        bool numOk = false;
        const int num = xtreamText(o.value(QStringLiteral("num"))).toInt(&numOk);
        if (numOk && num >= 0)
            c.tvgChno = num;
        const QString cat = xtreamText(o.value(QStringLiteral("category_id")));
        c.groupTitle = categoriesById.value(cat);
        if (c.groupTitle.isEmpty())
            c.groupTitle = Channel::kUncategorized;
        if (xtreamText(o.value(QStringLiteral("tv_archive"))) == QLatin1String("1")) {
            const int days = xtreamText(o.value(QStringLiteral("tv_archive_duration"))).toInt();
            c.catchupDays = qBound(0, days, 365);
        }
        const bool radio = xtreamText(o.value(QStringLiteral("stream_type"))) == QLatin1String("radio_streams");
        c.type = radio ? QStringLiteral("radio") : QStringLiteral("live");
        (radio ? out.radios : out.live).append(std::move(c));
    }
    return out;
}

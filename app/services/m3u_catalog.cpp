/*
 * Sorts playlist entries into live channels, radios, movies and series, and gives them ids.
 * m3uToCatalog drives the work: it decodes the URLs first, has m3uEntryIds choose ids over the
 * whole list, then builds one item per record and files it by the type m3uItemType returns. The
 * ids need two passes, because a provider's number can be kept only once it is known to belong to
 * a single address. The functions hold no state between calls beyond their compiled patterns, so
 * the same input gives the same ids.
 */
#include "services/m3u_catalog.h"

#include "utils/collation_key.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

QString m3uItemType(const QString& url, const QString& group, bool radioMark)
{
    // Matching on the path alone keeps a host name or query text from deciding the type. The URL
    // form is tested before the radio mark, so a marked entry under "/movie/" is still a movie.
    const QString path = QUrl(url).path();
    if (path.contains(QLatin1String("/movie/"), Qt::CaseInsensitive))
        return QStringLiteral("movie");
    if (path.contains(QLatin1String("/series/"), Qt::CaseInsensitive))
        return QStringLiteral("series");
    if (radioMark)
        return QStringLiteral("radio");
    // The lookarounds demand a whole word: "Web-Radio" and "Radios FM" match, "Radiology" does
    // not.
    static const QRegularExpression radioWord(QStringLiteral("(?<![\\p{L}\\p{N}])radio(s)?(?![\\p{L}\\p{N}])"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!group.isEmpty() && radioWord.match(group).hasMatch())
        return QStringLiteral("radio");
    return QStringLiteral("live");
}

std::optional<QString> m3uProviderStreamId(const QString& url)
{
    // ".../live/user/pass/123.ts", ".../user/pass/123"
    static const QRegularExpression providerForm(QStringLiteral("/(?:live/|movie/|series/)?[^/]+/[^/]+/(\\d{1,12})(?:\\.[A-Za-z0-9]{1,6})?$"));
    const QRegularExpressionMatch m = providerForm.match(QUrl(url).path());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

QString m3uAddressId(const QString& url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QStringList m3uEntryIds(const QStringList& urls)
{
    QList<std::optional<QString>> streamIds;
    streamIds.reserve(urls.size());
    // The first address each stream id was seen with, and the ids seen
    // with more than one address.
    QHash<QString, QString> addressOf;
    QSet<QString> shared;
    for (const QString& url : urls) {
        std::optional<QString> id = m3uProviderStreamId(url);
        if (id) {
            // Only the first address is kept per id. With paths "/a/b/1.m3u8" and "/c/d/1.m3u8"
            // the second differs from the stored one, so "1" becomes shared and both entries get
            // hashed ids below.
            const auto it = addressOf.constFind(*id);
            if (it == addressOf.cend())
                addressOf.insert(*id, url);
            else if (*it != url)
                shared.insert(*id);
        }
        streamIds.append(std::move(id));
    }
    QStringList ids;
    ids.reserve(urls.size());
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const std::optional<QString>& id = streamIds.at(i);
        ids.append(id && !shared.contains(*id) ? *id : m3uAddressId(urls.at(i)));
    }
    return ids;
}

PlaylistData m3uToCatalog(const M3uPlaylist& p, const QString& name)
{
    PlaylistData data;
    data.name = name;
    if (!p.epgUrl.isEmpty())
        data.metadata.insert(QStringLiteral("epgUrl"), p.epgUrl);
    QStringList urls;
    urls.reserve(p.size());
    for (int i = 0; i < p.size(); ++i)
        urls.append(p.text(i, M3uField::Url));
    const QStringList ids = m3uEntryIds(urls);
    for (int i = 0; i < p.size(); ++i) {
        const M3uRecord& r = p.records.at(i);
        Channel c;
        c.streamUrl = urls.at(i);
        c.name = p.text(i, M3uField::Name);
        c.groupTitle = p.text(i, M3uField::Group);
        if (c.groupTitle.isEmpty())
            c.groupTitle = Channel::kUncategorized;
        const QString logo = p.text(i, M3uField::Logo);
        if (!logo.isEmpty())
            c.logoUrl = logo;
        const QString tvgId = p.text(i, M3uField::TvgId);
        if (!tvgId.isEmpty())
            c.tvgId = tvgId;
        // Zero is a real channel number; -1 in the record means none was given.
        if (r.tvgChno >= 0)
            c.tvgChno = r.tvgChno;
        const QString program = p.text(i, M3uField::TvgProgram);
        if (!program.isEmpty())
            c.tvgProgram = program;
        c.catchupDays = r.catchupDays;
        c.type = m3uItemType(c.streamUrl, c.groupTitle, r.radioMark);
        c.id = ids.at(i);
        if (c.type == QLatin1String("movie"))
            data.movies.append(std::move(c));
        else if (c.type == QLatin1String("series"))
            data.series.append(std::move(c));
        else if (c.type == QLatin1String("radio"))
            data.radios.append(std::move(c));
        else
            data.liveTv.append(std::move(c));
    }
    // Movies and series are kept A to Z, by the shared collation key.
    auto sortAz = [](QList<Channel>& list) {
        // Keys are computed once per item and sorted with the item's index, so the comparisons
        // don't rebuild them. The stable sort leaves items with equal keys in playlist order.
        QList<std::pair<QString, int>> keys;
        keys.reserve(list.size());
        for (int i = 0; i < list.size(); ++i)
            keys.append({collationKeyOf(list.at(i).name), i});
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<Channel> sorted;
        sorted.reserve(list.size());
        for (const auto& k : keys)
            sorted.append(list.at(k.second));
        list = std::move(sorted);
    };
    sortAz(data.movies);
    sortAz(data.series);
    return data;
}

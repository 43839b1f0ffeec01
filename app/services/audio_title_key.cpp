/*
 * Turns a parsed title into a bounded text key, where the prefix keeps a film and a series of the
 * same name apart.
 */
#include "services/audio_title_key.h"

#include "services/cloudsync/fav_match.h"

std::optional<QString> AudioTitleKey::of(const QString& title, const QString& type)
{
    QString key;
    if (type == u"series") {
        const auto episode = FavMatch::episodeOf(title);
        if (!episode)
            return std::nullopt;
        const QString k = FavMatch::titleKey(episode->seriesName);
        if (k.isEmpty())
            return std::nullopt;
        key = QStringLiteral("s|") + k;
    } else if (type == u"movie") {
        const TitleInfo info = FavMatch::info(title);
        if (info.key.isEmpty())
            return std::nullopt;
        // With the key "heat" and the year 1995 this gives "m|heat|1995"; the cut below counts
        // prefix and year too.
        key = QStringLiteral("m|") + info.key;
        if (info.year)
            key += u'|' + QString::number(*info.year);
    } else {
        return std::nullopt;
    }
    return key.left(kMaxLength);
}

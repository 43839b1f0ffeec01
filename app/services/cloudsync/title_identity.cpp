/*
 * Works out which title a catalogue item stands for from the fields the item already carries, and
 * gives that identity a log text and a hash. fromChannel starts from an empty TitleIdentity, fills
 * in each value that passes its check, and returns none when nothing was kept.
 */
#include "services/cloudsync/title_identity.h"

#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/identity_codec.h"
#include "utils/text_classes.h"

namespace {

template <class T>
QString field(const std::optional<T>& v)
{
    if (!v)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *v;
    else
        return QString::number(*v);
}

// "Show S1 E2 …" stored under the group "Show" with an "ep_" id: the group
// is the series, not a category.
bool legacyEpisodeShape(const Channel& ch)
{
    if (!ch.isType(QStringLiteral("series")) || ch.groupTitle.isEmpty() || !ch.id.startsWith(QLatin1String("ep_"))
        || !ch.name.startsWith(ch.groupTitle))
        return false;
    const QStringView rest = QStringView(ch.name).sliced(ch.groupTitle.size());
    if (!rest.startsWith(u" S"))
        return false;
    // For "Show S1 E2" in the group "Show" the rest is " S1 E2": the scan starts at 2, stops at 3,
    // and " E" follows. "Show S E2" stops at 2, so it has no season number and is refused.
    qsizetype i = 2;
    while (i < rest.size() && textclass::isDigit(rest[i]))
        ++i;
    return i > 2 && rest.sliced(i).startsWith(u" E");
}

} // namespace

QString TitleIdentity::toString() const
{
    return QStringLiteral("TitleIdentity(c=%1 y=%2 i=%3 g=%4 t=%5 sn=%6 si=%7 s=%8 e=%9)")
        .arg(field(c), field(y), field(i), field(g), field(t), field(sn), field(si), field(s), field(e));
}

size_t qHash(const TitleIdentity& id, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // An absent field mixes in a constant instead of being skipped, so season 3 alone and episode
    // 3 alone go through different sequences.
    auto h = [&](const auto& v) {
        if (v)
            seed = combine(seed, *v);
        else
            seed = combine(seed, 0x9e3779b9u);
    };
    h(id.c);
    h(id.y);
    h(id.i);
    h(id.g);
    h(id.t);
    h(id.sn);
    h(id.si);
    h(id.s);
    h(id.e);
    return seed;
}

std::optional<TitleIdentity> TitleIdentityOf::fromChannel(const Channel& ch)
{
    TitleIdentity id;
    if (!legacyEpisodeShape(ch)) {
        const QString group = textclass::trimmed(ch.groupTitle);
        if (!group.isEmpty() && group.toLower() != u"uncategorized")
            id.c = IdentityCodec::cleanText(std::optional<QString>(group), 80);
    }
    if (const auto y = FavMatch::info(ch.name).year; y && *y >= 1900 && *y <= 2100)
        id.y = y;
    if (ch.isLiveOrRadio() && ch.tvgId) {
        const QString g = textclass::trimmed(*ch.tvgId);
        if (IdentityCodec::isTvg(g))
            id.g = g;
    }
    if (!FavMatch::parse(ch.streamUrl) && IdentityCodec::isId(ch.id))
        id.i = ch.id;
    if (ch.isType(QStringLiteral("series"))) {
        if (const auto ep = IdentityCodec::fromEpisodeName(ch.name)) {
            id.sn = IdentityCodec::cleanText(std::optional<QString>(ep->seriesName), 80);
            // Season and episode are kept only beside a series name that passed cleanText; alone
            // they would not say which series they belong to.
            if (id.sn) {
                id.s = ep->season;
                id.e = ep->episode;
            }
        }
    }
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

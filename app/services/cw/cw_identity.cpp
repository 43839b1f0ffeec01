#include "services/cw/cw_identity.h"

#include "services/cloudsync/fav_match.h"
#include "utils/text_classes.h"

#include <QRegularExpression>

namespace {

constexpr auto kOptions = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// The first marker, with an optional separator after it.
const QRegularExpression& markerRe()
{
    static const QRegularExpression re(
        QStringLiteral("S[0-9]{1,3}\\s*E(?:[0-9]{1,4}|\\?)(?![0-9])\\s*[-\\x{2013}\\x{2014}\\x{00B7}:|]?\\s*"), kOptions);
    return re;
}

const QRegularExpression& unknownEpisodeRe()
{
    static const QRegularExpression re(
        QStringLiteral("^([^\\n\\r\\x{2028}\\x{2029}]+?)(?:\\s*[-\\x{2013}\\x{2014}\\x{00B7}:]\\s*|\\s+)"
                       "S([0-9]{1,3})\\s*E\\?(?![0-9])\\s*[-\\x{2013}\\x{2014}\\x{00B7}:|]?\\s*([\\s\\S]*)$"),
        kOptions);
    return re;
}

} // namespace

std::optional<CwEpisodeParts> CwIdentity::parseEpisode(const QString& title)
{
    const QString t = textclass::trimmed(title);
    if (t.isEmpty())
        return std::nullopt;
    if (const auto ep = FavMatch::episodeOf(t)) {
        QString episodeTitle;
        if (const auto m = markerRe().match(t); m.hasMatch())
            episodeTitle = textclass::trimmed(t.mid(m.capturedEnd()));
        return CwEpisodeParts{ep->seriesName, ep->season, ep->episode, episodeTitle};
    }
    const auto m = unknownEpisodeRe().match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const QString series = textclass::trimmed(m.captured(1));
    if (series.isEmpty())
        return std::nullopt;
    return CwEpisodeParts{series, m.capturedView(2).toInt(), std::nullopt, textclass::trimmed(m.captured(3))};
}

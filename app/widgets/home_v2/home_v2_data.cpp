/*
 * Turns resume channels, progress, time left and account state into ready-to-show texts and values
 * for the home. The hero and the rail share the same name parsing and lookups, so a title reads
 * the same in both. The status functions build a record that can later be reduced step by step
 * when less of it is to be shown. Missing data leaves an optional unset or selects a fallback
 * text.
 */
#include "widgets/home_v2/home_v2_data.h"

#include "l10n/app_localizations.h"
#include "models/auth_status.h"
#include "services/cw/cw_identity.h"
#include "services/playlist_subscription.h"
#include "utils/bidi_text.h"
#include "models/text_sanitizer.h"

#include <algorithm>

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

// The parts there are, in the reading order of the interface's direction.
QString joinParts(const AppLocalizations& l10n, std::initializer_list<std::optional<QString>> parts)
{
    // Absent and empty parts are dropped before joining, so no separator stands beside a gap.
    QStringList out;
    for (const auto& p : parts)
        if (p && !p->isEmpty())
            out.append(*p);
    return bidi::joined(out, kDot, l10n.isRightToLeft());
}

// The pieces of one channel name. The category is set only for names that do not parse as an
// episode, the two episode fields only for names that do.
struct TitleParts {
    QString title;
    std::optional<QString> category;
    std::optional<QString> seasonEpisode;
    std::optional<QString> episodeTitle;
};

TitleParts partsOf(const AppLocalizations& l10n, const Channel& c)
{
    TitleParts p;
    const std::optional<CwEpisodeParts> ep = CwIdentity::parseEpisode(c.name);
    const QString base = ep ? ep->seriesName : c.name;
    // Each fallback strips less than the one before: the cleaned series or film name, then the
    // sanitised full name, then the raw name trimmed. A name made up only of removable parts thus
    // still gives a title.
    p.title = HomeV2Data::stripQualifier(HomeV2Data::cleanTitle(base));
    if (p.title.isEmpty())
        p.title = TextSanitizer::clean(c.name);
    if (p.title.isEmpty())
        p.title = c.name.trimmed();
    if (!ep) {
        const QString cat = TextSanitizer::clean(c.groupTitle);
        if (!cat.isEmpty())
            p.category = cat;
        return p;
    }
    const QString own = HomeV2Data::ownEpisodeTitle(ep->episodeTitle);
    if (!own.isEmpty())
        p.episodeTitle = own;
    // A season without an episode number gives no season text.
    if (ep->episode)
        p.seasonEpisode = l10n.fill(L10nKey::homeSeasonEpisode,
                                    {{u"s", QString::number(ep->season)}, {u"e", QString::number(*ep->episode)}});
    return p;
}

// An id missing from the map gives nullopt, which keeps it apart from a stored zero.
std::optional<qint64> lookup(const HomeTimeLeft& m, const QString& id)
{
    const auto it = m.constFind(id);
    return it == m.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

std::optional<double> lookup(const HomeProgress& m, const QString& id)
{
    const auto it = m.constFind(id);
    return it == m.constEnd() ? std::nullopt : std::optional<double>(*it);
}

} // namespace

bool HomeV2Data::isVod(const Channel& c) { return c.type == QLatin1String("movie") || c.type == QLatin1String("series"); }

int HomeV2Data::heroIndex(const QList<Channel>& resume)
{
    // Live channels are passed over, so the hero is the first film or series in the list's order;
    // -1 means there is none.
    for (int i = 0; i < resume.size(); ++i)
        if (isVod(resume[i]))
            return i;
    return -1;
}

std::optional<double> HomeV2Data::shownProgress(std::optional<double> fraction)
{
    // No bar is shown for a missing, NaN, zero or negative fraction. Larger values are capped, so
    // 1.2 shows as 1.0.
    if (!fraction || std::isnan(*fraction) || !(*fraction > 0))
        return std::nullopt;
    return std::min(*fraction, 1.0);
}

std::optional<HomeV2HeroInfo> HomeV2Data::hero(const AppLocalizations& l10n, const QList<Channel>& resume,
                                               const HomeTimeLeft& timeLeftById, const HomeProgress& progress)
{
    const int i = heroIndex(resume);
    if (i < 0)
        return std::nullopt;
    const Channel& c = resume[i];
    const TitleParts p = partsOf(l10n, c);
    HomeV2HeroInfo info;
    info.title = p.title;
    // Time left comes last, after the episode texts or the category; with no part present the
    // subtitle stays unset.
    const QString sub = joinParts(l10n, {p.seasonEpisode, p.episodeTitle, p.category, timeLeft(l10n, lookup(timeLeftById, c.id))});
    if (!sub.isEmpty())
        info.subtitle = sub;
    info.progress = shownProgress(lookup(progress, c.id));
    return info;
}

QList<HomeV2RailItem> HomeV2Data::rail(const AppLocalizations& l10n, const QList<Channel>& resume,
                                       const HomeProgress& progress, const HomeTimeLeft& timeLeftById)
{
    QList<HomeV2RailItem> out;
    out.reserve(resume.size());
    for (const Channel& c : resume) {
        HomeV2RailItem item;
        item.channel = c;
        if (isVod(c)) {
            const TitleParts p = partsOf(l10n, c);
            item.title = p.title;
            // The rail leaves out the episode title and the category that the hero shows, and
            // falls back to the type label rather than an empty line.
            item.subtitle = joinParts(l10n, {p.seasonEpisode, timeLeft(l10n, lookup(timeLeftById, c.id))});
            if (item.subtitle.isEmpty())
                item.subtitle = typeLabel(l10n, c.type);
            item.progress = shownProgress(lookup(progress, c.id));
        } else {
            // Live items get no progress, even when the map holds a value for their id.
            item.title = cleanTitle(c.name);
            if (item.title.isEmpty())
                item.title = c.name.trimmed();
            item.subtitle = l10n.live();
        }
        out.append(item);
    }
    return out;
}

QString HomeV2Data::typeLabel(const AppLocalizations& l10n, const QString& type)
{
    if (type == QLatin1String("movie"))
        return l10n.movies();
    if (type == QLatin1String("series"))
        return l10n.series();
    return l10n.live();
}

std::optional<QString> HomeV2Data::timeLeft(const AppLocalizations& l10n, std::optional<qint64> us)
{
    if (!us || *us <= 0)
        return std::nullopt;
    // Microseconds are cut to whole seconds, then minutes are rounded up: 61 s gives 2 minutes.
    // 3,541 s rounds up to 60 minutes and so takes the hour form, 1 h 0 min.
    const qint64 s = *us / 1'000'000;
    const qint64 m = (s + 59) / 60;
    if (m < 60)
        return l10n.fill(L10nKey::homeMinLeft, {{u"m", QString::number(m)}});
    return l10n.fill(L10nKey::homeHrMinLeft, {{u"h", QString::number(m / 60)}, {u"m", QString::number(m % 60)}});
}

std::optional<HomeV2StatusInfo> HomeV2Data::status(const AppLocalizations& l10n, const AppStatusModel& model,
                                                   const std::optional<PlaylistSubscription>& account,
                                                   const QString& versionLabel)
{
    // These two kinds show no status at all, whatever the account holds.
    if (model.kind == AppStatusKind::hidden || model.kind == AppStatusKind::unverified)
        return std::nullopt;
    HomeV2StatusInfo info;
    if (model.kind == AppStatusKind::active && account) {
        if (account->expDate) {
            info.expiryLine = l10n.playlistExpires() + QLatin1Char(' ') + account->formattedExpDate();
            // The tone turns to danger below 10,800 s (three hours) and to warn below 86,400 s
            // (one day): 7,200 s left is danger, 50,000 s is warn. A banned or expired account is
            // danger even when the seconds left are unknown. The danger test must come first, as
            // its range lies within the other.
            const auto left = account->secondsLeft;
            if (account->banned || account->expired || (left && *left < 10'800))
                info.tone = HomeV2Tone::danger;
            else if (left && *left < 86'400)
                info.tone = HomeV2Tone::warn;
        }
        // The devices line needs both the active count and the maximum.
        if (account->activeCons && account->maxConnections) {
            const QString devices = SubscriptionText::devices(*account, l10n);
            if (!devices.isEmpty())
                info.devicesLine = devices;
        }
    }
    info.color = model.kind == AppStatusKind::active ? QColor(0x37, 0xD2, 0x7A) : QColor(0xFF, 0x3B, 0x3B);
    AppStatusTexts texts;
    texts.active = l10n.active();
    texts.providerExpired = l10n.providerExpired();
    texts.banned = l10n.subStatusBanned();
    info.label = model.label(texts);
    if (!versionLabel.isEmpty())
        info.versionLabel = versionLabel;
    return info;
}

HomeV2StatusInfo HomeV2Data::offline(const AppLocalizations& l10n)
{
    HomeV2StatusInfo info;
    info.color = QColor(0xFF, 0x3B, 0x3B);
    info.label = l10n.homeOfflineLabel();
    info.hint = l10n.homeOfflineHint();
    return info;
}

bool HomeV2Data::isOffline(const std::optional<AuthStatus>& record, bool recordPending)
{
    // While the record is pending or absent nothing is known yet, so the home does not claim to be
    // offline.
    if (recordPending || !record)
        return false;
    return record->status == QLatin1String("unknown");
}

QString HomeV2Data::groupedCount(qint64 n, const QString& code)
{
    // The comma serves every language code not listed below.
    QString sep = QStringLiteral(",");
    static const QStringList dots = {QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("it"),
                                     QStringLiteral("da"), QStringLiteral("nb"), QStringLiteral("no")};
    static const QStringList spaces = {QStringLiteral("fr"), QStringLiteral("sv"), QStringLiteral("fi")};
    if (dots.contains(code))
        sep = QStringLiteral(".");
    else if (spaces.contains(code))
        sep = QStringLiteral("\u00A0");
    // |n| without overflow for the smallest value.
    const quint64 mag = n < 0 ? quint64(-(n + 1)) + 1 : quint64(n);
    const QString digits = QString::number(mag);
    QString out;
    if (n < 0)
        out.append(QLatin1Char('-'));
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Separators are placed by the digits still to come: in 1234567 they go before the digits
        // with 6 and 3 remaining, giving 1,234,567. The check on i keeps 123456 from starting with
        // one.
        const qsizetype remaining = digits.size() - i;
        if (i > 0 && remaining % 3 == 0)
            out.append(sep);
        out.append(digits[i]);
    }
    return out;
}

// Higher levels carry less: 0 keeps everything, 1 drops the devices line, 2 also the version, and
// 3 or more leaves only colour, label and tone.
HomeV2StatusInfo HomeV2StatusInfo::atLevel(int level) const
{
    if (level <= 0)
        return *this;
    HomeV2StatusInfo out;
    out.color = color;
    out.label = label;
    out.tone = tone;
    if (level == 1)
        out.versionLabel = versionLabel;
    if (level <= 2) {
        out.expiryLine = expiryLine;
        out.hint = hint;
    }
    return out;
}

QString HomeV2StatusInfo::semanticLabel() const
{
    // The version label is left out of the spoken text.
    QStringList parts;
    for (const std::optional<QString>& p : {std::optional<QString>(label), expiryLine, devicesLine, hint})
        if (p && !p->isEmpty())
            parts.append(*p);
    return parts.join(QStringLiteral(", "));
}

size_t qHash(const HomeV2StatusInfo& s, size_t seed)
{
    // The has_value flags keep an unset optional apart from one that holds an empty string, which
    // value_or alone would merge.
    return qHashMulti(seed, s.color.rgba(), s.label, s.expiryLine.value_or(QString()), int(s.tone),
                      s.devicesLine.value_or(QString()), s.versionLabel.value_or(QString()), s.hint.value_or(QString()),
                      s.expiryLine.has_value(), s.devicesLine.has_value(), s.versionLabel.has_value(), s.hint.has_value());
}

#include "widgets/home_v2/home_v2_data.h"

#include "l10n/app_localizations.h"
#include "models/auth_status.h"
#include "services/cw/cw_identity.h"
#include "services/playlist_subscription.h"
#include "models/text_sanitizer.h"
#include "utils/text_classes.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace textclass;

namespace {

// Two capitals at the start of a feed tag that are ordinary words instead.
bool isCommonWord(QStringView two)
{
    static const std::array<QStringView, 18> words = {u"AI", u"TV", u"DJ", u"MR", u"MS", u"DR", u"OK", u"PC", u"VR",
                                                      u"UN", u"UP", u"GO", u"IF", u"WE", u"AM", u"PM", u"IQ", u"EX"};
    return std::find(words.begin(), words.end(), two) != words.end();
}

// "^([A-Z]{2})(?:-[A-Z]{2,5})?\s+-\s+(?=\S)": the end of the match, or -1.
qsizetype feedTagEnd(QStringView t)
{
    const qsizetype k = HomeV2Data::feedTagHeadEnd(t);
    return k < t.size() ? k : -1;
}

const QRegularExpression& markerRe()
{
    static const QRegularExpression re(QStringLiteral("S[0-9]{1,3}\\s*E[0-9]{1,4}(?![0-9])"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

qsizetype HomeV2Data::feedTagHeadEnd(QStringView t)
{
    const qsizetype n = t.size();
    if (n < 2 || !isAsciiUpper(t[0]) || !isAsciiUpper(t[1]))
        return -1;
    qsizetype i = 2;
    if (i < n && t[i] == u'-') {
        qsizetype j = i + 1;
        while (j < n && isAsciiUpper(t[j]))
            ++j;
        if (j - i - 1 < 2 || j - i - 1 > 5)
            return -1;
        i = j;
    }
    qsizetype j = i;
    while (j < n && isSpace(t[j]))
        ++j;
    if (j == i || j >= n || t[j] != u'-')
        return -1;
    qsizetype k = j + 1;
    while (k < n && isSpace(t[k]))
        ++k;
    return k == j + 1 ? -1 : k;
}

bool HomeV2Data::isQualifierCode(QStringView code)
{
    static const std::array<QStringView, 260> codes = [] {
        std::array<QStringView, 260> a = {
            u"AD", u"AE", u"AF", u"AG", u"AL", u"AM", u"AO", u"AQ", u"AR", u"AS", u"AT", u"AU", u"AW", u"AX", u"AZ",
            u"BA", u"BB", u"BD", u"BE", u"BF", u"BG", u"BH", u"BI", u"BJ", u"BL", u"BM", u"BN", u"BO", u"BQ", u"BR",
            u"BS", u"BT", u"BV", u"BW", u"BY", u"BZ", u"CA", u"CC", u"CD", u"CF", u"CG", u"CH", u"CI", u"CK", u"CL",
            u"CM", u"CN", u"CO", u"CR", u"CU", u"CV", u"CW", u"CX", u"CY", u"CZ", u"DE", u"DJ", u"DK", u"DM", u"DO",
            u"DZ", u"EC", u"EE", u"EG", u"EH", u"ER", u"ES", u"ET", u"FI", u"FJ", u"FK", u"FM", u"FO", u"FR", u"GA",
            u"GB", u"GD", u"GE", u"GF", u"GG", u"GH", u"GI", u"GL", u"GM", u"GN", u"GP", u"GQ", u"GR", u"GS", u"GT",
            u"GU", u"GW", u"GY", u"HK", u"HM", u"HN", u"HR", u"HT", u"HU", u"ID", u"IE", u"IL", u"IM", u"IN", u"IO",
            u"IQ", u"IR", u"IS", u"IT", u"JE", u"JM", u"JO", u"JP", u"KE", u"KG", u"KH", u"KI", u"KM", u"KN", u"KP",
            u"KR", u"KW", u"KY", u"KZ", u"LA", u"LB", u"LC", u"LI", u"LK", u"LR", u"LS", u"LT", u"LU", u"LV", u"LY",
            u"MA", u"MC", u"MD", u"ME", u"MF", u"MG", u"MH", u"MK", u"ML", u"MM", u"MN", u"MO", u"MP", u"MQ", u"MR",
            u"MS", u"MT", u"MU", u"MV", u"MW", u"MX", u"MY", u"MZ", u"NA", u"NC", u"NE", u"NF", u"NG", u"NI", u"NL",
            u"NO", u"NP", u"NR", u"NU", u"NZ", u"OM", u"PA", u"PE", u"PF", u"PG", u"PH", u"PK", u"PL", u"PM", u"PN",
            u"PR", u"PS", u"PT", u"PW", u"PY", u"QA", u"RE", u"RO", u"RS", u"RU", u"RW", u"SA", u"SB", u"SC", u"SD",
            u"SE", u"SG", u"SH", u"SI", u"SJ", u"SK", u"SL", u"SM", u"SN", u"SO", u"SR", u"SS", u"ST", u"SV", u"SX",
            u"SY", u"SZ", u"TC", u"TD", u"TF", u"TG", u"TH", u"TJ", u"TK", u"TL", u"TM", u"TN", u"TO", u"TR", u"TT",
            u"TW", u"TZ", u"UA", u"UG", u"UM", u"US", u"UY", u"UZ", u"VA", u"VC", u"VE", u"VG", u"VI", u"VN", u"VU",
            u"WF", u"WS", u"YE", u"YT", u"ZA", u"ZM", u"ZW", u"UK", u"EU", u"EN", u"JA", u"ZH", u"KO", u"HI", u"FA",
            u"UR", u"HE", u"EL", u"CS", u"NB"};
        std::sort(a.begin(), a.end());
        return a;
    }();
    return std::binary_search(codes.begin(), codes.end(), code);
}

QString HomeV2Data::cleanTitle(const QString& text)
{
    const QString t = TextSanitizer::clean(text);
    const qsizetype end = feedTagEnd(t);
    if (end < 0 || isCommonWord(QStringView(t).first(2)))
        return t;
    const QString rest = trimmed(t.mid(end));
    return rest.isEmpty() ? t : rest;
}

QString HomeV2Data::stripQualifier(const QString& text)
{
    if (!text.contains(u'('))
        return text;
    // Every "\s*\(([A-Z]{2})\)" with a known code goes, with its leading spaces.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype copied = 0; // text before this index is in `out` or removed
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (text[i] != u'(' || !isAsciiUpper(text[i + 1]) || !isAsciiUpper(text[i + 2]) || text[i + 3] != u')')
            continue;
        if (!isQualifierCode(QStringView(text).sliced(i + 1, 2)))
            continue;
        qsizetype start = i;
        while (start > copied && isSpace(text[start - 1]))
            --start;
        out.append(QStringView(text).sliced(copied, start - copied));
        copied = i + 4;
        i += 3;
    }
    out.append(QStringView(text).sliced(copied));
    // Collapse runs of two or more white-space characters, then trim.
    QString collapsed;
    collapsed.reserve(out.size());
    for (qsizetype i = 0; i < out.size();) {
        if (isSpace(out[i]) && i + 1 < out.size() && isSpace(out[i + 1])) {
            while (i < out.size() && isSpace(out[i]))
                ++i;
            collapsed.append(u' ');
            continue;
        }
        collapsed.append(out[i]);
        ++i;
    }
    const QString result = trimmed(collapsed);
    return result.isEmpty() ? text : result;
}

QString HomeV2Data::ownEpisodeTitle(const QString& text)
{
    const QString t = TextSanitizer::clean(text);
    qsizetype end = -1;
    for (auto it = markerRe().globalMatch(t); it.hasNext();)
        end = it.next().capturedEnd();
    if (end < 0)
        return t;
    qsizetype i = end;
    while (i < t.size()) {
        const QChar c = t[i];
        if (isSpace(c) || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'\u00B7' || c == u':' || c == u'|')
            ++i;
        else
            break;
    }
    return TextSanitizer::clean(t.mid(i));
}

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

QString joinParts(std::initializer_list<std::optional<QString>> parts)
{
    QStringList out;
    for (const auto& p : parts)
        if (p && !p->isEmpty())
            out.append(*p);
    return out.join(kDot);
}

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
    if (ep->episode)
        p.seasonEpisode = l10n.fill(L10nKey::homeSeasonEpisode,
                                    {{u"s", QString::number(ep->season)}, {u"e", QString::number(*ep->episode)}});
    return p;
}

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
    for (int i = 0; i < resume.size(); ++i)
        if (isVod(resume[i]))
            return i;
    return -1;
}

std::optional<double> HomeV2Data::shownProgress(std::optional<double> fraction)
{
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
    const QString sub = joinParts({p.seasonEpisode, p.episodeTitle, p.category, timeLeft(l10n, lookup(timeLeftById, c.id))});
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
            item.subtitle = joinParts({p.seasonEpisode, timeLeft(l10n, lookup(timeLeftById, c.id))});
            if (item.subtitle.isEmpty())
                item.subtitle = typeLabel(l10n, c.type);
            item.progress = shownProgress(lookup(progress, c.id));
        } else {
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
    if (model.kind == AppStatusKind::hidden || model.kind == AppStatusKind::unverified)
        return std::nullopt;
    HomeV2StatusInfo info;
    if (model.kind == AppStatusKind::active && account) {
        if (account->expDate) {
            info.expiryLine = l10n.playlistExpires() + QLatin1Char(' ') + account->formattedExpDate();
            const auto left = account->secondsLeft;
            if (account->banned || account->expired || (left && *left < 10'800))
                info.tone = HomeV2Tone::danger;
            else if (left && *left < 86'400)
                info.tone = HomeV2Tone::warn;
        }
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
    if (recordPending || !record)
        return false;
    return record->status == QLatin1String("unknown");
}

QString HomeV2Data::groupedCount(qint64 n, const QString& code)
{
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
        const qsizetype remaining = digits.size() - i;
        if (i > 0 && remaining % 3 == 0)
            out.append(sep);
        out.append(digits[i]);
    }
    return out;
}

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
    QStringList parts;
    for (const std::optional<QString>& p : {std::optional<QString>(label), expiryLine, devicesLine, hint})
        if (p && !p->isEmpty())
            parts.append(*p);
    return parts.join(QStringLiteral(", "));
}

size_t qHash(const HomeV2StatusInfo& s, size_t seed)
{
    return qHashMulti(seed, s.color.rgba(), s.label, s.expiryLine.value_or(QString()), int(s.tone),
                      s.devicesLine.value_or(QString()), s.versionLabel.value_or(QString()), s.hint.value_or(QString()),
                      s.expiryLine.has_value(), s.devicesLine.has_value(), s.versionLabel.has_value(), s.hint.has_value());
}

/*
 * Turns catalogue keys into the sentences the app shows in one language. An instance holds a
 * locale for month and weekday names, a language code and the text table chosen by that code. The
 * named methods pass their arguments to the fill helpers, which fetch the text and put each value
 * in place of its {placeholder}. Numbers become plain Western digits on the way, and dates follow
 * patterns written here for each language.
 */
#include "l10n/app_localizations.h"

#include "utils/bidi_text.h"

#include <QDate>
#include <QHash>

using namespace TranslationTables;

namespace {

// Ignores the locale on purpose: no grouping and Western digits, so 12345 is "12345" in each
// language.
QString number(int v) { return QString::number(v); }

// Every number of the app is written in Western digits, the dates of a
// locale whose own digits differ (Arabic's ٠–٩) as well: one screen shows
// one set of digits beside its clocks and counts.
QString westernDigits(QString text)
{
    // Covers two digit blocks, Arabic-Indic (U+0660 to U+0669) and the extended one used for
    // Persian and Urdu (U+06F0 to U+06F9). The offset within the block is added to '0': U+0663 is
    // 3 past U+0660 and becomes "3". Other characters, month names included, pass unchanged.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return text;
}

// At least two digits, a leading "0" below 10.
QString twoDigits(int v)
{
    // 5 becomes "05" and 12 stays "12". Negative numbers skip the padding, so -5 stays "-5" and no
    // zero lands before the sign.
    if (v >= 0 && v < 10)
        return QLatin1Char('0') + QString::number(v);
    return QString::number(v);
}

// Builds "{name}" and replaces each occurrence in place, matching case. A text without that
// placeholder is left as it was, and a placeholder nobody fills stays visible with its braces, so
// the names passed here must match those in the tables.
void replaceAll(QString& t, QStringView name, const QString& value)
{
    QString token;
    token.reserve(name.size() + 2);
    token += QLatin1Char('{');
    token += name;
    token += QLatin1Char('}');
    t.replace(token, value);
}

} // namespace

// `_table` is chosen from `_code`, and C++ initialises members in the order they are declared, so
// `_code` must stay declared before `_table` in the class.
AppLocalizations::AppLocalizations(const QLocale& locale)
    : _locale(locale), _code(languageCodeOf(locale)), _table(&tableForLang(_code))
{
}

AppLocalizations AppLocalizations::forLanguageCode(const QString& code)
{
    const QString c = norm(code);
    // A locale made from an unknown code falls back to "C"; keep the asked
    // code so the instance still reports it.
    AppLocalizations l{QLocale(c)};
    l._code = c;
    // The constructor chose its table from the locale's language, which for an unknown code is not
    // the code asked for. Code and table are therefore set again together, so that they agree.
    // Month and weekday names still come from the locale made above.
    l._table = &tableForLang(c);
    return l;
}

// Looks at the language alone, so the region plays no part: de_AT and de_DE both give "de".
QString AppLocalizations::languageCodeOf(const QLocale& locale)
{
    return norm(QLocale::languageToCode(locale.language()));
}

// Keeps the order of kLanguageCodes, as supportedLanguageCodes does, so an index into one list
// fits the other.
QList<QLocale> AppLocalizations::supportedLocales()
{
    QList<QLocale> out;
    out.reserve(kLanguageCount);
    for (const auto& code : kLanguageCodes)
        out.append(QLocale(QString(code)));
    return out;
}

QStringList AppLocalizations::supportedLanguageCodes()
{
    QStringList out;
    out.reserve(kLanguageCount);
    for (const auto& code : kLanguageCodes)
        out.append(QString(code));
    return out;
}

QString AppLocalizations::nativeLanguageLabel(const QString& code)
{
    const int i = languageIndex(norm(code));
    // The index found for the code is used directly in kNativeNames, so that array must follow the
    // same order as the language index. An unknown code gives -1, which would read before the
    // array; it shows the first entry's name instead.
    return (i < 0 ? kNativeNames[0] : kNativeNames[i]).toString();
}

// Compares by language alone, so a supported language counts in any region.
bool AppLocalizations::isSupported(const QLocale& locale)
{
    return languageIndex(languageCodeOf(locale)) >= 0;
}

// The locales' own short and medium forms do not match the app's, so each
// language's order is written here; the names come from the locale.

QString AppLocalizations::mediumDate(const QDate& date) const
{
    // Built once, on the first call, and keyed by language code, so the region does not alter the
    // order. For 5 March 2024 English gives "Mar 5, 2024", German "05.03.2024" and Finnish
    // "5.3.2024".
    static const QHash<QString, QString> patterns = {
        {QStringLiteral("en"), QStringLiteral("MMM d, yyyy")}, {QStringLiteral("de"), QStringLiteral("dd.MM.yyyy")},
        {QStringLiteral("ar"), QStringLiteral("d MMM yyyy")},  {QStringLiteral("fr"), QStringLiteral("d MMM yyyy")},
        {QStringLiteral("it"), QStringLiteral("d MMM yyyy")},  {QStringLiteral("es"), QStringLiteral("d MMM yyyy")},
        {QStringLiteral("sv"), QStringLiteral("d MMM yyyy")},  {QStringLiteral("da"), QStringLiteral("d. MMM yyyy")},
        {QStringLiteral("nb"), QStringLiteral("d. MMM yyyy")}, {QStringLiteral("fi"), QStringLiteral("d.M.yyyy")},
    };
    // A language without a pattern gets day/month/year in numbers, "5/3/2024" for that date. The
    // digits are converted last, because the locale writes them while formatting.
    return westernDigits(_locale.toString(date, patterns.value(_code, QStringLiteral("d/M/yyyy"))));
}

// The same scheme as mediumDate without the year. The Arabic pattern separates the weekday with
// the Arabic comma, U+060C.
QString AppLocalizations::weekdayDate(const QDate& date) const
{
    static const QHash<QString, QString> patterns = {
        {QStringLiteral("en"), QStringLiteral("ddd, MMM d")},  {QStringLiteral("de"), QStringLiteral("ddd, d. MMM")},
        {QStringLiteral("ar"), QStringLiteral("ddd\u060C d MMM")}, {QStringLiteral("fr"), QStringLiteral("ddd d MMM")},
        {QStringLiteral("it"), QStringLiteral("ddd d MMM")},   {QStringLiteral("es"), QStringLiteral("ddd, d MMM")},
        {QStringLiteral("sv"), QStringLiteral("ddd d MMM")},   {QStringLiteral("da"), QStringLiteral("ddd d. MMM")},
        {QStringLiteral("nb"), QStringLiteral("ddd d. MMM")},  {QStringLiteral("fi"), QStringLiteral("ddd d.M.")},
    };
    const auto it = patterns.constFind(_code);
    // Without a pattern the weekday is left out: 5 March becomes "5/3". QString::arg writes these
    // numbers in Western digits already, so they need no conversion.
    if (it == patterns.cend())
        return QStringLiteral("%1/%2").arg(date.day()).arg(date.month());
    return westernDigits(_locale.toString(date, *it));
}

QString AppLocalizations::text(QAnyStringView key) const
{
    // The dereferenced key selects the L10nKey overload, so this does not call itself.
    if (const auto k = keyOf(key))
        return text(*k);
    // Every table holds every key of the catalogue, so an unknown identifier
    // is not in English either: show it as it is.
    return key.toString();
}

// Values are filled in the order listed, each over the whole text. The text is a local copy, so
// the table entry keeps its placeholders for the next call.
QString AppLocalizations::fill(L10nKey key, Values values) const
{
    QString t = text(key);
    for (const auto& [name, value] : values)
        replaceAll(t, name, value);
    return t;
}

// For keys known by name at run time. An unknown key comes back from text() as itself, and the
// values are then filled into that.
QString AppLocalizations::fill(QAnyStringView key, const QList<QPair<QString, QString>>& values) const
{
    QString t = text(key);
    for (const auto& [name, value] : values)
        replaceAll(t, name, value);
    return t;
}

QString AppLocalizations::fill1(L10nKey key, QStringView name, const QString& value) const
{
    QString t = text(key);
    replaceAll(t, name, value);
    return t;
}

// The shared path for texts with one whole number. Signs pass through as they are, so callers that
// want "+" or no sign prepare the value first.
QString AppLocalizations::fillNumber(L10nKey key, QStringView name, int value) const
{
    return fill1(key, name, number(value));
}

// Shared texts, loading panel.
QString AppLocalizations::cloudSyncDeviceDefaultTv(const QString& id) const { return fill1(L10nKey::cloudSyncDeviceDefaultTv, u"id", id); }
QString AppLocalizations::cloudSyncDeviceDefaultPhone(const QString& id) const { return fill1(L10nKey::cloudSyncDeviceDefaultPhone, u"id", id); }
QString AppLocalizations::cloudSyncDeviceDefaultDesktop(const QString& name, const QString& id) const
{
    return fill(L10nKey::cloudSyncDeviceDefaultDesktop, {{u"name", name}, {u"id", id}});
}
QString AppLocalizations::cloudSyncDeviceDefaultOther(const QString& name, const QString& id) const
{
    return fill(L10nKey::cloudSyncDeviceDefaultOther, {{u"name", name}, {u"id", id}});
}
// "storage" is a local cause and gets its own text. Other codes blame the provider: an empty one
// gives the bare sentence, while "503" adds " (503)" after it, so the code can be read out to
// support.
QString AppLocalizations::sectionLoadFailure(const QString& code) const
{
    if (code == QLatin1String("storage"))
        return errStorageFull();
    if (code.isEmpty())
        return providerUnreachable();
    return providerUnreachable() + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString AppLocalizations::loadChecking(const QString& name) const { return fill1(L10nKey::loadChecking, u"name", name); }
QString AppLocalizations::loadCategories(const QString& name) const { return fill1(L10nKey::loadCategories, u"name", name); }
QString AppLocalizations::loadDownloading(const QString& name) const { return fill1(L10nKey::loadDownloading, u"name", name); }
QString AppLocalizations::loadDownloadingMb(const QString& name, const QString& mb) const
{
    return fill(L10nKey::loadDownloadingMb, {{u"name", name}, {u"mb", mb}});
}
// Only the percentage is a number here; `mb` and `total` arrive already formatted and go in
// unchanged. The percentage is not limited to 0..100, so the caller must pass a sensible one.
QString AppLocalizations::loadDownloadingPct(const QString& name, int pct, const QString& mb, const QString& total) const
{
    return fill(L10nKey::loadDownloadingPct, {{u"name", name}, {u"pct", number(pct)}, {u"mb", mb}, {u"total", total}});
}
QString AppLocalizations::loadPreparing(const QString& name) const { return fill1(L10nKey::loadPreparing, u"name", name); }
QString AppLocalizations::loadPreparingPct(const QString& name, int pct) const
{
    return fill(L10nKey::loadPreparingPct, {{u"name", name}, {u"pct", number(pct)}});
}
QString AppLocalizations::loadSaving(const QString& name) const { return fill1(L10nKey::loadSaving, u"name", name); }
QString AppLocalizations::loadGeneric(const QString& name) const { return fill1(L10nKey::loadGeneric, u"name", name); }

// Player.
QString AppLocalizations::resumedFromAt(const QString& t) const { return fill1(L10nKey::resumedFrom, u"t", t); }
QString AppLocalizations::vodSeekBack(int s) const { return fillNumber(L10nKey::vodSeekBackSeconds, u"s", s); }
QString AppLocalizations::vodSeekForward(int s) const { return fillNumber(L10nKey::vodSeekForwardSeconds, u"s", s); }
QString AppLocalizations::vodSeekJumpTo(const QString& t) const { return fill1(L10nKey::vodSeekJumpTo, u"t", t); }
QString AppLocalizations::subsPillOn(const QString& lang) const { return fill1(L10nKey::subsPillOn, u"lang", lang); }
// Has no placeholder text of its own: the header's text, a space and the number, so track 2 reads
// as the header followed by " 2". Rewording the header in a table renames the tracks too;
// subtitleTrackName works the same way.
QString AppLocalizations::audioTrackName(int n) const { return text(L10nKey::vodAudioHeader) + QLatin1Char(' ') + number(n); }
QString AppLocalizations::subtitleTrackName(int n) const { return text(L10nKey::vodSubtitlesHeader) + QLatin1Char(' ') + number(n); }


// Home, library, continue watching.
QString AppLocalizations::homeMinLeft(int m) const { return fillNumber(L10nKey::homeMinLeft, u"m", m); }
// Minutes are padded and hours are not: 1 and 5 fill in as "1" and "05". Nothing is carried over,
// so 75 minutes stays "75"; the caller splits the total first.
QString AppLocalizations::homeHrMinLeft(int h, int m) const
{
    return fill(L10nKey::homeHrMinLeft, {{u"h", number(h)}, {u"m", twoDigits(m)}});
}
QString AppLocalizations::homeSeasonEpisode(const QString& s, const QString& e) const
{
    return fill(L10nKey::homeSeasonEpisode, {{u"s", s}, {u"e", e}});
}
// Writes the numbers without padding, season 1 episode 5 as "1" and "5". A caller that needs "05"
// or a label that is no number uses the string overload.
QString AppLocalizations::homeSeasonEpisode(int s, int e) const { return homeSeasonEpisode(number(s), number(e)); }
QString AppLocalizations::libraryShowing(int n, int m) const
{
    return fill(L10nKey::libraryShowing, {{u"n", number(n)}, {u"m", number(m)}});
}
QString AppLocalizations::librarySortLabel(const QString& name) const { return fill1(L10nKey::librarySortLabel, u"name", name); }
QString AppLocalizations::playlistSwitched(const QString& name) const { return fill1(L10nKey::playlistSwitched, u"name", name); }
QString AppLocalizations::playlistChangedNotice(const QString& name) const { return fill1(L10nKey::playlistChangedNotice, u"name", name); }
QString AppLocalizations::favSimilarConfirmBody(const QString& name) const
{
    // The title keeps its own direction inside a sentence of either direction.
    return fill1(L10nKey::favSimilarConfirmBody, u"name", bidi::isolated(name));
}


// Browser, series, search.
QString AppLocalizations::loadBusyOther(const QString& running, const QString& name) const
{
    return fill(L10nKey::loadBusyOther, {{u"running", running}, {u"name", name}});
}
QString AppLocalizations::episodeShort(int n) const { return fillNumber(L10nKey::episodeShort, u"n", n); }


// Guide and catch-up.
QString AppLocalizations::guideDownloadingMb(const QString& mb) const { return fill1(L10nKey::guideDownloadingMb, u"mb", mb); }
QString AppLocalizations::guideDownloadingPct(int pct, const QString& mb, const QString& total) const
{
    return fill(L10nKey::guideDownloadingPct, {{u"pct", number(pct)}, {u"mb", mb}, {u"total", total}});
}
QString AppLocalizations::guideMatchingPct(int pct) const { return fillNumber(L10nKey::guideMatchingPct, u"pct", pct); }
QString AppLocalizations::guideUpdatingPct(int pct) const { return fillNumber(L10nKey::guideUpdatingPct, u"pct", pct); }
QString AppLocalizations::guideUpdateSizeHint(const QString& mb) const { return fill1(L10nKey::guideUpdateSizeHint, u"mb", mb); }
QString AppLocalizations::guideUpdatedToday(const QString& time) const { return fill1(L10nKey::guideUpdatedToday, u"time", time); }
QString AppLocalizations::guideUpdatedYesterday(const QString& time) const { return fill1(L10nKey::guideUpdatedYesterday, u"time", time); }
QString AppLocalizations::guideUpdatedOn(const QString& date) const { return fill1(L10nKey::guideUpdatedOn, u"date", date); }
QString AppLocalizations::guideSearchNoEpgSoon(const QString& name) const { return fill1(L10nKey::guideSearchNoEpgSoon, u"name", name); }
QString AppLocalizations::guideSearchCapped(int shown, int total) const
{
    return fill(L10nKey::guideSearchCapped, {{u"shown", number(shown)}, {u"total", number(total)}});
}
QString AppLocalizations::catchupSearchResults(int n) const { return fillNumber(L10nKey::catchupSearchResults, u"n", n); }
QString AppLocalizations::catchupArchiveDays(int n) const { return fillNumber(L10nKey::catchupArchiveDays, u"n", n); }
QString AppLocalizations::catchupDaysBadge(int n) const { return fillNumber(L10nKey::catchupDaysBadge, u"n", n); }
// Adds "+" to a positive shift, since a number carries a sign only when negative: 2 shows as "+2",
// -3 as "-3" and 0 as "0".
QString AppLocalizations::catchupShiftValue(int h) const
{
    return fill1(L10nKey::catchupShiftValue, u"h", h > 0 ? QLatin1Char('+') + number(h) : number(h));
}


// Playlists and provider account.
QString AppLocalizations::subExpires(const QString& date) const { return fill1(L10nKey::subExpires, u"date", date); }
QString AppLocalizations::subTimeLeftDays(int n) const { return fillNumber(L10nKey::subTimeLeftDays, u"n", n); }
// Pads the minutes as homeHrMinLeft does: 3 hours and 7 minutes fill in as "3" and "07".
QString AppLocalizations::subTimeLeftHours(int h, int m) const
{
    return fill(L10nKey::subTimeLeftHours, {{u"h", number(h)}, {u"m", twoDigits(m)}});
}
QString AppLocalizations::subTimeLeftMinutes(int m) const { return fillNumber(L10nKey::subTimeLeftMinutes, u"m", m); }
// The second value is text so that it can also hold something other than a number; the overload
// with two integers formats its own and comes through here.
QString AppLocalizations::subDevices(int a, const QString& m) const
{
    return fill(L10nKey::subDevices, {{u"a", number(a)}, {u"m", m}});
}
QString AppLocalizations::subDevices(int a, int m) const { return subDevices(a, number(m)); }
QString AppLocalizations::settingsPlaylistsCount(int n, int max) const
{
    return fill(L10nKey::settingsPlaylistsCount, {{u"n", number(n)}, {u"max", number(max)}});
}
QString AppLocalizations::playlistInUseName(const QString& name) const { return fill1(L10nKey::playlistInUseName, u"name", name); }
// The limit comes from the caller, so the tables hold no fixed number and need no edit when it
// changes.
QString AppLocalizations::playlistEmptyBody(int max) const { return fillNumber(L10nKey::playlistEmptyBody, u"max", max); }
QString AppLocalizations::playlistDefaultSet(const QString& name) const { return fill1(L10nKey::playlistDefaultSet, u"name", name); }
QString AppLocalizations::playlistSwitchBody(const QString& name) const { return fill1(L10nKey::playlistSwitchBody, u"name", name); }
QString AppLocalizations::playlistSwitchingTitle(const QString& name) const { return fill1(L10nKey::playlistSwitchingTitle, u"name", name); }
QString AppLocalizations::playlistProbeUnreachable(const QString& name) const { return fill1(L10nKey::playlistProbeUnreachable, u"name", name); }
QString AppLocalizations::playlistProbeRejected(const QString& name) const { return fill1(L10nKey::playlistProbeRejected, u"name", name); }
QString AppLocalizations::playlistBackTo(const QString& name) const { return fill1(L10nKey::playlistBackTo, u"name", name); }
QString AppLocalizations::playlistDeleteBody(const QString& name) const { return fill1(L10nKey::playlistDeleteBody, u"name", name); }
// The placeholder is {next}, not the {name} of playlistDeleteBody, so the two texts cannot share a
// template.
QString AppLocalizations::playlistDeleteActiveBody(const QString& next) const { return fill1(L10nKey::playlistDeleteActiveBody, u"next", next); }
QString AppLocalizations::playlistErrDuplicate(const QString& name) const { return fill1(L10nKey::playlistErrDuplicate, u"name", name); }
QString AppLocalizations::playlistLimitReached(int max) const { return fillNumber(L10nKey::playlistLimitReached, u"max", max); }
QString AppLocalizations::settingsPlaylistWebHint(const QString& host) const { return fill1(L10nKey::settingsPlaylistWebHint, u"host", host); }


// Settings, PIN, connection check.
QString AppLocalizations::pinTryAgainInSeconds(int s) const { return fillNumber(L10nKey::pinTryAgainIn, u"s", s); }
// Shows the size of the difference without its direction: -7 and 7 both fill in 7.
QString AppLocalizations::connClockOff(int m) const { return fillNumber(L10nKey::connClockOff, u"m", m < 0 ? -m : m); }
QString AppLocalizations::connMs(int ms) const { return fillNumber(L10nKey::connMs, u"ms", ms); }


// Cloud sync and pairing.
QString AppLocalizations::cloudSyncStatusSynced(const QString& time) const { return fill1(L10nKey::cloudSyncStatusSynced, u"time", time); }
QString AppLocalizations::cloudSyncLastSeen(const QString& time) const { return fill1(L10nKey::cloudSyncLastSeen, u"time", time); }
QString AppLocalizations::cloudSyncUnlinkTitle(const QString& name) const { return fill1(L10nKey::cloudSyncUnlinkTitle, u"name", name); }
QString AppLocalizations::cloudSyncDevicesCount(int n) const { return fillNumber(L10nKey::cloudSyncDevicesCount, u"n", n); }
QString AppLocalizations::quickPairExpiresIn(const QString& time) const { return fill1(L10nKey::quickPairExpiresIn, u"time", time); }
// One template serves each count, with no separate form for 1, so its wording has to fit 1 as well
// as 5. The caller chooses between minutes, hours and days; nothing is converted here.
QString AppLocalizations::csMinutesAgo(int n) const { return fillNumber(L10nKey::csMinutesAgo, u"n", n); }
QString AppLocalizations::csHoursAgo(int n) const { return fillNumber(L10nKey::csHoursAgo, u"n", n); }
QString AppLocalizations::csDaysAgo(int n) const { return fillNumber(L10nKey::csDaysAgo, u"n", n); }

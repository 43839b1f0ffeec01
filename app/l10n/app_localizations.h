#pragma once

// AppLocalizations: the texts of one UI language by key. Cheap to make and
// copy: the tables behind it are built once per language and shared.
//
//   AppLocalizations l = AppLocalizations::forLanguageCode(u"de"_qs);
//   l.liveTv();                       // accessor per key
//   l.homeHrMinLeft(1, 5);            // accessor that fills placeholders
//   l.text(L10nKey::liveTv);          // by enumerator, no allocation
//   l.text(u"liveTv");                // by identifier; unknown → the key

#include "l10n/translation_tables.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

#include <initializer_list>
#include <utility>

class AppLocalizations {
public:
    // Only the locale's language code matters; "no" reads as "nb".
    explicit AppLocalizations(const QLocale& locale);

    static AppLocalizations forLanguageCode(const QString& code);

    // The ten locales (language code only), in the app's order.
    static QList<QLocale> supportedLocales();
    static QStringList supportedLanguageCodes();
    // The language's own name; "English" for any other code.
    static QString nativeLanguageLabel(const QString& code);
    // True when the locale's language (after "no" → "nb") is one of the ten.
    static bool isSupported(const QLocale& locale);
    // Canonical language code of a locale, "no" read as "nb".
    static QString languageCodeOf(const QLocale& locale);

    QLocale locale() const { return _locale; }
    // The normalised language code this instance was made for.
    QString languageCode() const { return _code; }
    // Arabic lays the app out right to left.
    bool isRightToLeft() const { return _code == QLatin1StringView("ar"); }
    // A date in the language's medium form: abbreviated month, day and year
    // in the order the language writes them ("Dec 29, 2026", "29.12.2026").
    QString mediumDate(const QDate& date) const;
    // A day as the language writes it short: abbreviated weekday, day of
    // month and abbreviated month, no year ("Tue, Dec 29", "Di., 29. Dez.").
    QString weekdayDate(const QDate& date) const;

    // The text of a key. Never empty, never allocates.
    const QString& text(L10nKey key) const { return (*_table)[key]; }
    // The text of a key named by its identifier: own table, then English,
    // then the identifier itself.
    QString text(QAnyStringView key) const;
    const QString& operator[](L10nKey key) const { return text(key); }

    // The text with each "{name}" replaced in turn by its value. Plain
    // replacement: an absent placeholder changes nothing, a repeated one is
    // replaced everywhere.
    using Values = std::initializer_list<std::pair<QStringView, QString>>;
    QString fill(L10nKey key, Values values) const;
    QString fill(QAnyStringView key, const QList<QPair<QString, QString>>& values) const;

    // One accessor per key without placeholders, named as the key.
#define L10N_TEXT(key, ...) QString key() const { return text(L10nKey::key); }
#define L10N_FILL(key, ...)
#include "l10n/tables/all_tables.inc"
#undef L10N_TEXT
#undef L10N_FILL

    // Shared texts, loading panel.
    QString cloudSyncDeviceDefaultTv(const QString& id) const;
    QString cloudSyncDeviceDefaultPhone(const QString& id) const;
    // "{name} computer {id}" and "{name} device {id}": {name} the platform's
    // label ("Windows", "iOS").
    QString cloudSyncDeviceDefaultDesktop(const QString& name, const QString& id) const;
    QString cloudSyncDeviceDefaultOther(const QString& name, const QString& id) const;
    // Why a catalogue section did not load, from the loader's short code:
    // the device's storage for "storage", else the provider, with the code
    // in brackets when there is one.
    QString sectionLoadFailure(const QString& code) const;
    QString loadChecking(const QString& name) const;
    QString loadCategories(const QString& name) const;
    QString loadDownloading(const QString& name) const;
    QString loadDownloadingMb(const QString& name, const QString& mb) const;
    QString loadDownloadingPct(const QString& name, int pct, const QString& mb, const QString& total) const;
    QString loadPreparing(const QString& name) const;
    QString loadPreparingPct(const QString& name, int pct) const;
    QString loadSaving(const QString& name) const;
    QString loadGeneric(const QString& name) const;

    // Player.
    QString resumedFromAt(const QString& t) const;
    QString vodSeekBack(int s) const;
    QString vodSeekForward(int s) const;
    QString vodSeekJumpTo(const QString& t) const;
    QString subsPillOn(const QString& lang) const;
    QString audioTrackName(int n) const;
    QString subtitleTrackName(int n) const;

    // Home, library, continue watching.
    QString homeMinLeft(int m) const;
    QString homeHrMinLeft(int h, int m) const;
    QString homeSeasonEpisode(const QString& s, const QString& e) const;
    QString homeSeasonEpisode(int s, int e) const;
    QString libraryShowing(int n, int m) const;
    QString librarySortLabel(const QString& name) const;
    QString playlistSwitched(const QString& name) const;
    QString playlistChangedNotice(const QString& name) const;
    QString favSimilarConfirmBody(const QString& name) const;

    // Browser, series, search.
    QString loadBusyOther(const QString& running, const QString& name) const;
    QString episodeShort(int n) const;

    // Guide and catch-up.
    QString guideDownloadingMb(const QString& mb) const;
    QString guideDownloadingPct(int pct, const QString& mb, const QString& total) const;
    QString guideMatchingPct(int pct) const;
    QString guideUpdatingPct(int pct) const;
    QString guideUpdateSizeHint(const QString& mb) const;
    QString guideUpdatedToday(const QString& time) const;
    QString guideUpdatedYesterday(const QString& time) const;
    QString guideUpdatedOn(const QString& date) const;
    QString guideSearchNoEpgSoon(const QString& name) const;
    QString guideSearchCapped(int shown, int total) const;
    QString catchupSearchResults(int n) const;
    QString catchupArchiveDays(int n) const;
    QString catchupDaysBadge(int n) const;
    QString catchupShiftValue(int h) const;

    // Playlists and provider account.
    QString subExpires(const QString& date) const;
    QString subTimeLeftDays(int n) const;
    QString subTimeLeftHours(int h, int m) const;
    QString subTimeLeftMinutes(int m) const;
    QString subDevices(int a, const QString& m) const;
    QString subDevices(int a, int m) const;
    QString settingsPlaylistsCount(int n, int max) const;
    QString playlistInUseName(const QString& name) const;
    QString playlistEmptyBody(int max) const;
    QString playlistDefaultSet(const QString& name) const;
    QString playlistSwitchBody(const QString& name) const;
    QString playlistSwitchingTitle(const QString& name) const;
    QString playlistProbeUnreachable(const QString& name) const;
    QString playlistProbeRejected(const QString& name) const;
    QString playlistBackTo(const QString& name) const;
    QString playlistDeleteBody(const QString& name) const;
    QString playlistDeleteActiveBody(const QString& next) const;
    QString playlistErrDuplicate(const QString& name) const;
    QString playlistLimitReached(int max) const;
    // The host name of the playlist-management web site.
    QString settingsPlaylistWebHint(const QString& host) const;

    // Settings, PIN, connection check.
    QString pinTryAgainInSeconds(int s) const;
    QString connClockOff(int m) const;
    QString connMs(int ms) const;

    // Cloud sync and pairing.
    QString cloudSyncStatusSynced(const QString& time) const;
    QString cloudSyncLastSeen(const QString& time) const;
    QString cloudSyncUnlinkTitle(const QString& name) const;
    QString cloudSyncDevicesCount(int n) const;
    QString quickPairExpiresIn(const QString& time) const;
    QString csMinutesAgo(int n) const;
    QString csHoursAgo(int n) const;
    QString csDaysAgo(int n) const;

private:
    QString fill1(L10nKey key, QStringView name, const QString& value) const;
    QString fillNumber(L10nKey key, QStringView name, int value) const;

    QLocale _locale;
    QString _code;
    const TranslationTables::Table* _table;
};

// Hands an AppLocalizations to the UI for each locale it loads.
class AppLocalizationsDelegate {
public:
    bool isSupported(const QLocale& locale) const { return AppLocalizations::isSupported(locale); }
    AppLocalizations load(const QLocale& locale) const { return AppLocalizations(locale); }
    bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};

#pragma once

#include "models/channel.h"
#include "services/title_split.h"
#include "widgets/app_status_bar.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

class AppLocalizations;
struct AuthStatus;
struct PlaylistSubscription;

// The hero of the TV and phone layouts.
struct HomeV2HeroInfo {
    QString title;
    std::optional<QString> subtitle;
    std::optional<double> progress; // 0..1, absent when unknown or 0
    bool operator==(const HomeV2HeroInfo&) const = default;
};

// One card of the continue-watching rail.
struct HomeV2RailItem {
    Channel channel;
    QString title;
    QString subtitle;
    std::optional<double> progress;
    bool operator==(const HomeV2RailItem&) const = default;
};

enum class HomeV2Tone { calm, warn, danger };

// The status pill of the nav bar.
struct HomeV2StatusInfo {
    QColor color;
    QString label;
    std::optional<QString> expiryLine;
    HomeV2Tone tone = HomeV2Tone::calm;
    std::optional<QString> devicesLine;
    std::optional<QString> versionLabel;
    std::optional<QString> hint;

    // A reduced copy for a narrower pill: level 1 drops the devices line,
    // 2 also the version label, 3 (and above) also the expiry line and hint.
    HomeV2StatusInfo atLevel(int level) const;
    // Label, expiry, devices and hint joined with ", " (no version).
    QString semanticLabel() const;
    bool operator==(const HomeV2StatusInfo&) const = default;
};
size_t qHash(const HomeV2StatusInfo& s, size_t seed = 0);

// Remaining time and watched fraction of the resume entries, by id.
using HomeTimeLeft = QHash<QString, qint64>; // microseconds
using HomeProgress = QHash<QString, double>;

// The home's data rules: hero, rail, status pill and small texts, from the
// resume list and the provider account. Pure functions.
// The title clean-ups (`cleanTitle`, `stripQualifier`, `ownEpisodeTitle`)
// are the title rules' own, named here as the home uses them.
class HomeV2Data : public TitleCleanups {
public:
    static bool isVod(const Channel& c);
    // The first movie or series entry, -1 when none.
    static int heroIndex(const QList<Channel>& resume);
    // Note the map order: remaining time first.
    static std::optional<HomeV2HeroInfo> hero(const AppLocalizations& l10n, const QList<Channel>& resume,
                                              const HomeTimeLeft& timeLeft, const HomeProgress& progress);
    // Fractions first.
    static QList<HomeV2RailItem> rail(const AppLocalizations& l10n, const QList<Channel>& resume,
                                      const HomeProgress& progress, const HomeTimeLeft& timeLeft);
    static QString typeLabel(const AppLocalizations& l10n, const QString& type);
    // "12 min left" / "1h 5m left"; none for an absent or non-positive time.
    static std::optional<QString> timeLeft(const AppLocalizations& l10n, std::optional<qint64> microseconds);
    static std::optional<HomeV2StatusInfo> status(const AppLocalizations& l10n, const AppStatusModel& model,
                                                  const std::optional<PlaylistSubscription>& account,
                                                  const QString& versionLabel);
    static HomeV2StatusInfo offline(const AppLocalizations& l10n);
    // A record exists, is not pending and has the status "unknown".
    static bool isOffline(const std::optional<AuthStatus>& record, bool recordPending);
    static QString groupedCount(qint64 n, const QString& languageCode);
    // A fraction for display: absent, NaN and not above 0 give none; clamped to 1.
    static std::optional<double> shownProgress(std::optional<double> fraction);

};

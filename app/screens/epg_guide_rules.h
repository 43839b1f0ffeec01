#pragma once

// The guide screen's rules that need no screen: the value types it shows,
// which gate stands in place of the grid, the texts of the staged download
// panel and of the header's update chip and caption. Times are ms since the
// epoch; local-time rules take the zone.

#include "l10n/app_localizations.h"
#include "widgets/section_loading_panel.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <optional>

#include "services/epg/epg_store.h"

enum class GuideZone { header, rail, grid, gate, search, results };
enum class GuideUpdateStage { checking, downloading, preparing, saving };
enum class GuideUpdateResult { ok, failed, cancelled, empty, notStored };
enum class GuideGate { ready, indexing, noData, expired, needsLive, connecting, preparing, failed };

QString guideUpdateStageName(GuideUpdateStage s); // "checking", ...
QString guideUpdateResultText(GuideUpdateResult r);
QString guideGateText(GuideGate g);           // "GuideGate.<name>"

struct GuideCacheInfo {
    QDateTime builtAt;
    bool stillValid = false;
    qint64 wireBytes = 0;
    bool operator==(const GuideCacheInfo&) const = default;
};

struct GuideUpdateProgress {
    GuideUpdateStage stage = GuideUpdateStage::checking;
    qint64 received = 0;
    qint64 total = -1;
    std::optional<double> fraction;
    bool operator==(const GuideUpdateProgress&) const = default;
};

// Everything the gate decision reads.
struct GuideGateFacts {
    bool hasUpdateSource = true;
    bool ready = false;    // an index with at least one category
    bool hasIndex = false; // any index, even one without categories
    bool noSource = false;
    bool restoring = false;
    bool needsLive = false;
    bool epgHasData = false;
    bool epgLoading = false;
    bool expired = false;
    bool updating = false;
    bool updateFailed = false;
    bool loading = false;
    bool awaitLive = false;
    bool tried = false;
};

// The first rule that applies, in the order of the update flow.
GuideGate guideGate(const GuideGateFacts& f);

// What one gate shows: an icon name (empty: a spinner), its message and its
// button (empty: none).
struct GuideGateFace {
    QString icon;
    QString message;
    QString sizeHint;
    QString button;
};
// `indexProgress` 0..1 of the running build; `wireBytes` of the stored guide.
GuideGateFace guideGateFace(const AppLocalizations& l, GuideGate gate, bool noSource, double indexProgress,
                            qint64 wireBytes);

// Megabytes with one decimal, a half rounded away from zero.
QString guideMb(qint64 bytes);
// Nearest whole number, a half away from zero.
int guideRound(double v);

QString guideUpdateLine(const AppLocalizations& l, const LoadingPanelData& d);
std::optional<QString> guideUpdateHint(const AppLocalizations& l, const LoadingPanelData& d, int elapsedS);
LoadingPanelData guidePanelData(const std::optional<GuideUpdateProgress>& p);

// Percent of a running download for the update chip: 0..99, never 100.
std::optional<int> guideUpdatePct(const std::optional<GuideUpdateProgress>& p);
QString guideUpdateChipLabel(const AppLocalizations& l, bool updating, const std::optional<GuideUpdateProgress>& p);

// "Updated today 09:10", "Updated yesterday …", or the built-at date in the
// language's medium form ("Updated Dec 30, 2026").
QString guideUpdatedCaption(const AppLocalizations& l, const QDateTime& builtAt, const QDateTime& now,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());
// More than 24 h old (exactly 24 h is not stale).
bool guideCacheStale(const QDateTime& builtAt, const QDateTime& now);

// Header layout by the width of its row.
struct GuideHeaderLayout {
    bool compactDetail = false;
    double chipMaxWidth = 150;
    bool clockChip = true;   // the chip, else plain text
    bool showCaption = true; // when the update source has cache info
};
GuideHeaderLayout guideHeaderLayout(double width, bool chipShown);

// One programme cell of a row as the grid paints it.
struct GuideCell {
    int prog = -1;     // index in the row's programmes
    double x = 0;      // from the programme area's left edge
    double width = 0;  // at least 14 px
    bool airing = false;
    bool past = false;
    double progress = 0; // of an airing programme
    bool showTitle = false;
    bool showStart = false;
    bool operator==(const GuideCell&) const = default;
};

// The cells of one row in the view [viewStart, viewStart + span): each
// programme starts where the previous cell ended, and one wholly under
// earlier cells gets none (the rule `guideProgShadowed` navigation uses).
QList<GuideCell> guideRowLayout(const EpgSchedule& programmes, qint64 viewStart, qint64 spanMs, double pxPerMs, qint64 now);

// Grid geometry by the grid's width: programme area and span.
constexpr double kGuideChannelColumn = 148;
inline double guideProgAreaWidth(double gridWidth) { return std::max(1.0, gridWidth - kGuideChannelColumn); }
inline qint64 guideSpanFor(double gridWidth) { return guideProgAreaWidth(gridWidth) >= 560 ? 10'800'000 : 7'200'000; }

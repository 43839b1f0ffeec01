#pragma once

// The arithmetic and choices of the phone browser page, kept apart from
// its view: which face the page shows for a section's load state, where
// the search field sits, the header's extent and its collapse while the
// list scrolls, which body the list area shows, the live and poster grid
// geometry, the category labels and the category sheet's filter.

#include "l10n/app_localizations.h"
#include "models/channel.h"
#include "models/content_section.h"
#include "screens/phone_browser/phone_browser_models.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The face of the page for the controller's load state.
enum class PhonePageView { blank, loading, busy, failed, emptySection, main };
PhonePageView phonePageView(PhoneLoadKind kind, ContentSection section, bool namesLoaded, bool namesEmpty);

// The localisation key of a section's name ("liveTv", "movies", "series",
// "radios").
QString phoneSectionTitleKey(ContentSection section);

// The chip row's height: 1.3 × 13 × text scale + 22, 44..64.
double phoneChipRowHeight(double textScale);

// Where things sit in a window of `size`.
struct PhonePageLayout {
    bool leftPanel = false;     // landscape and at least 640 wide
    bool searchInBar = false;   // below 480 high, or with the left panel
    double headerExtent = 0;    // the floating header's full height
    bool operator==(const PhonePageLayout&) const = default;
};
PhonePageLayout phonePageLayout(const QSizeF& size, bool namesLoaded, double textScale);

// The collapsing bar: the list offset's ticks accumulate per direction;
// more than 20 px down past the header collapses the bar, more than 20 px
// up expands it, and the start of the list or a held bar (search focused
// or a query typed) always expands it.
class PhoneBarCollapse {
public:
    static constexpr double kThreshold = 20.0;

    // One tick at list offset `offset`. True when `compact` changed.
    bool onScroll(double offset, bool held, double headerExtent);
    // Offset tracking back to the start and the bar expanded (a view reset
    // or the search button). True when `compact` changed.
    bool reset();
    // The bar expanded without touching the offset tracking.
    bool expand();
    bool compact() const { return _compact; }
    double accumulated() const { return _acc; }
    double lastOffset() const { return _last; }

private:
    double _last = 0;
    double _acc = 0;
    bool _compact = false;
};

// The view signature that decides when a controller change resets the
// list to its top: the selected category, the trimmed query and whether
// master search is on.
size_t phoneViewSignature(const PhoneCat& selected, const QString& query, bool masterActive);

// The body of the list area, by the first rule that applies.
enum class PhoneBody { nothing, master, lockCard, minChars, grid, live, hint };
struct PhoneBodyFacts {
    ContentSection section = ContentSection::live;
    bool namesLoaded = false;
    bool masterActive = false;
    bool locked = false;
    QString query;
    bool listLoading = false;
    int count = 0;
    PhoneCat selected;
};
struct PhoneBodyChoice {
    PhoneBody body = PhoneBody::nothing;
    QString hintKey; // the localisation key of a hint line (hint and minChars)
    bool operator==(const PhoneBodyChoice&) const = default;
};
PhoneBodyChoice phoneBody(const PhoneBodyFacts& f);

// The master-search results: nothing while the first page loads, a hint
// without hits ("masterSearchPreparing" while search is not ready, else
// "noResults"), else the list (an empty key).
enum class PhoneMasterBody { nothing, hint, list };
struct PhoneMasterChoice {
    PhoneMasterBody body = PhoneMasterBody::nothing;
    QString hintKey;
    bool operator==(const PhoneMasterChoice&) const = default;
};
PhoneMasterChoice phoneMasterBody(int hits, bool firstPageLoading, bool notReady);
// A master row's extent: clamp(1.2 × 2 × s(14) + 2 + 1.5 × s(12) + 18, 92, 220).
double phoneMasterRowExtent(double textScale);
// More master results are due when less than 600 px lie below the view.
bool phoneLoadMoreDue(double extentBelow, bool hasMore, bool loadingMore);

// Live channels: columns by list width (the pane's rule with the left
// panel), cards when more than one column, and the fixed row extent.
int phoneLiveColumns(double width, bool leftPanel);
double phoneLiveRowExtent(bool card, double textScale);

// The poster grid of movies and series.
struct PhoneGridMetrics {
    int columns = 2;
    double cellWidth = 0;
    double cellHeight = 0;
    double titleSize = 12.5;
    double captionSize = 11.5;
};
int phoneGridColumns(double width, double windowHeight, bool leftPanel);
PhoneGridMetrics phoneGridMetrics(double width, double windowHeight, bool leftPanel, double textScale);

// The label of a category entry.
QString phoneCatLabel(const AppLocalizations& l10n, const PhoneCat& cat);
// A channel's category line: its trimmed group title cleaned, the
// localised "Uncategorized", or none.
std::optional<QString> phoneCategoryOf(const AppLocalizations& l10n, const Channel& channel);
// The channel with the type the section plays it as (radios stay radios
// in live).
Channel phoneTyped(const Channel& channel, ContentSection section);
// The movie form a favourite is stored in: type "movie", and the selected
// category as its group when its own is blank.
Channel phoneAsMovie(const Channel& channel, const PhoneCat& selected);

// The category sheet's rows: the pinned entries, then every name; while a
// filter is set only the names whose search key holds the typed key, in
// catalogue order.
class PhoneSheetFilter {
public:
    explicit PhoneSheetFilter(const QStringList& names);
    // Sets the filter from typed text; empty text clears it.
    void setText(const QString& text);
    const std::optional<QVector<int>>& filter() const { return _filter; }
    int rowCount(int pinnedCount) const;
    // The row at `i` among `pinned` then the (filtered) names.
    PhoneCat rowAt(int i, const QList<PhoneCat>& pinned) const;

private:
    QStringList _names;
    QStringList _keys;
    std::optional<QVector<int>> _filter;
};
// A sheet row's extent: clamp(1.25 × 2 × s(14) + 20, 56, 120).
double phoneSheetRowExtent(double textScale);

/*
 * Turns load state, window size, text scale, scroll ticks and search text into plain values that
 * tell the phone page what to show and how large. Nearly everything here is a function of its
 * arguments; PhoneBarCollapse and PhoneSheetFilter alone keep state between calls. The page layout
 * yields the header extent that the collapse takes with each scroll tick. Several choices are
 * ordered chains of early returns, so moving a test changes the result.
 */
#include "screens/phone_browser/phone_page_rules.h"

#include "models/text_sanitizer.h"
#include "screens/phone_browser/phone_browser_policy.h"
#include "utils/search_keys.h"
#include "widgets/phone_browser/phone_cells.h"

#include <QHash>

#include <algorithm>

PhonePageView phonePageView(PhoneLoadKind kind, ContentSection section, bool namesLoaded, bool namesEmpty)
{
    switch (kind) {
    case PhoneLoadKind::idle:
        return PhonePageView::blank;
    case PhoneLoadKind::checking:
    case PhoneLoadKind::preparing:
        return PhonePageView::loading;
    case PhoneLoadKind::busy:
        return PhonePageView::busy;
    case PhoneLoadKind::failed:
        return PhonePageView::failed;
    case PhoneLoadKind::empty:
        return PhonePageView::emptySection;
    case PhoneLoadKind::ready:
        break;
    }
    // Only a ready load gets this far. Live and radios go to the main view even when their name
    // list is empty.
    const bool vod = section == ContentSection::movies || section == ContentSection::series;
    return vod && namesLoaded && namesEmpty ? PhonePageView::emptySection : PhonePageView::main;
}

QString phoneSectionTitleKey(ContentSection section)
{
    switch (section) {
    case ContentSection::movies:
        return QStringLiteral("movies");
    case ContentSection::series:
        return QStringLiteral("series");
    case ContentSection::radios:
        return QStringLiteral("radios");
    case ContentSection::live:
        break;
    }
    return QStringLiteral("liveTv");
}

double phoneChipRowHeight(double textScale)
{
    // At text scale 1 the sum is 38.9 and is raised to 44; at 1.5 it is 47.35.
    return std::clamp(1.3 * 13.0 * textScale + 22.0, 44.0, 64.0);
}

PhonePageLayout phonePageLayout(const QSizeF& size, bool namesLoaded, double textScale)
{
    PhonePageLayout l;
    l.leftPanel = PhoneBrowser::leftNavFor(size);
    l.searchInBar = size.height() < 480 || l.leftPanel;
    // A search field in the bar takes no header height, and the left panel stands in for the
    // chips. A 390 × 844 window with names loaded at scale 1 gets 52 + 44 = 96; an 800 × 360
    // window gets 0.
    double e = l.searchInBar ? 0.0 : 52.0;
    if (namesLoaded && !l.leftPanel)
        e += phoneChipRowHeight(textScale);
    l.headerExtent = e;
    return l;
}

bool PhoneBarCollapse::onScroll(double offset, bool held, double headerExtent)
{
    const double delta = offset - _last;
    // Stored before the early return, so that after a held spell the next delta is measured from
    // the latest offset and not from where the hold began.
    _last = offset;
    const bool was = _compact;
    if (offset <= 0 || held) {
        _acc = 0;
        _compact = false;
        return was != _compact;
    }
    if (delta == 0)
        return false;
    // A change of direction drops the old total. Ticks of +12 and +12 make 24 and pass the
    // threshold; a following -5 starts again at -5, so more than 15 further px up are needed to
    // expand the bar.
    const bool keep = (delta > 0 && _acc > 0) || (delta < 0 && _acc <= 0);
    if (!keep)
        _acc = 0;
    _acc += delta;
    // Distance scrolled within the header still counts, so the bar collapses on the first downward
    // tick past the header once the total is over 20. In between, neither branch runs and the bar
    // keeps its state.
    if (_acc > kThreshold && offset > headerExtent)
        _compact = true;
    else if (_acc < -kThreshold)
        _compact = false;
    return was != _compact;
}

bool PhoneBarCollapse::reset()
{
    _last = 0;
    _acc = 0;
    return expand();
}

bool PhoneBarCollapse::expand()
{
    // The total in _acc survives, so if it is still above the threshold the next downward tick
    // past the header collapses the bar again; reset() clears it first.
    const bool was = _compact;
    _compact = false;
    return was;
}

size_t phoneViewSignature(const PhoneCat& selected, const QString& query, bool masterActive)
{
    // Trimming keeps a typed trailing space from counting as a new view.
    return qHashMulti(0, selected, query.trimmed(), masterActive);
}

PhoneBodyChoice phoneBody(const PhoneBodyFacts& f)
{
    const bool vod = f.section == ContentSection::movies || f.section == ContentSection::series;
    const QString q = f.query.trimmed();
    if (!f.namesLoaded)
        return {PhoneBody::nothing, {}};
    // Tested before the lock, so master search results show even while the selected category is
    // locked.
    if (f.masterActive)
        return {PhoneBody::master, {}};
    if (f.locked)
        return {PhoneBody::lockCard, {}};
    // Tested before the count, so a one-character query shows this hint even if rows are present.
    // Live has no such minimum.
    if (vod && q.size() == 1)
        return {PhoneBody::minChars, QStringLiteral("masterSearchMinChars")};
    // Rows already present stay visible during a load; without this test an empty list would show
    // a "no results" hint before the load ends.
    if (f.listLoading && f.count == 0)
        return {PhoneBody::nothing, {}};
    if (f.count > 0)
        return {vod ? PhoneBody::grid : PhoneBody::live, {}};
    // The favourites hints are for an empty list without a query; with a query typed, favourites
    // get the same hint as other categories.
    const bool favs = f.selected.kind == PhoneCatKind::favourites;
    if (vod) {
        if (favs && q.isEmpty())
            return {PhoneBody::hint, f.section == ContentSection::series ? QStringLiteral("libraryEmptySeries")
                                                                         : QStringLiteral("libraryEmptyMovies")};
        return {PhoneBody::hint, QStringLiteral("noResults")};
    }
    if (favs && q.isEmpty())
        return {PhoneBody::hint, QStringLiteral("noLiveFavorites")};
    return {PhoneBody::hint, QStringLiteral("noChannels")};
}

PhoneMasterChoice phoneMasterBody(int hits, bool firstPageLoading, bool notReady)
{
    // Hits win over a running load, so a list on screen is not blanked.
    if (hits > 0)
        return {PhoneMasterBody::list, {}};
    if (firstPageLoading)
        return {PhoneMasterBody::nothing, {}};
    return {PhoneMasterBody::hint, notReady ? QStringLiteral("masterSearchPreparing") : QStringLiteral("noResults")};
}

double phoneMasterRowExtent(double textScale)
{
    // Scale 1 gives 71.6, raised to 92; scale 2 gives 123.2.
    return std::clamp(1.2 * 2 * 14.0 * textScale + 2 + 1.5 * 12.0 * textScale + 18, 92.0, 220.0);
}

bool phoneLoadMoreDue(double extentBelow, bool hasMore, bool loadingMore)
{
    // The loadingMore test keeps scroll ticks near the end from asking again while a page is on
    // its way.
    return extentBelow < 600.0 && hasMore && !loadingMore;
}

int phoneLiveColumns(double width, bool leftPanel)
{
    if (leftPanel)
        return phonePaneLiveColumns(width);
    if (width >= 1300)
        return 4;
    if (width >= 900)
        return 3;
    if (width >= 600)
        return 2;
    return 1;
}

double phoneLiveRowExtent(bool card, double textScale)
{
    // At scale 1 a card needs 90.2, while a plain row needs 71.8 and is raised to 76.
    const double s = textScale;
    if (card)
        return std::clamp(1.2 * 2 * 14.5 * s + 1.2 * 12.0 * s + 1.2 * 12.5 * s + 4 + 22, 84.0, 190.0);
    return std::clamp(1.2 * 2 * 14.5 * s + 1.2 * 12.5 * s + 22, 76.0, 160.0);
}

int phoneGridColumns(double w, double h, bool leftPanel)
{
    if (leftPanel)
        return phonePanePosterColumns(w);
    if (w < 340)
        return 2;
    // Here w is the list's width but h the window's height. A width of 600 gives 5 columns in a
    // window 500 high and 4 in one 800 high; equal sides take the portrait steps below.
    if (w > h) {
        if (w < 500)
            return 3;
        if (w < 1000)
            return 5;
        return 6;
    }
    if (w < 600)
        return 3;
    if (w < 700)
        return 4;
    if (w < 1000)
        return 5;
    return 6;
}

PhoneGridMetrics phoneGridMetrics(double width, double windowHeight, bool leftPanel, double textScale)
{
    PhoneGridMetrics m;
    m.columns = phoneGridColumns(width, windowHeight, leftPanel);
    // Takes off 32 for the sides and 10 between neighbouring cells: 390 wide with 3 columns leaves
    // 338 / 3, about 112.7. The lower bound stops a very narrow list from giving a negative width.
    m.cellWidth = std::max(0.0, (width - 32 - (m.columns - 1) * 10.0) / m.columns);
    if (m.cellWidth >= 190) {
        m.titleSize = 14.0;
        m.captionSize = 12.5;
    } else if (m.cellWidth >= 165) {
        m.titleSize = 13.25;
        m.captionSize = 12.0;
    } else {
        m.titleSize = 12.5;
        m.captionSize = 11.5;
    }
    // Only the text part grows with the text scale. The 112.7 wide cell above, at scale 1, comes
    // to 169 + 4 + 30 + 14.95 + 14, about 232.
    m.cellHeight = 1.5 * m.cellWidth + 4 + 1.2 * 2 * m.titleSize * textScale + 1.3 * m.captionSize * textScale + 14;
    return m;
}

QString phoneCatLabel(const AppLocalizations& l10n, const PhoneCat& cat)
{
    switch (cat.kind) {
    case PhoneCatKind::all:
        return l10n.text("libraryTabAll");
    case PhoneCatKind::favourites:
        return l10n.text("favorites");
    case PhoneCatKind::recent:
        return l10n.text("recentlyWatched");
    case PhoneCatKind::category:
        break;
    }
    // The stored marker is compared before cleaning, so it is translated and not shown as a raw
    // name.
    if (cat.name == Channel::kUncategorized)
        return l10n.text("uncategorized");
    return TextSanitizer::clean(cat.name);
}

std::optional<QString> phoneCategoryOf(const AppLocalizations& l10n, const Channel& channel)
{
    const QString g = channel.groupTitle.trimmed();
    if (g.isEmpty())
        return std::nullopt;
    if (g == Channel::kUncategorized)
        return l10n.text("uncategorized");
    const QString clean = TextSanitizer::clean(g);
    // Cleaning may leave nothing of a title that was not blank; the caller then gets no line
    // instead of an empty one.
    if (clean.isEmpty())
        return std::nullopt;
    return clean;
}

Channel phoneTyped(const Channel& channel, ContentSection section)
{
    // Every section but movies and series falls to "live", radios included.
    const QString wanted = section == ContentSection::movies   ? QStringLiteral("movie")
                           : section == ContentSection::series ? QStringLiteral("series")
                                                               : QStringLiteral("live");
    if (channel.isType(wanted) || (wanted == QLatin1String("live") && channel.isType(QStringLiteral("radio"))))
        return channel;
    // Only the copy is retyped; the caller's channel keeps its own type.
    Channel c = channel;
    c.type = wanted;
    return c;
}

Channel phoneAsMovie(const Channel& channel, const PhoneCat& selected)
{
    Channel c = channel;
    c.type = QStringLiteral("movie");
    // A group of only spaces counts as blank; if the selection is not a category, it becomes an
    // empty string.
    if (channel.groupTitle.trimmed().isEmpty())
        c.groupTitle = selected.isCategory() ? selected.name : QString();
    return c;
}

PhoneSheetFilter::PhoneSheetFilter(const QStringList& names) : _names(names)
{
    // _keys runs parallel to _names, so an index found in one is valid in the other. Names are
    // normalised once here, not on each keystroke.
    _keys.reserve(names.size());
    for (const QString& n : names)
        _keys.append(normalizeSearchKey(n));
}

void PhoneSheetFilter::setText(const QString& text)
{
    const QString q = normalizeSearchKey(text.trimmed());
    // No filter and a filter without hits differ: a query whose key is empty brings all rows back,
    // while one that matches nothing stores an empty list and gives zero rows.
    if (q.isEmpty()) {
        _filter.reset();
        return;
    }
    QVector<int> hits;
    for (int i = 0; i < _keys.size(); ++i)
        if (_keys.at(i).contains(q))
            hits.append(i);
    _filter = std::move(hits);
}

int PhoneSheetFilter::rowCount(int pinnedCount) const
{
    if (_filter)
        return int(_filter->size());
    return pinnedCount + int(_names.size());
}

PhoneCat PhoneSheetFilter::rowAt(int i, const QList<PhoneCat>& pinned) const
{
    // Filtered rows leave out the pinned entries: with hits {2, 7}, row 1 is name 7. Unfiltered
    // with 3 pinned, row 4 is name 1. The index must be below rowCount() for the same pinned list,
    // as nothing is checked here.
    if (_filter)
        return PhoneCat::category(_names.at(_filter->at(i)));
    if (i < pinned.size())
        return pinned.at(i);
    return PhoneCat::category(_names.at(i - int(pinned.size())));
}

double phoneSheetRowExtent(double textScale)
{
    // Scale 1 gives 55, raised to 56; scale 1.5 gives 72.5.
    return std::clamp(1.25 * 2 * 14.0 * textScale + 20, 56.0, 120.0);
}

/*
 * Turns a body size into column counts and tile sizes, then uses them to place a sectioned grid,
 * move focus through it and scroll to the focused item. Items carry one index that runs across all
 * sections; the layout finds the section first and then works with row and column inside it. The
 * constructor records where each section's rows begin, and offsets, content height and scrolling
 * all build on those positions. Focus in the header is handled by a separate function that needs
 * no layout.
 */
#include "widgets/library_layout.h"

#include "widgets/home_v2/home_v2_config.h"

#include <algorithm>
#include <cmath>

LibraryMetrics LibraryMetrics::resolve(bool tv, const QSizeF& body)
{
    const double W = body.width();
    const double H = body.height();
    LibraryMetrics m;
    m.tv = tv;
    m.narrow = !tv && W < 600;
    m.twoRowHeader = m.narrow || W < 1000;
    m.headerTitle = m.twoRowHeader || W >= 1200;
    int minCols = 3, maxCols = 7;
    double target = 150;
    if (tv) {
        m.sideMargin = std::max(40.0, 0.03 * W);
        m.gap = 16;
        m.headerBlockHeight = m.twoRowHeader ? 112 : 72;
        m.sectionHeaderHeight = 44;
        minCols = 4;
        maxCols = 8;
        // Aims for a poster width at which two rows of 1.5 ratio fit below the header. A 960 by
        // 540 body has a 112 header, leaving 368 for two rows, so the target is about 123.
        target = std::clamp((H - m.headerBlockHeight - 28 - 16 - m.gap) / 2 / 1.5, 120.0, 176.0);
    } else if (m.narrow) {
        m.sideMargin = 16;
        m.gap = 10;
        m.headerBlockHeight = 100;
        m.sectionHeaderHeight = 36;
        minCols = maxCols = 3;
        target = 108;
    } else {
        m.sideMargin = 32;
        m.gap = 12;
        m.headerBlockHeight = m.twoRowHeader ? 104 : 64;
        m.sectionHeaderHeight = 40;
    }
    // A row of n tiles has n - 1 gaps, so one gap is added to the available width before dividing.
    // A TV body 1920 wide with target 176 gives 9, which the limit cuts to 8.
    const double fit = std::floor((W - 2 * m.sideMargin + m.gap) / (target + m.gap));
    // The finite check comes before the conversion, since turning an infinite or NaN double into
    // an int is undefined.
    m.posterColumns = std::clamp(int(std::isfinite(fit) ? fit : minCols), minCols, maxCols);
    // The tiles stretch or shrink from the target to fill the width exactly.
    m.tileWidth = (W - 2 * m.sideMargin - (m.posterColumns - 1) * m.gap) / m.posterColumns;
    m.posterHeight = 1.5 * m.tileWidth;
    m.logoRowHeight = 0.8 * m.tileWidth;
    m.focusLift = m.narrow ? 0 : 4;
    m.focusScale = m.narrow ? 1.0 : 1.05;
    m.focusRingWidth = tv ? 3 : 2;
    return m;
}

namespace PhoneLibrary {

bool enabledFor(const QSizeF& screen, bool tv) { return !tv && HomeV2::layoutFor(screen) == HomeV2Layout::phone; }

LibraryMetrics metrics(const QSizeF& body, double textScale, const QSizeF& screen)
{
    const double W = body.width();
    const double h = body.height();
    const double S = screen.height();
    const auto scaled = [textScale](double v) { return v * textScale; };
    int first;
    if (W < 340)
        first = 2;
    else if (W > S)
        first = W < 500 ? 3 : W >= 1000 ? 6 : 5;
    else
        first = W < 600 ? 3 : W < 700 ? 4 : W < 1000 ? 5 : 6;
    const int second = W >= 1300 ? 4 : W >= 900 ? 3 : W >= 600 ? 2 : 1;

    LibraryMetrics m;
    m.phone = true;
    m.sideMargin = 16;
    m.gap = 10;
    m.sectionHeaderHeight = 36;
    m.footerHeight = 28;
    m.focusLift = 0;
    m.focusScale = 1;
    m.focusRingWidth = 2;
    m.narrow = W < 600;
    m.posterColumns = std::max(1, first);
    m.liveColumns = std::max(1, second);
    m.tileWidth = (W - 2 * m.sideMargin - (m.posterColumns - 1) * m.gap) / m.posterColumns;
    m.posterHeight = 1.5 * m.tileWidth;
    if (m.tileWidth >= 190) {
        m.captionSize = 12.5;
        m.titleSize = 14.0;
    } else if (m.tileWidth >= 165) {
        m.captionSize = 12.0;
        m.titleSize = 13.25;
    } else {
        m.captionSize = 11.5;
        m.titleSize = 12.5;
    }
    m.logoRowHeight = std::clamp(2 * 1.2 * scaled(14.5) + 1.2 * scaled(12) + 24, 72.0, 170.0);
    m.captionHeight = 2 * 1.2 * scaled(m.titleSize) + 6 + 1.3 * scaled(m.captionSize) + 6;
    // The single-row header also requires text small enough: with 14 scaled to at most 16.1, the
    // text scale may be up to 1.15.
    const bool shortLandscape = W > S && h < 500 && W >= 780 && scaled(14) <= 16.1;
    m.headerBlockHeight = shortLandscape ? 56 : m.narrow ? 100 : 104;
    m.twoRowHeader = m.headerTitle = !shortLandscape;
    return m;
}

} // namespace PhoneLibrary

LibraryLayout::LibraryLayout(const LibraryMetrics& metrics, bool showHeaders, QList<LibrarySection> sections)
    : _m(metrics), _headers(showHeaders), _sections(std::move(sections))
{
    double top = kTopSpacer;
    for (int i = 0; i < _sections.size(); ++i) {
        if (i > 0)
            top += kSectionGap;
        if (_headers)
            top += _m.sectionHeaderHeight;
        // Recorded after the header height is added, so it marks the first row of tiles and not
        // the section's header.
        _tops.append(top);
        const int rows = rowsOf(i);
        top += rows * rowHeightOf(i) + std::max(0, rows - 1) * _m.gap;
    }
}

// Sections other than movies and series use liveColumns when it is set and the poster columns
// otherwise. The result is at least 1, which keeps the divisions by it valid.
int LibraryLayout::columnsOf(int s) const
{
    const auto& sec = _sections[s];
    if (sec.tab != LibraryTab::movies && sec.tab != LibraryTab::series && _m.liveColumns)
        return std::max(1, *_m.liveColumns);
    return std::max(1, _m.posterColumns);
}

double LibraryLayout::rowHeightOf(int s) const
{
    const auto& sec = _sections[s];
    if (sec.tab == LibraryTab::movies || sec.tab == LibraryTab::series)
        return _m.posterHeight + _m.captionHeight;
    return _m.logoRowHeight;
}

int LibraryLayout::rowsOf(int s) const
{
    const int k = columnsOf(s);
    // Rounds up, so 13 items in 6 columns take 3 rows.
    return (_sections[s].count + k - 1) / k;
}

// Finds the first section ending after i, which relies on starts running on from one section to
// the next. An index past the end gives the last section, and no sections gives -1, which callers
// must check.
int LibraryLayout::sectionIndexOf(int i) const
{
    for (int s = 0; s < _sections.size(); ++s)
        if (_sections[s].start + _sections[s].count > i)
            return s;
    return int(_sections.size()) - 1;
}

double LibraryLayout::offsetOf(int i) const
{
    const int s = sectionIndexOf(i);
    if (s < 0)
        return 0;
    return _tops[s] + ((i - _sections[s].start) / columnsOf(s)) * rowExtent(s);
}

int LibraryLayout::itemCount() const
{
    return _sections.isEmpty() ? 0 : _sections.last().start + _sections.last().count;
}

double LibraryLayout::contentHeight() const
{
    if (_sections.isEmpty())
        return kTopSpacer + 24;
    const int s = int(_sections.size()) - 1;
    const int rows = rowsOf(s);
    return _tops[s] + rows * rowHeightOf(s) + std::max(0, rows - 1) * _m.gap + 24;
}

// Returns i itself when focus has to stay put, and no value when there are no sections or when
// moving up from the first section's top row, so callers can tell the two apart.
std::optional<int> LibraryLayout::move(int i, LibraryDir dir, bool rtl) const
{
    if (_sections.isEmpty())
        return std::nullopt;
    const int s = sectionIndexOf(i);
    const LibrarySection& sec = _sections[s];
    const int k = columnsOf(s);
    const int j = i - sec.start;
    const int r = j / k;
    const int c = j % k;
    const int rows = rowsOf(s);
    switch (dir) {
    case LibraryDir::left:
    case LibraryDir::right: {
        int step = dir == LibraryDir::right ? 1 : -1;
        if (rtl)
            step = -step;
        const int col = c + step;
        // The last row may be short: with 8 items in 6 columns it holds 2, so moving on from item
        // 7 stays there.
        if (col >= 0 && col < std::min(k, sec.count - k * r))
            return sec.start + k * r + col;
        return i;
    }
    case LibraryDir::down:
        // Moving down onto a short row lands on its last item: from item 4 of 8 in 6 columns, the
        // target 10 becomes 7.
        if (r + 1 < rows)
            return sec.start + std::min(c + k * (r + 1), sec.count - 1);
        if (s + 1 < _sections.size()) {
            const LibrarySection& next = _sections[s + 1];
            // The column number is carried over even if the next section has a different number of
            // columns.
            return next.start + std::min(c, next.count - 1);
        }
        return i;
    case LibraryDir::up:
        if (r > 0)
            return sec.start + k * (r - 1) + c;
        if (s == 0)
            return std::nullopt;
        {
            const LibrarySection& prev = _sections[s - 1];
            // Aims at the same column in the last row above, limited to that section's last item.
            return prev.start + std::min(c + (rowsOf(s - 1) - 1) * columnsOf(s - 1), prev.count - 1);
        }
    }
    return i;
}

// Keeps position p when the tile is already visible with its margin, and otherwise moves just far
// enough up or down.
double LibraryLayout::scrollTarget(int i, double p, double v) const
{
    const int s = sectionIndexOf(i);
    if (s < 0)
        return p;
    const double t = rowHeightOf(s);
    // The margin is 30% of the tile's height, or half the spare height if that is less. A tile of
    // 200 gets 60 in a view of 800 but 50 in one of 300.
    const double margin = std::min(0.3 * t, std::max(0.0, (v - t) / 2));
    const double top = offsetOf(i);
    const bool firstRow = (i - _sections[s].start) < columnsOf(s);
    double revealTop = top;
    // The first row brings its section header into view with it, and in the first section the very
    // top of the content.
    if (firstRow)
        revealTop = s == 0 ? 0 : _tops[s] - (_headers ? _m.sectionHeaderHeight : 0);
    if (revealTop >= p + margin && top + t <= p + v - margin)
        return p;
    if (revealTop >= p + margin)
        return std::max(0.0, top + t + margin - v);
    return std::max(0.0, firstRow ? revealTop : revealTop - margin);
}

// Positions run from 0 to 5, with the tabs at 1 to 4. With two rows, 0 and 5 share the upper row
// and the tabs fill the lower one, so sideways moves stay within a row.
std::optional<int> libraryHeaderMove(int a, LibraryDir dir, bool anyVisible, bool rtl, LibraryTab tab, bool twoRow)
{
    if (!anyVisible)
        return std::nullopt;
    const bool onTab = a >= 1 && a <= 4;
    switch (dir) {
    case LibraryDir::left:
    case LibraryDir::right: {
        int step = dir == LibraryDir::right ? 1 : -1;
        if (rtl)
            step = -step;
        int b;
        if (twoRow)
            b = onTab ? std::clamp(a + step, 1, 4) : (step > 0 ? 5 : 0);
        else
            b = std::clamp(a + step, 0, 5);
        if (b == a)
            return std::nullopt;
        return b;
    }
    case LibraryDir::down:
        if (!twoRow || onTab)
            return kLibraryEnterGrid;
        // Going down from the upper row lands on the current tab, so the enum's order must match
        // that of the tabs.
        return int(tab) + 1;
    case LibraryDir::up:
        // The first two tabs lead up to 0 and the last two to 5.
        if (twoRow && onTab)
            return a >= 3 ? 5 : 0;
        return std::nullopt;
    }
    return std::nullopt;
}

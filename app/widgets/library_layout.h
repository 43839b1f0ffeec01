#pragma once

// The geometry of the "My Library" grid: the size classes (TV and desktop
// windows through `LibraryMetrics::resolve`, the phone form through
// `PhoneLibrary`), the grid maths of `LibraryLayout` (columns per section,
// row extents, section tops, focus moves without wrap and the scroll
// target that reveals an item), and the focus moves of the header row
// (`libraryHeaderMove`). Pure arithmetic: the screen owns the lists and
// the focus indices.

#include "utils/library_policy.h"

#include <QList>
#include <QSizeF>

#include <optional>

struct LibraryMetrics {
    bool tv = false;
    bool phone = false;
    std::optional<int> liveColumns; // phone only; else the poster columns apply
    double captionHeight = 0;       // phone posters' text block
    double titleSize = 0, captionSize = 0;
    bool narrow = false;
    bool twoRowHeader = false;
    bool headerTitle = false;
    double sideMargin = 0;
    double gap = 0;
    double headerBlockHeight = 0;
    double footerHeight = 28;
    double sectionHeaderHeight = 0;
    int posterColumns = 1;
    double tileWidth = 0;
    double posterHeight = 0;
    double logoRowHeight = 0;
    double focusLift = 0, focusScale = 1, focusRingWidth = 2;

    // TV and desktop windows from the body size.
    static LibraryMetrics resolve(bool tv, const QSizeF& body);
    bool operator==(const LibraryMetrics&) const = default;
};

namespace PhoneLibrary {
// Not a TV and the home would take its phone layout at this screen size.
bool enabledFor(const QSizeF& screen, bool tv);
// `textScale` is the factor the text scaler applies to a font size.
LibraryMetrics metrics(const QSizeF& body, double textScale, const QSizeF& screen);
} // namespace PhoneLibrary

class LibraryLayout {
public:
    static constexpr double kTopSpacer = 16;
    static constexpr double kSectionGap = 18;

    LibraryLayout() = default;
    LibraryLayout(const LibraryMetrics& metrics, bool showHeaders, QList<LibrarySection> sections);

    const QList<LibrarySection>& sections() const { return _sections; }
    const LibraryMetrics& metrics() const { return _m; }
    bool showHeaders() const { return _headers; }
    const QList<double>& sectionTops() const { return _tops; }

    int columnsOf(int section) const;
    double rowHeightOf(int section) const;
    int rowsOf(int section) const;
    double rowExtent(int section) const { return rowHeightOf(section) + _m.gap; }
    int sectionIndexOf(int i) const;
    double offsetOf(int i) const;
    int itemCount() const;
    // The height of the scroll content (with the 24 high end spacer).
    double contentHeight() const;
    // The index focus moves to; none when an up move leaves the grid (or
    // there are no sections).
    std::optional<int> move(int i, LibraryDir dir, bool rtl) const;
    // The scroll offset that shows item i (not clamped to the scroll range).
    double scrollTarget(int i, double position, double viewport) const;

private:
    LibraryMetrics _m;
    bool _headers = false;
    QList<LibrarySection> _sections;
    QList<double> _tops;
};

// Header focus: 0 back chip, 1..4 the tabs, 5 the sort pill.
inline constexpr int kLibraryEnterGrid = -2;
// The header index focus moves to, `kLibraryEnterGrid` to enter the grid,
// or none.
std::optional<int> libraryHeaderMove(int index, LibraryDir dir, bool anyVisible, bool rtl, LibraryTab tab, bool twoRow);

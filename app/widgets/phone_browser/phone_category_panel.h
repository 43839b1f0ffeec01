#pragma once

// The rules of the phone browser's left category panel and of arrow-key
// movement between the panel, the content pane and the section rail. The
// views only lay out and paint; every decision here works on rectangles in
// window coordinates, so it is tested without a window.

#include <QList>
#include <QRectF>
#include <QString>

#include <cmath>
#include <functional>
#include <optional>

// The height of one panel row: textScale × 13.5 × 1.25 × 2 + 18, 52..104.
double phonePanelRowExtent(double textScale);

// The scroll offset that keeps row `index` in view: the current offset when
// the row is already inside (0.5 of slack), else the offset that centres it,
// clamped to 0..maxOffset. Rows start 4 below the list's top.
double phonePanelRevealOffset(int index, double rowExtent, double offset, double viewport, double maxOffset);
// A viewport height change worth checking the selected row again.
inline bool phonePanelViewportMoved(double before, double after) { return std::abs(before - after) > 0.5; }

// Among rectangles whose centre lies inside `area` (left and top
// inclusive), the top-most; tops within 4 of each other are one row, and
// then the one nearest the start edge wins. -1 when none qualifies.
int firstFocusInside(const QList<QRectF>& rects, const QRectF& area, bool rtl);

enum class PhoneNavZone { other, panel, pane, rail };
enum class PhoneNavDir { left, right, up, down };

// One focusable node as the policy sees it.
struct PhoneNavNode {
    QRectF rect;
    PhoneNavZone zone = PhoneNavZone::other;
    bool back = false;        // the panel's back button
    bool sheet = false;       // the panel's search button
    bool selectedRow = false; // the selected panel row
};

// How a move ended: focus stays (consumed or vetoed), lands on a node the
// ordinary move chose, was placed by one of the callbacks, or found nothing.
struct PhoneNavOutcome {
    enum Kind { stayed, focused, placed, none } kind = none;
    int target = -1; // for `focused`
    bool clearMemory = false; // the scope's directional memory is to be cleared
    bool operator==(const PhoneNavOutcome&) const = default;
};

class PhoneLeftNavPolicy {
public:
    struct Callbacks {
        std::function<bool()> focusFirstInList;
        std::function<bool()> focusRail;
        std::function<bool()> focusSelectedRow;
        std::function<bool()> focusSheet;
        std::function<bool()> isRtl;
        // The rail's side as a direction (left or right), none without a rail.
        std::function<std::optional<PhoneNavDir>()> railDirection;
    };

    explicit PhoneLeftNavPolicy(Callbacks cb) : _cb(std::move(cb)) {}

    PhoneNavOutcome move(const QList<PhoneNavNode>& nodes, int current, PhoneNavDir dir);

    // The ordinary directional choice: the nearest node beyond the current
    // one's edge, preferring those that overlap it across the arrow.
    static int nearestInDirection(const QList<PhoneNavNode>& nodes, int current, PhoneNavDir dir);
    // Reading order, with the rail's nodes moved to just after the first
    // node that is not in the rail.
    static QList<int> sortDescendants(const QList<PhoneNavNode>& nodes);

private:
    bool rtl() const { return _cb.isRtl && _cb.isRtl(); }
    std::optional<PhoneNavDir> rail() const { return _cb.railDirection ? _cb.railDirection() : std::nullopt; }
    static bool call(const std::function<bool()>& f) { return f && f(); }

    Callbacks _cb;
};

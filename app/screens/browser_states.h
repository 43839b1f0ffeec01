#pragma once

// What the browser shows for a catalogue state: pure decisions over the
// loader's statuses, the sizes and the screen's flags, kept apart from the
// screen so that every state can be checked without a view.

#include "models/content_section.h"
#include "models/section_status.h"

#include <QString>

#include <optional>

enum class BrowserView {
    layout = 0,       // top bar, category column, item column (and preview)
    preparing = 1,    // the section loading panel with the loader's stage
    failed = 2,       // the same panel in failed mode, with Retry
    checking = 3,     // the same panel in the "checking" stage
    busy = 4,         // another section is loading: hourglass text and Back
    loading = 5,      // spinner and "Loading..."
    emptyLibrary = 6, // nothing in the section: Refresh (or Retry) and Back
};

// Live and radio lists of this size and more are computed after the first
// frame unless their index is warm.
inline constexpr int kBrowserBigList = 2500;

struct BrowserStateInputs {
    ContentSection section = ContentSection::live;
    // The status of the section's own load (radios: the live load).
    SectionStatus own;
    std::optional<CatalogSection> running;
    // Live and radios: the section's list in memory is empty (before the
    // hide-Arabic filter), its size after the filter, whether this screen
    // asked for the live load and whether the last live load came back
    // empty from the provider.
    bool sourceEmpty = true;
    int sourceSize = 0;
    bool liveRequested = false;
    bool liveCameBackEmpty = false;
    // The screen's flags after this build's dirty handling.
    bool dataReady = true;
    // Movies and series.
    int dbCount = 0;
    bool dbBusy = false;
    bool catBlocked = false;
};

// What a dirty build starts. Live and radios: compute now, or (a big list
// with a cold index) show "Loading..." and compute after the frame. Movies
// and series: start the recompute now, or restart the 120 ms debounce when
// ready prepared data is on screen.
struct BrowserDirtyPlan {
    bool recomputeNow = false;
    bool recomputeAfterFrame = false;
    bool kickNow = false;
    bool debounce = false;
    bool setNotReady = false;
};

namespace browser_states {

// Live and radios: the panel shown while the section's own list is empty,
// or none.
std::optional<BrowserView> livePanel(const BrowserStateInputs& in);

// The dirty plan. `prepared`: movies or series from the prepared store;
// `hasDbCats`: categories were read before; `scheduled`: a deferred live
// recompute is already queued; `warm`: the live index is warm.
BrowserDirtyPlan dirtyPlan(ContentSection section, bool dataReady, bool hasDbCats, bool prepared, int sourceSize,
                           bool warm, bool scheduled);

// The state of the whole screen, once the dirty plan has been applied.
BrowserView viewOf(const BrowserStateInputs& in);

// The busy state shows the preparing panel when the running load is the
// section's own.
BrowserView resolveBusy(BrowserView view, ContentSection section, std::optional<CatalogSection> running);

// The localisation key of a loading section's title.
QString runningTitleKey(CatalogSection running);

} // namespace browser_states

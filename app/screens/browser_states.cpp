/*
 * Turns load statuses, list sizes and screen flags into the one view to draw, and picks the
 * recompute that a dirty build starts. No function keeps state, so an answer depends on the
 * arguments alone. A build applies the dirty plan first and calls viewOf after it, since viewOf
 * reads dataReady as the plan left it. For live and radios viewOf asks livePanel first and goes on
 * to the size checks when that gives nothing.
 */
#include "screens/browser_states.h"

namespace browser_states {

std::optional<BrowserView> livePanel(const BrowserStateInputs& in)
{
    if (!in.sourceEmpty)
        return std::nullopt;
    const SectionStatus& live = in.own;
    if (live.loading)
        return BrowserView::preparing;
    if (in.running)
        return resolveBusy(BrowserView::busy, in.section, in.running);
    if (live.stage == QLatin1String("error"))
        return BrowserView::failed;
    // Checking needs a requested live load without an outcome; data, a sync time or an empty
    // answer each hand the choice back to viewOf.
    if (!in.liveRequested || live.hasData || live.lastSync || in.liveCameBackEmpty)
        return std::nullopt;
    return BrowserView::checking;
}

BrowserDirtyPlan dirtyPlan(ContentSection section, bool dataReady, bool hasDbCats, bool prepared, int sourceSize,
                           bool warm, bool scheduled)
{
    BrowserDirtyPlan plan;
    if (content_section::isVod(section)) {
        if (!hasDbCats || !dataReady)
            plan.setNotReady = true;
        // With dataReady true but no categories read, setNotReady is already set here, so the plan
        // kicks at once instead of debouncing.
        const bool ready = dataReady && !plan.setNotReady;
        if (!prepared || !ready)
            plan.kickNow = true;
        else
            plan.debounce = true;
        return plan;
    }
    const bool big = sourceSize >= kBrowserBigList;
    // A big cold list whose recompute is already queued gets an empty plan, so no second one is
    // queued.
    if (!big || warm) {
        plan.recomputeNow = true;
    } else if (!scheduled) {
        plan.recomputeAfterFrame = true;
        plan.setNotReady = true;
    }
    return plan;
}

BrowserView viewOf(const BrowserStateInputs& in)
{
    if (content_section::isVod(in.section)) {
        if (!in.dataReady) {
            if (in.own.loading)
                return BrowserView::preparing;
            if (in.running)
                return resolveBusy(BrowserView::busy, in.section, in.running);
            if (in.own.hasData)
                return BrowserView::loading;
            return BrowserView::emptyLibrary;
        }
        if (in.dbCount == 0 && !in.dbBusy && !in.catBlocked)
            return in.own.loading ? BrowserView::preparing : BrowserView::emptyLibrary;
        return BrowserView::layout;
    }
    if (auto panel = livePanel(in))
        return *panel;
    const bool big = in.sourceSize >= kBrowserBigList;
    if (!in.dataReady && big)
        return BrowserView::loading;
    if (in.dataReady && in.sourceEmpty && in.section == ContentSection::live)
        return BrowserView::emptyLibrary;
    return BrowserView::layout;
}

BrowserView resolveBusy(BrowserView view, ContentSection section, std::optional<CatalogSection> running)
{
    if (view == BrowserView::busy && running && *running == content_section::loaderSection(section))
        return BrowserView::preparing;
    return view;
}

QString runningTitleKey(CatalogSection running)
{
    switch (running) {
    case CatalogSection::movies: return QStringLiteral("movies");
    case CatalogSection::series: return QStringLiteral("series");
    default: return QStringLiteral("liveTv");
    }
}

} // namespace browser_states

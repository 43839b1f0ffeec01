// Key handling and focus moves must not allocate per event: counts heap
// allocations per key event through the router (held-key set, global
// handlers, OK debounce) and per focus move of a card controller.
#include "navigation/key_router.h"
#include "navigation/navigator.h"
#include "support/alloc_counter.h"
#include "support/bench_support.h"
#include "utils/keyboard_state.h"
#include "utils/tv_remote_keys.h"
#include "widgets/glow_focus_card.h"

#include <QKeyEvent>

#include <benchmark/benchmark.h>



namespace {

// A handler that does what the back handler does on a non-Back key.
struct ScreenHandler : KeyHandler {
    // Counts heap allocations around a loop of key events and a loop of focus changes, then
    // divides by the number of events or moves; a third loop times the calculation of a card's
    // look. The allocation counter is read after the set-up and before the clean-up, so neither is
    // part of the quotient. A handler whose route is still null declines every key.
    Route* route = nullptr;
    bool handleKey(const TvKeyEvent& e) override
    {
        if (!route || !route->isCurrent())
            return false;
        // The benchmark sends only the Right key, so this is false for the press and the release,
        // and no handler claims the event.
        return tvIsBackKey(e.logicalKey) && e.isUp();
    }
};

void BM_KeyEventThroughRouter(benchmark::State& state)
{
    Navigator nav;
    Route* r = nav.pushRoute(new Route(QUrl(QStringLiteral("a")), {}, {}));
    ScreenHandler handlers[4];
    for (auto& h : handlers) {
        h.route = r;
        KeyRouter::instance().addHandler(&h);
    }
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, 114 + 8, 0, 0);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, 114 + 8, 0, 0);
    long long events = 0;
    const long long before = olvobench::allocations();
    for (auto _ : state) {
        TvKeyEvent e;
        TvKeyEvent::fromQt(down, e);
        benchmark::DoNotOptimize(KeyRouter::instance().dispatch(e));
        benchmark::DoNotOptimize(tvRemoteActivateEvent(e));
        TvKeyEvent::fromQt(up, e);
        benchmark::DoNotOptimize(KeyRouter::instance().dispatch(e));
        // A pass dispatches a press and a release. Allocations made by the activation check count
        // too, although it is not an event of its own.
        events += 2;
    }
    state.counters["allocs_per_event"] = double(olvobench::allocations() - before) / double(events);
    // The handlers live on this stack frame, but the router is a shared instance that was given
    // their addresses, so they must be taken out before the function returns.
    for (auto& h : handlers)
        KeyRouter::instance().removeHandler(&h);
}
BENCHMARK(BM_KeyEventThroughRouter);


void BM_FocusMove(benchmark::State& state)
{
    GlowFocusCardController cards[2];
    // Card 0 starts focused to match at = 0, so the first pass already takes focus from a card
    // that has it.
    cards[0].setFocused(true);
    long long moves = 0;
    int at = 0;
    const long long before = olvobench::allocations();
    for (auto _ : state) {
        cards[at].setFocused(false);
        at ^= 1;
        cards[at].setFocused(true);
        ++moves;
    }
    state.counters["allocs_per_move"] = double(olvobench::allocations() - before) / double(moves);
}
BENCHMARK(BM_FocusMove);

void BM_GlowFocusLook(benchmark::State& state)
{
    GlowFocusInputs in;
    in.focused = true;
    in.selected = true;
    for (auto _ : state) {
        // The pulse climbs in steps of 0.001 and falls back to 0.22 once past 0.41, so the input
        // differs from pass to pass.
        in.pulse = in.pulse > 0.41 ? 0.22 : in.pulse + 0.001;
        benchmark::DoNotOptimize(glowFocusLook(in));
    }
}
BENCHMARK(BM_GlowFocusLook);

} // namespace

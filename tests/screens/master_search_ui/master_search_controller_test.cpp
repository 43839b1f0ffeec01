// The master search controller on injected timers and a scripted fetch, and
// what a result row shows.
#include "core/build_settings.h"
#include "screens/master_search_ui/master_result_row.h"
#include "screens/master_search_ui/master_search_controller.h"

#include "l10n/app_localizations.h"
#include "services/display_title.h"
#include "models/text_sanitizer.h"
#include "support/test_support.h"
#include "utils/async_result.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

using olvotest::run;

namespace {

// Timers that fire only when the test says so.
class FakeTimers {
public:
    // The list in FakeTimers and the Handle given to the controller share one Entry, so a cancel
    // through the handle shows up in live(). An empty fire marks a timer that has already run.
    struct Entry {
        int ms;
        std::function<void()> fire;
        bool cancelled = false;
    };
    class Handle : public MasterSearchTimer {
    public:
        // Destroying a Handle leaves its entry live; only cancel() takes it out. A timer the
        // controller drops without cancelling would therefore still be counted by live().
        explicit Handle(std::shared_ptr<Entry> e) : _e(std::move(e)) {}
        void cancel() override { _e->cancelled = true; }

    private:
        std::shared_ptr<Entry> _e;
    };
    MasterSearchController::TimerFactory factory()
    {
        // The factory captures this, so the FakeTimers must outlive the controller that holds the
        // factory.
        return [this](int ms, std::function<void()> fire) -> std::unique_ptr<MasterSearchTimer> {
            auto e = std::make_shared<Entry>(Entry{ms, std::move(fire)});
            _all.push_back(e);
            return std::make_unique<Handle>(e);
        };
    }
    // Live (not cancelled, not fired) timers.
    std::vector<std::shared_ptr<Entry>> live() const
    {
        std::vector<std::shared_ptr<Entry>> out;
        for (const auto& e : _all)
            if (!e->cancelled && e->fire)
                out.push_back(e);
        return out;
    }
    // Fires the one live timer and answers its delay.
    int fireOne()
    {
        // The local copy keeps the entry alive and in place while the callback below adds new
        // timers to _all.
        auto l = live();
        EXPECT_EQ(l.size(), 1u);
        if (l.empty())
            return -1;
        // The callback is taken out and cleared before it runs, because it may arm the next timer.
        // With fire still set, this entry would count as live next to the new one.
        auto fire = std::move(l.front()->fire);
        l.front()->fire = nullptr;
        fire();
        return l.front()->ms;
    }

private:
    std::vector<std::shared_ptr<Entry>> _all;
};

// Lets queued resumptions run: a few rounds of the event loop (each round
// delivers what the last one queued; no thread or timer is involved).
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A fetch whose answers the test hands out one by one.
struct ScriptedFetch {
    struct Call {
        QString query;
        int offset;
        int pageSize;
        // Kept with the call so that a test can ask, at a moment of its choosing, whether the
        // controller still wants this answer.
        MasterSearchController::IsStale isStale;
        std::shared_ptr<AsyncResult<std::optional<MasterPageResult>>> answer;
    };
    std::deque<Call> calls;
    int count = 0;
    MasterSearchController::Fetch fetch()
    {
        return [this](QString q, int offset, int size, MasterSearchController::IsStale stale) {
            auto a = std::make_shared<AsyncResult<std::optional<MasterPageResult>>>();
            // The call is recorded and counted before the task is returned, so a test sees the
            // fetch even though nothing has answered it yet. count keeps growing, while calls
            // holds only what is still open.
            calls.push_back(Call{q, offset, size, std::move(stale), a});
            ++count;
            return wait(a);
        };
    }
    // The shared pointer is taken by value and so lives in the coroutine's frame. The result stays
    // valid while the task is suspended, even after the test has popped the matching Call.
    static QCoro::Task<std::optional<MasterPageResult>> wait(std::shared_ptr<AsyncResult<std::optional<MasterPageResult>>> a)
    {
        auto v = co_await AsyncResult<std::optional<MasterPageResult>>::wait(a);
        co_return v;
    }
    // Answers the oldest open call and lets the controller take it in.
    void answer(std::optional<MasterPageResult> r)
    {
        // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
        ASSERT_FALSE(calls.empty());
        auto c = calls.front();
        // The call is popped before it is answered, because taking the answer in may make the
        // controller fetch again during settle(). Whatever is in calls afterwards is then new, or
        // was already waiting behind this one.
        calls.pop_front();
        c.answer->complete(std::move(r));
        settle();
    }
    // The awaiting fetch task rethrows this exception into the controller. That is a different
    // path from an answer of std::nullopt or a page with failed set, and the tests cover all
    // three.
    void fail()
    {
        ASSERT_FALSE(calls.empty());
        auto c = calls.front();
        calls.pop_front();
        c.answer->fail(std::make_exception_ptr(std::runtime_error("backend down")));
        settle();
    }
};

// Both the id and ord come from i, so a test can tell from a shown hit which page and position it
// came from.
MasterHit hit(int i, const QString& name = QString())
{
    MasterHit h;
    h.channel.id = QString::number(i);
    h.channel.name = name.isEmpty() ? QStringLiteral("Title %1").arg(i) : name;
    h.channel.type = QStringLiteral("movie");
    h.ord = i;
    h.categoryName = QStringLiteral("Action");
    return h;
}

// Builds hits numbered from up to from + n - 1 and sets nextOffset right behind them: page(60, 40,
// ...) holds 60 to 99 and continues at 100. The tests pass a total of -1 for a backend that gives
// no count.
MasterPageResult page(int from, int n, int total, bool hasMore, bool capped = false)
{
    MasterPageResult r;
    for (int i = from; i < from + n; ++i)
        r.hits.append(hit(i));
    r.total = total;
    r.hasMore = hasMore;
    r.nextOffset = from + n;
    r.capped = capped;
    return r;
}

// The member order matters: the controller is built from the fetch and the timer factory, which
// point back into the two members above it. Being declared later, it is also destroyed before
// them.
struct Harness {
    FakeTimers timers;
    ScriptedFetch fetch;
    MasterSearchController c{fetch.fetch(), timers.factory(), 60};
    int notes = 0;
    Harness()
    {
        QObject::connect(&c, &MasterSearchController::changed, [this] { ++notes; });
    }
};

} // namespace

TEST(MasterSearchController, DebouncesTypingAndFetchesOnlyTheLastQuery)
{
    Harness h;
    h.c.onQueryChanged(QStringLiteral("a"));
    // A single letter is too short to search: no timer, no loading state, no fetch. Two letters
    // are enough, as the next step shows.
    EXPECT_TRUE(h.timers.live().empty());
    EXPECT_FALSE(h.c.loading());
    EXPECT_EQ(h.fetch.count, 0);

    h.c.onQueryChanged(QStringLiteral("ab"));
    EXPECT_TRUE(h.c.loading());
    ASSERT_EQ(h.timers.live().size(), 1u);
    h.c.onQueryChanged(QStringLiteral(" abc "));
    ASSERT_EQ(h.timers.live().size(), 1u); // the wait restarted
    EXPECT_EQ(h.fetch.count, 0);
    EXPECT_EQ(h.timers.fireOne(), 250);
    ASSERT_EQ(h.fetch.count, 1);
    // The query is sent trimmed, and "ab" was never fetched because its timer was replaced before
    // it fired.
    EXPECT_EQ(h.fetch.calls.front().query, QStringLiteral("abc"));
    EXPECT_EQ(h.fetch.calls.front().offset, 0);
    EXPECT_EQ(h.fetch.calls.front().pageSize, 60);
    h.fetch.answer(page(0, 60, 1250, true));
    EXPECT_FALSE(h.c.loading());
    EXPECT_EQ(h.c.hitCount(), 60);
    // The count shown is the backend's total, not the 60 hits loaded so far.
    EXPECT_EQ(h.c.countShown(), 1250);
    EXPECT_TRUE(h.c.hasMore());

    // A trailing space: same query, hits stay, fetched again after the wait.
    h.c.onQueryChanged(QStringLiteral("abc "));
    EXPECT_EQ(h.c.hitCount(), 60);
    EXPECT_EQ(h.timers.fireOne(), 250);
    EXPECT_EQ(h.fetch.count, 2);
    h.fetch.answer(page(0, 60, 1250, true));

    // Back to one letter: cleared, nothing fetched, next offset kept.
    h.c.onQueryChanged(QStringLiteral("a"));
    EXPECT_EQ(h.c.hitCount(), 0);
    EXPECT_EQ(h.c.total(), 0);
    EXPECT_EQ(h.c.query(), QString());
    EXPECT_EQ(h.c.nextOffset(), 60);
    EXPECT_TRUE(h.timers.live().empty());
    EXPECT_EQ(h.fetch.count, 2);
}

TEST(MasterSearchController, RepollsWhilePreparingThenFails)
{
    Harness h;
    h.c.onQueryChanged(QStringLiteral("matrix"));
    h.timers.fireOne();
    MasterPageResult preparing;
    preparing.preparing = true;
    // The first fetch and twelve re-polls make 13 fetches, with 12 x 1500 ms = 18 s of waiting
    // between them. Only the thirteenth "preparing" answer gives up.
    for (int i = 0; i < 12; ++i) {
        h.fetch.answer(preparing);
        EXPECT_TRUE(h.c.loading());
        EXPECT_FALSE(h.c.failed());
        EXPECT_EQ(h.c.repolls(), i + 1);
        EXPECT_EQ(h.timers.fireOne(), 1500);
    }
    h.fetch.answer(preparing);
    EXPECT_EQ(h.fetch.count, 13);
    EXPECT_TRUE(h.timers.live().empty());
    EXPECT_FALSE(h.c.loading());
    EXPECT_TRUE(h.c.failed());
    // Giving up also sets the counter back to 0, so it does not stay at 12.
    EXPECT_EQ(h.c.repolls(), 0);
}

TEST(MasterSearchController, PreparingThenReadyShowsTheHits)
{
    Harness h;
    h.c.onQueryChanged(QStringLiteral("matrix"));
    h.timers.fireOne();
    MasterPageResult preparing;
    preparing.preparing = true;
    h.fetch.answer(preparing);
    // This fires the re-poll timer, not the debounce; the fetch it starts gets the real page.
    h.timers.fireOne();
    h.fetch.answer(page(0, 3, 3, false));
    EXPECT_FALSE(h.c.failed());
    EXPECT_EQ(h.c.hitCount(), 3);
}

TEST(MasterSearchController, LoadMoreAppendsAndSkipsFilteredPages)
{
    Harness h;
    h.c.onQueryChanged(QStringLiteral("matrix"));
    h.timers.fireOne();
    // Every row of the first page was blocked by the lock: straight on.
    MasterPageResult empty = page(0, 0, -1, true);
    // page(0, 0, ...) would put the next offset at 0. The backend did read 60 rows, so the
    // controller has to go on from 60 or it would ask for the same rows again.
    empty.nextOffset = 60;
    h.fetch.answer(empty);
    // The test has not called loadMore(): the controller asked for the next page by itself, since
    // an empty page leaves nothing to scroll.
    ASSERT_EQ(h.fetch.calls.size(), 1u);
    EXPECT_EQ(h.fetch.calls.front().offset, 60);
    EXPECT_TRUE(h.c.loadingMore());
    h.fetch.answer(page(60, 40, -1, true));
    EXPECT_EQ(h.c.hitCount(), 40);
    EXPECT_EQ(h.c.countShown(), 40); // the database counts nothing
    EXPECT_FALSE(h.c.loadingMore());

    // One page at a time: a second loadMore while one runs does nothing.
    h.c.loadMore();
    h.c.loadMore();
    ASSERT_EQ(h.fetch.calls.size(), 1u);
    // The offset comes from the last page's nextOffset, 60 + 40 = 100, and not from the 40 hits
    // shown.
    EXPECT_EQ(h.fetch.calls.front().offset, 100);
    h.fetch.answer(page(100, 60, -1, false));
    EXPECT_EQ(h.c.hitCount(), 100);
    // Index 40 is the first hit of the second page, which shows that the page was appended behind
    // the first 40.
    EXPECT_EQ(h.c.hits().at(40).ord, 100);
    EXPECT_FALSE(h.c.hasMore());
    h.c.loadMore();
    EXPECT_TRUE(h.fetch.calls.empty());

    // A failing page stops paging and keeps what is shown.
    h.c.refresh(false);
    h.fetch.answer(page(0, 60, 500, true));
    h.c.loadMore();
    h.fetch.fail();
    EXPECT_FALSE(h.c.hasMore());
    EXPECT_EQ(h.c.hitCount(), 60);
    EXPECT_FALSE(h.c.failed());
}

TEST(MasterSearchController, OlderAnswersAreDroppedAndFailuresShown)
{
    Harness h;
    h.c.onQueryChanged(QStringLiteral("first"));
    h.timers.fireOne();
    // A copy, because answer() removes the call from the queue and the staleness check belongs to
    // this particular fetch.
    auto firstCall = h.fetch.calls.front();
    h.c.onQueryChanged(QStringLiteral("second"));
    // The older fetch is stale as soon as the query changes, before the new debounce has run out.
    EXPECT_TRUE(firstCall.isStale());
    h.timers.fireOne();
    h.fetch.answer(page(0, 5, 5, false)); // the answer to "first"
    // The dropped answer must not end the loading state either, because the fetch for "second" is
    // still open.
    EXPECT_EQ(h.c.hitCount(), 0);
    EXPECT_TRUE(h.c.loading());
    h.fetch.answer(page(10, 2, 2, false));
    EXPECT_EQ(h.c.hitCount(), 2);
    // The second page starts at 10, so this hit can only come from the answer to "second".
    EXPECT_EQ(h.c.hits().first().ord, 10);

    // An error or no answer: failed, nothing shown.
    h.c.refresh(true);
    // refresh(true) clears the hits at once, without waiting for the new answer.
    EXPECT_EQ(h.c.hitCount(), 0);
    h.fetch.fail();
    EXPECT_TRUE(h.c.failed());
    EXPECT_FALSE(h.c.loading());
    // submitNow fetches without a debounce, so there is an open call to answer straight away.
    h.c.submitNow();
    h.fetch.answer(std::nullopt);
    EXPECT_TRUE(h.c.failed());
    MasterPageResult notReady;
    notReady.failed = true;
    h.c.submitNow();
    h.fetch.answer(notReady);
    EXPECT_TRUE(h.c.failed());

    // reset forgets everything and voids what is in flight.
    h.c.submitNow();
    // The fetch from submitNow is still open here. The answer below reaches the controller after
    // the reset and must change nothing.
    h.c.reset();
    EXPECT_EQ(h.c.query(), QString());
    h.fetch.answer(page(0, 9, 9, false));
    EXPECT_EQ(h.c.hitCount(), 0);
    // refresh without a query does nothing.
    h.c.refresh(true);
    EXPECT_TRUE(h.fetch.calls.empty());
}

TEST(MasterSearchController, NothingHappensAfterDispose)
{
    Harness h;
    h.c.onQueryChanged(QStringLiteral("matrix"));
    h.timers.fireOne();
    const int before = h.notes;
    auto call = h.fetch.calls.front();
    h.c.dispose();
    EXPECT_TRUE(call.isStale());
    // The open fetch can still be answered after dispose, since the result is shared. The
    // controller must neither take the hits nor emit changed.
    h.fetch.answer(page(0, 5, 5, false));
    EXPECT_EQ(h.c.hitCount(), 0);
    EXPECT_EQ(h.notes, before);
    h.c.onQueryChanged(QStringLiteral("other"));
    h.c.loadMore();
    EXPECT_TRUE(h.timers.live().empty());
    EXPECT_EQ(h.notes, before);
}

namespace {
// Answers at once: "preparing" first, then one hit.
QCoro::Task<std::optional<MasterPageResult>> instantFetch(int* calls, int* sizeSeen, int size)
{
    *sizeSeen = size;
    // Nothing here suspends, so the task is already finished when the controller awaits it. The
    // post-increment makes the first call the "preparing" one and later calls the single hit.
    MasterPageResult r;
    if ((*calls)++ == 0)
        r.preparing = true;
    else
        r = page(0, 1, 1, false);
    co_return r;
}
} // namespace

TEST(MasterSearchController, RealTimersDebounceOnTheEventLoop)
{
    // Both counters are declared before the controller, because the fetch lambda refers to them
    // for as long as the controller lives.
    int calls = 0;
    int size = 0;
    MasterSearchController c(
        [&calls, &size](QString, int, int pageSize, MasterSearchController::IsStale) {
            return instantFetch(&calls, &size, pageSize);
        },
        {}, 48);
    c.onQueryChanged(QStringLiteral("ab"));
    EXPECT_EQ(calls, 0); // inside the debounce: nothing asked yet
    // The first answer comes inside the debounce timer's own timeout and
    // starts the re-poll timer from there.
    ASSERT_TRUE(olvotest::waitUntil([&] { return calls == 1; }, 30000));
    EXPECT_EQ(size, 48);
    EXPECT_TRUE(c.loading());
    // On real timers this takes about 250 + 1500 ms; the 30000 is only the limit for a slow
    // machine.
    ASSERT_TRUE(olvotest::waitUntil([&] { return c.hitCount() == 1; }, 30000));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(c.loading());
}

TEST(MasterSearchController, BackendPagesMapToAnswers)
{
    MasterSearchPage p;
    // Rows 0 and 2 are open, rows 1 and 3 locked. The filter answers true for a row to keep, so
    // ord 100 and 102 remain.
    for (int i = 0; i < 4; ++i) {
        MasterSearchRow row;
        row.channel = hit(i).channel;
        row.categoryName = i % 2 ? QStringLiteral("Locked") : QStringLiteral("Open");
        row.ord = 100 + i;
        p.rows.append(row);
    }
    p.offset = 60;
    p.end = 64;
    p.total = 900;
    p.hasMore = true;
    p.capped = true;
    const MasterPageResult r =
        masterPageResultOf(p, [](const MasterSearchRow& row) { return row.categoryName != QStringLiteral("Locked"); });
    ASSERT_EQ(r.hits.size(), 2);
    EXPECT_EQ(r.hits.at(1).ord, 102);
    EXPECT_EQ(r.nextOffset, 64); // where the backend's page ended, not 60 + 2
    EXPECT_EQ(r.total, 900);
    EXPECT_TRUE(r.hasMore);
    EXPECT_TRUE(r.capped);
    EXPECT_FALSE(r.failed);
    EXPECT_FALSE(r.preparing);
    struct Case {
        MasterSearchState state;
        bool failed, preparing;
    };
    // Not ready and error both count as failed, and preparing asks for a re-poll. Too short is
    // neither, just an empty page.
    for (const Case c : {Case{MasterSearchState::notReady, true, false}, Case{MasterSearchState::error, true, false},
                         Case{MasterSearchState::preparing, false, true}, Case{MasterSearchState::tooShort, false, false}}) {
        const MasterPageResult e = masterPageResultOf(MasterSearchPage::empty(c.state, 0));
        EXPECT_EQ(e.failed, c.failed);
        EXPECT_EQ(e.preparing, c.preparing);
        EXPECT_TRUE(e.hits.isEmpty());
    }
}

TEST(MasterResultRow, ShowsCleanTitleCategoryAndThumbnail)
{
    BuildSettings settings = BuildSettings::defaults();
    settings.posterImageHost = QStringLiteral("img.example");
    // Must come before the rows are built: the thumbnail rewrite applies to posterImageHost only.
    BuildSettings::install(settings);
    const AppLocalizations en = AppLocalizations::forLanguageCode(QStringLiteral("en"));
    MasterHit h = hit(1, QStringLiteral("| The Matrix (1999) :"));
    h.channel.logoUrl = QStringLiteral("  https://img.example/t/p/w600_and_h900_bestv2/abc.jpg ");
    h.categoryName = QStringLiteral("Uncategorized");
    const MasterResultRowData d = MasterResultRowData::of(h, en, false);
    // The expected title is built with the same helpers, which checks the wiring; the next line
    // checks on its own that the stray bar is gone.
    EXPECT_EQ(d.title, DisplayTitle::of(TextSanitizer::clean(h.channel.name), QStringLiteral("movie")).lineWithYear());
    EXPECT_FALSE(d.title.contains(QLatin1Char('|')));
    EXPECT_EQ(d.categoryText, en.text(u"uncategorized"));
    EXPECT_EQ(d.goToCategoryText, en.text(u"goToCategory"));
    // The size part of the path is swapped, w600_and_h900_bestv2 for w154, and the spaces around
    // the URL are trimmed. With the last argument true the smaller w92 is used.
    EXPECT_EQ(d.posterUrl, QStringLiteral("https://img.example/t/p/w154/abc.jpg"));
    // The trimmed original address travels in a header next to the rewritten one.
    EXPECT_EQ(d.posterHeaders.value(QStringLiteral("x-olvo-poster-original")).toString(),
              QStringLiteral("https://img.example/t/p/w600_and_h900_bestv2/abc.jpg"));
    EXPECT_FALSE(d.seriesPoster);
    EXPECT_EQ(MasterResultRowData::of(h, en, true).posterUrl, QStringLiteral("https://img.example/t/p/w92/abc.jpg"));
    // Another host is never rewritten.
    h.channel.logoUrl = QStringLiteral("https://elsewhere.example/t/p/w600_and_h900_bestv2/abc.jpg");
    EXPECT_EQ(MasterResultRowData::of(h, en, false).posterUrl, h.channel.logoUrl->trimmed());

    // A series, a URL that needs no rewrite, no logo, a named category.
    h.channel.type = QStringLiteral("series");
    h.channel.logoUrl = QStringLiteral("https://img.example/poster.jpg");
    h.categoryName = QStringLiteral("Drama");
    MasterResultRowData s = MasterResultRowData::of(h, en, false);
    EXPECT_TRUE(s.seriesPoster);
    EXPECT_EQ(s.posterUrl, QStringLiteral("https://img.example/poster.jpg"));
    EXPECT_TRUE(s.posterHeaders.isEmpty());
    EXPECT_EQ(s.categoryText, QStringLiteral("Drama"));
    // A logo of spaces only is trimmed to nothing and counts as no logo.
    h.channel.logoUrl = QStringLiteral("   ");
    EXPECT_TRUE(MasterResultRowData::of(h, en, false).posterUrl.isEmpty());

    // Exactly one of row and pill looks active.
    MasterResultRowController row;
    int taps = 0, jumps = 0;
    QObject::connect(&row, &MasterResultRowController::activated, [&] { ++taps; });
    QObject::connect(&row, &MasterResultRowController::goToCategory, [&] { ++jumps; });
    row.setHit(h, en, false);
    row.setRowFocused(true);
    EXPECT_TRUE(row.rowLooksActive());
    // The row keeps its own focus flag here, yet the focused pill wins, so the two are never
    // highlighted together.
    row.setActionFocused(true);
    EXPECT_FALSE(row.rowLooksActive());
    // Each tap reaches only its own signal; a pill tap that also activated the row would make taps
    // 2.
    row.tap();
    row.tapGoToCategory();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(jumps, 1);
}

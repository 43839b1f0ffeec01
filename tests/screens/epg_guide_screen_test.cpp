// The guide screen's controller over a fake source, a hand-driven frame
// scheduler and virtual timers: the gate rules, the staged download texts,
// the header's chip and caption, the load and update flow and the adoption
// of the guide index.
#include "screens/epg_guide_screen.h"
#include "screens/epg_guide_fakes.h"
#include "screens/epg_guide_row_cells.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/guide_nav.h"
#include "utils/frame_scheduler.h"
#include "widgets/section_loading_panel.h"

#include <QRandomGenerator>
#include <QSet>

#include <map>

#include <gtest/gtest.h>

using olvotest::FakeGuideSource;
using olvotest::guideChannel;
using olvotest::guideSlots;

namespace {

// The same language the fixture opens the screen with, so an expectation can name a text instead
// of spelling it out.
const AppLocalizations kEn = AppLocalizations::forLanguageCode(QStringLiteral("en"));
// A fixed zone with daylight saving keeps the expected times independent of the machine and gives
// the caption test its short night in March.
const QTimeZone kZone(QByteArrayLiteral("Europe/Berlin"));

// Turns a Berlin wall time into epoch milliseconds. For example, 10:10 on 10 June 2026 is summer
// time and so means 08:10 UTC.
qint64 local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kZone).toMSecsSinceEpoch();
}

} // namespace

// ---------------------------------------------------------------- pure rules

TEST(GuideGateRules, FirstRuleThatAppliesWins)
{
    struct Case {
        const char* what;
        GuideGateFacts facts;
        GuideGate gate;
    };
    GuideGateFacts base;
    // Edits a copy of the default facts, so no case sees what another one set.
    auto with = [&](auto edit) {
        GuideGateFacts f = base;
        edit(f);
        return f;
    };
    // Most rows also set a fact that a later rule would react to, which pins the order and not
    // just the rules. An out-of-date guide with updating set is preparing, while with updateFailed
    // instead it is expired. Data without a URL is noData with an update source but indexing
    // without one.
    const std::vector<Case> cases = {
        {"ready beats everything", with([](auto& f) { f.ready = f.hasIndex = f.noSource = f.updating = true; }), GuideGate::ready},
        {"no URL while the provider starts", with([](auto& f) { f.noSource = f.restoring = true; }), GuideGate::connecting},
        {"no URL at all", with([](auto& f) { f.noSource = true; f.epgHasData = true; }), GuideGate::noData},
        {"no live channels", with([](auto& f) { f.needsLive = true; f.updating = true; }), GuideGate::needsLive},
        {"data without an index", with([](auto& f) { f.epgHasData = true; f.updating = true; }), GuideGate::indexing},
        {"data, index without categories", with([](auto& f) { f.epgHasData = f.hasIndex = true; }), GuideGate::noData},
        {"updating over an out-of-date guide", with([](auto& f) { f.epgHasData = f.expired = f.updating = true; }), GuideGate::preparing},
        {"out of date", with([](auto& f) { f.epgHasData = f.expired = f.updateFailed = true; }), GuideGate::expired},
        {"update failed", with([](auto& f) { f.updateFailed = true; f.tried = true; }), GuideGate::failed},
        {"before the first decision", base, GuideGate::preparing},
        {"waiting for channels", with([](auto& f) { f.tried = f.awaitLive = true; }), GuideGate::preparing},
        {"tried, nothing running", with([](auto& f) { f.tried = true; }), GuideGate::failed},
        // Without update operations.
        {"plain source restoring", with([](auto& f) { f.hasUpdateSource = false; f.epgLoading = true; f.tried = true; }), GuideGate::preparing},
        {"plain source data", with([](auto& f) { f.hasUpdateSource = false; f.epgHasData = true; f.noSource = true; }), GuideGate::indexing},
        {"plain source no URL", with([](auto& f) { f.hasUpdateSource = false; f.noSource = true; }), GuideGate::noData},
        {"plain source failed", with([](auto& f) { f.hasUpdateSource = false; f.tried = true; }), GuideGate::failed},
    };
    // Compared through guideGateText, so a mismatch shows as text and not as a bare enum value.
    for (const Case& c : cases)
        EXPECT_EQ(guideGateText(guideGate(c.facts)), guideGateText(c.gate)) << c.what;
}

TEST(GuideGateRules, FacesOfferTheirButtonsAndHints)
{
    // The third argument decides whether the no-data gate gets a button. The screen test without a
    // URL is the case where it does.
    EXPECT_EQ(guideGateFace(kEn, GuideGate::noData, false, 0, 0).button, QString());
    EXPECT_EQ(guideGateFace(kEn, GuideGate::noData, true, 0, 0).button, QStringLiteral("Retry"));
    EXPECT_EQ(guideGateFace(kEn, GuideGate::failed, false, 0, 0).button, QStringLiteral("Retry"));
    // 3 × 1048576 + 524288 bytes are 3.5 MB, the figure in the hint. With a size of 0 the hint
    // stays empty.
    const GuideGateFace expired = guideGateFace(kEn, GuideGate::expired, false, 0, 3 * 1048576 + 524288);
    EXPECT_EQ(expired.button, QStringLiteral("Update"));
    EXPECT_EQ(expired.sizeHint, QStringLiteral("Updating downloads about 3.5 MB."));
    EXPECT_EQ(guideGateFace(kEn, GuideGate::expired, false, 0, 0).sizeHint, QString());
    EXPECT_EQ(guideGateFace(kEn, GuideGate::needsLive, false, 0, 0).button, QString());
    // 0.426 is 42.6 percent and rounds to 43. At 1.0 the number is dropped and only the sentence
    // is left.
    EXPECT_EQ(guideGateFace(kEn, GuideGate::indexing, false, 0.426, 0).message, QStringLiteral("Preparing your TV Guide…  43%"));
    EXPECT_EQ(guideGateFace(kEn, GuideGate::indexing, false, 1.0, 0).message, QStringLiteral("Preparing your TV Guide…"));
}

TEST(GuideStagedTexts, LinesByStageWithMegabytesRoundedAwayFromZero)
{
    const qint64 mb = 1048576;
    struct Case {
        // The values are the stage, bytes received, bytes in total and the fraction done. A total
        // of -1 stands for an unknown size.
        LoadingPanelData data;
        const char* line;
    };
    // A download that has received nothing still reads as contacting the provider, even if its
    // size is known. Without a total there is an amount but no percentage. With 120 of 100 MB the
    // percentage stops at 100 while the amounts stay as they are, and a fraction of 0.335 gives
    // 34%.
    const std::vector<Case> cases = {
        {{QStringLiteral("checking"), 0, -1, std::nullopt}, "Contacting your provider for the TV Guide…"},
        {{QStringLiteral("downloading"), 0, 10 * mb, std::nullopt}, "Contacting your provider for the TV Guide…"},
        // 1.25 MB is a half: it goes up, where printf's rounding would give 1.2.
        {{QStringLiteral("downloading"), mb + mb / 4, -1, std::nullopt}, "Downloading the TV Guide… 1.3 MB"},
        {{QStringLiteral("downloading"), 50 * mb, 100 * mb, std::nullopt}, "Downloading the TV Guide… 50% (50.0 / 100.0 MB)"},
        {{QStringLiteral("downloading"), 120 * mb, 100 * mb, std::nullopt}, "Downloading the TV Guide… 100% (120.0 / 100.0 MB)"},
        {{QStringLiteral("preparing"), 0, -1, std::nullopt}, "Matching the guide to your channels…"},
        {{QStringLiteral("preparing"), 0, -1, 0.335}, "Matching the guide to your channels… 34%"},
        {{QStringLiteral("saving"), 0, -1, std::nullopt}, "Saving the TV Guide on this device…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guideUpdateLine(kEn, c.data), QString::fromUtf8(c.line)) << c.data.stage.toStdString();

    // The last argument counts seconds. Nothing is said at 4, and from 5 on the hint explains that
    // the provider is being waited for.
    const LoadingPanelData silent{QStringLiteral("checking"), 0, -1, std::nullopt};
    EXPECT_FALSE(guideUpdateHint(kEn, silent, 4));
    EXPECT_EQ(guideUpdateHint(kEn, silent, 5), kEn.loadWaitingProvider());
    // Once bytes have arrived, the provider is no longer what is being waited for, so even 300
    // seconds bring no hint.
    const LoadingPanelData flowing{QStringLiteral("downloading"), 10, -1, std::nullopt};
    EXPECT_FALSE(guideUpdateHint(kEn, flowing, 300));
    // Saving has its own, much longer limit: silent at 119 seconds, with the slow-device hint at
    // 120.
    const LoadingPanelData saving{QStringLiteral("saving"), 10, 10, std::nullopt};
    EXPECT_FALSE(guideUpdateHint(kEn, saving, 119));
    EXPECT_EQ(guideUpdateHint(kEn, saving, 120), kEn.loadSlowDevice());
}

TEST(GuideHeaderTexts, ChipPercentNeverReachesAHundred)
{
    // Wraps the two byte counts in a progress of the downloading stage, the one that can give a
    // percentage.
    auto dl = [](qint64 received, qint64 total) {
        return std::optional<GuideUpdateProgress>(GuideUpdateProgress{GuideUpdateStage::downloading, received, total, std::nullopt});
    };
    EXPECT_EQ(guideUpdatePct(dl(50, 100)), 50);
    // 995 of 1000 is 99.5 percent and would round to 100. The cap at 99 also holds when more
    // arrives than was announced, as in the next line.
    EXPECT_EQ(guideUpdatePct(dl(995, 1000)), 99);
    EXPECT_EQ(guideUpdatePct(dl(2000, 1000)), 99);
    // No number without a total, none before the first byte, and none in another stage even if
    // that stage carries a fraction.
    EXPECT_FALSE(guideUpdatePct(dl(50, -1)));
    EXPECT_FALSE(guideUpdatePct(dl(0, 100)));
    EXPECT_FALSE(guideUpdatePct(GuideUpdateProgress{GuideUpdateStage::saving, 100, 100, 0.5}));
    EXPECT_EQ(guideUpdateChipLabel(kEn, true, dl(50, 100)), QStringLiteral("Updating… 50%"));
    EXPECT_EQ(guideUpdateChipLabel(kEn, true, std::nullopt), QStringLiteral("Updating…"));
    // A progress left over from an earlier update must not show once nothing is running.
    EXPECT_EQ(guideUpdateChipLabel(kEn, false, dl(50, 100)), QStringLiteral("Update"));
}

TEST(GuideHeaderTexts, CaptionByCalendarDayAndStaleAfterMoreThanADay)
{
    // These times carry the machine's own zone. The calendar day and the shown clock time come
    // from the zone passed as the last argument.
    auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); };
    const qint64 built = local(2026, 3, 28, 23, 50);
    // Only 20 minutes have passed, but midnight lies between the two times, so it reads yesterday.
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 29, 0, 10)), kZone), QStringLiteral("Updated yesterday 23:50"));
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 28, 23, 59)), kZone), QStringLiteral("Updated today 23:50"));
    // A clock set back: the guide seems built in the future.
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 27, 12, 0)), kZone), QStringLiteral("Updated today 23:50"));
    // Across the spring-forward night the days still count by the calendar.
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 30, 0, 5)), kZone), QStringLiteral("Updated Mar 28, 2026"));
    // From the second day on the caption shows a date, written the way the language does it: day
    // first in German.
    EXPECT_EQ(guideUpdatedCaption(AppLocalizations::forLanguageCode(QStringLiteral("de")), at(built),
                                  at(local(2026, 4, 2, 9, 0)), kZone),
              QStringLiteral("Aktualisiert am 28.03.2026"));

    // Exactly 24 hours, 86'400'000 ms, is still fresh, and one minute more is stale. A guide that
    // seems to come from the future is not stale either.
    EXPECT_FALSE(guideCacheStale(at(built), at(built + 86'400'000)));
    EXPECT_TRUE(guideCacheStale(at(built), at(built + 86'400'000 + 60'000)));
    EXPECT_FALSE(guideCacheStale(at(built), at(built - 3'600'000)));
}

TEST(GuideHeaderTexts, WidthBreakpoints)
{
    // The second argument takes room away from the detail: at 1099 it is compact with true and
    // full with false. At 699 it is compact even with false.
    EXPECT_FALSE(guideHeaderLayout(1280, true).compactDetail);
    EXPECT_TRUE(guideHeaderLayout(1099, true).compactDetail);
    EXPECT_FALSE(guideHeaderLayout(1099, false).compactDetail);
    EXPECT_TRUE(guideHeaderLayout(699, false).compactDetail);
    // The wider chip starts at exactly 1100.
    EXPECT_EQ(guideHeaderLayout(1099, true).chipMaxWidth, 96);
    EXPECT_EQ(guideHeaderLayout(1100, true).chipMaxWidth, 150);
    // The clock needs 960, so one pixel less hides it.
    EXPECT_TRUE(guideHeaderLayout(960, true).clockChip);
    EXPECT_FALSE(guideHeaderLayout(959, true).clockChip);
    EXPECT_FALSE(guideHeaderLayout(1099, true).showCaption);
}

// ---------------------------------------------------------------- the screen

class EpgGuideStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed clock is global to the process, which is why TearDown has to take it out
        // again.
        Clock::install(&time);
        parental.setLockedGroups({});
        guard.init();
        // Ten past ten is the present for nearly every expected time below, and it stands still
        // while a test runs.
        src.now = local(2026, 6, 10, 10, 10);
        // The colon in the group name is deliberate: the rail is expected to show the category as
        // "News".
        src.live = {guideChannel("1", "One", "News:"), guideChannel("2", "Two", "News:"), guideChannel("3", "Three", "Sport"),
                    guideChannel("4", "Four", "Sport")};
        // 24 programmes of an hour each run from 06:00 to 06:00 the next day. At 10:10 the one
        // from 10:00 is on air.
        for (const Channel& c : src.live)
            src.schedules.insert(c.id, guideSlots(local(2026, 6, 10, 6, 0), 24, 60, c.name));
        // The index cache outlives a screen. An index left by another test could be adopted at
        // once, and the gates under test would never appear.
        GuideIndexCache::forget();
    }
    void TearDown() override
    {
        // The state holds raw pointers to the source, the guard, the frames and the timers, so it
        // goes before any of them.
        state.reset();
        GuideIndexCache::forget();
        // Done here because gtest destroys the fixture's members after TearDown, and the global
        // pointer must not outlive `time`.
        Clock::install(nullptr);
    }

    // Makes a new screen over the fixture's fakes. Fields such as sortMode and src.hasData have to
    // be set before this call if the first load decision is to see them.
    void open()
    {
        EpgGuideDeps d;
        d.source = &src;
        d.guard = &guard;
        d.frames = &frames;
        d.timers = &time;
        // Only the text of a notice is kept, in the order shown.
        d.snack = [this](QString text, QString, int) { snacks.append(text); };
        d.sortMode = [this]() { return sortMode; };
        d.typing = []() { return false; };
        d.languageCode = QStringLiteral("en");
        d.zone = kZone;
        // How long typing must pause before a search query runs. The debounce test checks the last
        // millisecond before it.
        d.debounceMs = 180;
        // Copied here, so changing the fixture's field after open() has no effect on a running
        // screen.
        d.piecesIdleMs = piecesIdleMs;
        state = std::make_unique<EpgGuideScreenState>();
        state->setDeps(d);
        // start() plays no frame. What a test sees right after open() is the state before the
        // first frame.
        state->start();
    }
    // The rows catch up right after each frame unless a test says.
    int piecesIdleMs = 0;
    // The content order the guide opens with.
    ChannelSortMode sortMode = ChannelSortMode::providerDefault;
    // Plays frames and lets the posted work and the sliced builds run until
    // nothing changes.
    void settle()
    {
        // The number of rounds is fixed and there is no condition to fail on. Virtual time stands
        // still meanwhile, so a debounce still needs time.advance().
        for (int i = 0; i < 20; ++i) {
            frames.frame(0);
            QCoreApplication::processEvents();
            // The second pass takes up what was posted while the first one ran.
            QCoreApplication::processEvents();
        }
    }
    // Ends the update in the source and then waits until the screen has noticed. A failed ASSERT
    // in such a helper returns from the helper only, not from the test.
    void finish(GuideUpdateResult r)
    {
        src.finishUpdate(r);
        ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    }
    void waitReady()
    {
        // Frames are played inside the condition because the screen starts its index work from a
        // frame. Waiting on events alone would not get there. On failure the gate's name tells
        // where it got stuck.
        ASSERT_TRUE(olvotest::waitUntil([&] {
            frames.frame(0);
            return state->ready();
        })) << state->gateName().toStdString();
    }

    // Each test's clock starts later than the last one's, so the OK
    // debounce, which remembers the last press for the process, never
    // drops a test's first press.
    static inline int s_runs = 0;
    // The first test's timers start at 10:11, the second's at 10:12 and so on, while src.now stays
    // at 10:10. The counter is static, so the derived fixtures share it.
    olvotest::VirtualTime time{local(2026, 6, 10, 10, 10) + 60'000LL * ++s_runs};
    // The order of these members matters: prefs lies in dir, parental uses prefs and time, and
    // guard uses parental. Destruction runs the other way round.
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &time};
    ParentalGuard guard{&parental, &time};
    ManualFrameScheduler frames;
    FakeGuideSource src;
    QStringList snacks;
    std::unique_ptr<EpgGuideScreenState> state;
};

// Walks the longest way in: an empty cache, a download through its stages, the index build and
// finally the rail.
TEST_F(EpgGuideStateTest, NothingStoredDownloadsWithTheStagedPanelThenShowsTheRail)
{
    open();
    // The first frame comes before any load decision.
    EXPECT_EQ(state->gate(), GuideGate::preparing);
    EXPECT_EQ(src.restores, 0);
    // This frame makes the load decision, which begins by asking for a stored guide.
    frames.frame(0);
    ASSERT_EQ(src.restores, 1);
    EXPECT_TRUE(state->loading());
    // False means nothing was stored, so the screen goes on to the download by itself.
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    EXPECT_TRUE(state->staged());
    EXPECT_TRUE(state->firstLoad());
    // An ASSERT, since the lines below dereference the panel.
    ASSERT_NE(state->stagedBody(), nullptr);
    EXPECT_EQ(state->stagedBody()->extraLines(), QStringList({kEn.guideFirstLoadHint(), kEn.guideCancelHint()}));
    // No progress has been reported yet, and the panel takes that as the checking stage.
    EXPECT_EQ(state->stagedBody()->line(), kEn.guideChecking());
    // The panel's clock counts from the start of the download, on the
    // guide's (virtual) timers.
    EXPECT_EQ(state->stagedBody()->clockText(), QStringLiteral("00:00"));
    // Five seconds are also the limit for the waiting hint, so the clock and the hint change
    // together.
    time.advance(5000);
    EXPECT_EQ(state->stagedBody()->clockText(), QStringLiteral("00:05"));
    EXPECT_EQ(state->stagedBody()->hint(), kEn.loadWaitingProvider());
    // 3 of 6 MB are 50%. With bytes coming in the waiting hint goes away, and the panel moves from
    // step 0 to step 1.
    src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 3 * 1048576, 6 * 1048576, std::nullopt});
    EXPECT_EQ(state->stagedBody()->line(), QStringLiteral("Downloading the TV Guide… 50% (3.0 / 6.0 MB)"));
    EXPECT_EQ(state->stagedBody()->hint(), QString());
    EXPECT_EQ(state->stagedBody()->stepIndex(), 1);

    finish(GuideUpdateResult::ok);
    EXPECT_EQ(snacks, QStringList{kEn.guideUpdateDone()});
    // The panel goes with the end of the update, before the index of the new guide is ready.
    EXPECT_EQ(state->stagedBody(), nullptr);
    waitReady();
    EXPECT_EQ(state->zone(), GuideZone::rail);
    EXPECT_EQ(state->railLabels(), QStringList({"News", "Sport"}));
    // Four channels are in the guide, but rows() holds those of the selected category, here the
    // two of News.
    EXPECT_EQ(state->rows().size(), 2);
    // The fake stamps a finished update with src.now, hence 10:10.
    EXPECT_EQ(state->caption(), QStringLiteral("Updated today 10:10"));
}

TEST_F(EpgGuideStateTest, StoredGuideIsRestoredWithoutADownload)
{
    open();
    frames.frame(0);
    ASSERT_EQ(src.restores, 1);
    EXPECT_EQ(state->gate(), GuideGate::preparing);
    // Data and cache info have to be in place before the restore completes, as the screen reads
    // them when it resumes.
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(local(2026, 6, 9, 23, 50)), true, 1048576};
    src.pendingRestore->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->loading(); }));
    // There is data but no adopted index yet, which is what separates this gate from ready.
    EXPECT_EQ(state->gate(), GuideGate::indexing);
    waitReady();
    EXPECT_EQ(src.updates_, 0);
    // Built at 23:50 on 9 June and read at 10:10 on 10 June: about ten hours old, but from the day
    // before.
    EXPECT_EQ(state->caption(), QStringLiteral("Updated yesterday 23:50"));
    EXPECT_TRUE(state->updChipShown());
}

// With the content sorted A–Z or Z–A the guide shows its categories and
// rows in that order (the sorted view counts its rows like the index does).
TEST_F(EpgGuideStateTest, ASortedContentOrderShowsTheGridInThatOrder)
{
    // Z–A turns both levels round: Sport comes before News, and within Sport "Three" comes before
    // "Four". firstRows are the rows of whichever category is first.
    const struct {
        ChannelSortMode mode;
        QStringList rail, firstRows;
    } cases[] = {
        {ChannelSortMode::az, {"News", "Sport"}, {"One", "Two"}},
        {ChannelSortMode::za, {"Sport", "News"}, {"Three", "Four"}},
    };
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(local(2026, 6, 9, 23, 50)), true, 1048576};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The old screen and its cached index both go, so the second case builds with its own
        // order instead of taking over the first one's.
        state.reset();
        GuideIndexCache::forget();
        sortMode = c.mode;
        open();
        frames.frame(0);
        // With data already present the screen need not ask for a restore, so one is completed
        // only if it did. The reset keeps the next round from completing an old one.
        if (src.pendingRestore) {
            src.pendingRestore->complete(true);
            src.pendingRestore.reset();
        }
        waitReady();
        EXPECT_NE(state->gate(), GuideGate::noData);
        EXPECT_EQ(state->railLabels(), c.rail);
        QStringList names;
        for (const GuideRow& r : state->rows())
            names << r.name();
        EXPECT_EQ(names, c.firstRows);
    }
}

// Five updates run one after the other on one screen: cancelled, ok, failed, cancelled and not
// stored. src.updates_ tells when each has started.
TEST_F(EpgGuideStateTest, UpdateOutcomesAndTheirNotices)
{
    // Cancelled first download: no notice, the failed gate with Retry.
    open();
    frames.frame(0);
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    // The same call starts an update when none is running and cancels the one that is.
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(state->gate(), GuideGate::failed);
    EXPECT_EQ(state->gateButton(), QStringLiteral("Retry"));
    // OK on the gate retries.
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 2; }));
    finish(GuideUpdateResult::ok);
    waitReady();
    // Drops the notice of the successful update, so the checks below see just what follows.
    snacks.clear();

    // A failed update over the guide keeps it and says so.
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 3; }));
    EXPECT_FALSE(state->staged()) << "over a ready guide only the chip shows the progress";
    src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 50, 100, std::nullopt});
    EXPECT_EQ(state->updChipLabel(), QStringLiteral("Updating… 50%"));
    finish(GuideUpdateResult::failed);
    // The notice tells of the failure while the old guide stays usable, as the next line checks.
    EXPECT_EQ(snacks, QStringList{kEn.guideUpdateFailed()});
    EXPECT_TRUE(state->ready());
    // Cancelled over the guide: silent.
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 4; }));
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    // The one notice is still that of the failed update. Cancelling added none.
    EXPECT_EQ(snacks.size(), 1);
    // Downloaded whole but not stored: the new guide shows, and the notice
    // says it is not kept.
    snacks.clear();
    // The fake raises the version for notStored as well. The check at the end shows that a new
    // guide arrived even though it is not kept.
    const int version = src.version;
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 5; }));
    finish(GuideUpdateResult::notStored);
    EXPECT_EQ(snacks, QStringList{kEn.storageNotSaved()});
    EXPECT_TRUE(state->ready());
    EXPECT_GT(src.version, version);
}

TEST_F(EpgGuideStateTest, LateUrlAndLateChannelsStartTheLoadOnce)
{
    // No URL while the provider is still starting gives the connecting gate instead of noData,
    // because a URL may yet come.
    src.url.reset();
    src.restoring = true;
    open();
    frames.frame(0);
    EXPECT_EQ(state->gate(), GuideGate::connecting);
    EXPECT_FALSE(state->updChipShown());
    src.url = QStringLiteral("http://127.0.0.1:1/xmltv.php");
    src.restoring = false;
    emit src.watchedChanged();
    // Sent twice on purpose: the second signal must not start a second restore.
    emit src.watchedChanged();
    settle();
    EXPECT_EQ(src.restores, 1);
    // The first screen has to go before the next one opens on the same source, or both would react
    // to its signals.
    state.reset();

    // No channels yet while the catalogue loads: the screen waits, then
    // goes on by itself.
    const QList<Channel> channels = src.live;
    src.live.clear();
    src.restoring = true;
    open();
    settle();
    // An empty channel list alone would give needsLive. As the provider is still restoring, the
    // screen keeps waiting.
    EXPECT_EQ(state->gate(), GuideGate::preparing);
    // Still the restore of the first screen. The second has not asked for one.
    EXPECT_EQ(src.restores, 1);
    src.live = channels;
    src.restoring = false;
    emit src.watchedChanged();
    settle();
    // The second screen's own restore, started by the signal alone without a key or a tap.
    EXPECT_EQ(src.restores, 2);
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
}

TEST_F(EpgGuideStateTest, NoLiveChannelsAndNoUrlGates)
{
    src.live.clear();
    open();
    settle();
    EXPECT_EQ(state->gate(), GuideGate::needsLive);
    EXPECT_FALSE(state->updChipShown());
    EXPECT_EQ(state->gateButton(), QString());
    state.reset();

    // The channel list is still empty here, so this also shows that a missing URL comes before
    // missing channels.
    src.url.reset();
    open();
    settle();
    EXPECT_EQ(state->gate(), GuideGate::noData);
    EXPECT_EQ(state->gateButton(), QStringLiteral("Retry"));
    src.url = QStringLiteral("http://127.0.0.1:1/xmltv.php");
    // Retry asks for the URL again. Now that there is one, noSource goes away.
    state->tapGateButton();
    settle();
    EXPECT_TRUE(state->tried());
    EXPECT_FALSE(state->noSource());
}

TEST_F(EpgGuideStateTest, ExpiredGuideGetsNoGridAndOffersTheUpdate)
{
    src.hasData = true;
    // Five days old, and the second value is false where the other tests have true. That marks the
    // stored guide as one that can no longer be shown.
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now - 5 * 86'400'000LL), false, 2 * 1048576};
    open();
    settle();
    EXPECT_EQ(state->gate(), GuideGate::expired);
    EXPECT_EQ(state->gateSizeHint(), QStringLiteral("Updating downloads about 2.0 MB."));
    // No index is built for an expired guide, as there is no grid to show it in.
    EXPECT_EQ(src.builds, 0);
    EXPECT_TRUE(state->captionStale());
    // On the gate OK presses its button, here Update.
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    // An old guide was already there, so this download does not count as the first one.
    EXPECT_FALSE(state->firstLoad());
    finish(GuideUpdateResult::ok);
    waitReady();
}

TEST_F(EpgGuideStateTest, ClosingCancelsTheRunningUpdate)
{
    open();
    frames.frame(0);
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    // Closing while the download is parked has to cancel it, or it would go on without a screen.
    state->dispose();
    EXPECT_EQ(src.cancels, 1);
    // Gives the cancelled update the chance to resume on the closed screen, where it must not show
    // a notice.
    QCoreApplication::processEvents();
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(EpgGuideStateTest, AdoptionKeepsCategoryByKeyAndChannelAcrossAnUpdate)
{
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
    open();
    waitReady();
    // Into the grid, onto "Two" of "News:".
    state->key(Qt::Key_Right);
    // Right entered the grid on the first row, and Down moves on to the second, channel "2".
    state->key(Qt::Key_Down);
    ASSERT_EQ(state->zone(), GuideZone::grid);
    ASSERT_EQ(state->rows().at(state->cur().row).channel().id, QStringLiteral("2"));

    // A new guide puts a category before it: the user stays where they were.
    src.live.prepend(guideChannel("0", "Zero", "Kids"));
    // The fake builds rows from both the channel list and the schedules, so a new channel needs an
    // entry in each.
    src.schedules.insert("0", guideSlots(local(2026, 6, 10, 6, 0), 24, 60, "Zero"));
    src.publish();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->railLabels().size() == 3;
    }));
    // The user's category was at index 0. "Kids" now has that place, so the same category is found
    // again at 1 by its key.
    EXPECT_EQ(state->catIdx(), 1);
    EXPECT_EQ(state->categoryLabel(), QStringLiteral("News"));
    EXPECT_EQ(state->rows().at(state->cur().row).channel().id, QStringLiteral("2"));
    EXPECT_EQ(state->zone(), GuideZone::grid);

    // The channel goes away: the row stays at its position, clamped.
    src.live.removeIf([](const Channel& c) { return c.id == "2"; });
    src.publish();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->rows().size() == 1;
    }));
    // The cursor stood on row 1. With "2" gone just row 0 is left, so the position is clamped to
    // it.
    EXPECT_EQ(state->cur().row, 0);
    EXPECT_EQ(state->rows().at(0).channel().id, QStringLiteral("1"));

    // A guide without any live channel's programmes: back to the gate.
    src.schedules.clear();
    src.publish();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        // Both conditions are needed: while the new index is still being built the screen is not
        // yet at its final gate.
        return !state->ready() && !state->indexing();
    }));
    // The source still reports data, but its index has no category, and that counts as no data
    // rather than as indexing.
    EXPECT_EQ(state->gate(), GuideGate::noData);
    EXPECT_EQ(state->zone(), GuideZone::gate);
}

// The builder knows nothing of locks here, so a change of the locked groups has to lead to a new
// index over the channels still allowed.
TEST_F(EpgGuideStateTest, LockChangeRebuildsTheIndexWithoutLockedCategories)
{
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
    open();
    waitReady();
    const int builds = src.builds;
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sport"});
    // Checks the setup: without a PIN and an active restriction the category would stay, and the
    // wait below would run out.
    ASSERT_TRUE(guard.restricting());
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->railLabels() == QStringList{"News"};
    }));
    EXPECT_GT(src.builds, builds);
    // The way back matters too: with the lock gone, "Sport" returns without reopening the screen.
    parental.setLockedGroups({});
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->railLabels().size() == 2;
    }));
}

TEST_F(EpgGuideStateTest, ReopeningAdoptsTheCachedIndexInTheFirstFrame)
{
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
    // Built directly with the builder and not through the source, so src.builds stays 0 unless the
    // screen builds for itself.
    GuideIndexPtr index = olvotest::run(buildGuideIndex(
        src.live, [this](const Channel& c) { return src.schedules.value(c.id); }, []() { return false; }));
    // Stored under the channel list and the version. Both have to match what the screen sees when
    // it opens.
    GuideIndexCache::store(src.live, src.version, index);
    open();
    EXPECT_TRUE(state->ready()) << "no frame played yet";
    EXPECT_EQ(state->zone(), GuideZone::rail);
    EXPECT_EQ(src.builds, 0);
}

TEST_F(EpgGuideStateTest, HeaderKeysWalkItsItemsAndActOnOk)
{
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
    open();
    waitReady();
    state->key(Qt::Key_Up);
    ASSERT_EQ(state->zone(), GuideZone::search) << "the search strip lies between the rail and the header";
    state->key(Qt::Key_Up);
    ASSERT_EQ(state->zone(), GuideZone::header);
    EXPECT_EQ(state->headerItem(), 0);
    // More presses than there are items: the index goes from 0 to 2 and stays there, without
    // wrapping round.
    for (int i = 0; i < 4; ++i)
        state->key(Qt::Key_Right);
    EXPECT_EQ(state->headerItem(), 2) << "the update chip is the last item";
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    time.advance(150); // past the OK debounce
    // The chip toggles, so a second OK on it cancels the update that the first one started.
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    EXPECT_EQ(src.cancels, 1);
    state->key(Qt::Key_Left);
    state->key(Qt::Key_Down);
    EXPECT_EQ(state->zone(), GuideZone::search);
    state->key(Qt::Key_Down);
    EXPECT_EQ(state->zone(), GuideZone::rail) << "entered from the rail";
}

// ---------------------------------------------------------------- grid navigation

namespace {
// One category "All" of the given rows, now at 10:10 local.
struct Grid {
    // Kept apart from the source until openGrid() copies it over, so a test can put its rows
    // together first.
    QList<Channel> live;
    QHash<QString, EpgSchedule> schedules;
    void add(const QString& id, const EpgSchedule& s, const QString& group = QStringLiteral("All"))
    {
        live.append(guideChannel(id, "Ch " + id, group));
        schedules.insert(id, s);
    }
};
// Wall times on the day of the test. The offset reaches past midnight: at(0, 0, 1) is the start of
// 11 June.
qint64 at(int h, int m, int dayOffset = 0) { return local(2026, 6, 10 + dayOffset, h, m); }
} // namespace

class GuideNavigationTest : public EpgGuideStateTest {
protected:
    // Replaces the fixture's channels with the given rows and brings the cursor to the programme
    // on air in the first row.
    void openGrid(const Grid& g)
    {
        src.live = g.live;
        src.schedules = g.schedules;
        src.hasData = true;
        src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
        open();
        waitReady();
        // The span is set to three hours by hand, so the view starts expected below do not depend
        // on a width.
        state->setSpanMs(10'800'000);
        state->key(Qt::Key_Right); // into the grid at now
        ASSERT_EQ(state->zone(), GuideZone::grid);
    }
    // Needs a cursor on a real row and programme, since at() does not accept an index outside the
    // list.
    const EpgEntry& focused() const { return state->rows().at(state->cur().row).programmes.at(state->cur().prog); }
    qint64 focusedStart() const { return focused().start.toMSecsSinceEpoch(); }
    // One held key: 0 is the press, 2 a repeat and 1 the release. Tests use it where a repeat must
    // behave differently from a new press.
    void hold(int key, int repeats)
    {
        state->onKey(0, key);
        for (int i = 0; i < repeats; ++i)
            state->onKey(2, key);
        state->onKey(1, key);
    }
};

TEST_F(GuideNavigationTest, HeldLeftStopsAtTheFirstReachableProgrammeAndAFreshPressEntersTheRail)
{
    Grid g;
    g.add("a", guideSlots(at(6, 0), 12, 60));
    openGrid(g);
    // 10:10 falls into the programme from 10:00 to 11:00.
    EXPECT_EQ(focusedStart(), at(10, 0));
    // One step reaches 09:00, and the other repeats have nowhere to go. They must not spill over
    // into the rail, which takes the fresh press below.
    hold(Qt::Key_Left, 10);
    // The view may start an hour before now at the earliest, floored: 09:00.
    EXPECT_EQ(focusedStart(), at(9, 0));
    EXPECT_EQ(state->zone(), GuideZone::grid);
    EXPECT_EQ(state->viewStart(), at(9, 0));
    state->key(Qt::Key_Left);
    EXPECT_EQ(state->zone(), GuideZone::rail);
}

TEST_F(GuideNavigationTest, RightBringsAFarProgrammeInWithAQuarterOfTheSpanBeforeIt)
{
    Grid g;
    // The second programme starts more than five hours after now, well outside a three-hour view,
    // so reaching it forces the view to jump.
    g.add("a", {olvotest::guideEntry(at(10, 0), at(15, 10), "Long"), olvotest::guideEntry(at(15, 10), at(16, 0), "Later")});
    openGrid(g);
    ASSERT_EQ(focused().title, QStringLiteral("Long"));
    state->key(Qt::Key_Right);
    EXPECT_EQ(focused().title, QStringLiteral("Later"));
    // 15:10 − 45 min = 14:25, floored to the half hour.
    EXPECT_EQ(state->viewStart(), at(14, 0));
    // The anchor moves to the start of the focused programme. Moving between rows goes by this
    // time.
    EXPECT_EQ(state->anchorMs(), at(15, 10));
    // With a 2-hour span the lead is 30 minutes.
    state->key(Qt::Key_Left);
    // One pixel below the limit the grid shows two hours, and at 148 + 560 it changes to three.
    state->setGridWidth(148 + 559);
    EXPECT_EQ(state->spanMs(), 7'200'000);
    state->_jumpToNow();
    state->key(Qt::Key_Right);
    // 15:10 less 30 minutes is 14:40, which floors to 14:30.
    EXPECT_EQ(state->viewStart(), at(14, 30));
    state->setGridWidth(148 + 560);
    EXPECT_EQ(state->spanMs(), 10'800'000);
}

TEST_F(GuideNavigationTest, NothingFromOneInTheMorningIsReachableAtTenPastTen)
{
    Grid g;
    // The programmes go on until 06:00, so it is the limit of the view that stops the cursor and
    // not the end of the data.
    g.add("a", guideSlots(at(10, 0), 20, 60));
    openGrid(g);
    hold(Qt::Key_Right, 30);
    // The latest view start is 22:00, its end 01:00.
    EXPECT_EQ(state->viewStart(), at(22, 0));
    // The programme from 00:00 to 01:00 is the last one inside the view. The next would start
    // exactly at its end.
    EXPECT_EQ(focusedStart(), at(0, 0, 1));
}

TEST_F(GuideNavigationTest, RowsKeepTheAnchorAndCategoriesRememberTheirRow)
{
    Grid g;
    // Each row starts ten minutes after the one above, so programmes do not line up and the choice
    // in a new row really depends on the anchor.
    for (int i = 0; i < 3; ++i)
        g.add(QString::number(i), guideSlots(at(6, 0) + i * 600'000, 20, 60), "A");
    for (int i = 3; i < 5; ++i)
        g.add(QString::number(i), guideSlots(at(6, 0), 20, 60), "B");
    openGrid(g);
    state->key(Qt::Key_Right);
    const qint64 anchor = state->anchorMs();
    state->key(Qt::Key_Down);
    state->key(Qt::Key_Down);
    EXPECT_EQ(state->cur().row, 2);
    EXPECT_EQ(state->anchorMs(), anchor);
    // The chosen programme contains the anchor, with its start included and its stop not. For an
    // anchor of 11:00, the third row, which began at 06:20, gives the one from 10:20 to 11:20.
    EXPECT_LE(focused().start.toMSecsSinceEpoch(), anchor);
    EXPECT_GT(focused().stop.toMSecsSinceEpoch(), anchor);
    state->key(Qt::Key_Down); // the last row: stays
    EXPECT_EQ(state->cur().row, 2);

    state->key(Qt::Key_PageDown);
    EXPECT_EQ(state->catIdx(), 1);
    EXPECT_EQ(state->cur().row, 0) << "the next category at its first row";
    state->key(Qt::Key_PageDown); // no wrap
    EXPECT_EQ(state->catIdx(), 1);
    // Back through the rail: category A comes back at its row.
    hold(Qt::Key_Left, 10);
    // The hold ends at the earliest programme. It takes this separate press to get into the rail.
    state->key(Qt::Key_Left);
    ASSERT_EQ(state->zone(), GuideZone::rail);
    state->key(Qt::Key_Up);
    // A move in the rail takes effect after a pause of 120 ms, so without this the grid would
    // still show category B.
    time.advance(120);
    EXPECT_EQ(state->catIdx(), 0);
    // Row 2 is where the cursor stood when category A was left.
    EXPECT_EQ(state->cur().row, 2);
}

TEST_F(GuideNavigationTest, QuickDownsInTheRailCommitOnce)
{
    Grid g;
    for (int i = 0; i < 5; ++i)
        g.add(QString::number(i), guideSlots(at(6, 0), 20, 60), QStringLiteral("Cat %1").arg(i));
    openGrid(g);
    hold(Qt::Key_Left, 10);
    state->key(Qt::Key_Left);
    ASSERT_EQ(state->zone(), GuideZone::rail);
    int commits = 0;
    // rowsReset is taken as the sign that a category was really switched to.
    QObject::connect(state.get(), &EpgGuideScreenState::rowsReset, [&] { ++commits; });
    // Each press comes 100 ms after the last and restarts the 120 ms pause, so none of the three
    // takes effect inside the loop.
    for (int i = 0; i < 3; ++i) {
        state->key(Qt::Key_Down);
        time.advance(100);
    }
    EXPECT_EQ(commits, 0);
    // The highlight in the rail follows each key at once, while the grid waits.
    EXPECT_EQ(state->railIndex(), 3);
    // These 20 ms complete the pause after the last press, so just the final category is built
    // into rows.
    time.advance(20);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(state->catIdx(), 3);
}

TEST_F(GuideNavigationTest, OkPlaysTheLiveChannelWhateverProgrammeIsFocused)
{
    Grid g;
    g.add("a", guideSlots(at(6, 0), 20, 60));
    g.add("b", guideSlots(at(6, 0), 20, 60));
    openGrid(g);
    state->key(Qt::Key_Left); // a past programme
    // Longer than the OK debounce, which would otherwise be able to swallow the press.
    time.advance(200);
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.played.size() == 1; }));
    EXPECT_EQ(src.played.last(), QStringLiteral("a"));
    // Changes the row as well, so the second check also shows that the channel comes from the
    // cursor's row.
    state->key(Qt::Key_Down);
    hold(Qt::Key_Right, 4); // a future one
    time.advance(200);
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.played.size() == 2; }));
    EXPECT_EQ(src.played.last(), QStringLiteral("b"));

    // A second OK while the player opens is ignored.
    src.pendingPlayer = std::make_shared<AsyncResult<bool>>();
    time.advance(200);
    state->key(Qt::Key_Return);
    time.advance(200);
    state->key(Qt::Key_Return);
    QCoreApplication::processEvents();
    // Three in all: the two from before and the first of these presses. The debounce has passed
    // both times, so it is the open player that blocks the second.
    EXPECT_EQ(src.played.size(), 3);
    src.pendingPlayer->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->opening(); }));
}

TEST_F(GuideNavigationTest, RefusedPinOrABadStreamChangesNothing)
{
    Grid g;
    g.add("a", guideSlots(at(6, 0), 20, 60), "Locked");
    // Added by hand because Grid::add makes the channel itself, with a stream the player accepts.
    Channel bad = guideChannel("b", "Bad", "Open");
    bad.streamUrl = QStringLiteral("file:///etc/passwd");
    g.live.append(bad);
    g.schedules.insert("b", guideSlots(at(6, 0), 20, 60));
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Locked"});
    // Unlocked before the grid opens, so that the locked category gets into the index in the first
    // place.
    guard.markUnlocked();
    int prompts = 0;
    // Stands in for the PIN dialog: counts the question and answers as if it was refused.
    guard.setPinPrompt([&](QObject*) -> QCoro::Task<bool> {
        ++prompts;
        co_return false;
    });
    openGrid(g);
    ASSERT_EQ(state->rows().at(0).channel().id, QStringLiteral("a"));
    guard.lockNow(); // the guide was built while unlocked
    const GuideCur before = state->cur();
    time.advance(200);
    state->key(Qt::Key_Return);
    // The locked channel leads to one question. After the refusal nothing plays, and the cursor
    // and the zone stay as they were.
    ASSERT_TRUE(olvotest::waitUntil([&] { return prompts == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(src.played.isEmpty());
    EXPECT_EQ(state->cur(), before);
    EXPECT_EQ(state->zone(), GuideZone::grid);

    const int updates = src.updates_;
    // Called directly, since the cursor is on another channel. The stream's scheme is not one the
    // screen plays, so it shows a notice instead.
    state->_playChannel(bad);
    QCoreApplication::processEvents();
    EXPECT_EQ(snacks.last(), kEn.streamUnavailable());
    EXPECT_TRUE(src.played.isEmpty());
    // A stream that cannot be played is no reason to download the guide again.
    EXPECT_EQ(src.updates_, updates);
}

// ---------------------------------------------------------------- row layout

TEST(GuideRowLayout, AgreesWithTheShadowRuleOnRandomSchedules)
{
    // The seed is fixed, so a failing round comes out the same on each run.
    QRandomGenerator rng(42);
    const qint64 s = 1'780'000'000'000LL;
    const qint64 span = 10'800'000;
    for (int round = 0; round < 400; ++round) {
        EpgSchedule P;
        // The first programme starts up to an hour before the view, so some are cut by its left
        // edge.
        qint64 t = s - 3'600'000 + qint64(rng.bounded(3'600'000));
        const int n = 1 + int(rng.bounded(12));
        for (int i = 0; i < n; ++i) {
            // Lengths go from -5 minutes to just under 115.
            const qint64 len = qint64(rng.bounded(7'200'000)) - 300'000; // some are empty or backwards
            P.append(olvotest::guideEntry(t, t + len, QString::number(i)));
            // The next start lies between 10 minutes earlier and just under 30 minutes later.
            t += qint64(rng.bounded(2'400'000)) - 600'000; // overlaps and gaps
        }
        // Starts can go backwards, so the schedule has to be sorted. After that an index no longer
        // matches the number in the title, and both checks below go by the index.
        std::sort(P.begin(), P.end(), [](const EpgEntry& a, const EpgEntry& b) { return a.start < b.start; });
        const QList<GuideCell> cells = guideRowLayout(P, s, span, 932.0 / span, s);
        QSet<int> laid;
        double edge = 0;
        for (const GuideCell& c : cells) {
            laid.insert(c.prog);
            // The small allowance takes up rounding in the floating-point positions.
            EXPECT_GE(c.x + 1e-6, edge) << "cells go left to right";
            EXPECT_GE(c.width, 14);
            edge = c.x;
        }
        // Holds in both directions: a programme has a cell exactly when the rule does not call it
        // shadowed. Otherwise the keys could land on something that is not drawn, or skip
        // something that is.
        for (int i = 0; i < P.size(); ++i)
            ASSERT_EQ(laid.contains(i), !guideProgShadowed(P, i, s, s + span)) << "round " << round << " programme " << i;
    }
}

TEST(GuideRowLayout, CellWidthsAndTheirTexts)
{
    const qint64 s = 1'780'000'000'000LL;
    const qint64 span = 10'800'000;
    // 932 pixels for three hours are about 5.2 per minute. One minute therefore falls below the
    // minimum width, eight minutes give about 41 pixels and twenty about 104.
    const double scale = 932.0 / span;
    const EpgSchedule P = {olvotest::guideEntry(s, s + 60'000, "One minute"),
                           olvotest::guideEntry(s + 60'000, s + 60'000 + 480'000, "Eight"),
                           olvotest::guideEntry(s + 600'000, s + 1'800'000, "Twenty"),
                           // Overlaps the one before: starts at its right edge.
                           olvotest::guideEntry(s + 1'500'000, s + 3'600'000, "Overlap"),
                           // Wholly under the one before: no cell.
                           olvotest::guideEntry(s + 1'900'000, s + 2'000'000, "Hidden")};
    // Now is 30 seconds into the view, inside the one-minute programme.
    const QList<GuideCell> cells = guideRowLayout(P, s, span, scale, s + 30'000);
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0].width, 14) << "a 1-minute programme";
    // The minimum width keeps the cell visible but leaves no room for its title.
    EXPECT_FALSE(cells[0].showTitle);
    EXPECT_TRUE(cells[0].airing);
    EXPECT_TRUE(cells[1].showTitle);
    // Eight minutes are enough for the title and not for the start time. The twenty-minute cell
    // has both.
    EXPECT_FALSE(cells[1].showStart);
    EXPECT_TRUE(cells[2].showStart);
    // "Overlap" starts at minute 25, but "Twenty" runs until minute 30, so the cell begins there.
    EXPECT_DOUBLE_EQ(cells[3].x, 1'800'000 * scale);
    // A programme that ended an hour before the view leaves the row without cells.
    EXPECT_TRUE(guideRowLayout({olvotest::guideEntry(s - 7'200'000, s - 3'600'000, "Gone")}, s, span, scale, s).isEmpty());
    EXPECT_EQ(guideSpanFor(148 + 559), 7'200'000);
    EXPECT_EQ(guideSpanFor(148 + 560), 10'800'000);
}

// The row's cell pool: what it shows is the layout's cells, a programme
// that stays in view keeps its slot, and the pool never shrinks or resets.
using GuideRowCellsTest = GuideNavigationTest;

namespace {
// The used slots against the layout's cells of the model's row.
void expectShowsLayout(const GuideRowCells& m, const EpgGuideScreenState& state, int row)
{
    // Keyed by programme because slots are not in the order of time: a programme may sit in any of
    // them.
    std::map<int, GuideCellView> want;
    for (const GuideCellView& v : state.cellViews(row))
        want[v.cell.prog] = v;
    int used = 0;
    for (int i = 0; i < m.rowCount(); ++i) {
        const QModelIndex ix = m.index(i);
        // Unused slots stay in the model, so rowCount() may be larger than the number of cells
        // shown.
        if (!m.data(ix, GuideRowCells::UsedRole).toBool())
            continue;
        ++used;
        const int prog = m.data(ix, GuideRowCells::ProgRole).toInt();
        // An ASSERT, because want.at() below throws for a programme that is not in the map.
        ASSERT_TRUE(want.count(prog)) << "slot " << i << " shows programme " << prog << ", which has no cell";
        const GuideCellView& v = want.at(prog);
        EXPECT_DOUBLE_EQ(m.data(ix, GuideRowCells::CellXRole).toDouble(), v.cell.x);
        EXPECT_DOUBLE_EQ(m.data(ix, GuideRowCells::CellWidthRole).toDouble(), v.cell.width);
        EXPECT_EQ(m.data(ix, GuideRowCells::TitleRole).toString(), v.title);
        EXPECT_EQ(m.data(ix, GuideRowCells::AiringRole).toBool(), v.cell.airing);
    }
    // The loop finds slots that have no cell, and this count is for cells that have no slot.
    EXPECT_EQ(used, int(want.size())) << "row " << row;
    EXPECT_EQ(m.shown(), int(want.size()));
}
std::map<int, int> slotByProg(const GuideRowCells& m)
{
    std::map<int, int> out;
    const std::vector<int> progs = m.slotProgs();
    // A negative entry is a slot without a programme.
    for (size_t i = 0; i < progs.size(); ++i)
        if (progs[i] >= 0)
            out[progs[i]] = int(i);
    return out;
}
} // namespace

TEST_F(GuideRowCellsTest, ViewMovesKeepProgrammesInTheirSlotsAndRowsReuseThePool)
{
    Grid g;
    // The two long rows have programmes of 30 and 45 minutes, so they need different numbers of
    // cells from the same pool.
    g.add("a", guideSlots(at(6, 0), 40, 30));
    g.add("b", guideSlots(at(6, 15), 26, 45));
    // Ends at 11:00: nothing of it is left once the view moves on.
    g.add("c", guideSlots(at(8, 0), 6, 30));
    openGrid(g);
    state->setGridWidth(148 + 932);

    GuideRowCells m;
    int inserted = 0, removed = 0, resets = 0;
    // The signal gives the first and last new row, both included, hence the + 1.
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int b) { inserted += b - a + 1; });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    m.setState(state.get());
    m.setRow(0);
    expectShowsLayout(m, *state, 0);
    // With what the row builds ahead after the frame (a key would take that
    // work along otherwise).
    settle();
    const int pool = m.rowCount();
    // Three hours of half-hour programmes need at least six cells.
    ASSERT_GE(pool, 6);

    // Right until the view moves: the programmes still in view stay where
    // they were, the pool does not grow for cells that fit it.
    const std::map<int, int> before = slotByProg(m);
    const qint64 v0 = state->viewStart();
    // The limit of 20 presses keeps a view that never moves from looping forever. The ASSERT after
    // it tells the two endings apart.
    for (int i = 0; i < 20 && state->viewStart() == v0; ++i)
        state->key(Qt::Key_Right);
    ASSERT_NE(state->viewStart(), v0);
    expectShowsLayout(m, *state, 0);
    int kept = 0;
    for (const auto& [prog, slot] : slotByProg(m)) {
        // Programmes that have just come in had no slot before, so there is nothing to compare.
        if (!before.count(prog))
            continue;
        EXPECT_EQ(slot, before.at(prog)) << "programme " << prog << " moved to another slot";
        ++kept;
    }
    // Without at least one programme in both views the loop would have checked nothing.
    EXPECT_GT(kept, 0);
    // The pool may grow only if the view now needs more cells than it had slots.
    EXPECT_LE(m.rowCount(), std::max(pool, m.shown()));

    // The glow's place is the focused programme's cell.
    m.setFocusProg(state->cur().prog);
    // The cursor's programme is in view after the move, so it has to have a cell.
    ASSERT_TRUE(m.hasFocusCell());
    for (const GuideCellView& v : state->cellViews(0)) {
        if (v.cell.prog == state->cur().prog) {
            EXPECT_DOUBLE_EQ(m.focusX(), v.cell.x);
        }
    }

    // Another row in the same pool, then one with nothing in view.
    m.setRow(1);
    expectShowsLayout(m, *state, 1);
    m.setRow(2);
    expectShowsLayout(m, *state, 2);
    // The slots are still there but all unused, so the focused programme has no cell either.
    EXPECT_EQ(m.shown(), 0);
    EXPECT_FALSE(m.hasFocusCell());
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, m.rowCount()) << "slots are only ever added";
}

// After a frame a row builds, hidden, the programmes a span either side of
// the view; a move of the view then brings them in with the texts they
// already have, and a row out of the list's viewport follows the view after
// the frame, or at once when it comes into view.
TEST_F(GuideRowCellsTest, RowsBuildAheadOfTheViewAndRowsOutOfViewCatchUp)
{
    Grid g;
    g.add("a", guideSlots(at(6, 0), 40, 30));
    g.add("b", guideSlots(at(6, 10), 26, 45));
    openGrid(g);
    state->setGridWidth(148 + 932);

    GuideRowCells m;
    m.setState(state.get());
    m.setRow(0);
    // Plays the frames after which the hidden programmes are built.
    settle();
    expectShowsLayout(m, *state, 0);
    // Every programme near the view has its texts in a slot.
    for (const GuideCellView& v : state->cellViewsAround(0)) {
        bool found = false;
        // Titles are numbered and so unique within a row, which lets a title stand for its
        // programme. Hidden slots count here as well.
        for (int i = 0; i < m.rowCount() && !found; ++i)
            found = m.data(m.index(i), GuideRowCells::TitleRole).toString() == v.title;
        EXPECT_TRUE(found) << "programme " << v.cell.prog << " was not built ahead";
    }

    // Right until the view moves: the cells that come in set no new title,
    // but for the one the view's edge cuts.
    QList<int> retitled;
    // Counts only slots in use. Hidden ones may get new titles at any time, as building ahead goes
    // on with each move.
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex&, const QList<int>& roles) {
        if (roles.contains(GuideRowCells::TitleRole) && m.data(a, GuideRowCells::UsedRole).toBool())
            retitled.append(a.row());
    });
    const int pool = m.rowCount();
    const qint64 v0 = state->viewStart();
    for (int i = 0; i < 20 && state->viewStart() == v0; ++i)
        state->key(Qt::Key_Right);
    ASSERT_NE(state->viewStart(), v0);
    // A longer jump would reach programmes that were never built ahead, and the limits below would
    // not apply.
    ASSERT_LT(state->viewStart() - v0, state->spanMs()) << "the move stays within what was built";
    expectShowsLayout(m, *state, 0);
    EXPECT_LE(retitled.size(), 2);
    EXPECT_EQ(m.rowCount(), pool) << "no cell made while the view moved";

    // Out of view: the row keeps what it showed until after the frame.
    m.setInView(false);
    // The row is out of view before it gets a new number, so the change has to wait.
    m.setRow(1);
    expectShowsLayout(m, *state, 0);
    settle();
    expectShowsLayout(m, *state, 1);
    // It comes into view before the frame after a move: it follows at once.
    const qint64 v1 = state->viewStart();
    for (int i = 0; i < 20 && state->viewStart() == v1; ++i)
        state->key(Qt::Key_Right);
    ASSERT_NE(state->viewStart(), v1);
    // Coming into view must not wait for a frame, or the row would be drawn once with its old
    // cells.
    m.setInView(true);
    expectShowsLayout(m, *state, 1);
}

// A row out of view catches up after the frame with the next key, so that
// its changes are drawn in that key's frame and not in one of their own
// that the key's frame would wait for; without keys, once they pause.
TEST_F(GuideRowCellsTest, RowsCatchUpWithTheNextKeyOrOnceTheKeysPause)
{
    // Set before openGrid(), which passes it on to the screen.
    piecesIdleMs = 40;
    Grid g;
    g.add("a", guideSlots(at(6, 0), 40, 30));
    g.add("b", guideSlots(at(6, 10), 26, 45));
    g.add("c", guideSlots(at(6, 20), 13, 90));
    openGrid(g);
    state->setGridWidth(148 + 932);
    settle();
    // The checks below tell the rows apart by their number of cells, so these two must differ.
    ASSERT_NE(state->cellViews(1).size(), state->cellViews(2).size());

    GuideRowCells m;
    m.setState(state.get());
    m.setInView(false);
    m.setRow(1);
    // With the default of 0 this frame would be enough. With 40 it just starts the wait.
    frames.frame(0);
    EXPECT_EQ(m.shown(), 0) << "nothing before a key or the pause";
    state->key(Qt::Key_Down);
    expectShowsLayout(m, *state, 1);

    // No key: the pause.
    m.setRow(2);
    frames.frame(0);
    // One millisecond short of the pause.
    time.advance(39);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.shown(), int(state->cellViews(1).size())) << "still the row before";
    time.advance(1);
    QCoreApplication::processEvents();
    expectShowsLayout(m, *state, 2);
}

// ---------------------------------------------------------------- search

class GuideSearchTest : public EpgGuideStateTest {
protected:
    // Gives `sports` channels "Sport 0" and up, one news channel and one without programmes. A
    // search for "sport" therefore finds sports + 1: 4 by default and 251 for 250.
    void openSearch(int sports = 3)
    {
        src.live.clear();
        src.schedules.clear();
        for (int i = 0; i < sports; ++i) {
            src.live.append(guideChannel(QStringLiteral("s%1").arg(i), QStringLiteral("Sport %1").arg(i), "Sport"));
            src.schedules.insert(QStringLiteral("s%1").arg(i), guideSlots(local(2026, 6, 10, 6, 0), 20, 60));
        }
        src.live.append(guideChannel("n1", "News One", "News"));
        src.schedules.insert("n1", guideSlots(local(2026, 6, 10, 6, 0), 20, 60));
        // Without programmes: a hit to watch.
        src.live.append(guideChannel("x1", "Sportsman Live", "Extra"));
        src.hasData = true;
        src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
        open();
        waitReady();
        // Checks the setup: the tests below mean nothing if the source offers no search.
        ASSERT_TRUE(state->searchEnabled());
    }
    // Replaces the whole text and reports the change by hand, as there is no real text field here
    // to do it.
    void type(const QString& text)
    {
        state->searchTextController()->setText(text);
        state->onSearchChanged(text);
    }
    void settleQuery()
    {
        // 200 ms are past the 180 of the debounce. After that the query runs in real time, so its
        // end is waited for.
        time.advance(200);
        ASSERT_TRUE(olvotest::waitUntil([&] {
            frames.frame(0);
            return state->searchView().kind != GuideSearchKind::preparing;
        }));
    }
};

TEST_F(GuideSearchTest, TypingRunsOneDebouncedQueryAndShortQueriesNone)
{
    openSearch();
    state->key(Qt::Key_Up);
    ASSERT_EQ(state->zone(), GuideZone::search) << "Up from the rail reaches the strip";
    type("s");
    // A single letter starts no query. The banner asks for more instead.
    EXPECT_EQ(state->searchView().kind, GuideSearchKind::tooShort);
    EXPECT_EQ(state->bannerText(), kEn.masterSearchMinChars());
    type("sp");
    // 100 ms are not enough for "sp", and the next letter restarts the wait. After 179 more there
    // is still no query.
    time.advance(100);
    type("spo");
    time.advance(179);
    EXPECT_EQ(src.queries, 0);
    settleQuery();
    EXPECT_EQ(src.queries, 1);
    ASSERT_EQ(state->searchView().kind, GuideSearchKind::results);
    // The three numbered sport channels and "Sportsman Live".
    EXPECT_EQ(state->searchView().hitCount(), 4);
    // Channels with guide data rank first; the one without comes last.
    EXPECT_EQ(state->resultRows().last().toMap().value("hasData").toBool(), false);
    type("");
    // Clearing the text hides the results and puts the position back to the start.
    EXPECT_EQ(state->searchView().kind, GuideSearchKind::hidden);
    EXPECT_EQ(state->searchPos(), 0);
}

TEST_F(GuideSearchTest, QueryBeforeTheCorpusWaitsAndRunsByItself)
{
    // In place before the screen opens, so that even the first corpus build is held.
    src.holdCorpus = std::make_shared<AsyncResult<bool>>();
    openSearch();
    state->key(Qt::Key_Up);
    EXPECT_EQ(src.corpusBuilds, 1) << "entering the search builds the corpus";
    type("news");
    // The debounce has passed, so the query now waits for nothing but the corpus.
    time.advance(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->searchView().kind, GuideSearchKind::preparing);
    EXPECT_EQ(state->bannerText(), kEn.masterSearchPreparing());
    src.holdCorpus->complete(true);
    // No further typing: the waiting query runs once the corpus is there.
    ASSERT_TRUE(olvotest::waitUntil([&] { return state->searchView().kind == GuideSearchKind::results; }));
    EXPECT_EQ(state->searchView().hitCount(), 1);
    // The query used the build already under way and did not start one of its own.
    EXPECT_EQ(src.corpusBuilds, 1);
}

TEST_F(GuideSearchTest, StaleResultsAreDropped)
{
    openSearch();
    state->key(Qt::Key_Up);
    type("sport");
    settleQuery();
    ASSERT_EQ(state->searchView().hitCount(), 4);
    // A new index while the panel is open: the corpus goes, the query runs
    // again over the new channels.
    src.live.append(guideChannel("s9", "Sport 9", "Sport"));
    src.schedules.insert("s9", guideSlots(local(2026, 6, 10, 6, 0), 20, 60));
    src.publish();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        // Five hits can come only from the new channels, as the old corpus has four.
        return state->searchView().hitCount() == 5;
    }));
    // The corpus belongs to one index, so the new index needed a second one.
    EXPECT_EQ(src.corpusBuilds, 2);
    // A result for text that changed meanwhile is not shown.
    type("news");
    // Typed before the debounce of "news" has passed, so the later text has to win. Just "Sport 1"
    // matches it.
    type("sport 1");
    settleQuery();
    EXPECT_EQ(state->searchView().hitCount(), 1);
}

TEST_F(GuideSearchTest, CappedBannerAndResultKeys)
{
    src.searchCap = 60;
    // Far more channels than the cap, so that the number shown and the number found differ.
    openSearch(250);
    state->key(Qt::Key_Up);
    type("sport");
    settleQuery();
    ASSERT_EQ(state->searchView().hitCount(), 60);
    // 60 are shown out of 251 found: 250 numbered channels and "Sportsman Live".
    EXPECT_EQ(state->bannerText(), kEn.guideSearchCapped(60, 251));
    state->key(Qt::Key_Down);
    ASSERT_EQ(state->zone(), GuideZone::results);
    state->key(Qt::Key_Down);
    state->key(Qt::Key_Down);
    // Two rows down and a page up would go above the list, so the cursor stops at 0.
    state->key(Qt::Key_PageUp);
    EXPECT_EQ(state->resultCursor(), 0);
    state->key(Qt::Key_End);
    // The last of the 60 shown, not of the 251 found.
    EXPECT_EQ(state->resultCursor(), 59);
    state->key(Qt::Key_Home);
    // A fresh press on the first result leaves the list for the search strip.
    state->onKey(0, Qt::Key_Up);
    EXPECT_EQ(state->zone(), GuideZone::search);
}

TEST_F(GuideSearchTest, ChoosingAHitJumpsWatchesOrAnnouncesTheGuide)
{
    openSearch();
    state->key(Qt::Key_Up);
    type("sport 2");
    settleQuery();
    ASSERT_EQ(state->searchView().hitCount(), 1);
    state->key(Qt::Key_Down);
    // Keeps the OK below clear of the debounce.
    time.advance(200);
    state->key(Qt::Key_Return);
    // The jump: the panel closes, the grid shows the channel's category
    // with the cursor on its row, flashing.
    EXPECT_EQ(state->zone(), GuideZone::grid);
    EXPECT_FALSE(state->panelOpen());
    EXPECT_EQ(state->categoryLabel(), QStringLiteral("Sport"));
    EXPECT_EQ(state->rows().at(state->cur().row).channel().id, QStringLiteral("s2"));
    // The flash marks the row the jump landed on. It lasts 1400 ms, and after that flashRow() is
    // -1.
    EXPECT_EQ(state->flashRow(), state->cur().row);
    EXPECT_EQ(state->searchText(), QStringLiteral("sport 2")) << "the text stays";
    time.advance(1400);
    EXPECT_EQ(state->flashRow(), -1);

    // A hit without guide data plays; a second OK meanwhile does nothing.
    state->tapStrip();
    ASSERT_EQ(state->zone(), GuideZone::search);
    type("sportsman");
    settleQuery();
    ASSERT_EQ(state->searchView().hitCount(), 1);
    // Keeps the player open, so that the second tap comes while the first is still being served.
    src.pendingPlayer = std::make_shared<AsyncResult<bool>>();
    state->tapResult(0);
    state->tapResult(0);
    QCoreApplication::processEvents();
    // One entry in all, so the jump before it played nothing.
    EXPECT_EQ(src.played, QStringList{"x1"});
    EXPECT_TRUE(state->panelOpen()) << "back from the player on the same results";
    src.pendingPlayer->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->watching(); }));

    // A hit with guide data whose row went away: the guide-soon notice.
    type("news");
    settleQuery();
    ASSERT_EQ(state->searchView().hitCount(), 1);
    // The channel leaves the source while the open panel still lists it as a hit.
    src.live.removeIf([](const Channel& c) { return c.id == "n1"; });
    src.publish();
    frames.frame(0); // starts the build; the query's re-run waits for the next frame
    // No frame is played inside this wait, unlike elsewhere. Another one would run the query
    // again, and the hit to be tapped would be gone.
    ASSERT_TRUE(olvotest::waitUntil([&] {
        QCoreApplication::processEvents();
        // Just "Sport" is left. The channel without programmes has no category in the rail.
        return state->railLabels().size() == 1;
    }));
    state->tapResult(0);
    EXPECT_EQ(state->bannerText(), kEn.guideSearchNoEpgSoon(QStringLiteral("News One")));
    // The notice goes away by itself after six seconds.
    time.advance(6000);
    EXPECT_FALSE(state->bannerSoon());
}

TEST_F(GuideSearchTest, BackStepsOutOfTheSearchBeforeLeaving)
{
    openSearch();
    state->key(Qt::Key_Up);
    type("sport");
    settleQuery();
    ASSERT_TRUE(state->panelOpen());
    // False means the screen used the back press itself, here to close the panel. The next one
    // finds nothing to close and may leave.
    EXPECT_FALSE(state->willPop());
    EXPECT_FALSE(state->panelOpen());
    EXPECT_TRUE(state->willPop());
    // Down without hits goes back where the search was entered from.
    type("zzzz");
    settleQuery();
    EXPECT_EQ(state->searchView().kind, GuideSearchKind::empty);
    // There is no result to move to, so Down closes the panel and returns to the rail, where Up
    // had led into the search.
    state->key(Qt::Key_Down);
    EXPECT_EQ(state->zone(), GuideZone::rail);
    EXPECT_FALSE(state->panelOpen());
}

// The guide screen's controller over a fake source, a hand-driven frame
// scheduler and virtual timers: the gate rules, the staged download texts,
// the header's chip and caption, the load and update flow and the adoption
// of the guide index.
#include "screens/epg_guide_screen.h"
#include "screens/epg_guide_fakes.h"
#include "services/parental_service.h"
#include "services/prefs.h"
#include "support/test_support.h"
#include "support/virtual_time.h"
#include "utils/frame_scheduler.h"
#include "widgets/section_loading_panel.h"

#include <gtest/gtest.h>

using olvotest::FakeGuideSource;
using olvotest::guideChannel;
using olvotest::guideSlots;

namespace {

const AppLocalizations kEn = AppLocalizations::forLanguageCode(QStringLiteral("en"));
const QTimeZone kZone(QByteArrayLiteral("Europe/Berlin"));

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
    auto with = [&](auto edit) {
        GuideGateFacts f = base;
        edit(f);
        return f;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(guideGateText(guideGate(c.facts)), guideGateText(c.gate)) << c.what;
}

TEST(GuideGateRules, FacesOfferTheirButtonsAndHints)
{
    EXPECT_EQ(guideGateFace(kEn, GuideGate::noData, false, 0, 0).button, QString());
    EXPECT_EQ(guideGateFace(kEn, GuideGate::noData, true, 0, 0).button, QStringLiteral("Retry"));
    EXPECT_EQ(guideGateFace(kEn, GuideGate::failed, false, 0, 0).button, QStringLiteral("Retry"));
    const GuideGateFace expired = guideGateFace(kEn, GuideGate::expired, false, 0, 3 * 1048576 + 524288);
    EXPECT_EQ(expired.button, QStringLiteral("Update"));
    EXPECT_EQ(expired.sizeHint, QStringLiteral("Updating downloads about 3.5 MB."));
    EXPECT_EQ(guideGateFace(kEn, GuideGate::expired, false, 0, 0).sizeHint, QString());
    EXPECT_EQ(guideGateFace(kEn, GuideGate::needsLive, false, 0, 0).button, QString());
    EXPECT_EQ(guideGateFace(kEn, GuideGate::indexing, false, 0.426, 0).message, QStringLiteral("Preparing your TV Guide…  43%"));
    EXPECT_EQ(guideGateFace(kEn, GuideGate::indexing, false, 1.0, 0).message, QStringLiteral("Preparing your TV Guide…"));
}

TEST(GuideStagedTexts, LinesByStageWithMegabytesRoundedAwayFromZero)
{
    const qint64 mb = 1048576;
    struct Case {
        LoadingPanelData data;
        const char* line;
    };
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

    const LoadingPanelData silent{QStringLiteral("checking"), 0, -1, std::nullopt};
    EXPECT_FALSE(guideUpdateHint(kEn, silent, 4));
    EXPECT_EQ(guideUpdateHint(kEn, silent, 5), kEn.loadWaitingProvider());
    const LoadingPanelData flowing{QStringLiteral("downloading"), 10, -1, std::nullopt};
    EXPECT_FALSE(guideUpdateHint(kEn, flowing, 300));
    const LoadingPanelData saving{QStringLiteral("saving"), 10, 10, std::nullopt};
    EXPECT_FALSE(guideUpdateHint(kEn, saving, 119));
    EXPECT_EQ(guideUpdateHint(kEn, saving, 120), kEn.loadSlowDevice());
}

TEST(GuideHeaderTexts, ChipPercentNeverReachesAHundred)
{
    auto dl = [](qint64 received, qint64 total) {
        return std::optional<GuideUpdateProgress>(GuideUpdateProgress{GuideUpdateStage::downloading, received, total, std::nullopt});
    };
    EXPECT_EQ(guideUpdatePct(dl(50, 100)), 50);
    EXPECT_EQ(guideUpdatePct(dl(995, 1000)), 99);
    EXPECT_EQ(guideUpdatePct(dl(2000, 1000)), 99);
    EXPECT_FALSE(guideUpdatePct(dl(50, -1)));
    EXPECT_FALSE(guideUpdatePct(dl(0, 100)));
    EXPECT_FALSE(guideUpdatePct(GuideUpdateProgress{GuideUpdateStage::saving, 100, 100, 0.5}));
    EXPECT_EQ(guideUpdateChipLabel(kEn, true, dl(50, 100)), QStringLiteral("Updating… 50%"));
    EXPECT_EQ(guideUpdateChipLabel(kEn, true, std::nullopt), QStringLiteral("Updating…"));
    EXPECT_EQ(guideUpdateChipLabel(kEn, false, dl(50, 100)), QStringLiteral("Update"));
}

TEST(GuideHeaderTexts, CaptionByCalendarDayAndStaleAfterMoreThanADay)
{
    auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); };
    const qint64 built = local(2026, 3, 28, 23, 50);
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 29, 0, 10)), kZone), QStringLiteral("Updated yesterday 23:50"));
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 28, 23, 59)), kZone), QStringLiteral("Updated today 23:50"));
    // A clock set back: the guide seems built in the future.
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 27, 12, 0)), kZone), QStringLiteral("Updated today 23:50"));
    // Across the spring-forward night the days still count by the calendar.
    EXPECT_EQ(guideUpdatedCaption(kEn, at(built), at(local(2026, 3, 30, 0, 5)), kZone), QStringLiteral("Updated Mar 28, 2026"));
    EXPECT_EQ(guideUpdatedCaption(AppLocalizations::forLanguageCode(QStringLiteral("de")), at(built),
                                  at(local(2026, 4, 2, 9, 0)), kZone),
              QStringLiteral("Aktualisiert am 28.03.2026"));

    EXPECT_FALSE(guideCacheStale(at(built), at(built + 86'400'000)));
    EXPECT_TRUE(guideCacheStale(at(built), at(built + 86'400'000 + 60'000)));
    EXPECT_FALSE(guideCacheStale(at(built), at(built - 3'600'000)));
}

TEST(GuideHeaderTexts, WidthBreakpoints)
{
    EXPECT_FALSE(guideHeaderLayout(1280, true).compactDetail);
    EXPECT_TRUE(guideHeaderLayout(1099, true).compactDetail);
    EXPECT_FALSE(guideHeaderLayout(1099, false).compactDetail);
    EXPECT_TRUE(guideHeaderLayout(699, false).compactDetail);
    EXPECT_EQ(guideHeaderLayout(1099, true).chipMaxWidth, 96);
    EXPECT_EQ(guideHeaderLayout(1100, true).chipMaxWidth, 150);
    EXPECT_TRUE(guideHeaderLayout(960, true).clockChip);
    EXPECT_FALSE(guideHeaderLayout(959, true).clockChip);
    EXPECT_FALSE(guideHeaderLayout(1099, true).showCaption);
}

// ---------------------------------------------------------------- the screen

class EpgGuideStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&time);
        parental.setLockedGroups({});
        guard.init();
        src.now = local(2026, 6, 10, 10, 10);
        src.live = {guideChannel("1", "One", "News:"), guideChannel("2", "Two", "News:"), guideChannel("3", "Three", "Sport"),
                    guideChannel("4", "Four", "Sport")};
        for (const Channel& c : src.live)
            src.schedules.insert(c.id, guideSlots(local(2026, 6, 10, 6, 0), 24, 60, c.name));
        GuideIndexCache::forget();
    }
    void TearDown() override
    {
        state.reset();
        GuideIndexCache::forget();
        Clock::install(nullptr);
    }

    void open()
    {
        EpgGuideDeps d;
        d.source = &src;
        d.guard = &guard;
        d.frames = &frames;
        d.timers = &time;
        d.snack = [this](QString text, QString, int) { snacks.append(text); };
        d.sortMode = []() { return ChannelSortMode::providerDefault; };
        d.typing = []() { return false; };
        d.languageCode = QStringLiteral("en");
        d.zone = kZone;
        state = std::make_unique<EpgGuideScreenState>();
        state->setDeps(d);
        state->start();
    }
    // Plays frames and lets the posted work and the sliced builds run until
    // nothing changes.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            frames.frame(0);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    void finish(GuideUpdateResult r)
    {
        src.finishUpdate(r);
        ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    }
    void waitReady()
    {
        ASSERT_TRUE(olvotest::waitUntil([&] {
            frames.frame(0);
            return state->ready();
        })) << state->gateName().toStdString();
    }

    // Each test's clock starts later than the last one's, so the OK
    // debounce, which remembers the last press for the process, never
    // drops a test's first press.
    static inline int s_runs = 0;
    olvotest::VirtualTime time{local(2026, 6, 10, 10, 10) + 60'000LL * ++s_runs};
    olvotest::TempDir dir;
    Prefs prefs{dir.file("prefs.json")};
    ParentalService parental{&prefs, &time};
    ParentalGuard guard{&parental, &time};
    ManualFrameScheduler frames;
    FakeGuideSource src;
    QStringList snacks;
    std::unique_ptr<EpgGuideScreenState> state;
};

TEST_F(EpgGuideStateTest, NothingStoredDownloadsWithTheStagedPanelThenShowsTheRail)
{
    open();
    // The first frame comes before any load decision.
    EXPECT_EQ(state->gate(), GuideGate::preparing);
    EXPECT_EQ(src.restores, 0);
    frames.frame(0);
    ASSERT_EQ(src.restores, 1);
    EXPECT_TRUE(state->loading());
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    EXPECT_TRUE(state->staged());
    EXPECT_TRUE(state->firstLoad());
    ASSERT_NE(state->stagedBody(), nullptr);
    state->stagedBody()->stopTimer();
    EXPECT_EQ(state->stagedBody()->extraLines(), QStringList({kEn.guideFirstLoadHint(), kEn.guideCancelHint()}));
    EXPECT_EQ(state->stagedBody()->line(), kEn.guideChecking());
    // The panel's clock counts from the start of the download.
    EXPECT_EQ(state->stagedBody()->elapsed(), 0);
    for (int i = 0; i < 5; ++i)
        state->stagedBody()->tick();
    EXPECT_EQ(state->stagedBody()->hint(), kEn.loadWaitingProvider());
    src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 3 * 1048576, 6 * 1048576, std::nullopt});
    EXPECT_EQ(state->stagedBody()->line(), QStringLiteral("Downloading the TV Guide… 50% (3.0 / 6.0 MB)"));
    EXPECT_EQ(state->stagedBody()->hint(), QString());
    EXPECT_EQ(state->stagedBody()->stepIndex(), 1);

    finish(GuideUpdateResult::ok);
    EXPECT_EQ(snacks, QStringList{kEn.guideUpdateDone()});
    EXPECT_EQ(state->stagedBody(), nullptr);
    waitReady();
    EXPECT_EQ(state->zone(), GuideZone::rail);
    EXPECT_EQ(state->railLabels(), QStringList({"News", "Sport"}));
    EXPECT_EQ(state->rows().size(), 2);
    EXPECT_EQ(state->caption(), QStringLiteral("Updated today 10:10"));
}

TEST_F(EpgGuideStateTest, StoredGuideIsRestoredWithoutADownload)
{
    open();
    frames.frame(0);
    ASSERT_EQ(src.restores, 1);
    EXPECT_EQ(state->gate(), GuideGate::preparing);
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(local(2026, 6, 9, 23, 50)), true, 1048576};
    src.pendingRestore->complete(true);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->loading(); }));
    EXPECT_EQ(state->gate(), GuideGate::indexing);
    waitReady();
    EXPECT_EQ(src.updates_, 0);
    EXPECT_EQ(state->caption(), QStringLiteral("Updated yesterday 23:50"));
    EXPECT_TRUE(state->updChipShown());
}

TEST_F(EpgGuideStateTest, UpdateOutcomesAndTheirNotices)
{
    // Cancelled first download: no notice, the failed gate with Retry.
    open();
    frames.frame(0);
    src.pendingRestore->complete(false);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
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
    snacks.clear();

    // A failed update over the guide keeps it and says so.
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 3; }));
    EXPECT_FALSE(state->staged()) << "over a ready guide only the chip shows the progress";
    src.setProgress(GuideUpdateProgress{GuideUpdateStage::downloading, 50, 100, std::nullopt});
    EXPECT_EQ(state->updChipLabel(), QStringLiteral("Updating… 50%"));
    finish(GuideUpdateResult::failed);
    EXPECT_EQ(snacks, QStringList{kEn.guideUpdateFailed()});
    EXPECT_TRUE(state->ready());
    // Cancelled over the guide: silent.
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 4; }));
    state->_toggleUpdate();
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    EXPECT_EQ(snacks.size(), 1);
}

TEST_F(EpgGuideStateTest, LateUrlAndLateChannelsStartTheLoadOnce)
{
    src.url.reset();
    src.restoring = true;
    open();
    frames.frame(0);
    EXPECT_EQ(state->gate(), GuideGate::connecting);
    EXPECT_FALSE(state->updChipShown());
    src.url = QStringLiteral("http://127.0.0.1:1/xmltv.php");
    src.restoring = false;
    emit src.watchedChanged();
    emit src.watchedChanged();
    settle();
    EXPECT_EQ(src.restores, 1);
    state.reset();

    // No channels yet while the catalogue loads: the screen waits, then
    // goes on by itself.
    const QList<Channel> channels = src.live;
    src.live.clear();
    src.restoring = true;
    open();
    settle();
    EXPECT_EQ(state->gate(), GuideGate::preparing);
    EXPECT_EQ(src.restores, 1);
    src.live = channels;
    src.restoring = false;
    emit src.watchedChanged();
    settle();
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

    src.url.reset();
    open();
    settle();
    EXPECT_EQ(state->gate(), GuideGate::noData);
    EXPECT_EQ(state->gateButton(), QStringLiteral("Retry"));
    src.url = QStringLiteral("http://127.0.0.1:1/xmltv.php");
    state->tapGateButton();
    settle();
    EXPECT_TRUE(state->tried());
    EXPECT_FALSE(state->noSource());
}

TEST_F(EpgGuideStateTest, ExpiredGuideGetsNoGridAndOffersTheUpdate)
{
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now - 5 * 86'400'000LL), false, 2 * 1048576};
    open();
    settle();
    EXPECT_EQ(state->gate(), GuideGate::expired);
    EXPECT_EQ(state->gateSizeHint(), QStringLiteral("Updating downloads about 2.0 MB."));
    EXPECT_EQ(src.builds, 0);
    EXPECT_TRUE(state->captionStale());
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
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
    state->dispose();
    EXPECT_EQ(src.cancels, 1);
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
    state->key(Qt::Key_Down);
    ASSERT_EQ(state->zone(), GuideZone::grid);
    ASSERT_EQ(state->rows().at(state->cur().row).channel().id, QStringLiteral("2"));

    // A new guide puts a category before it: the user stays where they were.
    src.live.prepend(guideChannel("0", "Zero", "Kids"));
    src.schedules.insert("0", guideSlots(local(2026, 6, 10, 6, 0), 24, 60, "Zero"));
    src.publish();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->railLabels().size() == 3;
    }));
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
    EXPECT_EQ(state->cur().row, 0);
    EXPECT_EQ(state->rows().at(0).channel().id, QStringLiteral("1"));

    // A guide without any live channel's programmes: back to the gate.
    src.schedules.clear();
    src.publish();
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return !state->ready() && !state->indexing();
    }));
    EXPECT_EQ(state->gate(), GuideGate::noData);
    EXPECT_EQ(state->zone(), GuideZone::gate);
}

TEST_F(EpgGuideStateTest, LockChangeRebuildsTheIndexWithoutLockedCategories)
{
    src.hasData = true;
    src.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(src.now), true, 1};
    open();
    waitReady();
    const int builds = src.builds;
    ASSERT_TRUE(parental.setPin("1234"));
    parental.setLockedGroups({"Sport"});
    ASSERT_TRUE(guard.restricting());
    ASSERT_TRUE(olvotest::waitUntil([&] {
        frames.frame(0);
        return state->railLabels() == QStringList{"News"};
    }));
    EXPECT_GT(src.builds, builds);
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
    GuideIndexPtr index = olvotest::run(buildGuideIndex(
        src.live, [this](const Channel& c) { return src.schedules.value(c.id); }, []() { return false; }));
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
    ASSERT_EQ(state->zone(), GuideZone::header);
    EXPECT_EQ(state->headerItem(), 0);
    for (int i = 0; i < 4; ++i)
        state->key(Qt::Key_Right);
    EXPECT_EQ(state->headerItem(), 2) << "the update chip is the last item";
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return src.updates_ == 1; }));
    time.advance(150); // past the OK debounce
    state->key(Qt::Key_Return);
    ASSERT_TRUE(olvotest::waitUntil([&] { return !state->updating(); }));
    EXPECT_EQ(src.cancels, 1);
    state->key(Qt::Key_Left);
    state->key(Qt::Key_Down);
    EXPECT_EQ(state->zone(), GuideZone::rail) << "entered from the rail";
}

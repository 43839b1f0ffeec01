// The resume, finished and saving rules as tables of their edge cases.
#include "utils/resume_policy.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>

namespace {
constexpr qint64 S = 1000;

TEST(ResumePolicyTest, StoredPositionsAndStartOfAnOpen)
{
    EXPECT_EQ(ResumePolicy::evaluateStored(std::nullopt, 600 * S), StoredResume{});
    EXPECT_EQ(ResumePolicy::evaluateStored(10 * S + 999, 600 * S), StoredResume{}); // 10 whole seconds
    EXPECT_EQ(ResumePolicy::evaluateStored(590 * S, 600 * S), (StoredResume{true, std::nullopt}));
    EXPECT_EQ(ResumePolicy::evaluateStored(95 * S, 600 * S), (StoredResume{false, 95 * S}));
    EXPECT_EQ(ResumePolicy::evaluateStored(95 * S, std::nullopt), (StoredResume{false, 95 * S}));
    // A clip of 60 s or less never counts as finished by its position.
    EXPECT_EQ(ResumePolicy::evaluateStored(55 * S, 60 * S), (StoredResume{false, 55 * S}));

    EXPECT_EQ(ResumePolicy::startForOpen(false, false, true, true, 95 * S), 95 * S);
    EXPECT_EQ(ResumePolicy::startForOpen(true, false, true, true, 95 * S), std::nullopt);
    EXPECT_EQ(ResumePolicy::startForOpen(false, true, true, true, 95 * S), std::nullopt);
    EXPECT_EQ(ResumePolicy::startForOpen(false, false, false, true, 95 * S), std::nullopt);
    EXPECT_EQ(ResumePolicy::startForOpen(false, false, true, false, 95 * S), std::nullopt);
    EXPECT_EQ(ResumePolicy::startForOpen(false, false, true, true, 8 * S), std::nullopt);

    EXPECT_EQ(ResumePolicy::rearmTarget(false, false, 40 * S, 95 * S, false), 95 * S);
    EXPECT_EQ(ResumePolicy::rearmTarget(true, true, 40 * S, 95 * S, false), 95 * S);
    EXPECT_EQ(ResumePolicy::rearmTarget(true, true, 40 * S, 95 * S, true), 40 * S);
    EXPECT_EQ(ResumePolicy::rearmTarget(true, false, 0, std::nullopt, false), std::nullopt);
}

TEST(ResumePolicyTest, LandingAndConfirmSteps)
{
    EXPECT_TRUE(ResumePolicy::seekLanded(10 * S, 20 * S));
    EXPECT_FALSE(ResumePolicy::seekLanded(10 * S - 1, 20 * S));
    EXPECT_TRUE(ResumePolicy::seekLanded(2970 * S, 3000 * S));
    EXPECT_FALSE(ResumePolicy::seekLanded(2969 * S, 3000 * S));
    EXPECT_EQ(ResumePolicy::confirmStep(0, 2999), ResumeConfirmStep::wait);
    EXPECT_EQ(ResumePolicy::confirmStep(0, 3000), ResumeConfirmStep::retry);
    EXPECT_EQ(ResumePolicy::confirmStep(2, 6999), ResumeConfirmStep::wait);
    EXPECT_EQ(ResumePolicy::confirmStep(2, 7000), ResumeConfirmStep::retry);
    EXPECT_EQ(ResumePolicy::confirmStep(3, 9000), ResumeConfirmStep::giveUp);
    EXPECT_EQ(ResumePolicy::bufferStallLimitMs(false), 12 * S);
    EXPECT_EQ(ResumePolicy::bufferStallLimitMs(true), 22 * S);
    EXPECT_FALSE(ResumePolicy::startFrameLanded(0, std::nullopt));
    EXPECT_TRUE(ResumePolicy::startFrameLanded(0, 1));
    EXPECT_TRUE(ResumePolicy::startFrameLanded(1, std::nullopt));
}

TEST(ResumePolicyTest, SavingAndFinishing)
{
    PersistInputs base;
    base.durationMs = 600 * S;
    base.resumable = base.seekIssued = base.settled = base.loadDone = true;
    base.nowMs = 100 * S;
    base.lastSavedMs = 90 * S;
    struct Case {
        const char* name;
        std::function<void(PersistInputs&)> change;
        PersistVerdict verdict;
    };
    const QList<Case> cases = {
        {"plays on", [](PersistInputs& p) { p.positionMs = 30 * S; }, PersistVerdict::save},
        {"4 s is never saved", [](PersistInputs& p) { p.positionMs = 4 * S; p.force = true; }, PersistVerdict::skip},
        {"saves 5 s apart", [](PersistInputs& p) { p.positionMs = 30 * S; p.lastSavedMs = 96 * S; }, PersistVerdict::skip},
        {"force saves now", [](PersistInputs& p) { p.positionMs = 30 * S; p.lastSavedMs = 99 * S; p.force = true; }, PersistVerdict::save},
        {"unsettled resume", [](PersistInputs& p) { p.positionMs = 30 * S; p.settled = false; }, PersistVerdict::skip},
        {"gave up, no user seek", [](PersistInputs& p) { p.positionMs = 30 * S; p.gaveUp = true; }, PersistVerdict::skip},
        {"near the end, held", [](PersistInputs& p) { p.positionMs = 590 * S; p.finishAllowed = true; }, PersistVerdict::finish},
        {"near the end, not held", [](PersistInputs& p) { p.positionMs = 590 * S; }, PersistVerdict::skip},
        {"already finished", [](PersistInputs& p) { p.positionMs = 30 * S; p.finished = true; }, PersistVerdict::skip},
    };
    for (const Case& c : cases) {
        PersistInputs in = base;
        c.change(in);
        EXPECT_EQ(ResumePolicy::persistVerdict(in), c.verdict) << c.name;
    }

    EXPECT_TRUE(ResumePolicy::eofIsFinish(0, 60 * S, false));
    EXPECT_FALSE(ResumePolicy::eofIsFinish(0, 59 * S, false));
    EXPECT_TRUE(ResumePolicy::eofIsFinish(60 * S, 1 * S, false));
    EXPECT_FALSE(ResumePolicy::eofIsFinish(60 * S, 59 * S, true));
    EXPECT_TRUE(ResumePolicy::eofIsFinish(7200 * S, 7200 * S - 216 * S, false)); // 3 % of two hours
    EXPECT_FALSE(ResumePolicy::eofIsFinish(7200 * S, 7200 * S - 217 * S, false));
    EXPECT_TRUE(ResumePolicy::shouldUnfinish(false, 600 * S, true, 539 * S));
    EXPECT_FALSE(ResumePolicy::shouldUnfinish(false, 600 * S, true, 540 * S));
    EXPECT_FALSE(ResumePolicy::shouldUnfinish(true, 600 * S, true, 10 * S));

    NearEndHold hold;
    EXPECT_FALSE(hold.observe(true, 1000));
    EXPECT_FALSE(hold.observe(true, 3999));
    EXPECT_TRUE(hold.observe(true, 4000));
    EXPECT_FALSE(hold.observe(false, 4100));
    EXPECT_FALSE(hold.observe(true, 8000));
}

} // namespace

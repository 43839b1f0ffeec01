#include "media3/vod_resume_session.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMin = 60000;

// A ready, playing tick with a picture on screen.
VodProgressInput tick(qint64 now, qint64 position, qint64 duration, bool frame = true)
{
    VodProgressInput in;
    in.durationMs = duration;
    in.frameShown = frame;
    in.nowMs = now;
    in.playing = true;
    in.positionMs = position;
    in.ready = true;
    return in;
}

} // namespace

TEST(VodResumeSession, StoredPositionDecidesTheResume)
{
    struct Case {
        std::optional<qint64> position;
        std::optional<qint64> duration;
        VodStored expected;
    } cases[] = {
        {10900, 90 * kMin, {std::nullopt, false}},
        {11000, 90 * kMin, {11000, false}},
        {std::nullopt, 90 * kMin, {std::nullopt, false}},
        {90 * kMin - 10000, 90 * kMin, {std::nullopt, true}},
        {90 * kMin - 10000, std::nullopt, {90 * kMin - 10000, false}},
    };
    for (const auto& c : cases) {
        VodResumeSession s;
        EXPECT_EQ(s.loadStored(c.position, c.duration), c.expected) << c.position.value_or(-1);
        EXPECT_TRUE(s.storedRead());
        const auto start = s.beginOpen(true, 0);
        EXPECT_EQ(start, c.expected.target);
        EXPECT_EQ(s.startPending(), c.expected.target.has_value());
    }
}

TEST(VodResumeSession, ReissuesThreeTimesThenAbandonsAndSavesNothingUntilTheViewerSeeks)
{
    VodResumeSession s;
    s.loadStored(600000, 100 * kMin);
    ASSERT_EQ(s.beginOpen(true, 0), 600000);
    EXPECT_TRUE(s.resumeIssued());

    EXPECT_FALSE(s.onProgress(tick(5999, 2000, 100 * kMin)).seekTo) << "the first check comes 6 s after the open";
    EXPECT_EQ(s.onProgress(tick(6000, 2000, 100 * kMin)).seekTo, 600000);
    // Re-checks 5 s, 7 s and 9 s after each re-issue.
    qint64 at = 6000;
    for (qint64 gap : {5000, 7000}) {
        EXPECT_FALSE(s.onProgress(tick(at + gap - 1, 2000, 100 * kMin)).seekTo);
        EXPECT_EQ(s.onProgress(tick(at + gap, 2000, 100 * kMin)).seekTo, 600000) << gap;
        at += gap;
    }
    EXPECT_EQ(s.confirmRetries(), 3);
    EXPECT_FALSE(s.onProgress(tick(at + 8999, 2000, 100 * kMin)).seekTo);
    const auto last = s.onProgress(tick(at + 9000, 2000, 100 * kMin));
    EXPECT_FALSE(last.seekTo);
    EXPECT_TRUE(s.resumeAbandoned());
    EXPECT_TRUE(s.resumeSettled());

    // Abandoned: nothing is written, not even by a flush.
    EXPECT_EQ(s.onProgress(tick(at + 30000, 40000, 100 * kMin)).verdict, PersistVerdict::skip);
    EXPECT_EQ(s.flush(100 * kMin, at + 31000, 41000), PersistVerdict::skip);
    s.onUserSeek(true);
    EXPECT_EQ(s.onProgress(tick(at + 40000, 120000, 100 * kMin)).verdict, PersistVerdict::save);
}

TEST(VodResumeSession, LandingWithinToleranceAnnouncesOnceAfterThePicture)
{
    VodResumeSession s;
    s.loadStored(40000, 100 * kMin);
    EXPECT_FALSE(s.beginOpen(false, 0)) << "no start position: the resume is a seek once ready";
    EXPECT_EQ(s.onProgress(tick(1000, 0, 100 * kMin)).seekTo, 40000);
    // Landed at 20 s (tolerance is half of 40 s) but no picture yet: waits.
    EXPECT_FALSE(s.onProgress(tick(2000, 20000, 100 * kMin, false)).resumedFrom);
    EXPECT_FALSE(s.resumeSettled());
    EXPECT_EQ(s.onProgress(tick(3000, 20000, 100 * kMin)).resumedFrom, 40000);
    EXPECT_FALSE(s.onProgress(tick(4000, 21000, 100 * kMin)).resumedFrom);

    VodResumeSession early;
    early.loadStored(40000, 100 * kMin);
    early.beginOpen(false, 0);
    early.onProgress(tick(0, 0, 100 * kMin));
    EXPECT_FALSE(early.onProgress(tick(1000, 19999, 100 * kMin)).resumedFrom);
    EXPECT_FALSE(early.resumeSettled());
}

TEST(VodResumeSession, SavesAtMostEveryFiveSecondsFromFiveSecondsOnAndFlushSavesAtOnce)
{
    VodResumeSession s;
    s.loadStored(std::nullopt, std::nullopt);
    s.beginOpen(true, 0);
    const qint64 dur = 100 * kMin;
    EXPECT_EQ(s.onProgress(tick(1000, 4999, dur)).verdict, PersistVerdict::skip) << "under 5 s";
    EXPECT_EQ(s.onProgress(tick(2000, 5000, dur)).verdict, PersistVerdict::save);
    EXPECT_EQ(s.onProgress(tick(6999, 9999, dur)).verdict, PersistVerdict::skip);
    EXPECT_EQ(s.onProgress(tick(7000, 10000, dur)).verdict, PersistVerdict::save);
    EXPECT_EQ(s.flush(dur, 7500, 10500), PersistVerdict::save);
    // A pending reopen writes nothing.
    s.rearm(10500);
    EXPECT_EQ(s.flush(dur, 20000, 10500), PersistVerdict::skip);
    EXPECT_EQ(s.onProgress(tick(20000, 10500, dur)).verdict, PersistVerdict::skip);
    EXPECT_EQ(s.resumeTarget(), 10500);
}

TEST(VodResumeSession, FinishedZoneNeedsTheHoldOrAnOldEnoughOpenAndFinishesOnce)
{
    const qint64 dur = 101 * kMin;
    const qint64 nearEnd = dur - 10000;
    {
        VodResumeSession s;
        s.loadStored(std::nullopt, std::nullopt);
        s.beginOpen(true, 0);
        EXPECT_EQ(s.onProgress(tick(100000, nearEnd, dur)).verdict, PersistVerdict::skip);
        EXPECT_EQ(s.onProgress(tick(102999, nearEnd + 2999, dur)).verdict, PersistVerdict::skip);
        EXPECT_EQ(s.onProgress(tick(103000, nearEnd + 3000, dur)).verdict, PersistVerdict::finish);
        EXPECT_TRUE(s.finished());
        EXPECT_EQ(s.onProgress(tick(104000, nearEnd + 4000, dur)).verdict, PersistVerdict::skip);
        EXPECT_EQ(s.flush(dur, 105000, nearEnd + 5000), PersistVerdict::skip);
    }
    for (const auto& [age, verdict] : {std::pair{14999, PersistVerdict::skip}, std::pair{15000, PersistVerdict::finish}}) {
        VodResumeSession s;
        s.loadStored(std::nullopt, std::nullopt);
        s.beginOpen(true, 1000);
        s.onProgress(tick(2000, 30 * kMin, dur));
        EXPECT_EQ(s.flush(dur, 1000 + age, nearEnd), verdict) << age;
    }
}

TEST(VodResumeSession, SeekingBackAfterFinishUnfinishesAndTheNextPictureIsAFirstPlay)
{
    const qint64 dur = 100 * kMin;
    VodResumeSession s;
    s.loadStored(std::nullopt, std::nullopt);
    s.beginOpen(true, 0);
    EXPECT_TRUE(s.onProgress(tick(1000, 1000, dur)).firstPlay);
    EXPECT_FALSE(s.onProgress(tick(2000, 2000, dur)).firstPlay);
    s.onProgress(tick(100000, dur - 5000, dur));
    ASSERT_EQ(s.onProgress(tick(103000, dur - 2000, dur)).verdict, PersistVerdict::finish);
    EXPECT_TRUE(s.replayFromStart());

    // Buffering at 10 min does not un-finish; playing there does.
    VodProgressInput buffering = tick(110000, 10 * kMin, dur);
    buffering.buffering = true;
    s.onProgress(buffering);
    EXPECT_TRUE(s.finished());
    const auto back = s.onProgress(tick(111000, 10 * kMin, dur));
    EXPECT_FALSE(s.finished());
    EXPECT_TRUE(back.firstPlay);
    EXPECT_EQ(back.verdict, PersistVerdict::save);

    VodResumeSession fresh;
    EXPECT_FALSE(fresh.replayFromStart()) << "only a finished title replays from the start";
}

TEST(VodResumeSession, EndOfStreamCountsAsFinished)
{
    struct Case {
        qint64 duration;
        qint64 position;
        bool finished;
    } cases[] = {
        {180 * kMin, 180 * kMin * 97 / 100, true},
        {180 * kMin, 180 * kMin - 325000, false},
        {30 * kMin, 29 * kMin, true},
        {30 * kMin, 29 * kMin - 1, false},
        {0, 60000, true},
        {0, 59999, false},
    };
    for (const auto& c : cases) {
        VodResumeSession s;
        s.loadStored(std::nullopt, std::nullopt);
        s.beginOpen(true, 0);
        EXPECT_EQ(s.onCompleted(c.duration, c.position), c.finished) << c.duration << " " << c.position;
        EXPECT_FALSE(s.onCompleted(c.duration, c.position)) << "once";
    }
    // An unsettled resume: only titles over a minute qualify.
    VodResumeSession s;
    s.loadStored(50000, std::nullopt);
    s.beginOpen(true, 0);
    EXPECT_FALSE(s.onCompleted(59000, 59000));
}

TEST(VodResumeSession, SkipAndRearmKeepTheTargetOfAnUnsettledResume)
{
    VodResumeSession s;
    s.loadStored(120000, 100 * kMin);
    s.skipResume();
    EXPECT_TRUE(s.resumeAbandoned());
    // Skipped and never sought: a reopen keeps aiming at the stored spot.
    s.rearm(3000);
    EXPECT_EQ(s.resumeTarget(), 120000);
    EXPECT_FALSE(s.resumeIssued());
    EXPECT_EQ(s.beginOpen(true, 0), 120000);

    // Settled by a landing: a rearm takes the current position.
    VodResumeSession t;
    t.loadStored(120000, 100 * kMin);
    t.beginOpen(true, 0);
    t.onProgress(tick(6000, 121000, 100 * kMin));
    ASSERT_TRUE(t.resumeSettled());
    t.rearm(500000);
    EXPECT_EQ(t.resumeTarget(), 500000);
    EXPECT_EQ(t.beginOpen(true, 10000), 500000);
    // No announcement for a target that is not the stored position.
    t.onProgress(tick(16000, 500000, 100 * kMin));
    EXPECT_TRUE(t.resumeSettled());
}

/*
 * Drives the timer service with a manual clock, so that the times are exact and no test sleeps. A
 * timer is identified by its kind and id together; advancing the clock makes it due, and RunDue
 * then calls its callback on the main thread. The fixture's recorder turns each call into a text
 * such as "1:7@100", so one comparison checks which timers fired, in what order and when.
 */
#include "platform/threads/TimerService.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace platform {
namespace {

class TimerService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(IsMainThread()); }
    // Advances the clock by nMs in steps of nStep, running the due timers after each step.
    void Run(uint64_t nMs, uint64_t nStep = 10) {
        // The clock moves in whole steps, so a span that is no multiple of nStep overshoots:
        // Run(25) advances 30 ms.
        for (uint64_t n = 0; n < nMs; n += nStep) {
            m_clock.Advance(nStep);
            m_timers.RunDue();
        }
    }
    CTimerService::Callback Record() {
        return [this](uint32_t nKind, int64_t nId) {
            // The clock starts at 1000, which is subtracted here: a call at tick 1100 is recorded
            // as "@100".
            m_fired.push_back(std::to_string(nKind) + ":" + std::to_string(nId) + "@" +
                              std::to_string(m_clock.Ticks() - 1000));
        };
    }

    // Members are destroyed in reverse order, so the clock outlives both the scope that installs
    // it and the timers.
    CManualClock m_clock{1000};
    CScopedClock m_scoped{m_clock};
    CTimerService m_timers;
    std::vector<std::string> m_fired;
};

TEST_F(TimerService, SettingAgainReplacesTheIntervalAndKillingEndsTheTimer) {
    ASSERT_TRUE(m_timers.SetTimer(1, 7, 500, Record()));
    ASSERT_TRUE(m_timers.SetTimer(1, 7, 100, Record()));
    EXPECT_EQ(m_timers.Count(), 1u);
    Run(300);
    EXPECT_EQ(m_fired, (std::vector<std::string>{"1:7@100", "1:7@200", "1:7@300"}));
    EXPECT_TRUE(m_timers.KillTimer(1, 7));
    EXPECT_FALSE(m_timers.KillTimer(1, 7));
    Run(300);
    EXPECT_EQ(m_fired.size(), 3u);
    EXPECT_FALSE(m_timers.SetTimer(1, 8, 0, Record()));
}

TEST_F(TimerService, KindsAndIdsAreSeparateTimers) {
    m_timers.SetTimer(1, -5, 100, Record());
    m_timers.SetTimer(2, -5, 100, Record());
    m_timers.SetTimer(1, 5, 200, Record());
    Run(200, 100);
    // Timers due together fire by kind, then by signed id: at 200, 1:5 comes before 2:-5 although
    // it was set later.
    EXPECT_EQ(m_fired, (std::vector<std::string>{"1:-5@100", "2:-5@100", "1:-5@200", "1:5@200",
                                                 "2:-5@200"}));
    EXPECT_EQ(m_timers.KillAll(1), 2u);
    EXPECT_TRUE(m_timers.HasTimer(2, -5));
    EXPECT_FALSE(m_timers.HasTimer(1, 5));
}

// A busy thread does not get a queue of ticks afterwards: the late timer fires once.
TEST_F(TimerService, MissedTicksCollapseIntoOne) {
    m_timers.SetTimer(1, 1, 100, Record());
    m_clock.Advance(450);
    EXPECT_EQ(m_timers.RunDue(), 1u);
    EXPECT_EQ(m_timers.RunDue(), 0u);
    // NextDue gives the time left, not a tick. The interval restarts at the late call at 450, so
    // the next one is at 550 and not at 500.
    EXPECT_EQ(m_timers.NextDue(), std::optional<uint64_t>(100));
    Run(100);
    EXPECT_EQ(m_fired, (std::vector<std::string>{"1:1@450", "1:1@550"}));
}

TEST_F(TimerService, CallbacksMayKillTheirOwnAndOtherTimers) {
    int nOwn = 0, nOther = 0;
    m_timers.SetTimer(1, 1, 100, [&](uint32_t, int64_t) {
        ++nOwn;
        m_timers.KillTimer(1, 1);
        // Timer 1:2 is due in this same round but comes after 1:1, so killing it here must still
        // stop its call.
        m_timers.KillTimer(1, 2);
    });
    m_timers.SetTimer(1, 2, 100, [&](uint32_t, int64_t) { ++nOther; });
    Run(300);
    EXPECT_EQ(nOwn, 1);
    EXPECT_EQ(nOther, 0);
    EXPECT_EQ(m_timers.Count(), 0u);
    EXPECT_FALSE(m_timers.NextDue());
}

// A timer set anew by a callback of the round waits a full interval.
TEST_F(TimerService, ATimerSetDuringARoundWaitsForItsInterval) {
    int nSecond = 0;
    m_timers.SetTimer(1, 1, 100, [&](uint32_t, int64_t) {
        m_timers.SetTimer(1, 2, 100, [&](uint32_t, int64_t) { ++nSecond; });
        m_timers.KillTimer(1, 1);
    });
    // Adds 100 where its replacement adds 1, so the final 1 proves that only the new callback ran,
    // and once.
    m_timers.SetTimer(1, 2, 100, [&](uint32_t, int64_t) { nSecond += 100; });
    m_clock.Advance(100);
    m_timers.RunDue();
    EXPECT_EQ(nSecond, 0);
    m_clock.Advance(100);
    m_timers.RunDue();
    EXPECT_EQ(nSecond, 1);
}

TEST_F(TimerService, OtherThreadsAreRefused) {
    bool bSet = true, bKill = true;
    size_t nRan = 1;
    m_timers.SetTimer(1, 1, 10, Record());
    // Timer 1:1 is due now, so the worker's RunDue returns 0 because of the thread and not for
    // want of work.
    m_clock.Advance(10);
    std::thread worker([&] {
        bSet = m_timers.SetTimer(1, 2, 10, Record());
        bKill = m_timers.KillTimer(1, 1);
        nRan = m_timers.RunDue();
    });
    worker.join();
    EXPECT_FALSE(bSet);
    EXPECT_FALSE(bKill);
    EXPECT_EQ(nRan, 0u);
    EXPECT_TRUE(m_timers.HasTimer(1, 1));
}

TEST_F(TimerService, PostDueHandsTheRoundToTheMainQueue) {
    m_timers.SetTimer(1, 1, 100, Record());
    EXPECT_FALSE(m_timers.PostDue());
    m_clock.Advance(100);
    ASSERT_TRUE(m_timers.PostDue());
    // PostDue only queues the round; the callback waits until the main queue runs.
    EXPECT_TRUE(m_fired.empty());
    MainQueue().RunPending();
    EXPECT_EQ(m_fired, (std::vector<std::string>{"1:1@100"}));
}

}  // namespace
}  // namespace platform

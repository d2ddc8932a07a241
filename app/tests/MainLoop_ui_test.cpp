// The event loop drives the queue and the timers from a real wx loop.
#include "app/MainLoop_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"

namespace {

using namespace std::chrono_literals;

// Each test runs with its own thread registered as the main thread. The id found before is put
// back afterwards, so later tests in the process see the one they had.
class MainLoopUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nPreviousMain = platform::MainThreadId();
        platform::SetMainThreadId(platform::CurrentThreadId());
    }
    void TearDown() override { platform::SetMainThreadId(m_nPreviousMain); }

    // Runs a wx loop until stop says so or 5 s pass.
    template <class Stop>
    void RunLoopUntil(Stop stop) {
        wxGUIEventLoop loop;
        wxTimer guard;
        // The stop condition is polled from inside the loop, so Exit meets a running loop. The
        // deadline turns a condition that never comes true into failed expectations instead of a
        // hang.
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (stop() || std::chrono::steady_clock::now() > m_deadline) loop.Exit();
        });
        m_deadline = std::chrono::steady_clock::now() + 5s;
        guard.Start(5);
        loop.Run();
        guard.Stop();
    }

    uint32_t m_nPreviousMain = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

TEST_F(MainLoopUiTest, APostedTaskAndAMainTimerRunFromTheLoop) {
    platform::CTaskQueue queue(platform::CTaskQueue::ERunner::eMainThread);
    platform::CTimerService timers;
    CMainLoop mainLoop(queue, timers);
    std::atomic<int> nTask{0};
    int nTicks = 0;
    uint64_t nFirstTick = 0;
    uint64_t nSet = platform::TickCount64();
    ASSERT_TRUE(timers.SetTimer(1, 7, 40, [&](uint32_t, int64_t) {
        if (++nTicks == 1) nFirstTick = platform::TickCount64();
    }));
    // The worker is joined before the loop starts, so the task is already queued by then. The
    // value tells the cases apart: 0 not run, 1 run on another thread, 2 run on the main thread.
    std::thread worker([&] { queue.Post([&] { nTask = int(platform::IsMainThread()) + 1; }); });
    worker.join();
    RunLoopUntil([&] { return nTask != 0 && nTicks >= 2; });
    EXPECT_EQ(nTask, 2) << "the task ran on the main thread";
    EXPECT_GE(nTicks, 2);
    // nSet is read before SetTimer, so the difference covers the whole wait; 39 leaves one
    // millisecond below the 40 asked for.
    EXPECT_GE(nFirstTick - nSet, 39u);
}

TEST_F(MainLoopUiTest, ClosingTheLoopAnswersAWaitingSender) {
    platform::CTaskQueue queue(platform::CTaskQueue::ERunner::eMainThread);
    platform::CTimerService timers;
    auto pLoop = std::make_unique<CMainLoop>(queue, timers);
    std::atomic<int> nOutcome{0};
    std::atomic<bool> bStarted{false};
    std::thread sender([&] {
        bStarted = true;
        try {
            queue.Send([] { return 1; });
            nOutcome = 1;
        } catch (const platform::CQueueClosed&) {
            nOutcome = 2;
        }
    });
    // The loop does not run: the send waits until the shut-down closes the queue.
    while (!bStarted || queue.PendingCount() == 0) std::this_thread::yield();
    // The pending count, not bStarted, shows that the send is queued. Closing makes it throw
    // CQueueClosed, giving 2; an answer would give 1.
    pLoop->Close();
    sender.join();
    EXPECT_EQ(nOutcome, 2);
    // A send answered from the loop, on a new queue.
    platform::CTaskQueue second(platform::CTaskQueue::ERunner::eMainThread);
    CMainLoop secondLoop(second, timers);
    std::atomic<int> nAnswer{0};
    // Send blocks until the loop runs its task, so the join has to come after RunLoopUntil.
    std::thread asker([&] { nAnswer = second.Send([] { return 42; }); });
    RunLoopUntil([&] { return nAnswer != 0; });
    asker.join();
    EXPECT_EQ(nAnswer, 42);
}

}  // namespace

/*
 * Exercises a task queue whose posted work runs in rounds on one thread, which is the test thread
 * here. Post appends a task and returns, RunPending runs what is waiting, and Send waits for its
 * task's result or exception, running the task at once when called on the queue's own thread.
 * Several tests call RunPending on the empty queue first, because that binds the queue to the test
 * thread before a worker sends. From then on the test either keeps running rounds until the worker
 * is answered, or closes the queue to release it.
 */
#include "platform/threads/TaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/Thread.h"

namespace platform {
namespace {

// Runs the queue on the test thread until pred holds; the worker under test is blocked in Send,
// so the test only needs to answer it.
template <class Pred>
void RunUntil(CTaskQueue& queue, Pred pred) {
    // Each pass runs a whole round, so pred is checked only between rounds. There is no time
    // limit: a Send that is never answered keeps the test here.
    while (!pred()) {
        queue.RunPending();
        std::this_thread::yield();
    }
}

TEST(TaskQueue, PostedTasksRunInOrderAndLaterPostsWaitForTheNextRound) {
    CTaskQueue queue;
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i)
        queue.Post([&ran, i] { ran.push_back(i); });
    queue.Post([&] {
        // Posted while the round runs: must not run in this round.
        queue.Post([&] { ran.push_back(5); });
        ran.push_back(4);
    });
    // The count covers the three numbered tasks and the one that posts; the nested task is left as
    // the single pending one.
    EXPECT_EQ(queue.RunPending(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue.PendingCount(), 1u);
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(queue.RunPending(), 0u);
}

TEST(TaskQueue, ThrowingTaskLosesNothingPostedAfterIt) {
    CTaskQueue queue;
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([] { throw std::runtime_error("boom"); });
    queue.Post([&] { ran.push_back(3); });
    queue.Post([&] { ran.push_back(4); });
    // The exception leaves RunPending in the middle of the round. The throwing task is used up,
    // while tasks 3 and 4 stay queued ahead of the later 5, which gives the 3 of the next round.
    EXPECT_THROW(queue.RunPending(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    queue.Post([&] { ran.push_back(5); });
    EXPECT_EQ(queue.RunPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4, 5}));
}

TEST(TaskQueue, MessageNumberIsVisibleWhileItsTaskRuns) {
    CTaskQueue queue;
    std::vector<uint32_t> seen;
    queue.Post([&] { seen.push_back(CurrentMessage()); }, 0x401);
    queue.Post(
        [&] {
            seen.push_back(CurrentMessage());
            // A Send on the running thread runs at once under its own number, then restores ours.
            seen.push_back(queue.Send([] { return CurrentMessage(); }, 0x500));
            seen.push_back(CurrentMessage());
        },
        0x402);
    // Posted without a number, so it reads 0 and not the 0x402 of the task before it.
    queue.Post([&] { seen.push_back(CurrentMessage()); });
    queue.RunPending();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x401, 0x402, 0x500, 0x402, 0}));
    EXPECT_EQ(CurrentMessage(), 0u);
}

TEST(TaskQueue, SendFromWorkerReturnsTheResultComputedOnTheRunningThread) {
    CTaskQueue queue;
    queue.RunPending();  // the test thread is the queue's thread from now on
    uint32_t nTestThread = CurrentThreadId();
    std::atomic<int> nWakes{0};
    // Set after the first RunPending, so the hook counts just the wake caused by the worker's
    // Send.
    queue.SetWakeHook([&] { ++nWakes; });

    std::atomic<bool> bDone{false};
    std::string result;
    uint32_t nRanOn = 0;
    std::thread worker([&] {
        result = queue.Send(
            [&] {
                nRanOn = CurrentThreadId();
                return std::string("answer ") + std::to_string(CurrentMessage());
            },
            0x410);
        // Set after result is assigned; the join below then makes the plain variables readable
        // from the test thread.
        bDone = true;
    });
    RunUntil(queue, [&] { return bDone.load(); });
    worker.join();
    // 0x410 is 4 * 256 + 16 = 1040, so the text shows that the message number reached the task.
    EXPECT_EQ(result, "answer 1040");
    EXPECT_EQ(nRanOn, nTestThread);
    EXPECT_EQ(nWakes.load(), 1);
}

TEST(TaskQueue, SendPropagatesTheTasksException) {
    CTaskQueue queue;
    queue.RunPending();
    std::atomic<bool> bDone{false};
    std::string caught;
    std::thread worker([&] {
        try {
            queue.Send([]() -> int { throw std::invalid_argument("bad window"); });
        } catch (const std::invalid_argument& e) {
            caught = e.what();
        }
        // Outside the try block, so that RunUntil also ends when Send returns without throwing.
        bDone = true;
    });
    RunUntil(queue, [&] { return bDone.load(); });
    worker.join();
    EXPECT_EQ(caught, "bad window");
    // And on the running thread, where the task runs at once.
    EXPECT_THROW(queue.Send([] { throw std::invalid_argument("x"); }), std::invalid_argument);
}

TEST(TaskQueue, SendOnTheRunningThreadRunsAtOnce) {
    CTaskQueue queue;
    queue.RunPending();
    int nWakes = 0;
    queue.SetWakeHook([&] { ++nWakes; });
    queue.Post([] {});
    // Waiting here would deadlock; the send must not queue behind the posted task either.
    EXPECT_EQ(queue.Send([] { return 42; }), 42);
    EXPECT_EQ(queue.PendingCount(), 1u);
    // The one wake is from the Post; a Send that runs at once causes none.
    EXPECT_EQ(nWakes, 1);

    // The main queue belongs to the main thread even before anyone ran it.
    SetMainThreadId(CurrentThreadId());
    EXPECT_TRUE(MainQueue().RunsOnThisThread());
    EXPECT_EQ(MainQueue().Send([] { return 7; }), 7);
    bool bWorkerIsRunner = true;
    std::thread([&] { bWorkerIsRunner = MainQueue().RunsOnThisThread(); }).join();
    EXPECT_FALSE(bWorkerIsRunner);
}

TEST(TaskQueue, CloseWakesWaitingSendsAndRefusesLaterWork) {
    CTaskQueue queue;
    queue.RunPending();
    std::atomic<int> nQueued{0};
    // The count holds Close back until three wakes, one for each worker's Send, have come. No
    // round is run meanwhile, so the tasks cannot complete normally.
    queue.SetWakeHook([&] { ++nQueued; });
    constexpr int kWorkers = 3;
    std::atomic<int> nClosed{0};
    std::atomic<bool> bRan{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&] {
            try {
                queue.Send([&] { bRan = true; });
            } catch (const CQueueClosed&) {
                ++nClosed;
            }
        });
    }
    while (nQueued.load() < kWorkers)
        std::this_thread::yield();
    queue.Close();
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(nClosed.load(), kWorkers);
    EXPECT_FALSE(bRan.load());

    bool bPostedRan = false;
    EXPECT_FALSE(queue.Post([&] { bPostedRan = true; }));
    EXPECT_EQ(queue.RunPending(), 0u);
    EXPECT_FALSE(bPostedRan);
    // A closed queue refuses Send on both paths: from another thread, and on the running thread
    // where the task would otherwise run at once.
    std::thread([&] { EXPECT_THROW(queue.Send([] { return 1; }), CQueueClosed); }).join();
    EXPECT_THROW(queue.Send([] { return 1; }), CQueueClosed);
}

TEST(TaskQueue, CloseDuringARoundDropsTheRestOfIt) {
    CTaskQueue queue;
    queue.RunPending();
    std::atomic<bool> bQueued{false};
    queue.SetWakeHook([&] { bQueued = true; });
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([&] { queue.Close(); });
    // The two posts above have already fired the hook. Without this reset the loop below would end
    // before the worker had sent anything.
    bQueued = false;
    bool bClosed = false;
    std::thread worker([&] {
        try {
            queue.Send([&] { ran.push_back(3); });
        } catch (const CQueueClosed&) {
            bClosed = true;
        }
    });
    while (!bQueued.load())
        std::this_thread::yield();
    // The round counts task 1 and the closing task. The worker's task was waiting behind them and
    // is dropped, so its Send ends with CQueueClosed.
    EXPECT_EQ(queue.RunPending(), 2u);
    worker.join();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_TRUE(bClosed);
}

TEST(TaskQueue, ConcurrentPostersLoseNothing) {
    CTaskQueue queue;
    constexpr int kWorkers = 8;
    constexpr int kEach = 2000;
    // One list for each poster. The tasks append to them on the test thread alone, so the lists
    // need no lock.
    std::vector<std::vector<int>> seen(kWorkers);
    std::atomic<int> nFinished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
                queue.Post([&seen, w, i] { seen[w].push_back(i); });
            ++nFinished;
        });
    }
    size_t nRan = 0;
    while (nFinished.load() < kWorkers)
        nRan += queue.RunPending();
    for (auto& t : workers)
        t.join();
    // A poster can add its last tasks after the loop's final round began and still be counted as
    // finished, so one more round after the joins collects them. The total is 8 * 2000 = 16000.
    nRan += queue.RunPending();
    EXPECT_EQ(nRan, size_t(kWorkers) * kEach);
    // Each poster's tasks ran once each, in the order it posted them.
    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(w);
        ASSERT_EQ(seen[w].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(seen[w][i], i);
    }
}

}  // namespace
}  // namespace platform

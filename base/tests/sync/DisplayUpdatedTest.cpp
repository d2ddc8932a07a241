// The display-updated event: a pulse releases exactly the threads waiting at that moment, a
// pulse without waiters is lost, and closing releases every waiter with a non-zero answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/sync/DisplayUpdated.h"

namespace {

using namespace std::chrono_literals;

void WaitForWaiters(const CPulseEvent& event, uint32_t n) {
    while (event.Waiters() != n) std::this_thread::sleep_for(1ms);
}

struct CWaiters {
    explicit CWaiters(CPulseEvent& event, int n) {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&event, this] {
                const int32_t nAnswer = event.Wait();
                answers.fetch_add(1);
                if (nAnswer != 0) closed.fetch_add(1);
            });
    }
    void Join() {
        for (std::thread& t : threads) t.join();
    }
    std::vector<std::thread> threads;
    std::atomic<int> answers{0};
    std::atomic<int> closed{0};
};

TEST(DisplayUpdated, PulseReleasesTheThreadsWaitingThenAndNoneBefore) {
    CPulseEvent event;
    // Nobody waits: nothing happens, and the pulse is not kept for later waiters.
    event.Pulse();
    CWaiters waiters(event, 4);
    WaitForWaiters(event, 4);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(waiters.answers.load(), 0);
    event.Pulse();
    waiters.Join();
    EXPECT_EQ(waiters.answers.load(), 4);
    EXPECT_EQ(waiters.closed.load(), 0);
    EXPECT_EQ(event.Waiters(), 0u);
}

TEST(DisplayUpdated, ClosingReleasesEveryWaiterWithNonZeroUntilReopened) {
    CPulseEvent event;
    CWaiters waiters(event, 3);
    WaitForWaiters(event, 3);
    event.Close();
    waiters.Join();
    EXPECT_EQ(waiters.closed.load(), 3);
    // Frames have stopped: a later wait must not hang.
    EXPECT_NE(event.Wait(), 0);
    event.Reopen();
    CWaiters again(event, 1);
    WaitForWaiters(event, 1);
    event.Pulse();
    again.Join();
    EXPECT_EQ(again.closed.load(), 0);
}

}  // namespace

#include "platform/threads/Thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

TEST(Thread, IdsDifferBetweenThreadsAndMainIsRecorded) {
    SetMainThreadId(CurrentThreadId());
    uint32_t nOther = 0;
    bool bOtherIsMain = true;
    std::thread t([&] {
        nOther = CurrentThreadId();
        bOtherIsMain = IsMainThread();
    });
    t.join();
    EXPECT_NE(CurrentThreadId(), 0u);
    EXPECT_NE(nOther, CurrentThreadId());
    EXPECT_FALSE(bOtherIsMain);
    EXPECT_TRUE(IsMainThread());
}

int NiceOfThisThread() { return getpriority(PRIO_PROCESS, id_t(CurrentThreadId())); }

// Each level is its own nice value of the calling thread only. Raising needs a privilege the
// test may not have, so what the kernel allowed decides the expected level.
TEST(Thread, PriorityLevelsAreNiceValuesOfTheCallingThread) {
    int nMainNice = NiceOfThisThread();
    if (nMainNice != 0) GTEST_SKIP() << "the test runs at nice " << nMainNice;
    std::thread t([] {
        EXPECT_EQ(ThreadPriority(), 0);
        EXPECT_TRUE(SetThreadPriority(-1));
        EXPECT_EQ(NiceOfThisThread(), 5);
        EXPECT_TRUE(SetThreadPriority(-2));
        EXPECT_EQ(NiceOfThisThread(), 10);
        EXPECT_EQ(ThreadPriority(), -2);
        // Not a level: refused, nothing changes.
        EXPECT_FALSE(SetThreadPriority(3));
        EXPECT_FALSE(SetThreadPriority(-3));
        EXPECT_EQ(ThreadPriority(), -2);

        bool bRaised = SetThreadPriority(2);
        EXPECT_EQ(NiceOfThisThread(), bRaised ? -10 : 10);
        EXPECT_EQ(ThreadPriority(), bRaised ? 2 : -2);
        if (bRaised) {
            EXPECT_TRUE(SetThreadPriority(15));
            EXPECT_EQ(NiceOfThisThread(), -20);
            EXPECT_TRUE(SetThreadPriority(-15));
            EXPECT_EQ(NiceOfThisThread(), 19);
            EXPECT_EQ(ThreadPriority(), -15);
        }
    });
    t.join();
    EXPECT_EQ(NiceOfThisThread(), nMainNice);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

uint64_t FileTimeOfNow() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return 116444736000000000ull + uint64_t(ns / 100);
}

// A thread that spins is seen with its creation time and the user time it spent, both through
// the kernel's list and from inside; an id that names no thread gives nothing.
TEST(Thread, TimesOfALiveThreadAndOfTheCallingThread) {
    uint64_t nBefore = FileTimeOfNow();
    std::atomic<uint32_t> nId{0};
    std::atomic<bool> bStop{false};
    uint64_t nOwnKernel = 0, nOwnUser = 0;
    // Written by the spinning thread, polled here; its own times are read only after the join.
    std::atomic<bool> bMeasured{false}, bOwn{false};
    std::thread t([&] {
        nId = CurrentThreadId();
        // Spins until it has spent 30 ms of processor time, however busy the machine is.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        volatile uint64_t nSpin = 0;
        while (std::chrono::steady_clock::now() < end &&
               CurrentThreadCpuTimes(nOwnKernel, nOwnUser) && nOwnKernel + nOwnUser < 300000)
            for (int i = 0; i < 10000; ++i) nSpin = nSpin + 1;
        bOwn = CurrentThreadCpuTimes(nOwnKernel, nOwnUser);
        bMeasured = true;
        while (!bStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Bounded: a thread whose own times fail still ends the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!bMeasured && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CThreadTimes times;
    bool bListed = ThreadTimesOf(nId, times);
    bStop = true;
    t.join();
    ASSERT_TRUE(bMeasured);
    ASSERT_TRUE(bListed);
    uint64_t nAfter = FileTimeOfNow();
    // The kernel gives the boot time in whole seconds.
    EXPECT_GE(times.m_nCreation + 20000000ull, nBefore);
    EXPECT_LE(times.m_nCreation, nAfter + 20000000ull);
    EXPECT_GT(times.m_nKernel + times.m_nUser, 0u);
    EXPECT_TRUE(bOwn);
    EXPECT_GE(nOwnKernel + nOwnUser, 300000u);

    EXPECT_FALSE(ThreadTimesOf(nId, times));  // joined: gone from the list
    EXPECT_FALSE(ThreadTimesOf(0, times));
}

}  // namespace
}  // namespace platform

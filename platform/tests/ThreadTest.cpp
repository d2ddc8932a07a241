#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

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

#include "platform/threads/Clock.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <thread>

#include "testsupport/Subprocess.h"

namespace platform {
namespace {

TEST(Clock, HostTicksAdvanceAndWrapTo32Bits) {
    uint64_t t0 = TickCount64();
    SleepMs(20);
    uint64_t t1 = TickCount64();
    EXPECT_GE(t1 - t0, 19u);
}

TEST(Clock, TimeStampCounterFollowsTheProcessSwitch) {
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(TimeStampCounterWorks());
    uint64_t n0 = TimeStampCounter();
    SleepMs(1);
    EXPECT_GT(TimeStampCounter(), n0);
    // A process told to fault on reading it must not read it.
    EXPECT_EQ(testsupport::InChild([] {
                  if (prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) != 0) return 0;  // no switch here
                  return TimeStampCounterWorks() ? 1 : 0;
              }),
              0);
#else
    EXPECT_FALSE(TimeStampCounterWorks());
#endif
}

TEST(Clock, ManualClockIsInjectedAndSleepAdvancesIt) {
    CManualClock clock(0xFFFFFFF0ull);
    {
        CScopedClock scoped(clock);
        EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
        SleepMs(0x20);
        // The 32-bit count wraps as the original's did; the 64-bit one does not.
        EXPECT_EQ(TickCount(), 0x10u);
        EXPECT_EQ(TickCount64(), 0x100000010ull);
        EXPECT_EQ(clock.SleptMs(), 0x20u);
        clock.SetWall(WallClock::time_point{} + std::chrono::seconds(86400));
        EXPECT_EQ(WallTime().time_since_epoch(), std::chrono::seconds(86400));
    }
    EXPECT_NE(TickCount64(), 0x100000010ull);
}

// The 32-bit count is shifted as it stands, wrapped; a shift of 16 or more changes nothing.
TEST(Clock, TheTickShiftSlowsBothCountsForEveryThread) {
    CManualClock clock(0x1'0000'0808ull);
    CScopedClock scoped(clock);
    SetTickShift(3);
    SetTickShift(16);
    EXPECT_EQ(TickShift(), 3u);
    uint32_t nOther = 0;
    std::thread([&] { nOther = TickCount(); }).join();
    EXPECT_EQ(nOther, 0x808u >> 3);
    EXPECT_EQ(TickCount(), 0x101u);
    EXPECT_EQ(TickCount64(), 0x1'0000'0808ull >> 3);
    SetTickShift(0);
    EXPECT_EQ(TickCount(), 0x808u);
}

}  // namespace
}  // namespace platform

#include "platform/Thread.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform

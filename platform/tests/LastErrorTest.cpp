/*
 * Checks that each thread has its own last error, starting at 0.
 */
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform {
namespace {

TEST(LastError, IsPerThread) {
    SetLastError(5);
    // 99 shows that the thread really stored 0.
    uint32_t nSeen = 99;
    std::thread other([&] {
        nSeen = GetLastError();
        SetLastError(7);
    });
    other.join();
    EXPECT_EQ(nSeen, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
}  // namespace platform

#include "platform/process/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

TEST(VirtualRange, CommitsInStepsAndReadsZeroAfterDecommit) {
    CVirtualRange range(1 << 20);
    ASSERT_TRUE(range.Reserved());
    EXPECT_EQ(range.Size(), size_t(1) << 20);
    ASSERT_TRUE(range.Commit(8192));
    auto* p = static_cast<unsigned char*>(range.Base());
    EXPECT_EQ(p[0], 0);
    std::memset(p, 0xAB, 8192);
    ASSERT_TRUE(range.Commit(65536));
    EXPECT_EQ(p[8191], 0xAB) << "a larger commit keeps what was written";
    EXPECT_EQ(p[65535], 0);
    ASSERT_TRUE(range.Decommit());
    ASSERT_TRUE(range.Commit(8192));
    EXPECT_EQ(p[0], 0) << "decommitted pages come back as zero";
    EXPECT_FALSE(range.Commit((1 << 20) + 1)) << "beyond the reservation";
}

#if defined(__SANITIZE_ADDRESS__)
// An owner that only a range holds (the texture manager keeps its pictures so) is no leak to
// the leak checker.
TEST(VirtualRange, WhatARangeHoldsIsNoLeak) {
    CVirtualRange range(1 << 16);
    ASSERT_TRUE(range.Commit(4096));
    // Made on a thread of its own, so that no register or stack slot of this one still holds it.
    std::thread([&] {
        std::string* pOwned = std::make_unique<std::string>(2100, 'x').release();
        std::memcpy(range.Base(), &pOwned, sizeof pOwned);
    }).join();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    std::string* pOwned = nullptr;
    std::memcpy(&pOwned, range.Base(), sizeof pOwned);
    std::unique_ptr<std::string> owner(pOwned);
}
#endif

TEST(VirtualRange, GuardBelowMemoryUsedFromTheTop) {
    CVirtualRange range(1 << 20);
    ASSERT_TRUE(range.Commit(1 << 20));
    ASSERT_TRUE(range.Guard(65536));
    auto* p = static_cast<volatile unsigned char*>(range.Base());
    p[65536] = 1;  // the first byte above the guard is usable
    EXPECT_EQ(p[65536], 1);
    EXPECT_DEATH(p[65535] = 1, "") << "the guard faults";
    EXPECT_FALSE(range.Guard((1 << 20) + 1));
}

// Large pages are a hint over committed and uncommitted parts alike: what is written stays,
// what is committed later reads zero, and decommitted memory still comes back as zero.
TEST(VirtualRange, LargePagesChangeNothingThatCanBeSeen) {
    constexpr size_t kSize = size_t(16) << 20;
    CVirtualRange range(kSize);
    ASSERT_TRUE(range.Reserved());
    ASSERT_TRUE(range.Commit(65536));
    auto* p = static_cast<unsigned char*>(range.Base());
    std::memset(p, 0x5A, 65536);
    ASSERT_TRUE(range.AdviseLargePages(0));
    EXPECT_TRUE(range.AdviseLargePages(kSize)) << "nothing past the end to advise";
    ASSERT_TRUE(range.Commit(kSize));
    EXPECT_EQ(p[65535], 0x5A);
    EXPECT_EQ(p[kSize / 2], 0);
    std::memset(p, 0xC3, kSize);
    EXPECT_EQ(p[kSize - 1], 0xC3);
    ASSERT_TRUE(range.Decommit(4096));
    ASSERT_TRUE(range.Commit(kSize));
    EXPECT_EQ(p[4095], 0xC3);
    EXPECT_EQ(p[4096], 0);
    EXPECT_EQ(p[kSize - 1], 0);
    CVirtualRange none;
    EXPECT_FALSE(none.AdviseLargePages(0));
}

TEST(VirtualRange, OwnershipMoves) {
    CVirtualRange first(4096);
    void* pBase = first.Base();
    CVirtualRange second = std::move(first);
    EXPECT_FALSE(first.Reserved());
    EXPECT_EQ(second.Base(), pBase);
    EXPECT_FALSE(first.Commit(16));
    second.Release();
    EXPECT_FALSE(second.Reserved());
    CVirtualRange none;
    EXPECT_FALSE(none.Reserved());
}

}  // namespace
}  // namespace platform

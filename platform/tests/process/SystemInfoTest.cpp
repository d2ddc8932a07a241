/*
 * Checks the decoding of a processor signature against fixed values, and the machine and disk
 * queries by relations that must hold on whatever computer runs the tests, since their results
 * differ from one to the next.
 */
#include "platform/process/SystemInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <initializer_list>

#include "testsupport/TempFolder.h"

namespace {

TEST(SystemInfo, LevelAndRevisionFromTheProcessorSignature) {
    struct Case {
        uint32_t nSignature, nLevel, nRevision;
    };
    // The revision is the model in the high byte and the stepping in the low one. For 0x00870F10
    // the family field is 15, so the extended family 8 is added to give 23, and the extended model
    // 7 goes before model 1: 0x71 with stepping 0 is 0x7100.
    for (auto [nSignature, nLevel, nRevision] : std::initializer_list<Case>{
             {0x00000543, 5, 0x0403},   // family 5: no extended model
             {0x000506E3, 6, 0x5E03},   // family 6: extended model counts
             {0x00000F29, 15, 0x0209},  // family 15 without extension
             {0x00870F10, 23, 0x7100},  // extended family and model
             {0x00A20F12, 25, 0x2102},
         }) {
        SCOPED_TRACE(nSignature);
        platform::CProcessorLevel level = platform::ProcessorLevelOf(nSignature);
        EXPECT_EQ(level.m_nLevel, nLevel);
        EXPECT_EQ(level.m_nRevision, nRevision);
    }
}

TEST(SystemInfo, TheMachinesFactsAreConsistent) {
    platform::CSystemInfo info = platform::ReadSystemInfo();
    EXPECT_TRUE(std::has_single_bit(info.m_nPageSize));
    EXPECT_GE(info.m_nPageSize, 4096u);
    EXPECT_EQ(info.m_nAllocationGranularity, 65536u);
    EXPECT_GT(info.m_nMinAppAddress, 0u);
    EXPECT_LT(info.m_nMinAppAddress, info.m_nMaxAppAddress);
    EXPECT_GE(info.m_nProcessors, 1u);
    EXPECT_NE(info.m_nActiveProcessorMask, 0u);
    EXPECT_LE(uint32_t(std::popcount(info.m_nActiveProcessorMask)), info.m_nProcessors);
#if defined(__x86_64__)
    EXPECT_EQ(info.m_nArchitecture, platform::kProcessorArchitectureIntel);
    EXPECT_EQ(info.m_nProcessorType, 586u);
    EXPECT_GE(info.m_nProcessorLevel, 6u);
#endif
}

TEST(SystemInfo, DiskSpaceOfAFoldersVolume) {
    testsupport::CTempFolder folder("disk");
    uint64_t nFreeToCaller = 0, nTotal = 0, nFree = 0;
    ASSERT_EQ(platform::QueryDiskFreeSpace(folder.Path(), &nFreeToCaller, &nTotal, &nFree), 1);
    std::filesystem::space_info space = std::filesystem::space(folder.Path());
    EXPECT_EQ(nTotal, space.capacity);
    EXPECT_GT(nTotal, 0u);
    // Free space may include blocks kept back from ordinary users, so the caller's share can be
    // the smaller one.
    EXPECT_LE(nFreeToCaller, nFree);
    EXPECT_LE(nFree, nTotal);
    // A failed query returns 0 and must leave the caller's variable alone, which the odd starting
    // value shows.
    uint64_t nUntouched = 7;
    EXPECT_EQ(
        platform::QueryDiskFreeSpace(folder.Path() / "missing", &nUntouched, nullptr, nullptr), 0);
    EXPECT_EQ(nUntouched, 7u);
}

}  // namespace

// The memory figures from the kernel's texts, and the live figures of this machine.
#include "platform/process/MemoryStatus.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using platform::CMemoryStatus;

// The kernel's "kB" means 1024 bytes, and the parsed figures are in bytes.
constexpr uint64_t kKb = 1024;

TEST(MemoryStatus, FiguresOfMemInfoTexts) {
    struct Case {
        const char* pszText;
        bool bParsed;
        uint32_t nLoad;
        uint64_t nTotal, nAvail, nSwap, nSwapFree;
    };
    // The load is the share of memory that is not available: 1000 kB with 250 available gives 750
    // / 1000, or 75 percent. In the third row 1 free and 1 cached of 8 kB give 75 too; taking
    // SwapCached for Cached would make all 8 available and the load 0. A total of 0 gives load 0
    // and no division. The refused rows lack a usable MemTotal: absent, not a number, in another
    // unit, or too large for 64 bits.
    for (const Case& c : std::initializer_list<Case>{
             {"MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\n"
              "Buffers:          10 kB\nCached:           20 kB\nSwapCached:        0 kB\n"
              "SwapTotal:       400 kB\nSwapFree:        300 kB\n",
              true, 75, 1000 * kKb, 250 * kKb, 400 * kKb, 300 * kKb},
             // Older kernels: free, buffers and cache count as available.
             {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 50 kB\n", true, 80,
              1000 * kKb, 200 * kKb, 0, 0},
             // "SwapCached" and "Cached" are not mistaken for one another.
             {"SwapCached: 7 kB\nMemTotal: 8 kB\nCached: 1 kB\nMemFree: 1 kB\n", true, 75,
              8 * kKb, 2 * kKb, 0, 0},
             // More available than there is counts as all of it.
             {"MemTotal: 10 kB\nMemAvailable: 20 kB\nSwapTotal: 1 kB\nSwapFree: 5 kB\n", true, 0,
              10 * kKb, 10 * kKb, 1 * kKb, 1 * kKb},
             {"MemTotal: 0 kB\n", true, 0, 0, 0, 0, 0},
             {"", false, 0, 0, 0, 0, 0},
             {"MemFree: 100 kB\n", false, 0, 0, 0, 0, 0},
             {"MemTotal: lots\n", false, 0, 0, 0, 0, 0},
             {"MemTotal: 10 MB\n", false, 0, 0, 0, 0, 0},
             {"MemTotal: 99999999999999999999 kB\n", false, 0, 0, 0, 0, 0},
             {"MemTotal:\n", false, 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.pszText);
        std::optional<CMemoryStatus> status = platform::ParseMemInfo(c.pszText);
        ASSERT_EQ(status.has_value(), c.bParsed);
        // A refused text has no figures to compare.
        if (!status) continue;
        EXPECT_EQ(status->m_nLoadPercent, c.nLoad);
        EXPECT_EQ(status->m_nTotalPhys, c.nTotal);
        EXPECT_EQ(status->m_nAvailPhys, c.nAvail);
        EXPECT_EQ(status->m_nTotalSwap, c.nSwap);
        EXPECT_EQ(status->m_nAvailSwap, c.nSwapFree);
    }
    // The value may follow a tab or spaces, and the VmPeak line before it must not be taken for
    // VmSize.
    EXPECT_EQ(platform::ParseVmSize("Name: x\nVmPeak: 9 kB\nVmSize:\t  12 kB\n"), 12 * kKb);
    EXPECT_EQ(platform::ParseVmSize("Name: x\nVmPeak: 9 kB\nVmSize:   12 kB\n"), 12 * kKb);
    EXPECT_EQ(platform::ParseVmSize("Name: x\n"), std::nullopt);
}

// Live figures differ by machine and moment, so only the relations between them are checked.
TEST(MemoryStatus, ThisMachinesFiguresHoldTogether) {
    std::optional<CMemoryStatus> status = platform::ReadMemoryStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_GT(status->m_nTotalPhys, 0u);
    EXPECT_LE(status->m_nAvailPhys, status->m_nTotalPhys);
    EXPECT_LE(status->m_nLoadPercent, 100u);
    // Equality is allowed, so a machine without swap passes with 0 and 0.
    EXPECT_LE(status->m_nAvailSwap, status->m_nTotalSwap);
    EXPECT_GT(status->m_nTotalVirtual, 0u);
    // Strictly less, because the running test already takes up address space of its own.
    EXPECT_LT(status->m_nAvailVirtual, status->m_nTotalVirtual);
}

}  // namespace

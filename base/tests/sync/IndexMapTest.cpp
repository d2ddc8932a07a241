/*
 * Checks a sparse map from 32-bit indexes to pointers or counters, whose slots lie in one range
 * that grows in steps of 1024. Ranges of freed maps go to a program-wide list and serve later
 * maps, so the tests share state through that list and the fixture empties it first. The tests
 * follow a range from growth through free and reuse to the release at exit, and check the counts
 * and index bounds kept beside the slots. Counter use of the same slots is checked last.
 */
#include "base/sync/IndexMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/errors/AppException.h"

namespace {

// Live CEntry objects: the test adds one for each it creates, and the destructor takes it off.
int g_nEntries = 0;
// Only the addresses matter, as distinct non-null pointers to store; the numbers are never read.
int g_dummies[8];

// Ranges that other tests freed wait on the program-wide list; each test starts with it empty
// and leaves its own maps' ranges there.
class IndexMap : public ::testing::Test {
protected:
    void SetUp() override {
        // Each new holder takes one range off the list with its first Set, so the loop ends when
        // the list is empty. The holders keep those ranges until the fixture is destroyed, after
        // the test body.
        while (IndexMapFreeRanges() > 0) {
            m_holders.push_back(std::make_unique<CIndexMap>());
            ASSERT_TRUE(m_holders.back()->Set(0, &g_dummies[0]));
        }
    }
    std::vector<std::unique_ptr<CIndexMap>> m_holders;
};

// Slots are 8 bytes: 1024 slots commit 8 KB.
TEST_F(IndexMap, GrowsInStepsOf1024Slots) {
    struct Case {
        uint32_t nIndex;
        uint32_t nCapacity;
        uint32_t nCommitted;
    };
    CIndexMap map;
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.MinIndex(), 0xFFFFFFFFu);
    // The rows share one map, so their order matters: index 100 comes after 1024 and shows that
    // capacity does not shrink. Index 5000 lies in the fifth step (5000 / 1024 = 4, plus 1),
    // giving 5 * 1024 = 5120 slots and 5120 * 8 = 40960 bytes.
    for (auto [nIndex, nCapacity, nCommitted] : std::initializer_list<Case>{
             {5, 1024, 8192},
             {1023, 1024, 8192},
             {1024, 2048, 16384},
             {100, 2048, 16384},
             {5000, 5120, 40960},
             {65535, 65536, 524288}}) {
        SCOPED_TRACE(nIndex);
        ASSERT_TRUE(map.Set(nIndex, &g_dummies[1]));
        EXPECT_EQ(map.Capacity(), nCapacity);
        EXPECT_EQ(map.Committed(), nCommitted);
        EXPECT_EQ(map.Get(nIndex), &g_dummies[1]);
    }
    EXPECT_EQ(map.Used(), 6u);
    EXPECT_EQ(map.MinIndex(), 5u);
    EXPECT_EQ(map.MaxIndex(), 65535u);
    EXPECT_EQ(map.Get(6), nullptr);
}

TEST_F(IndexMap, ReplacingAPointerDoesNotCountTwice) {
    CIndexMap map;
    ASSERT_TRUE(map.Set(9, &g_dummies[1]));
    ASSERT_TRUE(map.Set(9, &g_dummies[2]));
    EXPECT_EQ(map.Used(), 1u);
    EXPECT_EQ(map.Get(9), &g_dummies[2]);
    EXPECT_FALSE(map.Set(10, nullptr)) << "stored pointers are never null";
    EXPECT_EQ(map.Used(), 1u);
}

TEST_F(IndexMap, RemovingEmptiesTheSlotOnce) {
    CIndexMap map;
    ASSERT_TRUE(map.Set(9, &g_dummies[1]));
    ASSERT_TRUE(map.Set(12, &g_dummies[2]));
    EXPECT_EQ(map.Remove(9), &g_dummies[1]);
    EXPECT_EQ(map.Get(9), nullptr);
    EXPECT_EQ(map.Used(), 1u);
    EXPECT_EQ(map.Remove(9), nullptr) << "an empty slot is not counted again";
    EXPECT_EQ(map.Remove(5000), nullptr) << "beyond the capacity";
    EXPECT_EQ(map.Used(), 1u);
    ASSERT_TRUE(map.Set(9, &g_dummies[3]));
    EXPECT_EQ(map.Used(), 2u);
}

TEST_F(IndexMap, IndexAboveTheReserveIsRefused) {
    CIndexMap map;
    ASSERT_TRUE(map.Set(3, &g_dummies[1]));
    // 65536 is the first index refused. For 0xFFFFFFFF, index + 1 wraps to 0 in 32 bits, so a
    // limit check on that sum would let it through. A refusal must leave capacity, count and
    // highest index as they were.
    for (uint32_t nIndex : {65536u, 70000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(nIndex);
        EXPECT_FALSE(map.Set(nIndex, &g_dummies[2]));
        EXPECT_EQ(map.Capacity(), 1024u);
        EXPECT_EQ(map.Used(), 1u);
        EXPECT_EQ(map.MaxIndex(), 3u);
        EXPECT_EQ(map.Get(nIndex), nullptr);
    }
}

// A freed range waits, committed, for the next map; it comes back zeroed and keeps its size.
TEST_F(IndexMap, FreedRangesAreReusedOldestFirst) {
    void* pSmallBase = nullptr;
    void* pLargeBase = nullptr;
    {
        CIndexMap small;
        ASSERT_TRUE(small.Set(7, &g_dummies[1]));
        pSmallBase = small.Slots();
        CIndexMap large;
        ASSERT_TRUE(large.Set(2047, &g_dummies[2]));
        // A second used slot, far from 2047, so that the zero check below covers both ends of the
        // range.
        ASSERT_TRUE(large.Set(1, &g_dummies[3]));
        pLargeBase = large.Slots();
        // Freed by hand to put this range on the list first; at the end of the scope the
        // destructors run in reverse order and large would come before small. The later destructor
        // of small finds an empty map and adds nothing, hence two ranges.
        small.Free();
        EXPECT_EQ(small.Capacity(), 0u);
        EXPECT_EQ(small.Slots(), nullptr);
    }
    EXPECT_EQ(IndexMapFreeRanges(), 2u);

    CIndexMap first;
    // Index 3000 needs three steps: 3 * 1024 = 3072 slots, or 24576 bytes.
    ASSERT_TRUE(first.Set(3000, &g_dummies[4]));
    EXPECT_EQ(first.Slots(), pSmallBase) << "the oldest range first";
    EXPECT_EQ(first.Capacity(), 3072u) << "8 KB committed was not enough: grown";
    EXPECT_EQ(first.Committed(), 24576u);
    // Slot 7 held a pointer in this range's former map.
    EXPECT_EQ(first.Get(7), nullptr);

    CIndexMap second;
    ASSERT_TRUE(second.Set(0, &g_dummies[5]));
    EXPECT_EQ(second.Slots(), pLargeBase);
    EXPECT_EQ(second.Capacity(), 2048u) << "16 KB committed: capacity kept";
    EXPECT_EQ(second.Committed(), 16384u);
    for (uint32_t i = 1; i < 2048; ++i) ASSERT_EQ(second.Get(i), nullptr) << i;
    EXPECT_EQ(second.Used(), 1u);
    EXPECT_EQ(second.MinIndex(), 0u);
    EXPECT_EQ(IndexMapFreeRanges(), 0u);
}

TEST_F(IndexMap, IterationVisitsUsedSlotsInOrder) {
    CIndexMap map;
    // The position is both input and output: -1 starts, and each call leaves the index of the next
    // used slot, or 0 when none follows. With slots 3 and 7 it runs -1, 7, 0. Zero can mean the
    // end because slot 0, when used, is reached from -1 and never as a next slot.
    int32_t nPos = -1;
    uint32_t nIndex = 99;
    EXPECT_EQ(map.Next(nPos, nIndex), nullptr) << "an empty map ends at once";
    EXPECT_EQ(nPos, 0);

    ASSERT_TRUE(map.Set(7, &g_dummies[7]));
    ASSERT_TRUE(map.Set(3, &g_dummies[3]));
    nPos = -1;
    EXPECT_EQ(map.Next(nPos, nIndex), &g_dummies[3]);
    EXPECT_EQ(nIndex, 3u);
    EXPECT_EQ(nPos, 7);
    EXPECT_EQ(map.Next(nPos, nIndex), &g_dummies[7]);
    EXPECT_EQ(nIndex, 7u);
    EXPECT_EQ(nPos, 0);

    CIndexMap fromZero;
    ASSERT_TRUE(fromZero.Set(0, &g_dummies[0]));
    ASSERT_TRUE(fromZero.Set(1500, &g_dummies[1]));
    std::vector<uint32_t> indexes;
    nPos = -1;
    // Next's answer is not checked here, so this loop form needs a map with at least one used
    // slot.
    do {
        fromZero.Next(nPos, nIndex);
        indexes.push_back(nIndex);
    } while (nPos != 0);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1500}));
}

struct CEntry {
    ~CEntry() { --g_nEntries; }
};

TEST_F(IndexMap, DeleteAllDestroysEveryEntry) {
    CIndexMap map;
    // Index 1030 lies in the second step of 1024, so deletion has to go past the first one.
    for (uint32_t nIndex : {2u, 40u, 1030u}) {
        auto pEntry = std::make_unique<CEntry>();
        ++g_nEntries;
        // From release() on the map holds the only pointer to the entry, and DeleteAll destroys
        // it.
        ASSERT_TRUE(map.Set(nIndex, pEntry.release()));
    }
    map.DeleteAll<CEntry>();
    EXPECT_EQ(g_nEntries, 0);
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.Used(), 0u);
    EXPECT_EQ(IndexMapFreeRanges(), 1u);
    map.DeleteAll<CEntry>();  // an empty map frees nothing
}

// At exit the free list is emptied and later frees give their ranges straight back. The flag
// is program-wide and permanent, so this runs in a child process.
TEST_F(IndexMap, ExitReleasesEveryRange) {
    // Failed expectations in the child would not reach the parent, so the results are gathered in
    // bOk and handed over as the exit code. The map kept still owns a range when IndexMapExit
    // runs; freeing it afterwards must not refill the list.
    EXPECT_EXIT(
        {
            CIndexMap kept;
            bool bOk = kept.Set(1, &g_dummies[1]);
            {
                CIndexMap freed;
                bOk = bOk && freed.Set(1, &g_dummies[1]);
            }
            bOk = bOk && IndexMapFreeRanges() == 1;
            IndexMapExit();
            bOk = bOk && IndexMapFreeRanges() == 0;
            kept.Free();
            bOk = bOk && IndexMapFreeRanges() == 0 && kept.Capacity() == 0;
            std::exit(bOk ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Counter maps: sums wrap at 32 bits, and a key counts as used once until its sum is 0 again.
TEST_F(IndexMap, AddToCountsKeysAndWrapsAt32Bits) {
    CIndexMap map;
    ASSERT_TRUE(map.AddTo(3000, 5));
    EXPECT_EQ(map.Capacity(), 3072u);
    // 5 + 0xFFFFFFFF is 4 modulo 2^32, so adding a negative amount as unsigned subtracts.
    ASSERT_TRUE(map.AddTo(3000, 0xFFFFFFFF));
    EXPECT_EQ(map.CountAt(3000), 4u);
    ASSERT_TRUE(map.AddTo(7, uint32_t(-10)));
    EXPECT_EQ(map.CountAt(7), 0xFFFFFFF6u);
    EXPECT_EQ(map.Used(), 2u);
    EXPECT_EQ(map.MinIndex(), 7u);
    EXPECT_EQ(map.MaxIndex(), 3000u);
    ASSERT_TRUE(map.AddTo(7, 10));
    EXPECT_EQ(map.CountAt(7), 0u);
    ASSERT_TRUE(map.AddTo(7, 1));
    // Key 7 was counted at its first add, and its return to 0 did not lower the count. Adding to a
    // sum of 0 counts it again, so two keys give 3.
    EXPECT_EQ(map.Used(), 3u);
    EXPECT_EQ(map.CountAt(99999), 0u);
    EXPECT_FALSE(map.AddTo(65536, 1));
    EXPECT_EQ(map.Used(), 3u);
}

/*
 * Checks a table that stores shared objects under a class number and hands out 32-bit handles for
 * them. The low 20 bits of a handle pick a slot and the bits above hold a generation that goes up
 * when the slot is reused, so Get, ClassOf and Free can refuse a stale handle although its slot is
 * taken again. The cases run from a single handle through freed, forged and exhausted ones to
 * object lifetime and threads sharing one table.
 */
#include "platform/process/HandleTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Two different nonzero classes are enough to show that a lookup under the wrong class fails.
constexpr uint32_t kWindow = 0x101;
constexpr uint32_t kThread = 0x102;

TEST(HandleTable, AddGetRoundTripAndClassCheck) {
    CHandleTable table;
    auto pText = std::make_shared<std::string>("room");
    uint32_t h = table.Add(kWindow, pText);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h & 0x80000000u, 0u) << "a handle is a positive INT";
    // Generations start at 1, so slot 5 would first give 0x100005 and a bare slot number cannot
    // pass for a handle.
    EXPECT_GE(h >> 20, 1u) << "generation 0 is never a handle";
    EXPECT_EQ(table.Get<std::string>(h, kWindow), pText);
    EXPECT_EQ(table.ClassOf(h), kWindow);
    EXPECT_EQ(table.Get<std::string>(h, kThread), nullptr);
    EXPECT_EQ(table.Count(), 1u);
    // Neither a missing object nor the reserved class 0 gets a handle.
    EXPECT_EQ(table.Add(kWindow, nullptr), 0u);
    // ClassOf answers 0 for a refused handle, so an object stored under class 0 could not be told
    // from none.
    EXPECT_EQ(table.Add(0, pText), 0u);
    EXPECT_EQ(table.Count(), 1u);
}

TEST(HandleTable, FreedHandleIsRefusedAlsoAfterItsSlotIsReused) {
    CHandleTable table(1);  // one slot, so the next Add must reuse it
    auto pFirst = std::make_shared<int>(1);
    uint32_t hOld = table.Add(kWindow, pFirst);
    ASSERT_NE(hOld, 0u);
    EXPECT_TRUE(table.Free(hOld));
    // Only pFirst still holds the object, so a freed slot does not keep it alive until its next
    // use.
    EXPECT_EQ(pFirst.use_count(), 1) << "the table let go of the object";
    EXPECT_FALSE(table.Free(hOld));
    EXPECT_EQ(table.Get<int>(hOld, kWindow), nullptr);
    EXPECT_EQ(table.ClassOf(hOld), 0u);

    uint32_t hNew = table.Add(kWindow, std::make_shared<int>(2));
    ASSERT_NE(hNew, 0u);
    EXPECT_NE(hNew, hOld);
    // Same slot, and by the check above another number: the two handles can differ only in their
    // generation.
    EXPECT_EQ(hNew & CHandleTable::kIndexMask, hOld & CHandleTable::kIndexMask);
    EXPECT_EQ(table.Get<int>(hOld, kWindow), nullptr);
    // A late second Free by the old owner must not release the object that now lives in the slot;
    // the reads below show it is still there.
    EXPECT_FALSE(table.Free(hOld));
    ASSERT_NE(table.Get<int>(hNew, kWindow), nullptr);
    EXPECT_EQ(*table.Get<int>(hNew, kWindow), 2);
}

// At most one handle is live at a time, yet 100 rounds must see 100 different slots. A table that
// took the last freed slot first would fail in the second round.
TEST(HandleTable, FreedSlotsAreNotReusedAtOnce) {
    CHandleTable table;
    std::set<uint32_t> seen;
    for (int i = 0; i < 100; ++i) {
        uint32_t h = table.Add(kWindow, std::make_shared<int>(i));
        EXPECT_TRUE(seen.insert(h & CHandleTable::kIndexMask).second) << "slot reused at once";
        EXPECT_TRUE(table.Free(h));
    }
}

TEST(HandleTable, ForgedHandlesAreRefused) {
    CHandleTable table;
    uint32_t h = table.Add(kWindow, std::make_shared<int>(7));
    ASSERT_NE(h, 0u);
    uint32_t nIndex = h & CHandleTable::kIndexMask;
    uint32_t nGeneration = h >> 20;
    struct Case {
        const char* what;
        uint32_t h;
    };
    // Near misses of the one live handle. In a fresh table its generation is 1, so "next
    // generation" is 0x200000 plus the slot. The "slot 0" row expects the live handle to lie in
    // another slot, or it would be the handle itself.
    std::vector<Case> cases = {
        {"zero", 0},
        {"small number", 1},
        {"slot without generation", nIndex},
        {"largest INT", 0x7FFFFFFF},
        {"sign bit", 0x80000001},
        {"live handle with sign bit", h | 0x80000000u},
        {"next generation", ((nGeneration + 1) << 20) | nIndex},
        {"next slot", h + 1},
        {"slot 0", nGeneration << 20},
    };
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200; ++i) {
        uint32_t nRandom = uint32_t(rng());
        // The live handle itself would rightly be accepted, so it is left out if it comes up.
        if (nRandom != h) cases.push_back({"random", nRandom});
    }
    for (const auto& [what, forged] : cases) {
        SCOPED_TRACE(std::string(what) + " " + std::to_string(forged));
        EXPECT_EQ(table.Get<int>(forged, kWindow), nullptr);
        EXPECT_EQ(table.ClassOf(forged), 0u);
        EXPECT_FALSE(table.Free(forged));
    }
    // A forged Free that hit the live slot would show here, even if it had returned false.
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_NE(table.Get<int>(h, kWindow), nullptr);
}

// If the generation wrapped back to 1, the first handle of the slot would become valid again for a
// stranger's object. The table gives up the slot instead.
TEST(HandleTable, SlotIsRetiredBeforeItsGenerationWraps) {
    CHandleTable table(1);
    std::set<uint32_t> handles;
    for (uint32_t n = 1; n <= CHandleTable::kMaxGeneration; ++n) {
        uint32_t h = table.Add(kThread, std::make_shared<int>(int(n)));
        ASSERT_NE(h, 0u) << "generation " << n;
        // The generation goes up by exactly one per reuse, so the loop reaches kMaxGeneration in
        // its last round.
        EXPECT_EQ(h >> 20, n);
        EXPECT_TRUE(handles.insert(h).second);
        EXPECT_TRUE(table.Free(h));
    }
    // The only slot has spent every generation: it is never handed out again.
    EXPECT_EQ(table.Add(kThread, std::make_shared<int>(0)), 0u);
    for (uint32_t h : handles)
        ASSERT_EQ(table.Get<int>(h, kThread), nullptr);
}

TEST(HandleTable, FullTableReturnsZeroUntilASlotIsFreed) {
    CHandleTable table(3);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 3; ++i)
        handles.push_back(table.Add(kWindow, std::make_shared<int>(i)));
    for (uint32_t h : handles)
        EXPECT_NE(h, 0u);
    EXPECT_EQ(table.Add(kWindow, std::make_shared<int>(9)), 0u);
    EXPECT_EQ(table.Count(), 3u);
    // Freeing the middle slot leaves just one place for the next Add, which the index comparison
    // below confirms.
    EXPECT_TRUE(table.Free(handles[1]));
    uint32_t h = table.Add(kWindow, std::make_shared<int>(9));
    EXPECT_NE(h, 0u);
    EXPECT_EQ(h & CHandleTable::kIndexMask, handles[1] & CHandleTable::kIndexMask);
}

// An object that frees another handle when it dies, as a window frees its child's.
struct CParent {
    CHandleTable& table;
    uint32_t hChild;
    ~CParent() { table.Free(hChild); }
};

// The table holds the last reference to the parent, so freeing its handle runs ~CParent, which
// calls Free again on the same thread. The table must therefore let go of objects outside its
// lock.
TEST(HandleTable, DestructorMayUseTheTable) {
    CHandleTable table;
    uint32_t hChild = table.Add(kWindow, std::make_shared<int>(1));
    uint32_t hParent = table.Add(kWindow, std::make_shared<CParent>(CParent{table, hChild}));
    EXPECT_TRUE(table.Free(hParent));  // must not deadlock on the table's own lock
    EXPECT_EQ(table.Get<int>(hChild, kWindow), nullptr);
    EXPECT_EQ(table.Count(), 0u);
}

TEST(HandleTable, UnownedObjectOutlivesItsHandle) {
    CHandleTable table;
    int nWindow = 5;
    // The empty deleter lets the table hold a local variable: dropping the last reference must not
    // delete memory that lies on the stack. A shared_ptr<void> carries no type to check at run
    // time, so the class number has to vouch for the cast in Get.
    uint32_t h = table.Add(kWindow, std::shared_ptr<void>(&nWindow, [](void*) {}));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(table.Get<int>(h, kWindow).get(), &nWindow);
    EXPECT_TRUE(table.Free(h));
    EXPECT_EQ(nWindow, 5);
}

TEST(HandleTable, ConcurrentAddGetFree) {
    CHandleTable table;
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Classes run from 0x200 to 0x207, so flipping the lowest bit gives the class of
            // another running thread, as 0x202 and 0x203.
            uint32_t nClass = 0x200 + uint32_t(t);
            std::vector<uint32_t> mine;
            std::mt19937 rng{uint32_t(t)};
            for (int i = 0; i < kRounds; ++i) {
                uint32_t h = table.Add(nClass, std::make_shared<int>(i));
                if (!h) ++nWrong;
                mine.push_back(h);
                // Our own handle is ours; the same number under another thread's class is not.
                auto p = table.Get<int>(h, nClass);
                if (!p || *p != i) ++nWrong;
                if (table.Get<int>(h, nClass ^ 1)) ++nWrong;
                // About half the rounds free a handle, so each thread ends with roughly 1500 and
                // the table holds some 12000 at its fullest. The random pick frees slots out of
                // order while other threads add.
                if (rng() % 2) {
                    size_t k = rng() % mine.size();
                    if (!table.Free(mine[k])) ++nWrong;
                    if (table.Get<int>(mine[k], nClass)) ++nWrong;
                    // A freed handle leaves the list, since a second Free of it would count as
                    // wrong.
                    mine.erase(mine.begin() + long(k));
                }
            }
            for (uint32_t h : mine)
                if (!table.Free(h)) ++nWrong;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nWrong.load(), 0);
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace platform

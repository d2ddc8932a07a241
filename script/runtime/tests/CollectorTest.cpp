// The value heap's block sizes, growth and failures, and the copying collector: roots, sharing,
// array shrinking, strings shortened in place, deep nesting and a randomised stress test
// against a model of the graph.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "platform/desktop/Automation.h"
#include "platform/testing/HostControl.h"
#include "platform/threads/Thread.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/StringHeader.h"
#include "script/runtime/tests/RuntimeTest.h"
#include "testsupport/Subprocess.h"

namespace {

using runtimetest::CRuntimeTest;

// Checks the value heap of a runtime thread and the collector that copies what is still reached
// into a second space. Tests allocate blocks, hang them on roots, collect, and then read
// everything again through those roots, because a collection changes addresses. A bare pointer
// into the heap therefore holds only until the next allocation or collection, unless CollectLock
// is in force. Running on a fresh thread makes the used bytes start at 0, so exact totals can show
// that nothing was copied twice or kept without need. At the end random graphs are compared with a
// model that lives outside the heap.
class Collector : public CRuntimeTest {};

// Runs f on a thread of its own, whose heap is fresh and released when it ends.
template <class F>
void OnFreshThread(F f) {
    // An exception that left f would end the whole process, so tests that expect one catch it
    // inside f. The join also makes what f wrote to captured locals readable afterwards.
    std::thread thread(f);
    thread.join();
}

// The size stands at the start of the block header, in front of the data, and counts the whole
// block with its header: for a string of 3 it is 16. It is copied out bytewise, so no pointer of
// the wrong type is read through.
uint32_t SizeWord(const void* pData) {
    uint32_t nSize;
    std::memcpy(&nSize, static_cast<const char*>(pData) - kBlockHeaderSize, sizeof nSize);
    return nSize;
}

int32_t KindWord(const void* pData) {
    int32_t nKind;
    std::memcpy(&nKind, static_cast<const char*>(pData) - 4, sizeof nKind);
    return nKind;
}

// The source text lives outside the value heap and cannot move while the block is allocated. The
// result is in no root yet: the caller has to store it in one before allocating again, or hold the
// collect lock. An empty text gives the static empty string, and nothing is written to it.
CPoly NewString(RuntimeThread& thread, const std::string& strText) {
    char* pChars = DynAllocString(thread, int32_t(strText.size()));
    std::memcpy(pChars, strText.data(), strText.size());
    return CPoly::String(pChars, uint32_t(strText.size()));
}

std::string Text(const CPoly& v) { return std::string(v.Chars(), v.Length()); }

// The value stack of a test: slots the collector scans from the stack mark to the top.
struct CTestStack {
    explicit CTestStack(RuntimeThread& thread, size_t nSlots) : m_thread(thread), m_slots(nSlots) {
        // The thread gets pointers straight into the vector's storage, so the vector must keep its
        // size for as long as the stack is attached. The top is one past the last slot.
        thread.m_pStackMark = m_slots.data();
        thread.m_pStackTop = m_slots.data() + m_slots.size();
    }
    // The body runs before the slots are destroyed, so the thread lets go of them while they still
    // exist.
    ~CTestStack() { m_thread.m_pStackMark = m_thread.m_pStackTop = nullptr; }
    CPoly& operator[](size_t i) { return m_slots[i]; }

    RuntimeThread& m_thread;
    std::vector<CPoly> m_slots;
};

TEST_F(Collector, BlockSizesFollowTheValueSize) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        EXPECT_EQ(DynMemInfo(0), 0);
        CollectLock(thread);  // nothing may move while the sizes are measured
        struct Case {
            const char* pszWhat;
            std::function<void*()> fnAlloc;
            uint32_t nBlock;
            int32_t nKind;
        };
        // Sizes are an 8 byte header plus the data, rounded up to 8. Strings count their NUL: 7
        // gives 8 + 8 = 16, while 8 gives 17 and so 24. Arrays add a 16 byte head and room for
        // elements in steps of 16: one element takes 8 + 16 + 16 * 16 = 280, seventeen take 8 + 16
        // + 32 * 16 = 536. A vector is 8 + 12, rounded to 24.
        Case cases[] = {
            {"string 3", [&] { return DynAllocString(thread, 3); }, 16, kBlockString},
            {"string 4", [&] { return DynAllocString(thread, 4); }, 16, kBlockString},
            {"string 7", [&] { return DynAllocString(thread, 7); }, 16, kBlockString},
            {"string 8", [&] { return DynAllocString(thread, 8); }, 24, kBlockString},
            {"array 0", [&] { return DynAllocArray(thread, 0); }, 24, kBlockArray},
            {"array 1", [&] { return DynAllocArray(thread, 1); }, 280, kBlockArray},
            {"array 17", [&] { return DynAllocArray(thread, 17); }, 536, kBlockArray},
            {"values 1", [&] { return DynAllocValues(thread, 16); }, 24, kBlockValues},
            {"values 4", [&] { return DynAllocValues(thread, 64); }, 72, kBlockValues},
            {"vector", [&] { return DynAllocVector(thread); }, 24, kBlockVector},
            {"cell", [&] { return DynAllocCell(thread); }, 16, kBlockCell},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pszWhat);
            int32_t nBefore = DynMemInfo(0);
            void* pData = c.fnAlloc();
            EXPECT_EQ(DynMemInfo(0) - nBefore, int32_t(c.nBlock));
            EXPECT_EQ(SizeWord(pData), c.nBlock);
            EXPECT_EQ(KindWord(pData), c.nKind);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pData) % 8, 0u);
        }
        // The empty string is static and takes nothing.
        int32_t nBefore = DynMemInfo(0);
        EXPECT_EQ(DynAllocString(thread, 0), EmptyString());
        EXPECT_EQ(DynMemInfo(0), nBefore);
        ArrayHead* pEmpty = DynAllocArray(thread, 0);
        EXPECT_EQ(pEmpty->m_nCount, 0u);
        EXPECT_EQ(pEmpty->m_nCapacity, 0u);
        ArrayHead* p17 = DynAllocArray(thread, 17);
        EXPECT_EQ(p17->m_nCount, 17u);
        EXPECT_EQ(p17->m_nCapacity, 32u);
        // The elements follow the head in the same block, so m_pElements points into the block
        // itself and has to be set anew whenever the block moves.
        EXPECT_EQ(p17->m_pElements, reinterpret_cast<CPoly*>(p17 + 1));
        for (uint32_t i = 0; i < 17; ++i) EXPECT_TRUE(p17->m_pElements[i].IsNil());
        float* pXYZ = DynAllocVector(thread);
        EXPECT_EQ(pXYZ[0] + pXYZ[1] + pXYZ[2], 0.0f);
        EXPECT_EQ(*DynAllocCell(thread), 0u);
        CPoly* pValues = DynAllocValues(thread, 48);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pValues[i], CPoly{});
        // Sizes of the spaces before any collection.
        EXPECT_EQ(DynMemInfo(1), int32_t(kHeapFirstCommit));
        EXPECT_EQ(DynMemInfo(2), int32_t(kHeapReserve));
        EXPECT_EQ(DynMemInfo(3), 0);
        // Numbers 3 and 4 describe the second space, which does not exist before the first
        // collection. Any number outside 0 to 4, like the two below, gives -1.
        EXPECT_EQ(DynMemInfo(4), 0);
        EXPECT_EQ(DynMemInfo(5), -1);
        EXPECT_EQ(DynMemInfo(-1), -1);
        CollectUnlock(thread);
        // Nothing was put in a root, so the collection leaves 0 bytes. The second space now exists
        // at the same size, and the count of 1 shows that none of the allocations above collected
        // under the lock.
        DynCollect(thread);
        EXPECT_EQ(DynMemInfo(0), 0);
        EXPECT_EQ(DynMemInfo(3), DynMemInfo(1));
        EXPECT_EQ(DynMemInfo(4), int32_t(kHeapReserve));
        EXPECT_EQ(thread.m_nCollections, 1u);
    });
}

TEST_F(Collector, ArraysShedHalfTheirSparePlacesPerCollection) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        struct Case {
            uint32_t nCount;
            std::vector<uint32_t> capacities;  // at creation, then after each collection
        };
        // A collection keeps the elements and half of the spare places, rounded down. With 10 in
        // use, 16 has 6 spare and becomes 13, then 3 spare become 1 and 11 remain, then 10. With
        // 17 in use, 32 becomes 17 + 7 = 24, then 20, 18 and 17. Once nothing is spare the
        // capacity stays.
        for (const Case& c : std::initializer_list<Case>{
                 {10, {16, 13, 11, 10, 10}},
                 {0, {0, 0, 0}},
                 {16, {16, 16}},
                 {17, {32, 24, 20, 18, 17, 17}},
             }) {
            SCOPED_TRACE(c.nCount);
            CPolyRoot root(CPoly::Array(DynAllocArray(thread, c.nCount)));
            for (uint32_t i = 0; i < c.nCount; ++i)
                root->Head()->m_pElements[i] = CPoly::Int(int32_t(i) * 7);
            for (size_t k = 0; k < c.capacities.size(); ++k) {
                SCOPED_TRACE(k);
                // The head is fetched from the root again in each round, since the collection at
                // the end of the round before has moved it.
                ArrayHead* pHead = root->Head();
                ASSERT_EQ(pHead->m_nCapacity, c.capacities[k]);
                ASSERT_EQ(pHead->m_nCount, c.nCount);
                EXPECT_EQ(SizeWord(pHead), ArrayBlockSize(c.capacities[k]));
                for (uint32_t i = 0; i < c.nCount; ++i)
                    ASSERT_EQ(pHead->m_pElements[i], CPoly::Int(int32_t(i) * 7));
                DynCollectNow(thread);
                // A pointer copied over unchanged would still point into the old space; it has to
                // follow the head into the new block.
                EXPECT_EQ(root->Head()->m_pElements, reinterpret_cast<CPoly*>(root->Head() + 1));
            }
        }
        // Capacity 32 with 10 in use: 21 after one collection, 15 after the next.
        auto* pHead = static_cast<ArrayHead*>(
            DynAllocRaw(thread, sizeof(ArrayHead) + 32 * kValueSize, kBlockArray));
        // The head is filled in by hand because DynAllocArray would give an array of 10 only 16
        // places. Of the 32 places here 22 are spare, so 11 stay and 21 remain, then 5 of the next
        // 11 stay and 15 remain.
        pHead->m_nCount = 10;
        pHead->m_nCapacity = 32;
        pHead->m_pElements = reinterpret_cast<CPoly*>(pHead + 1);
        std::fill_n(pHead->m_pElements, 10, CPoly::Int(5));
        CPolyRoot root(CPoly::Array(pHead));
        DynCollectNow(thread);
        EXPECT_EQ(root->Head()->m_nCapacity, 21u);
        DynCollectNow(thread);
        EXPECT_EQ(root->Head()->m_nCapacity, 15u);
        // The header of 8, the head of 16 and 15 places of 16 make 264.
        EXPECT_EQ(SizeWord(root->Head()), 8u + 16 + 16 * 15);
    });
}

TEST_F(Collector, GrownElementStoreComesBackInline) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot root(CPoly::Array(DynAllocArray(thread, 2)));
        CollectLock(thread);  // the store is no root until the array takes it
        CPoly* pStore = DynAllocValues(thread, 40 * kValueSize);
        for (int i = 0; i < 40; ++i) pStore[i] = CPoly::Int(i);
        pStore[39] = NewString(thread, "last");
        ArrayHead* pHead = root->Head();
        // The array now has its elements in a block apart from its head, as after growing. The
        // collection copies them back in behind the head, and the separate store is not carried
        // along.
        pHead->m_pElements = pStore;
        pHead->m_nCount = 40;
        pHead->m_nCapacity = 40;
        CollectUnlock(thread);
        DynCollectNow(thread);
        pHead = root->Head();
        ASSERT_EQ(pHead->m_pElements, reinterpret_cast<CPoly*>(pHead + 1));
        // All 40 places are in use, so there is nothing to shed and the capacity stays.
        EXPECT_EQ(pHead->m_nCapacity, 40u);
        for (int i = 0; i < 39; ++i) EXPECT_EQ(pHead->m_pElements[i], CPoly::Int(i));
        EXPECT_EQ(Text(pHead->m_pElements[39]), "last");
        // Only the array and the string are left.
        EXPECT_EQ(DynMemInfo(0), int32_t(ArrayBlockSize(40) + StringBlockSize(4)));
    });
}

TEST_F(Collector, SharedBlocksStaySharedAndOutsideValuesStayPut) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        CTestStack stack(thread, 16);
        // Slots come in pairs that hold the same block. After a collection both must hold the same
        // new address; a collector that forgot where a block went would make two copies.
        stack[0] = NewString(thread, "shared text");
        stack[1] = stack[0];
        stack[2] = CPoly::Array(DynAllocArray(thread, 3));
        stack[3] = stack[2];
        stack[4] = CPoly::Instance(DynAllocValues(thread, 32), 7);
        stack[5] = stack[4];
        stack[6] = CPoly::Vector(DynAllocVector(thread));
        stack[2].Head()->m_pElements[0] = stack[6];
        stack[4].Members()[0] = stack[2];  // instance -> array -> instance: a cycle
        stack[2].Head()->m_pElements[1] = stack[4];
        stack[2].Head()->m_pElements[2] = stack[0];
        // Outside the heap: the static empty string, an allocated string, a zeroed instance.
        static const struct {
            // This word lies right before the text, where a heap block has its kind, and marks the
            // string as allocated elsewhere. The collector must leave such a string where it is.
            uint32_t nHeader = kStringAllocated;
            char text[8] = "heapstr";
        } allocated;
        stack[7] = CPoly::String(EmptyString(), 0);
        stack[8] = CPoly::String(allocated.text, 7);
        stack[9] = CPoly::Instance(nullptr, 0);
        // A frame-header slot: its pointer is no value and must not be touched.
        stack[10] = CPoly{0x80000001u, 5, uint64_t(reinterpret_cast<uintptr_t>(stack[0].Chars()))};
        // The same value registered twice is still copied once.
        CPoly registered = stack[0];
        DynAddRoot(&registered);
        DynAddRoot(&registered);
        // These three must come out bit for bit the same, so they are kept for comparison before
        // the first collection.
        const CPoly before8 = stack[8], before9 = stack[9], before10 = stack[10];
        uint32_t nCapacity = 16;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const char* pOld = stack[0].Chars();
            DynCollectNow(thread);
            // A collection copies into the other space, so an unchanged address would mean that
            // the string had not been moved.
            EXPECT_NE(stack[0].Chars(), pOld);
            EXPECT_EQ(stack[1], stack[0]);
            EXPECT_EQ(registered, stack[0]);
            EXPECT_EQ(stack[3], stack[2]);
            EXPECT_EQ(stack[5], stack[4]);
            EXPECT_EQ(stack[4].ClassRecord(), 7u);
            EXPECT_EQ(stack[2].Head()->m_pElements[0], stack[6]);
            EXPECT_EQ(stack[2].Head()->m_pElements[1], stack[4]);
            EXPECT_EQ(stack[2].Head()->m_pElements[2], stack[0]);
            EXPECT_EQ(stack[4].Members()[0], stack[2]);
            EXPECT_EQ(Text(stack[0]), "shared text");
            EXPECT_EQ(stack[7].Chars(), EmptyString());
            EXPECT_EQ(stack[8], before8);
            EXPECT_EQ(stack[9], before9);
            EXPECT_EQ(stack[10], before10);
            // With 3 elements the capacity goes from 16 to 9, then 6, then 4.
            nCapacity = ShrunkCapacity(3, nCapacity);
            EXPECT_EQ(stack[2].Head()->m_nCapacity, nCapacity);
            // Each block counts once however many values share it. After the first round that is
            // 24 for the string, 168 for the array, 40 for the instance and 24 for the vector, 256
            // in all.
            EXPECT_EQ(DynMemInfo(0), int32_t(StringBlockSize(11) + ArrayBlockSize(nCapacity) + 8 +
                                             32 + kVectorBlockSize));
        }
        // One removal for each registration. The value lives in this function's frame, so an entry
        // left over would point to a variable that is gone.
        DynRemoveRoot(&registered);
        DynRemoveRoot(&registered);
        EXPECT_TRUE(thread.m_registeredRoots.empty());
    });
}

TEST_F(Collector, StringShortenedInPlaceSurvivesWhole) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        // Both orders are tried because the collector copies the block when it meets the first
        // value that holds it. If it went by the length of that value, the short one coming first
        // would cost the long one its tail.
        for (bool bShortFirst : {true, false}) {
            SCOPED_TRACE(bShortFirst);
            CTestStack stack(thread, 2);
            CPoly full = NewString(thread, "Hello, wide world");
            // The left part taken in place: a NUL at 5 and a shorter value on the same block.
            CPoly shortened = CPoly::String(full.Chars(), 5);
            const_cast<char*>(full.Chars())[5] = '\0';
            stack[bShortFirst ? 0 : 1] = shortened;
            stack[bShortFirst ? 1 : 0] = full;
            DynCollectNow(thread);
            const CPoly& newShort = stack[bShortFirst ? 0 : 1];
            const CPoly& newFull = stack[bShortFirst ? 1 : 0];
            EXPECT_EQ(newShort.Chars(), newFull.Chars());
            EXPECT_EQ(std::string(newShort.Chars()), "Hello");
            EXPECT_EQ(newFull.Length(), 17u);
            // The full value still has 17 characters, with the NUL in the place of the comma. The
            // length is passed explicitly, since the text would otherwise end at that NUL.
            EXPECT_EQ(std::string(newFull.Chars(), 17), std::string("Hello\0 wide world", 17));
            EXPECT_EQ(newFull.Chars()[17], '\0');
            EXPECT_EQ(SizeWord(newFull.Chars()), StringBlockSize(17));
        }
    });
}

TEST_F(Collector, ShrinkStringGivesTheTailBack) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        // The spans are not roots, so a collection during the test would leave them pointing into
        // the old space.
        CollectLock(thread);
        CStringSpan span = TextToSpan("a string of forty characters, give back");
        int32_t nBefore = DynMemInfo(0);
        DynShrinkString(span, 3);
        EXPECT_EQ(span.m_nLength, 3u);
        EXPECT_EQ(std::string(span.m_pChars), "a s");
        EXPECT_EQ(SizeWord(span.m_pChars), 16u);
        // The block of 39 characters took 48 bytes and the shortened one takes 16, so 32 bytes go
        // back to the heap.
        EXPECT_EQ(DynMemInfo(0), nBefore - int32_t(StringBlockSize(39)) + 16);
        // The next block starts right after the shortened one.
        CStringSpan next = TextToSpan("n");
        EXPECT_EQ(next.m_pChars, span.m_pChars + 16);
        // One that is no longer the last block keeps its block.
        DynShrinkString(span, 1);
        EXPECT_EQ(SizeWord(span.m_pChars), 16u);
        EXPECT_EQ(std::string(span.m_pChars), "a");
        // Shortened to nothing, the span is turned to the static empty string and no longer points
        // to its block.
        DynShrinkString(next, 0);
        EXPECT_EQ(next.m_pChars, EmptyString());
        CollectUnlock(thread);
    });
}

TEST_F(Collector, RootsOfEveryKindAreFollowed) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        // The test lends the thread its global page and dictionary values as plain vectors. Values
        // are put in the last place of each, so a scan that stopped one too early would lose them.
        std::vector<CPoly> globals(kGlobalSlots);
        std::vector<CPoly> dict(3);
        thread.m_pGlobalPage = globals.data();
        thread.m_pDictGlobalValues = dict.data();
        thread.m_nDictGlobals = uint32_t(dict.size());
        CTestStack stack(thread, 4);
        globals[kGlobalSlots - 1] = NewString(thread, "last global");
        dict[2] = NewString(thread, "dictionary");
        stack[3] = NewString(thread, "stack top");
        CPoly registered = NewString(thread, "registered");
        DynAddRoot(&registered);
        // Held through a pointer so that it can end before the roots made after it. The chain of
        // roots must cope with one being taken from its middle.
        auto pOuter = std::make_unique<CPolyRoot>(NewString(thread, "outer"));
        {
            CPolyRoot inner(NewString(thread, "inner"));
            CPolyRoot third(NewString(thread, "third"));
            pOuter.reset();  // out of order
            NewString(thread, "garbage");
            DynCollectNow(thread);
            EXPECT_EQ(Text(*inner), "inner");
            EXPECT_EQ(Text(*third), "third");
        }
        // Each root took itself out of the chain when it ended, so nothing is left to scan.
        EXPECT_EQ(thread.m_pRootChain, nullptr);
        DynCollectNow(thread);
        EXPECT_EQ(Text(globals[kGlobalSlots - 1]), "last global");
        EXPECT_EQ(Text(dict[2]), "dictionary");
        EXPECT_EQ(Text(stack[3]), "stack top");
        EXPECT_EQ(Text(registered), "registered");
        // Four texts of 11, 10, 9 and 10 characters take 24 bytes each, 96 in all. The outer,
        // inner and third texts and the garbage are gone.
        EXPECT_EQ(DynMemInfo(0), int32_t(StringBlockSize(11) + StringBlockSize(10) +
                                         StringBlockSize(9) + StringBlockSize(10)));
        EXPECT_EQ(thread.m_pszPhase, nullptr);
        DynRemoveRoot(&registered);
        // The vectors end before the thread does, so it has to let go of them here.
        thread.m_pGlobalPage = nullptr;
        thread.m_pDictGlobalValues = nullptr;
        thread.m_nDictGlobals = 0;
    });
}

TEST_F(Collector, LockedCollectionGrowsInsteadOfMoving) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot first(NewString(thread, "first"));
        DynCollectNow(thread);  // both spaces exist now
        CollectLock(thread);
        const char* pFirst = first->Chars();
        std::vector<CPoly> values;
        // 300 blocks of 1016 bytes, about 300 KB, are more than the first commit. No root holds
        // them: they stay valid only because the lock keeps the collector out, and they are not
        // used again after the unlock.
        for (int i = 0; i < 300; ++i) values.push_back(NewString(thread, std::string(1000, 'x')));
        EXPECT_EQ(first->Chars(), pFirst);
        EXPECT_EQ(thread.m_nCollections, 1u);
        EXPECT_GT(DynMemInfo(1), int32_t(kHeapFirstCommit));
        EXPECT_EQ(DynMemInfo(1) % int32_t(kHeapCommitStep), 0);
        // The second space grows along with the first, so that a later collection has room for
        // whatever the first one holds.
        EXPECT_EQ(DynMemInfo(3), DynMemInfo(1));
        for (const CPoly& v : values) ASSERT_EQ(Text(v), std::string(1000, 'x'));
        DynCollect(thread);  // refused while locked
        // A reservation may normally collect to make room; under the lock it must not, and the
        // count stays at 1.
        DynReserve(thread, 1 << 20);
        EXPECT_EQ(thread.m_nCollections, 1u);
        CollectUnlock(thread);
        DynCollect(thread);
        EXPECT_EQ(thread.m_nCollections, 2u);
        // With the lock gone the 300 strings are dropped, and the 16 bytes of the one rooted
        // string remain.
        EXPECT_EQ(DynMemInfo(0), int32_t(StringBlockSize(5)));
        // After a reservation the next allocation neither collects nor moves.
        DynReserve(thread, 600000);
        uint32_t nCollections = thread.m_nCollections;
        pFirst = first->Chars();
        // The string lies just under the reserved 600000 bytes, so it fits with its header and NUL
        // and the first string keeps its address.
        DynAllocString(thread, 599000);
        EXPECT_EQ(thread.m_nCollections, nCollections);
        EXPECT_EQ(first->Chars(), pFirst);
    });
}

struct CFailure {
    bool bRaised = false;
    bool bFatal = false;
    int nLine = 0;
    // -1 means that no failure has been recorded; 0 is a code of its own.
    int32_t nCode = -1;
    bool bProgramEnd = false;
};

template <class F>
CFailure Failure(F f) {
    CFailure result;
    try {
        f();
    } catch (const CFatalAppException& e) {
        result = {true, true, e.Line()};
    } catch (const CScriptException& e) {
        result = {true, false, e.Line()};
    } catch (const CProgramEnd&) {
        result.bProgramEnd = true;
    }
    // The code is kept per thread, so Failure has to run on the thread whose heap is being tried
    // and not on the one that waits for it.
    result.nCode = CurrentRuntimeThread().m_nHeapFailure;
    return result;
}

TEST_F(Collector, FailureCodes) {
    constexpr size_t kHuge = size_t(1) << 50;  // no address space has room for it
    struct Case {
        const char* pszWhat;
        std::function<void(RuntimeThread&)> fnRun;
        int32_t nCode;
    };
    Case cases[] = {
        {"request beyond a tiny reserve",
         [](RuntimeThread& thread) {
             // Each string takes 98320 bytes with header, NUL and rounding, so two need 196640
             // where the reserve holds 196608. The first is in a root, so collecting cannot make
             // room either.
             thread.m_heapReserve = 0x30000;
             CPolyRoot keep(CPoly::String(DynAllocString(thread, 0x18000), 0x18000));
             DynAllocString(thread, 0x18000);
         },
         0},
        {"one array larger than the reserve",
         [](RuntimeThread& thread) { DynAllocArray(thread, 16777215); }, 0},
        {"locked growth beyond the reserve",
         [](RuntimeThread& thread) {
             thread.m_heapReserve = 0x30000;
             // The same sizes as in the first case, but under the lock the heap may only grow, and
             // it runs into the end of the reserve.
             CollectLock(thread);
             DynAllocString(thread, 0x18000);
             DynAllocString(thread, 0x18000);
         },
         0},
        {"first space not reserved",
         [&](RuntimeThread& thread) {
             // Set before the first allocation, because the first space is reserved only when it
             // is needed.
             thread.m_heapReserve = kHuge;
             DynAllocVector(thread);
         },
         3},
        {"second space not reserved",
         [&](RuntimeThread& thread) {
             // The first space is taken with the usual reserve. Raising the reserve afterwards
             // makes only the reservation of the second one fail.
             DynAllocVector(thread);
             thread.m_heapReserve = kHuge;
             DynCollectNow(thread);
         },
         10},
    };
    // Fresh threads are never the main thread.
    platform::SetMainThreadId(platform::CurrentThreadId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CFailure failure;
        // Every case changes the reserve or the lock of its thread, so each gets a thread of its
        // own and leaves nothing to the next.
        OnFreshThread([&] { failure = Failure([&] { c.fnRun(CurrentRuntimeThread()); }); });
        EXPECT_TRUE(failure.bFatal);
        EXPECT_EQ(failure.nLine, 102);
        EXPECT_EQ(failure.nCode, c.nCode);
    }
    // On the main thread any code but 0 ends the program: the crash report, then the end that
    // the program's top takes through its exit steps; later reports return at once.
    RecordBoxes();
    RuntimeThread& main = CurrentRuntimeThread();
    // Unlike the fresh threads this one lives on between tests, so spaces it may already have are
    // given back first. Afterwards the reserve is restored and the spaces are dropped again.
    DynFreeSpaces(main);
    CFailure failure = Failure([&] {
        DynAllocVector(main);
        main.m_heapReserve = kHuge;
        DynCollectNow(main);
    });
    main.m_heapReserve = kHeapReserve;
    DynFreeSpaces(main);
    // The same failure that raises a fatal exception on other threads arrives here as the end of
    // the program.
    EXPECT_TRUE(failure.bProgramEnd);
    EXPECT_EQ(failure.nCode, 10);
    EXPECT_EQ(ExitSystem.load(), 2u);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "FatalAppError: Out of Dynamic Memory");
    EXPECT_EQ(boxes[2], "TROLM Exception in MainThread");
}

// Where the host refuses to commit more of a space, a request that fits what is committed
// already is met (the spare beyond it is policy), and nothing fails.
TEST_F(Collector, RefusedCommitCostsOnlyTheSpare) {
    // A child process keeps the refused commits away from the other tests. Its result is a number:
    // 0 for success, 1 to 4 for the check that failed, and 100 if commits cannot be made to fail
    // here.
    int nResult = testsupport::InChild([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        DynFreeSpaces(thread);
        thread.m_nHeapFailure = -1;
        thread.m_nCollections = 0;
        // 60 KB that survive, then 60 KB of garbage, in the first commit: the next 20 KB collect
        // and then fit it, but not with the 64 KB spare a collection asks for.
        CPolyRoot kept(thread, NewString(thread, std::string(60000, 'k')));
        DynAllocString(thread, 60000);
        // The limit is one byte above the first commit, so the second space can still be committed
        // at that size while anything larger is refused.
        if (!platformtest::MakeLargeCommitsFail(uint32_t(kHeapFirstCommit) + 1)) return 100;
        // The blocks take 60016, 60016 and 20016 bytes. Without the garbage 80032 are left, which
        // fit what is already committed, so the refused spare must not turn into a failure.
        CFailure failure = Failure([&] { DynAllocString(thread, 20000); });
        if (failure.bRaised || failure.bProgramEnd || failure.nCode != -1) return 1;
        if (thread.m_nCollections != 1) return 2;
        if (size_t(DynMemInfo(1)) != kHeapFirstCommit) return 3;
        return Text(*kept) == std::string(60000, 'k') ? 0 : 4;
    });
    if (nResult == 100) GTEST_SKIP() << "the host cannot filter system calls";
    EXPECT_EQ(nResult, 0);
}

// Where the host has no room for the space a collection copies into, a requested collection is
// left for later and the heap grows in place: nothing is lost, and nothing ends the program.
TEST_F(Collector, NoRoomForTheSecondSpaceIsNoFailure) {
    constexpr size_t kHuge = size_t(1) << 50;
    CFailure failure;
    bool bKept = false;
    // Starts at 1, and bKept at false, so that the checks at the end fail if the body broke off
    // before setting them.
    uint32_t nCollections = 1;
    OnFreshThread([&] {
        RuntimeThread& thread = CurrentRuntimeThread();
        failure = Failure([&] {
            CPolyRoot keep(NewString(thread, "kept"));
            // The first space exists already, so the huge reserve can only stop the second one.
            thread.m_heapReserve = kHuge;
            // A request through DynCollect may be put off. DynCollectNow in the same position
            // fails with code 10, as the failure test shows.
            DynCollect(thread);
            // Four times the first commit: growing would collect.
            for (int i = 0; i < 64; ++i) DynAllocString(thread, 8000);
            DynReserve(thread, 0x10000);
            bKept = Text(*keep) == "kept";
            nCollections = thread.m_nCollections;
        });
        // Done outside Failure, so the reserve is put right even if something above threw.
        thread.m_heapReserve = kHeapReserve;
    });
    EXPECT_FALSE(failure.bRaised);
    EXPECT_EQ(failure.nCode, -1);  // no failure recorded
    EXPECT_TRUE(bKept);
    EXPECT_EQ(nCollections, 0u);
}

TEST_F(Collector, SecondSpaceCanBeDroppedBetweenCollections) {
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot keep(NewString(thread, "kept"));
        DynCollectNow(thread);
        EXPECT_GT(DynMemInfo(4), 0);
        // Between collections the second space holds nothing that is needed, so it can be given
        // back. The next collection must reserve and commit it again by itself.
        DynVirtualFree(thread);
        EXPECT_EQ(DynMemInfo(3), 0);
        EXPECT_EQ(DynMemInfo(4), 0);
        DynCollectNow(thread);
        EXPECT_EQ(Text(*keep), "kept");
        EXPECT_EQ(DynMemInfo(3), DynMemInfo(1));
    });
}

// An automation object that counts its releases.
class CCountedObject : public platform::IUnknown {
public:
    uint32_t AddRef() override { return 1; }
    // Releases are counted and nothing is deleted, since the objects are static and outlive the
    // heaps that point to them.
    uint32_t Release() override {
        ++m_nReleases;
        return 0;
    }
    // Converted to the interface pointer before it becomes a number, because whoever reads the
    // cell takes it for an IUnknown and not for this class.
    uint64_t Cell() { return uint64_t(uintptr_t(static_cast<platform::IUnknown*>(this))); }
    int m_nReleases = 0;
};

TEST_F(Collector, ComRegisterKeepsReachedCellsAndReleasesTheRest) {
    static CCountedObject kept, lost;
    // The objects are static, so the counts of an earlier run in the same process are cleared.
    kept.m_nReleases = lost.m_nReleases = 0;
    OnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot reached(CPoly::Com(DynAllocCell(thread), 0));
        CPolyRoot reachedNull(CPoly::Com(DynAllocCell(thread), 0));
        // No root holds this cell. The pointer is good until the collection below, which must
        // notice that the cell was not reached and release the object in it.
        uint64_t* pLost = DynAllocCell(thread);
        *reached->ComCell() = kept.Cell();
        *pLost = lost.Cell();
        DynRegisterComCell(thread, reached->ComCell());
        DynRegisterComCell(thread, reachedNull->ComCell());
        DynRegisterComCell(thread, pLost);
        DynCollectNow(thread);
        // Three cells were registered and one entry is left. The lost cell was released, and the
        // other reached one holds 0, so there is nothing to keep track of.
        ASSERT_EQ(thread.m_comRefs.size(), 1u);
        // The register holds addresses of cells, so the entry must have followed the cell to its
        // new place.
        EXPECT_EQ(thread.m_comRefs[0], reached->ComCell());
        EXPECT_EQ(*reached->ComCell(), kept.Cell());
        DynCollectNow(thread);
        EXPECT_EQ(thread.m_comRefs.size(), 1u);
        EXPECT_EQ(thread.m_comRefs[0], reached->ComCell());
    });
    // Read after the thread has ended: giving back the heap does not release what its cells still
    // hold.
    EXPECT_EQ(kept.m_nReleases, 0);
    EXPECT_EQ(lost.m_nReleases, 1);
}

// An array of one element, as arrays become once collections have taken their spare places.
ArrayHead* OneElementArray(RuntimeThread& thread, const CPoly& element) {
    // DynAllocArray would give 16 places and 280 bytes. One place makes it 8 + 16 + 16 = 40, which
    // keeps a million levels at 40 MB.
    auto* pHead =
        static_cast<ArrayHead*>(DynAllocRaw(thread, sizeof(ArrayHead) + kValueSize, kBlockArray));
    pHead->m_nCount = 1;
    pHead->m_nCapacity = 1;
    pHead->m_pElements = reinterpret_cast<CPoly*>(pHead + 1);
    pHead->m_pElements[0] = element;
    return pHead;
}

TEST_F(Collector, DeepListNeedsNoNativeStack) {
    OnFreshThread([] {
        // Copying one native frame per level would overflow this thread's stack many times over.
        constexpr int kDepth = 1000000;
        RuntimeThread& thread = CurrentRuntimeThread();
        // The list takes 40000016 bytes, and each space must hold it whole; 64 MB leaves room for
        // that.
        thread.m_heapReserve = size_t(64) << 20;
        CPolyRoot list(CPoly::String(TextToSpan("bottom")));
        // The list is built from the inside out. Under the lock the heap just grows, instead of
        // copying the ever longer list again and again.
        CollectLock(thread);
        for (int i = 0; i < kDepth; ++i) *list = CPoly::Array(OneElementArray(thread, *list));
        CollectUnlock(thread);
        for (int k = 0; k < 2; ++k) {
            DynCollectNow(thread);
            EXPECT_EQ(DynMemInfo(0), int32_t(kDepth * ArrayBlockSize(1) + StringBlockSize(6)));
            CPoly v = *list;
            int nDepth = 0;
            // Walked with a loop as well, so that the check itself needs no deep native stack
            // either.
            for (; v.Tag() == kPolyArray; ++nDepth) {
                ASSERT_EQ(v.Head()->m_nCount, 1u);
                v = v.Head()->m_pElements[0];
            }
            EXPECT_EQ(nDepth, kDepth);
            EXPECT_EQ(Text(v), "bottom");
        }
    });
}

// The stress test: random graphs built in the heap and in a model side by side, checked after
// every collection.
class CHeapModel {
public:
    // The empty string has a kind of its own because all empty strings share the one static text:
    // it has no block and therefore cannot be a node.
    enum class EKind { Nil, Int, Empty, Node };
    struct Ref {
        EKind eKind = EKind::Nil;
        int32_t n = 0;  // the INT, or the node index
    };
    struct Node {
        uint32_t nTag;
        std::string strText;
        // The model's side of the elements or members, in the same order as in the heap block.
        std::vector<Ref> slots;
        uint32_t nCapacity = 0;
        std::array<float, 3> xyz{};
    };

    explicit CHeapModel(uint32_t nSeed)
        : m_thread(CurrentRuntimeThread()),
          m_random(nSeed),
          m_stack(m_thread, 24),
          m_globals(kGlobalSlots) {
        m_thread.m_pGlobalPage = m_globals.data();
        for (int i = 0; i < 6; ++i) m_roots.push_back(std::make_unique<CPolyRoot>());
        for (CPoly& v : m_registered) DynAddRoot(&v);
        // Root places, each beside its model; header slots in the stack are left alone.
        for (size_t i = 0; i < m_stack.m_slots.size(); ++i) {
            if (i % 8 == 7) {
                m_stack[i] = CPoly{0x80000002u, 0, uint64_t(0x1000 + i)};
                continue;
            }
            m_places.push_back(&m_stack[i]);
        }
        for (int i = 0; i < 8; ++i) m_places.push_back(&m_globals[i * 40]);
        for (auto& pRoot : m_roots) m_places.push_back(&pRoot->Value());
        for (CPoly& v : m_registered) m_places.push_back(&v);
        // The two lists run side by side: m_rootRefs[i] is the model of the value at m_places[i].
        // Of the 24 stack slots 21 are usable, and with 8 globals, 6 roots and 4 registered values
        // there are 39 places. They are raw pointers, so the containers behind them must keep
        // their size.
        m_rootRefs.resize(m_places.size());
    }
    ~CHeapModel() {
        // The registered values are members of this object, so the thread has to forget them
        // before they go.
        for (CPoly& v : m_registered) DynRemoveRoot(&v);
        m_thread.m_pGlobalPage = nullptr;
    }

    void Step() {
        // Of 100 steps about 45 store something new, 30 share something existing, 10 overwrite
        // with a scalar, 7 change a vector and 8 collect.
        uint32_t nChoice = Pick(100);
        if (nChoice < 45) {
            StoreNew();
        } else if (nChoice < 75) {
            StoreExisting();
        } else if (nChoice < 85) {
            StoreScalar();
        } else if (nChoice < 92) {
            ChangeVector();
        } else {
            Collect();
        }
    }

    void Collect() {
        // Before the first allocation there is nothing to collect, and nothing is counted.
        uint32_t nBefore = m_thread.m_nCollections;
        DynCollectNow(m_thread);
        // The model is moved on by as many collections as the thread has counted, which may be
        // none.
        for (uint32_t k = nBefore; k < m_thread.m_nCollections; ++k) ModelCollected();
        Check(true);
    }

    // bExactLive: right after a collection, when the space holds nothing but what is reached.
    void Check(bool bExactLive) {
        std::unordered_map<uint64_t, int32_t> byAddress;
        std::vector<uint64_t> addressOf(m_nodes.size(), 0);
        std::vector<std::pair<const CPoly*, Ref>> pending;
        for (size_t i = 0; i < m_places.size(); ++i)
            pending.push_back({m_places[i], m_rootRefs[i]});
        for (size_t i = 7; i < m_stack.m_slots.size(); i += 8) {
            ASSERT_EQ(m_stack[i].m_nWord1, 0x1000 + i);
        }
        // Each collection must have been replayed in the model, or the expected capacities below
        // would be out of date.
        ASSERT_EQ(m_nModelled, m_thread.m_nCollections);
        size_t nLive = 0;
        char* pStart = m_thread.m_heap.Start();
        // Heap and model are walked together from the roots, each heap value beside the reference
        // that describes it. An own list of pending pairs takes the place of recursion.
        while (!pending.empty()) {
            auto [pValue, ref] = pending.back();
            pending.pop_back();
            const CPoly& v = *pValue;
            switch (ref.eKind) {
                case EKind::Nil:
                    ASSERT_EQ(v, CPoly{});
                    continue;
                case EKind::Int:
                    ASSERT_EQ(v, CPoly::Int(ref.n));
                    continue;
                case EKind::Empty:
                    ASSERT_EQ(v.Tag(), kPolyString);
                    ASSERT_EQ(v.Chars(), EmptyString());
                    continue;
                case EKind::Node:
                    break;
            }
            const Node& node = m_nodes[size_t(ref.n)];
            ASSERT_EQ(v.Tag(), node.nTag);
            // A node met again must lie where it was first found. Stopping here also ends the walk
            // on cycles.
            if (addressOf[size_t(ref.n)] != 0) {
                ASSERT_EQ(v.m_nWord1, addressOf[size_t(ref.n)]) << "sharing lost";
                continue;
            }
            // The reverse of the check above: a block already taken by one node must not turn up
            // as another.
            ASSERT_EQ(byAddress.count(v.m_nWord1), 0u) << "two nodes in one block";
            addressOf[size_t(ref.n)] = v.m_nWord1;
            byAddress[v.m_nWord1] = ref.n;
            char* pData = reinterpret_cast<char*>(uintptr_t(v.m_nWord1));
            // The data must lie between the start and the top of the current space; an address
            // left over from the old one would fall outside.
            ASSERT_GE(pData, pStart + kBlockHeaderSize);
            ASSERT_LT(pData, m_thread.m_pHeapTop);
            nLive += SizeWord(pData);
            if (node.nTag == kPolyString) {
                ASSERT_EQ(Text(v), node.strText);
                ASSERT_EQ(v.Chars()[v.Length()], '\0');
                ASSERT_EQ(SizeWord(pData), StringBlockSize(v.Length()));
            } else if (node.nTag == kPolyVector) {
                ASSERT_EQ(std::memcmp(v.VectorData(), node.xyz.data(), 12), 0);
            } else if (node.nTag == kPolyArray) {
                ArrayHead* pHead = v.Head();
                ASSERT_EQ(pHead->m_nCount, node.slots.size());
                ASSERT_EQ(pHead->m_nCapacity, node.nCapacity)
                    << "node " << ref.n << " of " << m_nodes.size() << " count "
                    << node.slots.size() << " collections " << m_thread.m_nCollections;
                ASSERT_EQ(SizeWord(pData), ArrayBlockSize(node.nCapacity));
                for (size_t i = 0; i < node.slots.size(); ++i)
                    pending.push_back({&pHead->m_pElements[i], node.slots[i]});
            } else {
                ASSERT_EQ(SizeWord(pData), kBlockHeaderSize + kValueSize * node.slots.size());
                // The instance was made with its member count as the class record number, so a
                // damaged number shows here.
                ASSERT_EQ(v.ClassRecord(), uint32_t(node.slots.size()));
                for (size_t i = 0; i < node.slots.size(); ++i)
                    pending.push_back({&v.Members()[i], node.slots[i]});
            }
        }
        if (bExactLive) {
            // The sizes of the blocks reached, each counted once, must equal the bytes in use.
            // More in use means copies or garbage.
            ASSERT_EQ(size_t(DynMemInfo(0)), nLive) << "blocks copied twice or garbage kept";
        }
    }

    uint32_t Collections() const { return m_thread.m_nCollections; }

private:
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap around; the walk checks for empty
    // nodes before it asks.
    uint32_t Pick(uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_random);
    }

    // A place reached from a random root by a short random walk: the heap value and its model.
    struct Place {
        CPoly* pValue;
        Ref* pRef;
    };
    // Takes up to 4 steps down from a random root, keeping the heap value and its reference in
    // step. The value pointer holds until the next allocation, the reference pointer until a node
    // is added.
    Place Walk() {
        size_t nRoot = Pick(uint32_t(m_places.size()));
        Place place{m_places[nRoot], &m_rootRefs[nRoot]};
        for (uint32_t nSteps = Pick(5); nSteps > 0; --nSteps) {
            if (place.pRef->eKind != EKind::Node) break;
            Node& node = m_nodes[size_t(place.pRef->n)];
            if (node.slots.empty()) break;
            size_t i = Pick(uint32_t(node.slots.size()));
            CPoly* pChildren = node.nTag == kPolyArray ? place.pValue->Head()->m_pElements
                                                       : place.pValue->Members();
            place = {&pChildren[i], &node.slots[i]};
        }
        return place;
    }

    // A new block in a root, then stored at a random place.
    void StoreNew() {
        uint32_t nBefore = m_thread.m_nCollections;
        CPolyRoot fresh;
        Node node;
        // The index the node will have once it is appended below; nothing else adds nodes in
        // between.
        Ref ref{EKind::Node, int32_t(m_nodes.size())};
        switch (Pick(4)) {
            case 0: {
                uint32_t nLength = Pick(40);
                for (uint32_t i = 0; i < nLength; ++i) node.strText += char('a' + Pick(26));
                *fresh = NewString(m_thread, node.strText);
                node.nTag = kPolyString;
                // An empty text has no block, so it is modelled as Empty and no node is added for
                // it.
                if (nLength == 0) ref = {EKind::Empty, 0};
                break;
            }
            case 1: {
                uint32_t nCount = Pick(20);
                *fresh = CPoly::Array(DynAllocArray(m_thread, nCount));
                node.nTag = kPolyArray;
                node.slots.resize(nCount);
                // For instance 17 elements start with 32 places, and collections shrink that from
                // here on.
                node.nCapacity = ArrayCapacityFor(nCount);
                break;
            }
            case 2: {
                uint32_t nMembers = 1 + Pick(6);
                *fresh = CPoly::Instance(DynAllocValues(m_thread, nMembers * kValueSize), nMembers);
                node.nTag = kPolyInstance;
                node.slots.resize(nMembers);
                break;
            }
            default:
                *fresh = CPoly::Vector(DynAllocVector(m_thread));
                node.nTag = kPolyVector;
                break;
        }
        // Collections the allocation ran saw the graph as it was before the new node.
        for (uint32_t k = nBefore; k < m_thread.m_nCollections; ++k) ModelCollected();
        // Appending may move the list of nodes, so it has to come before the walk, whose result
        // points into that list.
        if (ref.eKind == EKind::Node) m_nodes.push_back(node);
        // The walk comes after the allocation because a collection there would have moved the
        // place it found. The new block is held by its root until then.
        Place place = Walk();
        *place.pValue = *fresh;
        *place.pRef = ref;
    }

    // A reference to something already reached, stored elsewhere: sharing and cycles.
    void StoreExisting() {
        // Nothing allocates between the two walks, so the first place is still good when the
        // second is found. If the target lies inside the source, a cycle arises.
        Place from = Walk();
        Place to = Walk();
        *to.pValue = *from.pValue;
        *to.pRef = *from.pRef;
    }

    void StoreScalar() {
        Place to = Walk();
        if (Pick(2) == 0) {
            *to.pValue = CPoly{};
            *to.pRef = {};
        } else {
            int32_t n = int32_t(Pick(1000000)) - 500000;
            *to.pValue = CPoly::Int(n);
            *to.pRef = {EKind::Int, n};
        }
    }

    // Vectors change in place, so every holder must see it.
    void ChangeVector() {
        Place place = Walk();
        if (place.pRef->eKind != EKind::Node) return;
        Node& node = m_nodes[size_t(place.pRef->n)];
        if (node.nTag != kPolyVector) return;
        size_t i = Pick(3);
        // Eighths below 125 are exact in a float, so heap and model can be compared byte for byte.
        node.xyz[i] = float(Pick(1000)) / 8;
        place.pValue->VectorData()[i] = node.xyz[i];
    }

    // What a collection does to the model: reached arrays shed half their spare places.
    void ModelCollected() {
        ++m_nModelled;
        std::vector<bool> seen(m_nodes.size());
        std::vector<Ref> pending(m_rootRefs.begin(), m_rootRefs.end());
        while (!pending.empty()) {
            Ref ref = pending.back();
            pending.pop_back();
            // A node is handled once per collection however many places share it; shrinking it
            // twice would put the model ahead of the heap. Nodes not reached keep their old
            // capacity, which does no harm: references are copied only from places reached, so
            // such a node cannot come back.
            if (ref.eKind != EKind::Node || seen[size_t(ref.n)]) continue;
            seen[size_t(ref.n)] = true;
            Node& node = m_nodes[size_t(ref.n)];
            if (node.nTag == kPolyArray)
                node.nCapacity = ShrunkCapacity(uint32_t(node.slots.size()), node.nCapacity);
            pending.insert(pending.end(), node.slots.begin(), node.slots.end());
        }
    }

    RuntimeThread& m_thread;
    std::mt19937 m_random;
    CTestStack m_stack;
    std::vector<CPoly> m_globals;
    std::vector<std::unique_ptr<CPolyRoot>> m_roots;
    std::array<CPoly, 4> m_registered{};
    std::vector<CPoly*> m_places;
    std::vector<Ref> m_rootRefs;
    // Nodes are appended and not removed, so an index names the same node for the whole run.
    std::vector<Node> m_nodes;
    uint32_t m_nModelled = 0;
};

TEST_F(Collector, RandomGraphsSurviveCollectionsAsModelled) {
    // The fixed seed gives the same sequence each time, the random one tries new graphs on every
    // run.
    std::vector<uint32_t> seeds = {20261214u, std::random_device{}()};
    for (uint32_t nSeed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        OnFreshThread([&] {
            // A small reserve makes allocations collect as well.
            CurrentRuntimeThread().m_heapReserve = 0x100000;
            CHeapModel model(nSeed);
            for (int i = 0; i < 20000; ++i) {
                model.Step();
                // A failed assertion only leaves the method it stands in, so the loop asks for
                // failures itself and stops at the first one.
                if (::testing::Test::HasFatalFailure()) return;
            }
            model.Collect();
            // About 8 in 100 of the 20000 steps ask for a collection, some 1600, so 1000 leaves
            // room for chance and still shows that the collector was really put to work.
            EXPECT_GT(model.Collections(), 1000u);
        });
    }
}

}  // namespace

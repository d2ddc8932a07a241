#include "script/runtime/DynMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "script/runtime/StringHeader.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace {

using runtimetest::CRuntimeTest;

class DynMemory : public CRuntimeTest {};

uint32_t SizeWord(const char* pChars) {
    uint32_t nSize;
    std::memcpy(&nSize, pChars - 8, sizeof nSize);
    return nSize;
}

// Runs f on a thread of its own, whose heap is fresh and released when it ends.
template <class F>
void DynMemoryOnFreshThread(F f) {
    std::thread thread(f);
    thread.join();
}

TEST_F(DynMemory, StringBlocksAreEightAlignedWithTheirSize) {
    DynMemoryOnFreshThread([] {
        struct Case {
            uint32_t nLength;
            uint32_t nBlock;
        };
        char* pPrevious = nullptr;
        uint32_t nPreviousBlock = 0;
        for (auto [nLength, nBlock] : std::initializer_list<Case>{
                 {1, 16}, {3, 16}, {4, 16}, {7, 16}, {8, 24}, {15, 24}, {16, 32}, {100, 112}}) {
            SCOPED_TRACE(nLength);
            std::string strText(nLength, 'k');
            CStringSpan span = TextToSpan(strText.c_str());
            ASSERT_EQ(span.m_nLength, nLength);
            EXPECT_EQ(std::string(span.m_pChars), strText);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(span.m_pChars) % 8, 0u);
            EXPECT_EQ(StringHeader(span.m_pChars), kStringHeap);
            EXPECT_EQ(SizeWord(span.m_pChars), nBlock);
            EXPECT_EQ(StringBlockSize(nLength), nBlock);
            // Blocks lie end to end.
            if (pPrevious) {
                EXPECT_EQ(span.m_pChars, pPrevious + nPreviousBlock);
            }
            pPrevious = const_cast<char*>(span.m_pChars);
            nPreviousBlock = nBlock;
        }
    });
}

TEST_F(DynMemory, EmptyTextAllocatesNothing) {
    DynMemoryOnFreshThread([] {
        CStringSpan first = TextToSpan("a");
        EXPECT_EQ(TextToSpan("").m_pChars, EmptyString());
        EXPECT_EQ(TextToSpan(nullptr).m_pChars, EmptyString());
        EXPECT_EQ(DynAllocString(CurrentRuntimeThread(), 0), EmptyString());
        EXPECT_EQ(TextToSpan("b").m_pChars, first.m_pChars + 16);
    });
}

// The allocation that never collects takes what fits in the committed space, as the plain one
// would, and refuses the rest without collecting, committing or moving anything.
TEST_F(DynMemory, TryAllocationTakesOnlyWhatFitsWithoutACollection) {
    DynMemoryOnFreshThread([] {
        RuntimeThread& thread = CurrentRuntimeThread();
        EXPECT_EQ(DynTryAllocString(thread, 0), EmptyString());
        // Before the first allocation there is no space at all.
        EXPECT_EQ(DynTryAllocString(thread, 1), nullptr);
        char* pFirst = DynAllocString(thread, 3);
        char* pNext = DynTryAllocString(thread, 5);
        ASSERT_EQ(pNext, pFirst + 16);
        EXPECT_EQ(SizeWord(pNext), 16u);
        EXPECT_EQ(StringHeader(pNext), kStringHeap);
        EXPECT_EQ(pNext[5], '\0');
        EXPECT_EQ(DynTryAllocString(thread, -1), nullptr);
        // Up to the committed end exactly, then nothing more.
        size_t nRoom = size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop);
        char* pLast = DynTryAllocString(thread, int32_t(nRoom - StringBlockSize(0)));
        ASSERT_NE(pLast, nullptr);
        EXPECT_EQ(thread.m_pHeapTop, thread.m_heap.m_pCommit);
        uint32_t nCollections = thread.m_nCollections;
        char* pCommit = thread.m_heap.m_pCommit;
        EXPECT_EQ(DynTryAllocString(thread, 1), nullptr);
        EXPECT_EQ(thread.m_nCollections, nCollections);
        EXPECT_EQ(thread.m_heap.m_pCommit, pCommit);
        EXPECT_EQ(thread.m_pHeapTop, pCommit);
    });
}

TEST_F(DynMemory, HeapGrowsBeyondItsFirstCommit) {
    DynMemoryOnFreshThread([] {
        // 600 strings of 1000 characters pass the first 128 KB; they are roots on the value
        // stack, so they survive whatever collections the growth runs.
        auto Text = [](int i) { return std::to_string(i) + std::string(1000 - 3, '.'); };
        RuntimeThread& thread = CurrentRuntimeThread();
        std::vector<CPoly> stack(600);
        thread.m_pStackMark = stack.data();
        thread.m_pStackTop = stack.data() + stack.size();
        for (int i = 100; i < 700; ++i) stack[i - 100] = CPoly::String(TextToSpan(Text(i).c_str()));
        EXPECT_GT(DynMemInfo(1), int32_t(kHeapFirstCommit));
        for (int i = 100; i < 700; ++i) {
            const CPoly& value = stack[i - 100];
            ASSERT_EQ(std::string(value.Chars(), value.Length()), Text(i));
            ASSERT_EQ(value.Chars()[1000], '\0');
        }
        thread.m_pStackMark = thread.m_pStackTop = nullptr;
    });
}

TEST_F(DynMemory, RequestsThatCannotBeMetAreFatal) {
    bool bNegative = false;
    bool bBeyond = false;
    DynMemoryOnFreshThread([&] {
        RuntimeThread& thread = CurrentRuntimeThread();
        thread.m_heapReserve = 0x40000;
        try {
            DynAllocString(thread, -1);
        } catch (const CFatalAppException& e) {
            bNegative = std::string(e.File()) == "mem";
        }
        // The first string stays reached, so the second cannot be made room for.
        CPolyRoot first(CPoly::String(DynAllocString(thread, 0x20000), 0x20000));
        try {
            DynAllocString(thread, 0x20000);
        } catch (const CFatalAppException& e) {
            bBeyond = e.Line() == 102;
        }
    });
    EXPECT_TRUE(bNegative);
    EXPECT_TRUE(bBeyond);
}

}  // namespace

// Strings of the string allocator: only its own blocks are freed, once each, and a freed block
// is released only when no live thread's collection meets a value naming it any more.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "script/runtime/AllocatedStrings.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/Extern.h"
#include "script/runtime/StringHeader.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace {

using runtimetest::CRuntimeTest;

class AllocatedStrings : public CRuntimeTest {
protected:
    void TearDown() override {
        ExternClearAll();
        CRuntimeTest::TearDown();
    }
};

// A collection of the calling thread with its heap in use.
void Collect() {
    RuntimeThread& thread = CurrentRuntimeThread();
    DynAllocString(thread, 8);
    DynCollectNow(thread);
}

// Another thread that holds a RuntimeThread and runs what it is given until it is let go.
class CHelperThread {
public:
    CHelperThread() : m_thread([this] { Run(); }) { Do([] { CurrentRuntimeThread(); }); }
    ~CHelperThread() {
        Do(nullptr);
        m_thread.join();
    }
    // Runs fn on the helper and waits for it; null ends the helper.
    void Do(std::function<void()> fn) {
        std::unique_lock lock(m_mutex);
        m_fnTask = fn ? std::move(fn) : std::function<void()>([this] { m_bEnd = true; });
        m_bTask = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return !m_bTask; });
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_bEnd) {
            m_cv.wait(lock, [this] { return m_bTask; });
            m_fnTask();
            m_bTask = false;
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_fnTask;
    bool m_bTask = false;
    bool m_bEnd = false;
    std::thread m_thread;
};

TEST_F(AllocatedStrings, NewBlocksAreZeroedAndFreedOnce) {
    CurrentRuntimeThread();
    char* pChars = AllocatedStringNew(100);
    EXPECT_EQ(StringHeader(pChars), kStringAllocated);
    EXPECT_EQ(std::string(pChars, 101), std::string(101, '\0'));
    EXPECT_EQ(AllocatedStringFree(pChars), EAllocatedStringFree::Freed);
    EXPECT_EQ(StringHeader(pChars), kStringHeap);
    EXPECT_EQ(AllocatedStringFree(pChars), EAllocatedStringFree::NotAllocated);
    Collect();
    EXPECT_EQ(AllocatedStringsPending(), 0u);

    char* pCut = AllocatedStringNew(3);
    pCut[3] = 'x';
    EXPECT_EQ(AllocatedStringFree(pCut), EAllocatedStringFree::EndingDestroyed);
    Collect();
    EXPECT_EQ(AllocatedStringsPending(), 0u);
}

TEST_F(AllocatedStrings, OtherBlocksWithTheSameHeaderAreNotFreed) {
    // A block of the same layout that the allocator did not make, as compiled constants are.
    char* pBlock = static_cast<char*>(std::malloc(8));
    char* pChars = pBlock + 4;
    SetStringHeader(pChars, kStringAllocated);
    std::memcpy(pChars, "abc", 4);
    EXPECT_EQ(AllocatedStringFree(pChars), EAllocatedStringFree::NotAllocated);
    EXPECT_EQ(StringHeader(pChars), kStringAllocated);
    EXPECT_EQ(AllocatedStringFree(EmptyString()), EAllocatedStringFree::NotAllocated);
    std::free(pBlock);
    // A value inside a block names no block.
    char* pOwn = AllocatedStringNew(4);
    EXPECT_EQ(AllocatedStringFree(pOwn + 1), EAllocatedStringFree::NotAllocated);
    EXPECT_EQ(AllocatedStringFree(pOwn), EAllocatedStringFree::Freed);
    Collect();
}

TEST_F(AllocatedStrings, FreedBlockLivesWhileAValueNamesIt) {
    char* pChars = AllocatedStringNew(5);
    std::memcpy(pChars, "hello", 5);
    CPolyRoot value(CPoly::String(pChars, 5));
    ASSERT_EQ(AllocatedStringFree(pChars), EAllocatedStringFree::Freed);
    for (int i = 0; i < 3; ++i) {
        Collect();
        EXPECT_EQ(AllocatedStringsPending(), 1u);
        EXPECT_EQ(std::string(value->Chars(), value->Length()), "hello");  // ASan: not freed
    }
    *value = CPoly::Nil();
    Collect();
    EXPECT_EQ(AllocatedStringsPending(), 0u);
}

TEST_F(AllocatedStrings, EveryLiveThreadMustConfirm) {
    CHelperThread other;
    char* pChars = AllocatedStringNew(2);
    ASSERT_EQ(AllocatedStringFree(pChars), EAllocatedStringFree::Freed);
    Collect();  // this thread names it nowhere
    EXPECT_EQ(AllocatedStringsPending(), 1u);
    other.Do(Collect);
    EXPECT_EQ(AllocatedStringsPending(), 0u);
}

TEST_F(AllocatedStrings, AValueOnAnotherThreadKeepsTheBlockAfterItsOwnerEnds) {
    CHelperThread holder;
    CPoly handedOver;
    {
        CHelperThread owner;
        owner.Do([&] {
            char* pChars = AllocatedStringNew(3);
            std::memcpy(pChars, "abc", 3);
            handedOver = CPoly::String(pChars, 3);
        });
        holder.Do([&] { DynAddRoot(&handedOver); });
        owner.Do([&] { EXPECT_EQ(AllocatedStringFree(handedOver.Chars()), EAllocatedStringFree::Freed); });
    }
    Collect();
    holder.Do(Collect);
    EXPECT_EQ(AllocatedStringsPending(), 1u);
    holder.Do([&] { EXPECT_EQ(std::string(handedOver.Chars(), 3), "abc"); });
    holder.Do([&] {
        DynRemoveRoot(&handedOver);
        Collect();
    });
    EXPECT_EQ(AllocatedStringsPending(), 0u);
}

TEST_F(AllocatedStrings, ExternCellsKeepCopiesOfFreedBlocks) {
    CPoly* pCell = ExternCell(0);
    {
        CHelperThread owner;
        owner.Do([&] {
            RuntimeThread& thread = CurrentRuntimeThread();
            char* pChars = AllocatedStringNew(4);
            std::memcpy(pChars, "kept", 4);
            CPolyRoot value(thread, CPoly::String(pChars, 4));
            ASSERT_EQ(AllocatedStringFree(pChars), EAllocatedStringFree::Freed);
            // Stored after the free: the value still names the block, which is still there.
            ExternStore(thread, pCell, *value);
        });
    }
    CHelperThread reader;
    reader.Do([&] {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPoly copy = ExternRead(thread, pCell);
        ASSERT_EQ(copy.m_nTag, kPolyString);
        EXPECT_EQ(std::string(copy.Chars(), copy.Length()), "kept");
        EXPECT_NE(StringHeader(copy.Chars()), kStringAllocated);
    });
    Collect();
    EXPECT_EQ(AllocatedStringsPending(), 0u);
}

}  // namespace

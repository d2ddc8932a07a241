/*
 * Checks the memory a compiler works in: how it grows, where it ends, who gets it and when it is
 * given back. Creating a compiler provides the scratch area, and PrepareEntry adds the buffers its
 * kind of source needs. When the compiler is destroyed they go to pools for the next one, and
 * CompilerIdleRelease empties those pools after enough idle time. The pools outlive a single
 * compiler, so the tests depend on the order in which compilers end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/threads/Clock.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/tests/CompilerTestUtil.h"

namespace {

using namespace compilertest;

class WorkBuffers : public CCompilerTest {};

TEST_F(WorkBuffers, TheCodeBufferHolds32768CellsAndGrowsInSteps) {
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    p->PrepareEntry(kSourceFunction);
    EXPECT_EQ(p->m_codeBuf.Committed(), 16384u);
    bool bOk = p->Run([&] {
        // A cell has 8 bytes, so 2048 cells fill the first 16384 bytes exactly. The single cell
        // after them forces the next step of 16384.
        p->CodeCells(2048)[2047] = 1;
        EXPECT_EQ(p->m_codeBuf.Committed(), 16384u);
        p->CodeCells(1)[0] = 2;
        EXPECT_EQ(p->m_codeBuf.Committed(), 32768u);
        // 2049 cells are in use, so these 30719 bring the total to 32768 and their last index is
        // 30718.
        uint64_t* pCells = p->CodeCells(32768 - 2049);
        pCells[32768 - 2050] = 3;  // the last cell
    });
    EXPECT_TRUE(bOk);
    EXPECT_EQ(p->m_nCodeUsed, 32768u);
    EXPECT_TRUE(m_messages.empty());
    // The buffer is full, so one more cell ends the run: Run returns false instead of handing out
    // memory past the end.
    EXPECT_FALSE(p->Run([&] { p->CodeCells(1); }));
    EXPECT_EQ(LastMessage(), "OUT OF MEMORY for CodeBuf");
    EXPECT_EQ(m_messages.back().nLevel, kMsgInternal);
    EXPECT_EQ(m_messages.size(), 1u) << "the ending is not reported again";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "(1): OUT OF MEMORY for CodeBuf");
}

TEST_F(WorkBuffers, EachGrowingBufferHasItsMessage) {
    struct Case {
        uint32_t nWords;  // tree words, then line entries
        const char* pszMessage;
    } cases[] = {{65537, "OUT OF MEMORY for ASTBuf"}, {32768, "OUT OF MEMORY LineBuf"}};
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    p->PrepareEntry(kSourceFunction);
    // The limit applies to the sum of the requests: 65536 words fit, and a single further word
    // fails.
    EXPECT_TRUE(p->Run([&] { p->TreeWords(65536); }));
    EXPECT_FALSE(p->Run([&] { p->TreeWords(1); }));
    EXPECT_EQ(LastMessage(), cases[0].pszMessage);
    // LineEntry takes an index, not a count, so 32767 is the last valid one and 32768 already
    // fails.
    EXPECT_TRUE(p->Run([&] { *p->LineEntry(32767) = 1; }));
    EXPECT_FALSE(p->Run([&] { p->LineEntry(cases[1].nWords); }));
    EXPECT_EQ(LastMessage(), cases[1].pszMessage);
}

TEST_F(WorkBuffers, EntriesGetTheBuffersOfTheirKind) {
    struct Case {
        uint32_t nKind;
        bool bString, bDict, bAst, bCode, bLine;
    };
    for (const Case& c : std::initializer_list<Case>{
             {kSourceFunction, true, true, true, true, true},
             {kSourceOn, true, true, true, true, true},
             {kSourceClass, false, true, false, true, true},
             {kSourceTemplate, false, false, true, false, false},
             {kSourcePosture, false, false, false, false, false},
         }) {
        SCOPED_TRACE(c.nKind);
        std::unique_ptr<CCompiler> p = MakeCompiler("");
        p->PrepareEntry(c.nKind);
        EXPECT_EQ(p->m_stringBuf.IsSet(), c.bString);
        EXPECT_EQ(p->m_dictBuf.IsSet(), c.bDict);
        EXPECT_EQ(p->m_astBuf.IsSet(), c.bAst);
        EXPECT_EQ(p->m_codeBuf.IsSet(), c.bCode);
        EXPECT_EQ(p->m_lineBuf.IsSet(), c.bLine);
        if (c.bLine) {
            EXPECT_EQ(*p->LineEntry(0), 0);
        }
        // The scratch area is there for every kind in the table, even for a posture, which gets
        // none of the five buffers.
        EXPECT_NE(p->m_pScratch, nullptr);
    }
}

TEST_F(WorkBuffers, ASecondCompilationReusesTheBuffersWithTheirCommits) {
    uint8_t* pFirstCode;
    {
        std::unique_ptr<CCompiler> p = MakeCompiler("");
        p->PrepareEntry(kSourceFunction);
        // 5000 cells need 40000 bytes, which steps of 16384 round up to 49152. The second compiler
        // finds these 48 KB already committed.
        p->CodeCells(5000);
        // Kept for comparing addresses; it is not read through after its compiler has ended.
        pFirstCode = p->m_codeBuf.Base();
    }
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Code), 1u);
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 1u);
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    p->PrepareEntry(kSourceFunction);
    EXPECT_EQ(p->m_codeBuf.Base(), pFirstCode);
    EXPECT_EQ(p->m_codeBuf.Committed(), 48u * 1024);
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Code), 0u);
    // Two at once: the second one gets a buffer of its own.
    std::unique_ptr<CCompiler> pOther = MakeCompiler("");
    pOther->PrepareEntry(kSourceFunction);
    EXPECT_NE(pOther->m_codeBuf.Base(), pFirstCode);
}

TEST_F(WorkBuffers, AMinuteWithoutCompilingFreesThePools) {
    platform::CManualClock clock(5000);
    // Puts the manual clock in place for this scope, so a minute passes without waiting.
    platform::CScopedClock scoped(clock);
    { MakeCompiler("")->PrepareEntry(kSourceFunction); }
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Code), 1u);
    // Exactly 60000 ms is not yet enough; the pools are freed one millisecond later.
    clock.Advance(60000);
    CompilerIdleRelease();
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Code), 1u);
    clock.Advance(1);
    CompilerIdleRelease();
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Code), 0u);
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 0u);
    // Nothing is pending any more.
    { MakeCompiler(""); }
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 1u);
    // The new compilation started the idle time afresh, and half a minute of it does not free the
    // pool.
    clock.Advance(30000);
    CompilerIdleRelease();
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 1u);
}

TEST_F(WorkBuffers, ACompilationThatEndsWhileTheReleaseWaitsKeepsThePools) {
    platform::CManualClock clock(5000);
    platform::CScopedClock scoped(clock);
    { MakeCompiler("")->PrepareEntry(kSourceFunction); }
    // More than a minute has passed, so the release is already due when the next compiler starts.
    clock.Advance(70000);
    std::unique_ptr<CCompiler> pLive = MakeCompiler("");
    pLive->PrepareEntry(kSourceFunction);  // takes the pooled buffers
    // Needs its own thread, because the release waits for pLive, and this thread is the one that
    // ends it.
    std::thread idle([] { CompilerIdleRelease(); });
    // The release waits for the live compiler (each round of waiting sleeps on the clock);
    // when it ends, its buffers go to the pools and a compilation is pending again.
    while (clock.SleptMs() == 0) std::this_thread::yield();
    pLive.reset();
    // The pools are counted after the release has finished, so the result does not depend on
    // timing.
    idle.join();
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Code), 1u);
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 1u);
}

TEST_F(WorkBuffers, TheScratchAreaHoldsAFullStringSet) {
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    for (uint32_t i = 0; i < kMaxStringSetEntries; ++i) p->m_pScratch->m_aStringSet[i] = {"x", i};
    EXPECT_EQ(p->m_pScratch->m_aStringSet[255].m_nLength, 255u);
    // The token text lies in the scratch area itself, so the pointer is good only as long as the
    // compiler holds that area.
    EXPECT_EQ(p->m_pszTokenText, p->m_pScratch->m_szTokenText);
}

}  // namespace

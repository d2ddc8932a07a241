// The machine core: frames, calls and returns, call-site patching, TRY and THROW, native entries,
// parameters and references, script threads. Code is made with the test assembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/program/AppHooks.h"
#include "platform/testing/HostControl.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/testing/Programs.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "testsupport/Subprocess.h"

namespace {

// Declared ahead because the table of native exceptions uses it as a handler, while its body
// stands further down with the script thread helpers.
CPoly RaiseError(RuntimeThread&, CPoly*, uint32_t);

using simopstest::EmitTryReturningCaught;
using testasm::AssembleCountLoop;
using testasm::AssembleFib;
using testasm::CAssembler;
using testasm::CTestRoutine;

// The tests assemble routines into the table, enter them through Call or the Sim entry functions
// and then look at three things: the result, the texts in m_errors and the resting state of
// m_pThread.
class InterpTest : public simopstest::CSimOpsTest {
protected:
    // fib(n): n below 2 is its own result, else fib(n - 1) + fib(n - 2).
    void InstallFib() { m_table->Install(AssembleFib(Atom("fib"))); }

    // The machine is back at rest after an entry.
    void ExpectAtRest() {
        // Checked after failed entries as well as good ones: an entry can answer the right value
        // and still leave a frame, a level or a TRY record behind, and only these fields show it.
        EXPECT_EQ(m_pThread->m_pEntryFrame, nullptr);
        EXPECT_EQ(m_pThread->m_pStackMark, nullptr);
        EXPECT_EQ(m_pThread->m_nEntries, 0u);
        EXPECT_EQ(m_pThread->m_nTryLevel, 0u);
        EXPECT_EQ(m_pThread->m_nTryCount, 0u);
    }
};

// The round trip proves the labels distinct: if two instructions shared an address, OpFromAddress
// could answer only one of them, and the other row would fail.
TEST_F(InterpTest, EveryInstructionHasItsOwnLabel) {
    for (uint32_t i = 0; i < kOpCount; ++i) {
        SCOPED_TRACE(kOpInfo[i].m_pszName);
        EXPECT_EQ(OpFromAddress(OpAddress(EOp(i))), EOp(i));
    }
}

TEST_F(InterpTest, FibThroughNativeEntry) {
    InstallFib();
    struct Case {
        int32_t n, expect;
    };
    // 0 and 1 take the branch without recursion, 2 is the smallest n that calls itself (1 + 0 =
    // 1), and 10 and 20 nest calls deeply enough to show a frame that is not taken down properly.
    for (auto [n, expect] : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{10, 55}, Case{20, 6765}}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Call("fib", {CPoly::Int(n)}), CPoly::Int(expect));
        ExpectAtRest();
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(InterpTest, MissingFunctionGivesNilAndZero) {
    // The 0 is the return code expected from the entry, the same argument that the native
    // exception table fills from nRc.
    EXPECT_EQ(Call("nosuch", {}, 0), CPoly{});
    // ASSERT and not EXPECT, since the next line indexes the vector and must not run when it is
    // empty.
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Routine 'nosuch' invalid");
    ExpectAtRest();
}

// The THROW happens two frames below the TRY. Both frames, with their locals and the operands
// pushed on the way, have to go before main carries on, so mid's OpRetTop is never reached.
TEST_F(InterpTest, ThrowInCalleeLandsInCallersTry) {
    CAssembler deep(Atom("deep"), 1, 2);
    deep.Op(EOp::OpPushParam1).Op(EOp::OpThrow);
    Install(deep);
    CAssembler mid(Atom("mid"), 0, 3);
    // mid hands 42 on as its only argument; deep throws its parameter 1, so the same 42 is what
    // main must catch.
    mid.Op(EOp::OpPushInt).Int(42).Call(EOp::OpCall, Atom("deep"), 1).Op(EOp::OpRetTop);
    Install(mid);
    CAssembler main(Atom("main"), 0, 1);
    main.Op(EOp::OpPushInt).Int(1000);  // below the TRY: must survive the THROW
    // The 5 is pushed inside the TRY and is still on the stack when the THROW comes, while the
    // 1000 lies below it; the two stand on either side of the height the stack returns to.
    EmitTryReturningCaught(
        main, [&] { main.Op(EOp::OpPushInt).Int(5).Call(EOp::OpCall, Atom("mid"), 0); });
    // Reached only when the body ends without a THROW; the test would then see NIL in place of 42.
    main.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    Install(main);
    EXPECT_EQ(Call("main", {}), CPoly::Int(42));
    ExpectAtRest();
}

TEST_F(InterpTest, ThrowWithoutTryEndsEntryQuietly) {
    CAssembler a(Atom("thrower"), 0, 0);
    a.Op(EOp::OpPushInt).Int(3).Op(EOp::OpThrow);
    Install(a);
    // Preset to 99 so that the check can tell an untouched result from one set to NIL: an uncaught
    // THROW answers 0 and writes nothing here.
    CPoly result = CPoly::Int(99);
    EXPECT_EQ(SimCallFunction(Atom("thrower"), result, 0, nullptr, *m_pThread), 0);
    EXPECT_EQ(result, CPoly::Int(99));
    EXPECT_TRUE(m_errors.empty());
    ExpectAtRest();
}

// A native entry from a primitive: each level sees only its own TRY records.
CPoly CallInner(RuntimeThread& thread, CPoly*, uint32_t) {
    // Starts as NIL. An inner entry that catches its 7 gives 1 * 1000 + 7 = 1007; one that ends by
    // an uncaught THROW gives 0 * 1000 + 0 = 0, as the value is read only when its tag is INT.
    CPoly result;
    int rc = SimCallFunction(Symbols.Add("inner"), result, 0, nullptr, thread);
    // Inside the inner level's return, the outer level's records are intact again.
    return CPoly::Int(rc * 1000 + (result.m_nTag == kPolyInt ? result.IntValue() : 0));
}

// The outer TRY is open while the inner entry runs. If the inner THROW of 7 could reach it, outer
// would answer 7; the expected 5 is thrown by outer itself after the inner entry has come back.
TEST_F(InterpTest, NestedEntriesKeepTheirTryLevelsApart) {
    struct Case {
        bool bInnerTry;
        int32_t nFromPrim;  // rc * 1000 + the inner result
    };
    for (auto [bInnerTry, nFromPrim] : {Case{false, 0}, Case{true, 1007}}) {
        SCOPED_TRACE(bInnerTry);
        CAssembler inner(Atom("inner"), 0, 0);
        // Without a TRY of its own, inner stores what OpCanThrow answers in GLOBAL cell 1. It must
        // be false although outer has a TRY open, because that one belongs to another entry.
        if (bInnerTry)
            EmitTryReturningCaught(inner,
                                   [&] { inner.Op(EOp::OpPushInt).Int(7).Op(EOp::OpThrow); });
        else
            inner.Op(EOp::OpCanThrow).Op(EOp::OpPopGlobal).Int(GlobalOffset(1));
        // In the case without a TRY this is the THROW that ends the inner entry. In the other case
        // the caught value has already been returned, so control does not get here.
        inner.Op(EOp::OpPushInt).Int(7).Op(EOp::OpThrow);
        Install(inner);
        CAssembler outer(Atom("outer"), 0, 0);
        EmitTryReturningCaught(outer, [&] {
            // The answer of CallInner goes to GLOBAL cell 0 first, because the THROW that follows
            // drops whatever is on the stack.
            outer.Op(EOp::OpCallPrim0).Handler(CallInner).Op(EOp::OpPopGlobal).Int(GlobalOffset(0));
            outer.Op(EOp::OpPushInt).Int(5).Op(EOp::OpThrow);
        });
        outer.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
        Install(outer);
        EXPECT_EQ(Call("outer", {}), CPoly::Int(5));
        EXPECT_EQ(m_pThread->m_pGlobalPage[0], CPoly::Int(nFromPrim));
        if (!bInnerTry) {
            EXPECT_EQ(m_pThread->m_pGlobalPage[1], CPoly::Bool(0));
        }
        ExpectAtRest();
    }
}

TEST_F(InterpTest, PaddedCallSitePatchedAndRestored) {
    // Installing under the same name again changes the parameter count that the caller's existing
    // call site has to meet.
    auto installCallee = [&](uint32_t nParams) {
        // Stores parameters 3 and 4 (when it has them) and returns its parameter count.
        CAssembler a(Atom("callee"), nParams, 0);
        if (nParams >= 4) {
            a.Op(EOp::OpPushParam3).Op(EOp::OpPopGlobal).Int(GlobalOffset(2));
            a.Op(EOp::OpPushParam4).Op(EOp::OpPopGlobal).Int(GlobalOffset(3));
        }
        // With callee(10, 3) this stores 10 - 3 = 7 in cell 0, so it proves that padding does not
        // shift or swap the arguments that were given.
        a.Op(EOp::OpPushParam1).Op(EOp::OpPushParam2).Op(EOp::OpSub);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0));
        // The count includes padded parameters: two arguments to a callee of four give 4, and the
        // caller then returns 1000 + 4.
        a.Op(EOp::OpPCountF).Op(EOp::OpRetTop);
        Install(a);
    };
    installCallee(2);
    CAssembler caller(Atom("caller"), 0, 0);
    caller.Op(EOp::OpPushInt).Int(1000);
    // The index of the call within Code(). Size() is taken after the first push, and the 4 stands
    // for the two pushes still to come, each an instruction cell and an operand cell. Adding or
    // removing a push before the call means changing this number.
    size_t nCallCell = kCodeEntryCell + caller.Size() + 4;
    // Arguments are pushed last first, so the 10 on top becomes parameter 1.
    caller.Op(EOp::OpPushInt).Int(3).Op(EOp::OpPushInt).Int(10);  // callee(10, 3)
    caller.Call(EOp::OpCall, Atom("callee"), 2);
    caller.Op(EOp::OpAdd).Op(EOp::OpRetTop);
    const CTestRoutine& site = Install(caller);
    const CCell* pCall = site.Code() + nCallCell;

    struct Case {
        uint32_t nParams;
        EOp expectOp;
        uint64_t nExpectWord;
    };
    // The order of the cases matters: a plain call, the change to a padded one, a second run over
    // the site already padded, then the change back. In the padded word the low 16 bits are the
    // bytes given and the high bits the bytes missing; at 16 bytes a value, 2 given and 2 missing
    // make 32 and 32.
    for (auto [nParams, expectOp, nExpectWord] :
         {Case{2, EOp::OpCall, ArgBytes(2)}, Case{4, EOp::OpCallPad, 32 | (32u << 16)},
          Case{4, EOp::OpCallPad, 32 | (32u << 16)}, Case{2, EOp::OpCall, ArgBytes(2)}}) {
        SCOPED_TRACE(nParams);
        // Installs only when the count differs, so that the third case really runs the site as the
        // second one left it.
        if (m_table->Find(Atom("callee"))->m_nParams != nParams) installCallee(nParams);
        // The 9 makes the NIL check below mean something: the callee has to overwrite both cells
        // with its padded parameters.
        m_pThread->m_pGlobalPage[2] = m_pThread->m_pGlobalPage[3] = CPoly::Int(9);
        // The caller adds the count to the 1000 below the call. If the return took back too few or
        // too many bytes, OpAdd would meet another value and the sum would be wrong.
        EXPECT_EQ(Call("caller", {}), CPoly::Int(int32_t(1000 + nParams)));
        EXPECT_EQ(m_pThread->m_pGlobalPage[0], CPoly::Int(7));
        // A call takes three cells: the instruction, the callee and the byte word. All three are
        // compared, since a padded instruction with a plain word, or the reverse, would move the
        // stack by the wrong amount.
        EXPECT_EQ(OpFromAddress(pCall->m_pOp), expectOp);
        EXPECT_EQ(pCall[2].m_nWord, nExpectWord);
        EXPECT_EQ(pCall[1].m_pCode, m_table->Find(Atom("callee"))->Entry());
        if (nParams == 4) {
            EXPECT_EQ(m_pThread->m_pGlobalPage[2], CPoly{});
            EXPECT_EQ(m_pThread->m_pGlobalPage[3], CPoly{});
        }
        ExpectAtRest();
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(InterpTest, RemovedCalleeGivesNilAndIsResolvedAgainEachRun) {
    CAssembler callee(Atom("gone"), 1, 0);
    // The whole body is one return without a push, and the caller gets its own argument 4 back.
    callee.Op(EOp::OpRetInPlace);
    Install(callee);
    CAssembler caller(Atom("caller"), 0, 0);
    caller.Op(EOp::OpPushInt).Int(4).Call(EOp::OpCall, Atom("gone"), 1).Op(EOp::OpRetTop);
    Install(caller);
    EXPECT_EQ(Call("caller", {}), CPoly::Int(4));
    // The site has already run once with the callee present, so the runs below also show that it
    // does not keep using the removed routine.
    m_table->Remove(Atom("gone"));
    // Two runs, because the failure must not be remembered: each run looks the name up again and
    // reports it, so the list holds 1 text after the first and 2 after the second.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Call("caller", {}), CPoly{});
        ASSERT_EQ(m_errors.size(), size_t(run + 1));
        EXPECT_EQ(m_errors.back(), "Routine 'gone' invalid");
        ExpectAtRest();
    }
    // Defined again: the site finds it by name.
    CAssembler again(Atom("gone"), 1, 0);
    // This body adds 1, so 5 comes only from the new routine; the old one would give 4.
    again.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1).Op(EOp::OpAdd).Op(EOp::OpRetTop);
    Install(again);
    EXPECT_EQ(Call("caller", {}), CPoly::Int(5));
}

TEST_F(InterpTest, SelfCallsPassSelfAndArePaddedLikeFunctions) {
    auto installMethod = [&](uint32_t nParams) {
        CAssembler a(Atom("count"), nParams, 0);
        a.Op(EOp::OpPCountM).Op(EOp::OpRetTop);
        Install(a);
    };
    installMethod(1);
    CAssembler caller(Atom("caller"), 0, 0);
    // One push of two cells stands before the call, hence the 2.
    size_t nCallCell = kCodeEntryCell + caller.Size() + 2;
    // The count of 2 is the argument 7 and SELF.
    caller.Op(EOp::OpPushInt).Int(7).Call(EOp::OpCallSelf, Atom("count"), 2);
    // The method's result is dropped and SELF returned, so this routine shows that SELF is still
    // right after the call, whereas top returns the method's result.
    caller.Op(EOp::OpPop).Op(EOp::OpRetSelf);
    const CTestRoutine& site = Install(caller);
    CAssembler top(Atom("top"), 0, 0);
    top.Op(EOp::OpPushInt).Int(7).Call(EOp::OpCallSelf, Atom("count"), 2).Op(EOp::OpRetTop);
    Install(top);
    CPoly members[1];
    CPoly self = CPoly::Instance(members, 1);
    CPoly result;
    EXPECT_EQ(SimCallMethod(site.Code(), result, 0, &self, *m_pThread), 1);
    EXPECT_EQ(result, self);
    EXPECT_EQ(SimCallMethod(m_table->Find(Atom("top"))->Code(), result, 0, &self, *m_pThread), 1);
    // 1 although the call counted 2 values: OpPCountM leaves SELF out.
    EXPECT_EQ(result, CPoly::Int(1));
    // Three parameters and SELF make four values against the two given, so 32 bytes are padded and
    // OpPCountM answers 3.
    installMethod(3);
    EXPECT_EQ(SimCallMethod(m_table->Find(Atom("top"))->Code(), result, 0, &self, *m_pThread), 1);
    EXPECT_EQ(result, CPoly::Int(3));
    // The cells checked next belong to this routine and not to top, so it has to run with the
    // longer method too.
    EXPECT_EQ(SimCallMethod(site.Code(), result, 0, &self, *m_pThread), 1);
    EXPECT_EQ(result, self);
    EXPECT_EQ(OpFromAddress(site.Code()[nCallCell].m_pOp), EOp::OpCallSelfPad);
    EXPECT_EQ(site.Code()[nCallCell + 2].m_nWord, 32 | (32u << 16));
    m_table->Remove(Atom("count"));
    // A missing method gives NIL with return code 1, as the entry itself ran to its end; the text
    // names the class of SELF as well as the method.
    EXPECT_EQ(SimCallMethod(m_table->Find(Atom("top"))->Code(), result, 0, &self, *m_pThread), 1);
    EXPECT_EQ(result, CPoly{});
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Method 'count' invalid for class 'TestClass'");
    ExpectAtRest();
}

TEST_F(InterpTest, ExtraArgumentsVanishWithTheFrame) {
    CAssembler callee(Atom("first"), 1, 1);
    callee.Op(EOp::OpPushParam1).Op(EOp::OpRetTop);
    Install(callee);
    CAssembler caller(Atom("caller"), 0, 0);
    caller.Op(EOp::OpPushInt).Int(1000);
    // Three arguments for a callee of one parameter; the 10 pushed last is the one it sees. Were
    // only one value taken back, the 20 would lie under the result and OpAdd would give 30 instead
    // of 1010.
    caller.Op(EOp::OpPushInt).Int(30).Op(EOp::OpPushInt).Int(20).Op(EOp::OpPushInt).Int(10);
    caller.Call(EOp::OpCall, Atom("first"), 3).Op(EOp::OpAdd).Op(EOp::OpRetTop);
    Install(caller);
    EXPECT_EQ(Call("caller", {}), CPoly::Int(1010));
    // From native code too, and fewer than the parameters give NIL.
    EXPECT_EQ(Call("first", {CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}), CPoly::Int(1));
    // No argument for a routine with one parameter: it reads NIL and not whatever lay on the stack
    // before.
    EXPECT_EQ(Call("first", {}), CPoly{});
    ExpectAtRest();
}

TEST_F(InterpTest, ParamGetAndPCount) {
    CAssembler a(Atom("pget"), 0, 0);
    // The routine declares no parameters and still reaches the arguments by number. The number
    // comes from GLOBAL cell 0, which the loop sets before each call.
    a.Op(EOp::OpPushGlobal1).Op(EOp::OpParamGetF).Op(EOp::OpRetTop);
    Install(a);
    struct Case {
        int32_t n;
        CPoly expect;
    };
    // Numbers count from 0, so with two arguments 0 gives 10 and 1 gives 20. Those outside, -1, 2
    // and 1000000, give NIL.
    for (auto [n, expect] : {Case{-1, {}}, Case{0, CPoly::Int(10)}, Case{1, CPoly::Int(20)},
                             Case{2, {}}, Case{1000000, {}}}) {
        SCOPED_TRACE(n);
        m_pThread->m_pGlobalPage[0] = CPoly::Int(n);
        EXPECT_EQ(Call("pget", {CPoly::Int(10), CPoly::Int(20)}), expect);
    }
    CAssembler count(Atom("count"), 1, 0);
    count.Op(EOp::OpPCountF).Op(EOp::OpRetTop);
    Install(count);
    // The count is the larger of the declared and the given number: none given to one declared is
    // 1, three given to one declared is 3.
    EXPECT_EQ(Call("count", {}), CPoly::Int(1));
    EXPECT_EQ(Call("count", {CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}), CPoly::Int(3));
}

TEST_F(InterpTest, TwentySecondTryRunsWithoutRecord) {
    struct Case {
        uint32_t nTries;
        bool bThrow;
        CPoly expect;
        size_t nNotices;
    };
    // One notice comes for each TRY past 21, so 23 give two. The last case throws under 22: the
    // one without a record cannot catch, and the 77 goes to the nearest recorded one.
    for (auto [nTries, bThrow, expect, nNotices] :
         {Case{21, false, CPoly::Bool(0), 0}, Case{22, false, CPoly::Bool(0), 1},
          Case{23, false, CPoly::Bool(0), 2}, Case{22, true, CPoly::Int(77), 1}}) {
        SCOPED_TRACE(testing::Message() << nTries << " " << bThrow);
        // The texts pile up over the cases, and the count below is for one case alone.
        m_errors.clear();
        CAssembler a(Atom("tries"), 0, 0);
        int catchCell = a.NewLabel(), end = a.NewLabel();
        for (uint32_t i = 0; i < nTries; ++i) a.Jump(EOp::OpTry, catchCell);
        if (bThrow) a.Op(EOp::OpPushInt).Int(77).Op(EOp::OpThrow);
        // As many OpEndTry as OpTry, including those for the TRYs without a record. These must not
        // close a recorded one in its place, or the pairs would no longer match. The throwing case
        // skips all of them.
        for (uint32_t i = 0; i < nTries; ++i) a.Op(EOp::OpEndTry);
        // With all of them closed, OpCanThrow has to answer false.
        a.Op(EOp::OpCanThrow).Op(EOp::OpRetTop);
        // A THROW goes on behind the jump that stands at the catch label. Following the jump would
        // return NIL, whereas 77 comes from the two instructions after it.
        a.Bind(catchCell).Jump(EOp::OpJump, end);
        a.Op(EOp::OpEndTryKeep).Op(EOp::OpRetTop);
        a.Bind(end).Op(EOp::OpRetNil);
        Install(a);
        EXPECT_EQ(Call("tries", {}), expect);
        ASSERT_EQ(m_errors.size(), nNotices);
        for (const std::string& text : m_errors)
            EXPECT_EQ(text, ".Too many nested TRY, max is 21 levels");
        // Also holds for the throwing case, which leaves the routine without an OpEndTry for the
        // outer TRYs: the end of the entry has to clear both counts.
        EXPECT_EQ(m_pThread->m_nTryUnrecorded, 0u);
        ExpectAtRest();
    }
}

std::atomic<int> g_nDepth{0};
std::atomic<int> g_nDeepest{0};

// Script code calls this primitive, which enters the same script routine again, so each round adds
// one native level until an entry is refused. The depth is counted before the nested entry, and
// the deepest value stays after the levels return.
CPoly Reenter(RuntimeThread& thread, CPoly*, uint32_t) {
    int nDepth = ++g_nDepth;
    if (nDepth > g_nDeepest) g_nDeepest = nDepth;
    CPoly result;
    int rc = SimCallFunction(Symbols.Add("reenter"), result, 0, nullptr, thread);
    --g_nDepth;
    return CPoly::Int(rc);
}

TEST_F(InterpTest, SeventeenthNativeLevelIsRefused) {
    CAssembler a(Atom("reenter"), 0, 0);
    a.Op(EOp::OpCallPrim0).Handler(Reenter).Op(EOp::OpRetTop);
    Install(a);
    g_nDepth = 0;
    g_nDeepest = 0;
    // The 1 is what the outermost primitive got from its nested entry: the refusal far below does
    // not make the levels above it fail.
    EXPECT_EQ(Call("reenter", {}), CPoly::Int(1));
    // The outermost entry plus 16 saved levels ran; the primitive of the 17th level was refused.
    EXPECT_EQ(g_nDeepest, 17);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Too many nested script calls from native code, max is 17 levels");
    ExpectAtRest();
}

const void* g_pNativeFrame[2] = {};

// The argument picks the slot: 0 from top before the recursion, 1 from the bottom of it. Equal
// addresses mean that both calls found the native stack at the same depth.
CPoly NoteNativeFrame(RuntimeThread&, CPoly* pArgs, uint32_t) {
    g_pNativeFrame[pArgs[0].IntValue()] = __builtin_frame_address(0);
    return pArgs[0];
}

TEST_F(InterpTest, ScriptRecursionAndLoopsKeepTheNativeStack) {
    // down(n): n = 0 notes the native frame; else down(n - 1).
    CAssembler down(Atom("down"), 1, 1);
    int bottom = down.NewLabel();
    // Goes to the bottom for n below 1; started with 20000, the routine is 20000 calls deep in
    // itself when it gets there.
    down.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1).Jump(EOp::OpBranchLt, bottom);
    down.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1).Op(EOp::OpSub);
    down.Call(EOp::OpCall, Atom("down"), 1).Op(EOp::OpRetTop);
    down.Bind(bottom).Op(EOp::OpPushInt).Int(1).Op(EOp::OpCallPrim1).Handler(NoteNativeFrame);
    down.Op(EOp::OpRetTop);
    Install(down);
    CAssembler top(Atom("top"), 0, 0);
    top.Op(EOp::OpPushInt).Int(0).Op(EOp::OpCallPrim1).Handler(NoteNativeFrame).Op(EOp::OpPop);
    top.Op(EOp::OpPushInt).Int(20000).Call(EOp::OpCall, Atom("down"), 1).Op(EOp::OpRetTop);
    Install(top);
    EXPECT_EQ(Call("top", {}), CPoly::Int(1));
    EXPECT_EQ(g_pNativeFrame[0], g_pNativeFrame[1]);
    // Four values of 16 bytes for each of 20000 calls are 1280000 bytes, so the room for the
    // recursion came from the script stack.
    EXPECT_GT(StackSize(), 20000 * 4 * 16);

    // A loop of 11 instructions a round, ten million in all. The sum leaves the INT range and
    // goes on as an exact REAL.
    m_table->Install(AssembleCountLoop(Atom("loop")));
    // 909090 rounds. Their sum 0 + 1 + ... + 909089 is 413221859505, far above the 32-bit range
    // and far below 2 to the 53rd, so a double holds it exactly.
    constexpr int32_t kRounds = 10000000 / 11;
    // Widened before the multiplication, as the product does not fit 32 bits.
    uint64_t nSum = uint64_t(kRounds) * (kRounds - 1) / 2;
    EXPECT_EQ(Call("loop", {CPoly::Int(kRounds)}), CPoly::Real(double(nSum)));
}

TEST_F(InterpTest, StackOverflowEndsTheEntry) {
    CAssembler forever(Atom("forever"), 0, 4);
    forever.Call(EOp::OpCall, Atom("forever"), 0).Op(EOp::OpRetTop);
    Install(forever);
    // The same answer as an uncaught native exception gets in the table further down, return code
    // 0 and this symbol; a missing routine gives NIL instead.
    EXPECT_EQ(Call("forever", {}, 0), CPoly::Symbol(12345));
    ExpectAtRest();
    // The thread still runs script code afterwards.
    InstallFib();
    EXPECT_EQ(Call("fib", {CPoly::Int(10)}), CPoly::Int(55));
}

TEST_F(InterpTest, StackOverflowInTryIsCaughtAsItsCode) {
    CAssembler forever(Atom("forever"), 0, 4);
    forever.Call(EOp::OpCall, Atom("forever"), 0).Op(EOp::OpRetTop);
    Install(forever);
    CAssembler main(Atom("main"), 0, 0);
    EmitTryReturningCaught(main, [&] { main.Call(EOp::OpCall, Atom("forever"), 0); });
    main.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    Install(main);
    // The overflow arrives in main's TRY as an INT, like a thrown value, and the entry ends
    // normally. The frames of forever are gone by then, which the fib call after it confirms.
    EXPECT_EQ(Call("main", {}), CPoly::Int(-1073741571));
    ExpectAtRest();
    InstallFib();
    EXPECT_EQ(Call("fib", {CPoly::Int(10)}), CPoly::Int(55));
}

// No return is needed, since the call does not come back.
CPoly RaiseProgram(RuntimeThread&, CPoly*, uint32_t) { RaiseAppCppException(__FILE__, __LINE__); }
CPoly RaiseForeign(RuntimeThread&, CPoly*, uint32_t) { throw std::runtime_error("library"); }

// Native code raising inside script code: a TRY of the level catches the program's exceptions
// as 100000; a foreign C++ exception is never caught and ends the entry.
TEST_F(InterpTest, NativeExceptionsReachTheLevelsTry) {
    struct Case {
        SysfuncHandler pHandler;
        bool bTry;
        int nRc;
        CPoly expect;
    };
    // The first two rows differ only in which of the program's exceptions is raised and must be
    // caught alike. The third has a TRY and still ends the entry; the fourth shows a program
    // exception with no TRY to take it.
    const Case cases[] = {
        {RaiseProgram, true, 1, CPoly::Int(100000)},
        {RaiseError, true, 1, CPoly::Int(100000)},
        {RaiseForeign, true, 0, CPoly::Symbol(12345)},
        {RaiseProgram, false, 0, CPoly::Symbol(12345)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bTry << " " << c.nRc);
        CAssembler a(Atom("raiser"), 1, 2);
        a.Op(EOp::OpPushInt).Int(1000);  // below the TRY: must survive
        // The OpPop would drop the primitive's result; none of the handlers here returns one, so
        // it only keeps the stack even for the assembled code.
        auto body = [&] { a.Op(EOp::OpCallPrim0).Handler(c.pHandler).Op(EOp::OpPop); };
        if (c.bTry) {
            EmitTryReturningCaught(a, body);
        } else {
            body();
        }
        a.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("raiser", {CPoly::Int(1)}, c.nRc), c.expect);
        ExpectAtRest();
        // The value stack and the levels are back: the next entry runs normally.
        InstallFib();
        EXPECT_EQ(Call("fib", {CPoly::Int(12)}), CPoly::Int(144));
        ExpectAtRest();
    }
}

// The inner answer goes to GLOBAL cell 0 before the raise, because a primitive that throws has no
// other way to hand it over.
CPoly CallInnerThenRaise(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CPoly inner = CallInner(thread, pArgs, nArgs);
    thread.m_pGlobalPage[0] = inner;
    RaiseAppCppException(__FILE__, __LINE__);
}

// Exceptions of native code stay in the level where they were raised.
TEST_F(InterpTest, NestedEntriesKeepTheirTryLevelsApartForNativeExceptions) {
    struct Case {
        bool bInnerTry;
        CPoly fromInner;  // rc * 1000 + the inner result
    };
    // Caught inside, the exception gives 1 * 1000 + 100000 = 101000. Not caught, it ends the inner
    // entry alone, with 0, and the primitive goes on to raise its own.
    for (auto [bInnerTry, fromInner] :
         {Case{false, CPoly::Int(0)}, Case{true, CPoly::Int(101000)}}) {
        SCOPED_TRACE(bInnerTry);
        CAssembler inner(Atom("inner"), 0, 0);
        auto raise = [&] { inner.Op(EOp::OpCallPrim0).Handler(RaiseProgram).Op(EOp::OpPop); };
        if (bInnerTry)
            EmitTryReturningCaught(inner, raise);
        else
            raise();
        inner.Op(EOp::OpPushInt).Int(7).Op(EOp::OpRetTop);
        Install(inner);
        CAssembler outer(Atom("outer"), 0, 0);
        EmitTryReturningCaught(
            outer, [&] { outer.Op(EOp::OpCallPrim0).Handler(CallInnerThenRaise).Op(EOp::OpPop); });
        outer.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
        Install(outer);
        EXPECT_EQ(Call("outer", {}), CPoly::Int(100000));
        // The decisive check: outer would answer 100000 even if the inner exception had leaked
        // into its TRY, but then this cell would not have been written.
        EXPECT_EQ(m_pThread->m_pGlobalPage[0], fromInner);
        ExpectAtRest();
    }
}

CPoly HeapWithoutMemory(RuntimeThread& thread, CPoly*, uint32_t) {
    OutOfDynamicMemory(thread, 1, 0, 0);
}

// Marks the cell only if the inner entry returns. A cell that is still NIL afterwards shows that
// the program's end went straight through this frame.
CPoly CallInnerOrMark(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CPoly inner = CallInner(thread, pArgs, nArgs);
    // The end must not come back here.
    thread.m_pGlobalPage[0] = inner;
    return inner;
}

// The main thread's heap without memory ends the program: no TRY of any level takes it, every
// level is put back as it passes, and the crash report comes once, before anything unwinds.
TEST_F(InterpTest, ProgramEndPassesEveryLevelAndEveryTry) {
    // The test thread takes the part of the main thread, as the program ends only when that
    // thread's heap has no memory.
    platform::SetMainThreadId(platform::CurrentThreadId());
    RecordBoxes();
    CAssembler inner(Atom("inner"), 0, 0);
    EmitTryReturningCaught(
        inner, [&] { inner.Op(EOp::OpCallPrim0).Handler(HeapWithoutMemory).Op(EOp::OpPop); });
    inner.Op(EOp::OpPushInt).Int(7).Op(EOp::OpRetTop);
    Install(inner);
    CAssembler outer(Atom("outer"), 0, 0);
    EmitTryReturningCaught(outer, [&] {
        outer.Op(EOp::OpCallPrim0).Handler(CallInnerOrMark).Op(EOp::OpPop);
    });
    outer.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    Install(outer);
    CPoly result;
    // Entered directly, because here the exception has to leave the entry function itself instead
    // of becoming a return code.
    EXPECT_THROW(SimCallFunction(Atom("outer"), result, 0, nullptr, *m_pThread), CProgramEnd);
    ExpectAtRest();
    EXPECT_EQ(m_pThread->m_pGlobalPage[0], CPoly{});
    EXPECT_EQ(m_pThread->m_nHeapFailure, 1);
    EXPECT_EQ(ExitSystem.load(), 2u);
    std::vector<std::string> boxes = BoxTexts();
    // Exactly one report, although the exception passes two entries and two TRYs on its way out.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "TROLM Exception in MainThread"), 1)
        << testing::PrintToString(boxes);
    EXPECT_TRUE(m_errors.empty()) << testing::PrintToString(m_errors);
}

// Adds 1 through the reference and returns the reference itself, so the script can store it and
// the test can try it again later. A refused reference gives -1.
CPoly ThroughRef(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly* pSlot = RefSlot(thread, pArgs[0]);
    if (!pSlot) return CPoly::Int(-1);
    *pSlot = CPoly::Int(pSlot->IntValue() + 1);
    return pArgs[0];
}

TEST_F(InterpTest, ReferencesReachTheirSlotWhileTheFrameLives) {
    CAssembler a(Atom("refs"), 1, 1);
    // Three slots are raised by one each: the local from 5 to 6, the parameter from 100 to 101,
    // and GLOBAL cell 2 from 40 to 41. The references to the local and to the GLOBAL are kept in
    // cells 0 and 1.
    a.Op(EOp::OpSetLocInt).Int(LocalOffset(1)).Int(5);
    a.Op(EOp::OpRefLocal).Int(LocalOffset(1)).Op(EOp::OpCallPrim1).Handler(ThroughRef);
    a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0));
    a.Op(EOp::OpRefParam).Int(ArgOffset(0)).Op(EOp::OpCallPrim1).Handler(ThroughRef);
    a.Op(EOp::OpPop);
    a.Op(EOp::OpRefGlobal).Int(GlobalOffset(2)).Op(EOp::OpCallPrim1).Handler(ThroughRef);
    a.Op(EOp::OpPopGlobal).Int(GlobalOffset(1));
    // Reads the slots directly and not through the references: 6 + 101 = 107 proves that the
    // writes reached the frame.
    a.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpPushParam1).Op(EOp::OpAdd);
    a.Op(EOp::OpRetTop);
    Install(a);
    m_pThread->m_pGlobalPage[2] = CPoly::Int(40);
    EXPECT_EQ(Call("refs", {CPoly::Int(100)}), CPoly::Int(6 + 101));
    EXPECT_EQ(m_pThread->m_pGlobalPage[2], CPoly::Int(41));
    // The frame is gone: its reference is refused; the GLOBAL one stays good on this thread.
    EXPECT_EQ(RefSlot(*m_pThread, m_pThread->m_pGlobalPage[0]), nullptr);
    EXPECT_EQ(RefSlot(*m_pThread, m_pThread->m_pGlobalPage[1]), &m_pThread->m_pGlobalPage[2]);
    // A pointer that carries the reference atom but was not made by a reference instruction is
    // refused as well.
    EXPECT_EQ(RefSlot(*m_pThread, CPoly::Pointer(0x12345, kAtomRef)), nullptr);
}

CPoly MakeText(RuntimeThread& thread, CPoly*, uint32_t) {
    char* pChars = DynAllocString(thread, 5);
    // Copies six bytes, the five characters and the closing zero, which the length does not count.
    std::memcpy(pChars, "hello", 6);
    return CPoly::String(pChars, 5);
}
CPoly CollectNow(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Kept for comparison only: after the collection it points to where the block used to be and
    // must not be read, so the text is taken from pArgs[0] again.
    const char* pBefore = pArgs[0].Chars();
    DynCollectNow(thread);
    // The argument slot was updated in place: the block moved and its text came along.
    bool bMoved = pArgs[0].Chars() != pBefore && std::string(pArgs[0].Chars()) == "hello";
    return CPoly::Bool(bMoved);
}

TEST_F(InterpTest, CollectionFromScriptCodeUpdatesStackLocalsAndGlobals) {
    CAssembler a(Atom("collect"), 1, 1);
    // Three strings are alive when the collection runs, each held in a different place: a local,
    // GLOBAL cell 5 and the operand stack, where the third is the argument of CollectNow.
    a.Op(EOp::OpCallPrim0).Handler(MakeText).Op(EOp::OpPopLoc).Int(LocalOffset(1));
    a.Op(EOp::OpCallPrim0).Handler(MakeText).Op(EOp::OpPopGlobal).Int(GlobalOffset(5));
    a.Op(EOp::OpCallPrim0).Handler(MakeText).Op(EOp::OpCallPrim1).Handler(CollectNow);
    a.Op(EOp::OpPopGlobal).Int(GlobalOffset(6));
    // The local is read after the collection, so a slot that was not updated would return an old
    // address.
    a.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpRetTop);
    Install(a);
    CPoly result = Call("collect", {CPoly::Int(1)});
    EXPECT_EQ(m_pThread->m_pGlobalPage[6], CPoly::Bool(1));
    ASSERT_EQ(result.Tag(), kPolyString);
    EXPECT_EQ(std::string(result.Chars(), result.Length()), "hello");
    EXPECT_EQ(std::string(m_pThread->m_pGlobalPage[5].Chars()), "hello");
    DynCollectNow(*m_pThread);  // no script runs: the GLOBAL is still a root
    EXPECT_EQ(std::string(m_pThread->m_pGlobalPage[5].Chars()), "hello");
}

std::atomic<int> g_nHooksRun{0};
// Set before the thread starts and read on that thread by SetExitHook.
const CCell* g_pExitHook = nullptr;
std::atomic<bool> g_bRelease{false};

// -1 until SetExitHook has run, so a thread that never got there is told apart from one that was
// not the main thread.
std::atomic<int> g_nMainThread{-1};

CPoly SetExitHook(RuntimeThread& thread, CPoly*, uint32_t) {
    g_nMainThread = IsMainThread() ? 1 : 0;
    thread.m_pExitHook = g_pExitHook;
    return {};
}
CPoly RaiseError(RuntimeThread&, CPoly*, uint32_t) { RaiseScriptException(__FILE__, __LINE__); }
CPoly CountHook(RuntimeThread&, CPoly*, uint32_t) {
    ++g_nHooksRun;
    return {};
}
// Polls until released. A test clears g_bRelease before it starts such threads and sets it before
// SimJoinThreads; otherwise the join would wait for ever.
CPoly WaitRelease(RuntimeThread&, CPoly*, uint32_t) {
    while (!g_bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
}

TEST_F(InterpTest, ScriptThreadErrorStillRunsExitHook) {
    CAssembler hook(Atom("hook"), 0, 0);
    hook.Op(EOp::OpCallPrimVoid0).Handler(CountHook).Op(EOp::OpRetNil);
    const CTestRoutine& hookRoutine = Install(hook);
    g_pExitHook = hookRoutine.Code();
    CAssembler body(Atom("body"), 0, 0);
    // The hook has to be in place before the error, as RaiseError ends the body and the OpRetNil
    // is not reached.
    body.Op(EOp::OpCallPrimVoid0).Handler(SetExitHook);
    body.Op(EOp::OpCallPrimVoid0).Handler(RaiseError).Op(EOp::OpRetNil);
    Install(body);
    g_nHooksRun = 0;
    int32_t nBefore = ThreadCount();
    int64_t nHandle = StartFunctionThread(Atom("body"));
    EXPECT_GT(nHandle, 0);
    // The counters are read only after the join; before it the thread may still be running.
    SimJoinThreads();
    EXPECT_EQ(g_nHooksRun, 1);
    EXPECT_EQ(ThreadCount(), nBefore);
    EXPECT_EQ(g_nMainThread, 0);
    EXPECT_TRUE(IsMainThread());

    // A name without a routine gives 0 and a text of its own wording; a thread the system refuses
    // gives -1, as a later test shows.
    EXPECT_EQ(StartFunctionThread(Atom("nothread")), 0);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Function 'nothread' invalid");
}

TEST_F(InterpTest, SuspendAndResumeCounts) {
    EXPECT_EQ(SimSuspendThread(0x12345), -1);
    EXPECT_EQ(SimResumeThread(0x12345), -1);
    CAssembler body(Atom("waiter"), 0, 0);
    body.Op(EOp::OpCallPrimVoid0).Handler(WaitRelease);
    // The call to waiter2 is where the suspended thread stops. It must come after the wait, so
    // that the thread cannot pass it before both suspensions are counted.
    body.Call(EOp::OpCall, Atom("waiter2"), 0).Op(EOp::OpRetNil);
    Install(body);
    CAssembler body2(Atom("waiter2"), 0, 0);
    body2.Op(EOp::OpCallPrimVoid0).Handler(CountHook).Op(EOp::OpRetNil);
    Install(body2);
    g_bRelease = false;
    g_nHooksRun = 0;
    auto nHandle = uint32_t(StartFunctionThread(Atom("waiter")));
    // Both functions answer the count before the change: suspending gives 0 and then 1, resuming
    // gives 2 and then 1, and the thread runs on only when the count is back at 0.
    EXPECT_EQ(SimSuspendThread(nHandle), 0);
    EXPECT_EQ(SimSuspendThread(nHandle), 1);
    // Released only after the suspensions; earlier, the thread could run to its end first and the
    // counts would prove nothing.
    g_bRelease = true;
    // Suspended at its next call: nothing after it runs until it is resumed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A slow machine cannot make this fail: the sleep only gives a thread that wrongly runs on the
    // time to show itself.
    EXPECT_EQ(g_nHooksRun, 0);
    EXPECT_EQ(SimResumeThread(nHandle), 2);
    EXPECT_EQ(SimResumeThread(nHandle), 1);
    SimJoinThreads();
    EXPECT_EQ(g_nHooksRun, 1);
    // The handle of a finished thread is still known and answers 0, unlike the made-up one above,
    // which answers -1.
    EXPECT_EQ(SimResumeThread(nHandle), 0);
}

// Limits the address space to what the process holds and 256 MiB more: 0, or 10 when the
// size cannot be read, 11 when the limit cannot be set.
int LimitAddressSpaceNearUse() {
    long nPages = 0;
    if (FILE* pFile = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pFile, "%ld", &nPages) != 1) nPages = 0;
        std::fclose(pFile);
    }
    // Covers both a file that does not open and a number that cannot be read, as nPages is 0 in
    // either case.
    if (nPages <= 0) return 10;
    // The first field of statm is the whole size in pages, taken here as 4096 bytes each; 256u <<
    // 20 is the 256 MiB on top.
    return platformtest::LimitAddressSpace(uint64_t(nPages) * 4096 + (256u << 20)) ? 0 : 11;
}

// Threads are started, each waiting, under an address-space limit a little above what the
// process holds, until the system refuses one: the refusal is -1, and nothing ends the process.
TEST_F(InterpTest, ThreadRefusedUnderAddressSpaceLimitAnswersMinusOne) {
    CAssembler body(Atom("limited"), 0, 0);
    body.Op(EOp::OpCallPrimVoid0).Handler(WaitRelease).Op(EOp::OpRetNil);
    Install(body);
    // Runs in a child process because the limit would otherwise stay in force for the tests that
    // follow. The child's answer says which step failed.
    int nResult = testsupport::InChild([&] {
        g_bRelease = false;
        if (int nFailed = LimitAddressSpaceNearUse()) return nFailed;
        int nStarted = 0;
        int64_t nHandle = 0;
        // Stops at the first handle that is not positive and leaves it in nHandle. If 10000
        // threads start without a refusal, nHandle is positive and the answer is 12.
        while (nStarted < 10000 && (nHandle = StartFunctionThread(Atom("limited"))) > 0)
            ++nStarted;
        g_bRelease = true;
        SimJoinThreads();
        if (nHandle != -1) return 12;
        // The program goes on: a thread starts again once the others are gone.
        return nStarted > 0 && StartFunctionThread(Atom("limited")) > 0 ? 0 : 13;
    });
    EXPECT_EQ(nResult, 0);
}

// The main thread, started afresh, then script threads started until the system refuses one:
// the main thread still allocates, as its heap was taken at start.
TEST_F(InterpTest, MainThreadAllocatesAfterThreadsUsedUpTheAddressSpace) {
    CAssembler body(Atom("waiting"), 0, 0);
    body.Op(EOp::OpCallPrimVoid0).Handler(WaitRelease).Op(EOp::OpRetNil);
    Install(body);
    int nResult = testsupport::InChild([&] {
        // As at start: the machine's main thread without any heap yet.
        SimExit();
        // The order counts: the old heap goes first, then this thread is named the main one, then
        // SimInit runs, all before the limit is set, so that the heap is taken while there is
        // still address space.
        DynFreeSpaces(*m_pThread);
        platform::SetMainThreadId(platform::CurrentThreadId());
        SimInit();
        g_bRelease = false;
        if (int nFailed = LimitAddressSpaceNearUse()) return nFailed;
        int nStarted = 0;
        while (nStarted < 10000 && StartFunctionThread(Atom("waiting")) > 0) ++nStarted;
        int nAnswer = 0;
        try {
            char* pChars = DynAllocString(*m_pThread, 1000);
            std::memset(pChars, 'x', 1000);
            // The root keeps this one string alive through the collections, and its text is read
            // through kept afterwards since the block may move. The 200 strings below have no root
            // and can be dropped.
            CPolyRoot kept(*m_pThread, CPoly::String(pChars, 1000));
            // Beyond the first commit: growing needs a collection, and no address space is left
            // for the space it would copy into.
            for (int i = 0; i < 200; ++i)
                std::memset(DynAllocString(*m_pThread, 10000), 'y', 10000);
            DynCollect(*m_pThread);
            nAnswer = kept->Length() == 1000 && kept->Chars()[999] == 'x' ? 0 : 12;
        } catch (...) {
            // Turned into a code, so that the waiting threads are still released and joined before
            // the child ends.
            nAnswer = 13;
        }
        g_bRelease = true;
        SimJoinThreads();
        // 14 when not one thread started, as the allocations would then say nothing about a
        // used-up address space.
        return nStarted > 0 ? nAnswer : 14;
    });
    EXPECT_EQ(nResult, 0);
}

// 1000000 for a parameter that is not NIL: a padded call must give NIL for every missing one.
CPoly NilOrMark(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Far larger than the true sums here, at most 78 before top's arithmetic, so one wrong
    // parameter cannot be hidden by the rest.
    return CPoly::Int(pArgs[0].m_nTag == kPolyNil ? 0 : 1000000);
}

// Eight threads make the first calls through by-name sites of a recursive routine of eight
// parameters at once, round after round with the sites made unresolved again: a thread must
// never pair a new callee with an old byte count, nor take values back that were never padded.
TEST_F(InterpTest, EightThreadsResolveOnePaddedSiteTogether) {
    // sum8(n, p2 ... p8): 0 for n < 1, else n + sum8(n - 1) + the marks of p2 and p8.
    CAssembler sum8(Atom("sum8"), 8, 0);
    int recurse = sum8.NewLabel();
    sum8.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1).Jump(EOp::OpBranchGe, recurse);
    sum8.Op(EOp::OpPushInt).Int(0).Op(EOp::OpRetTop);
    sum8.Bind(recurse);
    sum8.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(1).Op(EOp::OpSub);
    // Taken just before the call is assembled, so it is the cell of the call itself. It passes one
    // argument of eight, which leaves seven to be padded.
    size_t nInnerCell = kCodeEntryCell + sum8.Size();
    sum8.Call(EOp::OpCall, Atom("sum8"), 1);
    sum8.Op(EOp::OpPushParam1).Op(EOp::OpAdd);
    // Offset 1 is the second parameter and 7 the eighth: the first and the last of the padded
    // ones.
    sum8.Op(EOp::OpPushParam).Int(ArgOffset(1)).Op(EOp::OpCallPrim1).Handler(NilOrMark);
    sum8.Op(EOp::OpAdd);
    sum8.Op(EOp::OpPushParam).Int(ArgOffset(7)).Op(EOp::OpCallPrim1).Handler(NilOrMark);
    sum8.Op(EOp::OpAdd).Op(EOp::OpRetTop);
    // The const is cast away because the test writes into the assembled cells between rounds.
    CTestRoutine& inner = const_cast<CTestRoutine&>(Install(sum8));
    // top(n): sum8(n), with two values below the call that must stay where they are.
    CAssembler top(Atom("top"), 1, 0);
    // With n = 12 the call gives 78, then 5 + 78 = 83 and 7 * 83 = 581. A call that takes back a
    // wrong number of bytes would spoil the 5 or the 7.
    top.Op(EOp::OpPushInt).Int(7).Op(EOp::OpPushInt).Int(5).Op(EOp::OpPushParam1);
    size_t nOuterCell = kCodeEntryCell + top.Size();
    top.Call(EOp::OpCall, Atom("sum8"), 1);
    top.Op(EOp::OpAdd).Op(EOp::OpMul).Op(EOp::OpRetTop);
    CTestRoutine& outer = const_cast<CTestRoutine&>(Install(top));

    CCell* aSites[] = {inner.Code() + nInnerCell, outer.Code() + nOuterCell};
    uint32_t nSum8 = Atom("sum8"), nTop = Atom("top");
    // The barrier runs this once a round, when all eight threads have arrived and none is inside
    // the routines, so plain writes to the cells are enough. std::barrier requires a completion
    // function that does not throw, hence the noexcept.
    auto unresolve = [&]() noexcept {
        for (CCell* pSite : aSites) {
            // An unresolved site holds the callee's atom in the second cell and the plain byte
            // count in the third, as it was first assembled.
            pSite[1].m_nWord = nSum8;
            pSite[2].m_nWord = ArgBytes(1);
            pSite[0].m_pOp = OpAddress(EOp::OpCall);
        }
    };
    constexpr int kThreads = 8;
    constexpr int kRounds = 60;
    std::barrier round(kThreads, unresolve);
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.push_back(simopstest::ScriptThread([&](RuntimeThread& thread) {
            for (int r = 0; r < kRounds; ++r) {
                // The wait releases the threads together, so that they meet the unresolved sites
                // at nearly the same moment.
                round.arrive_and_wait();
                CPoly arg = CPoly::Int(12), result;
                // 7 * (5 + (12 + 11 + ... + 1))
                if (SimCallFunction(nTop, result, 1, &arg, thread) != 1 ||
                    result != CPoly::Int(7 * (5 + 78)))
                    ++nWrong;
            }
        }));
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nWrong.load(), 0);
    EXPECT_EQ(OpFromAddress(aSites[0][0].m_pOp), EOp::OpCallPad);
    // One argument given is 16 bytes in the low half, seven missing are 112 in the high half. The
    // shift binds tighter than the or.
    EXPECT_EQ(aSites[1][2].m_nWord, 16 | (16u * 7) << 16);
    EXPECT_TRUE(m_errors.empty());
}

}  // namespace

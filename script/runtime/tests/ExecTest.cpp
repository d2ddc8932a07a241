// Code chosen at run time: FunctionExec, ExecSelfMethod, CodeExec and StringExec as instructions
// and through their handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::CSimOpsTest;
using simopstest::Elements;
using simopstest::HeapString;
using testasm::CAssembler;
using testasm::CTestRoutine;

// These tests assemble small routines by hand and check how a function, method, code handle or
// text picked while a script runs is resolved, called and refused. A case usually pushes its
// operands, runs one exec instruction through the fixture, and then compares the result and the
// text drained by TakeErrors; several cases repeat the call through SimCallHandler, the path of
// native code. Arrays returned by the assembled routines show how the arguments arrived. The code
// handle tests also follow the lifetime of the code: a handle owns a share of it, and a run in
// progress holds another.
class ExecTest : public CSimOpsTest {
protected:
    // three(a, b, c) answers {a, b, c, PCount()}.
    void InstallThree() {
        // The constructor takes the name, the number of parameters and the number of locals.
        CAssembler a(Atom("three"), 3, 0);
        // OpArrayBuild makes the topmost value the first element, so the pushes run backwards:
        // PCount goes deepest and ends up last, a is pushed last and comes first. Called with 7, 8
        // and 9, the routine answers {7, 8, 9, 3}.
        a.Op(EOp::OpPCountF).Op(EOp::OpPushParam3).Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
        a.Op(EOp::OpArrayBuild).Int(4).Op(EOp::OpRetTop);
        Install(a);
    }
    // Installs a routine of the given kind.
    void InstallKind(CAssembler& a, uint32_t nKind) {
        std::unique_ptr<CTestRoutine> pRoutine = a.Finish();
        // The kind has to be set before Install, because the move gives the routine away to the
        // table.
        pRoutine->m_nKind = nKind;
        m_table->Install(std::move(pRoutine));
    }
};

TEST_F(ExecTest, ResolversReportAtTheLocationGiven) {
    CAssembler known(Atom("known"), 2, 0);
    known.Op(EOp::OpRetNil);
    Install(known);
    // The frame and the cells are never run. They serve as recognisable addresses, so that the
    // test can tell that the location passed in is the one recorded.
    CPoly frame[3];
    CCell cells[2];
    CPoly self = PlaceholderInstance();
    struct Case {
        std::function<CResolvedRoutine(uint32_t)> resolve;
        const char* pszMissing;
    };
    const Case cases[] = {
        {[&](uint32_t n) { return ResolveFunction(*m_pThread, n, frame, cells + 1); },
         "Routine 'nosuch' invalid"},
        {[&](uint32_t n) { return ResolveMethod(*m_pThread, self, n, frame, cells + 1); },
         "Method 'nosuch' invalid for class 'TestClass'"},
        {[&](uint32_t n) { return ResolveParentMethod(*m_pThread, self, n, frame, cells + 1); },
         "Method 'nosuch' invalid for parent class 'TestClass'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszMissing);
        CResolvedRoutine found = c.resolve(Atom("known"));
        EXPECT_EQ(found.m_pCode, m_table->Find(Atom("known"))->Code());
        EXPECT_EQ(found.m_nParams, 2u);
        EXPECT_EQ(TakeErrors(), "");
        // Cleared first, so that the frame found below can have come from the failing lookup
        // alone.
        m_pThread->m_pErrFrame = nullptr;
        CResolvedRoutine missing = c.resolve(Atom("nosuch"));
        EXPECT_EQ(missing.m_pCode, nullptr);
        EXPECT_EQ(missing.m_nParams, 0u);
        EXPECT_EQ(TakeErrors(), c.pszMissing);
        EXPECT_EQ(m_pThread->m_pErrFrame, frame);
        EXPECT_EQ(m_pThread->m_pErrCell, cells + 1);
        // The recorded frame is a local array of this test, so the pointer must not stay in the
        // thread after it.
        m_pThread->m_pErrFrame = nullptr;
    }
}

TEST_F(ExecTest, FunctionExecPadsMissingArgumentsWithNilAndKeepsExtraOnes) {
    InstallThree();
    struct Case {
        std::vector<int32_t> args;
        std::vector<CPoly> expect;  // a, b, c, PCount
    };
    // PCount is the larger of the declared and the given count: no arguments or one give 3, five
    // give 5. With five arguments a, b and c still take the first three, so 10 and 11 do not shift
    // them.
    const Case cases[] = {
        {{}, {CPoly{}, CPoly{}, CPoly{}, CPoly::Int(3)}},
        {{7}, {CPoly::Int(7), CPoly{}, CPoly{}, CPoly::Int(3)}},
        {{7, 8, 9}, {CPoly::Int(7), CPoly::Int(8), CPoly::Int(9), CPoly::Int(3)}},
        {{7, 8, 9, 10, 11}, {CPoly::Int(7), CPoly::Int(8), CPoly::Int(9), CPoly::Int(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        CPoly result = RunBalanced([&](CAssembler& a) {
            // The arguments below the symbol, the first nearest it.
            for (size_t i = c.args.size(); i-- > 0;) a.Op(EOp::OpPushInt).Int(c.args[i]);
            // The symbol is pushed last and so lies on top, where the instruction looks for the
            // routine's name.
            a.Op(EOp::OpPushSym).Int(Atom("three"));
            // The operand counts the symbol as well as the arguments, so three arguments give 4
            // and none give 1.
            a.Op(EOp::OpFunctionExec).Int(int64_t(c.args.size()) + 1);
        });
        EXPECT_EQ(Elements(result), c.expect);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ExecTest, FunctionExecOfAnUnknownNameReportsAndGivesNil) {
    CPoly result = RunBalanced([&](CAssembler& a) {
        // The unknown name comes with two arguments, so the failing call has three values to take
        // off the stack, not just the symbol.
        a.Op(EOp::OpPushInt).Int(2).Op(EOp::OpPushInt).Int(1);
        a.Op(EOp::OpPushSym).Int(Atom("nosuch")).Op(EOp::OpFunctionExec).Int(3);
    });
    EXPECT_EQ(result, CPoly{});
    EXPECT_EQ(TakeErrors(), "Routine 'nosuch' invalid");
}

TEST_F(ExecTest, FunctionExecWithoutSymbolIsTheArgumentErrorOfArgumentOne) {
    CPoly result = RunBalanced([&](CAssembler& a) {
        // The symbol is there but in the wrong place: the 5 pushed after it is on top and counts
        // as argument 1, hence INT in the message.
        a.Op(EOp::OpPushSym).Int(Atom("three")).Op(EOp::OpPushInt).Int(5);
        a.Op(EOp::OpFunctionExec).Int(2);
    });
    EXPECT_EQ(result, CPoly{});
    EXPECT_EQ(TakeErrors(),
              std::string("Arg 1 for sysfunc 'FunctionExec' has type INT instead of SYMBOL\n") +
                  kFunctionExecArgCheck.m_pszHelp);
}

TEST_F(ExecTest, FunctionExecHandlerGoesThroughANativeEntry) {
    InstallThree();
    // A handler gets its arguments as an array in reading order, the symbol first, and the count
    // of 2 includes it. The padding is the same as by the instruction: one argument given, two
    // NIL, and PCount 3.
    CPoly args[] = {CPoly::Symbol(Atom("three")), CPoly::Int(7)};
    CPoly result = SimCallHandler(*m_pThread, SimFunctionExec, 2, args);
    EXPECT_EQ(Elements(result), (std::vector<CPoly>{CPoly::Int(7), {}, {}, CPoly::Int(3)}));
    CPoly missing[] = {CPoly::Symbol(Atom("nosuch"))};
    EXPECT_EQ(SimCallHandler(*m_pThread, SimFunctionExec, 1, missing), CPoly{});
    EXPECT_EQ(TakeErrors(), "Routine 'nosuch' invalid");
}

TEST_F(ExecTest, ExecSelfMethodPassesSelfAndPadsTheParameters) {
    // ON getx(x, y): {SELF, x, y}.
    CAssembler getx(Atom("getx"), 2, 0);
    // In a method parameter 1 is SELF, so x and y are parameters 2 and 3, although the routine
    // declares two parameters.
    getx.Op(EOp::OpPushParam3).Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
    getx.Op(EOp::OpArrayBuild).Int(3).Op(EOp::OpRetTop);
    InstallKind(getx, 4);
    CAssembler caller(Atom("caller"), 0, 0);
    // The 1000 lies below the operands of the call as a marker. If the instruction took one value
    // too many or too few, it would not be found next to the result.
    caller.Op(EOp::OpPushInt).Int(1000).Op(EOp::OpPushInt).Int(5);
    // The 2 counts the symbol and the 5, but not SELF, which the instruction supplies from the
    // running method.
    caller.Op(EOp::OpPushSym).Int(Atom("getx")).Op(EOp::OpExecSelfMethod).Int(2);
    caller.Op(EOp::OpArrayBuild).Int(2).Op(EOp::OpRetTop);
    InstallKind(caller, 4);

    CPoly self = PlaceholderInstance();
    CPoly result;
    ASSERT_EQ(SimCallMethod(m_table->Find(Atom("caller"))->Code(), result, 0, &self, *m_pThread),
              1);
    // The pair holds the method's answer first, as it was on top, and then the untouched marker.
    std::vector<CPoly> pair = Elements(result);
    ASSERT_EQ(pair.size(), 2u);
    // Just x was passed, so y is filled with NIL.
    EXPECT_EQ(Elements(pair[0]), (std::vector<CPoly>{self, CPoly::Int(5), CPoly{}}));
    EXPECT_EQ(pair[1], CPoly::Int(1000));
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ExecTest, ExecSelfMethodOutsideAMethodIsAnError) {
    CAssembler getx(Atom("getx"), 1, 0);
    getx.Op(EOp::OpPushParam1).Op(EOp::OpRetTop);
    InstallKind(getx, 4);
    // A FUNCTION's first argument is no receiver, even when it holds an instance.
    CPoly result = RunBalanced(
        [&](CAssembler& a) {
            // The call itself is well formed and getx exists, so the missing receiver is the one
            // thing left to fail on.
            a.Op(EOp::OpPushInt).Int(5).Op(EOp::OpPushSym).Int(Atom("getx"));
            a.Op(EOp::OpExecSelfMethod).Int(2);
        },
        {PlaceholderInstance()});
    EXPECT_EQ(result, CPoly{});
    EXPECT_EQ(TakeErrors(), "No SELF available in FUNCTION");

    // Native code without a running method has no SELF either.
    CPoly args[] = {CPoly::Symbol(Atom("getx"))};
    EXPECT_EQ(SimCallHandler(*m_pThread, SimExecSelfMethod, 1, args), CPoly{});
    // With no routine running there is no kind to name, so the text stops after "in " and its
    // trailing space.
    EXPECT_EQ(TakeErrors(), "No SELF available in ");
}

TEST_F(ExecTest, CodeExecRunsTheHandlesCodeWithTheHandleAsArgument) {
    // body(h, p): {h, p, PCount()}.
    CAssembler a(Atom("body"), 2, 0);
    a.Op(EOp::OpPCountF).Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
    a.Op(EOp::OpArrayBuild).Int(3).Op(EOp::OpRetTop);
    std::shared_ptr<CTestRoutine> pOwner = a.Finish();
    // The weak pointer watches the code without keeping it alive, so it expires exactly when the
    // last share goes.
    std::weak_ptr<CTestRoutine> pWatch = pOwner;
    CPoly handle = NewCodeHandle(pOwner->Code(), pOwner);
    ASSERT_EQ(handle.m_nTag, kPolyPointer);
    EXPECT_EQ(handle.PtrClass(), uint32_t(kAtomCodeHandle));
    pOwner.reset();  // the handle keeps the code

    auto run = [&] {
        return RunBalanced([](CAssembler& c) { c.Op(EOp::OpPushParam1).Op(EOp::OpCodeExec); },
                           {handle});
    };
    // The body declares two parameters but gets just the handle, so p is NIL and PCount is 2.
    EXPECT_EQ(Elements(run()), (std::vector<CPoly>{handle, CPoly{}, CPoly::Int(2)}));
    EXPECT_EQ(Elements(SimCallHandler(*m_pThread, SimCodeExec, 1, &handle)),
              (std::vector<CPoly>{handle, CPoly{}, CPoly::Int(2)}));
    EXPECT_EQ(TakeErrors(), "");

    // Once the handle is freed, its code goes and the number names nothing.
    ASSERT_TRUE(platform::HandleTable().Free(handle.PtrValue()));
    EXPECT_TRUE(pWatch.expired());
    try {
        CodeHandleCode(handle);
        ADD_FAILURE() << "a stale handle was taken";
    } catch (const CAppException& e) {
        // The fault has the form of an access violation, with the handle's number in the place of
        // the address.
        EXPECT_EQ(e.Record().m_nCode, 0xC0000005u);
        EXPECT_EQ(e.Record().m_aParams[1], handle.PtrValue());
    }
}

// Native steps of the code below: one frees a handle while its code runs, one counts runs.
std::atomic<uint32_t> g_nHandleToFree{0};
// Atomic because the script thread counts while the test thread polls.
std::atomic<int> g_nRuns{0};
CPoly FreeHandleMidRun(RuntimeThread&, CPoly*, uint32_t) {
    // The exchange takes the number out, so a second run would not free the same handle again, and
    // the 0 left behind proves to the test that this step ran.
    platform::HandleTable().Free(g_nHandleToFree.exchange(0));
    return {};
}
CPoly CountRun(RuntimeThread&, CPoly*, uint32_t) {
    ++g_nRuns;
    return {};
}

// A handle freed while its code runs: the run holds a share of the code, which goes only when
// the run returns, by the instruction and by the handler alike.
TEST_F(ExecTest, CodeExecKeepsItsCodeUntilItReturnsThoughTheHandleIsFreed) {
    for (bool bInstruction : {true, false}) {
        SCOPED_TRACE(bInstruction ? "instruction" : "handler");
        CAssembler a(Atom("freed"), 1, 0);
        a.Op(EOp::OpCallPrimVoid0).Handler(FreeHandleMidRun);
        // These instructions come after the handle is freed, so the answer 7 shows that the code
        // was still there to run.
        a.Op(EOp::OpPushInt).Int(7).Op(EOp::OpRetTop);
        std::shared_ptr<CTestRoutine> pOwner = a.Finish();
        std::weak_ptr<CTestRoutine> pWatch = pOwner;
        CPoly handle = NewCodeHandle(pOwner->Code(), pOwner);
        pOwner.reset();
        // Must be set before the run, since the routine's first instruction reads it.
        g_nHandleToFree = handle.PtrValue();
        CPoly result =
            bInstruction
                ? RunBalanced(
                      [](CAssembler& c) { c.Op(EOp::OpPushParam1).Op(EOp::OpCodeExec); }, {handle})
                : Handler(SimCodeExec, {handle});
        EXPECT_EQ(result, CPoly::Int(7));
        EXPECT_EQ(TakeErrors(), "");
        EXPECT_EQ(g_nHandleToFree.load(), 0u);
        // Both shares are gone by now: the handle's since the middle of the run, and the thread's
        // own, kept in m_execShares, since the return.
        EXPECT_TRUE(pWatch.expired());
        EXPECT_TRUE(m_pThread->m_execShares.empty());
    }
}

// One thread runs the handle's code in a loop while this one frees the handle: every run that
// started finishes on live code, and the loop ends at the first CodeExec of the freed handle.
TEST_F(ExecTest, CodeFreedByAnotherThreadWhileALoopRunsIt) {
    CAssembler body(Atom("counted"), 1, 0);
    body.Op(EOp::OpCallPrimVoid0).Handler(CountRun);
    // The fifty pairs leave the stack as it was. They make a run longer, so the free is more
    // likely to fall inside one.
    for (int i = 0; i < 50; ++i) body.Op(EOp::OpPushInt).Int(i).Op(EOp::OpPop);
    body.Op(EOp::OpPushInt).Int(1).Op(EOp::OpRetTop);
    std::shared_ptr<CTestRoutine> pOwner = body.Finish();
    std::weak_ptr<CTestRoutine> pWatch = pOwner;
    CPoly handle = NewCodeHandle(pOwner->Code(), pOwner);
    pOwner.reset();
    CAssembler looper(Atom("looper"), 1, 0);
    looper.Op(EOp::OpPushParam1).Op(EOp::OpCodeExec).Op(EOp::OpRetTop);
    Install(looper);

    g_nRuns = 0;
    // 1 means the last call succeeded and 0 that it ended in a fault; the loop itself sets 2 when
    // a run returns something other than 1.
    std::atomic<int> nLastRc{1};
    std::atomic<int> nLoops{0};
    std::thread runner = simopstest::ScriptThread([&](RuntimeThread& thread) {
        // The upper limit keeps the test from hanging if the fault does not come. The code then
        // stays 1, and the check for 0 fails.
        while (nLastRc == 1 && nLoops < 10000000) {
            CPoly arg = handle, result;
            nLastRc = SimCallFunction(Atom("looper"), result, 1, &arg, thread);
            if (nLastRc == 1 && result != CPoly::Int(1)) nLastRc = 2;
            ++nLoops;
        }
    });
    // Freeing before the loop is under way would test nothing but a stale handle, so a hundred
    // runs must have passed first.
    EXPECT_TRUE(simopstest::WaitFor([] { return g_nRuns >= 100; }));
    ASSERT_TRUE(platform::HandleTable().Free(handle.PtrValue()));
    runner.join();
    EXPECT_EQ(nLastRc.load(), 0) << "the loop ends at the freed handle's fault";
    EXPECT_TRUE(pWatch.expired());
    // The fault leaves a report behind. Its text is not checked here, just taken away.
    TakeErrors();
}

// A saved handle of a removed refreshable routine: its first cell is the late-binding stub, which
// code run by CodeExec passes (there is no call site to re-resolve), so the old body runs and the
// caller's cells stay as they were.
TEST_F(ExecTest, CodeExecOfRemovedCodeRunsTheOldBodyPastTheStub) {
    CAssembler a(Atom("removed"), 0, 0);
    a.Op(EOp::OpStubFunction).Op(EOp::OpPushInt).Int(1).Op(EOp::OpRetTop);
    std::shared_ptr<CTestRoutine> pOwner = a.Finish();
    CPoly handle = NewCodeHandle(pOwner->Code(), pOwner);
    // The second run shows that the first one left the stub and the caller's cells as they were.
    for (int i = 0; i < 2; ++i) {
        CPoly result = RunBalanced(
            [](CAssembler& c) { c.Op(EOp::OpPushParam1).Op(EOp::OpCodeExec); }, {handle});
        EXPECT_EQ(result, CPoly::Int(1));
    }
    EXPECT_EQ(TakeErrors(), "");
    ASSERT_TRUE(platform::HandleTable().Free(handle.PtrValue()));
}

TEST_F(ExecTest, CodeExecRefusesWhatIsNoCodeHandle) {
    struct Case {
        CPoly value;
        std::string expect;
    };
    const std::string help = std::string("\n") + kCodeExecArgCheck.m_pszHelp;
    // A null pointer of the right class gives NIL quietly, while a wrong type and a pointer of
    // another class are reported, each in its own words.
    const Case cases[] = {
        {CPoly::Pointer(0, kAtomCodeHandle), ""},
        {CPoly::Int(5), "Arg 1 for sysfunc 'CodeExec' has type INT instead of POINTER" + help},
        {CPoly::Pointer(5, kAtomThreadHandle),
         "Arg 1 for sysfunc 'CodeExec' has PTR 'THREAD_HANDLE' instead of 'CODE_HANDLE', value "
         "is: 0x5" +
             help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        CPoly result = RunBalanced(
            [](CAssembler& a) { a.Op(EOp::OpPushParam1).Op(EOp::OpCodeExec); }, {c.value});
        EXPECT_EQ(result, CPoly{});
        EXPECT_EQ(TakeErrors(), c.expect);
    }
}

// Text compiles only once the script system has started (the script tests run it compiled).
TEST_F(ExecTest, StringExecWithoutTheScriptSystemGivesNil) {
    CPoly result = RunBalanced(
        [](CAssembler& a) { a.Op(EOp::OpPushParam1).Op(EOp::OpStringExec); }, {HeapString("6*7")});
    EXPECT_EQ(result, CPoly{});
    CPoly text = HeapString("6*7");
    EXPECT_EQ(SimCallHandler(*m_pThread, SimStringExec, 1, &text), CPoly{});
    EXPECT_EQ(TakeErrors(), "");
    // The argument check does not depend on the script system: a number is still reported, where
    // valid text gave a silent NIL.
    CPoly notText = CPoly::Int(1);
    EXPECT_EQ(SimCallHandler(*m_pThread, SimStringExec, 1, &notText), CPoly{});
    EXPECT_EQ(TakeErrors(),
              std::string("Arg 1 for sysfunc 'StringExec' has type INT instead of STRING\n") +
                  kStringExecArgCheck.m_pszHelp);
}

}  // namespace

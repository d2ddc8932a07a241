// The routine table: compiling on first use, removal and replacement while code may still run,
// the old-routines list, shared ownership with handles and the routine information of reports.
// Bodies are made with the machine's test assembler and copied into Routine records.
#include "script/compiler/RoutineTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/testing/MachinePortFake.h"
#include "script/runtime/testing/Programs.h"

namespace {

using testasm::CAssembler;
using testasm::CTestRoutine;

// The assembled routine as the compiler would leave it: tables copied, cell 0 the record.
void FillFromAssembled(Routine& routine, const CTestRoutine& assembled, int32_t nRefresh) {
    routine.m_nKind = assembled.m_nKind;
    routine.m_nName = assembled.m_nName;
    routine.m_nClass = assembled.m_nClass;
    routine.m_nRefresh = nRefresh;
    routine.m_nArgCount = assembled.m_nParams;
    routine.m_nLocalCount = assembled.m_nLocals;
    auto copy = [](const std::vector<uint16_t>& from, std::unique_ptr<uint16_t[]>& to) {
        // An empty table leaves the target pointer untouched, so a fresh routine has no array
        // there at all, not one of length zero.
        if (from.empty()) return;
        to = std::make_unique<uint16_t[]>(from.size());
        std::copy(from.begin(), from.end(), to.get());
    };
    copy(assembled.m_argNames, routine.m_pArgNames);
    copy(assembled.m_localNames, routine.m_pLocalNames);
    copy(assembled.m_lines, routine.m_pLines);
    routine.m_nLineCount = uint32_t(assembled.m_lines.size());
    routine.m_nCodeCells = uint32_t(assembled.m_code.size());
    routine.m_pCode = std::make_unique<uint64_t[]>(assembled.m_code.size());
    // Each cell is copied as a plain word, so operations and their operands go over alike.
    for (size_t i = 0; i < assembled.m_code.size(); ++i)
        routine.m_pCode[i] = assembled.m_code[i].m_nWord;
    // This must follow the loop, which also copies the assembled routine's own record cell. The
    // cell holds the address of this Routine, so the record may not move once it is filled.
    routine.m_pCode[kCodeRoutineCell] = uint64_t(uintptr_t(&routine));
}

// Blocks the script thread that calls it until the test lets it go.
std::atomic<bool> g_bEntered{false};
// Both flags are shared by the whole program, so a test has to clear them before it starts a
// thread that enters Gate.
std::atomic<bool> g_bGo{false};
CPoly Gate(RuntimeThread&, CPoly*, uint32_t) {
    // Raised before the wait, so a test that sees it knows the thread is inside the script body.
    g_bEntered = true;
    while (!g_bGo) std::this_thread::yield();
    return CPoly{};
}

using CompileFn = std::function<bool(Routine& routine)>;

// Fixture that stands in for the source store and the compiler with two maps: from name to source
// text, and from text to a function that fills the Routine. The table goes through its usual steps
// of finding the text and compiling it, while a test decides what each text turns into and can
// count the compilations.
class RoutineTableTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        SimInit();
        // This belongs to the thread that runs the test. Tests that run script on another thread
        // make a RuntimeThread there and end it there.
        m_pThread = &CurrentRuntimeThread();
        m_pErrors = std::make_unique<testasm::CRunTimeErrorCapture>(
            [this](const char* pszText) { m_errors.push_back(pszText); });
        ASSERT_EQ(RoutineTableInit(), 1);
        m_previousCompile =
            SetRoutineCompileHooks({[this](const char* pszName, std::string& strText) {
                                        auto found = m_sources.find(pszName);
                                        // Without a source text the table stops here, so a name
                                        // that was not defined costs no compilation.
                                        if (found == m_sources.end()) return false;
                                        strText = found->second;
                                        return true;
                                    },
                                    [this](Routine& routine, const std::string& strText, void*) {
                                        // Counted before the lookup, so failed compilations count
                                        // as well.
                                        ++m_nCompiles;
                                        auto found = m_compilers.find(strText);
                                        return found != m_compilers.end() && found->second(routine);
                                    }});
    }
    void TearDown() override {
        // The compile hooks and the error capture hold a pointer to this fixture, so both are
        // taken out here, while it still exists. The table is closed before the symbols, whose
        // atoms are its keys.
        SetRoutineCompileHooks(std::move(m_previousCompile));
        RoutineTableExit();
        m_pErrors.reset();
        // A test may have left this pointing at an array in its own body, which is gone by now.
        m_pThread->m_pErrFrame = nullptr;
        SymbolsExit();
        ReportTest::TearDown();
    }

    uint32_t Atom(const char* pszName) { return Symbols.Add(pszName); }
    CRoutineTable& Table() { return *RoutineTable(); }

    // Stores the source text under the name; the text compiles with fnCompile.
    void Define(const std::string& strName, const std::string& strText, CompileFn fnCompile) {
        m_sources[strName] = strText;
        // The function is stored by text and not by name, so a second version of a FUNCTION needs
        // a different text, such as "slow 1" and "slow 2".
        m_compilers[strText] = std::move(fnCompile);
    }
    // A FUNCTION without parameters whose one line answers nValue.
    CompileFn Constant(const char* pszName, int64_t nValue, int32_t nRefresh = kRefreshNormal) {
        // Only the pointer to the name is kept, so the name must live as long as the stored
        // function. The tests pass string literals.
        return [this, pszName, nValue, nRefresh](Routine& routine) {
            CAssembler a(Atom(pszName), 0, 0);
            a.Line().Op(EOp::OpPushInt).Int(nValue).Op(EOp::OpRetTop);
            FillFromAssembled(routine, *a.Finish(), nRefresh);
            return true;
        };
    }
    // A FUNCTION that calls pszCallee with early binding (the callee's code address, fetched
    // from the table at compile time as the code generator does) and answers its result.
    CompileFn EarlyCaller(const char* pszName, const char* pszCallee) {
        return [this, pszName, pszCallee](Routine& routine) {
            // This Get may compile the callee in the middle of compiling the caller. If the callee
            // fails, the caller fails too.
            Routine* pCallee = Table().Get(Atom(pszCallee));
            if (!pCallee) return false;
            CAssembler a(Atom(pszName), 0, 0);
            // The call site holds the address of the callee's entry cell and not its name. What a
            // removal writes into that cell therefore decides which version the site reaches.
            a.Line().Op(EOp::OpCall).Int(int64_t(uintptr_t(pCallee->Code() + kCodeEntryCell)));
            a.Int(ArgBytes(0)).Op(EOp::OpRetTop);
            FillFromAssembled(routine, *a.Finish(), kRefreshNormal);
            return true;
        };
    }

    CPoly Call(const char* pszName, std::vector<CPoly> args = {}) {
        // No body in these tests answers this symbol, so a call that leaves the result unwritten
        // cannot pass for a correct one.
        CPoly result = CPoly::Symbol(12345);
        SimCallFunction(Atom(pszName), result, uint32_t(args.size()), args.data(), *m_pThread);
        return result;
    }
    CPoly Run(const CCell* pCode) {
        CPoly result = CPoly::Symbol(12345);
        // Enters by code address without asking the table for a name, so it can still run a
        // routine that was removed.
        SimCallRoutine(pCode, result, 0, nullptr, *m_pThread);
        return result;
    }

    RuntimeThread* m_pThread = nullptr;
    std::map<std::string, std::string> m_sources;
    std::map<std::string, CompileFn> m_compilers;
    int m_nCompiles = 0;
    std::vector<std::string> m_errors;
    std::unique_ptr<testasm::CRunTimeErrorCapture> m_pErrors;
    CRoutineCompileHooks m_previousCompile;
};

TEST_F(RoutineTableTest, GetCompilesOnceAndCaches) {
    Define("one", "FUNCTION one", Constant("one", 1));
    uint32_t nOne = Atom("one");
    Routine* pRoutine = Table().Get(nOne);
    ASSERT_NE(pRoutine, nullptr);
    // A finished routine is no longer busy; while it is being compiled the mark is 1.
    EXPECT_EQ(pRoutine->m_nBusy, 0u);
    EXPECT_EQ(Table().Get(nOne), pRoutine);
    EXPECT_EQ(Table().Used(), 1u);
    // The table is indexed by the name's atom, so with one entry both bounds are that atom.
    EXPECT_EQ(Table().MinIndex(), nOne);
    EXPECT_EQ(Table().MaxIndex(), nOne);
    // The machine reaches it by name through the table.
    EXPECT_EQ(Call("one"), CPoly::Int(1));
    // Two Gets and one call by name share a single compilation.
    EXPECT_EQ(m_nCompiles, 1);
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(RoutineTableTest, GetFailuresLeaveNoEntryAndCompileAgain) {
    Define("broken", "FUNCTION broken", [](Routine&) { return false; });
    // The text found under "alias" compiles to a routine named "other", and "nocode" reports
    // success without leaving any code. The table has to refuse both, although the compile hook
    // answers true.
    Define("alias", "FUNCTION other", Constant("other", 1));
    Define("nocode", "FUNCTION nocode", [this](Routine& routine) {
        routine.m_nName = Atom("nocode");
        return true;
    });
    struct Case {
        const char* pszName;
        int nCompilesPerGet;
    };
    for (auto [pszName, nCompilesPerGet] :
         {Case{"nosource", 0}, Case{"broken", 1}, Case{"alias", 1}, Case{"nocode", 1}}) {
        SCOPED_TRACE(pszName);
        m_nCompiles = 0;
        // The second try shows that a failure is not remembered. A row that reaches the compiler
        // counts 1 and then 2, while "nosource" stays at 0.
        for (int nTry = 1; nTry <= 2; ++nTry) {
            EXPECT_EQ(Table().Get(Atom(pszName)), nullptr);
            EXPECT_EQ(Table().Find(Atom(pszName)), nullptr);
            EXPECT_EQ(Table().Used(), 0u);
            EXPECT_EQ(m_nCompiles, nTry * nCompilesPerGet);
        }
    }
    // The routine that came out under the wrong name is not stored under its own name either.
    EXPECT_EQ(Table().Find(Atom("other")), nullptr);
    // Routines that failed were never handed out, so they do not go to the old-routines list.
    EXPECT_EQ(OldRoutineCount(), 0u);
}

TEST_F(RoutineTableTest, SelfRecursionFindsTheBusyRoutineAndRunsLateBound) {
    uint32_t nFib = Atom("fib");
    Define("fib", "FUNCTION fib(n)", [&](Routine& routine) {
        // The call of itself sees the unfinished routine and is compiled by name.
        Routine* pSelf = Table().Get(nFib);
        // The nested Get must answer the record now being filled. Starting another compilation
        // instead would lead back here without end.
        EXPECT_EQ(pSelf, &routine);
        EXPECT_EQ(pSelf ? pSelf->m_nBusy : 0u, 1u);
        FillFromAssembled(routine, *testasm::AssembleFib(nFib), kRefreshNormal);
        return true;
    });
    EXPECT_EQ(Call("fib", {CPoly::Int(10)}), CPoly::Int(55));
    // Still one, although Get was also called from inside the compilation.
    EXPECT_EQ(m_nCompiles, 1);
    EXPECT_TRUE(m_errors.empty());
}

// A second thread that asks for a FUNCTION while another compiles it waits for the finished
// routine: it is compiled once, and no caller ever runs it half made.
TEST_F(RoutineTableTest, ConcurrentGetCompilesOnceAndWaitsForTheResult) {
    uint32_t nShared = Atom("shared");
    std::atomic<bool> bCompiling{false}, bSecondAsking{false}, bFinish{false};
    CompileFn fnConstant = Constant("shared", 5);
    Define("shared", "FUNCTION shared", [&](Routine& routine) {
        // The second thread is started only after this flag is up, so the first is certain to be
        // the one that compiles. It is then held here until the second is about to ask.
        bCompiling = true;
        while (!bFinish) std::this_thread::yield();
        return fnConstant(routine);
    });
    Routine* pFirst = nullptr;
    std::thread first([&] { pFirst = Table().Get(nShared); });
    while (!bCompiling) std::this_thread::yield();
    CPoly secondResult;
    std::thread second([&] {
        RuntimeThread& thread = NewRuntimeThread();
        // Raised just before the call, because nothing can be signalled from within a waiting Get.
        // Should the compilation end before the call arrives, the expected result is the same.
        bSecondAsking = true;
        SimCallFunction(nShared, secondResult, 0, nullptr, thread);
        SimThreadEnd(thread);
    });
    while (!bSecondAsking) std::this_thread::yield();
    bFinish = true;
    // Both joins come before the checks, since pFirst and secondResult are plain variables written
    // by the other threads.
    first.join();
    second.join();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_nBusy, 0u);
    EXPECT_EQ(secondResult, CPoly::Int(5));
    EXPECT_EQ(m_nCompiles, 1);
    EXPECT_TRUE(m_errors.empty());
}

// Early-bound callers of a removed FUNCTION reach its new version only when the routine was
// refreshable; code entered from native code (a saved handle) always runs the old body.
TEST_F(RoutineTableTest, RemoveRedirectsEarlyBoundCallersByRefreshMode) {
    struct Case {
        const char* pszCallee;
        const char* pszCaller;
        int32_t nRefresh;
        int64_t nAfterRemove;
    };
    // Only the refreshable callee sends its early-bound caller to version 2. For the other two
    // modes the caller keeps answering 1.
    for (auto [pszCallee, pszCaller, nRefresh, nAfterRemove] :
         {Case{"fresh", "callsFresh", kRefreshable, 2},
          Case{"plain", "callsPlain", kRefreshNormal, 1},
          Case{"stored", "callsStored", kRefreshStoreCompiled, 1}}) {
        SCOPED_TRACE(pszCallee);
        Define(pszCallee, std::string(pszCallee) + " 1", Constant(pszCallee, 1, nRefresh));
        Define(pszCaller, pszCaller, EarlyCaller(pszCaller, pszCallee));
        Routine* pOld = Table().Get(Atom(pszCallee));
        ASSERT_NE(pOld, nullptr);
        const CCell* pOldCode = pOld->Code();
        // This call compiles the caller and fixes the old callee's address in it. Compiled after
        // the removal, the caller would bind to version 2 directly and prove nothing.
        EXPECT_EQ(Call(pszCaller), CPoly::Int(1));

        // New source alone changes nothing in the table; the cached routine stays until Remove
        // empties its slot.
        Define(pszCallee, std::string(pszCallee) + " 2", Constant(pszCallee, 2, nRefresh));
        uint32_t nOld = OldRoutineCount();
        Table().Remove(Atom(pszCallee));
        EXPECT_EQ(OldRoutineCount(), nOld + 1);
        // The removed routine moves to the end of the old list, which keeps it alive, so pOld and
        // pOldCode can still be used below.
        EXPECT_EQ(OldRoutine(nOld), pOld);
        // Removal overwrites the entry cell of a refreshable routine with a stub, and early-bound
        // callers land on that cell. In the other modes the cell keeps its OpNop and the old body
        // runs on.
        EXPECT_EQ(OpFromAddress(pOldCode[kCodeEntryCell].m_pOp),
                  nRefresh == kRefreshable ? EOp::OpStubFunction : EOp::OpNop);
        // Twice: the first call re-resolves the site, the second uses what it wrote.
        EXPECT_EQ(Call(pszCaller), CPoly::Int(nAfterRemove));
        EXPECT_EQ(Call(pszCaller), CPoly::Int(nAfterRemove));
        EXPECT_EQ(Run(pOldCode), CPoly::Int(1));
        // A call by name reaches version 2 in every mode, because the slot was emptied and is
        // filled from the new source.
        EXPECT_EQ(Call(pszCallee), CPoly::Int(2));
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(RoutineTableTest, RoutineRemovedWhileRunningOnAnotherThreadFinishesOnItsOldCode) {
    Define("slow", "slow 1", [this](Routine& routine) {
        CAssembler a(Atom("slow"), 0, 0);
        // The first line waits in Gate and drops its result, and the second answers 1. The thread
        // is thus stopped in mid-body and still has old code to run after the removal.
        a.Line().Op(EOp::OpCallPrim0).Handler(Gate).Op(EOp::OpPop);
        a.Line().Op(EOp::OpPushInt).Int(1).Op(EOp::OpRetTop);
        FillFromAssembled(routine, *a.Finish(), kRefreshable);
        return true;
    });
    Routine* pOld = Table().Get(Atom("slow"));
    ASSERT_NE(pOld, nullptr);
    // A weak pointer watches the old routine without adding an owner that would keep it alive by
    // itself.
    std::weak_ptr<Routine> oldOwner = pOld->weak_from_this();
    g_bEntered = false;
    g_bGo = false;
    CPoly threadResult;
    uint32_t nSlow = Atom("slow");
    std::thread other([&] {
        RuntimeThread& thread = NewRuntimeThread();
        SimCallFunction(nSlow, threadResult, 0, nullptr, thread);
        SimThreadEnd(thread);
    });
    while (!g_bEntered) std::this_thread::yield();

    // Taken out and replaced while the other thread is inside the old body.
    Define("slow", "slow 2", Constant("slow", 2, kRefreshable));
    Table().RemoveAll();
    // Version 2 is compiled and run here while the other thread is still inside version 1.
    EXPECT_EQ(Call("slow"), CPoly::Int(2));
    g_bGo = true;
    other.join();
    // 1 and not 2: the running call finishes the body it started in.
    EXPECT_EQ(threadResult, CPoly::Int(1));
    EXPECT_FALSE(oldOwner.expired());
    // The old-routines list still holds the routine after the call has ended; it is not released
    // when its last caller leaves.
    EXPECT_EQ(OldRoutine(0), oldOwner.lock().get());
}

// A CODE_HANDLE shares the routine: its code runs the old body after removal, and even after
// the table and the old-routines list were released at shutdown.
TEST_F(RoutineTableTest, SavedCodeHandleKeepsTheOldBodyAlive) {
    Define("kept", "kept 1", Constant("kept", 1, kRefreshable));
    Routine* pOld = Table().Get(Atom("kept"));
    ASSERT_NE(pOld, nullptr);
    // The owner is found from the code address alone, which is all that a caller with a code
    // pointer has.
    std::shared_ptr<Routine> pOwner = RoutineOwner(pOld->Code());
    ASSERT_EQ(pOwner.get(), pOld);
    platform::CHandleTable handles;
    // The stored pointer aims at the first code cell but shares the count of the whole Routine, so
    // the handle keeps the code and all its tables alive together.
    uint32_t nHandle = handles.Add(kAtomCodeHandle, std::shared_ptr<CCell>(pOwner, pOwner->Code()));
    ASSERT_NE(nHandle, 0u);
    std::weak_ptr<Routine> oldOwner = pOwner;
    // Dropped so that the test itself owns nothing, and what follows depends on the table, the old
    // list and the handle alone.
    pOwner.reset();

    Define("kept", "kept 2", Constant("kept", 2, kRefreshable));
    Table().Remove(Atom("kept"));
    EXPECT_EQ(Call("kept"), CPoly::Int(2));
    EXPECT_EQ(Run(handles.Get<const CCell>(nHandle, kAtomCodeHandle).get()), CPoly::Int(1));

    RoutineTableExit();
    // One old routine is released, version 1. Version 2 was still in the table and is not counted.
    EXPECT_NE(Trace().find("RemoveOldRoutines()::1\n"), std::string::npos) << Trace();
    ASSERT_FALSE(oldOwner.expired());
    EXPECT_EQ(Run(handles.Get<const CCell>(nHandle, kAtomCodeHandle).get()), CPoly::Int(1));
    handles.Free(nHandle);
    // The handle was the last owner, so freeing it destroys the routine.
    EXPECT_TRUE(oldOwner.expired());
    // TearDown closes the table again, so it gets a running one here.
    ASSERT_EQ(RoutineTableInit(), 1);
}

TEST_F(RoutineTableTest, RemoveAllAndReplaceKeepTheCounts) {
    for (const char* pszName : {"alpha", "beta", "gamma"})
        Define(pszName, pszName, Constant(pszName, 1));
    std::vector<Routine*> before;
    for (const char* pszName : {"alpha", "beta", "gamma"})
        before.push_back(Table().Get(Atom(pszName)));
    EXPECT_EQ(Table().Used(), 3u);
    Table().RemoveAll();
    EXPECT_EQ(Table().Used(), 0u);
    ASSERT_EQ(OldRoutineCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The list takes the routines in the order in which they were fetched above. The plain
        // pointers in before are still good because the list owns the routines.
        EXPECT_EQ(OldRoutine(i), before[i]);
        EXPECT_EQ(Table().Find(before[i]->m_nName), nullptr);
    }
    Routine* pAgain = Table().Get(Atom("beta"));
    EXPECT_NE(pAgain, nullptr);
    // The old beta is still alive, so a new routine is certain to have another address.
    EXPECT_NE(pAgain, before[1]);
    EXPECT_EQ(m_nCompiles, 4);

    // Replace grows the count only into an empty slot, and answers what was there.
    uint32_t nStore = Atom("store");
    // Empty records are enough here, because Replace and Find do not ask for code.
    auto pFirst = std::make_shared<Routine>();
    auto pSecond = std::make_shared<Routine>();
    EXPECT_EQ(Table().Replace(nStore, pFirst), nullptr);
    // Two entries: beta, compiled again above, and store. Putting in the second routine keeps the
    // count at 2, and putting in null brings it down to 1.
    EXPECT_EQ(Table().Used(), 2u);
    EXPECT_EQ(Table().Replace(nStore, pSecond), pFirst);
    EXPECT_EQ(Table().Used(), 2u);
    EXPECT_EQ(Table().Find(nStore), pSecond.get());
    EXPECT_EQ(Table().Replace(nStore, nullptr), pSecond);
    EXPECT_EQ(Table().Used(), 1u);
    // Replace hands the former routine to its caller and does not put it on the old list, so the
    // three from RemoveAll are still all there.
    EXPECT_EQ(OldRoutineCount(), 3u);
}

TEST_F(RoutineTableTest, OldRoutineListGrowsBy256AndLosesNothing) {
    std::vector<std::weak_ptr<Routine>> added;
    for (uint32_t i = 1; i <= 257; ++i) {
        auto pRoutine = std::make_shared<Routine>();
        pRoutine->m_nName = i;
        added.push_back(pRoutine);
        // The answer is the count after adding. Names start at 1, so the entry at index i carries
        // the name i + 1.
        EXPECT_EQ(AddOldRoutine(std::move(pRoutine)), i);
        // The 256th entry just fills the first block, and the 257th makes the list grow to 512.
        if (i == 256) {
            EXPECT_EQ(OldRoutineCapacity(), 256u);
        }
    }
    EXPECT_EQ(OldRoutineCapacity(), 512u);
    // Reading every entry shows that growing carried over the earlier ones in their order.
    for (uint32_t i = 0; i < 257; ++i) ASSERT_EQ(OldRoutine(i)->m_nName, i + 1);
    RemoveOldRoutines();
    EXPECT_EQ(OldRoutineCount(), 0u);
    EXPECT_EQ(OldRoutineCapacity(), 0u);
    EXPECT_NE(Trace().find("RemoveOldRoutines()::257\n"), std::string::npos) << Trace();
    // Each routine was moved into the list, which was its only owner, so releasing the list must
    // destroy them all.
    for (const auto& weak : added) EXPECT_TRUE(weak.expired());
}

TEST_F(RoutineTableTest, ErrorReportsNameTheRoutineLineAndOldMark) {
    uint32_t nWorker = Atom("worker");
    Define("worker", "worker 1", [&](Routine& routine) {
        CAssembler a(nWorker, 1, 1);
        a.Names({uint16_t(Atom("arg"))}, {uint16_t(Atom("loc"))});
        // Two lines, so that a report has to work out the right line number and cannot just answer
        // 1.
        a.Line().Op(EOp::OpPushNil);
        a.Line().Op(EOp::OpPushNil).Op(EOp::OpRetTop);
        FillFromAssembled(routine, *a.Finish(), kRefreshNormal);
        return true;
    });
    Routine* pRoutine = Table().Get(nWorker);
    ASSERT_NE(pRoutine, nullptr);
    const CCell* pCode = pRoutine->Code();

    CRoutineInfo info;
    ASSERT_TRUE(GetRoutineInfo(pCode, info));
    EXPECT_EQ(info.m_nKind, kRoutineFunction);
    EXPECT_EQ(info.m_nName, nWorker);
    EXPECT_TRUE(info.m_bCurrent);
    ASSERT_EQ(info.m_nArgNames, 1u);
    EXPECT_EQ(info.m_pArgNames[0], Atom("arg"));
    ASSERT_EQ(info.m_nLocalNames, 1u);
    EXPECT_EQ(info.m_pLocalNames[0], Atom("loc"));
    EXPECT_EQ(info.m_nLines, 2u);
    EXPECT_EQ(info.m_nCodeCells, pRoutine->m_nCodeCells);
    // Three are the operations written above. The assembler adds the other three, among them the
    // record cell and the entry cell.
    EXPECT_EQ(info.m_nCodeCells, 6u);
    // Code no Routine owns is not answered.
    CCell foreign[4] = {};
    // The record cell points at a real Routine, but these cells are not that routine's code. The
    // back pointer alone must therefore not be enough for an answer.
    foreign[kCodeRoutineCell].m_pOp = pRoutine;
    EXPECT_FALSE(GetRoutineInfo(foreign, info));

    CPoly frame[3];
    // The report finds the routine through the code address in the frame's second value and the
    // line through the error cell.
    frame[1].m_nWord1 = uintptr_t(pCode);
    m_pThread->m_pErrFrame = frame;
    // The line table gives the cell where each line begins. Index 1 is the second line and one
    // cell further is still inside it, so the report says 2.
    m_pThread->m_pErrCell = pCode + pRoutine->m_pLines[1] + 1;
    RTError(".first");
    EXPECT_NE(Trace().find("RT Error::FUNCTION worker(2): first\n"), std::string::npos) << Trace();

    Define("worker", "worker 2", Constant("worker", 2));
    Table().Remove(nWorker);
    // The new version has to be in the table, so that the report meets a different routine under
    // the same name.
    ASSERT_NE(Table().Get(nWorker), nullptr);
    m_pThread->m_pErrFrame = frame;
    // The same cell of the same old code as before. Only the table has changed, and that is what
    // adds the OLD mark while the line stays 2.
    m_pThread->m_pErrCell = pCode + pRoutine->m_pLines[1] + 1;
    RTError(".again");
    EXPECT_NE(Trace().find("RT Error::FUNCTION worker(2) OLD: again\n"), std::string::npos)
        << Trace();
}

// The table answers for its own code and passes everything else to the hooks installed before
// it, and gives them back at its exit; the method hooks are never touched.
TEST_F(RoutineTableTest, HooksComposeWithThoseInstalledBefore) {
    // The fixture's table is closed first, so that it can be opened again on top of the hooks of
    // another one.
    RoutineTableExit();
    {
        testasm::CTestRoutineTable stand;
        CAssembler legacy(Atom("legacy"), 0, 0);
        legacy.Op(EOp::OpPushInt).Int(7).Op(EOp::OpRetTop);
        const CTestRoutine& legacyRoutine = stand.Install(legacy.Finish());
        // Setting hooks answers the ones that were there, so setting empty ones and putting the
        // answer back is how this test reads them.
        CRoutineHooks hooks = SetRoutineHooks({});
        int nMethodCalls = 0;
        // Only the method hook is exchanged; the others remain those of the stand-alone table.
        hooks.m_fnMethod = [&](const CPoly&, uint32_t, bool) -> const CCell* {
            ++nMethodCalls;
            return nullptr;
        };
        SetRoutineHooks(hooks);

        ASSERT_EQ(RoutineTableInit(), 1);
        Define("mine", "mine", Constant("mine", 3));
        EXPECT_EQ(Call("mine"), CPoly::Int(3));
        // The routine table has neither a routine nor a source named "legacy", so the call has to
        // go on to the hook below it.
        EXPECT_EQ(Call("legacy"), CPoly::Int(7));
        CRoutineInfo info;
        ASSERT_TRUE(GetRoutineInfo(legacyRoutine.Code(), info));
        EXPECT_EQ(info.m_nName, Atom("legacy"));
        CRoutineHooks current = SetRoutineHooks({});
        SetRoutineHooks(current);
        ASSERT_TRUE(current.m_fnMethod);
        current.m_fnMethod(CPoly{}, 0, false);
        // The count rises only if the hook in place is still the one set above, which shows that
        // opening the table left it alone.
        EXPECT_EQ(nMethodCalls, 1);

        RoutineTableExit();
        // After the exit the earlier hooks answer directly again, and the method hook is still the
        // same one, as the second count shows.
        EXPECT_EQ(Call("legacy"), CPoly::Int(7));
        current = SetRoutineHooks({});
        SetRoutineHooks(current);
        ASSERT_TRUE(current.m_fnMethod);
        current.m_fnMethod(CPoly{}, 0, false);
        EXPECT_EQ(nMethodCalls, 2);
        // Without the table "mine" is unknown again.
        EXPECT_EQ(Call("mine"), CPoly{});
    }
    // Opened again only after the block has ended and the other table is gone, so that TearDown
    // finds a table to close.
    ASSERT_EQ(RoutineTableInit(), 1);
}

}  // namespace

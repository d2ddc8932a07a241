// The cached method call: one call site serving instances of changing classes, replaced classes
// and methods, NIL for missing parameters, the reports for unknown methods and wrong receivers,
// the COM fallback, and two threads sharing one site.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::ScriptThread;
using simopstest::WaitFor;
using testasm::CAssembler;
using testasm::CTestRoutine;

constexpr int32_t kMarker = 1000;

// What lay below the call's values afterwards: must be the marker every time (per thread, since
// two threads run the caller at once).
thread_local CPoly t_below;
CPoly ResultAndBelow(RuntimeThread&, CPoly* pArgs, uint32_t) {
    t_below = pArgs[1];
    return pArgs[0];
}

// The arguments a method or ComCall was given.
std::vector<CPoly> g_seen;
CPoly Record(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    g_seen.assign(pArgs, pArgs + nArgs);
    return CPoly::Int(7);
}
CPoly FakeComCall(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    g_seen.assign(pArgs, pArgs + nArgs);
    return CPoly::Symbol(77);
}

class MethodCacheTest : public simopstest::CSimOpsTest {
protected:
    void SetUp() override {
        CSimOpsTest::SetUp();
        ASSERT_TRUE(ClassTableInit());
    }
    void TearDown() override {
        SetComCallHandler(nullptr);
        ClassTableExit();
        CSimOpsTest::TearDown();
    }

    CScriptClass* AddClass(const char* pszName) {
        auto record = std::make_unique<CScriptClass>();
        record->m_nAtom = Atom(pszName);
        return ClassTable.Add(std::move(record));
    }
    // Enters a method; its code lives as long as the test.
    const CTestRoutine& AddMethod(CScriptClass* pClass, const char* pszName, CAssembler& code) {
        m_methods.push_back(code.Finish());
        pClass->SetMethod(Atom(pszName), {m_methods.back()->Code(), nullptr});
        return *m_methods.back();
    }
    // A method of nParams parameters answering n.
    void AddConstMethod(CScriptClass* pClass, const char* pszName, int32_t n,
                        uint32_t nParams = 0) {
        CAssembler a(Atom(pszName), nParams, 0);
        a.Op(EOp::OpPushInt).Int(n).Op(EOp::OpRetTop);
        AddMethod(pClass, pszName, a);
    }
    // A method of three parameters handing them, first on top, to Record.
    void AddRecordingMethod(CScriptClass* pClass, const char* pszName) {
        CAssembler a(Atom(pszName), 3, 0);
        a.Op(EOp::OpPushParam4).Op(EOp::OpPushParam3).Op(EOp::OpPushParam2);
        a.Op(EOp::OpCallPrim3).Handler(Record).Op(EOp::OpRetTop);
        AddMethod(pClass, pszName, a);
    }

    // The FUNCTION call_<method>(receiver, a1 ... an): pushes the marker, the arguments from the
    // last to the first and the receiver, calls the method through one site and answers its
    // result (what lay below it goes to t_below).
    const CTestRoutine& InstallCaller(const char* pszMethod, uint32_t nArgs) {
        std::string strName = std::string("call_") + pszMethod;
        CAssembler a(Atom(strName.c_str()), nArgs + 1, 0);
        a.Op(EOp::OpPushInt).Int(kMarker);
        for (uint32_t k = nArgs + 1; k >= 2; --k) a.Op(EOp::OpPushParam).Int(ArgOffset(k - 1));
        a.Op(EOp::OpPushParam1);
        a.Op(EOp::OpCallMethod).Int(sim::kMethodSiteUnresolved).Int(Atom(pszMethod));
        a.Int(ArgBytes(nArgs + 1));
        a.Op(EOp::OpCallPrim2).Handler(ResultAndBelow).Op(EOp::OpRetTop);
        return m_table->Install(a.Finish());
    }
    // The call site's cells in a caller (cell 1 the cache state).
    static const CCell* Site(const CTestRoutine& caller) {
        for (const CCell& cell : caller.m_code)
            if (cell.m_pOp == OpAddress(EOp::OpCallMethod)) return &cell;
        return nullptr;
    }
    CPoly Call(const CTestRoutine& caller, std::vector<CPoly> values,
               RuntimeThread* pThread = nullptr) {
        RuntimeThread& thread = pThread ? *pThread : *m_pThread;
        CPoly result = CPoly::Symbol(12345);
        t_below = {};
        EXPECT_EQ(
            SimCallRoutine(caller.Code(), result, uint32_t(values.size()), values.data(), thread),
            1);
        EXPECT_EQ(t_below, CPoly::Int(kMarker));
        return result;
    }

    std::vector<std::unique_ptr<CTestRoutine>> m_methods;
};

TEST_F(MethodCacheTest, AlternatingClassesAtOneSiteEachGetTheirOwnMethod) {
    CScriptClass* pA = AddClass("A");
    CScriptClass* pB = AddClass("B");
    // who(x, y): SELF's own answer, then x - y shows the order of the arguments.
    for (auto [pClass, n] : {std::pair{pA, 100}, std::pair{pB, 200}}) {
        CAssembler a(Atom("who"), 2, 0);
        a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam3).Op(EOp::OpSub);
        a.Op(EOp::OpPushInt).Int(n).Op(EOp::OpAdd).Op(EOp::OpRetTop);
        AddMethod(pClass, "who", a);
    }
    const CTestRoutine& caller = InstallCaller("who", 2);
    const CCell* pSite = Site(caller);
    CPolyRoot a(NewInstance(*m_pThread, *pA));
    CPolyRoot b(NewInstance(*m_pThread, *pB));
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        EXPECT_EQ(Call(caller, {*a, CPoly::Int(10), CPoly::Int(3)}), CPoly::Int(107));
        EXPECT_EQ(pSite[1].m_nWord, sim::MethodSiteKey(pA->m_nRecord));
        EXPECT_EQ(pSite[2].m_pCode, pA->LookupMethod(Atom("who")) + kCodeEntryCell);
        EXPECT_EQ(Call(caller, {*b, CPoly::Int(10), CPoly::Int(3)}), CPoly::Int(207));
        EXPECT_EQ(pSite[1].m_nWord, sim::MethodSiteKey(pB->m_nRecord));
        EXPECT_EQ(pSite[2].m_pCode, pB->LookupMethod(Atom("who")) + kCodeEntryCell);
        EXPECT_EQ(pSite[3].m_nWord, ArgBytes(3));
    }
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(MethodCacheTest, AlternatingClassesSeeMethodsEnteredBetweenCalls) {
    // C inherits who from P until it gets its own; A's who is replaced. Each class's calls
    // alternate with the other's, so the site looks the method up on every call.
    CScriptClass* pA = AddClass("A");
    CScriptClass* pP = AddClass("P");
    auto child = std::make_unique<CScriptClass>();
    child->m_nAtom = Atom("C");
    child->m_pParent = pP;
    CScriptClass* pC = ClassTable.Add(std::move(child));
    AddConstMethod(pA, "who", 1);
    AddConstMethod(pP, "who", 2);
    const CTestRoutine& caller = InstallCaller("who", 0);
    CPolyRoot a(NewInstance(*m_pThread, *pA));
    CPolyRoot c(NewInstance(*m_pThread, *pC));
    struct Step {
        const char* pszWhat;
        std::function<void()> fnChange;
        int32_t nA, nC;
    };
    const Step steps[] = {
        {"as entered", [] {}, 1, 2},
        {"C's own", [&] { AddConstMethod(pC, "who", 3); }, 1, 3},
        {"A's replaced", [&] { AddConstMethod(pA, "who", 4); }, 4, 3},
        {"C's removed", [&] { pC->RemoveMethod(Atom("who")); }, 4, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        step.fnChange();
        for (int nRound = 0; nRound < 3; ++nRound) {
            EXPECT_EQ(Call(caller, {*a}), CPoly::Int(step.nA));
            EXPECT_EQ(Call(caller, {*c}), CPoly::Int(step.nC));
        }
    }
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(MethodCacheTest, TheMethodSeesItsReceiverAsSelf) {
    CScriptClass* pA = AddClass("A");
    CAssembler me(Atom("me"), 0, 0);
    me.Op(EOp::OpRetSelf);
    AddMethod(pA, "me", me);
    const CTestRoutine& caller = InstallCaller("me", 0);
    CPolyRoot a1(NewInstance(*m_pThread, *pA));
    CPolyRoot a2(NewInstance(*m_pThread, *pA));
    EXPECT_EQ(Call(caller, {*a1}), *a1);
    EXPECT_EQ(Call(caller, {*a2}), *a2);
}

TEST_F(MethodCacheTest, OldInstancesOfAReplacedClassKeepTheirMethod) {
    CScriptClass* pOld = AddClass("A");
    AddConstMethod(pOld, "who", 1);
    const CTestRoutine& caller = InstallCaller("who", 0);
    CPolyRoot oldA(NewInstance(*m_pThread, *pOld));
    EXPECT_EQ(Call(caller, {*oldA}), CPoly::Int(1));

    CScriptClass* pNew = AddClass("A");  // replaces the class of that name
    ASSERT_NE(pNew, pOld);
    AddConstMethod(pNew, "who", 2);
    EXPECT_EQ(ClassTable.OldClassCount(), 1u);
    CPolyRoot newA(NewInstance(*m_pThread, *pNew));
    EXPECT_EQ(Call(caller, {*newA}), CPoly::Int(2));
    EXPECT_EQ(Call(caller, {*oldA}), CPoly::Int(1));
    EXPECT_EQ(Call(caller, {*newA}), CPoly::Int(2));
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(MethodCacheTest, MissingParametersAreNil) {
    CScriptClass* pA = AddClass("A");
    AddRecordingMethod(pA, "three");  // three(a, b, c)
    const CTestRoutine& caller = InstallCaller("three", 1);
    const CCell* pSite = Site(caller);
    CPolyRoot a(NewInstance(*m_pThread, *pA));
    // The first call resolves and pads, the second pads through the cache.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        g_seen.clear();
        EXPECT_EQ(Call(caller, {*a, CPoly::Int(5)}), CPoly::Int(7));
        EXPECT_EQ(g_seen, (std::vector<CPoly>{CPoly::Int(5), CPoly{}, CPoly{}}));
        EXPECT_EQ(pSite[1].m_nWord, uint64_t(-int64_t(sim::MethodSiteKey(pA->m_nRecord))));
        EXPECT_EQ(pSite[3].m_nWord, 2 * kValueSize | uint64_t(2 * kValueSize) << 16);
    }
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(MethodCacheTest, ARecompiledMethodIsFoundAgainThroughItsStub) {
    CScriptClass* pA = AddClass("A");
    AddRecordingMethod(pA, "m");
    const CTestRoutine& caller = InstallCaller("m", 1);
    const CCell* pSite = Site(caller);
    CPolyRoot a(NewInstance(*m_pThread, *pA));
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(5)}), CPoly::Int(7));

    // The padded site still names the old code, whose first cell is now the stub: the values go
    // back over the inserted NILs and the call resolves the new one-parameter method.
    CAssembler one(Atom("m"), 1, 0);
    one.Op(EOp::OpPushParam2).Op(EOp::OpPushInt).Int(1).Op(EOp::OpAdd).Op(EOp::OpRetTop);
    AddMethod(pA, "m", one);
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(5)}), CPoly::Int(6));
    EXPECT_EQ(pSite[1].m_nWord, sim::MethodSiteKey(pA->m_nRecord));
    EXPECT_EQ(pSite[3].m_nWord, ArgBytes(2));
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(8)}), CPoly::Int(9));

    // Removed without a successor: reported, NIL, and the site waits for a method again.
    pA->RemoveMethod(Atom("m"));
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(8)}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Method 'm' invalid for class 'A'"});
    EXPECT_EQ(pSite[1].m_nWord, sim::kMethodSiteUnresolved);
    EXPECT_EQ(pSite[2].m_nWord, Atom("m"));
}

TEST_F(MethodCacheTest, AnUnknownMethodIsReportedAndGivesNil) {
    CScriptClass* pA = AddClass("A");
    AddConstMethod(pA, "who", 1);
    const CTestRoutine& caller = InstallCaller("nope", 2);
    const CCell* pSite = Site(caller);
    CPolyRoot a(NewInstance(*m_pThread, *pA));
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(1), CPoly::Int(2)}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Method 'nope' invalid for class 'A'"});
    EXPECT_EQ(pSite[1].m_nWord, sim::kMethodSiteUnresolved);
    EXPECT_EQ(pSite[2].m_nWord, Atom("nope"));
    EXPECT_EQ(pSite[3].m_nWord, ArgBytes(3));

    // A site resolved for one class reports for the class that lacks the method.
    CScriptClass* pB = AddClass("B");
    AddConstMethod(pA, "nope", 3, 2);
    CPolyRoot b(NewInstance(*m_pThread, *pB));
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(1), CPoly::Int(2)}), CPoly::Int(3));
    EXPECT_EQ(Call(caller, {*b, CPoly::Int(1), CPoly::Int(2)}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Method 'nope' invalid for class 'B'"});
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(1), CPoly::Int(2)}), CPoly::Int(3));
}

TEST_F(MethodCacheTest, AReceiverThatIsNoInstanceIsTheArgumentError) {
    const CTestRoutine& caller = InstallCaller("who", 1);
    struct Case {
        CPoly receiver;
        const char* pszType;
    };
    for (const Case& c :
         {Case{CPoly::Int(4), "INT"}, Case{CPoly{}, "NIL"}, Case{CPoly::Symbol(3), "SYMBOL"}}) {
        SCOPED_TRACE(c.pszType);
        EXPECT_EQ(Call(caller, {c.receiver, CPoly::Int(1)}), CPoly{});
        EXPECT_EQ(
            TakeErrorList(),
            std::vector<std::string>{std::string("Arg 1 for sysfunc '.()' has type ") + c.pszType +
                                     " instead of INSTANCE\nCall (exported) method for "
                                     "instance"});
    }
}

TEST_F(MethodCacheTest, AComReceiverGoesToComCall) {
    CScriptClass* pA = AddClass("A");
    AddConstMethod(pA, "go", 1, 2);
    const CTestRoutine& caller = InstallCaller("go", 2);
    const CCell* pSite = Site(caller);
    CPolyRoot a(NewInstance(*m_pThread, *pA));
    CPolyRoot com(PolyDefaultValue(*m_pThread, kPolyCom));

    // Without the automation layer: reported as ComCall reports an object it cannot reach.
    EXPECT_EQ(Call(caller, {*com, CPoly::Int(1), CPoly::Int(2)}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Arg error in sysfunc 'ComCall'\n"
                                                        "(com, symMethodName, ...)"});
    EXPECT_EQ(pSite[1].m_nWord, sim::kMethodSiteUnresolved);

    // With it: ComCall(com, #go, 1, 2), also after the site was resolved for an instance.
    SetComCallHandler(FakeComCall);
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(1), CPoly::Int(2)}), CPoly::Int(1));
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        g_seen.clear();
        EXPECT_EQ(Call(caller, {*com, CPoly::Int(1), CPoly::Int(2)}), CPoly::Symbol(77));
        EXPECT_EQ(g_seen, (std::vector<CPoly>{*com, CPoly::Symbol(Atom("go")), CPoly::Int(1),
                                              CPoly::Int(2)}));
        EXPECT_EQ(pSite[1].m_nWord, sim::kMethodSiteUnresolved);
        EXPECT_EQ(pSite[2].m_nWord, Atom("go"));
        EXPECT_EQ(pSite[3].m_nWord, ArgBytes(3));
    }
    EXPECT_EQ(Call(caller, {*a, CPoly::Int(1), CPoly::Int(2)}), CPoly::Int(1));
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(MethodCacheTest, ABusySiteIsWaitedFor) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    CScriptClass* pA = AddClass("A");
    AddConstMethod(pA, "who", 1);
    const CTestRoutine& caller = InstallCaller("who", 0);
    const CCell* pSite = Site(caller);
    uint64_t nHeld = sim::TakeMethodSite(pSite);
    ASSERT_EQ(nHeld, sim::kMethodSiteUnresolved);
    std::atomic<bool> bDone{false};
    CPoly result;
    std::thread other = ScriptThread([&](RuntimeThread& thread) {
        CPolyRoot a(thread, NewInstance(thread, *pA));
        result = Call(caller, {*a}, &thread);
        bDone = true;
    });
    // The other thread waits in rounds of 10 ms for as long as the site is held.
    EXPECT_TRUE(WaitFor([&] { return clock.SleptMs() >= 30; }));
    EXPECT_FALSE(bDone.load());
    sim::PutMethodSite(pSite, nHeld);
    other.join();
    EXPECT_EQ(result, CPoly::Int(1));
    EXPECT_EQ(clock.SleptMs() % 10, 0u);
}

TEST_F(MethodCacheTest, TwoThreadsShareOneSite) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    CScriptClass* pA = AddClass("A");
    CScriptClass* pB = AddClass("B");
    // A's add(x) is x + 100; B's add(x, y) is x + 200, so that B's calls pad and A's do not.
    CAssembler addA(Atom("add"), 1, 0);
    addA.Op(EOp::OpPushParam2).Op(EOp::OpPushInt).Int(100).Op(EOp::OpAdd).Op(EOp::OpRetTop);
    AddMethod(pA, "add", addA);
    CAssembler addB(Atom("add"), 2, 0);
    addB.Op(EOp::OpPushParam3).Op(EOp::OpPop).Op(EOp::OpPushParam2).Op(EOp::OpPushInt).Int(200);
    addB.Op(EOp::OpAdd).Op(EOp::OpRetTop);
    AddMethod(pB, "add", addB);
    const CTestRoutine& caller = InstallCaller("add", 1);

    std::atomic<int> nWrong{0};
    std::atomic<int> nReady{0};
    auto body = [&](CScriptClass* pClass, int32_t nOffset) {
        return [&, pClass, nOffset](RuntimeThread& thread) {
            CPolyRoot instance(thread, NewInstance(thread, *pClass));
            // Both start together, so that their calls meet at the site.
            ++nReady;
            while (nReady.load() < 2) std::this_thread::yield();
            for (int32_t i = 0; i < 20000; ++i) {
                CPoly args[2] = {*instance, CPoly::Int(i)};
                CPoly result;
                if (SimCallRoutine(caller.Code(), result, 2, args, thread) != 1 ||
                    result != CPoly::Int(i + nOffset) || t_below != CPoly::Int(kMarker))
                    ++nWrong;
            }
        };
    };
    std::thread one = ScriptThread(body(pA, 100));
    std::thread two = ScriptThread(body(pB, 200));
    one.join();
    two.join();
    EXPECT_EQ(nWrong.load(), 0);
    EXPECT_TRUE(TakeErrorList().empty());
}

}  // namespace

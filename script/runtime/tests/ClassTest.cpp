// Script classes: member layout and lookup through the member cache, instances, the class table
// with replaced classes and methods, and the unchecked member functions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/testing/ActorsPortFake.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::ScriptThread;
using simopstest::WaitFor;
using testasm::CAssembler;
using testasm::CTestRoutine;

// Checks script classes by building class records by hand, entering them in the global class table
// and then reaching members in two ways: by name through small assembled routines, and by position
// through the InstancePut and InstanceGet handlers. A layout is proved when a value written one
// way is found the other way. Reports gather in a list that TakeErrorList hands over and empties,
// so a test takes it right after the step that should have reported. The last two tests share one
// class between threads, with a manual clock in place of real waiting.
class ClassTest : public simopstest::CSimOpsTest {
protected:
    // The base fixture comes up first and goes down last, around the class table. A failed
    // assertion here makes gtest skip the test body, so no test runs on a table that did not come
    // up.
    void SetUp() override {
        CSimOpsTest::SetUp();
        ASSERT_TRUE(ClassTableInit());
    }
    void TearDown() override {
        // The compile hooks that one test installs capture its locals by reference, and those are
        // gone when TearDown runs. Empty hooks go in first so that nothing below can call into
        // them.
        SetClassCompileHooks({});
        ClassTableExit();
        CSimOpsTest::TearDown();
    }

    // The order of the names is kept and becomes the order of the members. Atoms are narrowed to
    // 16 bits because the records hold their member atoms in that width.
    std::vector<uint16_t> Atoms(std::initializer_list<const char*> names) {
        std::vector<uint16_t> atoms;
        for (const char* pszName : names) atoms.push_back(uint16_t(Atom(pszName)));
        return atoms;
    }

    // A finished record as the compiler leaves it: inherited members first, then the own ones,
    // then the exported ones.
    std::unique_ptr<CScriptClass> Record(const char* pszName, CScriptClass* pParent,
                                         std::vector<uint16_t> own, std::vector<uint16_t> exported,
                                         int32_t nFlag = 0) {
        auto record = std::make_unique<CScriptClass>();
        record->m_nAtom = Atom(pszName);
        record->m_pParent = pParent;
        record->m_nParentAtom = pParent ? pParent->m_nAtom : 0;
        record->m_nInheritedCount = pParent ? pParent->MemberCount() : 0;
        // Both counts are read before their vectors are moved into the record; after the move the
        // sizes would no longer be those of the lists.
        record->m_nOwnCount = uint32_t(own.size());
        record->m_ownAtoms = std::move(own);
        record->m_nExportedCount = uint32_t(exported.size());
        record->m_exportedAtoms = std::move(exported);
        // For B this is 16 * (2 inherited + 1 own + 1 exported) = 64 bytes.
        record->m_nMemberSize = kValueSize * (record->m_nInheritedCount + record->m_nOwnCount +
                                              record->m_nExportedCount);
        record->m_nFlag = nFlag;
        return record;
    }
    CScriptClass* AddClass(const char* pszName, CScriptClass* pParent, std::vector<uint16_t> own,
                           std::vector<uint16_t> exported, int32_t nFlag = 0) {
        // The table takes the record over and the caller keeps a plain pointer to it. That pointer
        // stays usable after a class of the same name replaces the record, which the replacement
        // test relies on.
        return ClassTable.Add(Record(pszName, pParent, std::move(own), std::move(exported), nFlag));
    }
    // A exports x and y; B derives from A, has p of its own and exports z.
    void MakeAB() {
        // A has to be entered before B, because B's record copies the atom and the member count of
        // its parent while it is being built.
        m_pA = AddClass("A", nullptr, {}, Atoms({"x", "y"}));
        m_pB = AddClass("B", m_pA, Atoms({"p"}), Atoms({"z"}));
    }

    // The pointer travels inside the code as a plain integer operand, so the routine is tied to
    // this very record and not to the name of the class.
    CAssembler& Address(CAssembler& a, const void* p) { return a.Int(int64_t(uintptr_t(p))); }
    // get(o): o.member
    void InstallGetter(const char* pszName, const char* pszMember) {
        CAssembler a(Atom(pszName), 1, 0);
        a.Op(EOp::OpPushParam1).Op(EOp::OpMemberGet).Int(Atom(pszMember)).Op(EOp::OpRetTop);
        Install(a);
    }
    // set(o, v): o.member := v; o
    void InstallSetter(const char* pszName, const char* pszMember) {
        CAssembler a(Atom(pszName), 2, 0);
        // The value is pushed first and the object on top of it, and the store takes both away.
        // The object is then pushed again as the result, so a caller gets it back even when the
        // store was refused.
        a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1).Op(EOp::OpMemberSet).Int(Atom(pszMember));
        a.Op(EOp::OpPushParam1).Op(EOp::OpRetTop);
        Install(a);
    }
    // Calls the handler directly, with no routine in between. The position counts members, not
    // bytes. The result is the stored value, or nil when the store was refused.
    CPoly Put(CPoly instance, int32_t nPos, CPoly value) {
        CPoly args[3] = {instance, CPoly::Int(nPos), value};
        return SimCallHandler(*m_pThread, SfInstancePut, 3, args);
    }
    // The position is a whole value here, not an integer as in Put, so that a test can pass a
    // REAL.
    CPoly Get(CPoly instance, CPoly pos) {
        CPoly args[2] = {instance, pos};
        return SimCallHandler(*m_pThread, SfInstanceGet, 2, args);
    }

    CScriptClass* m_pA = nullptr;
    CScriptClass* m_pB = nullptr;
};

TEST_F(ClassTest, DerivedClassLaysOutInheritedThenOwnThenExported) {
    MakeAB();
    EXPECT_EQ(m_pB->m_nMemberSize, 64u);
    struct Case {
        const char* pszMember;
        uint32_t nOffset;
    };
    for (auto [pszMember, nOffset] : {Case{"x", 0}, Case{"y", 16}, Case{"z", 48}}) {
        SCOPED_TRACE(pszMember);
        int32_t nIndex = m_pB->MemberIndex(Atom(pszMember));
        ASSERT_GE(nIndex, 0);
        EXPECT_EQ(MemberOffset(uint32_t(nIndex)), nOffset);
    }
    // p is B's own and not exported: no name reaches it, but its place is 32.
    EXPECT_EQ(m_pB->MemberIndex(Atom("p")), -1);
    // Lookup goes from a class up to its ancestors and not down: A knows nothing of what B adds.
    EXPECT_EQ(m_pA->MemberIndex(Atom("z")), -1);

    // Written by name, read by position: each value lies where the layout says.
    InstallSetter("setX", "x");
    InstallSetter("setY", "y");
    InstallSetter("setZ", "z");
    CPolyRoot b(NewInstance(*m_pThread, *m_pB));
    Call("setX", {*b, CPoly::Int(10)});
    Call("setY", {*b, CPoly::Int(11)});
    Call("setZ", {*b, CPoly::Int(13)});
    // Position 2 is p, at offset 32 / 16 = 2. No name reaches it, so it can be written by position
    // only.
    EXPECT_EQ(Put(*b, 2, CPoly::Int(12)), CPoly::Int(12));
    // x, y, p and z were given 10, 11, 12 and 13, so member i holds 10 + i only if names and
    // positions agree on the layout.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(b->Members()[i], CPoly::Int(10 + i)) << i;
    InstallGetter("getZ", "z");
    EXPECT_EQ(Call("getZ", {*b}), CPoly::Int(13));
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ClassTest, LookupsFillTheCacheOnce) {
    MakeAB();
    EXPECT_EQ(m_pB->CacheSize(), 0u);
    // Reading z and then x fills two entries of B's cache; reading them again adds none.
    for (int nRound = 0; nRound < 2; ++nRound) {
        EXPECT_EQ(m_pB->MemberIndex(Atom("z")), 3);
        EXPECT_EQ(m_pB->MemberIndex(Atom("x")), 0);
    }
    // CacheSize counts the entries there is room for, CachedMembers those in use. The first lookup
    // makes room for a whole first batch, of which two are filled.
    EXPECT_EQ(m_pB->CacheSize(), kMemberCacheFirstSize);
    EXPECT_EQ(m_pB->CachedMembers(), 2u);
    // x is inherited from A, yet it was looked up in B, so the entry went into B's cache and A's
    // was not touched.
    EXPECT_EQ(m_pA->CacheSize(), 0u);
}

TEST_F(ClassTest, CacheChainsCollidingAtomsAndGrows) {
    // 100 exported members: 68 of them share a bucket with another and go to chains, so the
    // cache grows past its first 48 entries several times.
    std::vector<uint16_t> names;
    for (int i = 0; i < 100; ++i)
        names.push_back(uint16_t(Atom(("m" + std::to_string(i)).c_str())));
    CScriptClass* pWide = AddClass("Wide", nullptr, {}, names);
    // The first round enters each member, the second finds it again through the chains. An entry
    // lost or relinked wrongly while the cache grew would give a wrong index here.
    for (int nRound = 0; nRound < 2; ++nRound)
        for (int i = 0; i < 100; ++i) ASSERT_EQ(pWide->MemberIndex(names[size_t(i)]), i) << i;
    EXPECT_EQ(pWide->CachedMembers(), 100u);
    // Consecutive atoms fill all 32 heads; 68 entries follow them, in a cache grown to 112.
    EXPECT_EQ(pWide->CacheNext(), 100u);
    EXPECT_EQ(pWide->CacheSize(), 112u);
}

TEST_F(ClassTest, MemberErrorsReportAndLeaveNil) {
    MakeAB();
    InstallGetter("getP", "p");
    InstallGetter("getZ", "z");
    InstallSetter("setQ", "q");
    CPolyRoot b(NewInstance(*m_pThread, *m_pB));
    // A marker in p, the member that cannot be reached by name. It shows further down that the
    // refused store changed nothing.
    b->Members()[2] = CPoly::Int(5);
    struct Case {
        const char* pszRoutine;
        CPoly object;
        const char* pszError;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"getP", *b, "Member 'p' not found / exported for class 'B'"},
             {"getZ", CPoly::Int(3),
              "Arg for '.' has type INT instead of INSTANCE\nget value of exported var in "
              "instance"},
             {"getZ", CPoly::Instance(nullptr, 0), "empty object for ."},
         }) {
        SCOPED_TRACE(c.pszRoutine);
        // Each failed read gives nil and exactly one report, so the routine runs on to its end
        // instead of being broken off.
        EXPECT_EQ(Call(c.pszRoutine, {c.object}), CPoly{});
        EXPECT_EQ(TakeErrorList(), std::vector<std::string>{c.pszError});
    }
    // A failed store stores nothing and takes both values.
    EXPECT_EQ(Call("setQ", {*b, CPoly::Int(9)}), *b);
    EXPECT_EQ(TakeErrorList(),
              std::vector<std::string>{"Member 'q' not found / exported for class 'B'"});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Members()[i], i == 2 ? CPoly::Int(5) : CPoly{});
    InstallSetter("setZ", "z");
    EXPECT_EQ(Call("setZ", {CPoly::Symbol(7), CPoly::Int(9)}), CPoly::Symbol(7));
    std::vector<std::string> errors = TakeErrorList();
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match at the very start only, so this tests a prefix
    // and leaves the rest of the report open.
    EXPECT_EQ(errors[0].rfind("Arg 1 for sysfunc '.:=' has type SYMBOL instead of INSTANCE/COM", 0),
              0u)
        << errors[0];
}

TEST_F(ClassTest, NewInstanceInstructionGivesNilMembersOfItsClass) {
    MakeAB();
    CAssembler a(Atom("newB"), 0, 0);
    Address(a.Op(EOp::OpNewInstance), m_pB).Op(EOp::OpRetTop);
    Install(a);
    // The first instance sits in a root because the second call allocates, and a collection there
    // would move it.
    CPolyRoot first(Call("newB"));
    CPoly second = Call("newB");
    ASSERT_EQ(first->m_nTag, kPolyInstance);
    EXPECT_EQ(first->ClassRecord(), m_pB->m_nRecord);
    EXPECT_NE(first->Members(), second.Members());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first->Members()[i], CPoly{});
    EXPECT_STREQ(first->AsText(), "B{}");
    EXPECT_EQ(ClassRecord(first->ClassRecord()), m_pB);
}

TEST_F(ClassTest, ClassWithoutMembersGetsBlocksOfItsOwn) {
    CScriptClass* pEmpty = AddClass("Empty", nullptr, {}, {});
    CPolyRoot one(NewInstance(*m_pThread, *pEmpty));
    CPolyRoot two(NewInstance(*m_pThread, *pEmpty));
    // Even with no members each instance has an address of its own, so two of them can be told
    // apart.
    EXPECT_NE(one->Members(), two->Members());
    EXPECT_EQ(InstanceMemberCount(*one), 0u);
    // The count is 0, so position 0 is already outside and gives nil with a report.
    EXPECT_EQ(Get(*one, CPoly::Int(0)), CPoly{});
    EXPECT_EQ(TakeErrorList(),
              std::vector<std::string>{"Sysfunc 'InstanceGet' with 0 for array of "
                                       "size 0\n(oInstance, nPos) non checking get "
                                       "of the member at <nPos>, see InstancePut"});
}

TEST_F(ClassTest, UncheckedMemberFunctionsStayInsideTheBlock) {
    MakeAB();
    CPolyRoot b(NewInstance(*m_pThread, *m_pB));
    for (int32_t i = 0; i < 4; ++i) Put(*b, i, CPoly::Int(100 + i));
    EXPECT_TRUE(TakeErrorList().empty());
    // A REAL position is rounded to the nearest.
    EXPECT_EQ(Get(*b, CPoly::Real(1.6)), CPoly::Int(102));
    struct Case {
        int32_t nPos;
        const char* pszPrefix;
    };
    // The two positions just outside the block of four: 4 is the first past the end, and -1 is
    // shown in the report as an unsigned number with the signed one beside it.
    for (auto [nPos, pszPrefix] : {Case{4, "Sysfunc 'InstanceGet' with 4 for array of size 4\n"},
                                   Case{-1,
                                        "Sysfunc 'InstanceGet' with 4294967295 (-1) for array "
                                        "of size 4\n"}}) {
        SCOPED_TRACE(nPos);
        EXPECT_EQ(Get(*b, CPoly::Int(nPos)), CPoly{});
        std::vector<std::string> errors = TakeErrorList();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(pszPrefix, 0), 0u) << errors[0];
    }
    // A refused store returns nil rather than the value, and the loop below shows that the four
    // members kept theirs.
    EXPECT_EQ(Put(*b, 4, CPoly::Int(1)), CPoly{});
    EXPECT_EQ(TakeErrorList().size(), 1u);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(b->Members()[i], CPoly::Int(100 + i));

    // Only an INSTANCE is accepted, and the placeholder's shared static member is never written.
    EXPECT_EQ(Get(CPoly::Int(1), CPoly::Int(0)), CPoly{});
    std::vector<std::string> errors = TakeErrorList();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0].rfind("Arg 1 for sysfunc 'InstanceGet' has type INT instead of INSTANCE", 0), 0u)
        << errors[0];
    EXPECT_EQ(Put(PlaceholderInstance(), 0, CPoly::Int(1)), CPoly{});
    EXPECT_EQ(TakeErrorList().size(), 1u);
    // Reading the placeholder is allowed and quiet, unlike the store above, and still finds nil.
    EXPECT_EQ(Get(PlaceholderInstance(), CPoly::Int(0)), CPoly{});
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ClassTest, PlaceholderIsRecordOne) {
    CScriptClass* pPlaceholder = ClassRecord(kPlaceholderClassRecord);
    ASSERT_NE(pPlaceholder, nullptr);
    EXPECT_EQ(PlaceholderInstance().ClassRecord(), kPlaceholderClassRecord);
    EXPECT_EQ(pPlaceholder->m_nMemberSize, kValueSize);
    EXPECT_EQ(InstanceMemberCount(PlaceholderInstance()), 1u);
    EXPECT_STREQ(PlaceholderInstance().AsText(), "{}");
    // Classes entered later take numbers from 2 on.
    MakeAB();
    // Numbers are handed out in the order of entry and start afresh with each test's table, so A
    // gets 2 and B gets 3.
    EXPECT_EQ(m_pA->m_nRecord, 2u);
    EXPECT_EQ(m_pB->m_nRecord, 3u);
}

TEST_F(ClassTest, ReplacedClassKeepsOldInstancesAndNewOnesTakeTheNewClass) {
    CScriptClass* pOld = AddClass("A", nullptr, {}, Atoms({"x"}), 1);
    CAssembler a(Atom("newA"), 0, 0);
    // The code keeps the address of the first A for good. The checked instruction still makes
    // instances of the class that currently bears the name, as the second call of newA shows.
    Address(a.Op(EOp::OpNewInstanceChecked), pOld).Op(EOp::OpRetTop);
    Install(a);
    InstallGetter("getX", "x");
    InstallSetter("setX", "x");
    CPolyRoot old(Call("newA"));
    Call("setX", {*old, CPoly::Int(1)});

    // The new A has w before x: the same name lies elsewhere.
    CScriptClass* pNew = AddClass("A", nullptr, {}, Atoms({"w", "x"}));
    EXPECT_EQ(pOld->m_nFlag.load(), -1);
    EXPECT_EQ(ClassTable.FindClass(Atom("A")), pNew);
    // The replaced record is kept, because old instances still carry its number and need its
    // layout.
    EXPECT_EQ(ClassTable.OldClassCount(), 1u);
    // One and the same getter serves both layouts: x lies at position 0 in the old instance and at
    // 1 in a new one, and the instance's own class decides which is read.
    EXPECT_EQ(Call("getX", {*old}), CPoly::Int(1));
    EXPECT_EQ(ClassRecord(old->ClassRecord()), pOld);

    CPolyRoot fresh(Call("newA"));
    EXPECT_EQ(fresh->ClassRecord(), pNew->m_nRecord);
    Call("setX", {*fresh, CPoly::Int(2)});
    EXPECT_EQ(fresh->Members()[1], CPoly::Int(2));
    EXPECT_EQ(Call("getX", {*old}), CPoly::Int(1));

    // Without a current class the old record still serves, after the report.
    ClassTable.Remove(Atom("A"));
    CPoly last = Call("newA");
    EXPECT_EQ(last.ClassRecord(), pOld->m_nRecord);
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Class 'A' invalid"});
}

TEST_F(ClassTest, ClassesAreCompiledOnceThroughTheHook) {
    int nCompiles = 0, nMethodLoads = 0;
    CClassCompileHooks hooks;
    // The hook fills in the record it is given and returns true, or returns false if there is no
    // such class. The table then compares the atom in the record with the one it asked for.
    hooks.m_fnCompile = [&](CScriptClass& record, const char* pszName, void*) {
        ++nCompiles;
        if (std::string(pszName) == "Nope") return false;
        // A source that declares another class than the one asked for is refused.
        record.m_nAtom = Atom(std::string(pszName) == "Liar" ? "Other" : pszName);
        record.m_nExportedCount = 1;
        record.m_exportedAtoms = Atoms({"v"});
        record.m_nMemberSize = kValueSize;
        return true;
    };
    hooks.m_fnLoadClassMethods = [&](CScriptClass&) { ++nMethodLoads; };
    SetClassCompileHooks(hooks);
    CScriptClass* pFirst = ClassTable.GetClass(Atom("Point"));
    ASSERT_NE(pFirst, nullptr);
    // The second request is answered from the table, so both counters below stay at 1.
    EXPECT_EQ(ClassTable.GetClass(Atom("Point")), pFirst);
    EXPECT_EQ(nCompiles, 1);
    EXPECT_EQ(nMethodLoads, 1);
    EXPECT_EQ(pFirst->MemberIndex(Atom("v")), 0);
    EXPECT_EQ(ClassTable.GetClass(Atom("Liar")), nullptr);
    EXPECT_EQ(ClassTable.FindClass(Atom("Other")), nullptr);
    EXPECT_EQ(GetClassOrError(Atom("Nope")), nullptr);
    // Only the Nope lookup went through GetClassOrError. The refusal of Liar through GetClass left
    // no report behind.
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Class 'Nope' invalid"});
}

TEST_F(ClassTest, MethodsResolveThroughAncestorsAndReplacedOnesBecomeStubs) {
    MakeAB();
    // hello is A's method; B inherits it. run (B's) calls it through SELF.
    CAssembler hello(Atom("hello"), 0, 0);
    hello.Op(EOp::OpPushInt).Int(5).Op(EOp::OpRetTop);
    auto helloRoutine = hello.Finish();
    // The class gets a bare pointer to the code, so helloRoutine and runRoutine must live until
    // the last call of the test.
    m_pA->SetMethod(Atom("hello"), {helloRoutine->Code(), nullptr});
    CAssembler run(Atom("run"), 0, 0);
    run.Call(EOp::OpCallSelf, Atom("hello"), 1).Op(EOp::OpRetTop);
    auto runRoutine = run.Finish();
    m_pB->SetMethod(Atom("run"), {runRoutine->Code(), nullptr});

    CPolyRoot b(NewInstance(*m_pThread, *m_pB));
    EXPECT_EQ(m_pB->GetMethod(Atom("hello")), helloRoutine->Code());
    // GetMethod searches the ancestors as well, LookupMethod only the methods of the class itself.
    EXPECT_EQ(m_pB->LookupMethod(Atom("hello")), nullptr);
    CPoly result;
    ASSERT_EQ(SimCallMethod(m_pB->GetMethod(Atom("run")), result, 0, &*b, *m_pThread), 1);
    EXPECT_EQ(result, CPoly::Int(5));
    EXPECT_EQ(sim::RoutineHooks().m_fnClassName(*b), "B");

    // Removing the method from B's ancestors leaves the stub in its code; the next call finds
    // nothing and reports with the class name.
    ClassTable.RemoveMethodFromAncestors(Atom("hello"), Atom("B"));
    // The stub is written over the entry of the code itself, so a code pointer that someone has
    // kept meets it too.
    EXPECT_EQ(OpFromAddress(helloRoutine->Code()[kCodeEntryCell].m_pOp), EOp::OpStubMethod);
    EXPECT_EQ(m_pB->GetMethod(Atom("hello")), nullptr);
    // run is still a valid method of B. Only the call inside it fails, so the outer call succeeds
    // with 1 and its result is nil.
    ASSERT_EQ(SimCallMethod(m_pB->GetMethod(Atom("run")), result, 0, &*b, *m_pThread), 1);
    EXPECT_EQ(result, CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Method 'hello' invalid for class 'B'"});
}

TEST_F(ClassTest, CreateClearAndCloneInstances) {
    MakeAB();
    CPolyRoot b(Handler(SfInstanceCreate, {CPoly::String(TextToSpan("B"))}));
    ASSERT_EQ(b->m_nTag, kPolyInstance);
    EXPECT_EQ(b->ClassRecord(), m_pB->m_nRecord);
    // An unknown text is not entered; its report names atom 0.
    EXPECT_EQ(Handler(SfInstanceCreate, {CPoly::String(TextToSpan("NoSuchClass"))}), CPoly{});
    EXPECT_EQ(Symbols.Find("NoSuchClass"), 0u);
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Class '#' invalid"});

    // In C++17 the right side of an assignment is evaluated first, so the member's address is
    // taken after the string allocation, which may move the instance.
    b->Members()[0] = CPoly::String(TextToSpan("shared"));
    b->Members()[3] = CPoly::Int(3);
    CPolyRoot clone(Handler(SfInstanceCloneShallow, {*b}));
    ASSERT_EQ(clone->ClassRecord(), m_pB->m_nRecord);
    EXPECT_NE(clone->Members(), b->Members());
    // The members are the same values: the string is shared, not copied.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clone->Members()[i], b->Members()[i]) << i;
    EXPECT_EQ(Handler(SfInstanceClear, {*b}), CPoly{});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->Members()[i], CPoly{}) << i;
    // The clone has a block of its own, so clearing the original leaves its members alone.
    EXPECT_EQ(clone->Members()[3], CPoly::Int(3));
    // A class without members has nothing to clear, and its block is left alone.
    CPolyRoot empty(NewInstance(*m_pThread, *AddClass("Empty", nullptr, {}, {})));
    empty->Members()[0] = CPoly::Int(77);
    Handler(SfInstanceClear, {*empty});
    EXPECT_EQ(empty->Members()[0], CPoly::Int(77));
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ClassTest, ActorSoulsComeFromTheActors) {
    CPoly ownSoul = CPoly::Int(1), otherSoul = CPoly::Int(2);
    // The fake's owner callback captures this pointer by reference, so assigning it later changes
    // what the port answers without installing a new one.
    const CPoly* pOwner = nullptr;
    auto pActors = std::make_shared<basetest::CActorsPortFake>();
    pActors->m_fnSoulOf = [&](uint32_t nHandle) {
        return nHandle == 0x100001 ? &otherSoul : nullptr;
    };
    pActors->m_fnOwnerSoul = [&] { return pOwner; };
    CScopedPort<IActorsPort> actors(&InstallActorsPort, pActors);
    auto soul = [&](CPoly actor) { return ActorSoul(*m_pThread, &actor, 1); };
    // A nil actor stands for the owner. Without an owner this is an ordinary report and nil,
    // unlike the stale handle at the end, which throws.
    EXPECT_EQ(soul(CPoly{}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"missing owner actor"});
    pOwner = &ownSoul;
    EXPECT_EQ(soul(CPoly{}), CPoly::Int(1));
    EXPECT_EQ(soul(CPoly::Pointer(0x100001, kAtomActor)), CPoly::Int(2));
    // The handle is a known one; it is the kind of the pointer that is refused, before any soul is
    // given out.
    EXPECT_EQ(soul(CPoly::Pointer(0x100001, kAtomRef)), CPoly{});
    std::vector<std::string> errors = TakeErrorList();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Arg 1 for sysfunc 'ActorSoulGet' has PTR 'REF' instead of 'ACTOR', "
                              "value is: 0x100001\n",
                              0),
              0u)
        << errors[0];
    try {
        soul(CPoly::Pointer(0x200002, kAtomActor));
        // Reached only if no exception came, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "a stale actor handle was used";
    } catch (const CAppException& e) {
        EXPECT_EQ(e.Record().m_nCode, 0xC0000005u);
    }
}

TEST_F(ClassTest, LookupWaitsWhileAnotherHoldsTheCache) {
    MakeAB();
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    InstallSetter("setZ", "z");
    InstallGetter("getZ", "z");
    // Taken before the other thread starts, so its first lookup is sure to find the cache held.
    ASSERT_TRUE(m_pB->TryTakeMemberCache());
    std::atomic<bool> bDone{false};
    CPoly read;
    std::thread other = ScriptThread([&](RuntimeThread& thread) {
        CPolyRoot b(thread, NewInstance(thread, *m_pB));
        CPoly args[2] = {*b, CPoly::Int(42)};
        CPoly result;
        SimCallFunction(Atom("setZ"), result, 2, args, thread);
        // The second call is given the rooted b and not args[0], a plain copy that would be left
        // behind if the first call collected.
        SimCallFunction(Atom("getZ"), read, 1, &*b, thread);
        bDone = true;
    });
    // The other thread waits in rounds of 10 ms for as long as the cache is held.
    EXPECT_TRUE(WaitFor([&] { return clock.SleptMs() >= 30; }));
    EXPECT_FALSE(bDone.load());
    m_pB->PutMemberCache();
    // The result is a plain variable written by the other thread; the join is what makes reading
    // it here well defined.
    other.join();
    EXPECT_TRUE(bDone.load());
    EXPECT_EQ(read, CPoly::Int(42));
    EXPECT_EQ(clock.SleptMs() % 10, 0u);
}

TEST_F(ClassTest, TwoThreadsShareOneClassesCache) {
    // Enough members to make the cache grow while the other thread looks members up.
    std::vector<uint16_t> names;
    for (int i = 0; i < 80; ++i) names.push_back(uint16_t(Atom(("f" + std::to_string(i)).c_str())));
    CScriptClass* pShared = AddClass("Shared", nullptr, {}, names);
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    std::atomic<int> nWrong{0};
    auto body = [&](int nSeed) {
        return [&, nSeed](RuntimeThread& thread) {
            CPolyRoot instance(thread, NewInstance(thread, *pShared));
            for (int nRound = 0; nRound < 40; ++nRound) {
                for (int k = 0; k < 80; ++k) {
                    // 7 and 80 have no common factor, so each round visits all 80 members once.
                    // The seed shifts the start: in round 0 thread 1 begins 13, 20, 27 and thread
                    // 2 begins 26, 33, 40, so they look up different names at the same time.
                    int i = (k * 7 + nSeed * 13 + nRound) % 80;
                    MemberSet(thread, *instance, names[size_t(i)], CPoly::Int(nSeed * 1000 + i));
                    if (MemberGet(thread, *instance, names[size_t(i)]) !=
                        CPoly::Int(nSeed * 1000 + i))
                        ++nWrong;
                }
            }
            // A wrong index used by both the set and the get would agree with itself above;
            // reading by position exposes it.
            for (int i = 0; i < 80; ++i)
                if (instance->Members()[i] != CPoly::Int(nSeed * 1000 + i)) ++nWrong;
        };
    };
    std::thread one = ScriptThread(body(1));
    std::thread two = ScriptThread(body(2));
    one.join();
    two.join();
    EXPECT_EQ(nWrong.load(), 0);
    // Both threads looked up the same 80 names, and each must be entered once, not once per
    // thread.
    EXPECT_EQ(pShared->CachedMembers(), 80u);
    EXPECT_TRUE(TakeErrorList().empty());
}

}  // namespace

// The shared stores: EXTERN cells and their copies between threads, the EXTERN and global
// dictionaries, GLOBAL values by name, MUTEX and RWMUTEX, and the wait of script locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/sync/LockHooks.h"
#include "base/testing/ScriptPortFake.h"
#include "platform/threads/Clock.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/SharedNames.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/Extern.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::ScriptThread;
using simopstest::WaitFor;
using testasm::CAssembler;

// These tests check the stores that scripts share or look up by name, and the locks that live in
// EXTERN cells. The fixture declares the EXTERN "Shared" and assembles the address of its cell
// straight into short routines, so a test can run an instruction and then read the cell itself.
// Strings and vectors are copied on the way in and again on the way out, which lets a value
// outlive the thread that stored it. The lock tests run a second script thread against the first
// under a manual clock, and measure waiting by the time slept.
class ExternTest : public simopstest::CSimOpsTest {
protected:
    void SetUp() override {
        CSimOpsTest::SetUp();
        // The name must be declared before its cell can be fetched by index. Tests read the cell
        // through this pointer and assemble it into code.
        m_pCell = ExternCell(DeclareExtern("Shared"));
    }
    void TearDown() override {
        // The EXTERN values, the declared names and the dictionary are shared beyond one thread,
        // so what a test leaves there would be seen by the next.
        ExternClearAll();
        SharedNamesExit();
        DictExternClear();
        m_pThread->m_dictGlobalKeys.clear();
        m_pThread->m_dictGlobalStore.clear();
        // The pointer and the count are reset along with the keys and the store, so that no stale
        // entry can be reached through them. The base class comes last because these lines still
        // need m_pThread.
        m_pThread->m_pDictGlobalValues = nullptr;
        m_pThread->m_nDictGlobals = 0;
        CSimOpsTest::TearDown();
    }

    // A name declared in the compiler's tables, as a GLOBAL or EXTERN statement enters it.
    uint32_t DeclareGlobal(const char* pszName) {
        CCompiler compiler(kUserOptionDefaults);
        // The answer is the index of the variable, which is also its place in a thread's global
        // page.
        return uint32_t(DeclareNewGlobal(compiler, Atom(pszName)));
    }
    uint32_t DeclareExtern(const char* pszName) {
        CCompiler compiler(kUserOptionDefaults);
        return uint32_t(DeclareNewExtern(compiler, Atom(pszName)));
    }

    // The operand is the cell's address itself, written as an integer. Returning the assembler
    // lets the next instruction be chained on.
    CAssembler& Cell(CAssembler& a, const CPoly* pCell) { return a.Int(int64_t(uintptr_t(pCell))); }
    // A routine of one instruction on the cell, then RETURN NIL.
    void InstallOnCell(const char* pszName, EOp op, const CPoly* pCell) {
        CAssembler a(Atom(pszName), 0, 0);
        Cell(a.Op(op), pCell).Op(EOp::OpRetNil);
        Install(a);
    }
    // set(x): Shared := x.   get(): Shared.
    void InstallSetGet() {
        CAssembler set(Atom("set"), 1, 0);
        Cell(set.Op(EOp::OpPushParam1).Op(EOp::OpExternAssign), m_pCell).Op(EOp::OpRetNil);
        Install(set);
        CAssembler get(Atom("get"), 0, 0);
        Cell(get.Op(EOp::OpExternPush), m_pCell).Op(EOp::OpRetTop);
        Install(get);
    }
    bool InHeap(RuntimeThread& thread, const void* p) {
        const char* pc = static_cast<const char*>(p);
        // Counts just the used part of the heap: the top is the first free byte, so a pointer
        // equal to it is already outside.
        return pc >= thread.m_heap.Start() && pc < thread.m_pHeapTop;
    }
    // Built from the stored length and not up to the terminator, so a wrong length shows in the
    // comparison.
    std::string Text(const CPoly& v) { return std::string(v.Chars(), v.Length()); }

    CPoly* m_pCell = nullptr;
};

TEST_F(ExternTest, PlainValuesAreStoredAsTheyAre) {
    InstallSetGet();
    for (CPoly value :
         {CPoly{}, CPoly::Bool(7), CPoly::Int(-5), CPoly::Real(2.5), CPoly::Symbol(Atom("sym")),
          CPoly::Color(0x123456), CPoly::Pointer(0x42, kAtomRef)}) {
        SCOPED_TRACE(value.m_nTag);
        Call("set", {value});
        // The cell is read directly as well as through get, so a fault in storing can be told from
        // one in reading.
        EXPECT_EQ(*m_pCell, value);
        EXPECT_EQ(Call("get"), value);
    }
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ExternTest, ConstantStoresAndPushes) {
    struct Case {
        EOp op;
        CCell operand;
        CPoly expect;
    };
    // Zeroed first, so that setting one member leaves no stray bits in the rest of the cell.
    CCell none{}, n{}, sym{}, real{};
    n.m_nInt = -7;
    sym.m_nWord = Atom("here");
    real.m_dReal = 0.1;
    for (const Case& c : std::initializer_list<Case>{
             {EOp::OpExternSetTrue, none, CPoly::Bool(1)},
             {EOp::OpExternSetFalse, none, CPoly::Bool(0)},
             {EOp::OpExternSetInt, n, CPoly::Int(-7)},
             {EOp::OpExternSetSymbol, sym, CPoly::Symbol(Atom("here"))},
             {EOp::OpExternSetEmptySymbol, none, CPoly::Symbol(0)},
             {EOp::OpExternSetReal, real, CPoly::Real(0.1)},
             {EOp::OpExternSetNil, none, CPoly{}},
         }) {
        SCOPED_TRACE(kOpInfo[uint32_t(c.op)].m_pszName);
        // The cell starts with a string copy, so each constant store has to replace a value that
        // owns memory, not just an empty cell.
        ExternStore(*m_pThread, m_pCell, CPoly::String(TextToSpan("old copy")));
        CAssembler a(Atom("store"), 0, 0);
        a.Op(c.op);
        // Two operands mean a constant followed by the cell, one means the cell alone. The members
        // of the operand share their storage, so passing it as an integer carries the bits of the
        // symbol or the real unchanged.
        if (OpOperandCount(c.op) == 2) a.Int(c.operand.m_nInt);
        Cell(a, m_pCell).Op(EOp::OpRetNil);
        Install(a);
        Call("store");
        EXPECT_EQ(*m_pCell, c.expect);
    }
    // Traced: the SYMBOL EXTERN, the name, the value on top; to a local.
    ExternStore(*m_pThread, m_pCell, CPoly::Int(3));
    // One traced push leaves three values. Dropping none, one or two before returning the top
    // reveals them in turn: 3, then the name Shared, then the symbol EXTERN.
    for (int nPops = 0; nPops < 3; ++nPops) {
        CAssembler a(Atom("traced"), 0, 0);
        Cell(a.Op(EOp::OpExternPushTraced).Int(Atom("Shared")), m_pCell);
        for (int i = 0; i < nPops; ++i) a.Op(EOp::OpPop);
        a.Op(EOp::OpRetTop);
        Install(a);
        CPoly expect[] = {CPoly::Int(3), CPoly::Symbol(Atom("Shared")), CPoly::Symbol(kAtomExtern)};
        EXPECT_EQ(Call("traced"), expect[nPops]) << nPops;
    }
    CAssembler local(Atom("local"), 0, 1);
    // The operands are the source cell and then the offset of the local, which the last
    // instruction returns.
    Cell(local.Op(EOp::OpExternToLocal), m_pCell).Int(LocalOffset(1)).Op(EOp::OpRetLoc1);
    Install(local);
    EXPECT_EQ(Call("local"), CPoly::Int(3));
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ExternTest, StringsAreCopiedBetweenThreads) {
    InstallSetGet();
    // A thread stores a string of its heap and ends: its heap is gone, the EXTERN keeps its copy.
    std::thread writer = ScriptThread([&](RuntimeThread& thread) {
        // Rooted, because the call may allocate and collect while the text is still needed for the
        // comparison after it.
        CPolyRoot text(thread, CPoly::String(TextToSpan("shared text")));
        Call(thread, "set", {*text});
        EXPECT_NE(m_pCell->Chars(), text->Chars());
    });
    // The join comes before the read, so the writer and its heap are gone when get runs.
    writer.join();
    CPolyRoot first(Call("get"));
    ASSERT_EQ(first->m_nTag, kPolyString);
    EXPECT_EQ(Text(*first), "shared text");
    // Reading makes a copy in the reader's own heap, not a pointer into the shared one.
    EXPECT_TRUE(InHeap(*m_pThread, first->Chars()));
    EXPECT_EQ(first->Chars()[first->Length()], '\0');
    // Changing the reader's copy in place changes neither the EXTERN nor the next copy.
    const_cast<char*>(first->Chars())[0] = 'X';
    // A second read goes back to the cell, so it gives the old text at a new address in spite of
    // the X written into the first copy.
    CPoly second = Call("get");
    EXPECT_NE(second.Chars(), first->Chars());
    EXPECT_EQ(Text(second), "shared text");

    // Vectors alike.
    CPolyRoot original(CPoly::Vector(DynAllocVector(*m_pThread)));
    original->VectorData()[0] = 1.5f;
    original->VectorData()[2] = -2.0f;
    Call("set", {*original});
    CPoly vector = Call("get");
    ASSERT_EQ(vector.m_nTag, kPolyVector);
    EXPECT_NE(vector.VectorData(), original->VectorData());
    // Twelve bytes are the three floats of the vector, including the middle one, which the test
    // does not set.
    EXPECT_EQ(std::memcmp(vector.VectorData(), original->VectorData(), 12), 0);
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ExternTest, UnstorableValuesLeaveNil) {
    InstallSetGet();
    // Starts from a stored string, so the NIL found after the refused store shows that the old
    // value was dropped and not kept.
    Call("set", {CPoly::String(TextToSpan("before"))});
    CPolyRoot array(CPoly::Array(DynAllocArray(*m_pThread, 3)));
    for (CPoly value : {*array, PlaceholderInstance()}) {
        SCOPED_TRACE(value.m_nTag);
        Call("set", {value});
        EXPECT_EQ(*m_pCell, CPoly{});
        EXPECT_EQ(TakeErrorList(),
                  std::vector<std::string>{"Assign to EXTERN not implemented for ARRAY/INSTANCE"});
    }
    // A cell that holds what no store could have put there is reported and given back.
    *m_pCell = *array;
    EXPECT_EQ(Call("get"), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"EXTERN variable corrupted"});
    // Reading reports the damage but does not repair it: the array is still in the cell, and the
    // lookup by name below meets it again.
    EXPECT_EQ(m_pCell->m_nTag, kPolyArray);
    EXPECT_EQ(Handler(SfExternGet, {CPoly::Symbol(Atom("Shared"))}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Extern 'Shared' corrupted"});
    *m_pCell = CPoly{};
}

TEST_F(ExternTest, ExternGetByName) {
    ExternStore(*m_pThread, m_pCell, CPoly::String(TextToSpan("by name")));
    CPoly value = Handler(SfExternGet, {CPoly::Symbol(Atom("Shared"))});
    EXPECT_EQ(Text(value), "by name");
    // An unknown EXTERN name is an error, unlike an absent dictionary key, which gives NIL without
    // a report.
    EXPECT_EQ(Handler(SfExternGet, {CPoly::Symbol(Atom("Nothing"))}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Extern 'Nothing' invalid"});
}

TEST_F(ExternTest, ExternDictionaryKeysAndDelete) {
    CPolyRoot colour(CPoly::String(TextToSpan("Colour")));
    CPolyRoot value(CPoly::String(TextToSpan("blue")));
    // Put answers the value it was given. The key goes in as a string and is read back as a
    // symbol, so both forms name the same entry.
    EXPECT_EQ(Handler(SfDictExternPut, {*colour, *value}), *value);
    CPoly got = Handler(SfDictExternGet, {CPoly::Symbol(Atom("Colour"))});
    EXPECT_EQ(Text(got), "blue");
    // As with an EXTERN cell, the text read is a copy and not the one put in.
    EXPECT_NE(got.Chars(), value->Chars());
    // A text never entered is an absent key: NIL, no report, and still no symbol.
    EXPECT_EQ(Handler(SfDictExternGet, {CPoly::String(TextToSpan("NeverSeen"))}), CPoly{});
    // Find gives 0 for a text that is no symbol, so looking up an absent key did not enter it in
    // the atom table.
    EXPECT_EQ(Symbols.Find("NeverSeen"), 0u);
    EXPECT_EQ(Handler(SfDictExternDelete, {CPoly::Symbol(Atom("Colour"))}), CPoly::Bool(1));
    // Delete answers whether there was something to delete, so the same key gives 1 and then 0.
    EXPECT_EQ(Handler(SfDictExternDelete, {CPoly::Symbol(Atom("Colour"))}), CPoly::Bool(0));
    EXPECT_EQ(Handler(SfDictExternGet, {CPoly::Symbol(Atom("Colour"))}), CPoly{});
    EXPECT_EQ(Handler(SfDictExternPut, {CPoly::Symbol(Atom("Colour")), CPoly::Int(4)}),
              CPoly::Int(4));
    EXPECT_EQ(Handler(SfDictExternGet, {*colour}), CPoly::Int(4));
    EXPECT_TRUE(TakeErrorList().empty());

    CPolyRoot array(CPoly::Array(DynAllocArray(*m_pThread, 0)));
    Handler(SfDictExternPut, {*colour, *array});
    EXPECT_EQ(TakeErrorList(),
              std::vector<std::string>{"Assign to EXTERN not implemented for ARRAY/INSTANCE"});
    // The refused array did not leave the earlier 4 in place: the key now reads NIL.
    EXPECT_EQ(Handler(SfDictExternGet, {*colour}), CPoly{});
    EXPECT_EQ(Handler(SfDictExternDelete, {CPoly::Int(1)}), CPoly::Bool(0));
    std::vector<std::string> errors = TakeErrorList();
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test,
    // and the help text that follows is not compared.
    EXPECT_EQ(errors[0].rfind("Arg 1 for sysfunc 'DictExternDelete' has type INT instead of "
                              "SYMBOL/STRING",
                              0),
              0u)
        << errors[0];
}

TEST_F(ExternTest, ExternDictionaryGrowsPastItsStep) {
    for (int i = 0; i < 300; ++i)
        Handler(SfDictExternPut, {CPoly::Symbol(Atom(("k" + std::to_string(i)).c_str())),
                                  CPoly::String(TextToSpan(std::to_string(i).c_str()))});
    // Steps of 37 sample nine entries from 0 to 296, so both early ones, which had to survive the
    // growth, and late ones are read.
    for (int i = 0; i < 300; i += 37)
        EXPECT_EQ(Text(Handler(SfDictExternGet,
                               {CPoly::Symbol(Atom(("k" + std::to_string(i)).c_str()))})),
                  std::to_string(i));
}

TEST_F(ExternTest, GlobalDictionaryDeleteAndNativePut) {
    uint32_t a = Atom("alpha"), b = Atom("beta"), c = Atom("gamma");
    Handler(SfDictGlobalPut, {CPoly::Symbol(a), CPoly::Int(1)});
    Handler(SfDictGlobalPut, {CPoly::String(TextToSpan("beta")), CPoly::Int(2)});
    // Deleting alpha frees entry 0 but does not move beta down from entry 1.
    EXPECT_EQ(Handler(SfDictGlobalDelete, {CPoly::Symbol(a)}), CPoly::Bool(1));
    EXPECT_EQ(Handler(SfDictGlobalDelete, {CPoly::Symbol(a)}), CPoly::Bool(0));
    // Put appends after a delete; the native put takes the first free entry.
    Handler(SfDictGlobalPut, {CPoly::Symbol(a), CPoly::Int(3)});
    // Alpha went in as a third entry although entry 0 was free, so the count is 3 and its key is
    // at index 2.
    ASSERT_EQ(m_pThread->m_nDictGlobals, 3u);
    EXPECT_EQ(m_pThread->m_dictGlobalKeys[2], a);
    GlobalDictPutNative(*m_pThread, c, CPoly::Int(4));
    // Gamma fills the free entry 0, so the count stays 3.
    EXPECT_EQ(m_pThread->m_nDictGlobals, 3u);
    EXPECT_EQ(m_pThread->m_dictGlobalKeys[0], c);
    EXPECT_EQ(Handler(SfDictGlobalGet, {CPoly::Symbol(a)}), CPoly::Int(3));
    EXPECT_EQ(Handler(SfDictGlobalGet, {CPoly::Symbol(b)}), CPoly::Int(2));
    EXPECT_EQ(Handler(SfDictGlobalGet, {CPoly::Symbol(c)}), CPoly::Int(4));

    // Values are the thread's own and survive collections.
    Handler(SfDictGlobalPut, {CPoly::Symbol(b), CPoly::String(TextToSpan("kept"))});
    // The string is held by the dictionary alone at this point, so it survives only if the
    // collector treats the entries as roots. The second collection starts from what the first one
    // left.
    DynCollectNow(*m_pThread);
    DynCollectNow(*m_pThread);
    EXPECT_EQ(Text(Handler(SfDictGlobalGet, {CPoly::Symbol(b)})), "kept");
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ExternTest, GlobalsByNameArePerThread) {
    uint32_t nIndex = DeclareGlobal("Counter");
    Handler(SfGlobalPut, {CPoly::Symbol(Atom("Counter")), CPoly::Int(1)});
    // The page is indexed by the number the declaration returned, so the value can be checked
    // without going through the lookup by name.
    EXPECT_EQ(m_pThread->m_pGlobalPage[nIndex], CPoly::Int(1));
    CPoly other;
    std::thread worker = ScriptThread([&](RuntimeThread& thread) {
        CPoly args[2] = {CPoly::Symbol(Atom("Counter")), CPoly::Int(2)};
        SimCallHandler(thread, SfGlobalPut, 2, args);
        // The same array serves both calls, as the count of 1 limits the get to the symbol. The
        // result is a plain integer, so it can be read after the worker's heap is gone.
        other = SimCallHandler(thread, SfGlobalGet, 1, args);
    });
    worker.join();
    EXPECT_EQ(other, CPoly::Int(2));
    // The worker's 2 went to its own page, so this thread still has 1.
    EXPECT_EQ(Handler(SfGlobalGet, {CPoly::Symbol(Atom("Counter"))}), CPoly::Int(1));
    EXPECT_EQ(Handler(SfGlobalGet, {CPoly::Symbol(Atom("Unknown"))}), CPoly{});
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Global 'Unknown' invalid"});
}

// Adds a second cell, Flag, and one routine per lock instruction, with the lock itself in the
// Shared cell. A test takes the lock on one thread, starts a contender on another and judges by
// the flag whether it got in.
class ExternLockTest : public ExternTest {
protected:
    void SetUp() override {
        ExternTest::SetUp();
        m_pFlag = ExternCell(DeclareExtern("Flag"));
        // Each routine holds a single lock instruction, so a lock stays taken after the call
        // returns until a test calls the matching release.
        for (auto [pszName, op] : std::initializer_list<std::pair<const char*, EOp>>{
                 {"minit", EOp::OpMutexInit},
                 {"lock", EOp::OpMutexLock},
                 {"unlock", EOp::OpMutexUnlock},
                 {"rwinit", EOp::OpRWMutexInit},
                 {"read", EOp::OpRWMutexBeginRead},
                 {"endread", EOp::OpRWMutexEndRead},
                 {"write", EOp::OpRWMutexBeginWrite},
                 {"endwrite", EOp::OpRWMutexEndWrite},
                 {"upgrade", EOp::OpRWMutexReadToWrite}})
            InstallOnCell(pszName, op, m_pCell);
    }
    // Runs code that takes the lock, marks the flag and lets it go, on another thread.
    std::thread Contender(EOp take, EOp release) {
        CAssembler a(Atom("contend"), 0, 0);
        // Gives the code a line number, which the log of long waits prints after the routine's
        // name.
        a.Line();
        Cell(a.Op(take), m_pCell);
        // The flag is set between taking and releasing, so while it is NIL the contender has not
        // got in. The caller must join the thread before the fixture goes, since it uses this
        // object.
        Cell(a.Op(EOp::OpExternSetInt).Int(1), m_pFlag);
        Cell(a.Op(release), m_pCell).Op(EOp::OpRetNil);
        Install(a);
        return ScriptThread([this](RuntimeThread& thread) { Call(thread, "contend"); });
    }
    // Keeps the low 32 bits of the value word, where the lock's count is.
    uint32_t Counter() const { return uint32_t(m_pCell->m_nWord1); }

    CPoly* m_pFlag = nullptr;
};

TEST_F(ExternLockTest, MutexExcludesOtherThreads) {
    // Waiting is measured on this clock instead of real time, so the test can ask how long a
    // thread has slept.
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    Call("minit");
    // A free mutex holds 1 and a taken one 0, in a pointer of class MUTEX.
    EXPECT_EQ(*m_pCell, CPoly::Pointer(1, kAtomMutex));
    Call("lock");
    EXPECT_EQ(Counter(), 0u);
    std::thread other = Contender(EOp::OpMutexLock, EOp::OpMutexUnlock);
    // The other thread waits in rounds while the mutex is held, and does not get in.
    EXPECT_TRUE(WaitFor([&] { return clock.SleptMs() >= 50; }));
    // At least 50 ms of waiting have passed on the clock, and the flag is still untouched.
    EXPECT_EQ(*m_pFlag, CPoly{});
    Call("unlock");
    other.join();
    EXPECT_EQ(*m_pFlag, CPoly::Int(1));
    // The count is back at exactly 1 after two locks and two unlocks, so the waiting rounds left
    // nothing behind in it.
    EXPECT_EQ(*m_pCell, CPoly::Pointer(1, kAtomMutex));
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ExternLockTest, ReadersShareAndWritersWaitForThem) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    Call("rwinit");
    EXPECT_EQ(*m_pCell, CPoly::Pointer(0, kAtomRwmutex));
    // Two readers on two threads both get in at once.
    std::thread one = ScriptThread([this](RuntimeThread& thread) { Call(thread, "read"); });
    std::thread two = ScriptThread([this](RuntimeThread& thread) { Call(thread, "read"); });
    one.join();
    two.join();
    // Both threads have ended without releasing, and their reads still count. The reads belong to
    // the cell and not to a thread, which is why this thread can end them below.
    EXPECT_EQ(Counter(), 2u);

    std::thread writer = Contender(EOp::OpRWMutexBeginWrite, EOp::OpRWMutexEndWrite);
    EXPECT_TRUE(WaitFor([&] { return clock.SleptMs() >= 50; }));
    Call("endread");
    // Taken after the first release, so the next wait proves that the writer goes on sleeping
    // while one reader is left.
    uint64_t nSlept = clock.SleptMs();
    EXPECT_TRUE(WaitFor([&] { return clock.SleptMs() >= nSlept + 50; }));
    EXPECT_EQ(*m_pFlag, CPoly{});
    Call("endread");
    writer.join();
    EXPECT_EQ(*m_pFlag, CPoly::Int(1));
    EXPECT_EQ(Counter(), 0u);

    // The only reader turns into the writer at once.
    nSlept = clock.SleptMs();
    Call("read");
    Call("upgrade");
    // A writer shows as 0xFFFF in the upper half of the count. The lower half is 0, so the upgrade
    // has given up the reader's own 1.
    EXPECT_EQ(Counter(), 0xFFFF0000u);
    EXPECT_EQ(clock.SleptMs(), nSlept);
    Call("endwrite");
    EXPECT_EQ(Counter(), 0u);
    // Nothing may carry into the upper 32 bits of the word. Adding 0x10000 to 0xFFFF0000 in 64
    // bits, for example, would clear the count but leave a 1 there.
    EXPECT_EQ(m_pCell->m_nWord1 >> 32, 0u);
    EXPECT_TRUE(TakeErrorList().empty());
}

TEST_F(ExternLockTest, ReaderWaitsForTheWriterAndKeepsItsCount) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    Call("rwinit");
    Call("write");
    std::thread reader = Contender(EOp::OpRWMutexBeginRead, EOp::OpRWMutexEndRead);
    EXPECT_TRUE(WaitFor([&] { return clock.SleptMs() >= 50; }));
    // The reader counts itself before it waits, so its 1 stands beside the writer's 0xFFFF0000.
    EXPECT_EQ(Counter(), 0xFFFF0001u);
    EXPECT_EQ(*m_pFlag, CPoly{});
    // Ending the write has to remove the writer's part and leave the waiting reader's 1, or the
    // reader's own release would take the count below 0.
    Call("endwrite");
    reader.join();
    EXPECT_EQ(*m_pFlag, CPoly::Int(1));
    EXPECT_EQ(Counter(), 0u);
}

TEST_F(ExternLockTest, LockOnAnotherValueIsInvalid) {
    struct Case {
        const char* pszRoutine;
        const char* pszError;
    };
    ExternStore(*m_pThread, m_pCell, CPoly::Int(5));
    for (auto [pszRoutine, pszError] :
         {Case{"lock", "Invalid MUTEX"}, Case{"unlock", "Invalid MUTEX"},
          Case{"read", "Invalid RWMUTEX"}, Case{"write", "Invalid RWMUTEX"},
          Case{"upgrade", "Invalid RWMUTEX"}}) {
        SCOPED_TRACE(pszRoutine);
        Call(pszRoutine);
        EXPECT_EQ(TakeErrorList(), std::vector<std::string>{pszError});
        // A refused instruction must not touch the count, so the 5 is still there after each one.
        EXPECT_EQ(*m_pCell, CPoly::Int(5));
    }
    Call("minit");
    // The cell now holds a valid lock of the other kind, so this fails on the pointer's class and
    // not on its type. The mutex stays free, with its 1 unchanged.
    Call("read");
    EXPECT_EQ(TakeErrorList(), std::vector<std::string>{"Invalid RWMUTEX"});
    EXPECT_EQ(*m_pCell, CPoly::Pointer(1, kAtomMutex));
}

TEST_F(ExternLockTest, LongWaitsAreLoggedAndEndTheProgram) {
    platform::CManualClock clock;
    platform::CScopedClock useClock(clock);
    // The hooks run on the waiting thread while this one reads the results, so the lines and their
    // number at the end are kept under one lock.
    std::mutex linesLock;
    std::vector<std::string> lines;
    std::atomic<bool> bEnded{false};
    CLockHooks hooks;
    hooks.m_fnSleepLogOn = [] { return true; };
    hooks.m_fnSleepLog = [&](std::string_view line) {
        std::lock_guard guard(linesLock);
        lines.emplace_back(line);
    };
    hooks.m_fnTrace = [](std::string_view) {};
    size_t nLinesAtEnd = 0;
    hooks.m_fnEndProgram = [&] {
        std::lock_guard guard(linesLock);
        // The hook may be called again while the wait goes on, so the exchange lets the first call
        // alone record how many lines there were.
        if (!bEnded.exchange(true)) nLinesAtEnd = lines.size();
    };
    CScopedLockHooks useHooks(hooks);
    auto pScript = std::make_shared<basetest::CScriptPortFake>();
    // A fixed time text makes the whole log line predictable.
    pScript->m_fnTimeFormat = [] { return std::string("T"); };
    CScopedPort<IScriptPort> useScript(&InstallScriptPort, pScript);
    Call("minit");
    Call("lock");
    std::thread waiter = Contender(EOp::OpMutexLock, EOp::OpMutexUnlock);
    // One line about every 30 s of waiting; the end comes with the 21st period in a row.
    EXPECT_TRUE(WaitFor([&] { return bEnded.load(); }));
    // The end hook here just returns, so the waiter is still waiting and needs the mutex to
    // finish. It must be joined before the hooks and the locals they refer to go.
    Call("unlock");
    waiter.join();
    std::lock_guard guard(linesLock);
    // The first line may start the series or already follow one period in.
    EXPECT_GE(nLinesAtEnd, 20u);
    EXPECT_LE(nLinesAtEnd, 21u);
    ASSERT_FALSE(lines.empty());
    // The line names the waiting routine, its line number and the time.
    EXPECT_EQ(lines[0], "contend, 1, T\n");
    // Twenty periods of 30000 ms are 600000 ms, ten minutes on the manual clock.
    EXPECT_GE(clock.SleptMs(), 20u * 30000u);
}

}  // namespace

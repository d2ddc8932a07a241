#include "script/compiler/SharedNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "script/compiler/CompilerOptions.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"

namespace {

using namespace compilertest;

class SharedNamesTest : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
    }
    void TearDown() override {
        ExternClearAll();
        SharedNamesExit();
        CCompilerTest::TearDown();
    }

    // One compilation that enters a name; -2 when the compilation ended.
    int32_t Enter(int32_t (*fnEnter)(CCompiler&, uint32_t), uint32_t nAtom) {
        std::unique_ptr<CCompiler> p = MakeCompiler("");
        int32_t nSlot = -2;
        if (!p->Run([&] { nSlot = fnEnter(*p, nAtom); })) return -2;
        return nSlot;
    }

    using Entry = std::tuple<uint32_t, uint32_t, uint32_t>;  // kind, atom, slot
    std::vector<Entry> Predeclared() {
        std::unique_ptr<CCompiler> p = MakeCompiler("");
        std::vector<Entry> entries;
        EnterPredeclared(*p, [&](uint32_t nKind, uint32_t nAtom, uint32_t nSlot) {
            entries.emplace_back(nKind, nAtom, nSlot);
        });
        return entries;
    }
};

struct TableCase {
    int32_t (*fnFindOrAdd)(CCompiler&, uint32_t);
    int32_t (*fnDeclareNew)(CCompiler&, uint32_t);
    int32_t (*fnFind)(uint32_t);
    uint32_t (*fnCount)();
    uint32_t nMax;
    const char* pszFull;
};
const TableCase kTables[] = {
    {FindOrAddGlobal, DeclareNewGlobal, FindGlobal, GlobalNameCount, 341,
     "Maximum count for GLOBALs is: 341"},
    {FindOrAddExtern, DeclareNewExtern, FindExtern, ExternNameCount, 292,
     "Maximum count for EXTERNs is: 292"},
};

// Each compilation gets the slot its name has had since it was first declared; one name beyond
// the limit ends the compilation that asks for it, and the table stays as it was.
TEST_F(SharedNamesTest, SlotsLastAcrossCompilationsUpToTheLimit) {
    for (const TableCase& t : kTables) {
        SCOPED_TRACE(t.pszFull);
        m_messages.clear();
        EXPECT_EQ(Enter(t.fnFindOrAdd, 0), -1);
        for (uint32_t i = 0; i < t.nMax; ++i) ASSERT_EQ(Enter(t.fnFindOrAdd, 1000 + i), int32_t(i));
        EXPECT_EQ(Enter(t.fnFindOrAdd, 1005), 5);
        EXPECT_EQ(Enter(t.fnFindOrAdd, 1000 + t.nMax - 1), int32_t(t.nMax - 1));
        EXPECT_TRUE(m_messages.empty());

        for (auto fnEnter : {t.fnFindOrAdd, t.fnDeclareNew}) {
            m_messages.clear();
            EXPECT_EQ(Enter(fnEnter, 1000 + t.nMax), -2);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0].nLevel, kMsgFatal);
            EXPECT_EQ(LastMessage(), t.pszFull);
        }
        EXPECT_EQ(t.fnCount(), t.nMax);
        EXPECT_EQ(t.fnFind(1000 + t.nMax), -1);
        // A name the table has is still found when it is full.
        EXPECT_EQ(Enter(t.fnFindOrAdd, 1007), 7);
    }
    EXPECT_EQ(ExternName(291), 1291u);
    EXPECT_EQ(ExternName(292), 0u);
    EXPECT_EQ(ExternCellOf(1003), ExternCell(3));
    EXPECT_EQ(ExternCellOf(999), nullptr);
    // Names entered by declarations in bodies are no pre-declared names.
    EXPECT_TRUE(Predeclared().empty());
}

// DeclareNew* refuses every name the table has, however it came there; new names are listed in
// order for the headers compiled later, GLOBALs before EXTERNs.
TEST_F(SharedNamesTest, DeclaredNamesArePredeclaredOnce) {
    EXPECT_EQ(Enter(FindOrAddExtern, 50), 0);
    EXPECT_EQ(Enter(DeclareNewExtern, 51), 1);
    EXPECT_EQ(Enter(DeclareNewGlobal, 60), 0);
    EXPECT_EQ(Enter(DeclareNewGlobal, 61), 1);
    EXPECT_EQ(Enter(DeclareNewGlobal, 0), -1);
    using Declare = int32_t (*)(CCompiler&, uint32_t);
    for (auto [fnDeclareNew, nAtom] : {std::pair<Declare, uint32_t>{DeclareNewExtern, 50},
                                       {DeclareNewExtern, 51},
                                       {DeclareNewGlobal, 60},
                                       {DeclareNewGlobal, 61}})
        EXPECT_EQ(Enter(fnDeclareNew, nAtom), -1) << nAtom;
    // A GLOBAL name and an EXTERN name are apart.
    EXPECT_EQ(Enter(DeclareNewExtern, 60), 2);
    EXPECT_EQ(Enter(FindOrAddGlobal, 61), 1);
    EXPECT_TRUE(m_messages.empty());

    std::vector<Entry> expected = {{kVarKindGlobal, 60, 0},
                                   {kVarKindGlobal, 61, 1},
                                   {kVarKindExtern, 51, 1},
                                   {kVarKindExtern, 60, 2}};
    EXPECT_EQ(Predeclared(), expected);
    EXPECT_EQ(PredeclaredGlobalCount(), 2u);
    EXPECT_EQ(PredeclaredExternCount(), 2u);

    // The sink may declare names itself: the lists are read before it runs.
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    uint32_t nEntered = 0;
    EXPECT_TRUE(p->Run([&] {
        EnterPredeclared(*p, [&](uint32_t, uint32_t nAtom, uint32_t) {
            ++nEntered;
            DeclareNewGlobal(*p, nAtom + 100);
        });
    }));
    EXPECT_EQ(nEntered, 4u);
    // 160, 161 and 151 are new; 160 comes twice.
    EXPECT_EQ(PredeclaredGlobalCount(), 5u);
}

// ExternGet and GlobalGet of the runtime find their names through the tables.
TEST_F(SharedNamesTest, RuntimeLooksNamesUpHere) {
    RuntimeThread& thread = NewRuntimeThread();
    uint32_t nExtern = Symbols.Add("Speed"), nGlobal = Symbols.Add("Mode");
    int32_t nExternSlot = Enter(FindOrAddExtern, nExtern);
    int32_t nGlobalSlot = Enter(DeclareNewGlobal, nGlobal);
    ASSERT_GE(nExternSlot, 0);
    ASSERT_GE(nGlobalSlot, 0);
    ExternStore(thread, ExternCell(uint32_t(nExternSlot)), CPoly::Int(9));
    thread.m_pGlobalPage[nGlobalSlot] = CPoly::Int(4);
    CPoly args[2] = {CPoly::Symbol(nExtern), CPoly::Symbol(nGlobal)};
    EXPECT_EQ(SimCallHandler(thread, SfExternGet, 1, &args[0]), CPoly::Int(9));
    EXPECT_EQ(SimCallHandler(thread, SfGlobalGet, 1, &args[1]), CPoly::Int(4));
    thread.m_pGlobalPage[nGlobalSlot] = CPoly{};
}

// The compiler module starts the tables with itself and empties them, and the EXTERN values,
// when it ends.
TEST_F(SharedNamesTest, CompilerModuleOwnsTheTables) {
    SharedNamesExit();
    ASSERT_EQ(CompilerInit(), 1);
    RuntimeThread& thread = NewRuntimeThread();
    uint32_t nAtom = Symbols.Add("Greeting");
    int32_t nSlot = Enter(DeclareNewExtern, nAtom);
    ASSERT_GE(nSlot, 0);
    CPoly* pCell = ExternCell(uint32_t(nSlot));
    std::string strText = "a text that lives in the C heap";
    ExternStore(thread, pCell, CPoly::String(strText.data(), uint32_t(strText.size())));
    CPoly arg = CPoly::Symbol(nAtom);
    CPoly value = SimCallHandler(thread, SfExternGet, 1, &arg);
    EXPECT_EQ(std::string(value.Chars(), value.Length()), strText);

    CompilerExit();
    EXPECT_EQ(pCell->m_nTag, kPolyNil);
    EXPECT_EQ(ExternNameCount(), 0u);
    EXPECT_EQ(PredeclaredExternCount(), 0u);
    EXPECT_EQ(FindExtern(nAtom), -1);
    // Without the tables the runtime knows the name no more.
    EXPECT_EQ(SimCallHandler(thread, SfExternGet, 1, &arg), CPoly{});
}

}  // namespace

#include "script/compiler/SharedNames.h"

#include <gtest/gtest.h>

#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"

namespace {

class SharedNamesTest : public ::testing::Test {
protected:
    void SetUp() override { SharedNamesInit(); }
    void TearDown() override {
        ExternClearAll();
        SharedNamesExit();
    }
};

TEST_F(SharedNamesTest, NamesKeepTheirIndexesUpToTheLimits) {
    struct Case {
        int32_t (*fnDeclare)(uint32_t);
        int32_t (*fnFind)(uint32_t);
        uint32_t nMax;
    };
    for (auto [fnDeclare, fnFind, nMax] :
         {Case{DeclareGlobal, FindGlobal, 341}, Case{DeclareExtern, FindExtern, 292}}) {
        SCOPED_TRACE(nMax);
        EXPECT_EQ(fnDeclare(0), -1);
        for (uint32_t i = 0; i < nMax; ++i) ASSERT_EQ(fnDeclare(1000 + i), int32_t(i));
        // Declaring again gives the same place; one name more than the limit is refused.
        EXPECT_EQ(fnDeclare(1005), 5);
        EXPECT_EQ(fnDeclare(1000 + nMax), -1);
        EXPECT_EQ(fnFind(1000 + nMax - 1), int32_t(nMax - 1));
        EXPECT_EQ(fnFind(999), -1);
    }
    EXPECT_EQ(GlobalNameCount(), 341u);
    EXPECT_EQ(ExternName(291), 1291u);
    EXPECT_EQ(ExternName(292), 0u);
    EXPECT_EQ(ExternCellOf(1003), ExternCell(3));
    EXPECT_EQ(ExternCellOf(999), nullptr);
}

// ExternGet and GlobalGet of the runtime find their names through the tables.
TEST_F(SharedNamesTest, RuntimeLooksNamesUpHere) {
    ASSERT_TRUE(SymbolsInit());
    {
        RuntimeThread& thread = NewRuntimeThread();
        uint32_t nExtern = Symbols.Add("Speed"), nGlobal = Symbols.Add("Mode");
        ExternStore(thread, ExternCell(uint32_t(DeclareExtern(nExtern))), CPoly::Int(9));
        thread.m_pGlobalPage[DeclareGlobal(nGlobal)] = CPoly::Int(4);
        CPoly args[2] = {CPoly::Symbol(nExtern), CPoly::Symbol(nGlobal)};
        EXPECT_EQ(SimCallHandler(thread, SfExternGet, 1, &args[0]), CPoly::Int(9));
        EXPECT_EQ(SimCallHandler(thread, SfGlobalGet, 1, &args[1]), CPoly::Int(4));
        thread.m_pGlobalPage[FindGlobal(nGlobal)] = CPoly{};
    }
    SymbolsExit();
}

}  // namespace

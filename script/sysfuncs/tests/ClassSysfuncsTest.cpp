// The records of the instance functions and the shared variables: found by name with their
// signature, callable through the record, and the mutex records left to the compiler.
#include <gtest/gtest.h>

#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using ClassSysfuncs = sysfunctest::CRegisteredSysfuncTest;

TEST_F(ClassSysfuncs, EachIsFoundByNameWithItsSignature) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
        bool bHandler;
    };
    const Case cases[] = {
        {"InstanceCreate", "ANY <- ( SYMBOL/STRING )", true},
        {"InstanceClear", "<- ( INSTANCE )", true},
        {"InstanceGet", "ANY <- ( INSTANCE, NUM )", true},
        {"InstancePut", "ANY <- ( INSTANCE, NUM, ANY )", true},
        {"ExternGet", "ANY <- ( SYMBOL )", true},
        {"DictExternDelete", "BOOL <- ( SYMBOL/STRING )", true},
        {"GlobalPut", "ANY <- ( SYMBOL, ANY )", true},
        {".:=", "( INSTANCE/COM, ANY )", true},
        {"MutexLock", "( SYMBOL )", false},
        {"RWMutexReadToWrite", "( SYMBOL )", false},
    };
    for (auto [pszName, pszSignature, bHandler] : cases) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_pHandler != nullptr, bHandler);
        EXPECT_NE(SysfuncHelpText(*pRecord).find(pszSignature), std::string::npos)
            << SysfuncHelpText(*pRecord);
    }
}

TEST_F(ClassSysfuncs, DictionariesWorkThroughTheirRecords) {
    CPoly key = CPoly::Symbol(Symbols.Add("answer"));
    EXPECT_EQ(CallByName("DictExternPut", {key, CPoly::Int(42)}), CPoly::Int(42));
    EXPECT_EQ(CallByName("DictExternGet", {key}), CPoly::Int(42));
    EXPECT_EQ(CallByName("DictExternDelete", {key}), CPoly::Bool(1));
    EXPECT_EQ(CallByName("DictExternGet", {key}), CPoly{});
    EXPECT_EQ(CallByName("DictGlobalPut", {key, CPoly::Int(7)}), CPoly::Int(7));
    EXPECT_EQ(CallByName("DictGlobalGet", {key}), CPoly::Int(7));
    EXPECT_TRUE(Errors().empty());
}

// Code stores members through the instruction, which carries the member; the record alone names
// none, so a call through it checks the object and stores nothing.
TEST_F(ClassSysfuncs, MemberStoreRecordChecksItsObjectAndNamesNoMember) {
    EXPECT_EQ(CallByName(".:=", {CPoly::Symbol(Symbols.Add("x")), CPoly::Int(1)}), CPoly{});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("Arg 1 for sysfunc '.:=' has type SYMBOL instead of INSTANCE/COM", 0),
              0u)
        << Errors()[0];
    CPoly member = CPoly::Int(3);
    EXPECT_EQ(CallByName(".:=", {CPoly::Instance(&member, 0), CPoly::Int(9)}), CPoly{});
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[1], "Function '.:=' invalid");
    EXPECT_EQ(member, CPoly::Int(3));
}

}  // namespace

// The records of the introspection functions, Secs and the collector controls: registered by
// name and callable through the record.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CSysfuncTest;

using CodeSysfuncs = sysfunctest::CRegisteredSysfuncTest;

TEST_F(CodeSysfuncs, EachIsRegisteredWithItsArguments) {
    struct Case {
        const char* pszName;
        uint32_t nArgs;
    };
    for (auto [pszName, nArgs] :
         {Case{"CodeLine", 1}, Case{"CodeName", 1}, Case{"CodeClass", 1}, Case{"CodeType", 1},
          Case{"CodePCount", 1}, Case{"CodeParamGet", 2}, Case{"CodeLocalGet", 2},
          Case{"CodeSelf", 1}, Case{"Secs", 1}, Case{"Collect", 0}, Case{"CollectCount", 0},
          Case{"CollectLock", 0}, Case{"CollectUnlock", 0}}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_pHandler, nullptr);
        EXPECT_EQ(pRecord->m_nMaxArgs, nArgs);
    }
}

TEST_F(CodeSysfuncs, CalledFromNativeCodeNoRoutineRuns) {
    EXPECT_EQ(CallByName("Secs", {CPoly::String("23:59:59", 8)}), CPoly::Int(86399));
    EXPECT_EQ(CallByName("Secs", {CPoly::String("23:59:5", 7)}), CPoly::Int(0));
    EXPECT_EQ(CallByName("CodeName", {CPoly::Int(0)}), CPoly::Symbol(0));
    EXPECT_EQ(CallByName("CodePCount", {CPoly::Int(0)}), CPoly::Int(-1));
    EXPECT_EQ(CallByName("CodeLine", {CPoly::Int(0)}), CPoly::Int(0));
}

}  // namespace

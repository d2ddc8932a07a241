// The records of the introspection functions, Secs and the collector controls: registered by
// name and callable through the record.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/runtime/SimError.h"
#include "script/runtime/SimIntrospect.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CSysfuncTest;

using CodeSysfuncs = sysfunctest::CRegisteredSysfuncTest;

// The table gives each name its maximum argument count, which is 0 for the four collector
// controls. A missing name ends the test at the ASSERT, because the lines after it read through
// the record.
TEST_F(CodeSysfuncs, EachIsRegisteredWithItsArguments) {
    struct Case {
        const char* pszName;
        uint32_t nArgs;
    };
    for (auto [pszName, nArgs] :
         {Case{"CodeLine", 1}, Case{"CodeName", 1}, Case{"CodeClass", 1}, Case{"CodeType", 1},
          Case{"CodePCount", 1}, Case{"CodeParamGet", 2}, Case{"CodeLocalGet", 2},
          Case{"CodeLocalNames", 1}, Case{"CodeArgNames", 1}, Case{"CodeSelf", 1}, Case{"Secs", 1},
          Case{"Collect", 0}, Case{"CollectCount", 0}, Case{"CollectLock", 0},
          Case{"CollectUnlock", 0}}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_pHandler, nullptr);
        EXPECT_EQ(pRecord->m_nMaxArgs, nArgs);
    }
}

TEST_F(CodeSysfuncs, CalledFromNativeCodeNoRoutineRuns) {
    // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day. The seven-character "23:59:5"
    // gives 0 rather than a partial sum.
    EXPECT_EQ(CallByName("Secs", {CPoly::String("23:59:59", 8)}), CPoly::Int(86399));
    EXPECT_EQ(CallByName("Secs", {CPoly::String("23:59:5", 7)}), CPoly::Int(0));
    EXPECT_EQ(CallByName("CodeName", {CPoly::Int(0)}), CPoly::Symbol(0));
    EXPECT_EQ(CallByName("CodePCount", {CPoly::Int(0)}), CPoly::Int(-1));
    EXPECT_EQ(CallByName("CodeLine", {CPoly::Int(0)}), CPoly::Int(0));
}

using CodeSysfuncErrors = sysfunctest::CRegisteredSysfuncTest;

// SyscallInit gives the runtime the record of a handler, so that the argument exits name the
// function, and takes it back at SyscallExit.
TEST_F(CodeSysfuncErrors, ArgumentErrorsNameTheRecordFoundByHandler) {
    CArgCheck check;
    ASSERT_TRUE(GetSysfuncCheck(SfCodeParamGet, check));
    EXPECT_STREQ(check.m_pszName, "CodeParamGet");
    // One mask per argument, so index 1 holds the mask of the second argument.
    EXPECT_EQ(check.m_nMasks, 2u);
    EXPECT_EQ(check.m_pMasks[1], kPolyNumber);
    EXPECT_EQ(check.m_nResult, SYSFUNC_ANY);
    // A failed lookup still writes the name: "?" replaces the "CodeParamGet" left in check by the
    // call before.
    EXPECT_FALSE(GetSysfuncCheck(nullptr, check));
    EXPECT_STREQ(check.m_pszName, "?");

    // A refused call still returns a value: 0, NIL or an array, depending on the function. The
    // three errors collect in call order, which the indexes below rely on.
    EXPECT_EQ(CallByName("CodeLine", {CPoly::String("x", 1)}), CPoly::Int(0));
    EXPECT_EQ(CallByName("CodeParamGet", {CPoly::Int(0), CPoly::Symbol(3)}), CPoly::Nil());
    EXPECT_EQ(CallByName("CodeArgNames", {CPoly::Nil()}).m_nTag, kPolyArray);
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 3u);
    // rfind with position 0 giving 0 is a prefix test, so whatever follows the quoted part of the
    // message is left open.
    EXPECT_EQ(errors[0].rfind("Arg 1 for sysfunc 'CodeLine' has type STRING instead of NUM\n(", 0),
              0u)
        << errors[0];
    EXPECT_EQ(
        errors[1].rfind("Arg 2 for sysfunc 'CodeParamGet' has type SYMBOL instead of NUM\n", 0), 0u)
        << errors[1];
    EXPECT_EQ(errors[2].rfind("Arg 1 for sysfunc 'CodeArgNames' has type NIL instead of NUM\n", 0),
              0u)
        << errors[2];

    SyscallExit();
    EXPECT_FALSE(GetSysfuncCheck(SfCodeParamGet, check));
}

// The exit is called directly with a handler, an argument pointer and a count. It finds the name
// 'Secs' from the handler, prints the string argument without quotes and returns the integer 0.
TEST_F(CodeSysfuncErrors, RestrictedPrimitiveUsesTheLayersReport) {
    CPoly first = CPoly::String("HOME", 4);
    CPoly result = RestrictedPrimitiveExit(CurrentRuntimeThread(), SfSecs, &first, 1);
    EXPECT_EQ(result, CPoly::Int(0));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Attempt to call Sysfunc 'Secs(HOME)'");
}

}  // namespace

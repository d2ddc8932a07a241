// The string functions as compiled scripts call them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using StringScripts = sysfunctest::CScriptSystemTest;

// Each expression must compare equal to its expected value; Left and Right with the count 1 go
// through the records the compiler folds them to.
TEST_F(StringScripts, SubstringsAndCase) {
    struct Case {
        const char* pszExpression;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"Left(s, 1)", "\"a\""},
        {"Right(s, 1)", "\"f\""},
        {"Left(s, 2) + Right(s, 2)", "\"abef\""},
        {"SubStr(s, 1, 1) + SubStr(s, -2)", "\"bef\""},
        {"Asc(s) + Asc(s, -1)", "97 + 102"},
        {"Char(s, 2)", "\"c\""},
        {"Upper(s) + Lower(\"XY\")", "\"ABCDEFxy\""},
        {"SLen(s)", "6"},
        {"Stuff(s, 2, 2, \"XY\")", "\"abXYef\""},
        {"AsInt(IsUpperChar(Upper(s))) + AsInt(IsSpace(65))", "1"},
    };
    std::string strSource;
    for (size_t i = 0; i < std::size(cases); ++i)
        strSource += "FUNCTION V" + std::to_string(i) + "\nLOCAL s := \"abcdef\"\nRETURN " +
                     cases[i].pszExpression + " = " + cases[i].pszExpected + "\n";
    Load(strSource);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszExpression);
        EXPECT_EQ(Call(("V" + std::to_string(i)).c_str()), "TRUE");
    }
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// A routine's string constants are read-only: each run of an in-place function on one is
// reported, and the constant stays as compiled for the next run.
TEST_F(StringScripts, InPlaceFunctionsRefuseRoutineConstants) {
    struct Case {
        const char* pszCall;
        const char* pszMessage;
    };
    const Case cases[] = {
        {"_UpperA(s)", "_UpperA() must not be used with RO strings"},
        {"_LowerA(s)", "_LowerA() must not be used with RO strings"},
        {"_UpperLA(s)", "_UpperLA() must not be used with RO strings"},
        {"_LowerLA(s)", "_LowerLA() must not be used with RO strings"},
        {"_StrPut(s, 1, \"XY\")", "_StrPut() must not be used with RO strings"},
        {"_StrFill(s, 1, 88, 2)", "_StrFill() must not be used with RO strings"},
        {"_Left(s, 2)", "_Left() must not be used with RO strings"},
    };
    std::string strSource;
    for (size_t i = 0; i < std::size(cases); ++i)
        strSource += "FUNCTION E" + std::to_string(i) + "\nLOCAL s := \"abCDef\"\n" +
                     cases[i].pszCall + "\nRETURN s\n";
    Load(strSource);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszCall);
        const std::string strName = "E" + std::to_string(i);
        for (int nRun = 1; nRun <= 2; ++nRun) {
            SCOPED_TRACE("run " + std::to_string(nRun));
            m_reports.clear();
            // The report ends the call.
            EXPECT_EQ(Call(strName.c_str()), "<none>");
            ASSERT_EQ(m_reports.size(), 1u);
            EXPECT_NE(m_reports[0].find(cases[i].pszMessage), std::string::npos) << m_reports[0];
            const Routine* pRoutine = Get(strName.c_str());
            ASSERT_NE(pRoutine, nullptr);
            bool bFound = false;
            for (uint32_t n = 0; n < pRoutine->m_nStringCount; ++n)
                bFound |= pRoutine->m_ppStrings[n] &&
                          std::string_view(pRoutine->m_ppStrings[n].get()) == "abCDef";
            EXPECT_TRUE(bFound);
        }
    }
}

}  // namespace

// The string functions as compiled scripts call them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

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

}  // namespace

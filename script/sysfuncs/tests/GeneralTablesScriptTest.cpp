// The descriptions of the system functions and IsRecursive as compiled scripts reach them.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using GeneralTableScripts = sysfunctest::CScriptSystemTest;

// Down(2) calls itself until n is 0, so the innermost run asks with two more runs of Down above
// it: TRUE. Down(0) and Plain have no earlier run of themselves on the chain, hence FALSE.
TEST_F(GeneralTableScripts, IsRecursiveSeesTheRoutineFurtherUpTheChain) {
    Load(
        "FUNCTION Down(n)\nIF n > 0\nRETURN Down(n - 1)\nENDIF\nRETURN IsRecursive()\n"
        "FUNCTION Plain\nRETURN IsRecursive()\n"
        "FUNCTION Inner\nRETURN IsRecursive(1)\n"
        "FUNCTION Outer(n)\nIF n > 0\nRETURN Outer(n - 1)\nENDIF\nRETURN Inner()\n"
        "FUNCTION Beyond\nRETURN IsRecursive(50)\n");
    EXPECT_EQ(Call("Down", {CPoly::Int(2)}), "TRUE");
    EXPECT_EQ(Call("Down", {CPoly::Int(0)}), "FALSE");
    EXPECT_EQ(Call("Plain"), "FALSE");
    // Level 1 is the caller of Inner: Outer, which runs further up when it recursed.
    EXPECT_EQ(Call("Outer", {CPoly::Int(1)}), "TRUE");
    EXPECT_EQ(Call("Outer", {CPoly::Int(0)}), "FALSE");
    // Level 50 lies far beyond the short chain of this call. The answer is a plain FALSE, not an
    // error, as the empty report list below confirms.
    EXPECT_EQ(Call("Beyond"), "FALSE");
    // The streamed text is evaluated only when the expectation fails, that is when m_reports has
    // an entry, so front() is not called on an empty vector.
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(GeneralTableScripts, StoreListsInTheStoresOrder) {
    // Both pairs of names stand against the alphabet, Zulu before Alpha and Beta before Able, so
    // an order by name and an order by declaration would give different texts.
    Load(
        "FUNCTION Zulu\nLOCAL l := FunctionList()\n"
        "RETURN SymbolAsString(l[0]) + \" \" + SymbolAsString(l[1])\n"
        "FUNCTION Alpha\nLOCAL l := ClassList()\n"
        "RETURN SymbolAsString(l[0]) + \" \" + SymbolAsString(l[1])\n"
        "CLASS Beta\nn\n"
        "CLASS Able\nm\n");
    // The expected order is read from the store itself, so the test ties the script lists to
    // ListOf and not to a particular sorting.
    std::vector<uint16_t> functions = TheAkasha()->ListOf(kSourceFunction);
    std::vector<uint16_t> classes = TheAkasha()->ListOf(kSourceClass);
    auto text = [](const std::vector<uint16_t>& atoms) {
        return std::string(GetAtomText(atoms[0])) + " " + GetAtomText(atoms[1]);
    };
    // These sizes must hold before text() reads atoms[0] and atoms[1] without a check of its own.
    ASSERT_EQ(functions.size(), 2u);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(Call("Zulu"), text(functions));
    EXPECT_EQ(Call("Alpha"), text(classes)) << testing::PrintToString(m_reports);
}

TEST_F(GeneralTableScripts, DescriptionsByNameAndTheirTypeError) {
    Load(
        "FUNCTION Sig(x)\nRETURN SysFunctionTypeString(x)\n"
        "FUNCTION Help(x)\nRETURN SysFunctionComment(x)\n"
        "FUNCTION Bad\nRETURN SysFunctionTypeString({1, 2})\n");
    // The second argument of CPoly::String is the length, 5 for VNorm. The bracketed [VECTOR] is
    // the argument a caller may leave out.
    EXPECT_EQ(Call("Sig", {CPoly::String("VNorm", 5)}), "VECTOR <- ( VECTOR,[VECTOR])");
    EXPECT_EQ(Call("Sig", {CPoly::String("NoSuchName", 10)}), "");
    EXPECT_EQ(Call("Help", {CPoly::String("[][]", 4)}), "");
    EXPECT_EQ(Call("Help", {CPoly::String("NoSuchName", 10)}), "");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    // An ARRAY names no function: the conversion's type error, which here (no internal output)
    // ends the script call with the report of the function.
    EXPECT_EQ(Call("Bad"), "<none>");
    // Stops the test unless there is exactly one report, because the next line indexes
    // m_reports[0].
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("SysFunctionTypeString"), std::string::npos) << m_reports[0];
}

// The compiler's "may be" asks the registry.
TEST_F(GeneralTableScripts, CompilerSuggestsTheSimilarSystemFunction) {
    auto suggest = [](const char* pszName) {
        CNameSuggestion suggestion(pszName);
        CompilerForEachName(ENameList::SystemFunctions,
                            [&](std::string_view name) { return suggestion.Offer(name); });
        return suggestion.Found() ? suggestion.Name() : std::string("<none>");
    };
    // Thraed has the letters of Thread in another order, which is enough for a suggestion. No
    // system function comes close enough to Xyzzy.
    EXPECT_EQ(suggest("Thraed"), "Thread");
    EXPECT_EQ(suggest("Xyzzy"), "<none>");
}

}  // namespace

// Trace and warning switches, profiling, the variable-name lists and the named constants, as
// compiled scripts reach them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/Diagnostics.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/SimProfile.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using sysfunctest::Reported;

using ProfileScripts = sysfunctest::CScriptSystemTest;

CPoly I(int32_t n) { return CPoly::Int(n); }

// Cells of the routine's code that hold the instruction.
uint32_t CountOps(const Routine* pRoutine, EOp op) {
    uint32_t nFound = 0;
    // Code cells hold the address of an instruction, not its EOp number, so the number is
    // translated before comparing. A null routine counts as zero.
    const void* pOp = OpAddress(op);
    for (uint32_t i = 0; pRoutine && i < pRoutine->m_nCodeCells; ++i)
        if (pRoutine->Code()[i].m_pOp == pOp) ++nFound;
    return nFound;
}

// The elements of the ARRAY a FUNCTION returns; empty for another result.
std::vector<CPoly> Elements(const char* pszName) {
    CPoly result;
    // A failed call marks the test as failed but does not stop it; the caller then gets an empty
    // list.
    EXPECT_TRUE(SimCallFunction(Symbols.Add(pszName), result, 0, nullptr, CurrentRuntimeThread()));
    std::vector<CPoly> elements;
    if (result.m_nTag == kPolyArray)
        for (uint32_t i = 0; i < result.Head()->m_nCount; ++i)
            elements.push_back(result.Head()->m_pElements[i]);
    return elements;
}

std::vector<std::string> Texts(const std::vector<CPoly>& symbols) {
    std::vector<std::string> texts;
    // Every element must be a symbol, since its atom is read without a look at the tag.
    for (const CPoly& symbol : symbols) texts.push_back(GetAtomText(symbol.Atom()));
    return texts;
}

TEST_F(ProfileScripts, TraceTakesOnlyABoolAndRecompiles) {
    // The options are shared by the whole program. Both start at 0 so that the first answer of
    // Trace is known to be FALSE.
    CompilerUserOptions.Set(kOptTraceAssign, 0);
    CompilerUserOptions.Set(kOptTraceResult, 0);
    Load(
        "FUNCTION SetTrace(x)\nRETURN Trace(x)\n"
        // What the trace cells call.
        "FUNCTION TraceResult(name, x)\nRETURN x\n"
        "FUNCTION TraceAssign(name, x)\nRETURN x\n"
        "FUNCTION G\nLOCAL n := 1\nn := n + 1\nRETURN n\n");
    ASSERT_EQ(Call("G"), "2");
    // The baseline: G has been compiled and run once with tracing off, so its code holds no trace
    // cell.
    EXPECT_EQ(CountOps(Get("G"), EOp::OpTraceLoc), 0u);

    // An Int 1 does not pass for TRUE. The call answers the current state and leaves both options
    // alone.
    EXPECT_EQ(Call("SetTrace", {I(1)}), "FALSE");
    EXPECT_EQ(CompilerUserOptions[kOptTraceAssign], 0);
    EXPECT_EQ(CompilerUserOptions[kOptTraceResult], 0);

    // The answer is the state before the call, so switching on gives FALSE although both options
    // are 1 afterwards.
    EXPECT_EQ(Call("SetTrace", {CPoly::Bool(1)}), "FALSE");
    EXPECT_EQ(CompilerUserOptions[kOptTraceAssign], 1);
    EXPECT_EQ(CompilerUserOptions[kOptTraceResult], 1);
    // Compiled again from the store, now with the trace cells.
    EXPECT_GT(CountOps(Get("G"), EOp::OpTraceLoc), 0u);

    // Without a BOOL the state is only read.
    EXPECT_EQ(Call("SetTrace", {}), "TRUE") << (m_reports.empty() ? "" : m_reports.front());
    EXPECT_EQ(Call("SetTrace", {CPoly::Bool(1)}), "TRUE");
    // Again the state before: tracing was on, so switching it off answers TRUE. This also leaves
    // both options at the 0 they were given at the start.
    EXPECT_EQ(Call("SetTrace", {CPoly::Bool(0)}), "TRUE");
    EXPECT_EQ(CompilerUserOptions[kOptTraceAssign], 0);
    // Switching off recompiles as well; otherwise G would keep the trace cells of its last
    // compilation.
    EXPECT_EQ(CountOps(Get("G"), EOp::OpTraceLoc), 0u);
}

TEST_F(ProfileScripts, WarningReturnsTheLevelBefore) {
    // The test works relative to whatever level is set. If that were 2, W(3) would answer 2, and
    // the two calls after it would both answer 3.
    int32_t nBefore = CompilerUserOptions[kOptWarning];
    Load("FUNCTION W(x)\nRETURN Warning(x)\n");
    EXPECT_EQ(Call("W", {I(nBefore + 1)}), std::to_string(nBefore));
    EXPECT_EQ(CompilerUserOptions[kOptWarning], nBefore + 1);
    // Only a number sets the level. A BOOL or a missing argument reads it and changes nothing, as
    // the last check confirms.
    EXPECT_EQ(Call("W", {CPoly::Bool(1)}), std::to_string(nBefore + 1));
    EXPECT_EQ(Call("W", {}), std::to_string(nBefore + 1));
    EXPECT_EQ(CompilerUserOptions[kOptWarning], nBefore + 1);
}

TEST_F(ProfileScripts, ProfilesTheCallsOfTheThread) {
    Load(
        "FUNCTION Start\nProfileStart()\nRETURN 0\n"
        "FUNCTION Stop\nProfileEnd()\nRETURN 0\n"
        "FUNCTION F\nRETURN 1\n"
        "FUNCTION Run\nF()\nF()\nF()\nRETURN 0\n"
        "FUNCTION Entities\nRETURN ProfileEntityList()\n"
        "FUNCTION Counts\nRETURN ProfileCountList()\n"
        "FUNCTION Ticks\nRETURN ProfileTickList()\n");
    // Compiled ahead of ProfileStart on purpose. If the list functions were profiled themselves,
    // lists fetched one after another could differ in length.
    Get("Entities");
    Get("Counts");
    Get("Ticks");
    // Taken as a base, because the count covers all threads and need not be zero here.
    int32_t nThreads = ProfilingThreads();
    Call("Start");
    // A second start on the same thread does not count it twice: the total rises by one, not two.
    Call("Start");
    EXPECT_EQ(ProfilingThreads(), nThreads + 1);
    // Compiled while profiling, so both carry the profile cells.
    Call("Run");

    // Compiled before profiling, the list functions add no entries of their own.
    std::vector<CPoly> entities = Elements("Entities");
    std::vector<CPoly> counts = Elements("Counts");
    std::vector<CPoly> ticks = Elements("Ticks");
    ASSERT_EQ(entities.size(), counts.size());
    EXPECT_EQ(ticks.size(), counts.size());
    uint32_t nF = Symbols.Find("F");
    bool bFound = false;
    for (size_t i = 0; i < entities.size(); ++i) {
        EXPECT_EQ(entities[i].m_nTag, kPolySymbol);
        if (i > 0) {
            // Strictly ascending atoms mean that the list is sorted and names no routine twice.
            EXPECT_LT(entities[i - 1].Atom(), entities[i].Atom());
        }
        if (entities[i].Atom() == nF) {
            bFound = true;
            // Run calls F three times.
            EXPECT_EQ(counts[i].IntValue(), 3);
        }
    }
    // Without this check the loop would pass even if F were missing from the list.
    EXPECT_TRUE(bFound);
    // Times vary from run to run, so only the type of the ticks can be checked.
    for (const CPoly& tick : ticks) EXPECT_EQ(tick.m_nTag, kPolyInt);

    // One end undoes both starts, since starts on a thread do not nest.
    Call("Stop");
    EXPECT_EQ(ProfilingThreads(), nThreads);
    // This thread profiles no more: the count stays.
    Call("Stop");
    EXPECT_EQ(ProfilingThreads(), nThreads);
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(ProfileScripts, ListsWithoutProfileStartReport) {
    Load(
        "FUNCTION Entities\nRETURN ProfileEntityList()\n"
        "FUNCTION Counts\nRETURN ProfileCountList()\n"
        "FUNCTION Ticks\nRETURN ProfileTickList()\n");
    // The results are ignored; each call is made for its report, which names the function that was
    // called.
    for (const char* pszName : {"Entities", "Counts", "Ticks"}) Call(pszName);
    for (const char* pszText : {"ProfileEntityList(): No open ProfileStart()",
                                "ProfileCountList(): No open ProfileStart()",
                                "ProfileTickList(): No open ProfileStart()"})
        EXPECT_TRUE(Reported(m_reports, pszText)) << pszText;

    // Called from native code the report is made and the list is empty.
    CPoly result;
    // The call still returns 1 and gives an array, so native callers see the missing start only as
    // an empty list.
    ASSERT_EQ(SimCallSysfuncByAtom(Symbols.Find("ProfileCountList"), result, 0, nullptr), 1);
    ASSERT_EQ(result.m_nTag, kPolyArray);
    EXPECT_EQ(result.Head()->m_nCount, 0u);
}

TEST_F(ProfileScripts, VariableNameLists) {
    // AScan answers a position counted from 0, hence the tests for ">= 0". Globals compares two
    // positions and so checks that gTwo is listed after gOne, the order of their declaration.
    Load(
        "FUNCTION Declare\nGLOBAL gOne\nGLOBAL gTwo\nEXTERN eOne\nRETURN 0\n"
        "FUNCTION Globals\nRETURN AScan(GlobalList(), #gTwo) > AScan(GlobalList(), #gOne)\n"
        "FUNCTION HasOne\nRETURN AScan(GlobalList(), #gOne) >= 0\n"
        "FUNCTION Externs\nRETURN AScan(ExternList(), #eOne) >= 0\n"
        "FUNCTION Dict\nDictGlobalPut(#dA, 1)\nDictGlobalPut(#dB, 2)\nDictGlobalPut(#dC, 3)\n"
        "DictGlobalDelete(#dB)\nRETURN DictGlobalList()\n"
        "FUNCTION XDict\nDictExternPut(#xA, 1)\nDictExternPut(#xB, 2)\nDictExternDelete(#xA)\n"
        "RETURN DictExternList()\n");
    // Run first, so that the declarations come before any question about the lists.
    Call("Declare");
    EXPECT_EQ(Call("HasOne"), "TRUE");
    EXPECT_EQ(Call("Globals"), "TRUE");
    EXPECT_EQ(Call("Externs"), "TRUE");
    // Deleted slots are skipped.
    EXPECT_EQ(Texts(Elements("Dict")), (std::vector<std::string>{"dA", "dC"}));
    // Here the deleted slot is the first one, so the scan must go on past it to reach xB.
    EXPECT_EQ(Texts(Elements("XDict")), std::vector<std::string>{"xB"});
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(ProfileScripts, NamedConstants) {
    // This is the atom that stands for the name, not the value of the constant. Find gives 0 for
    // an unknown name, so the assertion must hold before the number is built into script source.
    uint32_t nOk = FixedSymbols.Find("MB_OK");
    ASSERT_NE(nOk, 0u);
    std::string strOk = std::to_string(nOk);
    // MB_OK has the value 0, which is also the answer for an unknown name. FixedSymbolValue alone
    // cannot tell the two apart; the IsFixedSymbol rows do. Constants can be named by string or by
    // atom number, and creating one that exists gives 0.
    const std::pair<std::string, std::string> cases[] = {
        {"CreateFixedSymbol(\"MB_OK\", 5)", "0"},
        {"FixedSymbolValue(\"MB_OK\")", "0"},
        {"FixedSymbolValue(" + strOk + ") = FixedSymbolValue(\"MB_OK\")", "TRUE"},
        {"FixedSymbolValue(" + strOk + ".4)", "0"},
        {"FixedSymbolName(" + strOk + ")", "MB_OK"},
        {"FixedSymbolName(1)", ""},
        {"FixedSymbolComment(\"BOOL\")", "Runtime Type\nTRUE or FALSE"},
        {"FixedSymbolComment(\"MB_OK\")", ""},
        {"FixedSymbolComment(\"NO_SUCH_CONSTANT\")", ""},
        {"FixedSymbolValue(\"NO_SUCH_CONSTANT\")", "0"},
        {"IsFixedSymbol(\"MB_OK\")", "TRUE"},
        {"IsFixedSymbol(\"NO_SUCH_CONSTANT\")", "FALSE"},
        {"ALen(FixedSymbolList()) = " + std::to_string(FixedSymbolCount()), "TRUE"},
        {"AScan(FixedSymbolList(), " + strOk + ") >= 0", "TRUE"},
    };
    std::string strSource;
    // Each expression becomes a function of its own, C0, C1 and so on, so that one Load covers
    // them all and a failure points to its row.
    for (size_t i = 0; i < std::size(cases); ++i)
        strSource += "FUNCTION C" + std::to_string(i) + "\nRETURN " + cases[i].first + "\n";
    strSource +=
        "FUNCTION Make(s, n)\nRETURN CreateFixedSymbol(s, n)\n"
        "FUNCTION Value(s)\nRETURN FixedSymbolValue(s)\n"
        "FUNCTION Name(n)\nRETURN FixedSymbolName(n)\n"
        "FUNCTION Delete(s)\nRETURN DeleteFixedSymbol(s)\n";
    Load(strSource);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(Call(("C" + std::to_string(i)).c_str()), cases[i].second);
    }
    // Other types give the empty string without a report.
    EXPECT_EQ(Call("Name", {CPoly::Bool(1)}), "");
    // A Real is accepted by Name and its fraction dropped: the atom plus 0.3 still finds MB_OK.
    EXPECT_EQ(Call("Name", {CPoly::Real(double(nOk) + 0.3)}), "MB_OK");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// Arguments come from the caller, so that no compile-time folder answers in advance.
TEST_F(ProfileScripts, ConstantsCreatedAndDeletedAtRunTime) {
    Load(
        "FUNCTION Make(s, n)\nRETURN CreateFixedSymbol(s, n)\n"
        "FUNCTION Value(x)\nRETURN FixedSymbolValue(x)\n"
        "FUNCTION Comment(x)\nRETURN FixedSymbolComment(x)\n"
        "FUNCTION Is(s)\nRETURN IsFixedSymbol(s)\n"
        "FUNCTION Delete(s)\nRETURN DeleteFixedSymbol(s)\n");
    // An ordinary symbol with the same name as the constant. It serves below as a wrong type,
    // where a string is required.
    CPoly mine = CPoly::Symbol(Symbols.Add("MY_RUN_CONST"));
    // Builds a script string in memory of the current runtime thread. No terminating zero is
    // copied, because the length travels with the value.
    auto text = [](const char* psz) {
        char* pChars = sysfuncs::NewChars(CurrentRuntimeThread(), strlen(psz));
        std::memcpy(pChars, psz, strlen(psz));
        return CPoly::String(pChars, uint32_t(strlen(psz)));
    };
    // Make answers the atom of the new constant, not its value 42.
    std::string strAtom = Call("Make", {text("MY_RUN_CONST"), I(42)});
    EXPECT_EQ(strAtom, std::to_string(FixedSymbols.Find("MY_RUN_CONST")));
    EXPECT_NE(strAtom, "0");
    // A second creation is refused with 0, and the 42 read next shows that the 7 was not stored.
    EXPECT_EQ(Call("Make", {text("MY_RUN_CONST"), I(7)}), "0");
    EXPECT_EQ(Call("Value", {text("MY_RUN_CONST")}), "42");
    EXPECT_EQ(Call("Value", {I(std::stoi(strAtom))}), "42");
    EXPECT_EQ(Call("Comment", {text("MY_RUN_CONST")}), "");
    EXPECT_EQ(Call("Delete", {text("MY_RUN_CONST")}), "TRUE");
    // Delete answers whether there was something to delete, so repeating it gives FALSE without a
    // report.
    EXPECT_EQ(Call("Delete", {text("MY_RUN_CONST")}), "FALSE");
    EXPECT_EQ(Call("Value", {text("MY_RUN_CONST")}), "0");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // A registered constant goes too, and "##" of it no longer compiles.
    EXPECT_EQ(Call("Delete", {text("MB_OK")}), "TRUE");
    EXPECT_EQ(Call("Is", {text("MB_OK")}), "FALSE");
    // Stored only after the deletion, so that compiling it meets a name that is already gone.
    Store(kSourceFunction, "UsesOk", nullptr, "FUNCTION UsesOk\nRETURN ##MB_OK\n");
    EXPECT_EQ(Call("UsesOk"), "<none>");

    // Wrong types: the argument-type report and the neutral result.
    const std::pair<const char*, std::vector<CPoly>> wrong[] = {
        {"Make", {text("MY_BAD"), CPoly::Real(1.5)}},
        {"Make", {mine, I(1)}},
        {"Value", {mine}},
        {"Comment", {CPoly::Bool(1)}},
        {"Is", {mine}},
        {"Delete", {I(1)}},
    };
    for (const auto& [pszName, args] : wrong) {
        SCOPED_TRACE(pszName);
        // Emptied for each case, since a report from an earlier row would otherwise satisfy the
        // check for every later one.
        m_reports.clear();
        Call(pszName, args);
        EXPECT_FALSE(m_reports.empty());
    }
    // The refused Make must not have created its constant before it found the wrong second
    // argument.
    EXPECT_FALSE(IsFixedSymbol("MY_BAD"));
}

}  // namespace

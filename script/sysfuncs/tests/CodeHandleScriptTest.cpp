// Run-time text and code handles as compiled scripts use them: results that outlive their
// temporary code, handles freed once and only when StringCompile made them, threads that keep
// their code, FUNCTIONs compiled and stored from text, string constants and flags, and imports
// behind the read guard that run their exec lines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/compiler/Diagnostics.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class CodeHandleScripts : public sysfunctest::CBaseFolderScriptTest {
protected:
    std::string Stored(const char* pszName) {
        sysfunctest::CSourceLockGuard lock(SourceLock());
        const char* pText = TheAkasha()->RetrieveSource(kSourceFunction, pszName, nullptr);
        return pText ? pText : "<none>";
    }
};

TEST_F(CodeHandleScripts, TextResultsOutliveTheirTemporaryCode) {
    Load(
        "FUNCTION Text()\nRETURN StringExec(\"'abc'\") + \"!\"\n"
        "FUNCTION Sum()\nRETURN StringExec(\"1 + 2\")\n"
        "FUNCTION Statements()\nRETURN StringExec(\".LOCAL y := 4\")\n");
    EXPECT_EQ(Call("Text"), "abc!");
    EXPECT_EQ(Call("Sum"), "3");
    EXPECT_EQ(Call("Statements"), "NIL");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // The native form: the constant is copied out of the routine, which is gone on return.
    CPoly result;
    ASSERT_TRUE(ExecString("'abc'", 5, result));
    ASSERT_EQ(result.m_nTag, kPolyString);
    EXPECT_EQ(std::string(result.Chars(), result.Length()), "abc");
    EXPECT_NE(StringHeader(result.Chars()), kStringStatic);
    EXPECT_FALSE(ExecString("", 0, result));
    EXPECT_FALSE(ExecString("x :=", 4, result));
    EXPECT_EQ(result.m_nTag, kPolyNil);
}

// StringExec compiles the text, runs it and frees its routine at once: an expression gives its
// value, a statement list NIL, a text that does not compile NIL as well.
TEST_F(CodeHandleScripts, StringExecRunsTheCompiledTextAndFreesIt) {
    Load("FUNCTION Run(s)\nRETURN StringExec(s)\n");
    struct Case {
        const char* pszText;
        const char* pszExpect;
    };
    for (const Case& c : {Case{"6*7", "42"}, Case{".LOCAL x := 1", "NIL"}, Case{"6 *", "NIL"}}) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(Call("Run", {CPoly::String(c.pszText, uint32_t(std::strlen(c.pszText)))}),
                  c.pszExpect);
        EXPECT_EQ(StringExecLiveCount(), 0u);
    }
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    // A text that is no STRING is the argument error, which here ends the script call.
    EXPECT_EQ(Call("Run", {CPoly::Int(1)}), "<none>");
    EXPECT_TRUE(sysfunctest::Reported(
        m_reports, "Arg 1 for sysfunc 'StringExec' has type INT instead of STRING"));
}

// Text run from text: the outer text's slot, and a heap string below it, come through a
// collection that the inner text makes.
TEST_F(CodeHandleScripts, StringExecNestsAndItsSlotSurvivesACollection) {
    Load(
        "FUNCTION Collected()\nCollect()\nRETURN \"!\"\n"
        "FUNCTION Count()\nRETURN CollectCount()\n"
        "FUNCTION Runner(s)\nLOCAL k := s + \" text\"\n"
        "RETURN k + StringExec(\"StringExec('Collected()')\")\n");
    std::string strBefore = Call("Count");
    EXPECT_EQ(Call("Runner", {CPoly::String("kept", 4)}), "kept text!");
    EXPECT_NE(Call("Count"), strBefore);
    EXPECT_EQ(StringExecLiveCount(), 0u);
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(CodeHandleScripts, CompiledTextIsFreedOnceAndOnlyWhenStringCompileMadeIt) {
    Load(
        "FUNCTION Two()\nRETURN 2\n"
        "FUNCTION Run(s)\nLOCAL h := StringCompile(s), r\nr := CodeExec(h)\nCodeFree(h)\n"
        "RETURN r\n"
        "FUNCTION Empty()\nLOCAL h := StringCompile(\"\")\nRETURN Str(PtrVal(h)) + PtrName(h)\n"
        "FUNCTION Twice()\nLOCAL h := StringCompile(\"1\")\nCodeFree(h)\nCodeFree(h)\nRETURN 1\n"
        "FUNCTION FreeGot()\nCodeFree(GetCode(\"Two\"))\nRETURN Two() + CodeExec(GetCode(#Two))\n");
    EXPECT_EQ(Call("Run", {CPoly::String("1 + 2", 5)}), "3");
    EXPECT_EQ(Call("Run", {CPoly::String(".LOCAL x := 1", 13)}), "NIL");
    EXPECT_EQ(Call("Empty"), "0CODE_HANDLE");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // A second free meets a dead handle and frees nothing twice.
    EXPECT_EQ(Call("Twice"), "<none>");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(
        m_reports[0].find("Arg 1 for sysfunc 'CodeFree' has PTR '#' instead of 'CODE_HANDLE'"),
        std::string::npos)
        << m_reports[0];

    // A FUNCTION's code is not the handle's to free: a box says so, and it still runs.
    m_reports.clear();
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_EQ(Call("FreeGot"), "4");
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].find("\nNot allocated by StringCompile()"), std::string::npos)
        << boxes.m_texts[0];
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(CodeHandleScripts, ThreadsKeepTheirCodeAfterCodeFree) {
    Load(
        "FUNCTION Busy()\nLOCAL n := 0\nWHILE n < 200000\nn := n + 1\nEND\nRETURN n\n"
        "FUNCTION Start()\n"
        "LOCAL h := StringCompile(\".DictExternPut(#Done, Busy() + 1)\"), t\n"
        "t := CodeExecThread(h)\nCodeFree(h)\nRETURN PtrName(t) + Str(PtrVal(t))\n"
        "FUNCTION FromText(s)\nLOCAL t := StringExecThread(s)\n"
        "RETURN PtrName(t) + Str(PtrVal(t))\n"
        "FUNCTION Null()\nRETURN PtrVal(CodeExecThread(StringCompile(\"\")))\n"
        "FUNCTION Extern(k)\nRETURN DictExternGet(k)\n"
        "FUNCTION SelfFree()\n"
        "LOCAL h := StringCompile(\".CodeFree(DictExternGet(#Self)); DictExternPut(#After, 6)\")\n"
        "DictExternPut(#Self, h)\nCodeExec(h)\nRETURN DictExternGet(#After)\n");
    std::string strStarted = Call("Start");
    EXPECT_EQ(strStarted.substr(0, 13), "THREAD_HANDLE");
    EXPECT_NE(strStarted, "THREAD_HANDLE0");
    EXPECT_NE(strStarted, "THREAD_HANDLE4294967295");
    SimJoinThreads();
    // The thread ran its code to the end after the handle was freed.
    EXPECT_EQ(Call("Extern", {CPoly::Symbol(Symbols.Add("Done"))}), "200001");
    EXPECT_EQ(Call("Null"), "0");
    // Code that frees its own handle runs on to its end.
    EXPECT_EQ(Call("SelfFree"), "6");

    // A text that does not compile starts nothing and shows nothing; the log has the reason.
    {
        sysfunctest::CRecordedBoxes boxes;
        EXPECT_EQ(Call("FromText", {CPoly::String("x :=", 4)}), "THREAD_HANDLE0");
        EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts.front();
    }
    EXPECT_NE(Trace().find("__StringExecThread(1)"), std::string::npos) << Trace();
    std::string strRun = Call("FromText", {CPoly::String(".DictExternPut(#Ran, 7)", 23)});
    EXPECT_EQ(strRun.substr(0, 13), "THREAD_HANDLE");
    EXPECT_NE(strRun, "THREAD_HANDLE0");
    SimJoinThreads();
    EXPECT_EQ(Call("Extern", {CPoly::Symbol(Symbols.Add("Ran"))}), "7");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(CodeHandleScripts, CompileStoreFunctionReplacesTheFunctionAndItsText) {
    // The old FUNCTION is refreshable, so that a caller bound to it reaches the new one.
    Load(
        "FUNCTION F()\nPRAGMA REFRESH TRUE\nRETURN 1\n"
        "FUNCTION Caller()\nRETURN F()\n"
        "FUNCTION Store(s)\nRETURN CompileStoreFunction(s)\n");
    EXPECT_EQ(Call("Caller"), "1");
    std::string strError = Call("Store", {CPoly::String("FUNCTION F()\nRETURN (2", 22)});
    EXPECT_NE(strError.find("F("), std::string::npos) << strError;
    EXPECT_EQ(Stored("F"), "FUNCTION F()\r\nPRAGMA REFRESH TRUE\r\nRETURN 1\r\n");
    EXPECT_EQ(Call("Caller"), "1");

    EXPECT_EQ(Call("Store", {CPoly::String("FUNCTION F() RETURN 2", 21)}), "");
    EXPECT_EQ(Stored("F"), "FUNCTION F() RETURN 2\r\n");
    EXPECT_EQ(Call("Caller"), "2");
    EXPECT_EQ(Call("F"), "2");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // The store keeps it across a reopen.
    fs::path store = m_folder.Path() / "TARN2.AKA";
    ScriptSystemExit();
    std::string strWhy;
    ASSERT_TRUE(ScriptSystemInit({}, strWhy)) << strWhy;
    ASSERT_TRUE(ScriptSystemOpenStore(store, "", strWhy)) << strWhy;
    EXPECT_EQ(Call("F"), "2");
}

TEST_F(CodeHandleScripts, StringConstantsAndFlagsOfFunctions) {
    Load(
        "FUNCTION Consts()\nLOCAL a := \"ab\", b := \"c\", c := \"xyz\"\nRETURN a + b + c\n"
        "FUNCTION Plain()\nRETURN 1\n"
        "CLASS Greeter\nn\n"
        "ON Greeter Say\nLOCAL a := \"hello\", b := \"!\", c := \"you\"\nRETURN a + b + c\n"
        "FUNCTION Strings(f, c)\nLOCAL r := GetStrings(f, c), s := \"\", i := 0\n"
        "WHILE i < ALen(r)\ns := s + r[i] + \";\"\ni := i + 1\nEND\nRETURN s + Str(ALen(r))\n"
        "FUNCTION Flags(f)\nRETURN CodeFlags(GetCode(f))\n"
        "FUNCTION NullFlags()\nRETURN CodeFlags(StringCompile(\"\"))\n");
    EXPECT_EQ(Call("Strings", {CPoly::String("Consts", 6)}), "ab;xyz;2");
    EXPECT_EQ(Call("Strings", {CPoly::String("Nowhere", 7)}), "0");
    // A method is named with its class, and compiled on demand.
    const CPoly say = CPoly::Symbol(Symbols.Add("Say"));
    EXPECT_EQ(Call("Strings", {say, CPoly::String("Greeter", 7)}), "hello;you;2");
    EXPECT_EQ(Call("Strings", {say, CPoly::String("Nobody", 6)}), "0");
    EXPECT_EQ(Call("Flags", {CPoly::String("Plain", 5)}), "0");
    EXPECT_EQ(Call("Flags", {CPoly::String("Strings", 7)}),
              std::to_string(Get("Strings")->m_nFlags));
    EXPECT_EQ(Call("NullFlags"), "-1");
}

TEST_F(CodeHandleScripts, ImportSourceReadsOnlyAllowedFilesAndRunsTheirExecLines) {
    Load(
        "FUNCTION Old()\nRETURN 1\n"
        "FUNCTION Import(f, r)\nRETURN ImportSource(f, r)\n"
        "FUNCTION Runs()\nRETURN DictExternGet(#Runs)\n");
    testsupport::CTempFolder outside{"outside"};
    fs::path foreign = outside.Write("x.uni", "FUNCTION Foreign()\nRETURN 9\n");
    EXPECT_EQ(Call("Import", {CPoly::String(foreign.c_str(), uint32_t(foreign.string().size())),
                              CPoly::Bool(0)}),
              "<none>");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Attempt to access path '"), std::string::npos) << m_reports[0];
    EXPECT_EQ(Stored("Foreign"), "<none>");
    m_reports.clear();

    std::string strFile = ProgramFolder() + "more.uni";
    m_folder.Write("more.uni",
                   "----#EDictExternPut(#Runs, AsInt(DictExternGet(#Runs)) * 10 + Fresh())\n"
                   "FUNCTION Fresh()\nRETURN 3\n"
                   "FUNCTION Old()\nRETURN 2\n");
    CPoly name = CPoly::String(strFile.c_str(), uint32_t(strFile.size()));
    EXPECT_NE(Call("Import", {name, CPoly::Bool(0)}), "0");
    // The command ran once, after the entities it uses were stored.
    EXPECT_EQ(Call("Runs"), "3");
    EXPECT_EQ(Call("Old"), "2");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();

    // Refresh: only what exists changes; the command runs again.
    m_folder.Write("more.uni", "FUNCTION Newer()\nRETURN 5\nFUNCTION Old()\nRETURN 4\n");
    EXPECT_NE(Call("Import", {name, CPoly::Bool(1)}), "0");
    EXPECT_EQ(Stored("Newer"), "<none>");
    EXPECT_EQ(Call("Old"), "4");
    EXPECT_EQ(Call("Runs"), "3");
}

// A LOCAL may hold any type where the record asks for a text: the compiler cannot see it, so the
// handler reports the argument error instead of reading a number as characters.
TEST_F(CodeHandleScripts, TextFunctionsReportOtherTypesFromLocals) {
    Load(
        "FUNCTION Import(x)\nLOCAL l := x\nRETURN ImportSource(l)\n"
        "FUNCTION Compile(x)\nLOCAL l := x\nRETURN StringCompile(l)\n"
        "FUNCTION Thread(x)\nLOCAL l := x\nRETURN StringExecThread(l)\n"
        "FUNCTION Store(x)\nLOCAL l := x\nRETURN CompileStoreFunction(l)\n");
    struct Case {
        const char* pszCaller;
        const char* pszName;
    };
    const CPoly values[] = {CPoly::Int(7), CPoly::Real(1.5), CPoly::Bool(1),
                            CPoly::Symbol(Symbols.Add("Old")), CPoly::Pointer(0x4711, 54)};
    const char* types[] = {"INT", "REAL", "BOOL", "SYMBOL", "POINTER"};
    for (auto [pszCaller, pszName] : std::initializer_list<Case>{{"Import", "ImportSource"},
                                                                 {"Compile", "StringCompile"},
                                                                 {"Thread", "StringExecThread"},
                                                                 {"Store", "CompileStoreFunction"}})
        for (size_t i = 0; i < std::size(values); ++i) {
            SCOPED_TRACE(std::string(pszCaller) + " " + types[i]);
            m_reports.clear();
            EXPECT_EQ(Call(pszCaller, {values[i]}), "<none>");
            ASSERT_EQ(m_reports.size(), 1u);
            EXPECT_NE(m_reports[0].find(std::string("Arg 1 for sysfunc '") + pszName +
                                        "' has type " + types[i] + " instead of STRING"),
                      std::string::npos)
                << m_reports[0];
        }
    // NIL stands for the left-out text.
    m_reports.clear();
    EXPECT_EQ(Call("Compile", {CPoly{}}), "<none>");
    EXPECT_EQ(m_reports.size(), 1u);
}

}  // namespace

// The compile-time folders through the compiler: source text to the node that stands for the
// call, with the messages on the way.
#include "script/sysfuncs/core/CompileFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/math/CalendarTime.h"
#include "base/program/StartupChecks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/process/HandleTable.h"
#include "platform/media/Joystick.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Expression.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

// The text Credits() must compile to. The expected node in the emitter table spells its length,
// 52, as a separate literal, so changing a word here means changing that number too.
constexpr char kCreditsText[] = "Built by the Tessarand team for everyone who visits!";

// The tests print compiled trees and never run the pending rows, so these records only need a
// handler to point at. It ignores its arguments and returns a default CPoly.
CPoly HandlerNil(RuntimeThread&, CPoly*, uint32_t) { return {}; }

// Records of the shape of rows whose family has not landed yet: their folders take effect when
// the rows arrive.
std::vector<SysfuncRecord> PendingRows() {
    constexpr uint32_t N = kPolyNumber, S = kPolyString, I = kPolyInt;
    return {
        SysfuncFixedRecord("Real", HandlerNil, 1, {N}, kPolyReal, "(n)"),
        SysfuncFixedRecord("PSZLen", HandlerNil, 1, {S}, kPolyInt, "(s)"),
        SysfuncFixedRecord("MakeTime", HandlerNil, 7, {N, N, N, N, N, N, N}, kPolyReal, "(y...)"),
        SysfuncFixedRecord("MakeTimeSpan", HandlerNil, 5, {N, N, N, N, N}, kPolyReal, "(d...)"),
        SysfuncFixedRecord("ARandom", HandlerNil, 1, {kPolyArray}, SYSFUNC_ANY, "(a)"),
        SysfuncFixedRecord("PRandom", HandlerNil, 3, {0, 0, 0}, SYSFUNC_ANY, "(...)"),
        SysfuncFixedRecord("CreateFixedSymbol", HandlerNil, 2, {S, I}, kPolyInt, "(s, n)"),
        SysfuncFixedRecord("DeleteFixedSymbol", HandlerNil, 1, {S}, kPolyBool, "(s)"),
        SysfuncFixedRecord("IsFixedSymbol", HandlerNil, 1, {S}, kPolyBool, "(s)"),
        SysfuncFixedRecord("Soundex", HandlerNil, 1, {S}, kPolyString, "(s)"),
        SysfuncFixedRecord("Ptr", HandlerNil, 2, {I, kPolySymbol}, kPolyPointer, "(n, sym)"),
    };
}

// Compiles one source text per call of Tree and hands back the printed tree. What else a compile
// leaves behind, its messages and its argument access, stays in members that the next call
// replaces, so a test must read them before it compiles again.
class CompileFolders : public sysfunctest::CRegisteredSysfuncTest {
public:
    // Public because RunCases is a free function and cannot reach the protected Tree.
    std::string TreeOf(const std::string& strText, bool bFold) { return Tree(strText, bFold); }
    // In an entity of the kind with nParams parameters.
    std::string TreeIn(const std::string& strText, uint32_t nKind, uint32_t nParams,
                       bool bDebug = false) {
        // Folding is off here, so a node that replaces the call comes from an emitter and not from
        // an optional folder.
        return Tree(strText, false, bDebug, nKind, nParams);
    }
    // Copied out at the end of a compile that got through. After one that ended early it still
    // holds the earlier value.
    uint32_t ArgAccess() const { return m_nArgAccess; }
    std::vector<std::string> Messages() const { return m_messages; }

protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the changes made here lie inside
        // its own.
        CRegisteredSysfuncTest::SetUp();
        // Messages below the fatal level are shown in a box, which is answered.
        m_nOldView = MainViewWindow.exchange(1);
        // The old values are kept because both variables belong to the whole program and would
        // otherwise leak into tests that run later.
        m_nOldShow = ShowInternal.exchange(1);
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [](const std::string&, const std::string&, uint32_t) { return 1; });
        // The rows are held in a member, so the records passed to SysfuncRegister by reference
        // outlast SetUp.
        m_pending = PendingRows();
        for (SysfuncRecord& record : m_pending) {
            // Lets the short calls in the tables compile: MakeTime(2004) gives one of seven
            // arguments, MakeTimeSpan(1) one of five and Ptr(5) one of two.
            record.m_nMinArgs = 1;
            SysfuncRegister(record);
        }
    }
    // The tree of the last line's expression in a FUNCTION body, one node a line with its depth
    // as leading blanks, joined by " | ".
    std::string Tree(const std::string& strText, bool bFold = true, bool bDebug = false,
                     uint32_t nKind = kSourceFunction, uint32_t nParams = 0) {
        CompilerOptionBlock options = kUserOptionDefaults;
        options[kOptStrict] = 0;
        options[kOptQuiet] = 0;
        options[kOptRefresh] = -1;
        // The tables expect messages of levels 0, 1, 3 and 4, so the level is set above the
        // highest of them.
        options[kOptWarning] = 5;
        // The one option in which the folding and the non-folding tests differ.
        options[kOptFoldFunc] = bFold;
        options[kOptDebug] = bDebug;
        CCompiler c(options);
        // Emptied for each compile, so an empty list in a case really means that this source gave
        // no message.
        m_messages.clear();
        c.SetMessageSink([this](int nLevel, const std::string& strMsg) { Record(nLevel, strMsg); });
        // SetSource gets a bare character pointer. The member keeps the characters alive for
        // longer than the compiler that reads them.
        m_strSource = strText;
        c.SetSource(m_strSource.c_str());
        std::string strTree;
        bool bDone = c.Run([&] {
            // The kind is prepared first and the parameter count and routine are stored after it,
            // so nothing the preparation does to those two fields can override the values of the
            // test.
            c.PrepareEntry(nKind);
            c.m_nArgCount = nParams;
            c.m_pRoutine = m_pRoutine;
            // ParseExpression starts from the current token, so the first one has to be read
            // before it is called.
            c.NextToken();
            CTreeNode* p = ParseExpression(c);
            // Expressions may be separated by a line end or a semicolon. Each pass overwrites p,
            // so just the last one is printed, while the earlier ones still act on the compiler: a
            // name declared on line one is known on line two.
            while (c.m_nToken == '\n' || c.m_nToken == ';') {
                c.NextToken();
                p = ParseExpression(c);
            }
            // Only a string and a number leave the run, so no node is used after the compiler is
            // gone.
            strTree = AstTreeText(c, p);
            m_nArgAccess = c.m_nArgAccess;
        });
        // Run answers false when the compile did not get through. The marker equals none of the
        // expected trees, so such a case fails with a readable text.
        if (!bDone) return "<ended>";
        std::string strOut;
        // Every line end becomes a separator, the last one too, and the cut below takes those
        // three characters off again. "SYSCALL Sin 1", line end, "  LOCAL 0 qq", line end becomes
        // "SYSCALL Sin 1 |   LOCAL 0 qq": of the three blanks before LOCAL, one belongs to the
        // separator and two are the depth.
        for (char ch : strTree) strOut += ch == '\n' ? std::string(" | ") : std::string(1, ch);
        return strOut.substr(0, strOut.size() - 3);
    }
    void TearDown() override {
        // Puts back what SetUp exchanged, before the base fixture is taken down.
        MainViewWindow = m_nOldView;
        ShowInternal = m_nOldShow;
        CRegisteredSysfuncTest::TearDown();
    }
    // Drops everything up to the first "): " so that the cases need not spell what stands before
    // the message, and keeps a text without that mark whole. It has to be the first mark: the
    // message for pow(0.000000, -1.000000) contains another one, and searching from the end would
    // leave only "Numerical result out of range".
    void Record(int nLevel, const std::string& strMsg) {
        size_t n = strMsg.find("): ");
        m_messages.push_back(std::to_string(nLevel) + " " +
                             (n == std::string::npos ? strMsg : strMsg.substr(n + 3)));
    }

    std::string m_strSource;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    // This and the next field hold the values from before SetUp, for TearDown to put back.
    uintptr_t m_nOldView = 0;
    uint32_t m_nOldShow = 0;
    std::vector<SysfuncRecord> m_pending;
    std::vector<std::string> m_messages;
    uint32_t m_nArgAccess = 0;

public:
    // Not owned. A test that sets it must keep the routine alive while it compiles and reset the
    // pointer before the routine goes.
    Routine* m_pRoutine = nullptr;  // the routine the compilations compile
};

// One source with the tree and the messages expected of it. The tree is a std::string and not a
// bare pointer so that a row can put its text together, as the one for Credits() does.
struct CFoldCase {
    const char* pszSource;
    std::string pszTree;
    std::vector<std::string> messages;  // level, blank, text
};

// Declared ahead of the tests that use it and defined after them. The default for bFold stands
// only here.
void RunCases(CompileFolders& fixture, std::span<const CFoldCase> cases, bool bFold = true);

// Literal arguments give a constant node; a variable such as qq or rr leaves the call as it is. An
// invalid date also leaves the call, with a level 0 message: MakeTime(2004) has month 0 and day 0,
// and 2003 has no February 29.
TEST_F(CompileFolders, NumberFunctionsFoldOnLiterals) {
    // Results that fit stay INT: 46340 squared is 2147395600, below the limit of 2147483647, while
    // 65535 squared is 4294836225 and becomes REAL. RInt sends ties to the even number, so 2.5
    // gives 2 and 3.5 gives 4. Int cuts toward zero, Floor goes down. Times count units of 100
    // nanoseconds: a day is 86400 * 10000000 = 8.64e+11, one second and 5 milliseconds are
    // 10050000, and MakeTime(2004, 2, 29) is 147251 such days. Sgn(0) is 1, but Sign(0.0) is 0.
    const CFoldCase cases[] = {
        {"Sin(0)", "REAL 0.0", {}},
        {"Sin(qq)", "SYSCALL Sin 1 |   LOCAL 0 qq", {}},
        {"Cot(1.0)", "REAL 0.6420926159343306", {}},
        {"ACot(0)", "REAL 1.5707963267948966", {}},
        {"SqRt(16)", "REAL 4.0", {}},
        {"InvSqRt(4)", "REAL 0.5", {}},
        {"SinD(30)", "REAL 0.5", {}},
        {"SinD(-90)", "REAL -1.0", {}},
        {"SinD(390)", "REAL 0.5", {}},
        {"CosD(360)", "REAL 1.0", {}},
        {"CosD(60)", "REAL 0.5", {}},
        {"CosD(180)", "REAL -1.0", {}},
        {"TanD(45)", "REAL 1.0", {}},
        {"TanD(135)", "REAL -1.0", {}},
        {"TanD(90)", "REAL 0.0", {}},
        {"CotD(0)", "REAL 0.0", {}},
        {"CotD(45)", "REAL 1.0", {}},
        {"SinD(30.0)", "REAL 0.49999999999999994", {}},  // through radians, not the table
        {"ATan2(1, 1)", "REAL 0.7853981633974483", {}},
        {"Hypot(3, 4)", "REAL 5.0", {}},
        {"LdExp(3, 4)", "REAL 48.0", {}},
        {"ATan2(rr, 1)", "SYSCALL ATan2 2 |   LOCAL 0 rr |   INT 1", {}},
        {"Sqr(-46340)", "INT 2147395600", {}},
        {"Sqr(65535)", "REAL 4294836225.0", {}},  // no INT wrapped to -131071
        {"Sqr(65536)", "REAL 4294967296.0", {}},
        {"Sqr(1.5)", "REAL 2.25", {}},
        {"Real(3)", "REAL 3.0", {}},
        {"RInt(2.5)", "INT 2", {}},
        {"RInt(3.5)", "INT 4", {}},
        {"RInt(3e10)", "INT -2147483648", {}},
        {"Int(-2.7)", "INT -2", {}},
        {"Int(1e10)", "REAL 1e+10", {}},
        {"Ceil(2.1)", "INT 3", {}},
        {"Floor(-2.1)", "INT -3", {}},
        {"Frac(2.75)", "REAL 0.75", {}},
        {"Frac(7)", "INT 0", {}},
        {"Sgn(0)", "INT 1", {}},
        {"Sgn(-0.5)", "INT -1", {}},
        {"Sign(0.0)", "INT 0", {}},
        {"Sign(-3)", "INT -1", {}},
        {"DNorm(-1)", "INT 359", {}},
        {"DNorm(720)", "INT 0", {}},
        {"DNorm(-30.5)", "REAL 329.5", {}},
        {"MakeTimeSpan(1)", "REAL 8.64e+11", {}},
        {"MakeTimeSpan(0, 0, 0, 1, 5)", "REAL 10050000.0", {}},
        {"MakeTime(2004, 2, 29)", "REAL 1.27224864e+17", {}},
        {"MakeTime(2004)",
         "SYSCALL MakeTime 1 |   INT 2004",
         {"0 MakeTime(2004,0,0,0,0,0,0) const invalid"}},
        {"MakeTime(2003, 2, 29)",
         "SYSCALL MakeTime 3 |   INT 2003 |   INT 2 |   INT 29",
         {"0 MakeTime(2003,2,29,0,0,0,0) const invalid"}},
    };
    // Uses the default for bFold, so these rows run with folding on.
    RunCases(*this, cases);
}

// The option off must stop the messages as well as the folding: CHR(300) gives its overflow
// warning in the string table but none here. ALen keeps its array, and with it the late call of f.
TEST_F(CompileFolders, WithoutFoldFuncCallsStay) {
    const CFoldCase cases[] = {
        {"Sin(1)", "SYSCALL Sin 1 |   INT 1", {}},
        {"CHR(300)", "SYSCALL CHR 1 |   INT 300", {}},
        {"ALen({f(x), 2})",
         "SYSCALL ALen 1 |   ARRAY 2 |     CALL f (late) 1 |       LOCAL 0 X |     INT 2",
         {}},
    };
    RunCases(*this, cases, false);
}

// Besides constants, the rows cover calls that are replaced by cheaper ones. Left(s, 1) becomes
// the one-argument record "Left(,1)" with a level 3 hint, and Asc(Left(s, 2)) drops the inner
// call, since only the first character counts.
TEST_F(CompileFolders, StringFunctionsFoldOnLiterals) {
    // The Bin2 functions read the low byte first: "\x01\x02" is 1 + 2 * 256 = 513, "AB" is 65 + 66
    // * 256 = 16961, and of "ABCDE" only four bytes are used. PSZLen stops at the zero byte and
    // gives 2. Str rounds the exact tie 0.125 up to 0.13 and fills a width that is too small with
    // asterisks. Some literal calls stay calls: Space(300), Replicate of two characters, a Str
    // width of 28 or a negative one.
    const CFoldCase cases[] = {
        {"Space(3)", "STRING (3)'   '", {}},
        {"Space(300)", "SYSCALL Space 1 |   INT 300", {}},
        {"Replicate(\"ab\", 3)", "SYSCALL Replicate 2 |   STRING (2)'ab' |   INT 3", {}},
        {"Replicate(\"-\", 4)", "STRING (4)'----'", {}},
        {"Replicate(\"\", 4)", "STRING (0)''", {}},
        {"CHR(65)", "STRING (1)'A'", {}},
        {"CHR(300)", "STRING (1)'\\xFF'", {"1 CHR() value overflow\nMax value is 255"}},
        {"Asc(\"A\")", "INT 65", {}},
        {"Asc(\"\")", "INT 0", {}},
        {"Asc(Left(s, 2))",
         "SYSCALL Asc 1 |   LOCAL 0 s",
         {"3 Chance for optimization: Asc(Left(s)) -> Asc(s)"}},
        {"Left(s, 1)",
         "SYSCALL Left(,1) 1 |   LOCAL 0 s",
         {"3 Chance for optimization: Left(s, 1) -> Char(s)"}},
        {"Right(s, 1)", "SYSCALL Right(,1) 1 |   LOCAL 0 s", {}},
        {"Left(s, 2)", "SYSCALL Left 2 |   LOCAL 0 s |   INT 2", {}},
        {"SubStr(\"abc\", 2)", "SYSCALL SubStr 2 |   STRING (3)'abc' |   INT 2", {}},
        {"Bin2Int(\"\\x01\\x02\")", "INT 513", {}},
        {"Bin2Int(\"ABCDE\")", "INT 1145258561", {"4 string 'ABCDE' is longer than 4"}},
        {"Bin2W(\"AB\")", "INT 16961", {}},
        {"SLen(\"abc\")", "INT 3", {}},
        {"PSZLen(\"ab\\x00c\")", "INT 2", {}},
        {"StrHash(\"a\")", "INT 97", {}},
        {"SymbolAsString(#Quux)", "STRING (4)'Quux'", {}},
        {"SymbolLen(#Quuxy)", "INT 5", {}},
        {"String(0)", "STRING (0)''", {}},
        {"String(999999)", "STRING (1)'#'", {}},  // beyond the dictionary
        {"Soundex(\"Robert\")", "STRING (4)'R163'", {}},
        {"AllTrim(\"  a b  \")", "STRING (3)'a b'", {}},
        {"AllTrim(Str(x))",
         "SYSCALL Str 1 |   LOCAL 0 X",
         {"3 Chance for optimization: AllTrim(Str())"}},
        {"Empty(0)", "BOOL TRUE", {}},
        {"Empty(\"\")", "BOOL TRUE", {}},
        {"Empty(\" \")", "SYSCALL Empty 1 |   STRING (1)' '", {}},
        {"Empty(NIL)", "BOOL TRUE", {}},
        {"Empty(0.5)", "BOOL FALSE", {}},
        {"Empty(0.0)", "BOOL TRUE", {}},
        {"Empty(-0.0)", "BOOL FALSE", {}},  // as the handler answers
        {"PadR(\"abc\", 3)", "STRING (3)'abc'", {}},
        {"AsString(Color{1, 2, 3})", "STRING (14)'COLOR{1, 2, 3}'", {}},
        {"AsString(Vector{x, 0, 0})",
         "SYSCALL AsString 1 |   VECTOR |     LOCAL 0 X |     INT 0 |     INT 0",
         {}},
        {"AsString(Vector{1, 2.5, 0})", "STRING (27)'VECTOR{1.000, 2.500, 0.000}'", {}},
        {"AsString(NIL)", "STRING (3)'NIL'", {}},
        {"AsString(TRUE)", "STRING (4)'TRUE'", {}},
        {"AsString(0.5)", "STRING (2)'.5'", {}},
        {"AsString(#Quux)", "STRING (4)'Quux'", {}},
        {"AsString(SLen(s))",
         "SYSCALL AsString 1 |   SYSCALL SLen 1 |     LOCAL 0 s",
         {"3 Chance for optimization: AsString(SLen) -> Str(SLen)"}},
        {"StrTrim(0)", "STRING (0)''", {}},
        {"StrTrim(1500.0)", "STRING (4)'1500'", {}},
        {"Str(0)", "STRING (1)'0'", {}},
        {"Str(0.5)", "STRING (2)'.5'", {}},
        {"Str(123456, 3)", "STRING (3)'***'", {}},
        {"Str(0.125, 6, 2)", "STRING (6)'  0.13'", {}},
        {"Str(1, 28)", "SYSCALL Str 2 |   INT 1 |   INT 28", {}},
        {"Str(1, -2)", "SYSCALL Str 2 |   INT 1 |   INT -2", {}},
    };
    RunCases(*this, cases);
}

// CodeLine(0) is 3 because the call stands on the third line of its source, and CodeType(0) is
// #FUNCTION because TreeOf compiles in that kind. ExecSelfMethod shows that a level 0 message need
// not end the compile: the tree is still there to be compared.
TEST_F(CompileFolders, ArraysPointersConversionsAndTheCodeBeingCompiled) {
    // ALen needs only the number of elements, so the array folds to 2 and f(x) is not compiled
    // into the result. AMax({1, 2, 3}) expects 2, not the largest value 3. ARandom over an array
    // literal becomes PRandom over its elements, which saves building the array. AsBool(0.4) and
    // AsInt(2.5) are left to the run-time handler.
    const CFoldCase cases[] = {
        {"ALen({f(x), 2})", "INT 2", {}},
        {"AMax({1, 2, 3})", "INT 2", {}},
        {"ARandom({1, 2, 3})", "SYSCALL PRandom 3 |   INT 1 |   INT 2 |   INT 3", {}},
        {"Ptr(5)", "POINTER 5", {}},
        {"Ptr(5, #Quux)", "POINTER 5 Quux", {}},
        {"Ptr(n)", "SYSCALL Ptr 1 |   LOCAL 0 n", {}},
        {"AsBool(NIL)", "BOOL FALSE", {}},
        {"AsBool(2)", "BOOL TRUE", {}},
        {"AsBool(0.4)", "SYSCALL AsBool 1 |   REAL 0.4", {}},  // as the handler rounds it
        {"AsInt(TRUE)", "INT 1", {}},
        {"AsInt(2.5)", "SYSCALL AsInt 1 |   REAL 2.5", {}},
        {"x := 1\ny := 2\nCodeLine(0)", "INT 3", {}},
        {"CodeType(0)", "SYMBOL #FUNCTION", {}},
        {"ExecSelfMethod(#m)",
         "SYSCALL ExecSelfMethod 1 |   SYMBOL #m",
         {"0 No SELF available in FUNCTION"}},
    };
    RunCases(*this, cases);
}

// Constants made and removed while compiling take effect for the rest of the source.
TEST_F(CompileFolders, FixedSymbolFoldersChangeTheConstantsAtCompileTime) {
    uint32_t nAtom = 0;
    // The folder makes the constant while it compiles, and the call becomes the number of the
    // constant's atom. The test looks that number up afterwards, as it is not fixed.
    std::string strTree = TreeOf("CreateFixedSymbol(\"MY_FOLDED\", 12)", true);
    nAtom = FixedSymbols.Find("MY_FOLDED");
    ASSERT_NE(nAtom, 0u);
    EXPECT_EQ(strTree, "INT " + std::to_string(nAtom));
    // A new compiler sees the constant made by the earlier one, so it outlives the compile: 12 + 1
    // = 13.
    EXPECT_EQ(TreeOf("##MY_FOLDED + 1", true), "INT 13");
    EXPECT_EQ(TreeOf("CreateFixedSymbol(\"MY_FOLDED\", 5)", true),
              "SYSCALL CreateFixedSymbol 2 |   STRING (9)'MY_FOLDED' |   INT 5")
        << "an existing constant declines to the run-time call";
    EXPECT_EQ(TreeOf("IsFixedSymbol(\"MY_FOLDED\")", true), "BOOL TRUE");
    EXPECT_EQ(TreeOf("DeleteFixedSymbol(\"MY_FOLDED\")", true), "BOOL TRUE");
    EXPECT_FALSE(IsFixedSymbol("MY_FOLDED"));
    // For a missing constant the folder does not answer FALSE; the call stays and is answered at
    // run time. Deleting a missing constant below is declined in the same way.
    EXPECT_EQ(TreeOf("IsFixedSymbol(\"MY_FOLDED\")", true),
              "SYSCALL IsFixedSymbol 1 |   STRING (9)'MY_FOLDED'");
    EXPECT_EQ(TreeOf("DeleteFixedSymbol(\"MY_FOLDED\")", true),
              "SYSCALL DeleteFixedSymbol 1 |   STRING (9)'MY_FOLDED'");
}

// The folder formats exactly as the run-time handler does.
TEST_F(CompileFolders, StrFolderAndHandlerGiveTheSameTexts) {
    // The fixed seed gives the same 200 inputs in each run, so a failure can be repeated.
    std::mt19937 random(46);
    // Draws the exponent, not the value, so small numbers near 0.000001 come up as often as large
    // ones near 10000000.
    std::uniform_real_distribution<double> magnitude(-6.0, 7.0);
    // Widths end at 27 because a width of 28 is not folded. One value of kind in four selects an
    // INT argument.
    std::uniform_int_distribution<int> width(1, 27), decimals(0, 8), kind(0, 3);
    const SysfuncRecord* pStr = SysfuncLookupName("Str");
    ASSERT_NE(pStr, nullptr);
    for (int i = 0; i < 200; ++i) {
        CPoly args[3];
        char text[64];
        if (kind(random) == 0) {
            // The cast cuts the fraction off, so an exponent below 0 gives the INT 0. Odd rounds
            // are negative.
            int32_t n = int32_t(std::pow(10.0, magnitude(random))) * (i % 2 ? -1 : 1);
            args[0] = CPoly::Int(n);
            std::snprintf(text, sizeof text, "%d", n);
        } else {
            // Every seventh value is then moved to the nearest eighth, since eighths are exact in
            // binary: 0.125 with two decimals is a true tie, which a rounding difference between
            // the two sides would show.
            double v = std::pow(10.0, magnitude(random)) * (i % 2 ? -1 : 1);
            // Ties of the decimal rounding now and then.
            if (i % 7 == 0) v = std::round(v * 8) / 8;
            // Seventeen digits are enough to read back the very same double.
            std::snprintf(text, sizeof text, "%.17g", v);
            // A whole number is printed without a point, and "3" would compile as an INT, so it
            // becomes "3.0".
            if (!std::strpbrk(text, ".e")) std::strcat(text, ".0");
            // The handler's argument is read from the text that the compiler will see, so both
            // sides start from the same digits.
            args[0] = CPoly::Real(std::strtod(text, nullptr));
        }
        const int nWidth = width(random), nDec = decimals(random);
        args[1] = CPoly::Int(nWidth);
        args[2] = CPoly::Int(nDec);
        // The forms of Str hang together through m_pNext. The handler is called directly here,
        // with three arguments, so the form that takes three must be found by hand.
        const SysfuncRecord* pForm = pStr;
        while (pForm && pForm->m_nMaxArgs != 3) pForm = pForm->m_pNext;
        ASSERT_NE(pForm, nullptr);
        CPoly result;
        SimCallSysfunc(*pForm, result, 3, args);
        std::string strExpected(result.Chars(), result.Length());
        std::string strSource = "Str(" + std::string(text) + ", " + std::to_string(nWidth) + ", " +
                                std::to_string(nDec) + ")";
        SCOPED_TRACE(strSource);
        // The expected node is built from the handler's result, so the two are compared with each
        // other and not with a fixed text.
        EXPECT_EQ(TreeOf(strSource, true),
                  "STRING (" + std::to_string(strExpected.size()) + ")'" + strExpected + "'");
    }
}

// The functions without a handler compile with FOLDFUNC off too: their emitters always run.
TEST_F(CompileFolders, EmittersGiveTheirNodesWithoutFoldFunc) {
    // Abs(0x80000000) is a REAL because the positive value, 2147483648, is one more than an INT
    // can hold. TimeSpanTotalMinutes(x) multiplies by 1 / 600000000, the 100-nanosecond units in a
    // minute. DToR("ab") and TimeSpanTotalHours(#h) report the wrong type and leave their argument
    // as the node. Without DEBUG, Verify leaves just its argument.
    const CFoldCase cases[] = {
        {"pi()", "REAL 3.141592653589793", {}},
        {"Infinity()", "REAL 1.7976931348623157e+308", {}},
        {"IsWinNT()", "BOOL TRUE", {}},
        {"IsSound() AND IsQF() AND IsQ7()", "BOOL TRUE", {}},
        {"IsAppServer() OR IsVisitOnly() OR IsVL() OR IsBeta()", "BOOL FALSE", {}},
        {"IsBoundsChecker()", "BOOL FALSE", {}},
        {"IsDebugMode()", "BOOL FALSE", {}},
        {"Version()", "STRING (11)'Dec 10 2004'", {}},
        {"SLen(Credits())", "SYSCALL SLen 1 |   STRING (52)'" + std::string(kCreditsText) + "'",
         {}},
        {"RegistryPath()", "STRING (0)''", {}},
        {"CodePos()", "PRAGMA 9", {}},
        {"CodeTime()", "PRAGMA 10", {}},
        {"hWnd()", "INT 0", {}},
        {"Pow(2, 10)", "REAL 1024.0", {}},
        {"Pow(0, -1)",
         "REAL inf",
         {"0 Function folder for pow(0.000000, -1.000000): Numerical result out of range"}},
        {"Pow(x, 2)", "POW |   LOCAL 0 X |   INT 2", {}},
        {"Abs(0x80000000)", "REAL 2147483648.0", {}},
        {"Abs(-5)", "INT 5", {}},
        {"Abs(-2.5)", "REAL 2.5", {}},
        {"Abs(x)", "ABS |   LOCAL 0 X", {}},
        {"RToD(1)", "REAL 57.29577951308232", {}},
        {"DToR(180)", "REAL 3.141592653589793", {}},
        {"DToR(x)", "MUL |   LOCAL 0 X |   REAL 0.017453292519943295", {}},
        {"DToR(\"ab\")",
         "STRING (2)'ab'",
         {"0 Arg for sysfunc 'DTOR' has type 'STRING' instead of NUMBER"}},
        {"TimeSpanTotalSeconds(10000000)", "REAL 1.0", {}},
        {"TimeSpanTotalDays(864000000000.0)", "REAL 1.0", {}},
        {"TimeSpanTotalMinutes(x)", "MUL |   LOCAL 0 X |   REAL 1.6666666666666667e-09", {}},
        {"TimeSpanTotalHours(#h)",
         "SYMBOL #h",
         {"0 Arg for sysfunc 'TimeSpanTotalHours' has type 'SYMBOL' instead of NUMBER"}},
        {"MakeRef(#x)", "REFERENCE X", {}},
        {"MakeRef(5)", "BOOL FALSE", {"0 MakeRef() needs #Symbol"}},
        {"Verify(x > 0)", "> |   LOCAL 0 X |   INT 0", {}},
        {"MutexLock(#m)", "MUTEX m", {}},
        {"RWMutexReadToWrite(#m)", "MUTEX m", {}},
        {"MutexInit(5)", "BOOL FALSE", {"0 Mutex needs #Symbol"}},
    };
    // Folding is passed as off, yet AND and OR over the emitted constants still come out as one
    // BOOL.
    RunCases(*this, cases, false);
}

// What the emitters read of the machine and the program while compiling.
TEST_F(CompileFolders, EmittersReadTheProgramStateAtCompileTime) {
    // Known values replace the program's state for the checks that follow. The old ones are put
    // back below.
    uint32_t nOldType = ProcessorType.exchange(586);
    uint32_t nOldFrame = MainFrameWindow.exchange(0x100042);
    uint32_t nOldLanguage = CurrentLanguage();
    SetCurrentLanguage(Symbols.Add("Deutsch"));
    EXPECT_EQ(TreeOf("ProcessorType()", false), "INT 586");
    EXPECT_EQ(TreeOf("hWnd()", false), "INT " + std::to_string(0x100042));
    EXPECT_EQ(TreeOf("Language()", false), "SYMBOL #Deutsch");
    // An INT node is signed and has 32 bits, so the thread id is converted in the same way before
    // it is compared.
    EXPECT_EQ(TreeOf("GetMainThreadId()", false),
              "INT " + std::to_string(int32_t(platform::MainThreadId())));
    // The count depends on the machine, so it is compared with a live call and not with a number.
    EXPECT_EQ(TreeOf("JoyCount()", false),
              "INT " + std::to_string(platform::JoystickCount()));
    // Only EXPECT checks stand above, which do not leave the function when they fail, so the old
    // state is put back in that case too. The ASSERT comes after it.
    SetCurrentLanguage(nOldLanguage);
    MainFrameWindow = nOldFrame;
    ProcessorType = nOldType;

    uint64_t nBefore = LocalTimeNow();
    // The clock is read before and after the compile, and the emitted time must lie between the
    // two readings.
    std::string strTime = TreeOf("CompileTime()", false);
    uint64_t nAfter = LocalTimeNow();
    // Makes sure that the number starts at the sixth character, where strtod reads it.
    ASSERT_EQ(strTime.substr(0, 5), "REAL ");
    double dTime = std::strtod(strTime.c_str() + 5, nullptr);
    EXPECT_GE(dTime, double(nBefore));
    EXPECT_LE(dTime, double(nAfter));
}

// PCount and ParamGet by entity kind: the internal records in FUNCTIONs and ON methods, the
// ARGUMENT node for a literal index below the parameter count, nothing elsewhere.
TEST_F(CompileFolders, PCountAndParamGetByEntityKind) {
    struct Case {
        const char* pszSource;
        uint32_t nKind;
        const char* pszTree;
    };
    // The entities are compiled with two parameters. Index 1 is below that and gives an ARGUMENT
    // node; 2 is not, and becomes a run-time call, as do -1 and a variable. The REAL index 5.0 is
    // passed on as INT 5.
    const Case cases[] = {
        {"PCount()", kSourceFunction, "SYSCALL PCount(F) 0"},
        {"PCount()", kSourceOn, "SYSCALL PCount(M) 0"},
        {"PCount()", kSourceAction, "INT 0"},
        {"ParamGet(1)", kSourceFunction, "ARGUMENT 1"},
        {"ParamGet(1)", kSourceOn, "ARGUMENT 2"},  // behind SELF
        {"ParamGet(2)", kSourceFunction, "SYSCALL ParamGet(F) 1 |   INT 2"},
        {"ParamGet(-1)", kSourceFunction, "SYSCALL ParamGet(F) 1 |   INT -1"},
        {"ParamGet(5.0)", kSourceFunction, "SYSCALL ParamGet(F) 1 |   INT 5"},
        {"ParamGet(n)", kSourceOn, "SYSCALL ParamGet(M) 1 |   LOCAL 0 n"},
        {"ParamGet(1)", kSourceAction, "NIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszSource) + " in kind " + std::to_string(c.nKind));
        EXPECT_EQ(TreeIn(c.pszSource, c.nKind, 2), c.pszTree);
        // Every ParamGet row must leave the access mark at 1, even the one in an ACTION that
        // compiles to NIL. The PCount rows are not checked for it.
        if (std::strncmp(c.pszSource, "ParamGet", 8) == 0) {
            EXPECT_EQ(ArgAccess(), 1u);
        }
    }
}

// Under DEBUG the check keeps the argument's text without the blanks around it, and the
// ASSERTFUNC of its place.
TEST_F(CompileFolders, VerifyUnderDebugHoldsTheArgumentText) {
    // The 5 counts the characters of "x > 0": the two blanks before it and the tab after it are
    // gone.
    EXPECT_EQ(TreeIn("Verify(  x > 0\t)", kSourceFunction, 0, true),
              "VERIFY (5)'x > 0' ASSERT |   > |     LOCAL 0 X |     INT 0");
    // The outer check holds the whole inner call as its text, 9 characters, and the inner one
    // holds just its own argument.
    EXPECT_EQ(TreeIn("Verify(Verify(b))", kSourceFunction, 0, true),
              "VERIFY (9)'Verify(b)' ASSERT |   VERIFY (1)'b' ASSERT |     LOCAL 0 b");
    // The kept text ends with the argument, so a comment behind the call does not get into it.
    EXPECT_EQ(TreeIn("Verify(b) // note", kSourceFunction, 0, true),
              "VERIFY (1)'b' ASSERT |   LOCAL 0 b");
    EXPECT_EQ(TreeIn("IsDebugMode()", kSourceFunction, 0, true), "BOOL TRUE");
}

// A declared name is a GLOBAL or EXTERN for the rest of the text and for every later
// compilation.
TEST_F(CompileFolders, DeclareGlobalAndExternEnterTheNames) {
    // Both lines are one source: the name on line two compiles to a GLOBAL only if line one has
    // entered it by then.
    std::string strTree = TreeOf("DeclareGlobal(#EmitGlob)\nEmitGlob", false);
    // The slot depends on what has been declared before, so it is looked up. A negative number
    // would mean that the name is unknown.
    int32_t nSlot = FindGlobal(Symbols.Find("EmitGlob"));
    ASSERT_GE(nSlot, 0);
    EXPECT_EQ(strTree, "GLOBAL " + std::to_string(nSlot) + " EmitGlob");
    strTree = TreeOf("DeclareExtern(#EmitExt)\nEmitExt", false);
    nSlot = FindExtern(Symbols.Find("EmitExt"));
    ASSERT_GE(nSlot, 0);
    EXPECT_EQ(strTree, "EXTERN " + std::to_string(nSlot) + " EmitExt");
    // Taken before the name is declared again, to show that the repeat answers TRUE without adding
    // a slot.
    uint32_t nCount = GlobalNameCount();
    EXPECT_EQ(TreeOf("DeclareGlobal(#EmitGlob)", false), "BOOL TRUE");
    EXPECT_EQ(GlobalNameCount(), nCount) << "a name is declared once";
    // TRUE as any TRUE when folded with other BOOLs.
    EXPECT_EQ(TreeOf("DeclareGlobal(#EmitGlob2) AND TRUE", false), "BOOL TRUE");
    EXPECT_EQ(TreeOf("DeclareGlobal(#EmitGlob3) = TRUE", false), "BOOL TRUE");
    // A string is refused, and so is the bare variable below: the node is BOOL FALSE and a level 0
    // message follows. Each message check must come right after its compile, as the next one
    // clears the list.
    EXPECT_EQ(TreeOf("DeclareGlobal(\"x\")", false), "BOOL FALSE");
    EXPECT_EQ(Messages(), std::vector<std::string>{"0 DeclareGlobal() needs #Symbol"});
    EXPECT_EQ(TreeOf("DeclareExtern(x)", false), "BOOL FALSE");
    EXPECT_EQ(Messages(), std::vector<std::string>{"0 DeclareExtern() needs #Symbol"});
}

// Routine() names the routine being compiled through a handle that goes with its code.
TEST_F(CompileFolders, RoutineGivesTheOwnHandleOfTheRoutine) {
    // With no routine set, the node still has its class, but handle 0.
    EXPECT_EQ(TreeOf("Routine()", false), "POINTER 0 ROUTINE_HANDLE");
    auto pRoutine = std::make_shared<Routine>();
    m_pRoutine = pRoutine.get();
    std::string strTree = TreeOf("Routine()", false);
    // Compiling Routine() gave the routine its handle and stored it in the object, which is where
    // the next compile finds it again.
    uint32_t nHandle = pRoutine->m_nOwnHandle;
    ASSERT_NE(nHandle, 0u);
    EXPECT_EQ(strTree, "POINTER " + std::to_string(nHandle) + " ROUTINE_HANDLE");
    EXPECT_EQ(TreeOf("Routine()", false), strTree) << "one handle per routine";
    // The handle leads back to the very same object when it is asked for under the routine class.
    EXPECT_EQ(platform::HandleTable().Get<Routine>(nHandle, kAtomRoutineHandle).get(),
              pRoutine.get());
    // The fixture must not keep a pointer to a routine that is about to go.
    m_pRoutine = nullptr;
    // Free ends the handle's use while the object still exists: looking it up gives null. Once the
    // last owner lets go, the table has no class for the number either.
    pRoutine->Free();
    EXPECT_EQ(platform::HandleTable().Get<Routine>(nHandle, kAtomRoutineHandle), nullptr);
    pRoutine.reset();
    EXPECT_EQ(platform::HandleTable().ClassOf(nHandle), 0u);
}

// Each row without a handler is a record that carries its emitter and a help text.
TEST_F(CompileFolders, RowsWithoutHandlerCarryEmitters) {
    // A null handler means that there is nothing to call at run time, so the compile has to
    // replace the call. That is why each of these rows must have a folder.
    for (const char* pszName :
         {"pi", "Infinity", "JoyCount", "GetMainThreadId", "ProcessorType", "IsBoundsChecker",
          "IsWinNT", "IsSound", "IsQF", "IsQ7", "IsAppServer", "IsVisitOnly", "IsVL", "IsBeta",
          "Version", "Credits", "RegistryPath", "CompileTime", "CodeTime", "CodePos", "Routine",
          "Language", "hWnd", "IsDebugMode", "PCount", "ParamGet", "Pow", "Abs", "RToD", "DToR",
          "TimeSpanTotalMilliseconds", "TimeSpanTotalSeconds", "TimeSpanTotalMinutes",
          "TimeSpanTotalHours", "TimeSpanTotalDays", "MakeRef", "DeclareGlobal", "DeclareExtern",
          "Verify", "MutexInit", "RWMutexReadToWrite"}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_pHandler, nullptr);
        EXPECT_NE(pRecord->m_pFolder, nullptr);
        EXPECT_GT(std::strlen(pRecord->m_pszHelp), 0u);
    }
    // The internal records are the reverse: PCount and ParamGet compile to calls of them, so they
    // need a real handler. The mask compare asks for all bits of SYSFUNC_PRIMITIVE.
    for (const char* pszName : {"PCount(F)", "PCount(M)", "ParamGet(F)", "ParamGet(M)"}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_pHandler, nullptr);
        EXPECT_EQ(pRecord->m_nResult & SYSFUNC_PRIMITIVE, SYSFUNC_PRIMITIVE);
    }
}

// Compiles each source and then compares the messages, in that order because Messages() tells only
// of the latest compile. A failed row is named by its source, and the rows after it still run.
void RunCases(CompileFolders& fixture, std::span<const CFoldCase> cases, bool bFold) {
    for (const CFoldCase& c : cases) {
        SCOPED_TRACE(c.pszSource);
        EXPECT_EQ(fixture.TreeOf(c.pszSource, bFold), c.pszTree);
        EXPECT_EQ(fixture.Messages(), c.messages);
    }
}

}  // namespace

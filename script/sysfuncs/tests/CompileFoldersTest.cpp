// The compile-time folders through the compiler: source text to the node that stands for the
// call, with the messages on the way.
#include "script/sysfuncs/CompileFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/AppException.h"
#include "base/AppHooks.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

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

class CompileFolders : public sysfunctest::CRegisteredSysfuncTest {
public:
    std::string TreeOf(const std::string& strText, bool bFold) { return Tree(strText, bFold); }
    std::vector<std::string> Messages() const { return m_messages; }

protected:
    void SetUp() override {
        CRegisteredSysfuncTest::SetUp();
        // Messages below the fatal level are shown in a box, which is answered.
        m_nOldView = MainViewWindow.exchange(1);
        m_nOldShow = ShowInternal.exchange(1);
        m_fnOldBox =
            SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return 1; });
        m_pending = PendingRows();
        for (SysfuncRecord& record : m_pending) {
            record.m_nMinArgs = 1;
            SysfuncRegister(record);
        }
    }
    // The tree of the last line's expression in a FUNCTION body, one node a line with its depth
    // as leading blanks, joined by " | ".
    std::string Tree(const std::string& strText, bool bFold = true, bool bDebug = false) {
        CompilerOptionBlock options = kUserOptionDefaults;
        options[kOptStrict] = 0;
        options[kOptQuiet] = 0;
        options[kOptRefresh] = -1;
        options[kOptWarning] = 5;
        options[kOptFoldFunc] = bFold;
        options[kOptDebug] = bDebug;
        CCompiler c(options);
        m_messages.clear();
        c.SetMessageSink([this](int nLevel, const std::string& strMsg) { Record(nLevel, strMsg); });
        m_strSource = strText;
        c.SetSource(m_strSource.c_str());
        std::string strTree;
        bool bDone = c.Run([&] {
            c.PrepareEntry(kSourceFunction);
            c.NextToken();
            CTreeNode* p = ParseExpression(c);
            while (c.m_nToken == '\n' || c.m_nToken == ';') {
                c.NextToken();
                p = ParseExpression(c);
            }
            strTree = AstTreeText(c, p);
        });
        if (!bDone) return "<ended>";
        std::string strOut;
        for (char ch : strTree) strOut += ch == '\n' ? std::string(" | ") : std::string(1, ch);
        return strOut.substr(0, strOut.size() - 3);
    }
    void TearDown() override {
        SetMessageBoxHook(m_fnOldBox);
        MainViewWindow = m_nOldView;
        ShowInternal = m_nOldShow;
        CRegisteredSysfuncTest::TearDown();
    }
    void Record(int nLevel, const std::string& strMsg) {
        size_t n = strMsg.find("): ");
        m_messages.push_back(std::to_string(nLevel) + " " +
                             (n == std::string::npos ? strMsg : strMsg.substr(n + 3)));
    }

    std::string m_strSource;
    MessageBoxHook m_fnOldBox;
    uintptr_t m_nOldView = 0;
    uint32_t m_nOldShow = 0;
    std::vector<SysfuncRecord> m_pending;
    std::vector<std::string> m_messages;
};

struct CFoldCase {
    const char* pszSource;
    const char* pszTree;
    std::vector<std::string> messages;  // level, blank, text
};

void RunCases(CompileFolders& fixture, std::span<const CFoldCase> cases, bool bFold = true);

TEST_F(CompileFolders, NumberFunctionsFoldOnLiterals) {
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
    RunCases(*this, cases);
}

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

TEST_F(CompileFolders, StringFunctionsFoldOnLiterals) {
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

TEST_F(CompileFolders, ArraysPointersConversionsAndTheCodeBeingCompiled) {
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
    std::string strTree = TreeOf("CreateFixedSymbol(\"MY_FOLDED\", 12)", true);
    nAtom = FixedSymbols.Find("MY_FOLDED");
    ASSERT_NE(nAtom, 0u);
    EXPECT_EQ(strTree, "INT " + std::to_string(nAtom));
    EXPECT_EQ(TreeOf("##MY_FOLDED + 1", true), "INT 13");
    EXPECT_EQ(TreeOf("CreateFixedSymbol(\"MY_FOLDED\", 5)", true),
              "SYSCALL CreateFixedSymbol 2 |   STRING (9)'MY_FOLDED' |   INT 5")
        << "an existing constant declines to the run-time call";
    EXPECT_EQ(TreeOf("IsFixedSymbol(\"MY_FOLDED\")", true), "BOOL TRUE");
    EXPECT_EQ(TreeOf("DeleteFixedSymbol(\"MY_FOLDED\")", true), "BOOL TRUE");
    EXPECT_FALSE(IsFixedSymbol("MY_FOLDED"));
    EXPECT_EQ(TreeOf("IsFixedSymbol(\"MY_FOLDED\")", true),
              "SYSCALL IsFixedSymbol 1 |   STRING (9)'MY_FOLDED'");
    EXPECT_EQ(TreeOf("DeleteFixedSymbol(\"MY_FOLDED\")", true),
              "SYSCALL DeleteFixedSymbol 1 |   STRING (9)'MY_FOLDED'");
}

// The folder formats exactly as the run-time handler does.
TEST_F(CompileFolders, StrFolderAndHandlerGiveTheSameTexts) {
    std::mt19937 random(46);
    std::uniform_real_distribution<double> magnitude(-6.0, 7.0);
    std::uniform_int_distribution<int> width(1, 27), decimals(0, 8), kind(0, 3);
    const SysfuncRecord* pStr = SysfuncLookupName("Str");
    ASSERT_NE(pStr, nullptr);
    for (int i = 0; i < 200; ++i) {
        CPoly args[3];
        char text[64];
        if (kind(random) == 0) {
            int32_t n = int32_t(std::pow(10.0, magnitude(random))) * (i % 2 ? -1 : 1);
            args[0] = CPoly::Int(n);
            std::snprintf(text, sizeof text, "%d", n);
        } else {
            double v = std::pow(10.0, magnitude(random)) * (i % 2 ? -1 : 1);
            // Ties of the decimal rounding now and then.
            if (i % 7 == 0) v = std::round(v * 8) / 8;
            std::snprintf(text, sizeof text, "%.17g", v);
            if (!std::strpbrk(text, ".e")) std::strcat(text, ".0");
            args[0] = CPoly::Real(std::strtod(text, nullptr));
        }
        const int nWidth = width(random), nDec = decimals(random);
        args[1] = CPoly::Int(nWidth);
        args[2] = CPoly::Int(nDec);
        const SysfuncRecord* pForm = pStr;
        while (pForm && pForm->m_nMaxArgs != 3) pForm = pForm->m_pNext;
        ASSERT_NE(pForm, nullptr);
        CPoly result;
        SimCallSysfunc(*pForm, result, 3, args);
        std::string strExpected(result.Chars(), result.Length());
        std::string strSource = "Str(" + std::string(text) + ", " + std::to_string(nWidth) + ", " +
                                std::to_string(nDec) + ")";
        SCOPED_TRACE(strSource);
        EXPECT_EQ(TreeOf(strSource, true),
                  "STRING (" + std::to_string(strExpected.size()) + ")'" + strExpected + "'");
    }
}

void RunCases(CompileFolders& fixture, std::span<const CFoldCase> cases, bool bFold) {
    for (const CFoldCase& c : cases) {
        SCOPED_TRACE(c.pszSource);
        EXPECT_EQ(fixture.TreeOf(c.pszSource, bFold), c.pszTree);
        EXPECT_EQ(fixture.Messages(), c.messages);
    }
}

}  // namespace

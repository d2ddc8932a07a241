// The functions without a handler as compiled scripts run them: the nodes their emitters give
// become working code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

// Collects what the compiler says while a test loads its source, each message prefixed with its
// level, so that a test can insist on a silent compilation.
class EmitterScripts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The hook captures this, so the previous one is kept and put back in TearDown. Otherwise
        // the compiler would call into a fixture that no longer exists.
        m_fnOldMessages = SetCompilerMessageHook(
            [this](int nLevel, const std::string& strText) {
                m_messages.push_back(std::to_string(nLevel) + " " + strText);
            });
    }
    void TearDown() override {
        SetCompilerMessageHook(m_fnOldMessages);
        CScriptSystemTest::TearDown();
    }
    CompilerMessageHook m_fnOldMessages;
    std::vector<std::string> m_messages;
};

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }

// Each expression of x is compiled into a FUNCTION of its own that compares it with the
// expected value, and into one that gives its type.
TEST_F(EmitterScripts, EmittedNodesRunAsCode) {
    struct Case {
        const char* pszExpression;
        CPoly arg;
        const char* pszExpected;
        uint32_t nType;
    };
    // x - 1 is -2147483648, whose magnitude does not fit a 32-bit integer, so Abs gives a real
    // there and for 0x80000000. Time spans count 100 ns: 20000 are 2 ms, and 6e9 allows ten
    // minutes between the two times. Pow gives a real even for integers.
    const Case cases[] = {
        {"Abs(x)", I(-2), "2", kPolyInt},
        {"Abs(x)", R(-0.5), "0.5", kPolyReal},
        {"Abs(x - 1)", I(-2147483647), "2147483648.0", kPolyReal},
        {"RToD(x)", I(1), "57.29577951308232", kPolyReal},
        {"DToR(x)", I(180), "3.141592653589793", kPolyReal},
        {"Pow(x, 2)", I(3), "9", kPolyReal},
        {"TimeSpanTotalMilliseconds(x)", I(20000), "2", kPolyReal},
        {"Abs(0x80000000) + x", I(0), "2147483648.0", kPolyReal},
        {"IsWinNT() AND x", CPoly::Bool(true), "TRUE", kPolyBool},
        {"Abs(CodeTime() - CompileTime()) < x", R(6e9), "TRUE", kPolyBool},
        {"IsPointer(Routine()) AND x", CPoly::Bool(true), "TRUE", kPolyBool},
        {"Verify(x > 0)", I(3), "TRUE", kPolyBool},
    };
    std::string strSource;
    // V0, V1 and so on compare inside the script, so pszExpected is source text and not printed
    // output. T0, T1 and so on return the type number, because = alone does not tell 9 from 9.0.
    for (size_t i = 0; i < std::size(cases); ++i) {
        strSource += "FUNCTION V" + std::to_string(i) + "(x)\nRETURN " + cases[i].pszExpression +
                     " = " + cases[i].pszExpected + "\n";
        strSource += "FUNCTION T" + std::to_string(i) + "(x)\nRETURN AnyType(" +
                     cases[i].pszExpression + ")\n";
    }
    // Decl must stand before Later in the source, since the global it declares has to be known
    // when Later is compiled.
    strSource +=
        "FUNCTION Count\nRETURN PCount()\n"
        "FUNCTION Second(a, b)\nRETURN ParamGet(1)\n"
        "FUNCTION Nth(n, a, b)\nRETURN ParamGet(n)\n"
        "FUNCTION Decl\nDeclareGlobal(#EMITGLOB)\nEMITGLOB := 7\nRETURN EMITGLOB\n"
        "FUNCTION Later\nRETURN EMITGLOB\n"
        "FUNCTION Ref\nLOCAL v\nv := 1\nAssignRef(MakeRef(#v), 5)\nRETURN v\n"
        "FUNCTION Checked(x)\nPRAGMA DEBUG TRUE\nVerify(x > 0)\nRETURN Verify(x < 9)\n";
    Load(strSource);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszExpression);
        EXPECT_EQ(Call(("V" + std::to_string(i)).c_str(), {cases[i].arg}), "TRUE");
        EXPECT_EQ(Call(("T" + std::to_string(i)).c_str(), {cases[i].arg}),
                  std::to_string(cases[i].nType));
    }
    // PCount counts the arguments passed, so Count gives 2 although it declares no parameters.
    // ParamGet counts from 0: for Nth(2, 20, 30) index 2 is 30, and an index past the end gives
    // NIL without a report.
    EXPECT_EQ(Call("Count", {I(1), I(2)}), "2");
    EXPECT_EQ(Call("Second", {I(1), I(2)}), "2");
    EXPECT_EQ(Call("Nth", {I(2), I(20), I(30)}), "30");
    EXPECT_EQ(Call("Nth", {I(7)}), "NIL");
    EXPECT_EQ(Call("Decl"), "7");
    EXPECT_EQ(Call("Later"), "7") << "declared for the later compilation";
    // v starts at 1 and is changed only through the reference, so 5 shows that MakeRef refers to
    // the local itself and not to a copy.
    EXPECT_EQ(Call("Ref"), "5");
    EXPECT_EQ(Call("Checked", {I(3)}), "TRUE");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    // Each compiler message becomes a failure of its own, so all of them are printed and not just
    // the first.
    for (const std::string& strMessage : m_messages) ADD_FAILURE() << strMessage;
}

}  // namespace

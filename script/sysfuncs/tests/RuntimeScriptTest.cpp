// The runtime's small functions as compiled scripts reach them: the overload chains chosen by
// the compiler, results in script text, instances made by scripts, the per-thread generator on
// two threads, the path guards' exception and the disabled functions' report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/HandleTable.h"
#include "platform/files/Path.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimExec.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace fs = std::filesystem;

namespace {

using RuntimeScripts = sysfunctest::CScriptSystemTest;

CPoly RuntimeScriptI(int32_t n) { return CPoly::Int(n); }
CPoly RuntimeScriptR(double d) { return CPoly::Real(d); }

// Each expression is compiled twice: compared with its expected value, and for its type.
TEST_F(RuntimeScripts, NumbersAndConversions) {
    struct Case {
        const char* pszExpression;
        const char* pszExpected;
        uint32_t nType;
    };
    // 13! is 6227020800, beyond a 32-bit INT, so it turns REAL; 171! is beyond a double and gives
    // the largest finite one, as does a negative argument. Round(2.5) is 3 but Round(2.5, 0) is 2:
    // the two overloads treat a tie differently. LerpDegree goes the short way from 350 to 10, 20
    // degrees, and half of that gives 360, not wrapped to 0. 6 is binary 110: its lowest bit is
    // clear, the next one set.
    const Case cases[] = {
        {"Fact(12)", "479001600", kPolyInt},
        {"Fact(13)", "6227020800.0", kPolyReal},
        {"Fact(171)", "1.7976931348623157e308", kPolyReal},
        {"Fact(-1)", "1.7976931348623157e308", kPolyReal},
        {"Round(2.5)", "3", kPolyInt},
        {"Round(3e9)", "3000000000.0", kPolyReal},
        {"Round(2.5, 0)", "2", kPolyInt},
        {"Round(1234.5678, 2)", "1234.57", kPolyReal},
        {"Round(1234, -2)", "1200", kPolyInt},
        {"Round(0.123456789012, 11)", "0.12345678901", kPolyReal},
        // Divided by a scale that is not exact: within a step of the double.
        {"Round(Round(5e12, -11) / 1000)", "5000000000.0", kPolyReal},
        {"RInt(2.5)", "2", kPolyInt},
        {"LerpDegree(350, 10, 0.5)", "360.0", kPolyReal},
        {"AsInt(TRUE)", "1", kPolyInt},
        {"AsInt(#FOO)", "AsInt(StringAsSymbol(\"FOO\"))", kPolyInt},
        {"AsBool(0.4)", "FALSE", kPolyBool},
        {"AsBool(6, 1)", "FALSE", kPolyBool},
        {"AsBool(6, 2)", "TRUE", kPolyBool},
        {"##RAND_MAX", "32767", kPolyInt},
    };
    std::string strSource;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The comparison runs inside the script, so the expected value is written as script source
        // and no number is formatted as text. It yields just TRUE or FALSE, hence a second
        // function for the type.
        strSource += "FUNCTION V" + std::to_string(i) + "\nRETURN " + cases[i].pszExpression +
                     " = " + cases[i].pszExpected + "\n";
        strSource += "FUNCTION T" + std::to_string(i) + "\nRETURN AnyType(" +
                     cases[i].pszExpression + ")\n";
    }
    Load(strSource);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pszExpression);
        EXPECT_EQ(Call(("V" + std::to_string(i)).c_str()), "TRUE");
        EXPECT_EQ(Call(("T" + std::to_string(i)).c_str()), std::to_string(cases[i].nType));
    }
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(RuntimeScripts, ArgumentErrorsEndTheCall) {
    Load(
        "FUNCTION L(t)\nRETURN Lerp(0, 1, t)\n"
        "FUNCTION Quarter\nRETURN 0.25\n"
        "FUNCTION B(x, n)\nRETURN AsBool(x, n)\n");
    // Compared with a script function that returns 0.25, so the test does not depend on how a REAL
    // is written as text.
    EXPECT_EQ(Call("L", {RuntimeScriptR(0.25)}), Call("Quarter"));
    EXPECT_EQ(Call("L", {RuntimeScriptI(1)}), "<none>");
    EXPECT_EQ(Call("B", {RuntimeScriptI(6), RuntimeScriptR(2.0)}), "<none>");
    ASSERT_EQ(m_reports.size(), 2u);
    EXPECT_NE(m_reports[0].find("Arg 3 for sysfunc 'Lerp'"), std::string::npos) << m_reports[0];
    EXPECT_NE(m_reports[1].find("Arg 2 for sysfunc 'AsBool'"), std::string::npos) << m_reports[1];
}

// Only the members a class has are looked at.
TEST_F(RuntimeScripts, EmptyValuesAndInstances) {
    Load(
        "CLASS One\nEXPORTED\nm\n"
        "CLASS Child\nPARENT One\nk\n"
        "FUNCTION EmptyOne(x)\nLOCAL o := One{}\no.m := x\nRETURN Empty(o)\n"
        "FUNCTION EmptyText\nRETURN Empty(\"  \t\")\n"
        "FUNCTION EmptyReal(x)\nRETURN Empty(x)\n"
        "FUNCTION EmptyVector\nRETURN Empty(Vector{0.0005, 0, 0})\n"
        "FUNCTION EmptyOfEmpty\nRETURN Empty(AnyEmpty(One{}))\n"
        "FUNCTION Names\nLOCAL c := Child{}\n"
        "RETURN SymbolAsString(InstanceClass(c)) + \"/\" + SymbolAsString(ParentClass(c))\n"
        "FUNCTION NewArrays\nLOCAL a := AnyEmpty({1}), b := AnyEmpty(a)\nAAdd(a, 1)\n"
        "RETURN ALen(b)\n");
    struct Case {
        const char* pszFunction;
        std::vector<CPoly> args;
        const char* pszResult;
    };
    // An instance is empty only while its member is NIL; an INT 0 in it counts as content. -0.0 is
    // not empty although it equals 0.0, yet a vector with a component of 0.0005 is. "NewArrays"
    // adds to a after b was made from it: the length 0 shows that b is an array of its own.
    const Case cases[] = {
        {"EmptyOne", {CPoly::Nil()}, "TRUE"},
        {"EmptyOne", {RuntimeScriptI(0)}, "FALSE"},
        {"EmptyText", {}, "TRUE"},
        {"EmptyReal", {RuntimeScriptR(-0.0)}, "FALSE"},
        {"EmptyReal", {RuntimeScriptR(0.0)}, "TRUE"},
        {"EmptyVector", {}, "TRUE"},
        {"EmptyOfEmpty", {}, "TRUE"},
        {"Names", {}, "Child/One"},
        {"NewArrays", {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFunction);
        EXPECT_EQ(Call(c.pszFunction, c.args), c.pszResult);
    }
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// Each thread has its own seed: seeded alike at the same time, both draw the same sequence.
TEST_F(RuntimeScripts, SrandAndRandPerThread) {
    // Each draw is multiplied by its position, so the sum depends on the order of the numbers too.
    // It stays an INT: at most 32767 * 20100 = 658616700. Sleep(0) gives the other thread a chance
    // to run between two draws.
    Load(
        "FUNCTION Seq\nLOCAL s := 0, i\nsrand(1)\n"
        "FOR i := 1 TO 200\ns := s + rand() * i\nSleep(0)\nNEXT\nRETURN s\n"
        "FUNCTION Previous\nsrand(5)\nRETURN srand()\n"
        "FUNCTION First\nsrand(1)\nRETURN rand()\n");
    // 41 is the first number of the Microsoft C runtime's generator for seed 1.
    EXPECT_EQ(Call("First"), "41");
    // Called without an argument, srand gives back the seed set before.
    EXPECT_EQ(Call("Previous"), "5");
    std::string strAlone = Call("Seq");
    std::string results[2];
    std::vector<std::thread> threads;
    // Each thread writes to its own element of a fixed array, so the references stay valid and no
    // lock is needed.
    for (std::string& strResult : results) {
        threads.emplace_back([&strResult] {
            // A script runs on the runtime thread it is handed, so every native thread makes one
            // and ends it itself. The result is turned into text before that end.
            RuntimeThread& thread = NewRuntimeThread();
            CPoly result;
            SimCallFunction(Symbols.Add("Seq"), result, 0, nullptr, thread);
            strResult = result.AsText();
            SimThreadEnd(thread);
        });
    }
    // Joined before the results are read, as the threads are still writing them until then.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results[0], strAlone);
    EXPECT_EQ(results[1], strAlone);
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(RuntimeScripts, ToneBelowTheLowestFrequencySleeps) {
    Load("FUNCTION Low\nRETURN Tone(30, 50)\n");
    // The steady clock does not jump when the system time is set. 45 of the 50 milliseconds asked
    // for are enough, which leaves room for timer rounding.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("Low"), "TRUE");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST_F(RuntimeScripts, DirectoriesAndTheirGuard) {
    // PathName() in the scripts and the guard behind DirMake both work from this folder.
    platform::SetBaseFolder(m_folder.Path());
    // "Caught" returns what the CATCH received, and 0 if nothing was thrown, so a guard that only
    // reported would be noticed.
    Load(
        "FUNCTION Make(s)\nRETURN DirMake(PathName() + s)\n"
        "FUNCTION MakeAt(s)\nRETURN DirMake(s)\n"
        "FUNCTION Caught(s)\nLOCAL x\nTRY\nDirMake(s)\nCATCH x\nRETURN x\nEND\nRETURN 0\n");
    EXPECT_EQ(Call("Make", {CPoly::String("Made", 4)}), "TRUE");
    EXPECT_TRUE(fs::is_directory(m_folder.Path() / "Made"));
    // One path is absolute and the other climbs out with backslashes, which have to count as
    // separators here too.
    for (const char* pszPath : {"/etc/x", "TROLM\\..\\..\\x"}) {
        SCOPED_TRACE(pszPath);
        // Cleared in each round, because the calls of the round before have left reports and the
        // first one is examined below.
        m_reports.clear();
        CPoly path = CPoly::String(pszPath, uint32_t(std::strlen(pszPath)));
        EXPECT_EQ(Call("MakeAt", {path}), "<none>");
        ASSERT_FALSE(m_reports.empty());
        EXPECT_NE(m_reports[0].find(std::string("Attempt to access path '") + pszPath + "'"),
                  std::string::npos)
            << m_reports[0];
        // The script exception, caught as a program exception is.
        EXPECT_EQ(Call("Caught", {path}), "100000");
    }
    // Set back by hand, since the folder was set for the whole process and not in a member of the
    // fixture.
    platform::SetBaseFolder({});
}

TEST_F(RuntimeScripts, ExecIsDisabled) {
    Load("FUNCTION Run\nRETURN Exec(\"x\")\n");
    std::string strResult = Call("Run");
    // Either answer is accepted; what counts is the report, which must name the function together
    // with its argument.
    EXPECT_TRUE(strResult == "FALSE" || strResult == "<none>") << strResult;
    ASSERT_FALSE(m_reports.empty());
    EXPECT_NE(m_reports[0].find("Attempt to call Sysfunc 'Exec(x)'"), std::string::npos)
        << m_reports[0];
}

}  // namespace

namespace {

using ArrayScripts = sysfunctest::CScriptSystemTest;

// The compiler's forms of the array sorts, AScan, the variadic PRandom and AEvalA, whose
// compiled call runs the routine of the handle for every element.
TEST_F(ArrayScripts, SortsScanRandomAndEvalAsCompiled) {
    Load("FUNCTION Sorted\nRETURN Join(ASortStr({\"b\", \"B\", \"a\"}), \"\")\n"
         "FUNCTION Unique\nLOCAL a\na := {3, 1, 3, 2, 1}\nASortIntUnique(a)\n"
         "RETURN ALen(a) * 1000 + a[0] * 100 + a[1] * 10 + a[2]\n"
         "FUNCTION Scan\nRETURN AScan({1, 2.0, \"s\"}, 2) * 10 + AScan({}, 2)\n"
         "FUNCTION Pick\nRETURN PRandom(7) * 10 + ARandomIndex({})\n"
         "FUNCTION None\nRETURN PRandom()\n"
         "FUNCTION Twice(x)\nRETURN x * 2\n"
         "FUNCTION Each(a, h)\nAEvalA(a, h)\nRETURN a[0] * 100 + a[1] * 10 + a[2]\n");
    // Byte order puts capitals first: "B" is 66, "a" 97 and "b" 98. An order that ignores case
    // would begin with "a".
    EXPECT_EQ(Call("Sorted"), "Bab");
    // {3, 1, 3, 2, 1} becomes {1, 2, 3}: 3 * 1000 + 1 * 100 + 2 * 10 + 3 = 3123.
    EXPECT_EQ(Call("Unique"), "3123");
    // The INT 2 matches the REAL 2.0 at index 1, and a scan of the empty array gives -1: 1 * 10 -
    // 1 = 9.
    EXPECT_EQ(Call("Scan"), "9");
    // With a single argument the pick can only be 7, and an empty array has no index and gives -1:
    // 70 - 1 = 69.
    EXPECT_EQ(Call("Pick"), "69");
    EXPECT_EQ(Call("None"), CPoly{}.AsText());
    Routine* pTwice = Get("Twice");
    ASSERT_NE(pTwice, nullptr);
    // The handle stands for the code of "Twice" and is passed to the script like any other value.
    // The test owns it and frees it after the last call that uses it.
    CPoly handle = NewCodeHandle(pTwice->Code(), nullptr);
    std::vector<CPoly> values = {CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)};
    CPolyRoot array(CPoly::Array(DynAllocArray(CurrentRuntimeThread(), 3)));
    for (uint32_t i = 0; i < 3; ++i) array->Head()->m_pElements[i] = values[i];
    // The count is set by hand once the elements are in place; the script sees only as many
    // elements as it says.
    array->Head()->m_nCount = 3;
    // Each element is replaced by the routine's result: {1, 2, 3} becomes {2, 4, 6}, and 200 + 40
    // + 6 = 246.
    EXPECT_EQ(Call("Each", {*array, handle}), "246");
    platform::HandleTable().Free(handle.PtrValue());
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace

// Colour, vector and priority functions as compiled scripts reach them: run-time literals,
// shared vector blocks, the vecRes forms chosen by the compiler, named priority constants and
// the start of script threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/threads/Thread.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using MathVectorScripts = sysfunctest::CScriptSystemTest;

TEST_F(MathVectorScripts, ColoursAndVectorComponentsAtRunTime) {
    // The colour literals are built from parameters, so their values are known only when the
    // function runs. The Shared functions assign w := v before they change v, to show whether both
    // names see the change.
    Load(
        "FUNCTION Red(r, g, b)\nRETURN GetRValue(Color{r, g, b})\n"
        "FUNCTION Green(r, g, b)\nRETURN GetGValue(Color{r, g, b})\n"
        "FUNCTION PutRed(n)\nRETURN GetRValue(PutRValue(Color{1, 2, 3}, n))\n"
        "FUNCTION PutGreen(n)\nRETURN GetGValue(PutGValue(Color{1, 2, 3}, n))\n"
        "FUNCTION PutRedKeeps(n, red)\nRETURN PutRValue(Color{n}, red) = Color{n}\n"
        "FUNCTION PutX\nLOCAL v := Vector{0, 0, 0}\nVPutX(v, 1.1)\nRETURN VGetX(v)\n"
        "FUNCTION AddXResult\nLOCAL v := Vector{1, 2, 3}\nRETURN VAddX(v, 1)\n"
        "FUNCTION AddXShared\nLOCAL v := Vector{1, 2, 3}, w := v\nVAddX(v, 1)\nRETURN w\n"
        "FUNCTION PutSelf\nLOCAL v := Vector{1, 2, 3}\nVPut(v, v)\nRETURN v\n"
        "FUNCTION ClearShared\nLOCAL v := Vector{1, 2, 3}, w := v\nVClear(v)\nRETURN w\n"
        "FUNCTION AddInto\nLOCAL a := Vector{1, 2, 3}\nVAdd(a, Vector{1, 1, 1}, a)\nRETURN a\n"
        "FUNCTION AddReturnsRes\nLOCAL a := Vector{1, 2, 3}, w := a\n"
        "LOCAL r := VAdd(a, Vector{1, 1, 1}, a)\nVClear(r)\nRETURN w\n"
        "FUNCTION AddNew\nLOCAL a := Vector{1, 2, 3}\nLOCAL r := VAdd(a, a)\nVClear(r)\nRETURN a\n"
        "FUNCTION NormZero\nRETURN VNorm(Vector{0, 0, 0})\n");
    struct Case {
        const char* pszFunction;
        std::vector<CPoly> args;
        const char* pszResult;
    };
    // Colour parts keep the low byte, so 300 gives 300 - 256 = 44 and -1 gives 255; halves go to
    // the even neighbour, 1.5 and 2.5 both to 2, 3.5 to 4. Red is the lowest byte: putting 0x12
    // into 0x7F563412 changes nothing. Components are 32-bit floats, hence the digits after 1.1.
    // Assigning a vector shares its block, so w follows v. VAdd with a third argument writes there
    // and returns that same block; without one it makes a new block, so clearing r leaves a alone
    // in AddNew.
    const Case cases[] = {
        {"Red", {CPoly::Int(300), CPoly::Int(0), CPoly::Int(0)}, "44"},
        {"Red", {CPoly::Real(1.5), CPoly::Real(2.5), CPoly::Int(0)}, "2"},
        {"Green", {CPoly::Real(1.5), CPoly::Real(2.5), CPoly::Int(0)}, "2"},
        {"PutRed", {CPoly::Int(256)}, "0"},
        {"PutRed", {CPoly::Real(3.5)}, "4"},
        {"PutGreen", {CPoly::Int(-1)}, "255"},
        // Only the red byte changes: the fourth byte of Color{n} stays.
        {"PutRedKeeps", {CPoly::Int(0x7F563412), CPoly::Int(0x12)}, "TRUE"},
        {"PutRedKeeps", {CPoly::Int(0x7F563412), CPoly::Int(0x13)}, "FALSE"},
        {"PutX", {}, "1.10000002384185791"},
        {"AddXResult", {}, "1"},
        {"AddXShared", {}, "VECTOR{2.000, 2.000, 3.000}"},
        {"PutSelf", {}, "VECTOR{1.000, 2.000, 3.000}"},
        {"ClearShared", {}, "VECTOR{0.000, 0.000, 0.000}"},
        {"AddInto", {}, "VECTOR{2.000, 3.000, 4.000}"},
        {"AddReturnsRes", {}, "VECTOR{0.000, 0.000, 0.000}"},
        {"AddNew", {}, "VECTOR{1.000, 2.000, 3.000}"},
        {"NormZero", {}, "VECTOR{0.000, 0.000, 0.000}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFunction);
        EXPECT_EQ(Call(c.pszFunction, c.args), c.pszResult);
    }
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// A refused argument ends the call with its report; LdExp beyond the range ends it with the
// floating-point exception.
TEST_F(MathVectorScripts, ArgumentErrorsAndTheLdExpFaultEndTheCall) {
    // Hyp is called both directly and through HypText. In the second case the report names Hyp,
    // where Hypot itself is called, and not the function that supplied the text.
    Load(
        "FUNCTION Hyp(x)\nRETURN Hypot(x, 1)\n"
        "FUNCTION HypText\nRETURN Hyp(\"a\")\n"
        "FUNCTION Divisor(x, y)\nRETURN GCD(x, y)\n"
        "FUNCTION Lerp(t)\nRETURN VLerp(Vector{0, 0, 0}, Vector{1, 1, 1}, t)\n"
        "FUNCTION Ld(m, e)\nRETURN LdExp(m, e)\n"
        "FUNCTION LdCaught(m, e)\nLOCAL x\nTRY\nLdExp(m, e)\nCATCH x\nRETURN x\nEND\nRETURN 0\n");
    struct Case {
        const char* pszFunction;
        std::vector<CPoly> args;
        const char* pszResult;
        const char* pszReport;
    };
    // VLerp does not clamp t, so 2.0 runs past the second vector, but it wants a REAL and refuses
    // INT 1. As a signed 32-bit INT, 0xC0000091 is 3221225617 - 4294967296 = -1073741679. The
    // fault is reported even when a TRY catches it.
    const Case cases[] = {
        {"Hyp", {CPoly{}}, "1", nullptr},
        {"HypText",
         {},
         "<none>",
         "RT Error::FUNCTION Hyp(2): Arg 1 for sysfunc 'Hypot' has type STRING instead of"},
        {"Divisor", {CPoly::Int(12), CPoly::Int(18)}, "6", nullptr},
        {"Divisor",
         {CPoly::Int(0), CPoly::Int(5)},
         "<none>",
         "RT Error::FUNCTION Divisor(2): Arg error for sysfunc 'GCD'"},
        {"Lerp", {CPoly::Real(2.0)}, "VECTOR{2.000, 2.000, 2.000}", nullptr},
        {"Lerp",
         {CPoly::Int(1)},
         "<none>",
         "RT Error::FUNCTION Lerp(2): Arg 3 for sysfunc 'VLerp' has type INT instead of REAL"},
        {"Ld", {CPoly::Real(1.5), CPoly::Int(3)}, "12", nullptr},
        {"Ld", {CPoly::Real(1.5), CPoly::Int(2000)}, "<none>", "RT Exception::"},
        // The fault's code, 0xC0000091, as a TRY catches it.
        {"LdCaught", {CPoly::Real(1.5), CPoly::Int(2000)}, "-1073741679", "RT Exception::"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFunction);
        // Clearing at the start of a row, not at its end, leaves the last row's report in place
        // for the check after the loop.
        m_reports.clear();
        EXPECT_EQ(Call(c.pszFunction, c.args), c.pszResult);
        if (!c.pszReport) {
            EXPECT_TRUE(m_reports.empty()) << m_reports.front();
            continue;
        }
        ASSERT_FALSE(m_reports.empty());
        // rfind from position 0 can match only at the start, so this is a prefix test; the rows
        // may leave off the tail of a report.
        EXPECT_EQ(m_reports[0].rfind(c.pszReport, 0), 0u) << m_reports[0];
    }
    // This reads the report of the last row in the table, so that row has to be one that
    // overflows.
    EXPECT_NE(m_reports.back().find("FLOAT OVERFLOW"), std::string::npos) << m_reports.back();
}

// Priorities act on the calling thread only, so each case runs on a thread of its own. A raise
// needs a privilege the test may lack: the answer says what the kernel allowed.
TEST_F(MathVectorScripts, ThreadPrioritiesByTheirNamedLevels) {
    // The levels expected below are absolute and start from 0, so a run that begins at another
    // level can't be judged.
    if (platform::ThreadPriority() != 0) GTEST_SKIP() << "the test runs at a lowered priority";
    Load(
        "FUNCTION SetInit(n)\nRETURN SetInitThreadPriority(n)\n"
        "FUNCTION GetInit\nRETURN GetInitThreadPriority()\n"
        "FUNCTION Lowest\nRETURN SetThreadPriority(##THREAD_PRIORITY_LOWEST)\n"
        "FUNCTION Highest\nRETURN SetThreadPriority(##THREAD_PRIORITY_HIGHEST)\n"
        "FUNCTION Level\nRETURN GetThreadPriority()\n"
        "FUNCTION Worker\nEXTERN level\nlevel := GetThreadPriority()\n"
        "FUNCTION StartWorker\nRETURN Thread(\"Worker\")\n"
        "FUNCTION WorkerLevel\nEXTERN level\nRETURN level\n");
    // The setter answers the level it replaces: 0 at first, then 2 when 0 is put back.
    EXPECT_EQ(Call("SetInit", {CPoly::Int(2)}), "0");
    EXPECT_EQ(Call("GetInit"), "2");
    EXPECT_EQ(Call("SetInit", {CPoly::Int(0)}), "2");

    std::vector<std::string> results;
    // This native thread gets a runtime thread of its own to run script functions on, and ends it
    // itself. Results are only collected here and judged after join(), when no other thread writes
    // the vector.
    std::thread other([&] {
        RuntimeThread& thread = NewRuntimeThread();
        for (const char* pszName : {"Level", "Lowest", "Level", "Highest", "Level"}) {
            CPoly result;
            SimCallFunction(Symbols.Add(pszName), result, 0, nullptr, thread);
            results.push_back(result.AsText());
        }
        SimThreadEnd(thread);
    });
    other.join();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0], "0");
    EXPECT_EQ(results[1], "TRUE");
    EXPECT_EQ(results[2], "-2");
    // If the raise was refused, the thread stays at the -2 that Lowest gave it.
    EXPECT_EQ(results[4], results[3] == "TRUE" ? "2" : "-2");
    EXPECT_EQ(Call("Level"), "0");

    // A script thread started now lowers itself before its first cell.
    EXPECT_EQ(Call("SetInit", {CPoly::Int(-1)}), "0");
    Call("StartWorker");
    // Worker stores its level in a variable shared through EXTERN, so it has to finish before
    // WorkerLevel reads it and before the starting level goes back to 0.
    SimJoinThreads();
    EXPECT_EQ(Call("SetInit", {CPoly::Int(0)}), "-1");
    EXPECT_EQ(Call("WorkerLevel"), "-1");
    EXPECT_EQ(Call("Level"), "0");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace

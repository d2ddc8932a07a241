// Script timers on the main frame's timers driven by a manual clock, the progress dialog and
// message boxes, through the recording fake of the application's windows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "platform/threads/Clock.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/TimerService.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/testing/MachinePortFake.h"
#include "script/sysfuncs/shell/TimerSysfuncs.h"
#include "script/sysfuncs/testing/ShellHooksFake.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t kMainFrame = 0x100042;

class TimerScripts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_nFrame = MainFrameWindow.exchange(kMainFrame);
        m_nZombie = ZombieMode.exchange(0);
    }
    void TearDown() override {
        MainFrameWindow = m_nFrame;
        ZombieMode = m_nZombie;
        CScriptSystemTest::TearDown();
        EXPECT_EQ(platform::MainTimers().Count(), 0u);
    }
    // Moves the clock on in steps of 10 ms, running the due timers after each.
    void Advance(uint64_t nMs) {
        for (uint64_t n = 0; n < nMs; n += 10) {
            m_clock.Advance(10);
            platform::MainTimers().RunDue();
        }
    }
    // Calls a system function's handler directly, with its reports recorded instead of ending
    // the call.
    CPoly Sysfunc(const char* pszName, std::vector<CPoly> args) {
        testasm::CRunTimeErrorCapture capture(
            [this](const char* pszText) { m_errors.push_back(pszText); });
        CPoly result;
        SimCallSysfunc(*SysfuncLookupName(pszName), result, uint32_t(args.size()), args.data());
        return result;
    }
    std::string Text(const CPoly& value) { return value.AsText(); }
    static CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

    platform::CManualClock m_clock{1000};
    platform::CScopedClock m_scoped{m_clock};
    sysfunctest::CShellHooksFake m_windows;
    std::vector<std::string> m_errors;
    uint32_t m_nFrame = 0, m_nZombie = 0;
};

constexpr const char kTimerSource[] =
    "FUNCTION Count()\nDictExternPut(#Ticks, DictExternGet(#Ticks) + 1)\nRETURN 0\n"
    "FUNCTION Ticks()\nRETURN DictExternGet(#Ticks)\n"
    "FUNCTION Make()\nDictExternPut(#Ticks, 0)\nDictExternPut(#Code, StringCompile(\".Count()\"))\n"
    "RETURN DictExternGet(#Code)\n"
    "FUNCTION Set(ms)\nRETURN SetTimerCode(DictExternGet(#Code), ms)\n"
    "FUNCTION Clear()\nRETURN SetTimerCode(DictExternGet(#Code))\n"
    "FUNCTION Free()\nCodeFree(DictExternGet(#Code))\nRETURN 0\n"
    "FUNCTION SetFn(f, ms)\nRETURN SetTimerFunction(f, ms)\n"
    "FUNCTION Busy()\nCount()\nMessageBox(\"busy\")\nRETURN 0\n"
    "FUNCTION Counter(h)\nIF IsBool(h)\nRETURN Routine()\nENDIF\nCount()\nRETURN 0\n"
    "FUNCTION Seen(a, b)\nDictExternPut(#Seen, AsString(a) + \",\" + AsString(b))\nRETURN 0\n"
    "FUNCTION LastSeen()\nRETURN DictExternGet(#Seen)\n"
    "FUNCTION Boxed()\nMessageBox(\"box\")\nRETURN 0\n";

TEST_F(TimerScripts, OneTimerPerCodeBlockUntilCleared) {
    Load(kTimerSource);
    Call("Make");
    EXPECT_EQ(Call("Set", {CPoly::Int(500)}), "TRUE");
    EXPECT_EQ(Call("Set", {CPoly::Real(99.6)}), "TRUE");
    EXPECT_EQ(platform::MainTimers().Count(), 1u);
    Advance(300);
    EXPECT_EQ(Call("Ticks"), "3");
    EXPECT_EQ(Call("Clear"), "TRUE");
    EXPECT_EQ(Call("Set", {CPoly::Int(0)}), "FALSE");
    Advance(300);
    EXPECT_EQ(Call("Ticks"), "3");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    Call("Free");
}

// A timer script that runs longer than its interval is not entered again: the ticks that come
// while it runs (here from a message box's loop) are lost, not queued.
TEST_F(TimerScripts, TicksDuringARunAreLost) {
    Load(kTimerSource);
    Call("Make");
    ASSERT_EQ(Call("SetFn", {S("Busy"), CPoly::Int(100)}), "TRUE");
    size_t nNestedRuns = 0;
    m_windows.WhileNextBoxShown([&] {
        m_clock.Advance(250);
        nNestedRuns = platform::MainTimers().RunDue();
    });
    Advance(100);
    EXPECT_EQ(nNestedRuns, 1u);
    EXPECT_EQ(Call("Ticks"), "1");
    // The next tick is one interval after the lost one.
    Advance(90);
    EXPECT_EQ(Call("Ticks"), "1");
    Advance(10);
    EXPECT_EQ(Call("Ticks"), "2");
    EXPECT_EQ(Call("SetFn", {S("Busy"), CPoly::Nil()}), "TRUE");
    Call("Free");
}

constexpr CPoly kTrue = CPoly::Bool(1);

TEST_F(TimerScripts, FunctionTimersByNameAndRoutine) {
    Load(kTimerSource);
    Call("Make");
    sysfunctest::CRecordedBoxes boxes;
    // Names are not looked up when set: a missing FUNCTION shows its message at every tick.
    EXPECT_EQ(Call("SetFn", {CPoly::Symbol(Symbols.Add("Nowhere")), CPoly::Int(100)}), "TRUE");
    Advance(300);
    ASSERT_EQ(boxes.m_texts.size(), 3u);
    for (const std::string& strText : boxes.m_texts) EXPECT_EQ(strText, "Function 'Nowhere' invalid");
    EXPECT_EQ(Call("SetFn", {S("Nowhere"), CPoly::Int(0)}), "TRUE");
    EXPECT_EQ(Call("SetFn", {S("Nowhere"), CPoly::Int(0)}), "FALSE");
    // A STRING is interned; a ROUTINE_HANDLE names its routine; both are the same timer.
    EXPECT_EQ(Call("SetFn", {S("Counter"), CPoly::Int(50)}), "TRUE");
    CPoly routine;
    ASSERT_TRUE(SimCallFunction(Symbols.Add("Counter"), routine, 1, &kTrue, CurrentRuntimeThread()));
    ASSERT_EQ(routine.PtrClass(), kAtomRoutineHandle);
    EXPECT_TRUE(Text(Sysfunc("SetTimerFunction", {routine, CPoly::Int(100)})) == "TRUE");
    EXPECT_EQ(platform::MainTimers().Count(), 1u);
    Advance(200);
    EXPECT_EQ(Call("Ticks"), "2");
    EXPECT_EQ(Text(Sysfunc("SetTimerFunction", {routine})), "TRUE");
    EXPECT_EQ(boxes.m_texts.size(), 3u);
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    Call("Free");
}

// A timer calls its FUNCTION without arguments: the parameters are NIL, not the values that lie
// above the stack, here those of a script waiting in a message box.
TEST_F(TimerScripts, FunctionTimerParametersAreNil) {
    Load(kTimerSource);
    ASSERT_EQ(Call("SetFn", {S("Seen"), CPoly::Int(10)}), "TRUE");
    m_windows.WhileNextBoxShown([&] { Advance(10); });
    Call("Boxed");
    EXPECT_EQ(Call("LastSeen"), "NIL,NIL");
    EXPECT_EQ(Call("SetFn", {S("Seen"), CPoly::Int(0)}), "TRUE");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(TimerScripts, RefusedCalls) {
    Load(kTimerSource);
    CPoly code = Sysfunc("StringCompile", {S(".Count()")});
    ASSERT_EQ(code.PtrClass(), kAtomCodeHandle);
    const CPoly thread = CPoly::Pointer(1, kAtomThreadHandle);
    struct Case { const char* pszName; std::vector<CPoly> args; const char* pszReport; };
    const Case cases[] = {
        {"SetTimerCode", {thread, CPoly::Int(100)}, "has ptr 'THREAD_HANDLE' instead of 'CODE_HANDLE'"},
        {"SetTimerCode", {CPoly::Int(7), CPoly::Int(100)}, "Arg 1 for sysfunc 'SetTimerCode'"},
        {"SetTimerCode", {CPoly::Pointer(0, kAtomCodeHandle), CPoly::Int(100)}, nullptr},
        {"SetTimerFunction", {CPoly::Nil(), CPoly::Int(100)}, nullptr},
        {"SetTimerFunction", {thread, CPoly::Int(100)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + c.args[0].AsText());
        m_errors.clear();
        EXPECT_EQ(Text(Sysfunc(c.pszName, c.args)), "FALSE");
        if (c.pszReport) {
            ASSERT_EQ(m_errors.size(), 1u);
            EXPECT_NE(m_errors[0].find(c.pszReport), std::string::npos) << m_errors[0];
        } else {
            EXPECT_TRUE(m_errors.empty());
        }
    }
    // No main frame yet, or the shut-down has begun.
    MainFrameWindow = 0;
    EXPECT_EQ(Text(Sysfunc("SetTimerCode", {code, CPoly::Int(100)})), "FALSE");
    EXPECT_EQ(Text(Sysfunc("SetTimerFunction", {S("Count"), CPoly::Int(100)})), "FALSE");
    MainFrameWindow = kMainFrame;
    uint32_t nExit = ExitSystem.exchange(1);
    EXPECT_EQ(Text(Sysfunc("SetTimerCode", {code, CPoly::Int(100)})), "FALSE");
    EXPECT_EQ(Text(Sysfunc("SetTimerFunction", {S("Count"), CPoly::Int(100)})), "FALSE");
    ExitSystem = nExit;
    // The timers belong to the main frame's thread.
    std::string strOnThread;
    std::thread worker([&] {
        RuntimeThread& runtime = NewRuntimeThread();
        CPoly result;
        CPoly args[2] = {code, CPoly::Int(100)};
        SimCallSysfunc(*SysfuncLookupName("SetTimerCode"), result, 2, args);
        strOnThread = result.AsText();
        CPoly fnArgs[2] = {S("Count"), CPoly::Int(100)};
        SimCallSysfunc(*SysfuncLookupName("SetTimerFunction"), result, 2, fnArgs);
        strOnThread += std::string(" ") + result.AsText();
        SimThreadEnd(runtime);
    });
    worker.join();
    EXPECT_EQ(strOnThread, "FALSE FALSE");
    EXPECT_EQ(platform::MainTimers().Count(), 0u);
    Sysfunc("CodeFree", {code});
}

// Freeing timed code takes its timer away; the code is never run after it was freed.
TEST_F(TimerScripts, CodeFreeEndsTheTimer) {
    Load(kTimerSource);
    Call("Make");
    EXPECT_EQ(Call("Set", {CPoly::Int(100)}), "TRUE");
    Advance(100);
    EXPECT_EQ(Call("Free"), "0");
    EXPECT_EQ(platform::MainTimers().Count(), 0u);
    Advance(300);
    EXPECT_EQ(Call("Ticks"), "1");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(TimerScripts, ProgressDialogThroughTheShell) {
    Load("FUNCTION F()\nRETURN 1\n");
    EXPECT_EQ(Text(Sysfunc("ProgressDlgStart", {})), "TRUE");
    EXPECT_EQ(Text(Sysfunc("ProgressDlgStart", {S("Copying")})), "TRUE");
    EXPECT_EQ(Text(Sysfunc("ProgressDlgSet", {CPoly::Int(50)})), "TRUE");
    EXPECT_TRUE(Sysfunc("ProgressDlgClose", {}).IsNil());
    EXPECT_EQ(Text(Sysfunc("ProgressDlgSet", {CPoly::Int(60)})), "FALSE");
    EXPECT_EQ(m_windows.Take(),
              (Lines{"OpenProgressDlg Progress", "OpenProgressDlg Copying", "SetProgressDlgPos 50",
                     "ProgressDlgClose", "SetProgressDlgPos 60"}));
    ZombieMode = 1;
    EXPECT_EQ(Text(Sysfunc("ProgressDlgStart", {S("x")})), "TRUE");
    EXPECT_EQ(Text(Sysfunc("ProgressDlgSet", {CPoly::Int(1)})), "TRUE");
    Sysfunc("ProgressDlgClose", {});
    EXPECT_TRUE(m_windows.Take().empty());
}

TEST_F(TimerScripts, MessageBoxOwnersTypesAndAnswers) {
    Load("FUNCTION F()\nRETURN 1\n");
    m_windows.SetWindows(0x100101, 0x100102, 0x100077);
    m_windows.SetBoxAnswer(6);
    uint32_t nLive = platform::HandleTable().Add(kAtomThreadHandle, std::make_shared<int>(1));
    const std::string strLive = std::to_string(nLive);
    struct Case { std::vector<CPoly> args; std::string strBox; };
    const std::vector<Case> cases = {
        {{S("hi")}, "Box 1048695 65536 <default>|hi"},
        {{CPoly::Int(42), S("Cap"), CPoly::Int(4), CPoly::Int(0x10000)},
         "Box 1048642 65540 Cap|42"},
        {{S("t"), CPoly::Nil(), CPoly::Int(1), CPoly::Int(0x10001)}, "Box 1048833 65537 <default>|t"},
        {{S("t"), CPoly::Int(3), CPoly::Real(4.0), CPoly::Int(0x10002)}, "Box 0 65536 <default>|t"},
        {{S("t"), S(""), CPoly::Nil(), CPoly::Int(0x10003)}, "Box 1048834 65536 |t"},
        {{S("t"), S("c"), CPoly::Nil(), CPoly::Int(0)}, "Box 0 65536 c|t"},
        {{S("t"), S("c"), CPoly::Nil(), CPoly::Int(int32_t(nLive))}, "Box " + strLive + " 65536 c|t"},
        {{S("t"), S("c"), CPoly::Nil(), CPoly::Int(12345)}, "Box 0 65536 c|t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strBox);
        EXPECT_EQ(Text(Sysfunc("MessageBox", c.args)), "6");
        EXPECT_EQ(m_windows.Take(), Lines{c.strBox});
    }
    platform::HandleTable().Free(nLive);
    // A pseudo-handle whose window does not exist gives no owner.
    m_windows.SetWindows(0, 0);
    Sysfunc("MessageBox", {S("t"), S("c"), CPoly::Nil(), CPoly::Int(0x10001)});
    EXPECT_EQ(m_windows.Take(), Lines{"Box 0 65536 c|t"});
    // Without a user interface no box is shown: OK at once.
    ZombieMode = 1;
    EXPECT_EQ(Text(Sysfunc("MessageBox", {S("t")})), "1");
    EXPECT_TRUE(m_windows.Take().empty());
    EXPECT_TRUE(m_errors.empty());
}

// The toolkit is single-threaded: a script thread's box is shown on the main thread, and the
// thread waits for the answer.
TEST_F(TimerScripts, AScriptThreadsBoxIsShownOnTheMainThread) {
    Load("FUNCTION F()\nRETURN 1\n");
    m_windows.SetBoxAnswer(7);
    std::string strAnswer;
    sysfunctest::RunOnScriptThread([&] {
        CPoly result;
        CPoly args[1] = {S("from a thread")};
        SimCallSysfunc(*SysfuncLookupName("MessageBox"), result, 1, args);
        strAnswer = result.AsText();
    });
    EXPECT_EQ(strAnswer, "7");
    std::vector<sysfunctest::CWindowCall> calls = m_windows.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].strCall, "Box 0 65536 <default>|from a thread");
    EXPECT_TRUE(calls[0].bMainThread);
}

}  // namespace

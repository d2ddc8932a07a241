// The thread's exit hook, the time of day, the language of string sets, the sound factors and
// focus, the thread's dynamic memory, the system's memory and the display's capabilities.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/image/DisplayCaps.h"
#include "base/errors/LogFile.h"
#include "base/testing/AppHooksFakes.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/testing/HostControl.h"
#include "platform/threads/Clock.h"
#include "script/compiler/Entity.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "script/sysfuncs/tests/ZoneScope.h"
#include "testsupport/Subprocess.h"

namespace {

// Tests system functions that reach the machine and the runtime: clock, sound, memory, display,
// heap size, language and thread exit. The first fixture calls a function by name with CPoly
// arguments built by the short helpers here, and compares the returned value and the error list;
// the second compiles script text and reads back symbols or the log. Fakes and a manual clock
// stand in for the host where exact answers are needed. Several tests change state that outlasts a
// call, so they put the old value back at the end.
CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

using sysfunctest::CZone;

class MachineSysfuncs : public sysfunctest::CRegisteredSysfuncTest {};

// The zone has no daylight rule, so the offset stays five hours in May. 13:02:03.250 is 13 * 3600
// + 2 * 60 + 3.25 = 46923.25 seconds since local midnight.
TEST_F(MachineSysfuncs, SecondsIsTheLocalTimeOfDayWithMilliseconds) {
    using namespace std::chrono;
    // 2004-05-02 18:02:03.250 UTC is 13:02:03.250 five hours west.
    CZone zone("EST5");
    platform::CManualClock clock(
        1000, platform::WallClock::time_point{} + seconds(1083520923) + milliseconds(250));
    platform::CScopedClock scoped(clock);
    EXPECT_EQ(CallByName("Seconds", {}), R(46923.25));
    // Moves the wall clock on by 39354 whole seconds: 46923 + 39354 = 86277, which is 123 short of
    // a full day.
    clock.SetWall(platform::WallClock::time_point{} + seconds(1083520923 + 39354));
    EXPECT_EQ(CallByName("Seconds", {}), R(86400 - 123));  // 23:57:57, the day's end
}

TEST_F(MachineSysfuncs, SoundFactorsWithoutTheSoundModuleKeepWhatWasSet) {
    for (const char* pszName : {"MasterVolume", "MasterVolDistFactor", "MasterVolStereoFactor"}) {
        SCOPED_TRACE(pszName);
        CPoly start = CallByName(pszName, {});
        ASSERT_EQ(start.Tag(), kPolyReal);
        // Setting a factor answers the value it replaces, so each expectation below checks what
        // the call before it stored.
        EXPECT_EQ(CallByName(pszName, {R(0.5)}), start);
        EXPECT_EQ(CallByName(pszName, {}), R(0.5));
        // Kept as a 32-bit float.
        EXPECT_EQ(CallByName(pszName, {R(0.1)}), R(0.5));
        // The answer is 0.1 after a trip through float, about 0.1000000015, so comparing with
        // R(0.1) would fail. The INT argument is accepted and read back as REAL 1.0.
        EXPECT_EQ(CallByName(pszName, {I(1)}), R(double(0.1f)));
        EXPECT_EQ(CallByName(pszName, {}), R(1.0));

        // The error list grows through the test, so its size is taken just before the bad call to
        // single out the new report.
        size_t nBefore = Errors().size();
        // An argument of the wrong type is reported, the factor stays as it was, and the call
        // still answers the current value.
        EXPECT_EQ(CallByName(pszName, {S("loud")}), R(1.0));
        ExpectNewReport(nBefore, std::string("Arg 1 for sysfunc '") + pszName +
                                     "' has type STRING instead of");
        EXPECT_EQ(CallByName(pszName, {}), R(1.0));
        // Restores the starting factor so that the 1.0 set here does not carry over into other
        // tests.
        CallByName(pszName, {start});
    }
}

// The fake starts each factor at 0.5, which is why both first sets answer 0.5. The values used,
// 0.25 and 2.0, are exact in a float, so they compare equal after the conversion.
TEST_F(MachineSysfuncs, SoundFactorsAndFocusGoToTheSoundModule) {
    basetest::CSoundHooksFake sound;
    EXPECT_EQ(CallByName("MasterVolume", {R(0.25)}), R(0.5));
    EXPECT_EQ(CallByName("MasterVolDistFactor", {R(2.0)}), R(0.5));
    EXPECT_EQ(CallByName("MasterVolStereoFactor", {}), R(0.5));
    EXPECT_EQ(sound.MasterVolume(), 0.25f);
    EXPECT_EQ(sound.DistFactor(), 2.0f);
    EXPECT_EQ(sound.StereoFactor(), 0.5f);

    EXPECT_EQ(CallByName("SoundFocus", {CPoly::Bool(0)}), CPoly::Nil());
    CallByName("SoundFocus", {CPoly::Bool(1)});
    // Without an argument SoundFocus acts as with TRUE and resumes.
    CallByName("SoundFocus", {});
    size_t nBefore = Errors().size();
    CallByName("SoundFocus", {I(0)});
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'SoundFocus' has type INT instead of BOOL");
    // The order of calls matters here. Reading the stereo factor leaves no entry, and neither does
    // the rejected INT argument, so two sets and three focus changes remain.
    EXPECT_EQ(sound.Calls(),
              (std::vector<std::string>{"SoundFXSetMasterVolume", "SoundFXSetDistFactor",
                                        "SoundFXSuspend", "SoundFXResume", "SoundFXResume"}));
}

// Indexes 0 to 6 answer a REAL that is not negative, which leaves -1.0 free to mean a bad index or
// argument.
TEST_F(MachineSysfuncs, MemoryInfoIndexes) {
    for (int32_t n = 0; n <= 6; ++n) {
        SCOPED_TRACE(n);
        CPoly v = CallByName("MemoryInfo", {I(n)});
        ASSERT_EQ(v.Tag(), kPolyReal);
        EXPECT_GE(v.RealValue(), 0.0);
    }
    EXPECT_GT(CallByName("MemoryInfo", {I(1)}).RealValue(), 0.0);
    // Real host figures vary, so only relations are checked: index 0 stays within 100, and index 2
    // does not exceed index 1.
    EXPECT_LE(CallByName("MemoryInfo", {I(0)}).RealValue(), 100.0);
    EXPECT_LE(CallByName("MemoryInfo", {I(2)}).RealValue(),
              CallByName("MemoryInfo", {I(1)}).RealValue());
    EXPECT_EQ(CallByName("MemoryInfo", {I(7)}), R(-1.0));
    EXPECT_EQ(CallByName("MemoryInfo", {I(-1)}), R(-1.0));
    size_t nBefore = Errors().size();
    // A REAL is refused even when its value is a whole number; it is not converted to an index.
    EXPECT_EQ(CallByName("MemoryInfo", {R(1.0)}), R(-1.0));
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'MemoryInfo' has type REAL instead of INT");
}

TEST_F(MachineSysfuncs, DisplayCapsNeedADisplay) {
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    // The fake has no display facts yet, so the answer is -1.
    EXPECT_EQ(CallByName("GetDisplayCaps", {I(8)}), I(-1));
    toolkit->m_fnDisplayFacts = [] {
        return std::optional<CDisplayFacts>(CDisplayFacts{1024, 768, 32, 96, 96, 75});
    };
    // Index 8 picks the first of the facts, 1024, and index 116 the last, 75.
    EXPECT_EQ(CallByName("GetDisplayCaps", {I(8)}), I(1024));
    EXPECT_EQ(CallByName("GetDisplayCaps", {I(116)}), I(75));
    size_t nBefore = Errors().size();
    EXPECT_EQ(CallByName("GetDisplayCaps", {S("8")}), I(-1));
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'GetDisplayCaps' has type STRING instead of INT");
}

TEST_F(MachineSysfuncs, DynSizeReservedRoundsReportsAndMovesTheHeap) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // A heap of its own: a string allocated first, so the space exists.
    CPolyRoot kept(thread, CPoly::String(TextToSpan("survives the move")));
    int32_t nOld = CallByName("DynSizeReserved", {}).IntValue();
    // The size reported to scripts is that of the thread's own heap range, not a separately kept
    // figure.
    EXPECT_EQ(nOld, int32_t(thread.m_heap.m_range.Size()));
    EXPECT_GT(nOld, 0);
    EXPECT_EQ(CallByName("DynSizeReserved", {I(0)}), I(nOld));  // only reports

    // Sizes round up to a multiple of 65536, so a request for 1 gives 65536 and one for 65537
    // gives 131072. The call itself answers the size before the change.
    EXPECT_EQ(CallByName("DynSizeReserved", {I(1)}), I(nOld));
    EXPECT_EQ(CallByName("DynSizeReserved", {}), I(65536));
    EXPECT_EQ(CallByName("DynInfo", {I(2)}), I(65536));
    EXPECT_EQ(CallByName("DynInfo", {I(4)}), I(0));  // the spare space is released
    // The string now lives in the new space. It is read through the root, which follows the move;
    // a plain pointer taken earlier would not.
    EXPECT_EQ(std::string(kept->Chars(), kept->Length()), "survives the move");

    EXPECT_EQ(CallByName("DynSizeReserved", {I(65537)}), I(65536));
    EXPECT_EQ(CallByName("DynSizeReserved", {I(nOld)}), I(131072));
    EXPECT_EQ(CallByName("DynSizeReserved", {}), I(nOld));

    // While collection is locked nothing changes.
    CollectLock(thread);
    // A refused resize answers 0 instead of the old size, so a caller can tell it from a
    // successful one. The lock must be released before the heap can be resized again.
    EXPECT_EQ(CallByName("DynSizeReserved", {I(65536)}), I(0));
    CollectUnlock(thread);
    EXPECT_EQ(CallByName("DynSizeReserved", {}), I(nOld));
    EXPECT_EQ(CallByName("DynInfo", {I(9)}), I(-1));
}

// The two strings hold 200000 characters. Three blocks of 65536 make 196608, which is too little,
// so the heap needs at least four, 262144, though 1 was asked for. Both strings are rooted,
// otherwise the collection could drop them and the small size would fit.
TEST_F(MachineSysfuncs, DynSizeReservedNeverShrinksBelowTheLiveData) {
    RuntimeThread& thread = CurrentRuntimeThread();
    int32_t nOld = CallByName("DynSizeReserved", {}).IntValue();
    // 200 KB of live strings cannot move into 64 KB.
    std::string strBig(100000, 'x');
    CPolyRoot a(thread, CPoly::String(TextToSpan(strBig.c_str())));
    CPolyRoot b(thread, CPoly::String(TextToSpan(strBig.c_str())));
    CallByName("DynSizeReserved", {I(1)});
    int32_t nNew = CallByName("DynSizeReserved", {}).IntValue();
    EXPECT_GE(nNew, 200000);
    EXPECT_EQ(nNew % 65536, 0);
    EXPECT_EQ(std::string(a->Chars(), a->Length()), strBig);
    EXPECT_EQ(std::string(b->Chars(), b->Length()), strBig);
    CallByName("DynSizeReserved", {I(nOld)});
}

// A reserve the host cannot give is refused with a run-time error: the heap stays as it was and
// serves on, where taking the new space at the collection would have ended the program.
TEST_F(MachineSysfuncs, DynSizeReservedTheHostCannotGiveIsRefused) {
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot kept(thread, CPoly::String(TextToSpan("stays")));
    int32_t nOld = CallByName("DynSizeReserved", {}).IntValue();
    // The address space limit applies to the whole process, so it is set in a child and the test
    // program keeps its own. Each failing step returns its own code from 10 to 16, and nResult
    // shows which one it was.
    int nResult = testsupport::InChild([&] {
        long nPages = 0;
        if (FILE* pFile = std::fopen("/proc/self/statm", "r")) {
            // The first number in statm is the total program size in pages.
            if (std::fscanf(pFile, "%ld", &nPages) != 1) nPages = 0;
            std::fclose(pFile);
        }
        if (nPages <= 0) return 10;
        // Leaves room for 256 MB above what is already mapped, counting 4096 bytes a page. That is
        // enough for ordinary work but far below the 2 GB asked for next.
        if (!platformtest::LimitAddressSpace(uint64_t(nPages) * 4096 + (256u << 20))) return 11;
        size_t nBefore = Errors().size();
        if (CallByName("DynSizeReserved", {I(INT32_MAX)}) != I(0)) return 12;
        std::vector<std::string> errors = Errors();
        // Exactly one report is expected, and it must name the lack of dynamic memory.
        if (errors.size() != nBefore + 1 ||
            errors.back().find("Out of Dynamic Memory") == std::string::npos)
            return 13;
        if (CallByName("DynSizeReserved", {}) != I(nOld)) return 14;
        if (std::string(kept->Chars(), kept->Length()) != "stays") return 15;
        // A new string that comes through a full collection shows that the heap still allocates
        // and collects after the refusal.
        CPolyRoot more(thread, CPoly::String(TextToSpan("and more")));
        DynCollect(thread);
        return std::string(more->Chars(), more->Length()) == "and more" ? 0 : 16;
    });
    EXPECT_EQ(nResult, 0);
}

// ---- with the compiler ----

class MachineScripts : public sysfunctest::CScriptSystemTest {
protected:
    // Reads the whole log afresh at each call, so lines written since the last call are seen.
    std::string TraceLog() {
        std::ifstream in(ErrorLogFile()->Path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The atoms of the SYMBOL elements of the FUNCTION's ARRAY result, read at once.
    std::vector<uint32_t> Atoms(const char* pszName) {
        CPoly result;
        // A failed call or a result that is not an ARRAY gives an empty list, which matches none
        // of the expected lists.
        if (!SimCallFunction(Symbols.Add(pszName), result, 0, nullptr, CurrentRuntimeThread()) ||
            result.Tag() != kPolyArray)
            return {};
        std::vector<uint32_t> atoms;
        for (uint32_t i = 0; i < result.Head()->m_nCount; ++i) {
            const CPoly& e = result.Head()->m_pElements[i];
            // An element of another type becomes 0xFFFFFFFF, so an expected 0 means a SYMBOL with
            // atom 0 and not NIL.
            atoms.push_back(e.Tag() == kPolySymbol ? e.Atom() : 0xFFFFFFFFu);
        }
        return atoms;
    }
};

TEST_F(MachineScripts, SetLanguageAnswersTheOldAndLaterCompilationsUseIt) {
    uint32_t nPrevious = CurrentLanguage();
    // Starts from language 0 so that the first answer in Switch is known.
    SetCurrentLanguage(0);
    Load("FUNCTION Switch\nLOCAL a := SetLanguage(#ENGLISH)\nLOCAL b := SetLanguage()\n"
         "LOCAL c := SetLanguage(#GERMAN)\nRETURN {a, b, c, SetLanguage()}\n"
         "FUNCTION Greeting\nStringSet GERMAN\n'Hallo'\nEND\nRETURN #'Hello'\n");
    uint32_t nEnglish = Symbols.Add("ENGLISH"), nGerman = Symbols.Add("GERMAN");
    // Each set answers the language before it, and a call without an argument only reads: 0 on
    // setting ENGLISH, ENGLISH on reading, ENGLISH again on setting GERMAN, then GERMAN.
    EXPECT_EQ(Atoms("Switch"), (std::vector<uint32_t>{0, nEnglish, nEnglish, nGerman}));
    EXPECT_EQ(CurrentLanguage(), nGerman);
    // Greeting is first called after Switch has left GERMAN selected, so its 'Hello' comes out as
    // 'Hallo' from the GERMAN set.
    EXPECT_EQ(Call("Greeting"), "Hallo");
    SetCurrentLanguage(nPrevious);
}

TEST_F(MachineScripts, ThreadExitHookRunsItsFunctionWhenTheThreadEnds) {
    Load("FUNCTION Starter\nRETURN Thread(#Worker)\n"
         "FUNCTION Worker\nThreadExitHook(#OnExit)\nDebugLog(\"worker done\")\nRETURN\n"
         "FUNCTION OnExit\nDebugLog(\"exit hook ran\")\nRETURN\n"
         "FUNCTION Hooks\nLOCAL a := ThreadExitHook(#OnExit)\nLOCAL b := ThreadExitHook()\n"
         "LOCAL c := ThreadExitHook(\"Nowhere\")\nRETURN {a, b, c, ThreadExitHook()}\n");
    Call("Starter");
    // Waits for the worker to end; until then the hook's line may not be in the log.
    SimJoinThreads();
    std::string strLog = TraceLog();
    size_t nDone = strLog.find("worker done\n");
    size_t nRan = strLog.find("exit hook ran\n");
    ASSERT_NE(nDone, std::string::npos) << strLog;
    ASSERT_NE(nRan, std::string::npos) << strLog;
    // The worker sets its hook before it logs, yet the hook's line comes second: setting it does
    // not run it.
    EXPECT_LT(nDone, nRan);

    // On this thread: the name before each call; an unknown routine clears the hook.
    uint32_t nOnExit = Symbols.Add("OnExit");
    // The third call still answers OnExit, the hook it replaces; the 0 after it shows that the
    // unknown name cleared the hook.
    EXPECT_EQ(Atoms("Hooks"), (std::vector<uint32_t>{0, nOnExit, nOnExit, 0}));
    EXPECT_NE(TraceLog().find("ThreadExitHook(): Routine 'Nowhere' invalid\n"), std::string::npos);
    EXPECT_EQ(CurrentRuntimeThread().m_pExitHook, nullptr);
}

}  // namespace

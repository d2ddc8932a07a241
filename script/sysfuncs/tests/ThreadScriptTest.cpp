// Waiting on script threads, their exit codes and times, forced interrupts, raised exceptions and
// the last error, as compiled scripts use them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process/LastError.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kScripts[] =
    "FUNCTION Quick()\nRETURN 1\n"
    "FUNCTION Sleeper()\nSleep(300)\nRETURN 1\n"
    // Each runs until interrupted, in script code, in a sleep, in a wait on another thread; its
    // TRY keeps what it caught.
    "FUNCTION Looper()\nLOCAL x, n := 0\nTRY\nDictExternPut(#Looping, 1)\nWHILE TRUE\nn++\n"
    "ENDWHILE\nCATCH x\nDictExternPut(#Caught, x)\nEND\nRETURN n\n"
    "FUNCTION LongSleeper()\nLOCAL x\nTRY\nDictExternPut(#Looping, 1)\nSleep(600000)\n"
    "CATCH x\nDictExternPut(#Caught, x)\nEND\nRETURN 0\n"
    "FUNCTION Waiter()\nLOCAL x\nTRY\nDictExternPut(#Looping, 1)\n"
    "WaitThread(DictExternGet(#Other))\nCATCH x\nDictExternPut(#Caught, x)\nEND\nRETURN 0\n"
    "FUNCTION ClearFlags()\nDictExternPut(#Looping, NIL)\nDictExternPut(#Caught, NIL)\n"
    "DictExternPut(#Found, NIL)\n"
    "RETURN 0\n"
    "FUNCTION SetOther(h)\nDictExternPut(#Other, h)\nRETURN 0\n"
    "FUNCTION Extern(s)\nRETURN DictExternGet(s)\n"
    "FUNCTION WaitIt()\nLOCAL h := Thread(#Quick)\nRETURN WaitThread(h, 5000)\n"
    // The thread's row runs on the main thread, which waits for the thread meanwhile.
    "FUNCTION MainRow()\nDictExternPut(#Found, TexFind(\"none\"))\nRETURN 1\n"
    "FUNCTION WaitMainRow()\nLOCAL h := Thread(#MainRow)\nRETURN WaitThread(h, 5000)\n"
    "FUNCTION Start(s)\nRETURN Thread(s)\n"
    "FUNCTION Wait(h, n)\nRETURN WaitThread(h, n)\n"
    "FUNCTION ExitCode(h)\nRETURN GetExitCodeThread(h)\n"
    "FUNCTION Times(h)\nRETURN GetThreadTimes(h)\n"
    "FUNCTION OwnTimes()\nRETURN GetThreadTimes()\n"
    "FUNCTION Stop(h)\nRETURN __TerminateThread(h)\n"
    "FUNCTION Raise(n)\nLOCAL x\nTRY\nRaiseException(n)\nCATCH x\nRETURN x\nEND\nRETURN 0\n"
    "FUNCTION RaiseBare(n)\nRaiseException(n)\nRETURN 0\n"
    "FUNCTION SetErr(n)\nSetLastError(n)\nRETURN GetLastError()\n"
    "FUNCTION ErrOfThread()\nDictExternPut(#ThreadErr, GetLastError())\nRETURN 0\n";

class ThreadScripts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        Load(kScripts);
    }
    void TearDown() override {
        SimJoinThreads();
        CScriptSystemTest::TearDown();
    }
    CPoly Value(const char* pszName, std::vector<CPoly> args = {}) {
        CPoly result;
        EXPECT_TRUE(SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()),
                                    args.data(), CurrentRuntimeThread()))
            << pszName;
        return result;
    }
    CPoly Start(const char* pszFunction) {
        CPoly handle = Value("Start", {CPoly::Symbol(Symbols.Add(pszFunction))});
        EXPECT_EQ(handle.m_nTag, kPolyPointer);
        EXPECT_EQ(handle.PtrClass(), kAtomThreadHandle);
        return handle;
    }
    std::string Extern(const char* pszName) {
        return Call("Extern", {CPoly::Symbol(Symbols.Add(pszName))});
    }
    // Waits until the thread has written the flag: it runs its loop by then.
    void AwaitFlag(const char* pszName) {
        for (int i = 0; i < 5000 && Extern(pszName) == "NIL"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(Extern(pszName), "NIL") << pszName;
    }
};

TEST_F(ThreadScripts, WaitThreadAndExitCodeFollowTheThreadsLife) {
    CPoly sleeper = Start("Sleeper");
    EXPECT_EQ(Value("ExitCode", {sleeper}), CPoly::Int(259));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Value("Wait", {sleeper, CPoly::Int(100)}), CPoly::Int(258));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(95));
    // A REAL limit is rounded; without a number the wait has no limit.
    EXPECT_EQ(Value("Wait", {sleeper, CPoly::Real(1.4)}), CPoly::Int(258));
    EXPECT_EQ(Value("Wait", {sleeper, CPoly::String("5", 1)}), CPoly::Int(0));
    EXPECT_EQ(Value("ExitCode", {sleeper}), CPoly::Int(0));

    // Ended: the wait answers at once.
    start = Clock::now();
    EXPECT_EQ(Value("Wait", {sleeper, CPoly{}}), CPoly::Int(0));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    // A thread waits on another it started.
    EXPECT_EQ(Value("WaitIt"), CPoly::Int(0));
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// A thread whose row runs on the main thread ends while the main thread waits for it: the wait
// runs what the thread sent, and joining the threads does too.
TEST_F(ThreadScripts, TheMainThreadRunsTheRowsOfTheThreadItWaitsFor) {
    EXPECT_EQ(Value("WaitMainRow"), CPoly::Int(0));
    EXPECT_EQ(Extern("Found"), "-1");
    Call("ClearFlags");
    Start("MainRow");
    SimJoinThreads();
    EXPECT_EQ(Extern("Found"), "-1");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(ThreadScripts, HandlesThatNameNoThreadGiveTheNeutralResult) {
    CPoly quick = Start("Quick");
    struct Case {
        CPoly handle;
        const char* pszReport;  // nullptr: none
    };
    const Case cases[] = {
        {CPoly::Int(5), "POINTER"},
        {CPoly::Pointer(quick.PtrValue(), kAtomCodeHandle), "THREAD_HANDLE"},
        // The right class, but no thread behind the handle: the system's invalid handle.
        {CPoly::Pointer(0x7FFFF, kAtomThreadHandle), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszReport ? c.pszReport : "dead handle");
        // The reports come as boxes, answered so that each handler carries on.
        sysfunctest::CRecordedBoxes boxes;
        m_reports.clear();
        platform::SetLastError(0);
        EXPECT_EQ(Value("ExitCode", {c.handle}), CPoly::Int(-1));
        EXPECT_EQ(Value("Wait", {c.handle, CPoly::Int(10)}), CPoly::Int(-1));
        EXPECT_EQ(Value("Stop", {c.handle}), CPoly::Bool(0));
        // Anything but a POINTER asks for the calling thread's times.
        bool bPointer = c.handle.m_nTag == kPolyPointer;
        CPoly times = Value("Times", {c.handle});
        ASSERT_EQ(times.m_nTag, kPolyArray);
        EXPECT_EQ(times.Head()->m_nCount, bPointer ? 0u : 4u);
        const std::vector<std::string>& reports = boxes.m_texts;
        if (!c.pszReport) {
            EXPECT_TRUE(reports.empty()) << reports.front();
            EXPECT_TRUE(m_reports.empty()) << m_reports.front();
            EXPECT_EQ(platform::GetLastError(), 6u);
            continue;
        }
        ASSERT_EQ(reports.size(), bPointer ? 4u : 3u);
        for (const std::string& strReport : reports)
            EXPECT_NE(strReport.find(c.pszReport), std::string::npos) << strReport;
    }
}

uint64_t FileTimeNow() {
    auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
    return 116444736000000000ull + uint64_t(n / 100);
}

double Element(const CPoly& array, uint32_t i) {
    EXPECT_EQ(array.Head()->m_pElements[i].m_nTag, kPolyReal);
    return array.Head()->m_pElements[i].RealValue();
}

TEST_F(ThreadScripts, ThreadTimesOfTheCallingAndOfAnEndedThread) {
    CPoly own = Value("OwnTimes");
    ASSERT_EQ(own.m_nTag, kPolyArray);
    ASSERT_EQ(own.Head()->m_nCount, 4u);
    EXPECT_GT(Element(own, 0), 1e17);  // after 1918
    EXPECT_LT(Element(own, 0), double(FileTimeNow()));
    EXPECT_EQ(Element(own, 1), 0.0);
    EXPECT_GT(Element(own, 2) + Element(own, 3), 0.0);

    uint64_t nBefore = FileTimeNow();
    CPoly sleeper = Start("Sleeper");
    CPoly live = Value("Times", {sleeper});
    ASSERT_EQ(live.Head()->m_nCount, 4u);
    EXPECT_GE(Element(live, 0), double(nBefore));
    EXPECT_EQ(Element(live, 1), 0.0);
    ASSERT_EQ(Value("Wait", {sleeper, CPoly{}}), CPoly::Int(0));
    CPoly ended = Value("Times", {sleeper});
    ASSERT_EQ(ended.Head()->m_nCount, 4u);
    EXPECT_EQ(Element(ended, 0), Element(live, 0));
    // It slept 300 ms between its creation and its end.
    EXPECT_GE(Element(ended, 1) - Element(ended, 0), 2.9e6);
    EXPECT_LE(Element(ended, 1), double(FileTimeNow()));
}

TEST_F(ThreadScripts, TerminateThreadRaisesTheIllegalInstructionWhereTheThreadIs) {
    for (const char* pszFunction : {"Looper", "LongSleeper", "Waiter"}) {
        SCOPED_TRACE(pszFunction);
        Call("ClearFlags");
        CPoly other;
        if (std::string(pszFunction) == "Waiter") {
            other = Start("LongSleeper");
            AwaitFlag("Looping");
            Call("ClearFlags");
            Call("SetOther", {other});
        }
        CPoly handle = Start(pszFunction);
        AwaitFlag("Looping");
        EXPECT_EQ(Value("Stop", {handle}), CPoly::Bool(1));
        EXPECT_EQ(Value("Wait", {handle, CPoly::Int(5000)}), CPoly::Int(0));
        EXPECT_EQ(Extern("Caught"), "-1073741795");  // 0xC000001D
        // Once ended there is nothing to interrupt.
        EXPECT_EQ(Value("Stop", {handle}), CPoly::Bool(0));
        if (other.IsNil()) continue;
        // The waiter's interrupt left the thread it waited on running.
        EXPECT_EQ(Value("ExitCode", {other}), CPoly::Int(259));
        EXPECT_EQ(Value("Stop", {other}), CPoly::Bool(1));
        EXPECT_EQ(Value("Wait", {other, CPoly::Int(5000)}), CPoly::Int(0));
    }
}

TEST_F(ThreadScripts, RaiseExceptionIsFilteredLikeAFaultOfTheMachine) {
    struct Case {
        CPoly code;
        std::string expect;
    };
    const Case cases[] = {
        {CPoly::Int(int32_t(0xE06D7361)), "100000"},  // the program's own codes
        {CPoly::Int(int32_t(0xC0000005)), "-1073741819"},
        {CPoly::Real(7.6), "8"},
        {CPoly{}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(Call("Raise", {c.code}), c.expect);
    }
    // Without a TRY the call ends with the exception's report.
    m_reports.clear();
    EXPECT_EQ(Call("RaiseBare", {CPoly::Int(int32_t(0xC0000005))}), "<none>");
    ASSERT_FALSE(m_reports.empty());
    EXPECT_NE(m_reports[0].find("RT Exception::"), std::string::npos) << m_reports[0];
}

TEST_F(ThreadScripts, SetLastErrorSetsOnlyTheCallingThreads) {
    EXPECT_EQ(Call("SetErr", {CPoly::Int(5)}), "5");
    EXPECT_EQ(platform::GetLastError(), 5u);
    CPoly handle = Start("ErrOfThread");
    ASSERT_EQ(Value("Wait", {handle, CPoly{}}), CPoly::Int(0));
    EXPECT_EQ(Extern("ThreadErr"), "0");
    EXPECT_EQ(platform::GetLastError(), 5u);
}

}  // namespace

// The link to a real waiting-window process, with a stand-in program in its place: a process
// that ignores its pipe is ended within the limits and leaves nothing behind; the cancels it
// writes reach the program's flag and the main frame's keys through the reader thread; a
// program that cannot start leaves the busy window off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/busy/WaitWindows.h"
#include "platform/process/ChildProcess.h"
#include "app/frame/FrameKeys.h"
#include "base/settings/UserSettings.h"
#include "rooms/testing/RoomFakes.h"

namespace {

const char* const kStandIn = TESS_WAIT_FIXTURES "/waiting_windows_stand_in.py";

bool ProcessAlive(int32_t nPid) { return platform::ProcessExists(nPid); }

class WaitProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = UserSettings();
        CUserSettings s = m_previous;
        s.m_bBusyWindow = true;
        s.m_bTransitUI = false;
        SetUserSettings(s);
        while (TakePendingFrameEsc() == EPendingKey::Esc) {}
    }
    void TearDown() override {
        InstallWaitWindows(nullptr);
        SetWaitWindowsProgram({});
        SetUserSettings(m_previous);
    }
    CUserSettings m_previous;
};

TEST_F(WaitProcessTest, AProcessThatIgnoresItsPipeIsEndedWithinTheLimits) {
    roomstest::CTraceLogCapture trace;
    SetWaitWindowsProgram(kStandIn, {"deaf"});
    EXPECT_EQ(StartBusy(), 1);
    const int32_t nPid = WaitWindowsProcessId();
    ASSERT_TRUE(ProcessAlive(nPid));
    ASSERT_TRUE(WaitWindows()->BusyExists());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExitBusy(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    EXPECT_TRUE(trace.Has("F ExitBusy\n"));
    EXPECT_FALSE(ProcessAlive(nPid));
    EXPECT_EQ(WaitWindowsProcessId(), 0);
}

TEST_F(WaitProcessTest, EachCancelSetsTheFlagAndPostsOneEsc) {
    SetWaitWindowsProgram(kStandIn, {"cancel"});
    EXPECT_EQ(StartEntryWait(), 1);
    std::shared_ptr<CWaitWindows> pWait = WaitWindows();
    ASSERT_TRUE(pWait && pWait->EntryWaitExists());
    EXPECT_EQ(ShowEntryWait("bob"), 1);
    // The four cancels come on the reader thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PendingFrameKeys() < 4 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(pWait->EntryCancelled());
    int nEsc = 0;
    while (TakePendingFrameEsc() == EPendingKey::Esc) ++nEsc;
    EXPECT_EQ(nEsc, 4);
    EXPECT_EQ(HideEntryWait(), 1);
    const int32_t nPid = WaitWindowsProcessId();
    EXPECT_EQ(ExitentryWait(), 1);
    EXPECT_FALSE(ProcessAlive(nPid));
}

TEST_F(WaitProcessTest, AProgramThatCannotStartLeavesTheBusyWindowOff) {
    roomstest::CTraceLogCapture trace;
    SetWaitWindowsProgram("/nonexistent/tessarand");
    EXPECT_EQ(StartBusy(), 1);
    EXPECT_TRUE(trace.Has("No init CBusyWnd\n"));
    EXPECT_EQ(BeginBusy(0, 0), 0);
    EXPECT_EQ(WaitWindowsProcessId(), 0);
}

}  // namespace

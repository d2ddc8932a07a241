// The master tick's order, countdowns and guards with a fake clock and recording services.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/view/tests/ViewFakes.h"

namespace {

using viewtest::CServicesFake;

// Compares whole lines, so "RoomTimer 5" does not count "RoomTimer 55".
int Count(const std::vector<std::string>& calls, const std::string& s) {
    return int(std::count(calls.begin(), calls.end(), s));
}

// Makes every step due on one tick and compares the whole record, so a step that moves, repeats or
// goes missing fails the test. "Animate 1000" carries the fake clock's time, while "Downloader 40"
// carries the tick's length.
TEST(MasterTickTest, OneTickRunsEveryStepInOrder) {
    CServicesFake s;
    s.nOptions = kUserOptionCoop;
    s.nWaiters = 2;
    s.bWalking = true;
    CMasterTick tick;
    // A countdown as long as the tick runs out on each tick, the recorded one included.
    tick.m_spaceSends = tick.m_xfer = tick.m_snapshot = {40, 40};
    tick.SetRoomTimer(77, 40);
    tick.SetFolderWatch(true);
    for (int i = 0; i < 49; ++i) tick.Tick(s, 40);  // the folder watch is due at the 50th
    // Throws away the lines of the 49 ticks before, leaving only the 50th to compare.
    s.Take();
    tick.Tick(s, 40);
    EXPECT_EQ(s.Take(),
              (std::vector<std::string>{"Animate 1000", "Downloader 40", "Coop", "ITS", "Xfer",
                                        "Snapshot", "RoomTimer 77", "FolderWatch", "FrameStep room",
                                        "Pulse", "ResendWalk", "Caption"}));
}

// Notes the tick numbers on which each countdown ran out, which shows the period it was reloaded
// with.
TEST(MasterTickTest, CountdownsReloadWithTheirPeriods) {
    CServicesFake s;
    CMasterTick tick;
    tick.m_spaceSends = {500, 500};
    tick.SetRoomTimer(5, 100);
    std::vector<int> room, sends;
    for (int i = 1; i <= 30; ++i) {
        tick.Tick(s, 40);
        const std::vector<std::string> calls = s.Take();
        if (Count(calls, "RoomTimer 5")) room.push_back(i);
        if (Count(calls, "ITS")) sends.push_back(i);
    }
    // 100 ms under 40 ms ticks: every third tick; 500 ms: the 13th, then every 13th.
    EXPECT_EQ(room, (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
    // 13 ticks make 520 ms, the first point past 500. Were the extra 20 ms carried over, the
    // second send would come at 1000 ms, on tick 25; 26 shows a reload with the full period.
    EXPECT_EQ(sends, (std::vector<int>{13, 26}));
    // A room timer of 0 runs nothing; sends stay off while the space manager does not send.
    tick.SetRoomTimer(0, 100);
    s.bSends = false;
    // 40 ticks last 1600 ms, long enough for either countdown to run out several times if it were
    // still running.
    for (int i = 0; i < 40; ++i) tick.Tick(s, 40);
    const std::vector<std::string> calls = s.Take();
    EXPECT_EQ(Count(calls, "RoomTimer 5") + Count(calls, "RoomTimer 0"), 0);
    EXPECT_EQ(Count(calls, "ITS"), 0);
}

// 0x6 differs from the refused 0x4 only in bit 0x2, so that bit alone switches the step on. Two
// ticks give two calls because no countdown stands before it.
TEST(MasterTickTest, CooperationRunsEveryTickOnlyWithItsFlag) {
    CServicesFake s;
    CMasterTick tick;
    for (uint32_t nOptions : {0x0u, 0x4u, 0x1u}) {
        s.nOptions = nOptions;
        tick.Tick(s, 40);
        EXPECT_EQ(Count(s.Take(), "Coop"), 0) << nOptions;
    }
    s.nOptions = 0x6;
    tick.Tick(s, 40);
    tick.Tick(s, 40);
    EXPECT_EQ(Count(s.Take(), "Coop"), 2);
}

// The fake's FrameStep calls fnInFrame, which starts a second tick while the first is still inside
// its frame step.
TEST(MasterTickTest, ANestedTickRunsTheCountdownsAndEndsBeforeTheFrameStep) {
    CServicesFake s;
    s.nWaiters = 1;
    s.bWalking = true;
    CMasterTick tick;
    tick.m_xfer = {40, 40};
    int nDepth = 0;
    std::vector<std::string> nested;
    s.fnInFrame = [&] {
        // Only the first frame step nests a tick. Without this, a nested tick that did reach the
        // frame step would recurse without end, and the plain tick at the end of the test would
        // nest too.
        if (nDepth++ != 0) return;
        // Clears the outer tick's lines up to and including its "FrameStep room", so that nested
        // holds the inner tick alone and outer holds only what follows it.
        s.Take();
        tick.Tick(s, 40);
        nested = s.Take();
    };
    tick.Tick(s, 40);
    EXPECT_EQ(Count(nested, "Xfer"), 1);
    EXPECT_EQ(Count(nested, "Downloader 40"), 1);
    // None of the frame's steps: no frame, no pulse, no resent walk, no caption reset.
    for (const std::string& strCall : nested) {
        EXPECT_NE(strCall.rfind("FrameStep", 0), 0u) << strCall;
        EXPECT_NE(strCall, "Pulse");
        EXPECT_NE(strCall, "ResendWalk");
        EXPECT_NE(strCall, "Caption");
    }
    // The outer tick finishes its own, and the next tick is not nested.
    const std::vector<std::string> outer = s.Take();
    EXPECT_EQ(Count(outer, "ResendWalk") + Count(outer, "Pulse"), 2) << outer.size();
    // A frame step here shows that the mark of a running tick was taken back when the outer tick
    // ended.
    tick.Tick(s, 40);
    EXPECT_EQ(Count(s.Take(), "FrameStep room"), 1);
}

// The number of waiters only decides whether there is a pulse: three waiters still get one.
TEST(MasterTickTest, WaitersGetOnePulseAndNoneWithoutWaiters) {
    CServicesFake s;
    CMasterTick tick;
    tick.Tick(s, 40);
    EXPECT_EQ(Count(s.Take(), "Pulse"), 0);
    s.nWaiters = 3;
    tick.Tick(s, 40);
    EXPECT_EQ(Count(s.Take(), "Pulse"), 1);
}

// The fake's ShowBrowser clears bRoom, so the second tick finds no room shown and does not ask
// again, while the frame step goes on for the browser.
TEST(MasterTickTest, WithoutAUserTheRoomGivesWayToTheBrowserOnce) {
    CServicesFake s;
    s.bUser = false;
    CMasterTick tick;
    tick.Tick(s, 40);
    tick.Tick(s, 40);
    const std::vector<std::string> calls = s.Take();
    EXPECT_EQ(Count(calls, "ShowBrowser"), 1);
    EXPECT_EQ(Count(calls, "FrameStep browser"), 2);
}

// An empty record also rules out trace lines, since the fake writes those into the same list.
TEST(MasterTickTest, AFailedEntryStopsEveryTimerOfTheView) {
    viewtest::CWindowFake window;
    CServicesFake s;
    CTessarandView view(window, s);
    view.MasterTick().SetRoomTimer(5, 10);
    s.bFailedEntry = true;
    for (int64_t nId : {int64_t(9393), kMessageTimer}) view.OnTimer(nId);
    EXPECT_TRUE(s.Take().empty());
    // The same view now answers the message timer, so the silence before came from the failed
    // entry and not from an id it ignores.
    s.bFailedEntry = false;
    view.OnTimer(kMessageTimer);
    const std::vector<std::string> calls = s.Take();
    EXPECT_EQ(Count(calls, "StopMessageTimer"), 1);
    EXPECT_EQ(Count(calls, "DelAllBalloons"), 1);
}

}  // namespace

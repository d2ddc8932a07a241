// The busy window's and the entry-wait dialog's states as the main thread keeps them, over a
// recording link: which messages go out, in which order, with which priorities, and what each
// call answers. The small progress dialog's one-at-a-time rule, the busy window's layout and
// the frame's pending keys.
#include "app/busy/WaitWindows.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/busy/BusyLayout.h"
#include "app/busy/SmallProgress.h"
#include "app/frame/FrameKeys.h"
#include "base/settings/UserSettings.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/testing/RoomFakes.h"

namespace {

std::string KindName(EWaitMsg n) {
    static const std::map<EWaitMsg, std::string> kNames = {
        {EWaitMsg::BusyShow, "show"},        {EWaitMsg::BusyHide, "hide"},
        {EWaitMsg::BusyDefaultTitle, "title"}, {EWaitMsg::BusyDestroy, "destroy"},
        {EWaitMsg::BusyCenter, "center"},    {EWaitMsg::BusyTextId, "textid"},
        {EWaitMsg::BusyText, "text"},        {EWaitMsg::EntryShow, "eshow"},
        {EWaitMsg::EntryHide, "ehide"},      {EWaitMsg::EntryText, "etext"},
        {EWaitMsg::EntryDestroy, "edestroy"}, {EWaitMsg::BusyCreate, "create"},
        {EWaitMsg::EntryCreate, "ecreate"}};
    return kNames.at(n);
}

struct CLinkLog {
    std::vector<std::string> lines;
    bool bLaunches = true;
    // Answers by kind; a kind without one is answered 1, "none" gives no answer.
    std::map<EWaitMsg, std::optional<int32_t>> answers;
    bool bEndsAtClose = true;
};

class CRecordingLink : public IWaitLink {
public:
    explicit CRecordingLink(std::shared_ptr<CLinkLog> pLog) : m_pLog(std::move(pLog)) {}
    bool Launch() override {
        m_pLog->lines.push_back("launch");
        return m_pLog->bLaunches;
    }
    uint32_t Post(const CWaitMsg& msg) override {
        std::string line = KindName(msg.nKind);
        if (msg.nKind == EWaitMsg::BusyText || msg.nKind == EWaitMsg::EntryText)
            line += " '" + msg.strText + "'";
        else if (msg.nKind == EWaitMsg::BusyCenter)
            line += " " + std::to_string(msg.rect[0]) + "," + std::to_string(msg.rect[3]);
        else if (msg.nKind == EWaitMsg::BusyShow || msg.nKind == EWaitMsg::BusyTextId ||
                 msg.nKind == EWaitMsg::BusyDefaultTitle)
            line += " " + std::to_string(msg.nValue);
        m_pLog->lines.push_back(line);
        auto it = m_pLog->answers.find(msg.nKind);
        m_answers[++m_nSeq] = it == m_pLog->answers.end() ? std::optional<int32_t>(1) : it->second;
        return m_nSeq;
    }
    // Only the wait for a window's start is longer than a send's.
    std::optional<int32_t> Await(uint32_t nSeq, int nWaitMs) override {
        if (nWaitMs > kWaitSendMs) m_pLog->lines.push_back("await start");
        return m_answers.at(nSeq);
    }
    void SetPriority(int32_t nLevel) override {
        m_pLog->lines.push_back("prio " + std::to_string(nLevel));
    }
    bool Close(int nWaitMs) override {
        m_pLog->lines.push_back("close /" + std::to_string(nWaitMs));
        return m_pLog->bEndsAtClose;
    }

private:
    std::shared_ptr<CLinkLog> m_pLog;
    std::map<uint32_t, std::optional<int32_t>> m_answers;
    uint32_t m_nSeq = 0;
};

using Lines = std::vector<std::string>;

class WaitWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = UserSettings(); }
    void TearDown() override { SetUserSettings(m_previous); }
    void Settings(bool bBusyWindow, bool bTransitUI) {
        CUserSettings s = m_previous;
        s.m_bBusyWindow = bBusyWindow;
        s.m_bTransitUI = bTransitUI;
        SetUserSettings(s);
    }
    Lines Take() { return std::exchange(m_pLog->lines, {}); }

    std::shared_ptr<CLinkLog> m_pLog = std::make_shared<CLinkLog>();
    CWaitWindows m_wait{std::make_unique<CRecordingLink>(m_pLog)};
    CUserSettings m_previous;
};

// The busy window: started at the lowest priority, shown at below normal with its text and
// flags, the flags handed back at its end, and each state's refusals sending nothing.
TEST_F(WaitWindowsTest, TheBusyWindowFollowsItsStates) {
    Settings(true, false);
    EXPECT_EQ(m_wait.StartBusy(), 1);
    EXPECT_EQ(Take(), (Lines{"launch", "create"}));
    // Its answer is awaited when the window is first needed.
    EXPECT_TRUE(m_wait.BusyExists());
    EXPECT_EQ(Take(), (Lines{"await start", "prio -2"}));
    EXPECT_TRUE(m_wait.BusyExists());
    EXPECT_EQ(Take(), Lines{});

    struct Case {
        const char* pszWhat;
        std::function<int(CWaitWindows&)> fn;
        int nAnswer;
        Lines sent;
    };
    uint32_t nFlags = 99;
    const Case kCases[] = {
        {"EndBusy before any begin", [&](CWaitWindows& w) { return w.EndBusy(&nFlags); }, 0, {}},
        {"SetBusyText while hidden", [](CWaitWindows& w) { return w.SetBusyText("x"); }, 1,
         {"prio 0", "text 'x'", "prio -2"}},
        {"BeginBusy(0, 2) keeps the text", [](CWaitWindows& w) { return w.BeginBusy(0, 2); }, 1,
         {"prio -1", "title 0", "show 2"}},
        {"a second BeginBusy", [](CWaitWindows& w) { return w.BeginBusy(672, 1); }, 0, {}},
        {"EndBusy", [&](CWaitWindows& w) { return w.EndBusy(&nFlags); }, 1, {"hide", "prio -2"}},
        {"EndBusy again", [](CWaitWindows& w) { return w.EndBusy(nullptr); }, 0, {}},
        {"BeginBusy with an id", [](CWaitWindows& w) { return w.BeginBusy(868, 1); }, 1,
         {"prio -1", "textid 868", "show 1"}},
        {"EndBusy without out", [](CWaitWindows& w) { return w.EndBusy(nullptr); }, 1,
         {"hide", "prio -2"}},
        {"BeginBusy with a text", [](CWaitWindows& w) { return w.BeginBusyText("y", 0); }, 1,
         {"prio -1", "text 'y'", "show 0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(c.fn(m_wait), c.nAnswer);
        EXPECT_EQ(Take(), c.sent);
    }
    EXPECT_EQ(nFlags, 2u);
    // The window's answer to a text is its own (the process answers 0).
    m_pLog->answers[EWaitMsg::BusyText] = 0;
    EXPECT_EQ(m_wait.SetBusyText("z"), 0);
    Take();
    // The end: destroyed above normal, then the process waited for.
    EXPECT_EQ(m_wait.ExitBusy(), 1);
    EXPECT_EQ(Take(), (Lines{"prio 1", "destroy", "close /8000"}));
    EXPECT_FALSE(m_wait.BusyExists());
    EXPECT_EQ(m_wait.BeginBusy(0, 0), 0);
    EXPECT_EQ(m_wait.ExitBusy(), 1);
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(WaitWindowsTest, WithTheBusyWindowOffNothingShows) {
    Settings(false, false);
    m_wait.StartBusy();
    EXPECT_TRUE(m_wait.BusyExists());
    Take();
    uint32_t nFlags = 99;
    EXPECT_EQ(m_wait.BeginBusy(0, 2), 0);
    EXPECT_EQ(m_wait.EndBusy(&nFlags), 0);
    EXPECT_EQ(Take(), Lines{});
    // The window exists: its flags (none shown yet) are handed back.
    EXPECT_EQ(nFlags, 0u);
}

// A process that does not start, or does not answer the start, leaves nothing behind and no
// window to show.
TEST_F(WaitWindowsTest, AStartThatFailsIsTracedAndLeavesNoProcess) {
    Settings(true, false);
    roomstest::CTraceLogCapture trace;
    m_pLog->bLaunches = false;
    EXPECT_EQ(m_wait.StartBusy(), 1);
    EXPECT_EQ(Take(), (Lines{"launch", "close /0"}));
    EXPECT_TRUE(trace.Has("No init CBusyWnd\n"));
    EXPECT_EQ(m_wait.BeginBusy(0, 0), 0);

    m_pLog->bLaunches = true;
    m_pLog->answers[EWaitMsg::EntryCreate] = std::nullopt;
    EXPECT_EQ(m_wait.StartEntryWait(), 1);
    EXPECT_EQ(Take(), (Lines{"launch", "ecreate"}));
    EXPECT_FALSE(m_wait.EntryWaitExists());
    EXPECT_EQ(Take(), (Lines{"await start", "close /0", "prio -2"}));
    EXPECT_TRUE(trace.Has("Couldn't init CEntryWaitDlg!\n"));
    EXPECT_EQ(m_wait.ExitentryWait(), 1);
    EXPECT_EQ(Take(), Lines{});
}

// The entry-wait dialog: shown with the text (the cancel flag cleared), refused while shown,
// hidden once; a cancel sets the flag and posts Esc; with TransitUI nothing at all.
TEST_F(WaitWindowsTest, TheEntryWaitDialogFollowsItsStates) {
    Settings(true, false);
    int nPosted = 0;
    m_wait.SetCancelPoster([&] { ++nPosted; });
    EXPECT_EQ(m_wait.StartEntryWait(), 1);
    EXPECT_EQ(Take(), (Lines{"launch", "ecreate"}));
    m_wait.OnEntryCancel(EEntryCancel::Char);
    EXPECT_TRUE(m_wait.EntryCancelled());
    EXPECT_EQ(m_wait.ShowEntryWait("bob"), 1);
    EXPECT_EQ(Take(), (Lines{"await start", "prio -2", "etext 'bob'", "eshow"}));
    EXPECT_FALSE(m_wait.EntryCancelled());
    EXPECT_EQ(m_wait.ShowEntryWait("ann"), 0);
    EXPECT_EQ(Take(), Lines{});
    for (EEntryCancel action :
         {EEntryCancel::Enter, EEntryCancel::Esc, EEntryCancel::Char, EEntryCancel::Close})
        m_wait.OnEntryCancel(action);
    EXPECT_TRUE(m_wait.EntryCancelled());
    EXPECT_EQ(nPosted, 5);
    // Cancelled, the dialog stays until the entry hides it.
    EXPECT_TRUE(m_wait.EntryWaitShown());
    EXPECT_EQ(m_wait.HideEntryWait(), 1);
    EXPECT_EQ(Take(), (Lines{"ehide", "prio -2"}));
    EXPECT_EQ(m_wait.HideEntryWait(), 0);
    // The busy window still runs: the process stays for it.
    m_wait.StartBusy();
    EXPECT_TRUE(m_wait.BusyExists());
    Take();
    EXPECT_EQ(m_wait.ExitentryWait(), 1);
    EXPECT_EQ(Take(), (Lines{"prio 1", "edestroy"}));
    EXPECT_EQ(m_wait.ExitBusy(), 1);
    EXPECT_EQ(Take(), (Lines{"prio 1", "destroy", "close /8000"}));

    Settings(true, true);
    CWaitWindows transit{std::make_unique<CRecordingLink>(m_pLog)};
    EXPECT_EQ(transit.StartEntryWait(), 1);
    EXPECT_EQ(transit.ShowEntryWait("bob"), 0);
    EXPECT_EQ(transit.HideEntryWait(), 0);
    EXPECT_EQ(transit.ExitentryWait(), 1);
    EXPECT_EQ(Take(), Lines{});
}

// An end that the process does not answer, or a process that does not end, is traced.
TEST_F(WaitWindowsTest, AnEndNotSeenIsTraced) {
    Settings(true, false);
    roomstest::CTraceLogCapture trace;
    m_wait.StartBusy();
    m_wait.StartEntryWait();
    m_pLog->answers[EWaitMsg::BusyDestroy] = std::nullopt;
    m_wait.ExitBusy();
    EXPECT_TRUE(trace.Has("F ExitBusy\n"));
    m_pLog->bEndsAtClose = false;
    m_wait.ExitentryWait();
    EXPECT_TRUE(trace.Has("C ExitentryWait\n"));
}

// ---- the small progress dialog ----

struct CProgressLog {
    std::vector<std::string> lines;
};

class CRecordingProgress : public ISmallProgressWindow {
public:
    CRecordingProgress(std::shared_ptr<CProgressLog> pLog, std::string strCaption, bool bBar)
        : m_pLog(std::move(pLog)), m_strCaption(std::move(strCaption)), m_bBar(bBar) {
        m_pLog->lines.push_back("open " + m_strCaption);
    }
    ~CRecordingProgress() override { m_pLog->lines.push_back("destroy " + m_strCaption); }
    bool HasBar() override { return m_bBar; }
    void SetPos(int32_t n) override { m_pLog->lines.push_back("pos " + std::to_string(n)); }

private:
    std::shared_ptr<CProgressLog> m_pLog;
    std::string m_strCaption;
    bool m_bBar;
};

TEST(SmallProgress, OneAtATimeAndTheBarOnlyWithADialog) {
    auto pLog = std::make_shared<CProgressLog>();
    EXPECT_TRUE(OpenSmallProgressDlg("none made"));
    EXPECT_FALSE(SetSmallProgressPos(10));
    SetSmallProgressMaker([&](const std::string& strCaption)
                              -> std::unique_ptr<ISmallProgressWindow> {
        if (strCaption == "fails") return nullptr;
        return std::make_unique<CRecordingProgress>(pLog, strCaption, strCaption != "barless");
    });
    EXPECT_TRUE(OpenSmallProgressDlg("first"));
    EXPECT_TRUE(SetSmallProgressPos(40));
    EXPECT_TRUE(OpenSmallProgressDlg("second"));
    EXPECT_TRUE(OpenSmallProgressDlg("barless"));
    EXPECT_FALSE(SetSmallProgressPos(50));
    // A creation that fails still answers true; the old dialog is gone all the same.
    EXPECT_TRUE(OpenSmallProgressDlg("fails"));
    EXPECT_FALSE(SmallProgressOpen());
    EXPECT_FALSE(SetSmallProgressPos(60));
    OpenSmallProgressDlg("last");
    CloseSmallProgressDlg();
    CloseSmallProgressDlg();
    EXPECT_EQ(pLog->lines, (std::vector<std::string>{"open first", "pos 40", "destroy first",
                                                     "open second", "destroy second",
                                                     "open barless", "destroy barless",
                                                     "open last", "destroy last"}));
    SetSmallProgressMaker(nullptr);
}

// ---- the busy window's layout ----

TEST(BusyLayout, PlaceHintsAndButton) {
    EXPECT_EQ(BusyStartRect(1280, 1024), (CBusyRect{480, 216, 800, 376}));
    EXPECT_EQ(BusyCenteredOn({100, 100, 740, 580}), (CBusyRect{260, 260, 580, 420}));
    for (auto [nFlags, bShown] : std::initializer_list<std::pair<uint32_t, bool>>{
             {0, false}, {1, false}, {2, true}, {3, false}, {6, true}}) {
        SCOPED_TRACE(nFlags);
        EXPECT_EQ(BusyHintsShown(nFlags), bShown);
    }
    EXPECT_EQ(BusyHintRects(320, 160)[0], (CBusyRect{0, 133, 320, 145}));
    EXPECT_EQ(BusyHintRects(320, 160)[1], (CBusyRect{0, 146, 320, 158}));
    EXPECT_EQ(BusyButtonRect(320, 160, 80, 24), (CBusyRect{120, 132, 200, 156}));
}

TEST(BusyLayout, TheTextBreaksAtBlanksAndLineEnds) {
    // Every character 10 wide.
    auto measure = [](std::string_view s) { return int32_t(s.size() * 10); };
    struct Case {
        const char* pszText;
        std::vector<std::string> lines;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", {}},
             {"short", {"short"}},
             {"two words fit", {"two words", "fit"}},
             {"line\nend", {"line", "end"}},
             {"abcdefghijklmn", {"abcdefghij", "klmn"}},
             {"  lead  and  trail  ", {"lead  and", "trail"}}}) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(BreakBusyText(c.pszText, 100, measure), c.lines);
    }
}

// ---- the frame's pending keys ----

TEST(FrameKeys, AnEscIsTakenOnlyWhenItIsFirst) {
    while (TakePendingFrameEsc() == EPendingKey::Esc) {}
    EXPECT_EQ(TakePendingFrameEsc(), EPendingKey::None);
    PostFrameKeyDown(kFrameKeyEscape);
    PostFrameKeyDown(kFrameKeyEscape);
    EXPECT_EQ(PendingFrameKeys(), 2u);
    EXPECT_EQ(TakePendingFrameEsc(), EPendingKey::Esc);
    EXPECT_EQ(TakePendingFrameEsc(), EPendingKey::Esc);
    EXPECT_EQ(TakePendingFrameEsc(), EPendingKey::None);
    PostFrameKeyDown('A');
    PostFrameKeyDown(kFrameKeyEscape);
    EXPECT_EQ(TakePendingFrameEsc(), EPendingKey::Other);
    // The frame's queue reaches them: nothing takes them, and they go.
    platform::MainQueue().RunPending();
    EXPECT_EQ(PendingFrameKeys(), 0u);
}

}  // namespace

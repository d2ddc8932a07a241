// The main frame's logic over a recording window: its layout numbers, the chat pane's setting,
// the close behind the exit dialog, the activation's tick interval, the frame's rows of the
// message table, the shell port's frame members and the document's close.
#include "app/frame/MainFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actors/world/sysfuncs/ActorProgramSysfuncs.h"
#include "app/EndAppDlg.h"
#include "app/TessarandDoc.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/FrameKeys.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/MainFrameHandlers.h"
#include "base/program/AppHooks.h"
#include "rooms/Room.h"
#include "script/compiler/Diagnostics.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgStep;
using toolkittest::CScriptedDialogRunner;

// Stands in for the real window and keeps two kinds of evidence. Actions whose order matters go
// into m_notes as short words, while the rectangle, the menu flag, the view mode and the right
// pane plans go into fields. A member that adds no note, such as ShowMenu, is missing from the
// lists a test compares with Take, so adding one here changes those lists.
class CRecordingFrameWindow : public IMainFrameWindow {
public:
    CRectL WindowRect() override { return m_rc; }
    // The rectangle is stored as well as noted, so WindowRect gives the moved position back and a
    // test can check the numbers through the port.
    void MoveWindow(const CRectL& rc) override {
        m_rc = rc;
        Note("Move");
    }
    int32_t ClientHeight() override { return 600; }
    bool RaiseFrame() override {
        Note("Raise");
        return true;
    }
    void EnableInput(bool bOn) override { Note(bOn ? "Enable" : "Disable"); }
    bool MenuShown() override { return m_bMenu; }
    void ShowMenu(bool bOn) override { m_bMenu = bOn; }
    void MaximizeFrame() override { Note("Maximize"); }
    void MinimizeFrame() override { Note("Minimize"); }
    // The answer steers the caller: with m_bStored false the frame goes on to place the window
    // itself, with true it leaves the position alone.
    bool LoadPlacement(const std::string& strName) override {
        Note("Load " + strName);
        return m_bStored;
    }
    void LayoutChatPane(bool bShow) override { Note(bShow ? "ChatShown" : "ChatHidden"); }
    void ShowViewMode(int32_t nMode) override { m_nMode = nMode; }
    void FocusView() override { Note("Focus"); }
    void RequestClose() override { Note("Close"); }
    void PumpMessages() override { Note("Pump"); }
    void CaptionTick() override { Note("CaptionTick"); }
    // The right pane's tests depend on this width: the plans they expect are worked out for 1000.
    int32_t ClientWidth() override { return 1000; }
    void ApplyRightPane(const CRightPanePlan& plan) override { m_plans.push_back(plan); }
    // Answers whether there is a menu, not whether anything changed; the frame turns this into the
    // 0 or 1 of EnableRoomMenus.
    bool EnableMenuItems(bool bEnable) override {
        Note(bEnable ? "MenusOn" : "MenusOff");
        return m_bMenu;
    }
    bool BusyAnimation(bool bOn) override {
        Note(bOn ? "BusyOn" : "BusyOff");
        return false;
    }
    void RestyleWindows() override { Note("Restyle"); }
    void RedrawFrameBar() override { Note("RedrawBar"); }
    void HideRoomView() override { Note("HideView"); }

    void Note(std::string str) { m_notes.push_back(std::move(str)); }
    // The exchange hands the notes over and leaves an empty list, so a comparison covers just the
    // calls since the last Take. Leaving out a Take lets earlier notes spill into the next
    // comparison.
    std::vector<std::string> Take() { return std::exchange(m_notes, {}); }

    CRectL m_rc{10, 20, 330, 260};
    bool m_bMenu = false;
    bool m_bStored = false;
    // Stays -1 until the frame passes a mode to ShowViewMode.
    int32_t m_nMode = -1;
    std::vector<std::string> m_notes;
    std::vector<CRightPanePlan> m_plans;
};

// Gives the tests a registry scope, recording ports and scripted dialogs. It makes no CMainFrame,
// because several tests first check what happens without one; a test that needs a frame builds it
// over m_window, which outlives it as a member of the fixture.
class MainFrameTest : public ::testing::Test {
protected:
    // SetModalRunner returns the runner it replaces, which TearDown must put back so that later
    // tests do not run their dialogs on this fixture's scripts.
    void SetUp() override { m_pPrevious = SetModalRunner(m_pDialogs); }
    void TearDown() override {
        SetModalRunner(m_pPrevious);
        // The current interval is not held by the fixture, and the activation test leaves it at
        // 700. Copying the fast interval into it gives the next test the same start whatever this
        // one did.
        SetMasterTickInterval(kTickCurrent, MasterTickInterval(kTickFast));
    }

    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;
    std::shared_ptr<CScriptedDialogRunner> m_pDialogs = std::make_shared<CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> m_pPrevious;
    CRecordingFrameWindow m_window;
};

// A stored height counts from 0 up to and including the client height of 500. Outside that the
// result is 500 / 5 = 100, so "501" and "-1" both give 100. Empty or non-numeric text also gives
// 100 and is not read as 0, which would be a valid height.
TEST(MainFrameLayout, StoredLogHeightsOutsideTheClientFallBackToAFifth) {
    struct Case {
        const char* pszSetting;
        int32_t nExpect;
    };
    for (auto [pszSetting, nExpect] : std::initializer_list<Case>{
             {"100000", 100}, {"120", 120}, {"500", 500}, {"0", 0}, {"501", 100}, {"-1", 100},
             {"", 100}, {"tall", 100}}) {
        SCOPED_TRACE(pszSetting);
        EXPECT_EQ(LogPaneHeight(pszSetting, 500), nExpect);
    }
}

TEST(MainFrameLayout, PanesAndFirstPlacement) {
    // The right pane has a fixed 350 and the left one takes the rest, 1000 - 350 = 650, but never
    // less than 10: a client of 300 would leave -50 and gets 10, so the two widths may add up to
    // more than the client.
    EXPECT_EQ(RightPaneWidths(1000), (std::array<int32_t, 2>{650, 350}));
    EXPECT_EQ(RightPaneWidths(300), (std::array<int32_t, 2>{10, 350}));
    EXPECT_EQ(DefaultMainRect({0, 0, 1280, 1024}), (CRectL{50, 50, 1230, 974}));
    // The inset of 50 is measured from the desktop's own edges, not from zero: left 100 + 50 =
    // 150, top 30 + 50 = 80, right 900 - 50 = 850, bottom 630 - 50 = 580.
    EXPECT_EQ(DefaultMainRect({100, 30, 900, 630}), (CRectL{150, 80, 850, 580}));
    // The chat row hidden gives the top row everything; shown again before any row heights were
    // kept, two thirds and one third.
    EXPECT_EQ(HiddenChatRows(600), (CChatRows{600, 4096, 0, 0}));
    // Of 600, two thirds are 400 and one third is 200; each comes out one less, as 399 and 199.
    // Rows that were kept are returned unchanged, as the next check shows, with their 30 instead
    // of the default 50.
    EXPECT_EQ(ShownChatRows(600, std::nullopt), (CChatRows{399, 50, 199, 0}));
    EXPECT_EQ(ShownChatRows(600, CChatRows{420, 30, 180, 0}), (CChatRows{420, 30, 180, 0}));
}

TEST(MainFrameLayout, TheRightPaneOpensWithOneOfItsWindowsAndClosesWithBoth) {
    using EColumn = CRightPanePlan::EColumn;
    using Widths = std::array<int32_t, 2>;
    struct Case {
        int32_t nWhich;
        int32_t nClient;
        CRightPanePlan plan;
    };
    // 0 hides the column and is the one case without widths. 1 and 2 show it and name the window.
    // Other numbers, here 7 and -1, leave the column as it is but still carry widths. The client
    // of 360 sits right on the limit: 360 - 350 = 10, the least the left pane gets.
    for (const Case& c : std::initializer_list<Case>{
             {0, 1000, {EColumn::Hide, 0, true, std::nullopt}},
             {1, 1000, {EColumn::Show, 1, false, Widths{650, 350}}},
             {2, 1000, {EColumn::Show, 2, false, Widths{650, 350}}},
             {2, 200, {EColumn::Show, 2, false, Widths{10, 350}}},
             {7, 1000, {EColumn::Keep, 0, false, Widths{650, 350}}},
             {-1, 360, {EColumn::Keep, 0, false, Widths{10, 350}}}}) {
        SCOPED_TRACE(testing::Message() << c.nWhich << " in " << c.nClient);
        EXPECT_EQ(RightPanePlan(c.nWhich, c.nClient), c.plan);
    }
}

TEST_F(MainFrameTest, TheFrameIsTheProgramsOneUntilItGoes) {
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    {
        // The inner block ends the frame's life before the last check: the constructor registers
        // the frame for Get and the destructor takes it out again. Room mode and a shown chat pane
        // are the starting state other tests build on.
        CMainFrame frame(m_window);
        EXPECT_EQ(CMainFrame::Get(), &frame);
        EXPECT_EQ(frame.ViewMode(), kViewModeRoom);
        EXPECT_TRUE(frame.ChatPaneShown());
    }
    EXPECT_EQ(CMainFrame::Get(), nullptr);
}

// "ChatPaneQ7" is written on every call; the layout changes only on a change or when forced.
TEST_F(MainFrameTest, TheChatPaneSettingIsWrittenEvenWhenNothingChanges) {
    CMainFrame frame(m_window);
    struct Case {
        bool bShow, bForce;
        const char* pszSetting;
        std::vector<std::string> layout;
    };
    // The rows run in order on one frame, so each starts from the state the row before left. The
    // first asks for the pane that is already shown and changes no layout; the third repeats the
    // second without effect, and the fourth repeats it with force and lays out again.
    for (const Case& c : std::initializer_list<Case>{
             {true, false, "1", {}},
             {false, false, "0", {"ChatHidden"}},
             {false, false, "0", {}},
             {false, true, "0", {"ChatHidden"}},
             {true, false, "1", {"ChatShown"}}}) {
        SCOPED_TRACE(c.pszSetting);
        // The marker makes a skipped write visible. Without it the third row would still find the
        // "0" of the second and pass even if nothing had been written.
        RegPutString("Settings", "ChatPaneQ7", "x");
        EXPECT_EQ(frame.ShowChatPane(c.bShow, c.bForce), 1);
        EXPECT_EQ(RegGetString("Settings", "ChatPaneQ7", ""), c.pszSetting);
        EXPECT_EQ(m_window.Take(), c.layout);
        EXPECT_EQ(frame.ChatPaneShown(), c.bShow);
    }
}

TEST_F(MainFrameTest, PlacementIsTheStoredOneElseTheDesktopInsetAndRoomModeFollows) {
    CMainFrame frame(m_window);
    // Leaves room mode first, so that the check after the restore proves a change back and not
    // just the starting mode.
    frame.SetViewMode(kViewModeBrowser);
    frame.RestorePlacement({0, 0, 800, 600});
    // The stored placement is tried first; the move to the inset rectangle follows because the
    // window answered that it had none.
    EXPECT_EQ(m_window.Take(), (std::vector<std::string>{"Load MainWindow", "Move"}));
    EXPECT_EQ(m_window.m_rc, (CRectL{50, 50, 750, 550}));
    EXPECT_EQ(frame.ViewMode(), kViewModeRoom);

    m_window.m_bStored = true;
    frame.RestorePlacement({0, 0, 800, 600});
    EXPECT_EQ(m_window.Take(), (std::vector<std::string>{"Load MainWindow"}));

    // While the main window is being created no placement is wanted. The flag is set outside the
    // frame, so it is cleared again here before the test ends.
    SetCreatingMainWindow(true);
    EXPECT_FALSE(frame.PlacementWanted());
    SetCreatingMainWindow(false);
    EXPECT_TRUE(frame.PlacementWanted());
}

// Cancelled, the close changes nothing; confirmed, it keeps "SaveOnExit" and the exiting state.
TEST_F(MainFrameTest, OnlyAConfirmedExitDialogLetsTheFrameClose) {
    CMainFrame frame(m_window);
    // Pressing Cancel and closing the dialog both have to count as a refusal. The scripts are used
    // up one per dialog, in the order they were added.
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    m_pDialogs->AddScript({CDlgStep::Close()});
    EXPECT_FALSE(frame.OnClose());
    EXPECT_FALSE(frame.OnClose());
    // The default "none" tells a value that was never written from one that was.
    EXPECT_EQ(RegGetString("Settings", "SaveOnExit", "none"), "none");
    EXPECT_FALSE(MainFrameExiting());
    EXPECT_FALSE(CFrameShellPort(FrameMessages()).ProgramExiting());

    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_TRUE(frame.OnClose());
    EXPECT_EQ(RegGetString("Settings", "SaveOnExit", "none"), "1");
    EXPECT_TRUE(MainFrameExiting());
    EXPECT_TRUE(CFrameShellPort(FrameMessages()).ProgramExiting());

    // The cancelled dialogs are recorded too, hence three runs. The first is examined for its
    // template, its text and its set-up.
    const std::vector<toolkittest::CDlgRun> runs = m_pDialogs->Runs();
    ASSERT_EQ(runs.size(), 3u);
    const toolkittest::CDlgRun& run = runs[0];
    EXPECT_EQ(run.m_nTemplate, kEndAppTemplate);
    EXPECT_FALSE(run.m_afterInit.Control(kEndAppTextControl).m_strText.empty());
    EXPECT_TRUE(run.m_afterInit.HasNote("SkinnedSetUp"));
}

// Active: the fast interval, the frame to the front and the view focused. Deactivated to another
// window of the program it stays active; to another program's, the medium interval.
TEST_F(MainFrameTest, ActivationChoosesTheTickIntervalAndSound) {
    CMainFrame frame(m_window);
    // A value of its own for the medium interval shows that the deactivated row reads the setting
    // and not a built-in number.
    SetMasterTickInterval(kTickMedium, 250);
    struct Case {
        bool bActive, bOwn;
        bool bCounts;
        uint32_t nInterval;
        std::vector<std::string> window;
        const char* pszSound;
    };
    // The third row is the special one: the program is told it is inactive, but the other window
    // is its own. It therefore counts as active, with the fast interval of 40 and the sound
    // resumed, yet the frame is not raised, which would cover the window just chosen.
    for (const Case& c : std::initializer_list<Case>{
             {true, false, true, 40, {"Raise", "Focus"}, "SoundFXResume"},
             {false, false, false, 250, {}, "SoundFXSuspend"},
             {false, true, true, 40, {"Focus"}, "SoundFXResume"}}) {
        SCOPED_TRACE(testing::Message() << c.bActive << c.bOwn);
        m_sound->m_rec.TakeCalls();
        EXPECT_EQ(frame.OnActivateApp(c.bActive, c.bOwn), c.bCounts);
        EXPECT_EQ(MasterTickInterval(kTickCurrent), c.nInterval);
        EXPECT_EQ(m_window.Take(), c.window);
        EXPECT_EQ(m_sound->m_rec.Calls(), std::vector<std::string>{c.pszSound});
    }
    // Any other state takes the slow interval, as the script may have set it.
    SetMasterTickInterval(kTickSlow, 700);
    SetMasterTickInterval(0);
    EXPECT_EQ(MasterTickInterval(kTickCurrent), 700u);
    // TearDown resets only the current interval, so the slow and medium ones are put back by hand.
    SetMasterTickInterval(kTickSlow, 500);
    SetMasterTickInterval(kTickMedium, 200);
}

// The port's frame members reach the window while a frame exists and answer as the Null port
// without one.
TEST_F(MainFrameTest, TheShellPortsFrameMembersReachTheWindow) {
    CFrameShellPort port(FrameMessages());
    EXPECT_FALSE(port.RaiseMainFrame());
    EXPECT_FALSE(port.MainFrameRect());
    EXPECT_FALSE(port.SetMainRect(0, 0, 10, 10));
    EXPECT_FALSE(port.MainMenuShown());
    EXPECT_FALSE(port.ChatPaneShown());
    // The view mode can be set and read without a frame, unlike the other members checked here,
    // which answer false.
    port.SetViewMode(kViewModeBrowser);
    EXPECT_EQ(port.ViewMode(), kViewModeBrowser);
    EXPECT_FALSE(port.RoomMode());
    port.SetRoomMode();
    EXPECT_TRUE(port.RoomMode());

    CMainFrame frame(m_window);
    EXPECT_TRUE(port.RaiseMainFrame());
    EXPECT_EQ(port.MainFrameRect(), (std::array<int32_t, 4>{10, 20, 330, 260}));
    EXPECT_TRUE(port.SetMainRect(5, 6, 105, 206));
    EXPECT_EQ(port.MainRect(), (std::array<int32_t, 4>{5, 6, 105, 206}));
    port.ShowMainMenu(true);
    EXPECT_TRUE(port.MainMenuShown());
    port.EnableMainFrame(false);
    port.MaximizeMainFrame();
    port.MinimizeMainFrame();
    port.PumpMessages();
    port.FocusView();
    EXPECT_TRUE(port.ChatPaneShown());
    port.ShowChatPane(false);
    EXPECT_FALSE(port.ChatPaneShown());
    EXPECT_FALSE(port.LoadMainPlacement("MainWindow"));
    // ShowMainMenu and the reading members leave no note, so they do not appear in this list.
    EXPECT_EQ(m_window.Take(),
              (std::vector<std::string>{"Raise", "Move", "Disable", "Maximize", "Minimize", "Pump",
                                        "Focus", "ChatHidden", "Load MainWindow"}));
    // Empties the shell's record, so that the caption update checked below can only come from the
    // SetViewMode that follows.
    m_shell->m_rec.TakeCalls();
    port.SetViewMode(kViewModeBrowser);
    EXPECT_EQ(frame.ViewMode(), kViewModeBrowser);
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser) << "the frame bar follows";
    EXPECT_EQ(m_shell->m_rec.Calls(), std::vector<std::string>{"UpdateMainCaption"});
}

// 0x4A9 and 0x4C3 show the text on the view's message line; 0x4A9 logs it only when asked,
// 0x4C3 always, and neither without a log view. 0x52D sets the mode.
TEST_F(MainFrameTest, TheFramesOwnRowsShowTextsAndSetTheMode) {
    platform::CTaskQueue queue;
    // A table and queue of the test's own keep the registering and unregistering away from the
    // program's table that FrameMessages returns.
    CFrameMessages messages(queue);
    RegisterMainFrameHandlers(messages);
    uint32_t nLogWindow = 0;
    // Captures by reference, so each case switches the log view on or off by assigning nLogWindow;
    // 0 means there is none.
    m_shell->m_fnLogViewWindow = [&] { return nLogWindow; };
    auto run = [&](EFrameMsg nMessage, int64_t wParam, std::string strText = {}) {
        CFrameCall call;
        call.nMessage = uint32_t(nMessage);
        call.wParam = wParam;
        call.strText = std::move(strText);
        return messages.Dispatch(call).nResult;
    };
    // Takes the whole record but passes on just the two kinds of call under test, in their order.
    // Other shell calls would otherwise break the comparison.
    auto shown = [&] {
        std::vector<std::string> calls;
        for (std::string& s : m_shell->m_rec.TakeCalls())
            if (s.rfind("SetViewMessage", 0) == 0 || s.rfind("LogViewAddLines", 0) == 0)
                calls.push_back(std::move(s));
        return calls;
    };
    struct Case {
        EFrameMsg nMessage;
        int64_t wParam;
        uint32_t nLog;
        std::vector<std::string> calls;
    };
    // For SystemText wParam is the switch for logging: with the same log window 7, 0 shows the
    // text and 1 also logs it. The third row asks for logging but has no log window, so the text
    // is only shown.
    for (const Case& c : std::initializer_list<Case>{
             {EFrameMsg::SystemText, 0, 7, {"SetViewMessage hello 225"}},
             {EFrameMsg::SystemText, 1, 7, {"SetViewMessage hello 225", "LogViewAddLines 6 hello"}},
             {EFrameMsg::SystemText, 1, 0, {"SetViewMessage hello 225"}},
             {EFrameMsg::StatusText, 1194, 7, {"SetViewMessage hello 225", "LogViewAddLines 6 hello"}},
             {EFrameMsg::StatusText, 0, 0, {"SetViewMessage hello 225"}}}) {
        SCOPED_TRACE(testing::Message() << uint32_t(c.nMessage) << " " << c.wParam);
        nLogWindow = c.nLog;
        EXPECT_EQ(run(c.nMessage, c.wParam, "hello"), 0);
        EXPECT_EQ(shown(), c.calls);
    }
    // The row answers 1 without a frame as well; the mode is then read through MainViewMode.
    EXPECT_EQ(run(EFrameMsg::SetViewMode, kViewModeBrowser), 1);
    EXPECT_EQ(MainViewMode(), kViewModeBrowser);
    {
        CMainFrame frame(m_window);
        EXPECT_EQ(run(EFrameMsg::SetViewMode, kViewModeBrowser), 1);
        EXPECT_EQ(frame.ViewMode(), kViewModeBrowser);
    }
    // The mode is not part of the fixture, so it is set back to room mode for the tests that
    // follow.
    SetMainViewMode(kViewModeRoom);
    UnregisterMainFrameHandlers(messages);
    EXPECT_FALSE(messages.HasHandler(EFrameMsg::SetViewMode));
}

// Closing the document posts the close to the frame, which goes through the frame's close.
TEST_F(MainFrameTest, ClosingTheDocumentClosesTheFrame) {
    CMainFrame frame(m_window);
    CTessarandDoc doc;
    EXPECT_EQ(CTessarandDoc::Get(), &doc);
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
    // A modified document still agrees to be closed, so the modified flag does not hold up the
    // exit.
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.OnCommand(57604));
    EXPECT_TRUE(doc.OnCommand(kCmdFileClose));
    EXPECT_TRUE(m_window.Take().empty()) << "posted, not called";
    // Runs the posted close on this thread while the frame and the document, both locals of this
    // test, still exist.
    platform::MainQueue().RunPending();
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"Close"});
}

// The confirmed close lets the current room run its pending start routine first; a cancelled
// one leaves it pending.
TEST_F(MainFrameTest, AConfirmedCloseRunsTheRoomsPendingStartRoutine) {
    CMainFrame frame(m_window);
    CTessarandDoc doc;
    CRoom room;
    // A 1 here marks the start routine as pending; running it sets the flag back to 0, which is
    // how the test tells the two closes apart.
    room.m_bModified = 1;
    g_pCurrentRoom = &room;
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_FALSE(frame.OnClose());
    EXPECT_EQ(room.m_bModified, 1);
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_TRUE(frame.OnClose());
    EXPECT_EQ(room.m_bModified, 0);
    // The global points at a local room and must be cleared before that room goes out of scope.
    g_pCurrentRoom = nullptr;
}

// The shell port's members for the right pane, the menus, the style, the boxes and the keys
// reach the frame; without one they answer nothing.
TEST_F(MainFrameTest, ThePanesMenusStyleAndKeysAnswerFromTheFrame) {
    CFrameShellPort port(FrameMessages());
    EXPECT_EQ(port.OwnerWindow(), 0u);
    EXPECT_FALSE(port.ChatSay(MainFrameWindow.load(), "hi", false));
    // Without a frame this request goes nowhere: the count of plans below is two, not three.
    port.ShowRightPane(2);
    {
        CMainFrame frame(m_window);
        // Gives the frame a made-up window number, against which OwnerWindow and ChatSay are
        // checked. The number before it is kept and put back at the end of the block.
        const uint32_t nPrevious = MainFrameWindow.exchange(77);
        EXPECT_EQ(port.OwnerWindow(), 77u);
        port.ShowRightPane(2);
        port.ShowRightPane(0);
        ASSERT_EQ(m_window.m_plans.size(), 2u);
        EXPECT_EQ(m_window.m_plans[0], RightPanePlan(2, 1000));
        EXPECT_EQ(m_window.m_plans[1], RightPanePlan(0, 1000));
        // Without a menu of its own the frame answers 0; the busy animation has no panel yet.
        EXPECT_EQ(frame.EnableRoomMenus(false), 0);
        m_window.m_bMenu = true;
        EXPECT_EQ(frame.EnableRoomMenus(true), 1);
        EXPECT_EQ(frame.ShowBusyAnimation(true), 0);
        port.BeforeStyleLoad();
        port.AfterStyleLoad();
        port.RedrawProgressBar();
        port.HideView();
        // The order counts here: the busy animation is off before the windows are restyled, and
        // HideView gives the focus back to the view after hiding.
        EXPECT_EQ(m_window.Take(),
                  (std::vector<std::string>{"MenusOff", "MenusOn", "BusyOn", "BusyOff", "Restyle",
                                            "RedrawBar", "HideView", "Focus"}));
        // Message 1267 to the frame is its own row: no own actor, so nothing was stored.
        EXPECT_FALSE(port.ChatSay(12, "hi", true)) << "another window";
        EXPECT_FALSE(port.ChatSay(77, "hi", true));
        MainFrameWindow = nPrevious;
    }

    // A queued letter stays for the Esc test but is taken as a key message; a queued Esc is
    // taken by either.
    PostFrameKeyDown('A');
    PostFrameKeyDown(kFrameKeyEscape);
    EXPECT_EQ(port.TakePendingEsc(), EPendingKey::Other);
    EXPECT_EQ(port.TakeKeyMessage(), std::optional<uint32_t>('A'));
    EXPECT_EQ(port.TakePendingEsc(), EPendingKey::Esc);
    EXPECT_EQ(port.TakeKeyMessage(), std::nullopt);
    EXPECT_EQ(port.TakePendingEsc(), EPendingKey::None);
    PostFrameKeyDown(kFrameKeyEscape);
    EXPECT_EQ(port.TakeKeyMessage(), std::optional<uint32_t>(kFrameKeyEscape));
    // Runs what is still waiting in the main queue, so that nothing carries over into another
    // test.
    platform::MainQueue().RunPending();

    EXPECT_FALSE(port.PermanentChatEntry());
    port.SetPermanentChatEntry(true);
    EXPECT_TRUE(port.PermanentChatEntry());
    port.SetPermanentChatEntry(false);
    EXPECT_FALSE(port.PermanentChatEntry());
}

// The session's end lets the current room run its pending start routine, once, and agrees.
TEST_F(MainFrameTest, TheSessionsEndRunsTheRoomsStartRoutine) {
    // Knows a single FUNCTION, atom 9, and notes each call as the atom and the number of
    // arguments; everything else keeps the answers of the null port.
    struct CScriptFake : CNullScriptPort {
        bool IsSource(uint32_t nKind, uint32_t nAtom, const char*) override {
            return nKind == kSourceFunction && nAtom == 9;
        }
        int CallFunction(uint32_t nAtom, CPoly&, uint32_t nArgs, const CPoly*) override {
            calls.push_back(std::to_string(nAtom) + " " + std::to_string(nArgs));
            return 1;
        }
        std::vector<std::string> calls;
    };
    auto pScript = std::make_shared<CScriptFake>();
    std::shared_ptr<IScriptPort> pPrevious = InstallScriptPort(pScript);
    CMainFrame frame(m_window);
    EXPECT_TRUE(frame.OnQueryEndSession()) << "no room: nothing to run";
    CRoom room;
    room.m_atomInitFunc = 9;
    room.m_bModified = 1;
    // Keeps the former current room, since the global must not go on pointing at the local one
    // after the test.
    CRoom* pCurrent = std::exchange(g_pCurrentRoom, &room);
    EXPECT_TRUE(frame.OnQueryEndSession());
    g_pCurrentRoom = pCurrent;
    InstallScriptPort(pPrevious);
    // The session's end was asked about twice, but only the second time with a room, so there is
    // one call: atom 9 with one argument. The flag at 0 then shows that the routine is no longer
    // pending.
    EXPECT_EQ(pScript->calls, std::vector<std::string>{"9 1"});
    EXPECT_EQ(room.m_bModified, 0);
}

}  // namespace

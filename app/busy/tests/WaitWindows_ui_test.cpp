// The waiting windows on screen in the shipped style: the busy window's parts and animation,
// the entry-wait dialog's cancelling keys, the small progress dialog on both packs' templates,
// and the real waiting-window process (this build's client started with its switch), driven
// through the client's real start and shell port.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/weakref.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/ExitApp.h"
#include "app/Startup.h"
#include "app/busy/BusyLayout.h"
#include "app/busy/SmallProgress.h"
#include "app/busy/WaitWindows.h"
#include "platform/process/ChildProcess.h"
#include "app/busy/WaitWindows_ui.h"
#include "app/frame/FrameKeys.h"
#include "app/frame/MainFrame_ui.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"
#include "testsupport/UiLoop_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"

namespace {

using namespace std::chrono_literals;

bool ProcessAlive(int32_t nPid) { return platform::ProcessExists(nPid); }

// Whether a window of that title comes to be on the screen (bViewable) or leaves it within
// 5 s, as the X server tells any client: the other process maps its windows in its own time.
bool WindowViewable(const std::string& strTitle, bool bViewable = true) {
    // The loop looks before it checks the time, so at least one look is made even when the
    // deadline has passed. The result is what the last look saw, not whether the wait succeeded: a
    // caller waiting for the window to go therefore expects false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        std::string strOut;
        // A title with no window gives only an error message, which is dropped, so a window that
        // is not there counts as not viewable.
        testsupport::CommandOutput("xwininfo -name '" + strTitle + "' 2>/dev/null", &strOut);
        const bool bNow = strOut.find("IsViewable") != std::string::npos;
        if (bNow == bViewable || std::chrono::steady_clock::now() > end) return bNow;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The rectangle of the message keeps its default; a message that needs one has it set afterwards.
CWaitMsg Msg(EWaitMsg nKind, int32_t nValue = 0, std::string strText = {}) {
    CWaitMsg msg;
    msg.nKind = nKind;
    msg.nValue = nValue;
    msg.strText = std::move(strText);
    return msg;
}

// The client started as the waiting-window process keeps the toolkit's lifelong caches, which a
// leak check at its end would report (the client's own display test runs without it too).
void ChildrenWithoutLeakCheck() {
    // The environment is inherited by a child at its start, so this has to run before the
    // waiting-window process is started. The last argument replaces a value that is already set.
    // The running test itself read its options when it began and is not changed by this.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:intercept_tls_get_addr=0", 1);
}

// Changes the two switches on a copy of the current settings and stores the whole copy, so the
// other settings keep their values.
void Settings(bool bBusyWindow, bool bTransitUI) {
    CUserSettings s = UserSettings();
    s.m_bBusyWindow = bBusyWindow;
    s.m_bTransitUI = bTransitUI;
    SetUserSettings(s);
}

// The registry scope and the folder are members, so they exist before SetUp opens the spaces in
// the folder and are released only after TearDown has stopped them.
class WaitWindowsUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        Settings(true, false);
    }
    void TearDown() override {
        // The installed windows and the program path are global to the test program; both are
        // cleared so that the next test does not inherit them.
        InstallWaitWindows(nullptr);
        SetWaitWindowsProgram({});
        spacestest::StopSpacesOnShippedStyle();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"wait-ui"};
};

// The busy window in its place, its text and hints by its flags, its button by bit 0, and its
// pin field stepping on its own timer.
TEST_F(WaitWindowsUi, TheBusyWindowShowsItsPartsAndAnimates) {
    // The messages go straight to Handle, so this test needs no second process. The window is made
    // on the heap because BusyDestroy at the end disposes of it; the test must not delete it
    // itself.
    auto* pWnd = new CBusyWnd;
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // The expected place is worked out from the real screen's size, so the check holds on a
    // display of another size too.
    const CBusyRect rc = BusyStartRect(screen.width, screen.height);
    EXPECT_EQ(pWnd->GetPosition(), wxPoint(rc.l, rc.t));
    EXPECT_EQ(pWnd->GetClientSize(), wxSize(kBusyWidth, kBusyHeight));
    EXPECT_TRUE(pWnd->HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(pWnd->IsShown());
    EXPECT_EQ(pWnd->Handle(Msg(EWaitMsg::BusyDefaultTitle)), 1);
    EXPECT_EQ(pWnd->GetTitle().utf8_string(), LoadResourceString(kBusyDefaultString).value());
    EXPECT_EQ(pWnd->ShownText(), LoadResourceString(kBusyDefaultString).value());
    // The text arrives while the window is still hidden and has to be there once it is shown.
    EXPECT_EQ(pWnd->Handle(Msg(EWaitMsg::BusyText, 0, "x")), 0);
    // The value 2 has bit 0 clear, so the button stays hidden; the later show with 1 has the bit
    // set and brings the button up.
    EXPECT_EQ(pWnd->Handle(Msg(EWaitMsg::BusyShow, 2)), 1);
    EXPECT_TRUE(pWnd->IsShown());
    EXPECT_EQ(pWnd->ShownText(), "x");
    EXPECT_FALSE(pWnd->Button()->IsShown());
    EXPECT_EQ(pWnd->Pins().Flags(), 17u);
    EXPECT_EQ(pWnd->Pins().TotalWidth(), 80);
    // The steps come from a timer, which fires only while the event loop runs. The check asks for
    // a lower bound, since timers may come late on a busy machine.
    testsupport::RunUiFor(1000ms);
    EXPECT_GE(pWnd->Steps(), 5);
    // Hiding answers with the number of steps made. The count must still be the same after another
    // 300 ms of event loop, which shows that the timer stopped with the hide.
    const int32_t nSteps = pWnd->Handle(Msg(EWaitMsg::BusyHide));
    EXPECT_GE(nSteps, 5);
    EXPECT_FALSE(pWnd->IsShown());
    testsupport::RunUiFor(300ms);
    EXPECT_EQ(pWnd->Steps(), nSteps);

    EXPECT_EQ(pWnd->Handle(Msg(EWaitMsg::BusyTextId, int32_t(kBusyButtonString))), 1);
    EXPECT_EQ(pWnd->Text(), LoadResourceString(kBusyButtonString).value());
    // Id 0 takes the text away again, and the window falls back on its default string.
    EXPECT_EQ(pWnd->Handle(Msg(EWaitMsg::BusyTextId, 0)), 1);
    EXPECT_EQ(pWnd->ShownText(), LoadResourceString(kBusyDefaultString).value());
    pWnd->Handle(Msg(EWaitMsg::BusyShow, 1));
    CSkinButton* pButton = pWnd->Button();
    ASSERT_TRUE(pButton->IsShown());
    EXPECT_EQ(pButton->GetLabel().utf8_string(), LoadResourceString(kBusyButtonString).value());
    const wxRect button = pButton->GetRect();
    // GetBottom names the last row inside the rectangle, so one is added to get the edge, which
    // lies 4 pixels above the window's lower border.
    EXPECT_EQ(button.GetBottom() + 1, kBusyHeight - 4);
    EXPECT_EQ(button.x, (kBusyWidth - button.width) / 2);
    // A click does nothing: the window stays as it is.
    pButton->Click();
    EXPECT_TRUE(pWnd->IsShown());
    CWaitMsg center = Msg(EWaitMsg::BusyCenter);
    // Read as left, top, right and bottom, this is an area of 640 by 480 with its centre at (420,
    // 340). The window's corner is expected 160 to the left of that point and 80 above it, at
    // (260, 260).
    center.rect = {100, 100, 740, 580};
    pWnd->Handle(center);
    EXPECT_EQ(pWnd->GetPosition(), wxPoint(260, 260));
    // The weak reference turns null when the window is destroyed. Waiting on it lets the test hold
    // whether the window goes at once or on a later turn of the event loop.
    wxWeakRef<CBusyWnd> pWeak(pWnd);
    EXPECT_EQ(pWnd->Handle(Msg(EWaitMsg::BusyDestroy)), 1);
    EXPECT_TRUE(testsupport::RunUiUntil([&] { return !pWeak; }));
}

// Enter, Esc, a typed character and the close box each cancel once; the dialog stays shown.
TEST_F(WaitWindowsUi, EachCancellingActionReachesTheSinkOnce) {
    std::vector<EEntryCancel> cancels;
    // The sink only records, so the order and the number of the calls can be compared at the end.
    auto* pDlg = new CEntryWaitWnd([&](EEntryCancel action) { cancels.push_back(action); });
    ASSERT_TRUE(pDlg->CreateHidden());
    EXPECT_FALSE(pDlg->IsShown());
    EXPECT_EQ(pDlg->PictureTimer(), CveltoDialog::kPictureTimer);
    EXPECT_EQ(pDlg->PictureRect().GetPosition(), wxPoint(20, 20));
    EXPECT_EQ(pDlg->Handle(Msg(EWaitMsg::EntryText, 0, "bob")), 1);
    EXPECT_EQ(pDlg->FindWindow(CEntryWaitWnd::kTextId)->GetLabel().utf8_string(), "bob");
    EXPECT_EQ(pDlg->Handle(Msg(EWaitMsg::EntryShow)), 1);
    EXPECT_TRUE(pDlg->IsShown());
    // The key events are built by hand and given to the dialog directly, so neither the keyboard
    // focus nor a window manager plays a part.
    for (int nKey : {int(WXK_RETURN), int(WXK_ESCAPE), int('q')}) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = nKey;
        key.m_uniChar = nKey == 'q' ? wxChar('q') : wxChar(nKey);
        key.SetEventObject(pDlg);
        pDlg->ProcessWindowEvent(key);
    }
    pDlg->Close();
    testsupport::RunUiFor(100ms);
    // Comparing the whole list checks the order as well as the count: an action reported twice, or
    // not at all, would fail here.
    EXPECT_EQ(cancels, (std::vector<EEntryCancel>{EEntryCancel::Enter, EEntryCancel::Esc,
                                                  EEntryCancel::Char, EEntryCancel::Close}));
    EXPECT_TRUE(pDlg->IsShown());
    EXPECT_EQ(pDlg->Handle(Msg(EWaitMsg::EntryHide)), 1);
    EXPECT_FALSE(pDlg->IsShown());
    pDlg->Handle(Msg(EWaitMsg::EntryDestroy));
}

TEST_F(WaitWindowsUi, TheSmallProgressDialogOfBothPacks) {
    // The maker is a global hook that the fixture does not install. It is set before the first
    // opening and taken out again after the last pack.
    SetSmallProgressMaker(MakeSmallProgressDlg);
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        // The pack is changed before the dialog is opened, so its template comes from that
        // language. English is loaded again after the loop, because the pack is shared by the
        // whole test program.
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        ASSERT_TRUE(OpenSmallProgressDlg("Import"));
        CSmallProgressDlg* pDlg = OpenSmallProgressWnd();
        ASSERT_NE(pDlg, nullptr);
        EXPECT_EQ(pDlg->TemplateNumber(), kSmallProgressTemplate);
        EXPECT_TRUE(pDlg->IsShown());
        EXPECT_EQ(pDlg->CaptionText(), "Import");
        EXPECT_TRUE(SetSmallProgressPos(40));
        EXPECT_EQ(pDlg->Pos(), 40);
        // The cast gives null both for a missing control and for one of another type, so the next
        // check covers both.
        auto* pBar = dynamic_cast<wxGauge*>(pDlg->FindWindow(kSmallProgressBarId));
        ASSERT_NE(pBar, nullptr);
        EXPECT_EQ(pBar->GetRange(), 100);
        // A second one replaces it.
        wxWeakRef<CSmallProgressDlg> pFirst(pDlg);
        // An empty caption stands for the default one, which is read from the current pack.
        ASSERT_TRUE(OpenSmallProgressDlg(""));
        EXPECT_TRUE(testsupport::RunUiUntil([&] { return !pFirst; }));
        EXPECT_EQ(OpenSmallProgressWnd()->CaptionText(),
                  LoadResourceString(kSmallProgressCaptionString).value());
        CloseSmallProgressDlg();
        // With the dialog closed there is nothing to move, and the call reports that by false.
        EXPECT_FALSE(SetSmallProgressPos(10));
    }
    SetSmallProgressMaker(nullptr);
    ASSERT_TRUE(platform::LoadResourcePack("en"));
}

// The real process keeps its window moving while this thread is blocked.
TEST_F(WaitWindowsUi, TheProcessAnimatesWhileTheMainThreadIsBlocked) {
    ChildrenWithoutLeakCheck();
    // The program has to be named before StartBusy, which starts it as the second process.
    SetWaitWindowsProgram(TESS_CLIENT_PROGRAM);
    ASSERT_EQ(StartBusy(), 1);
    std::shared_ptr<CWaitWindows> pWait = WaitWindows();
    ASSERT_TRUE(pWait && pWait->BusyExists());
    // The id is kept now, while the process runs, for the check after ExitBusy.
    const int32_t nPid = WaitWindowsProcessId();
    EXPECT_EQ(BeginBusy(0, 2), 1);
    EXPECT_TRUE(WindowViewable(LoadResourceString(kBusyDefaultString).value()));
    // A plain sleep, unlike RunUiFor, leaves this thread's event loop standing still. The 5 or
    // more steps counted afterwards can therefore come only from the other process.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(EndBusy(nullptr), 1);
    EXPECT_GE(pWait->LastBusySteps(), 5);
    EXPECT_FALSE(WindowViewable(LoadResourceString(kBusyDefaultString).value(), false));
    EXPECT_EQ(ExitBusy(), 1);
    // There is no waiting here: the process must already be gone when ExitBusy returns.
    EXPECT_FALSE(ProcessAlive(nPid));
}

// The client's real start: the busy thread after the style, the entry-wait dialog with the
// main frame, the shell port and the script functions reaching them, and the shut-down ending
// the process.
TEST(WaitWindowsStartUi, TheClientsStartReachesTheWaitingWindows) {
    ChildrenWithoutLeakCheck();
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base("wait-start");
    // Set before AppInit, so that the start works inside the temporary folder. The folder is new,
    // which is why the shipped content is asked for below.
    platform::SetBaseFolder(base.Path() / "home");
    const uint32_t nPreviousMain = platform::MainThreadId();
    // The thread running the test takes the part of the client's main thread; the earlier id is
    // put back at the end.
    platform::SetMainThreadId(platform::CurrentThreadId());
    std::string strError;
    CStartupOptions options = ClientStartupOptions();
    options.m_bCopyShippedContent = true;
    ASSERT_TRUE(AppInit(options, strError)) << strError;
    AppUIStartup();
    // The program must be known before RunBusyThreadStep starts the process, and the entry-wait
    // dialog comes only with the main frame. The checks on both follow once the frame exists.
    SetWaitWindowsProgram(TESS_CLIENT_PROGRAM);
    RunBusyThreadStep();
    auto* pWnd = new CMainFrameWnd;
    pWnd->Show();
    const int32_t nPid = WaitWindowsProcessId();
    EXPECT_TRUE(ProcessAlive(nPid));
    EXPECT_TRUE(ShellPort()->EntryWaitExists());
    const std::string strTitle = LoadResourceString(kBusyDefaultString).value();

    EXPECT_TRUE(ShellPort()->BeginBusy("x"));
    // The window is looked for by the default string: the text "x" does not change its title.
    EXPECT_TRUE(WindowViewable(strTitle));
    // A second begin is refused while the window is up, and it is not counted: the single EndBusy
    // that follows is enough to hide the window.
    EXPECT_FALSE(ShellPort()->BeginBusy("y"));
    ShellPort()->EndBusy();
    EXPECT_FALSE(WindowViewable(strTitle, false));

    CPoly result;
    const std::string strStart = "UIStartBusy(\"x\")";
    // The length handed over includes the closing zero: the 16 characters of this call are passed
    // as 17.
    ASSERT_TRUE(ExecString(strStart.c_str(), uint32_t(strStart.size() + 1), result));
    EXPECT_EQ(result.AsText(), CPoly::Bool(1).AsText());
    // The state is checked twice, as the client holds it and as the screen shows it.
    EXPECT_TRUE(WaitWindows()->BusyShown());
    EXPECT_TRUE(WindowViewable(strTitle));
    const std::string strStop = "UIStopBusy()";
    ASSERT_TRUE(ExecString(strStop.c_str(), uint32_t(strStop.size() + 1), result));
    EXPECT_FALSE(WaitWindows()->BusyShown());
    EXPECT_FALSE(WindowViewable(strTitle, false));

    const std::string strProgress = "ProgressDlgStart(\"p\")";
    ASSERT_TRUE(ExecString(strProgress.c_str(), uint32_t(strProgress.size() + 1), result));
    const std::string strSet = "ProgressDlgSet(40)";
    ASSERT_TRUE(ExecString(strSet.c_str(), uint32_t(strSet.size() + 1), result));
    EXPECT_EQ(result.AsText(), CPoly::Bool(1).AsText());
    // This dialog lives in the client itself and not in the waiting-window process, so its object
    // can be asked directly.
    CSmallProgressDlg* pDlg = OpenSmallProgressWnd();
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->TemplateNumber(), kSmallProgressTemplate);
    EXPECT_EQ(pDlg->CaptionText(), "p");
    EXPECT_EQ(pDlg->Pos(), 40);
    const std::string strClose = "ProgressDlgClose()";
    ASSERT_TRUE(ExecString(strClose.c_str(), uint32_t(strClose.size() + 1), result));
    EXPECT_FALSE(SmallProgressOpen());

    // The entry-wait dialog shows in the other process.
    EXPECT_TRUE(ShellPort()->ShowEntryWait("bob"));
    EXPECT_FALSE(ShellPort()->EntryWaitCancelled());
    ShellPort()->HideEntryWait();

    // The frame is deleted at once, so that it is gone before the user interface and then the
    // client are shut down.
    delete pWnd;
    AppUIExit();
    ExitApp();
    // The steps are searched by name and not by position, so other steps may be added around them.
    const std::vector<std::string>& ended = EndedSteps();
    EXPECT_NE(std::find(ended.begin(), ended.end(), "BusyThread"), ended.end());
    EXPECT_NE(std::find(ended.begin(), ended.end(), "EntryWaitThread"), ended.end());
    EXPECT_FALSE(ProcessAlive(nPid));
    ReleaseStartHooks();
    // The base folder and the main thread's id are global; they are put back for the tests that
    // run afterwards.
    platform::SetBaseFolder({});
    platform::SetMainThreadId(nPreviousMain);
}

}  // namespace

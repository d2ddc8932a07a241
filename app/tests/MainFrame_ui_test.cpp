// The main frame's window: it opens with the 3-D view filling its client area, a room
// description renders into that view, the shell port reaches the window, and the close goes
// through the exit dialog. The splash window draws its progress band.
#include "app/frame/MainFrame_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/image.h>

#include <filesystem>
#include <utility>
#include <vector>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/SplashWnd_ui.h"
#include "app/frame/FrameBar_ui.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrameHandlers.h"
#include "platform/threads/TaskQueue.h"
#include "app/frame/SplitterWndEx_ui.h"
#include "app/html/HtmlView.h"
#include "app/html/MainView.h"
#include "app/html/MainView_ui.h"
#include "app/view/TessarandView_ui.h"
#include "app/view/ViewPort.h"
#include "app/view/tests/BoxRoom.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "geometry/Matrix.h"
#include "rooms/Room.h"
#include "script/compiler/Diagnostics.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "app/EndAppDlg.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgStep;

// The window's client area as the screen shows it.
wxImage GrabClient(wxWindow* pWindow) {
    const wxSize size = pWindow->GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC mem(bmp);
        wxClientDC dc(pWindow);
        mem.Blit(0, 0, size.x, size.y, &dc, 0, 0);
    }
    return bmp.ConvertToImage();
}

int DifferingPixels(const wxImage& a, const wxImage& b) {
    if (a.GetSize() != b.GetSize()) return -1;
    int n = 0;
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    for (int i = 0; i < a.GetWidth() * a.GetHeight(); ++i)
        n += pa[3 * i] != pb[3 * i] || pa[3 * i + 1] != pb[3 * i + 1] || pa[3 * i + 2] != pb[3 * i + 2];
    return n;
}

CRectL Desktop() {
    const wxRect rc = wxDisplay(0u).GetClientArea();
    return {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

TEST(MainFrameUi, TheFrameOpensWithARoomInItsView) {
    testsupport::CRegistryScope registry;
    scenetest::CSceneEnv env;
    testsupport::CTempFolder folder("frame");
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    toolkittest::CProblemDlgFake problems;
    auto pDialogs = std::make_shared<toolkittest::CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> pPrevious = SetModalRunner(pDialogs);
    spaces->m_fnLoadRoom =
        scenetest::RoomDescriptionLoader(folder.Write("box.rd", viewtest::kBoxRoom).string());
    env.m_pActors->m_fnOwnerEyeCamera = viewtest::BoxOwnerEyeCamera;
    SceneInit();
    ViewInit();

    SetCreatingMainWindow(true);
    auto* pWnd = new CMainFrameWnd;
    SetCreatingMainWindow(false);
    EXPECT_EQ(CMainFrameWnd::Get(), pWnd);
    EXPECT_EQ(CMainFrame::Get(), &pWnd->Frame());
    EXPECT_NE(pWnd->Handle(), 0u);
    EXPECT_EQ(MainFrameWindow.load(), pWnd->Handle());
    EXPECT_EQ(RegGetString("Selections", "Q7HWND", ""), std::to_string(pWnd->Handle()));
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeRoom);
    ASSERT_NE(pWnd->ViewWnd(), nullptr);
    ASSERT_NE(pWnd->MainViewWnd(), nullptr);
    EXPECT_EQ(pWnd->MainViewWnd()->RoomView(), pWnd->ViewWnd()) << "the main view holds it";
    EXPECT_TRUE(ShellPort()->ViewExists());
    EXPECT_TRUE(MainTickRunning());

    // A first start: nothing stored, the window 50 pixels inside the desktop.
    const CRectL desktop = Desktop();
    pWnd->Frame().RestorePlacement(desktop);
    pWnd->Show();
    wxTheApp->Yield();
    const CRectL expected = DefaultMainRect(desktop);
    EXPECT_EQ(ShellPort()->MainFrameRect(),
              (std::array<int32_t, 4>{expected.nLeft, expected.nTop, expected.nRight,
                                      expected.nBottom}));
    // The views above, the chat row below at a fifth of the height on a first start, the chat
    // entry bar under both, and the right pane hidden.
    const wxSize client = pWnd->Client()->GetClientSize();
    const wxSize view = pWnd->ViewWnd()->GetSize();
    ASSERT_NE(pWnd->Splitter(), nullptr);
    wxWindow* pLog = pWnd->Splitter()->GetPane(1, 0);
    ASSERT_NE(pLog, nullptr);
    const double dLog = double(pLog->GetSize().y) / pWnd->Splitter()->GetSize().y;
    EXPECT_NEAR(dLog, 0.2, 0.03);
    EXPECT_GT(view.x, client.x * 9 / 10);
    EXPECT_GT(view.y, pLog->GetSize().y * 3);
    ASSERT_NE(pWnd->FrameBar(), nullptr);
    EXPECT_TRUE(pWnd->FrameBar()->IsShown());
    // The voice client's state notice shows the push-to-talk button as the setting asks.
    {
        platform::CTaskQueue queue;
        CFrameMessages messages(queue);
        RegisterMainFrameHandlers(messages);
        // Unset, push-to-talk is on (as the voice module reads it) and its button shows.
        for (const char* pszPushToTalk : {"", "1", "0"}) {
            if (*pszPushToTalk)
                RegPutString("Communication", "VoicePushToTalk", pszPushToTalk);
            else
                RegDeleteValue("Communication", "VoicePushToTalk");
            CFrameCall call;
            call.nMessage = uint32_t(EFrameMsg::StatusText);
            call.wParam = 1194;
            call.strText = "voice";
            EXPECT_EQ(messages.Dispatch(call).nResult, 0);
            EXPECT_EQ(pWnd->FrameBar()->Model().VoiceButtonShown(), *pszPushToTalk != '0');
        }
    }

    // Hidden, the chat row gives the views everything; shown again before any row heights were
    // kept by a hiding, the rows are the stored ones.
    pWnd->Frame().ShowChatPane(false, false);
    wxTheApp->Yield();
    EXPECT_FALSE(ShellPort()->ChatPaneShown());
    EXPECT_EQ(RegGetString("Settings", "ChatPaneQ7", ""), "0");
    EXPECT_LE(pLog->GetSize().y, 0 + 1);
    EXPECT_GT(pWnd->ViewWnd()->GetSize().y, view.y);
    pWnd->Frame().ShowChatPane(true, false);
    wxTheApp->Yield();
    EXPECT_EQ(pWnd->ViewWnd()->GetSize().y, view.y);

    // The right pane: the studio panel in it, 350 pixels wide, the video slot hidden; closed,
    // the view has its width back.
    ASSERT_NE(pWnd->StudioPane(), nullptr);
    ASSERT_NE(pWnd->VideoPane(), nullptr);
    EXPECT_FALSE(pWnd->StudioPane()->IsShown());
    ShellPort()->ShowRightPane(2);
    wxTheApp->Yield();
    EXPECT_TRUE(pWnd->StudioPane()->IsShown());
    EXPECT_FALSE(pWnd->VideoPane()->IsShown());
    EXPECT_EQ(pWnd->InnerSplitter()->GetPane(0, 1), pWnd->StudioPane());
    EXPECT_GT(pWnd->StudioPane()->GetSize().x, 300);
    EXPECT_LE(pWnd->StudioPane()->GetSize().x, 350);
    EXPECT_LT(pWnd->ViewWnd()->GetSize().x, view.x - 300);
    ShellPort()->ShowRightPane(0);
    wxTheApp->Yield();
    EXPECT_FALSE(pWnd->StudioPane()->IsShown());
    EXPECT_FALSE(pWnd->VideoPane()->IsShown());
    EXPECT_EQ(pWnd->ViewWnd()->GetSize().x, view.x);

    // A style load renews the frame bar's style objects and repaints it; the progress bar's
    // redraw paints it at once.
    int32_t nPaints = pWnd->FrameBar()->PaintCount();
    ShellPort()->BeforeStyleLoad();
    ShellPort()->AfterStyleLoad();
    wxTheApp->Yield();
    EXPECT_GT(pWnd->FrameBar()->PaintCount(), nPaints);
    nPaints = pWnd->FrameBar()->PaintCount();
    ShellPort()->ShowProgressIndicator(true);
    ShellPort()->RedrawProgressBar();
    EXPECT_GT(pWnd->FrameBar()->PaintCount(), nPaints);
    EXPECT_TRUE(pWnd->FrameBar()->Model().ProgressVisible());
    ShellPort()->ShowProgressIndicator(false);
    EXPECT_FALSE(pWnd->FrameBar()->Model().ProgressVisible());

    // The frame's view mode is the main view's: the browser in place of the room and back; the
    // caption the main view builds is the frame's title (no room: the plain one).
    pWnd->Frame().SetViewMode(kViewModeBrowser);
    wxTheApp->Yield();
    EXPECT_EQ(pWnd->MainViewWnd()->View().Mode(), kViewModeBrowser);
    EXPECT_FALSE(pWnd->ViewWnd()->IsShown());
    // There the frame bar shows the status text: painted at once on the main thread, posted to
    // it from another thread; empty clears it.
    {
        CFrameBar* pBar = pWnd->FrameBar();
        ShellPort()->SetStatusText({});
        wxTheApp->Yield();
        const wxImage blank = GrabClient(pBar);
        ShellPort()->SetStatusText("Probing community.example");
        EXPECT_EQ(pBar->StatusText(), "Probing community.example");
        EXPECT_GT(DifferingPixels(blank, GrabClient(pBar)), 20) << "the text is on the bar";
        std::thread([] { ShellPort()->SetStatusText("from a worker"); }).join();
        EXPECT_EQ(pBar->StatusText(), "Probing community.example") << "only the main thread sets it";
        platform::MainQueue().RunPending();
        EXPECT_EQ(pBar->StatusText(), "from a worker");
        ShellPort()->SetStatusText({});
        EXPECT_EQ(DifferingPixels(blank, GrabClient(pBar)), 0);
    }
    pWnd->Frame().SetViewMode(kViewModeRoom);
    wxTheApp->Yield();
    EXPECT_EQ(pWnd->MainViewWnd()->View().Mode(), kViewModeRoom);
    EXPECT_TRUE(pWnd->ViewWnd()->IsShown());
    EXPECT_EQ(pWnd->GetTitle().utf8_string(), LoadResourceString(kCaptionStrNoRoom).value_or("?"));

    // Frames are drawn only while a user is active (whose settings lie elsewhere).
    const bool bUser = UserProfileActive.exchange(true);
    ASSERT_EQ(TheScene()->BuildRoom("Box"), 1) << env.m_trace.Text();
    CVector vTarget{200, 125, 0}, vUp;
    TheScene()->ApplyView(viewtest::BoxEyeCamera(vTarget, vUp).m);
    ASSERT_EQ(TheScene()->Render(0), 1);
    wxTheApp->Yield();
    const wxSize size = pWnd->ViewWnd()->GetClientSize();
    int nLit = 0, nSamples = 0;
    for (int32_t y = 10; y < size.y; y += size.y / 12)
        for (int32_t x = 10; x < size.x; x += size.x / 12, ++nSamples)
            nLit += pWnd->ViewWnd()->PixelAt(x, y) != 0;
    EXPECT_GT(nLit, nSamples / 2) << "of " << nSamples << " samples";

    // The wheel on the frame's bar zooms the view: out for a positive roll, in for a negative.
    TheScene()->m_bRoomCamera = true;
    TheScene()->m_nCameraKind = kStageTracking;
    const float fCap = SceneState().fTrackHeightCap;
    for (int nRoll : {120, -120}) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = nRoll;
        wheel.SetEventObject(pWnd->FrameBar());
        pWnd->FrameBar()->GetEventHandler()->ProcessEvent(wheel);
        if (nRoll > 0)
            EXPECT_GT(SceneState().fTrackHeightCap, fCap);
        else
            EXPECT_EQ(SceneState().fTrackHeightCap, fCap);
    }
    TheScene()->m_bRoomCamera = false;

    // The desktop's session end lets the box room run its start routine once more.
    {
        struct CScriptFake : CNullScriptPort {
            bool IsSource(uint32_t nKind, uint32_t nAtom, const char*) override {
                return nKind == kSourceFunction && nAtom == 9;
            }
            int CallFunction(uint32_t nAtom, CPoly&, uint32_t, const CPoly*) override {
                nCalls += nAtom == 9;
                return 1;
            }
            int nCalls = 0;
        };
        ASSERT_NE(g_pCurrentRoom, nullptr);
        auto pScript = std::make_shared<CScriptFake>();
        std::shared_ptr<IScriptPort> pPreviousScript = InstallScriptPort(pScript);
        const uint32_t nInit = std::exchange(g_pCurrentRoom->m_atomInitFunc, 9u);
        g_pCurrentRoom->m_bModified = 1;
        wxCloseEvent session(wxEVT_QUERY_END_SESSION, pWnd->GetId());
        session.SetEventObject(pWnd);
        pWnd->GetEventHandler()->ProcessEvent(session);
        EXPECT_FALSE(session.GetVeto());
        g_pCurrentRoom->m_atomInitFunc = nInit;
        InstallScriptPort(pPreviousScript);
        EXPECT_EQ(pScript->nCalls, 1);
        EXPECT_EQ(g_pCurrentRoom->m_bModified, 0);
    }

    // A file dropped on the floor through the frame's drop target is copied into the space's
    // folder and becomes a thing of the space there; a folder is not taken.
    {
        testsupport::CTempFolder house("frame-house");
        const std::string strDropped = folder.Write("note.txt", "hello").string();
        std::vector<std::string> added;
        spaces->m_fnSpaceFolder = [&] { return house.Path(); };
        spaces->m_fnFindFolderFile = [&](const std::string& strName) {
            return (house.Path() / strName).string();
        };
        spaces->m_fnAddThingFromFile = [&](const std::string& strPath) -> CPolyGroup* {
            added.push_back(strPath);
            return nullptr;
        };
        auto* pTarget = dynamic_cast<wxFileDropTarget*>(pWnd->Client()->GetDropTarget());
        ASSERT_NE(pTarget, nullptr);
        const wxPoint pt = pWnd->Client()->ScreenToClient(
            static_cast<wxWindow*>(pWnd->ViewWnd())->ClientToScreen(wxPoint(size.x / 2, size.y * 4 / 5)));
        wxArrayString names;
        names.Add(wxString::FromUTF8(strDropped));
        names.Add(wxString::FromUTF8(folder.Path().string()));
        EXPECT_TRUE(pTarget->OnDropFiles(pt.x, pt.y, names));
        EXPECT_EQ(added, std::vector<std::string>{(house.Path() / "note.txt").string()});
        EXPECT_TRUE(std::filesystem::exists(house.Path() / "note.txt"));
        spaces->m_fnSpaceFolder = nullptr;
        spaces->m_fnFindFolderFile = nullptr;
        spaces->m_fnAddThingFromFile = nullptr;
    }
    UserProfileActive = bUser;

    // Moved once shown, the frame keeps its placement.
    ASSERT_TRUE(ShellPort()->SetMainRect(expected.nLeft + 10, expected.nTop + 10,
                                         expected.nRight - 10, expected.nBottom - 10));
    wxTheApp->Yield();
    EXPECT_TRUE(ReadWndPlacement("MainWindow").has_value());

    // The chat row's height as the user leaves it is the next start's.
    const int32_t nLogRow = pWnd->Splitter()->GetRowInfo(1).first;
    ASSERT_GT(nLogRow, 43);

    // Cancelled, the exit dialog keeps the frame; confirmed, the frame goes.
    pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_FALSE(pWnd->Close(false));
    wxTheApp->Yield();
    ASSERT_EQ(CMainFrameWnd::Get(), pWnd);
    pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    pWnd->Close(false);
    wxTheApp->Yield();
    EXPECT_EQ(CMainFrameWnd::Get(), nullptr);
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    EXPECT_EQ(MainFrameWindow.load(), 0u);
    EXPECT_FALSE(ShellPort()->ViewExists());
    EXPECT_FALSE(MainTickRunning());
    EXPECT_FALSE(ShellPort()->MainFrameRect());
    EXPECT_EQ(RegGetString("Settings", "SaveOnExit", ""), "1");
    EXPECT_EQ(pDialogs->Runs().size(), 2u);
    EXPECT_EQ(RegGetString("Selections", "LogPaneHeightQ7", ""), std::to_string(nLogRow));
    {
        auto* pAgain = new CMainFrameWnd;
        pAgain->Frame().RestorePlacement(desktop);
        pAgain->Show();
        wxTheApp->Yield();
        EXPECT_EQ(pAgain->Splitter()->GetRowInfo(1).first, nLogRow) << "kept exactly";
        pAgain->Destroy();
        wxTheApp->Yield();
    }

    // The frame's creation opened the resource cache; the program's shut-down closes it.
    EXPECT_TRUE(ResCacheIsOpen());
    ExitResCache();
    ViewExit();
    SceneExit();
    SetModalRunner(pPrevious);
}

// Commands reach the frame as menu events (the chat entry's accelerators post them so, a menu
// item carries the id reserved for its command), a menu's ticks come from the frame's rules, and
// the start page that the start posts shows in the HTML view: the program's own copy while the
// base folder has none.
TEST(MainFrameUi, CommandsArriveAsMenuEventsAndTheStartPageShows) {
    testsupport::CRegistryScope registry;
    scenetest::CSceneEnv env;
    testsupport::CTempFolder base("frame-base");
    platform::SetBaseFolder(base.Path());
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    // The frame's own keys come from the windows port's table 128.
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    windows->m_accel = {{0x1, 'K', int32_t(kCmdChatPane)}};
    SceneInit();
    ViewInit();
    auto* pWnd = new CMainFrameWnd;
    pWnd->Frame().RestorePlacement(Desktop());
    pWnd->Show();
    wxTheApp->Yield();
    ASSERT_TRUE(ShellPort()->ChatPaneShown());
    const std::vector<std::string> asked = windows->m_rec.Calls();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "AccelTable 128"), 1);
    ASSERT_NE(pWnd->GetAcceleratorTable(), nullptr);
    EXPECT_TRUE(pWnd->GetAcceleratorTable()->IsOk());

    wxCommandEvent command(wxEVT_MENU, int(kCmdChatPane));
    wxPostEvent(pWnd, command);
    wxTheApp->Yield();
    EXPECT_FALSE(ShellPort()->ChatPaneShown());

    wxMenu menu;
    wxMenuItem* pChat = menu.AppendCheckItem(MenuIdOfCommand(kCmdChatPane), "Chat");
    wxMenuItem* pBack = menu.Append(MenuIdOfCommand(kCmdBack), "Back");
    wxMenuItem* pHome = menu.Append(MenuIdOfCommand(kCmdHomePage), "Home");
    menu.UpdateUI(pWnd);
    EXPECT_FALSE(pChat->IsChecked());
    EXPECT_FALSE(pBack->IsEnabled()) << "no history yet";
    EXPECT_TRUE(pHome->IsEnabled());
    wxCommandEvent item(wxEVT_MENU, MenuIdOfCommand(kCmdChatPane));
    wxPostEvent(pWnd, item);
    wxTheApp->Yield();
    EXPECT_TRUE(ShellPort()->ChatPaneShown());
    menu.UpdateUI(pWnd);
    EXPECT_TRUE(pChat->IsChecked());

    CMainFrame::PostCommand(kCmdOpenStartPage);
    CMHtmlViewWnd* pHtml = pWnd->MainViewWnd()->HtmlView();
    ASSERT_NE(pHtml, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pHtml->Title() != "Welcome to Tessarand" && std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        platform::MainQueue().RunPending();
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_EQ(pHtml->Title(), "Welcome to Tessarand");
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeBrowser);
    EXPECT_EQ(pWnd->MainViewWnd()->View().Mode(), kViewModeBrowser);

    // With the focus in the page, copy is offered and cut is not.
    pHtml->BrowserWindow()->SetFocus();
    wxTheApp->Yield();
    ASSERT_EQ(wxWindow::FindFocus(), pHtml->BrowserWindow());
    wxMenu edit;
    wxMenuItem* pCopy = edit.Append(MenuIdOfCommand(kCmdEditCopy), "Copy");
    wxMenuItem* pCut = edit.Append(MenuIdOfCommand(kCmdEditCut), "Cut");
    edit.UpdateUI(pWnd);
    EXPECT_TRUE(pCopy->IsEnabled());
    EXPECT_FALSE(pCut->IsEnabled());

    pWnd->Destroy();
    wxTheApp->Yield();
    ExitResCache();
    ViewExit();
    SceneExit();
    SetFirstPageSwitch(true);
    platform::SetBaseFolder({});
}

// Without the picture file the pack's bitmap shows at its own size; a progress text fills the
// band, a string without text leaves it as it was.
TEST(MainFrameUi, TheSplashDrawsItsProgressBand) {
    testsupport::CRegistryScope registry;
    auto* pSplash = new CSplashWnd;
    EXPECT_EQ(CSplashWnd::Current(), pSplash);
    EXPECT_FALSE(pSplash->FromFile());
    const wxSize size = pSplash->GetClientSize();
    EXPECT_EQ(size, wxSize(400, 240));
    const int32_t yBand = size.y - CSplashWnd::kBandHeight;
    auto band = [&] {
        const wxImage image = pSplash->Snapshot();
        std::string str;
        for (int32_t y = yBand; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x) str += image.GetRed(x, y) == 0 ? '.' : '#';
        return str;
    };
    const std::string before = band();
    EXPECT_NE(before.find('#'), std::string::npos) << "the bitmap's own floor";
    pSplash->ShowText(2);
    EXPECT_EQ(band(), before);
    pSplash->ShowText(751);
    EXPECT_NE(band(), before);
    // Only light text on black: the left side holds the text, the right side "Update 0".
    const wxImage image = pSplash->Snapshot();
    auto litIn = [&](int32_t x0, int32_t x1) {
        int n = 0;
        for (int32_t y = yBand; y < size.y; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 40) << x << "," << y;
                n += r != 0;
            }
        return n;
    };
    EXPECT_GT(litIn(5, 100), 0);
    EXPECT_GT(litIn(size.x - 80, size.x - 5), 0);
    EXPECT_EQ(litIn(0, 5), 0);
    pSplash->Destroy();
    wxTheApp->Yield();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

// Both packs hold the exit dialog's template; its text is the question, and its buttons answer.
TEST(MainFrameUi, TheExitDialogAsksAndAnswersOnScreen) {
    testsupport::CRegistryScope registry;
    InstallToolkitDialogs();
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        for (int nButton : {kIdOK, kIdCancel}) {
            wxTimer guard;
            toolkittest::ArmModalGuard(guard, "the exit dialog");
            std::string strText;
            toolkittest::WhenDialogShown(kEndAppTemplate, [&](CModalDlgWnd& dlg) {
                strText = dlg.Text(kEndAppTextControl);
                toolkittest::ClickButton(dlg, nButton == kIdOK ? wxID_OK : wxID_CANCEL);
            });
            CEndAppDlg dlg;
            EXPECT_EQ(dlg.DoModal(), nButton);
            guard.Stop();
            EXPECT_EQ(strText, LoadResourceString(kEndAppString).value_or("none"));
            EXPECT_FALSE(strText.empty());
        }
    }
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    RemoveToolkitDialogs();
}

}  // namespace

#include "app/App_ui.h"

#include <wx/display.h>
#include <wx/init.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "app/AppCommands.h"
#include "app/AppInstance.h"
#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/ExitApp.h"
#include "app/FirstIdleExit_ui.h"
#include "app/InitInstance.h"
#include "app/MainLoop_ui.h"
#include "app/SplashWnd_ui.h"
#include "app/StartActions.h"
#include "app/drag/DragDrop_ui.h"
#include "app/Startup.h"
#include "app/TessarandDoc.h"
#include "app/busy/WaitWindows.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameEndpoint.h"
#include "app/frame/FrameBar_ui.h"
#include "app/frame/MainFrame_ui.h"
#include "app/view/TessarandView_ui.h"
#include "spaces/ui/RoomsWnd_ui.h"
#include "app/html/ExternalDispatch.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/image/DibTools_ui.h"
#include "base/ports/SoundPort.h"
#include "base/settings/Registry.h"
#include "platform/desktop/ClientProbe.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/Path.h"
#include "platform/image/TextRenderer.h"
#include "scene/Scene.h"
#include "script/compiler/WorkBuf.h"

namespace {

// The splash's first progress text, before the modules start.
constexpr int kSplashStarting = 751;

}  // namespace

CTessarandApp::CTessarandApp() = default;
CTessarandApp::~CTessarandApp() = default;

bool CTessarandApp::OnInit() {
    CAppWindowSteps windows;
    windows.fnCursor = [](bool bWait) {
        if (bWait) {
            wxBeginBusyCursor();
        } else {
            while (wxIsBusy()) wxEndBusyCursor();
        }
    };
    windows.fnSplash = [this] {
        // From here on the start may have something to end.
        m_bStarted = true;
        m_pSplash = new CSplashWnd;
        m_pSplash->Show();
        m_pSplash->Update();
        m_pSplash->ShowText(kSplashStarting);
    };
    windows.fnWindowsStart = [this] {
        AppUIStartup();
        m_pLoop = std::make_unique<CMainLoop>();
        OpenEndpoint();
    };
    // The waiting windows are this program started again, in the style just loaded.
    windows.fnWaitProgram = [] { SetWaitWindowsProgram(platform::ProgramFile()); };
    windows.fnCreateFrame = [this] {
        m_pDoc = std::make_unique<CTessarandDoc>();
        // The test report's blit speed, measured in a test frame of its own.
        SetBlitSpeedTest([] { return TestWindow(nullptr, 640, 480, nullptr); });
        // The frame stores no placement while it is made, and no frame reaches the screen.
        SetCreatingMainWindow(true);
        const bool bScreen = SetScreenUpdate(false);
        auto* pFrame = new CMainFrameWnd;
        SetCreatingMainWindow(false);
        SetScreenUpdate(bScreen);
        SetTopWindow(pFrame);
        return true;
    };
    windows.fnPlaceFrame = [](bool bChatPane) {
        CMainFrameWnd* pFrame = CMainFrameWnd::Get();
        if (!pFrame) return;
        pFrame->Frame().RestorePlacement(DesktopRect());
        if (std::shared_ptr<CWaitWindows> pWait = WaitWindows()) {
            const CRectL rc = pFrame->WindowRect();
            pWait->CenterBusy({rc.nLeft, rc.nTop, rc.nRight, rc.nBottom});
        }
        pFrame->Frame().ShowChatPane(bChatPane, false);
        pFrame->Show();
    };
    windows.fnEndSplash = [this] { EndSplash(); };
    windows.fnRaiseFrame = [] {
        if (CMainFrameWnd* pFrame = CMainFrameWnd::Get()) pFrame->RaiseFrame();
    };
    // The start page opens once the loop has shown the frame: the web engine, which the page's
    // view loads, costs the start nothing before that.
    windows.fnStartPage = [this] { Bind(wxEVT_IDLE, &CTessarandApp::OnFirstIdle, this); };
    windows.fnOfflineStart = [this] {
        m_bOfflineStart = true;
        Bind(wxEVT_IDLE, &CTessarandApp::OnFirstIdle, this);
    };
    try {
        // The store's options once its file has had its reset.
        auto fnOptions = [] {
            CStartupOptions options = ClientStartupOptions();
            options.m_bCopyShippedContent = true;
            return options;
        };
        // The drag-and-drop start in the modules' start asks the desktop's side.
        InstallDesktopDrag();
        if (InitInstance(windows, fnOptions)) return true;
        if (SecondInstance()) {
            std::fprintf(stderr, "tessarand: the client is running already\n");
            m_nExit = 0;
            ExitInstance();
            return false;
        }
        const std::string& strError = InitInstanceError();
        std::fprintf(stderr, "tessarand: %s\n",
                     strError.empty() ? "the start failed; the trace log tells why" : strError.c_str());
    } catch (const CProgramEnd&) {
        // A fatal report ended the start; its steps end all the same.
    }
    m_nExit = 1;
    EndSplash();
    ExitInstance();
    return false;
}

void CTessarandApp::EndSplash() {
    if (!m_pSplash) return;
    m_pSplash->Destroy();
    m_pSplash = nullptr;
}

bool CTessarandApp::ProcessIdle() {
    const bool bMore = wxApp::ProcessIdle();
    CAppIdleSteps steps;
    steps.fnViewActive = [] {
        CMainFrameWnd* pFrame = CMainFrameWnd::Get();
        return pFrame && pFrame->IsActive() && pFrame->ViewWnd();
    };
    steps.fnViewIdle = [](long) { CMainFrameWnd::Get()->ViewWnd()->View().OnIdle(); };
    steps.fnRoomsWndState = [] {
        if (!RoomsToolWndIsOpen()) return 0;
        wxWindow* pActive = wxGetActiveWindow();
        wxWindow* pTop = pActive ? wxGetTopLevelParent(pActive) : nullptr;
        return dynamic_cast<CRoomsFrame*>(pTop) ? 2 : 1;
    };
    steps.fnRoomsPopupIdle = [](long) { RoomsIdle(true); };
    steps.fnRoomsPopupClose = [] { RoomsIdle(false); };
    steps.fnFrameBarHover = [] {
        CMainFrameWnd* pFrame = CMainFrameWnd::Get();
        if (pFrame && pFrame->FrameBar()) pFrame->FrameBar()->UpdateHoverTip();
    };
    try {
        AppOnIdle(steps, m_nIdleCount, bMore);
    } catch (const CProgramEnd&) {
        throw;
    } catch (...) {
        ReportCurrentException();
    }
    m_nIdleCount = bMore ? m_nIdleCount + 1 : 0;
    return bMore;
}

void CTessarandApp::OnFirstIdle(wxIdleEvent& event) {
    event.Skip();
    Unbind(wxEVT_IDLE, &CTessarandApp::OnFirstIdle, this);
    if (!m_bOfflineStart) {
        CMainFrame::PostCommand(kCmdOpenStartPage);
        return;
    }
    PostOfflineStart();
}

int CTessarandApp::OnRun() {
    try {
        return wxApp::OnRun();
    } catch (const CProgramEnd&) {
        return 1;
    } catch (...) {
        ReportCurrentException();
        return kRunException;
    }
}

int CTessarandApp::OnExit() {
    ExitInstance();
    RemoveDesktopDrag();
    return wxApp::OnExit();
}

void CTessarandApp::ExitInstance() {
    if (!m_bStarted) {
        // Nothing but the external object was made (a second start hands over before anything).
        ::ExitInstance(m_nExit);
        return;
    }
    m_bStarted = false;
    // No other program reaches the client once it ends.
    m_pEndpoint.reset();
    try {
        if (m_pLoop) m_pLoop->Close();
        // A loop that ended with the frame still open (a quit) takes the frame down here, while
        // the modules its windows call still stand.
        if (CMainFrameWnd* pFrame = CMainFrameWnd::Get()) delete pFrame;
        AppUIExit();
    } catch (const CProgramEnd&) {
        m_nExit = 1;
    } catch (...) {
        ReportCurrentException();
    }
    m_nExit = ::ExitInstance(m_nExit);
    SetBlitSpeedTest(nullptr);
    m_pDoc.reset();
    m_pLoop.reset();
}

void CTessarandApp::OpenEndpoint() {
    const std::filesystem::path folder = platform::ClientEndpointFolder();
    std::string strError;
    if (folder.empty() || !platform::MakePrivateRuntimeFolder(folder, strError)) {
        DebugLogF("F endpoint %s\n", strError.c_str());
        return;
    }
    m_pEndpoint =
        std::make_unique<CFrameEndpoint>(FrameMessages(), folder, platform::kClientEndpointName);
}

int RunClient(int argc, char** argv) {
    // The fonts' configuration is read while the toolkit starts: the splash's text needs it.
    platform::PreloadFontConfig();
    auto* pApp = new CTessarandApp;
    wxApp::SetInstance(pApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "tessarand: the client needs a display\n");
        return 1;
    }
    int nExit = 1;
    if (pApp->CallOnInit()) {
        EndAtFirstIdleIfAsked(*pApp);
        const int nRun = pApp->OnRun();
        pApp->OnExit();
        nExit = nRun != 0 ? nRun : pApp->ExitCode();
    } else {
        nExit = pApp->ExitCode();
    }
    wxEntryCleanup();
    return nExit;
}

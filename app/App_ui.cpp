#include "app/App_ui.h"

#include <wx/display.h>
#include <wx/init.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "app/AppInstance.h"
#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/ExitApp.h"
#include "app/FirstIdleExit_ui.h"
#include "app/MainLoop_ui.h"
#include "app/SplashWnd_ui.h"
#include "app/StartActions.h"
#include "app/Startup.h"
#include "app/TessarandDoc.h"
#include "app/busy/WaitWindows.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameEndpoint.h"
#include "app/frame/MainFrame_ui.h"
#include "app/html/ExternalDispatch.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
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

CTessarandApp::CTessarandApp() {
    Bind(wxEVT_IDLE, [](wxIdleEvent& event) {
        // The compiler lets its cached buffers go after a while without compiling.
        CompilerIdleRelease();
        event.Skip();
    });
}
CTessarandApp::~CTessarandApp() = default;

bool CTessarandApp::OnInit() {
    SetAppInitialised(false);
    CSplashWnd* pSplash = nullptr;
    // Another client of this user takes the start over: nothing here starts or ends.
    if (FindRunningInstance(platform::ClientEndpointPath(), platform::kEndpointLimit)) {
        std::fprintf(stderr, "tessarand: the client is running already\n");
        m_nExit = 0;
        return false;
    }
    try {
        WriteProgramPaths();
        MakeTempFolder();
        ReadUpdateLevel();
        // Before the modules open the source store.
        ResetSourceStore();
        pSplash = new CSplashWnd;
        pSplash->Show();
        pSplash->Update();
        pSplash->ShowText(kSplashStarting);
        ReadHostID();
        std::string strError;
        m_bStarted = true;
        CStartupOptions options = ClientStartupOptions();
        options.m_bCopyShippedContent = true;
        if (!AppInit(options, strError)) {
            std::fprintf(stderr, "tessarand: %s\n", strError.c_str());
            pSplash->Destroy();
            ExitInstance();
            m_nExit = 1;
            return false;
        }
        WriteArtItems();
        AppUIStartup();
        CExternalDispatch::Create();
        m_pLoop = std::make_unique<CMainLoop>();
        OpenEndpoint();
        LoadLastStyle();
        // The waiting windows are this program started again, in the style just loaded.
        SetWaitWindowsProgram(platform::ProgramFile());
        RunBusyThreadStep();
        m_pDoc = std::make_unique<CTessarandDoc>();
        // The frame stores no placement while it is made, and no frame reaches the screen.
        SetCreatingMainWindow(true);
        const bool bScreen = SetScreenUpdate(false);
        auto* pFrame = new CMainFrameWnd;
        SetCreatingMainWindow(false);
        SetScreenUpdate(bScreen);
        SetTopWindow(pFrame);
        pFrame->Frame().RestorePlacement(DesktopRect());
        if (std::shared_ptr<CWaitWindows> pWait = WaitWindows()) {
            const CRectL rc = pFrame->WindowRect();
            pWait->CenterBusy({rc.nLeft, rc.nTop, rc.nRight, rc.nBottom});
        }
        pFrame->Frame().ShowChatPane(RegGetString("Settings", "ChatPaneQ7", "1") == "1", false);
        pFrame->Show();
        pSplash->Destroy();
        pSplash = nullptr;
        pFrame->RaiseFrame();
        RunStartActionLists();
        MakeInstallID();
        // The start page opens once the loop has shown the frame: the web engine, which the
        // page's view loads, costs the start nothing before that.
        Bind(wxEVT_IDLE, &CTessarandApp::OnFirstIdle, this);
        SetAppInitialised(true);
        return true;
    } catch (const CProgramEnd&) {
        // A fatal report ended the start; its steps end all the same.
        m_nExit = 1;
    } catch (...) {
        ReportCurrentException();
        ResetFPU();
        DebugLogText("C CTessarandApp::InitInstance\n");
        m_nExit = 1;
    }
    if (pSplash) pSplash->Destroy();
    ExitInstance();
    return false;
}

void CTessarandApp::OnFirstIdle(wxIdleEvent& event) {
    event.Skip();
    Unbind(wxEVT_IDLE, &CTessarandApp::OnFirstIdle, this);
    CMainFrame::PostCommand(kCmdOpenStartPage);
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
    return wxApp::OnExit();
}

void CTessarandApp::ExitInstance() {
    if (!m_bStarted) return;
    m_bStarted = false;
    // No other program reaches the client once it ends.
    m_pEndpoint.reset();
    try {
        if (m_pLoop) m_pLoop->Close();
        // A loop that ended with the frame still open (a quit) takes the frame down here, while
        // the modules its windows call still stand.
        if (CMainFrameWnd* pFrame = CMainFrameWnd::Get()) delete pFrame;
        AppUIExit();
        CExternalDispatch::Delete();
        ExitApp();
        SoundPort()->SoundFXExit();
    } catch (const CProgramEnd&) {
        m_nExit = 1;
    } catch (...) {
        ReportCurrentException();
    }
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

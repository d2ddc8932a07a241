#include "app/frame/MainFrame_ui.h"

#include <wx/app.h>
#include <wx/toplevel.h>

#include <memory>
#include <string>

#include "app/AppWindows_ui.h"
#include "app/SplashWnd_ui.h"
#include "app/view/TessarandView_ui.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"
#include "base/settings/WndPlacement_ui.h"
#include "platform/process/HandleTable.h"

namespace {

CMainFrameWnd* g_pWnd = nullptr;

// The splash's progress texts while the frame comes up.
constexpr int kSplashFrameCreated = 752;
constexpr int kSplashSoundStarted = 753;

}  // namespace

CMainFrameWnd::CMainFrameWnd()
    : CveltoFrameWnd(nullptr, wxID_ANY, ProgramName()), m_frame(*this) {
    g_pWnd = this;
    // A window that does not own itself in the table is freed by the frame before it goes.
    m_nHandle = platform::HandleTable().Add(kMainFrameHandleClass,
                                            std::shared_ptr<void>(this, [](void*) {}));
    MainFrameWindow = m_nHandle;
    SetSizeHints(100, 100);
    m_frame.SetViewMode(m_frame.ViewMode());
    // Other programs of the user find the window by it.
    RegPutString("Selections", "Q7HWND", std::to_string(m_nHandle));
    if (CSplashWnd* pSplash = CSplashWnd::Current()) pSplash->ShowText(kSplashFrameCreated);
    if (CSplashWnd* pSplash = CSplashWnd::Current()) pSplash->ShowText(kSplashSoundStarted);
    CreatePanes();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrameWnd::OnClose, this);
    Bind(wxEVT_MOVE, &CMainFrameWnd::OnMoveOrSize, this);
    Bind(wxEVT_SIZE, &CMainFrameWnd::OnMoveOrSize, this);
    Bind(wxEVT_ACTIVATE, &CMainFrameWnd::OnActivate, this);
    m_frame.SetCreated();
    FrameCreateSteps();
}

CMainFrameWnd::~CMainFrameWnd() {
    if (g_pWnd == this) g_pWnd = nullptr;
    if (MainFrameWindow.load() == m_nHandle) MainFrameWindow = 0;
    platform::HandleTable().Free(m_nHandle);
}

CMainFrameWnd* CMainFrameWnd::Get() { return g_pWnd; }

void CMainFrameWnd::CreatePanes() {
    m_pView = new CTessarandViewWnd(Client());
    m_pView->SetSize(Client()->GetClientSize());
    Client()->Bind(wxEVT_SIZE, &CMainFrameWnd::OnClientSize, this);
    m_pView->InitialUpdate();
}

void CMainFrameWnd::OnClientSize(wxSizeEvent& event) {
    if (m_pView) m_pView->SetSize(Client()->GetClientSize());
    event.Skip();
}

void CMainFrameWnd::OnClose(wxCloseEvent& event) {
    // The desktop's end of session cannot be refused.
    if (event.CanVeto() && !m_frame.OnClose()) {
        event.Veto();
        return;
    }
    Destroy();
}

void CMainFrameWnd::OnMoveOrSize(wxEvent& event) {
    event.Skip();
    if (m_frame.PlacementWanted() && IsShown()) SaveWndPlacement(*this, "MainWindow");
}

void CMainFrameWnd::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive()) {
        m_frame.OnActivateApp(true, false);
        return;
    }
    // The window that takes the foreground is known only once the switch is done: another
    // window of the program keeps the application active.
    CallAfter([this] {
        bool bOwn = false;
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* pTop = dynamic_cast<wxTopLevelWindow*>(pWnd); pTop && pTop->IsActive())
                bOwn = true;
        m_frame.OnActivateApp(false, bOwn);
    });
}

CRectL CMainFrameWnd::WindowRect() {
    const wxRect rc = GetScreenRect();
    return {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

void CMainFrameWnd::MoveWindow(const CRectL& rc) {
    SetSize(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
}

int32_t CMainFrameWnd::ClientHeight() { return Client()->GetClientSize().y; }

bool CMainFrameWnd::RaiseFrame() {
    CveltoFrameWnd::Raise();
    return true;
}

void CMainFrameWnd::EnableInput(bool bOn) { Enable(bOn); }

void CMainFrameWnd::ShowMenu(bool bOn) {
    m_bMenuShown = bOn;
    if (bOn)
        InstallMenuBar();
    else
        ClearMenuTitles();
}

bool CMainFrameWnd::LoadPlacement(const std::string& strName) {
    return LoadWndPlacement(*this, strName, false) != 0;
}

void CMainFrameWnd::LayoutChatPane(bool) {
    // The chat row and the chat entry come with the splitters; the view keeps the client area.
    LayoutContent();
}

void CMainFrameWnd::PumpMessages() { ::PumpMessages(); }

void CMainFrameWnd::FocusView() {
    if (m_pView) m_pView->SetFocus();
}

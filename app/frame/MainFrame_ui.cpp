#include "app/frame/MainFrame_ui.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/AppWindows_ui.h"
#include "app/frame/FrameSound.h"
#include "app/SplashWnd_ui.h"
#include "app/busy/WaitWindows.h"
#include "app/chat/ChatSay.h"
#include "app/frame/FrameBar_ui.h"
#include "app/frame/FrameOwner.h"
#include "app/frame/SplitterWndEx_ui.h"
#include "app/html/MainCaption.h"
#include "app/html/MainView.h"
#include "app/html/MainView_ui.h"
#include "app/view/TessarandView_ui.h"
#include "base/errors/LogFile.h"
#include "base/ports/WindowsPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"
#include "base/settings/WndPlacement_ui.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"

namespace {

CMainFrameWnd* g_pWnd = nullptr;

// The chat entry bar's control id. The frame bar and the splitter take ids of the toolkit's
// own: the class library's ids above 32767 are no window ids here.
constexpr int kChatEntryId = 481;
// The right pane's width.
constexpr int32_t kRightPaneWidth = 347;

// The splash's progress texts while the frame comes up.
constexpr int kSplashFrameCreated = 752;
constexpr int kSplashSoundStarted = 753;

// The probe's flags.
constexpr uint32_t kProbeDisabled = 0x1;
constexpr uint32_t kProbeChecked = 0x8;

// A menu item's id is its command, or the id reserved for a command the toolkit cannot take as
// an id; windows that pass a command on post it with the command itself.
uint32_t CommandOfEventId(int nId) {
    const uint32_t nCmd = CommandOfMenuId(nId);
    return nCmd != 0 ? nCmd : uint32_t(nId);
}

}  // namespace

CRectL DesktopRect() {
    const wxRect rc = wxDisplay(0u).GetClientArea();
    return {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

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
    FrameStartSound();
    if (CSplashWnd* pSplash = CSplashWnd::Current()) pSplash->ShowText(kSplashSoundStarted);
    // The panes are laid out for the size a first start gives the frame.
    MoveWindow(DefaultMainRect(DesktopRect()));
    CreatePanes();
    // After the panes, which the skinned base's creation makes first: the actor's frame renders
    // into the view.
    FrameCreateOwner();
    // The entry-wait dialog stands ready from here on for entries into other houses.
    RunEntryWaitThreadStep();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrameWnd::OnClose, this);
    Bind(wxEVT_MOVE, &CMainFrameWnd::OnMoveOrSize, this);
    Bind(wxEVT_SIZE, &CMainFrameWnd::OnMoveOrSize, this);
    Bind(wxEVT_ACTIVATE, &CMainFrameWnd::OnActivate, this);
    Bind(wxEVT_MENU, &CMainFrameWnd::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrameWnd::OnUpdateCommand, this);
    // The skinned base finishes the frame: the caption's menu bar takes the scripts' titles (the
    // main-menu switch starts on).
    ShowMenu(true);
    m_frame.SetCreated();
    FrameCreateSteps();
}

CMainFrameWnd::~CMainFrameWnd() {
    SetMainCaptionSink({});
    // The chat row's height for the next start; the panes still stand here.
    if (m_pSplitter)
        if (wxWindow* pLog = m_pSplitter->GetPane(1, 0))
            RegPutString("Selections", "LogPaneHeightQ7", std::to_string(pLog->GetSize().y - 43));
    if (g_pWnd == this) g_pWnd = nullptr;
    if (MainFrameWindow.load() == m_nHandle) MainFrameWindow = 0;
    platform::HandleTable().Free(m_nHandle);
}

CMainFrameWnd* CMainFrameWnd::Get() { return g_pWnd; }

void CMainFrameWnd::CreatePanes() {
    m_pFrameBar = new CFrameBar;
    if (m_pFrameBar->Create(this)) {
        m_pFrameBar->CreateControls();
        m_pFrameBar->SetMode(m_frame.ViewMode());
    } else {
        DebugLogText("F CR statbar\n");
    }
    if (WindowsPort()->TextEntryCreate(Client())) m_pEntry = Client()->FindWindow(kChatEntryId);
    Client()->Bind(wxEVT_BUTTON, &CMainFrameWnd::OnEntryOk, this, wxID_OK);

    const wxSize client = Client()->GetClientSize();
    const int32_t nEntry = m_pEntry ? WindowsPort()->TextEntryHeight() : 0;
    const int32_t nHeight = std::max(0, client.y - nEntry);
    m_pSplitter = new CFrameSplitter;
    m_pSplitter->Create(Client());
    m_pSplitter->SetSize(0, 0, client.x, nHeight);
    m_pSplitter->m_hooks.fnChatPaneShown = [this] { return m_frame.ChatPaneShown(); };
    m_pSplitter->m_hooks.fnChatEntryHeight = [this] {
        return m_pEntry && m_pEntry->IsShown() ? m_pEntry->GetSize().y : 0;
    };
    m_pInner = new CHorSplitWnd;
    m_pInner->Create(m_pSplitter);
    // The main view holds the room view and the HTML view; the room view is the frame's view.
    m_pMainView = new CMainViewWnd(m_pInner);
    m_pView = m_pMainView->RoomView();
    m_pInner->AddPane(m_pMainView, 0, 0);
    // The right pane's video and studio views are not built: an empty pane keeps its place.
    m_pInner->AddPane(new wxWindow(m_pInner, wxID_ANY), 0, 1);
    m_pInner->SetColumnInfo(0, std::max(10, client.x - kRightPaneWidth), 10);
    m_pInner->SetColumnInfo(1, kRightPaneWidth, 10);
    m_pInner->HideColumn(1);
    m_pInner->m_fnActiveView = [this]() -> wxWindow* { return m_pView; };
    m_pSplitter->AddPane(m_pInner, 0, 0);
    wxWindow* pLog = WindowsPort()->CreateMainLogView(m_pSplitter);
    // Without the windows' module the chat row stays empty.
    if (!pLog) pLog = new wxWindow(m_pSplitter, wxID_ANY);
    m_pSplitter->AddPane(pLog, 1, 0);
    const int32_t nLog =
        LogPaneHeight(RegGetString("Selections", "LogPaneHeightQ7", "100000"), nHeight);
    m_pSplitter->SetRowInfo(0, nHeight - nLog, 0);
    m_pSplitter->SetRowInfo(1, nLog, 0);
    Client()->Bind(wxEVT_SIZE, &CMainFrameWnd::OnClientSize, this);
    LayoutClient();
    m_pMainView->OnInitialUpdate();
    // The caption the main view builds is the frame's title.
    SetMainCaptionSink({[this](const std::string& strCaption, bool bRepaintBorder) {
                            SetTitle(wxString::FromUTF8(platform::AnsiToUtf8(strCaption)));
                            if (bRepaintBorder) Refresh();
                        },
                        {}});
}

void CMainFrameWnd::LayoutClient() {
    if (!m_pSplitter) return;
    const wxSize client = Client()->GetClientSize();
    int32_t nEntry = 0;
    if (m_pEntry && m_pEntry->IsShown()) {
        nEntry = WindowsPort()->TextEntryHeight();
        m_pEntry->SetSize(0, client.y - nEntry, client.x, nEntry);
    }
    m_pSplitter->SetSize(0, 0, client.x, std::max(0, client.y - nEntry));
    m_pSplitter->RecalcLayout();
}

void CMainFrameWnd::OnClientSize(wxSizeEvent& event) {
    LayoutClient();
    event.Skip();
}

void CMainFrameWnd::OnEntryOk(wxCommandEvent&) {
    std::string strLine = WindowsPort()->TextEntryTakeLine();
    ChatSayText(strLine);
    FocusView();
}

void CMainFrameWnd::OnMenuCommand(wxCommandEvent& event) {
    if (!m_frame.OnCommand(CommandOfEventId(event.GetId()))) event.Skip();
}

void CMainFrameWnd::OnUpdateCommand(wxUpdateUIEvent& event) {
    const uint32_t nCmd = CommandOfEventId(event.GetId());
    CCmdUIProbe probe;
    if (!m_frame.OnUpdateCommand(nCmd, probe)) {
        event.Skip();
        return;
    }
    event.Enable((probe.Flags() & kProbeDisabled) == 0);
    // Only an item that can carry a tick gets one.
    auto* pMenu = wxDynamicCast(event.GetEventObject(), wxMenu);
    wxMenuItem* pItem = pMenu ? pMenu->FindItem(event.GetId()) : nullptr;
    if (pItem && pItem->IsCheckable()) event.Check((probe.Flags() & kProbeChecked) != 0);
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
    // A dialog that runs modally over the frame stays over it, and keeps the keyboard.
    RaiseModalDialogs();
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

void CMainFrameWnd::LayoutChatPane(bool bShow) {
    if (!m_pSplitter) return;
    if (m_pEntry) m_pEntry->Show(bShow);
    const int32_t nHeight = ClientHeight();
    CChatRows rows;
    if (bShow) {
        rows = ShownChatRows(nHeight, m_storedRows);
    } else {
        const auto [nTop, nTopMin] = m_pSplitter->GetRowInfo(0);
        const auto [nLog, nLogMin] = m_pSplitter->GetRowInfo(1);
        m_storedRows = CChatRows{nTop, nTopMin, nLog, nLogMin};
        rows = HiddenChatRows(nHeight);
    }
    m_pSplitter->SetRowInfo(0, rows.nTop, rows.nTopMin);
    m_pSplitter->SetRowInfo(1, rows.nLog, rows.nLogMin);
    LayoutClient();
    if (m_pFrameBar) {
        m_pFrameBar->Refresh();
        m_pFrameBar->Update();
    }
}

void CMainFrameWnd::ShowViewMode(int32_t nMode) {
    if (m_pMainView) m_pMainView->View().SetMode(nMode);
    if (m_pFrameBar) m_pFrameBar->SetMode(nMode);
}

void CMainFrameWnd::PumpMessages() { ::PumpMessages(); }

void CMainFrameWnd::FocusView() {
    if (m_pView) m_pView->SetFocus();
}

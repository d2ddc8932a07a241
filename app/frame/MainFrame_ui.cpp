#include "app/frame/MainFrame_ui.h"

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppWindows_ui.h"
#include "app/frame/FrameSound.h"
#include "app/SplashWnd_ui.h"
#include "app/busy/WaitWindows.h"
#include "app/chat/ChatSay.h"
#include "app/frame/AddressCombo_ui.h"
#include "app/frame/BusyAnimation_ui.h"
#include "app/frame/FrameBar_ui.h"
#include "app/frame/SpritePanel_ui.h"
#include "app/frame/FrameOwner.h"
#include "app/frame/SplitterWndEx_ui.h"
#include "actors/model/studio/ActStudioView_ui.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameDrop.h"
#include "app/frame/FrameEdit_ui.h"
#include "app/html/HtmlView.h"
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
#include "media/video/VideoView_ui.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"

namespace {

CMainFrameWnd* g_pWnd = nullptr;

// The chat entry bar's control id. The frame bar and the splitter take ids of the toolkit's
// own: the class library's ids above 32767 are no window ids here.
constexpr int kChatEntryId = 481;
// The right pane's width when the frame is made; ShowRightPane gives it 350.
constexpr int32_t kRightPaneWidth = 347;
// The right pane's column of the inner splitter, and the room items of the menu by position:
// top-level item 3, and items 6 and 8 of submenu 2.
constexpr int32_t kRightPaneColumn = 1;
constexpr size_t kRoomMenuTop = 3;
constexpr size_t kRoomMenuSub = 2;
constexpr size_t kRoomMenuItems[] = {6, 8};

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

// Files dropped from the desktop on the frame's client area or its 3-D view, at the point in the
// view's coordinates.
class CFrameFileDrop : public wxFileDropTarget {
public:
    CFrameFileDrop(wxWindow* pTarget, std::function<wxWindow*()> fnView)
        : m_pTarget(pTarget), m_fnView(std::move(fnView)) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override {
        wxWindow* pView = m_fnView();
        if (!pView) return false;
        const wxPoint pt = pView->ScreenToClient(m_pTarget->ClientToScreen(wxPoint(x, y)));
        std::vector<std::string> files;
        for (const wxString& name : names) files.push_back(name.utf8_string());
        HandleDroppedFiles(files, pt.x, pt.y, *MakeFrameDropServices());
        return true;
    }

private:
    wxWindow* m_pTarget;
    std::function<wxWindow*()> m_fnView;
};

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
    // The frame's own keys (table 128) and the focus its editing commands act on.
    InstallFrameKeys(*this, m_frame);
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
    Bind(wxEVT_QUERY_END_SESSION, &CMainFrameWnd::OnQueryEndSession, this);
    // Files dropped from the desktop: the view hands over what is dropped on it, the client
    // area takes the rest.
    SetViewFileDropHook([](const std::vector<std::string>& files, int32_t x, int32_t y) {
        HandleDroppedFiles(files, x, y, *MakeFrameDropServices());
    });
    Client()->SetDropTarget(new CFrameFileDrop(Client(), [this] { return m_pView; }));
    for (wxWindow* pWnd : {static_cast<wxWindow*>(this), Client(), static_cast<wxWindow*>(m_pSplitter),
                           static_cast<wxWindow*>(m_pInner), static_cast<wxWindow*>(m_pFrameBar)})
        if (pWnd) pWnd->Bind(wxEVT_MOUSEWHEEL, &CMainFrameWnd::OnWheel, this);
    // The skinned base finishes the frame: the caption's menu bar takes the scripts' titles (the
    // main-menu switch starts on).
    ShowMenu(true);
    m_frame.SetCreated();
    FrameCreateSteps();
}

CMainFrameWnd::~CMainFrameWnd() {
    SetMainCaptionSink({});
    SetHtmlFrameHooks({});
    // No more drops while the frame goes.
    SetViewFileDropHook({});
    Client()->SetDropTarget(nullptr);
    // The chat row's height as the user left it (the panes still stand here): the next start
    // takes it as the row's height. A hidden row keeps the height stored before.
    if (m_pSplitter && m_frame.ChatPaneShown())
        RegPutString("Selections", "LogPaneHeightQ7",
                     std::to_string(m_pSplitter->GetRowInfo(1).first));
    if (g_pWnd == this) g_pWnd = nullptr;
    if (MainFrameWindow.load() == m_nHandle) MainFrameWindow = 0;
    platform::HandleTable().Free(m_nHandle);
}

CMainFrameWnd* CMainFrameWnd::Get() { return g_pWnd; }

void CMainFrameWnd::CreatePanes() {
    // The sprite panel at the top, made before the frame bar (which may take its small busy
    // animation); it becomes the program's main panel.
    m_pPanel = new CSpritePanel;
    if (!m_pPanel->Create(this)) {
        m_pPanel->Destroy();
        m_pPanel = nullptr;
    }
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
    // The video pane; it shows only while video runs.
    const CAppDrawingObjects* pDrawing = AppDrawing();
    m_pVideoPane = CreateVideoView(m_pInner, pDrawing ? pDrawing->Cursor(493) : wxCursor());
    m_pInner->AddPane(m_pVideoPane, 0, kRightPaneColumn);
    m_pInner->SetColumnInfo(0, std::max(10, client.x - kRightPaneWidth), 10);
    m_pInner->SetColumnInfo(1, kRightPaneWidth, 10);
    m_pInner->HideColumn(kRightPaneColumn);
    // The actor studio's panel waits hidden beside it (the pane ids lie above the toolkit's
    // window ids, so it takes one of the toolkit's).
    auto* pStudio = new CActStudioView(DesktopRect().nBottom - DesktopRect().nTop);
    if (pStudio->Create(m_pInner, wxID_ANY)) {
        pStudio->Hide();
        m_pStudioPane = pStudio;
    } else {
        pStudio->Destroy();
    }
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
    // The bar between the rows is the views' to give: the chat row gets the stored height.
    if (const int32_t nGot = m_pSplitter->GetRowInfo(1).first; nGot != nLog) {
        const auto [nTop, nTopMin] = m_pSplitter->GetRowInfo(0);
        m_pSplitter->SetRowInfo(0, std::max(0, nTop + nGot - nLog), nTopMin);
        LayoutClient();
    }
    m_pMainView->OnInitialUpdate();
    ReadBrowserFontSize();
    // The HTML view's progress shows in the frame bar, its busy state in the busy animation, its
    // address in the sprite panel's address box.
    SetHtmlFrameHooks({[this](bool bShow) {
                           if (m_pFrameBar) m_pFrameBar->ShowProgress(bShow);
                       },
                       [this](int32_t nPos, int32_t nMax) {
                           if (m_pFrameBar) m_pFrameBar->SetProgress(nPos, nMax);
                       },
                       [this](bool bOn) { m_frame.ShowBusyAnimation(bOn); },
                       [this](const std::string& strUrl) {
                           if (m_pPanel && m_pPanel->AddressEntry())
                               m_pPanel->AddressEntry()->SetValue(SkinWxText(strUrl));
                       }});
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
    // The views take what the window gains or loses: the chat row keeps the height the user
    // gave it (and the next start gives it back).
    if (m_pSplitter && m_frame.ChatPaneShown()) {
        const int32_t nEntry = m_pEntry && m_pEntry->IsShown() ? WindowsPort()->TextEntryHeight() : 0;
        const int32_t nOld = m_pSplitter->GetSize().y;
        const int32_t nNew = std::max(0, Client()->GetClientSize().y - nEntry);
        if (nOld > 0 && nNew != nOld) {
            const auto [nTop, nTopMin] = m_pSplitter->GetRowInfo(0);
            m_pSplitter->SetRowInfo(0, std::max(0, nTop + nNew - nOld), nTopMin);
        }
    }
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
        // The style may have brought another clip since: it is opened anew.
        if (CBusyAnimation* pAnim = CBusyAnimation::Get(); pAnim && !MainFrameExiting()) {
            pAnim->Close();
            SetBusyAnimationFailed(!pAnim->Open(pAnim->Path()));
        }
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

void CMainFrameWnd::OnWheel(wxMouseEvent& event) { WheelZoom(event.GetWheelRotation()); }

void CMainFrameWnd::OnQueryEndSession(wxCloseEvent& event) {
    event.Skip();
    m_frame.OnQueryEndSession();
}

int32_t CMainFrameWnd::ClientWidth() { return Client()->GetClientSize().x; }

void CMainFrameWnd::ApplyRightPane(const CRightPanePlan& plan) {
    if (!m_pInner) return;
    if (plan.column == CRightPanePlan::EColumn::Hide) m_pInner->HideColumn(kRightPaneColumn);
    if (plan.column == CRightPanePlan::EColumn::Show) m_pInner->ShowColumn();
    if (plan.bHideBoth) {
        if (m_pVideoPane) m_pVideoPane->Hide();
        if (m_pStudioPane) m_pStudioPane->Hide();
    }
    if (plan.nPaneWindow != 0) {
        wxWindow* pShown = plan.nPaneWindow == 2 ? m_pStudioPane : m_pVideoPane;
        wxWindow* pHidden = plan.nPaneWindow == 2 ? m_pVideoPane : m_pStudioPane;
        if (pShown) {
            m_pInner->SwitchView(0, kRightPaneColumn, pShown);
            pShown->Show();
        }
        if (pHidden) pHidden->Hide();
    }
    if (plan.widths) {
        m_pInner->SetColumnInfo(0, (*plan.widths)[0], 10);
        m_pInner->SetColumnInfo(1, (*plan.widths)[1], 10);
    }
    m_pInner->RecalcLayout();
}

bool CMainFrameWnd::EnableMenuItems(bool bEnable) {
    wxMenuBar* pMenu = HeldMenu();
    if (!pMenu) return false;
    if (kRoomMenuTop < pMenu->GetMenuCount()) pMenu->EnableTop(kRoomMenuTop, bEnable);
    if (kRoomMenuSub < pMenu->GetMenuCount())
        if (wxMenu* pSub = pMenu->GetMenu(kRoomMenuSub))
            for (size_t nPos : kRoomMenuItems)
                if (nPos < pSub->GetMenuItemCount())
                    if (wxMenuItem* pItem = pSub->FindItemByPosition(nPos);
                        pItem && !pItem->IsSeparator())
                        pItem->Enable(bEnable);
    Refresh();
    Update();
    return true;
}

// The sprite panel's animation control, or the frame bar's; nothing plays without one or when
// its file could not be opened.
bool CMainFrameWnd::BusyAnimation(bool bOn) {
    CBusyAnimation* pAnim = CBusyAnimation::Get();
    if (!pAnim || BusyAnimationFailed()) return false;
    if (bOn)
        pAnim->Play();
    else
        pAnim->Stop();
    return true;
}

void CMainFrameWnd::RestyleWindows() {
    if (m_pFrameBar) {
        m_pFrameBar->RefreshStyle();
        m_pFrameBar->Refresh();
    }
    // The log view reads the style when it paints.
    if (m_pSplitter)
        if (wxWindow* pLog = m_pSplitter->GetPane(1, 0)) pLog->Refresh();
    if (auto* pStudio = dynamic_cast<CActStudioView*>(m_pStudioPane)) pStudio->Restyle();
    Refresh();
}

void CMainFrameWnd::RedrawFrameBar() {
    if (!m_pFrameBar) return;
    m_pFrameBar->Refresh();
    m_pFrameBar->Update();
}

void CMainFrameWnd::HideRoomView() {
    if (m_pView) m_pView->Hide();
}

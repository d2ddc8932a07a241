/*
 * Keeps the main frame's state and decides its layout, while every window effect goes out through
 * IMainFrameWindow. CMainFrameWnd owns a CMainFrame and passes itself in; its event handlers call
 * back here, and the answers return as calls on m_window or as plain values such as CRightPanePlan
 * and CChatRows. View mode, creating and exiting flags are file-level atomics, so they can be read
 * when no frame exists. The layout functions are pure arithmetic on client sizes and touch no
 * window.
 */
#include "app/frame/MainFrame.h"

#include "app/TessarandDoc.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <memory>
#include <vector>

#include "actors/world/sysfuncs/ActorProgramSysfuncs.h"
#include "app/EndAppDlg.h"
#include "app/frame/FrameAddress.h"
#include "app/view/TessarandView.h"
#include "base/errors/AppException.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "rooms/Room.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "spaces/User.h"

namespace {

CMainFrame* g_pFrame = nullptr;
// Kept outside the frame because the SetViewMode message handler writes it through SetMainViewMode
// when there is no frame.
std::atomic<int32_t> g_nViewMode{kViewModeRoom};
std::atomic<bool> g_bCreating{false};
std::atomic<bool> g_bExiting{false};

}  // namespace

void SetMasterTickInterval(int nState) {
    const int nMode = nState == 2 ? kTickFast : nState == 1 ? kTickMedium : kTickSlow;
    SetMasterTickInterval(kTickCurrent, MasterTickInterval(nMode));
    // The timer keeps the interval it was set with: it is set again.
    if (MainTickRunning()) {
        SetMainTick(0);
        SetMainTick(1);
    }
}

int32_t LogPaneHeight(const std::string& strSetting, int32_t nClientHeight) {
    int32_t nHeight = -1;
    auto [p, ec] = std::from_chars(strSetting.data(), strSetting.data() + strSetting.size(), nHeight);
    // A failed parse leaves -1 and is caught by ec as well. With a client height of 600, "150"
    // stays 150, while "100000", the default CreatePanes passes, exceeds 600 and gives 120.
    if (ec != std::errc() || nHeight < 0 || nHeight > nClientHeight)
        nHeight = int32_t(0.2 * nClientHeight);
    return nHeight;
}

std::array<int32_t, 2> RightPaneWidths(int32_t nClientWidth) {
    // A client width of 1000 gives 650 and 350; one of 300 gives 10 and 350, so the two can add up
    // to more than the client.
    return {std::max(10, nClientWidth - 350), 350};
}

CRightPanePlan RightPanePlan(int32_t nWhich, int32_t nClientWidth) {
    CRightPanePlan plan;
    if (nWhich == 0) {
        plan.column = CRightPanePlan::EColumn::Hide;
        plan.bHideBoth = true;
        // Returning here leaves widths empty, so closing the pane does not touch the column sizes.
        return plan;
    }
    if (nWhich == 1 || nWhich == 2) {
        plan.column = CRightPanePlan::EColumn::Show;
        plan.nPaneWindow = nWhich;
    }
    plan.widths = RightPaneWidths(nClientWidth);
    return plan;
}

CRectL DefaultMainRect(const CRectL& desktop) {
    return {desktop.nLeft + 50, desktop.nTop + 50, desktop.nRight - 50, desktop.nBottom - 50};
}

CChatRows HiddenChatRows(int32_t nClientHeight) {
    return {nClientHeight, 4096, 0, 0};
}

CChatRows ShownChatRows(int32_t nClientHeight, const std::optional<CChatRows>& stored) {
    if (stored) return *stored;
    // Both products are truncated: a height of 600 gives 399 and 199, two pixels short of the
    // whole.
    return {int32_t(nClientHeight * 0.66666), 50, int32_t(nClientHeight * 0.33333), 0};
}

bool CreatingMainWindow() { return g_bCreating.load(); }
void SetCreatingMainWindow(bool bOn) { g_bCreating = bOn; }
bool MainFrameExiting() { return g_bExiting.load(); }

void FrameCreateSteps() {
    const uint32_t nAtom = Symbols.Add("CheckEnvironment");
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    std::vector<uint16_t> functions;
    if (pStore) functions = pStore->ListOf(kSourceFunction);
    // The list holds 16-bit atoms, so the symbol is narrowed before comparing. Without a store the
    // list is empty and the call is skipped, but the resource cache is still opened.
    if (std::find(functions.begin(), functions.end(), uint16_t(nAtom)) != functions.end()) {
        CPoly result;
        SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
    }
    InitResCache();
}

void WheelZoom(int32_t nRoll) {
    if (CTessarandView* pView = CTessarandView::Get()) pView->Zoom(nRoll > 0);
}

int32_t MainViewMode() { return g_nViewMode.load(); }
void SetMainViewMode(int32_t nMode) { g_nViewMode = nMode; }

// The window hands itself over from its own initializer list, before its panes exist, so the
// reference may only be bound here, not called.
CMainFrame::CMainFrame(IMainFrameWindow& window) : m_window(window) {
    assert(!g_pFrame);
    g_pFrame = this;
    g_nViewMode = kViewModeRoom;
    g_bExiting = false;
    m_strVisitPath = RegGetString("Communication", "ASVisit", kDefaultVisitPath);
}

// The pointer goes with the frame, so that nothing reaches a destroyed window through it.
CMainFrame::~CMainFrame() {
    if (g_pFrame == this) g_pFrame = nullptr;
}

CMainFrame* CMainFrame::Get() { return g_pFrame; }

int CMainFrame::SetViewMode(int32_t nMode) {
    g_nViewMode = nMode;
    m_window.ShowViewMode(nMode);
    ShellPort()->UpdateMainCaption();
    return 1;
}

int32_t CMainFrame::ViewMode() const { return g_nViewMode.load(); }

int CMainFrame::ShowChatPane(bool bShow, bool bForce) {
    // Written before the early return, so the setting is stored even when the layout already
    // matches.
    RegPutString("Settings", "ChatPaneQ7", bShow ? "1" : "0");
    if (!bForce && bShow == m_bChatPaneShown) return 1;
    // Set before the layout, because the splitter's hook asks ChatPaneShown for the state.
    m_bChatPaneShown = bShow;
    m_window.LayoutChatPane(bShow);
    return 1;
}

void CMainFrame::RestorePlacement(const CRectL& desktop) {
    if (!m_window.LoadPlacement("MainWindow")) m_window.MoveWindow(DefaultMainRect(desktop));
    SetViewMode(kViewModeRoom);
}

bool CMainFrame::OnClose() {
    CEndAppDlg dlg;
    // Cancelling leaves here before anything is saved, sent or logged out, so the program simply
    // runs on.
    if (dlg.DoModal() != kDlgOK) return false;
    // The document lets the current room finish its pending start routine first.
    if (CTessarandDoc* pDoc = CTessarandDoc::Get()) pDoc->SaveModified();
    RegPutString("Settings", "SaveOnExit", "1");
    SendLogoutNotice();
    if (UserProfileActive.load()) LogoutUser();
    g_bExiting = true;
    return true;
}

bool CMainFrame::OnActivateApp(bool bActive, bool bOwnForeground) {
    // If another window of the program takes the foreground, bActive is false but bCounts true:
    // sound and the fast tick go on, and the frame is not raised.
    const bool bCounts = bActive || bOwnForeground;
    if (bCounts)
        SoundPort()->SoundFXResume();
    else
        SoundPort()->SoundFXSuspend();
    SetMasterTickInterval(bCounts ? 2 : 1);
    if (bActive) m_window.RaiseFrame();
    if (bCounts) m_window.FocusView();
    return bCounts;
}

void CMainFrame::ShowRightPane(int32_t nWhich) {
    m_window.ApplyRightPane(RightPanePlan(nWhich, m_window.ClientWidth()));
}

int CMainFrame::EnableRoomMenus(bool bEnable) { return m_window.EnableMenuItems(bEnable) ? 1 : 0; }

int CMainFrame::ShowBusyAnimation(bool bOn) { return m_window.BusyAnimation(bOn) ? 1 : 0; }

bool CMainFrame::OnQueryEndSession() {
    if (g_pCurrentRoom) g_pCurrentRoom->RunInitFunc();
    return true;
}

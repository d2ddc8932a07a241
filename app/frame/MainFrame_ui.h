#pragma once

// The main frame's window: the skinned frame with the client's panes, made in one place
// (CreatePanes). It answers IMainFrameWindow for its logic (CMainFrame) and hands it the close,
// the activation and the moves. Main thread only.
#include <cstdint>
#include <optional>

#include "app/frame/MainFrame.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"

class CFrameBar;
class CFrameSplitter;
class CHorSplitWnd;
class CMainViewWnd;
class CSpritePanel;
class CTessarandViewWnd;

// The primary display's work area.
CRectL DesktopRect();

class CMainFrameWnd : public CveltoFrameWnd, public IMainFrameWindow {
public:
    // Created hidden and in room mode, with its panes; the 3-D view has had its initial update.
    CMainFrameWnd();
    ~CMainFrameWnd() override;

    static CMainFrameWnd* Get();
    CMainFrame& Frame() { return m_frame; }
    CTessarandViewWnd* ViewWnd() const { return m_pView; }
    CMainViewWnd* MainViewWnd() const { return m_pMainView; }
    CFrameSplitter* Splitter() const { return m_pSplitter; }
    CFrameBar* FrameBar() const { return m_pFrameBar; }
    // The sprite panel at the top; null when it could not be made.
    CSpritePanel* SpritePanel() const { return m_pPanel; }
    // The chat entry bar; null when the windows' module made none.
    wxWindow* ChatEntry() const { return m_pEntry; }
    // The handle scripts and other programs know the frame by ("Q7HWND").
    uint32_t Handle() const { return m_nHandle; }

    // IMainFrameWindow.
    CRectL WindowRect() override;
    void MoveWindow(const CRectL& rc) override;
    int32_t ClientHeight() override;
    bool RaiseFrame() override;
    void EnableInput(bool bOn) override;
    bool MenuShown() override { return m_bMenuShown; }
    void ShowMenu(bool bOn) override;
    void MaximizeFrame() override { CveltoFrameWnd::Maximize(true); }
    void MinimizeFrame() override { CveltoFrameWnd::Iconize(true); }
    bool IsMinimized() override { return CveltoFrameWnd::IsIconized(); }
    void RestoreFrame() override { CveltoFrameWnd::Iconize(false); }
    bool LoadPlacement(const std::string& strName) override;
    void LayoutChatPane(bool bShow) override;
    void ShowViewMode(int32_t nMode) override;
    void FocusView() override;
    void RequestClose() override { Close(false); }
    void EndWithoutQuestion() override { Close(true); }
    void PumpMessages() override;
    void CaptionTick() override { MenuBarTick(); }
    int32_t ClientWidth() override;
    void ApplyRightPane(const CRightPanePlan& plan) override;
    bool EnableMenuItems(bool bEnable) override;
    bool BusyAnimation(bool bOn) override;
    void RestyleWindows() override;
    void RedrawFrameBar() override;
    void HideRoomView() override;

    // The right pane's two windows: the video pane's slot and the actor studio's panel.
    wxWindow* VideoPane() const { return m_pVideoPane; }
    wxWindow* StudioPane() const { return m_pStudioPane; }
    CHorSplitWnd* InnerSplitter() const { return m_pInner; }

private:
    // The frame bar below the client area, and in it the chat entry bar under the splitters:
    // the views above (the 3-D view, the right pane hidden), the chat and log view below.
    void CreatePanes();
    // The splitters over the client area less the chat entry bar.
    void LayoutClient();
    // The chat entry bar's Enter: its line said, the focus back to the view.
    void OnEntryOk(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMoveOrSize(wxEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClientSize(wxSizeEvent& event);
    // Menu items, accelerators and buttons: their commands to the frame's logic, and the
    // menus' states asked of its update rules.
    void OnMenuCommand(wxCommandEvent& event);
    // The wheel on the frame's own surfaces (caption, bars, splitters) zooms the 3-D view.
    void OnWheel(wxMouseEvent& event);
    // The desktop's session ends.
    void OnQueryEndSession(wxCloseEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);

    CMainFrame m_frame;
    CMainViewWnd* m_pMainView = nullptr;
    CTessarandViewWnd* m_pView = nullptr;
    CFrameBar* m_pFrameBar = nullptr;
    CSpritePanel* m_pPanel = nullptr;
    CFrameSplitter* m_pSplitter = nullptr;
    CHorSplitWnd* m_pInner = nullptr;
    wxWindow* m_pEntry = nullptr;
    wxWindow* m_pVideoPane = nullptr;
    wxWindow* m_pStudioPane = nullptr;
    // The main splitter's rows as they were when the chat pane was last hidden.
    std::optional<CChatRows> m_storedRows;
    uint32_t m_nHandle = 0;
    bool m_bMenuShown = false;
};

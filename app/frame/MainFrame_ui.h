#pragma once

// The main frame's window: the skinned frame with the client's panes, made in one place
// (CreatePanes). It answers IMainFrameWindow for its logic (CMainFrame) and hands it the close,
// the activation and the moves. Main thread only.
#include <cstdint>

#include "app/frame/MainFrame.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"

class CTessarandViewWnd;

class CMainFrameWnd : public CveltoFrameWnd, public IMainFrameWindow {
public:
    // Created hidden and in room mode, with its panes; the 3-D view has had its initial update.
    CMainFrameWnd();
    ~CMainFrameWnd() override;

    static CMainFrameWnd* Get();
    CMainFrame& Frame() { return m_frame; }
    CTessarandViewWnd* ViewWnd() const { return m_pView; }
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
    bool LoadPlacement(const std::string& strName) override;
    void LayoutChatPane(bool bShow) override;
    void FocusView() override;
    void RequestClose() override { Close(false); }
    void PumpMessages() override;

private:
    // The panes of the client area; until the splitters land the 3-D view fills it.
    void CreatePanes();
    void OnClose(wxCloseEvent& event);
    void OnMoveOrSize(wxEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClientSize(wxSizeEvent& event);

    CMainFrame m_frame;
    CTessarandViewWnd* m_pView = nullptr;
    uint32_t m_nHandle = 0;
    bool m_bMenuShown = false;
};

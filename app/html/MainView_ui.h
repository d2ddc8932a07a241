#pragma once

// The main view's window: the pane of the main window that holds the 3-D room view ("RoomView",
// 127) and the HTML view ("Web Browser", 129) and shows one of them (CMainView decides which).
#include <wx/window.h>

#include <memory>

#include "app/html/HtmlView_ui.h"
#include "app/html/MainView.h"

class CTessarandViewWnd;

class CMainViewWnd : public wxWindow, public IMainViewWindows {
public:
    // Room mode, the room view shown. The HTML view is made hidden on "about:blank" at its first
    // use (the web engine loads then).
    explicit CMainViewWnd(wxWindow* pParent, wxWindowID id = wxID_ANY);
    ~CMainViewWnd() override;

    // The room view's initial update: the master tick starts.
    void OnInitialUpdate();
    // The main view's save-as command (57604).
    int SaveAs();

    CMainView& View() { return *m_pView; }
    CTessarandViewWnd* RoomView() const { return m_pRoom; }
    // Made at the first call; null when the web engine is missing.
    CMHtmlViewWnd* HtmlView();

    // IMainViewWindows
    CViewRect ClientRect() override;
    void PlaceRoomView(const CViewRect& rect) override;
    void SizeRoomView(int32_t cx, int32_t cy) override;
    void ShowRoomView(bool bShow) override;
    void RoomViewSized(int32_t cx, int32_t cy) override;
    void HideRoomScrollBars() override;
    bool RoomNoPaint() override;
    void SetRoomNoPaint(bool bOn) override;
    void SetRoomFixedMode(bool bOn) override;
    void PlaceHtmlView(const CViewRect& rect) override;
    void ShowHtmlView(bool bShow) override;
    void ShowScope(bool bShow) override;

private:
    void OnSized(wxSizeEvent& event);
    void OnMoved(wxMoveEvent& event);
    void OnSaveAs(wxCommandEvent& event);

    std::unique_ptr<IMainViewServices> m_pServices;
    std::unique_ptr<CMainView> m_pView;
    CTessarandViewWnd* m_pRoom = nullptr;
    std::unique_ptr<CMHtmlViewWnd> m_pHtml;
    bool m_bHtmlTried = false;
};

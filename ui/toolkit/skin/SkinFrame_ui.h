#pragma once

// The skinned frame window that the client's frames derive from: an undecorated wxFrame with the
// skin's full caption, minimise and maximise buttons and sizing borders, and the main-menu bar
// drawn inside the caption (SkinFrame.h holds its rules). Its content panel holds the client
// window and, docked at the bottom, the skinned status bar. Main thread only.
#include <wx/brush.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/toolkit/skin/SkinFrame.h"
#include "ui/toolkit/skin/SkinNc.h"

class CSkinNcArea;
class CveltoStatusBar;

// Text sizes in the style's fonts (the fallback font while the style has none).
class CWxMenuMeasurer : public ISkinMenuMeasurer {
public:
    explicit CWxMenuMeasurer(const wxFont& fallback) : m_fallback(fallback) {}
    int32_t TextWidth(EStyleFont nFont, std::string_view strText) override;
    int32_t TextHeight(EStyleFont nFont, std::string_view strText) override;

private:
    wxFont m_fallback;
};

// A one-pixel frame: top and left in the light colour, right and bottom in the dark one
// (a sunken frame passes them swapped).
void DrawStyleFrame(wxDC& dc, const CRectL& rc, EStyleColor nLight, EStyleColor nDark);

class CveltoFrameWnd : public wxFrame, public ISkinCaptionOwner {
    wxDECLARE_DYNAMIC_CLASS(CveltoFrameWnd);

public:
    CveltoFrameWnd();
    CveltoFrameWnd(wxWindow* pParent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~CveltoFrameWnd() override;

    // The frame is always undecorated: the skin draws caption and borders.
    bool Create(wxWindow* pParent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0, const wxString& name = wxASCII_STR(wxFrameNameStr));

    // Set-text through the skin.
    void SetTitle(const wxString& title) override;
    wxString GetTitle() const override;
    // A system command repaints the caption before it acts.
    void Maximize(bool bMaximize = true) override;
    void Iconize(bool bIconize = true) override;

    // ---- the main-menu bar ----
    // Takes the frame's menu bar away (kept, so GTK draws none) and asks "__GetMainMenu" for
    // the titles. The frame that installs a menu bar is the main frame.
    void InstallMenuBar();
    // The titles taken off the caption; InstallMenuBar asks for them anew.
    void ClearMenuTitles();
    // Draws the titles into rc of the caption (window coordinates).
    void DrawMenuBar(wxDC& dc, const CRectL& rc);
    int32_t MenuBarHitTest(CPointL ptScreen) const;
    void OnMenuBarMouse(CPointL ptScreen, bool bPressed);
    // The master tick: takes the hot title away once the pointer has left the bar.
    void MenuBarTick();
    const CMenuBarState& MenuBar() const { return m_bar; }
    wxMenuBar* HeldMenu() const { return m_pMenu.get(); }

    NcSkinState& Skin() { return m_skin; }
    CSkinNcArea& NcArea() { return *m_pNc; }
    // The skin's content panel, holding the client window and the status bar.
    wxWindow* Content() const;
    // Where derived frames put their views: the content above the status bar.
    wxWindow* Client() const { return m_pClient; }
    CveltoStatusBar* StatusBarWnd() const { return m_pStatusBar; }
    // Docks the bar at the content's bottom; null undocks.
    void DockStatusBar(CveltoStatusBar* pBar);
    // Docks a control bar at the content's top, as high as its best size; null undocks.
    void DockTopBar(wxWindow* pBar);
    wxWindow* TopBarWnd() const { return m_pTopBar; }
    void LayoutContent();

    // ISkinCaptionOwner
    bool TitleAt(CPointL ptScreen) override;
    void DrawMenuBar(CSkinPainter& painter, const CRectL& rc) override;
    void MenuPress(CPointL ptScreen) override;
    void MenuHover(CPointL ptScreen) override;

private:
    void OnContentSize(wxSizeEvent& event);
    CPointL ScreenOrigin() const;

    NcSkinState m_skin;
    CMenuBarState m_bar;
    std::unique_ptr<wxMenuBar> m_pMenu;
    std::unique_ptr<CSkinNcArea> m_pNc;
    wxWindow* m_pClient = nullptr;
    CveltoStatusBar* m_pStatusBar = nullptr;
    wxWindow* m_pTopBar = nullptr;
};

// The frame that installed the menu bar; null without one.
CveltoFrameWnd* MainSkinFrame();

// The skinned status bar: a tiled or plain background and one text.
class CveltoStatusBar : public wxWindow {
    wxDECLARE_DYNAMIC_CLASS(CveltoStatusBar);

public:
    static constexpr int32_t kTextOffset = 100;

    CveltoStatusBar() = default;
    explicit CveltoStatusBar(wxWindow* pParent, wxWindowID id = wxID_ANY) { Create(pParent, id); }
    ~CveltoStatusBar() override;

    // Under a skinned frame the bar lives in its content panel, docked at the bottom.
    bool Create(wxWindow* pParent, wxWindowID id = wxID_ANY);

    // 32767 wide and the push-button strip's height + 2, whatever is asked.
    wxSize CalcFixedLayout(int nLength = -1, bool bHorz = true) const;
    // The pane and the flag are ignored: the bar has one text, repainted at once.
    bool SetStatusText(const std::string& strText, int nPane = 0, int nFlags = 0);
    const std::string& StatusText() const { return m_strText; }
    // The platform status bar's calls, accepted and ignored.
    bool SetIndicators(const uint32_t* pIds, int nCount) { return (void)pIds, (void)nCount, true; }
    void SetPaneInfo(int, uint32_t, uint32_t, int) {}
    // Leaves the caller's rectangle as it was.
    void GetItemRect(int, wxRect*) const {}

    // The background and the text on a device context (derived bars paint with it too).
    void PaintBar(wxDC& dc);
    // The control-colour rules on the bar's controls.
    void ApplyControlColours();
    // After a style change: the brushes again from the current colours, repainted at once.
    void RefreshBrushes();
    void BeginModalState() { Disable(); }
    void EndModalState() { Enable(); }
    // Where the text begins, and the switch that shows it (a derived bar with controls on its
    // left end moves and hides it).
    void SetTextOffset(int32_t nOffset) { m_nTextOffset = nOffset; }
    int32_t TextOffset() const { return m_nTextOffset; }
    void ShowText(bool bShow) { m_bShowText = bShow; }
    bool TextShown() const { return m_bShowText; }

protected:
    wxSize DoGetBestSize() const override { return CalcFixedLayout(); }
    // A derived bar draws over the background and the text here.
    virtual void PaintOver(wxDC&) {}

private:
    void OnPaint(wxPaintEvent& event);

    int32_t m_nTextOffset = kTextOffset;
    bool m_bShowText = true;
    std::string m_strText;
    wxBrush m_editBrush;
    wxBrush m_backBrush;
    int32_t m_nStyleListener = 0;
};

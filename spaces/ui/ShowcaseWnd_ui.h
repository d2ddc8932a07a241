#pragma once

// The showcase windows: the skinned frame of one showcase and its scrolled view, which renders
// the items into a 16-bit 5-6-5 back buffer of the client size and copies it to the screen.
#include <wx/scrolwin.h>

#include <memory>
#include <string>

#include "base/image/Dib.h"
#include "spaces/Showcases.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"

class CShowcaseView : public wxScrolledCanvas, public IShowcaseMetrics {
public:
    CShowcaseView(wxWindow* pParent, CShowcase& showcase);
    ~CShowcaseView() override;

    // Arranges the items for the client width, renders them and repaints.
    void Redraw();
    // Renders into the back buffer when the view is dirty; false without a buffer.
    bool RenderIfDirty();
    void MarkDirty() { m_bDirty = true; }
    // The frame's activation: the view counts as not drawn, and the highlight goes.
    void ForgetDrawn();

    const DIBHandle& BackBuffer() const { return m_hBack; }
    bool Drawn() const { return m_bDrawn; }
    // The red border around the hover item, client coordinates; empty for none.
    const wxRect& Highlight() const { return m_rcHighlight; }
    const CShowcaseItem* HoverItem() const { return m_showcase.Items().m_pHover; }
    // The mouse as the events give it, in client coordinates (the tests' way in).
    void MouseMove(int32_t x, int32_t y);
    void MouseLeave();
    void ButtonDown(int32_t x, int32_t y);
    void ButtonUp(int32_t x, int32_t y, bool bOverThisView);

    // IShowcaseMetrics
    std::pair<int32_t, int32_t> TextExtent(const std::string& strText) override;
    int32_t LabelHeight() override;
    int32_t IconHeight() override;

private:
    void MakeBackBuffer();
    void Render();
    void DrawItem(wxDC& dc, CShowcaseItem& item, const wxPoint& ptOffset);
    void DrawLabel(wxDC& dc, const CShowcaseItem& item, const wxRect& rc, const wxColour& colour);
    void RemoveHighlight();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    const wxFont& Font() const;

    CShowcase& m_showcase;
    DIBHandle m_hBack;
    int32_t m_nBackWidth = 0;
    int32_t m_nBackHeight = 0;
    bool m_bDirty = true;
    bool m_bDrawn = false;
    bool m_bReportedNoBuffer = false;
    wxRect m_rcHighlight;  // client coordinates; empty for none
    uint32_t m_crBack = 0xCECECE;
};

class CShowcaseFrame : public CveltoFrameWnd, public IShowcaseWindow {
public:
    CShowcaseFrame(wxWindow* pParent, CShowcase& showcase);
    ~CShowcaseFrame() override;

    CShowcaseView* View() const { return m_pView; }

    // IShowcaseWindow
    void BringBack() override;
    void ShowShowcase(bool bShow) override;
    void DestroyShowcase() override;
    void RedrawItems() override;

private:
    void OnClientSize(wxSizeEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClose(wxCloseEvent& event);

    CShowcase& m_showcase;
    // The frame keeps its showcase alive until the window has gone.
    std::shared_ptr<CShowcase> m_pKeep;
    CShowcaseView* m_pView = nullptr;
    bool m_bGone = false;
};

// The windowed start of the showcases: the window factory and the calls at activation and
// log-out.
void ShowcaseUIInit();
void ShowcaseUIExit();

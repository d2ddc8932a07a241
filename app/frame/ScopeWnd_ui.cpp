/*
 * Paints a small picture of the main scene and turns a click on it into a mode change. Each paint
 * asks PlanScopePaint what to show, stretches the chosen style picture over the client area and,
 * when the plan has a scene rectangle, adds the scene. That scene is either one still picture from
 * the renderer, kept for later paints, or the frame that the 3-D view hands to PresentScene. The
 * window publishes itself through a file-wide pointer and a screen-rectangle callback, both
 * withdrawn on destruction.
 */
#include "app/frame/ScopeWnd_ui.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <algorithm>
#include <memory>

#include "app/frame/MainFrame.h"
#include "app/frame/MainFrame_ui.h"
#include "app/html/MainView.h"
#include "app/view/TessarandView.h"
#include "app/view/TessarandView_ui.h"
#include "base/image/DibTools_ui.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

CScopeWnd* g_pScope = nullptr;

std::optional<CRectL> ScopeScreenRect() {
    if (!g_pScope || !g_pScope->IsShown()) return std::nullopt;
    const wxRect rc = g_pScope->GetScreenRect();
    return CRectL{rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

}  // namespace

CScopeWnd::CScopeWnd(wxWindow* pParent, wxWindowID id, const wxRect& rc)
    : wxWindow(pParent, id, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE, "Scope") {
    // wxAutoBufferedPaintDC in OnPaint requires this style, which leaves the whole background to
    // the paint handler.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CScopeWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CScopeWnd::OnSizeOrMove, this);
    Bind(wxEVT_MOVE, &CScopeWnd::OnSizeOrMove, this);
    Bind(wxEVT_LEFT_DOWN, &CScopeWnd::OnLeftDown, this);
    g_pScope = this;
    SetScopeScreenRect(ScopeScreenRect);
    m_bCreated = true;
}

CScopeWnd::~CScopeWnd() {
    // A newer scope may have taken over the pointer and the callback, so an older one leaves them
    // alone.
    if (g_pScope != this) return;
    g_pScope = nullptr;
    SetScopeScreenRect({});
}

CScopeWnd* CScopeWnd::Get() { return g_pScope; }

void CScopeWnd::PresentScene(const uint8_t* pBits, int32_t nStride, int32_t nWidth,
                             int32_t nHeight, int32_t x, int32_t y) {
    if (!pBits || nWidth <= 0 || nHeight <= 0) return;
    // The image memory is not cleared because the loops below write each pixel.
    wxImage image(nWidth, nHeight, false);
    unsigned char* pOut = image.GetData();
    for (int32_t r = 0; r < nHeight; ++r) {
        // Rows are found by the stride in bytes, which may be larger than 4 × width when rows are
        // padded.
        const uint8_t* pRow = pBits + size_t(r) * size_t(nStride);
        for (int32_t c = 0; c < nWidth; ++c, pOut += 3) {
            // The source order is blue, green, red and wxImage wants red first, so bytes 2, 1, 0
            // are taken and the fourth is dropped.
            pOut[0] = pRow[4 * c + 2];
            pOut[1] = pRow[4 * c + 1];
            pOut[2] = pRow[4 * c];
        }
    }
    m_scene = wxBitmap(image, 24);
    m_ptScene = wxPoint(x, y);
    // Inside our own paint the picture is drawn right after; otherwise it is shown anew.
    if (!m_bPainting) Refresh(false);
}

void CScopeWnd::OnPaint(wxPaintEvent&) {
    ++m_nPaints;
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const bool bLoggedIn = UserProfileActive.load();
    const bool bBrowser = MainViewMode() == kViewModeBrowser;
    const CScopePaintPlan plan =
        PlanScopePaint(bLoggedIn, bBrowser, m_bCreated, CMainFrame::Get() != nullptr);
    CTessarandView* pView = CTessarandView::Get();
    if (plan.bHideView)
        if (CMainFrameWnd* pFrame = CMainFrameWnd::Get(); pFrame && pFrame->ViewWnd() && bBrowser)
            pFrame->ViewWnd()->Hide();
    dc.SetBackground(wxBrush(StyleWxColour(StyleColor(SC_PANELBK))));
    dc.Clear();
    const CStyleSubPicture& pic = StylePicture(plan.nPicture);
    CDCSkinPainter(dc).Piece({plan.nPicture, {0, 0, pic.m_nWidth, pic.m_nHeight},
                              {0, 0, size.x, size.y}, false});
    if (!plan.rcScene) return;
    const CRectL& rc = *plan.rcScene;
    const std::unique_ptr<IMainViewServices> pServices = MakeMainViewServices();
    if (pServices->CanRenderScope()) {
        // The one still picture of the scene, taken once after each room change; the main view
        // takes it the same way when it switches to the browser.
        if (!ScopePicture()) {
            ScopePicture() = DIBCreate(rc.nRight - rc.nLeft, rc.nBottom - rc.nTop, 16);
            // A failed render drops the bitmap, so that no unfilled picture is painted or kept for
            // later paints.
            if (ScopePicture() && !pServices->RenderScope(ScopePicture())) DiscardScopePicture();
        }
        if (ScopePicture())
            PaintDIBAt(dc, rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop,
                       ScopePicture());
        // With a renderer present the view's frame is not used, even when no still picture could
        // be made.
        return;
    }
    if (pView) {
        // The flag keeps a PresentScene call made during PaintView from calling Refresh, which
        // would make each paint request the next one.
        m_bPainting = true;
        pView->PaintView(false);
        m_bPainting = false;
    }
    if (m_scene.IsOk()) dc.DrawBitmap(m_scene, m_ptScene.x, m_ptScene.y);
}

void CScopeWnd::OnSizeOrMove(wxEvent& event) {
    event.Skip();
    PlaceHiddenView();
}

// In browser mode the hidden 3-D view renders at the miniature's size where the scope shows it.
void CScopeWnd::PlaceHiddenView() {
    if (MainViewMode() != kViewModeBrowser) return;
    CMainFrameWnd* pFrame = CMainFrameWnd::Get();
    CTessarandViewWnd* pView = pFrame ? pFrame->ViewWnd() : nullptr;
    if (!pView) return;
    const CRectL rc = ScopeSceneRect();
    // The rectangle holds edges while SetSize takes a position and a size, hence the subtractions.
    pView->SetSize(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
}

void CScopeWnd::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    ScopeClick();
}

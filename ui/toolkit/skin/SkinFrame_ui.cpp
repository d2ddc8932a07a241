/*
 * Puts the skinned frame and its status bar on the screen with wxWidgets. Creating the frame
 * builds the skin area first, then the client window inside the skin's content panel; docked bars
 * share that panel, and each size change or docking divides its height anew. Painting the caption
 * also lays out the menu bar, and the stored rectangles serve the later hit-tests, presses and
 * moves. Menu changes end in a repaint of the skin area, which is null until creation has
 * succeeded, hence the checks for it. The status bar docks itself when created under such a frame
 * and undocks itself when destroyed.
 */
#include "ui/toolkit/skin/SkinFrame_ui.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>

#include <algorithm>
#include <utility>

#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinMenu.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Not owned: set by InstallMenuBar and cleared when that frame is destroyed.
CveltoFrameWnd* g_pMainFrame = nullptr;

// Number of the style picture whose height sets the status bar's height.
constexpr int32_t kButtonStrip = 44;

}  // namespace

int32_t CWxMenuMeasurer::TextWidth(EStyleFont nFont, std::string_view strText) {
    // A screen DC measures without a window, so the measurer needs nothing but its fallback font.
    wxScreenDC dc;
    dc.SetFont(StyleFontOr(nFont, m_fallback.IsOk() ? m_fallback : *wxNORMAL_FONT));
    return dc.GetTextExtent(SkinWxText(strText)).x;
}

int32_t CWxMenuMeasurer::TextHeight(EStyleFont nFont, std::string_view strText) {
    wxScreenDC dc;
    dc.SetFont(StyleFontOr(nFont, m_fallback.IsOk() ? m_fallback : *wxNORMAL_FONT));
    // An empty text is still a line high.
    return dc.GetTextExtent(SkinWxText(strText.empty() ? std::string_view("A") : strText)).y;
}

// Relies on FrameRectFills returning the top and left strips first: the first two take nLight, the
// rest nDark. The pen is transparent because DrawRectangle would otherwise outline each strip.
void DrawStyleFrame(wxDC& dc, const CRectL& rc, EStyleColor nLight, EStyleColor nDark) {
    std::vector<CRectL> fills =
        FrameRectFills(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (size_t i = 0; i < fills.size(); ++i) {
        dc.SetBrush(wxBrush(StyleWxColour(StyleColor(i < 2 ? nLight : nDark))));
        const CRectL& f = fills[i];
        dc.DrawRectangle(f.nLeft, f.nTop, f.nRight - f.nLeft, f.nBottom - f.nTop);
    }
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

CveltoFrameWnd* MainSkinFrame() { return g_pMainFrame; }

// ---- the frame ----

wxIMPLEMENT_DYNAMIC_CLASS(CveltoFrameWnd, wxFrame);

// For two-step creation: the frame has no skin area or client window until Create is called.
CveltoFrameWnd::CveltoFrameWnd() = default;

CveltoFrameWnd::CveltoFrameWnd(wxWindow* pParent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size) {
    Create(pParent, id, title, pos, size);
}

bool CveltoFrameWnd::Create(wxWindow* pParent, wxWindowID id, const wxString& title,
                            const wxPoint& pos, const wxSize& size, long nStyle,
                            const wxString& name) {
    // The skin draws caption and borders, so the window manager's decorations go.
    const long nDecorations = wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX |
                              wxMAXIMIZE_BOX | wxCLOSE_BOX | wxBORDER_MASK;
    if (!wxFrame::Create(pParent, id, title, pos, size, (nStyle & ~nDecorations) | wxBORDER_NONE,
                         name))
        return false;
    // Flags and owner are set before the skin area is built on this state.
    m_skin.m_nFlags = kNcOwnerMenu;
    m_skin.m_pOwner = this;
    m_pNc = std::make_unique<CSkinNcArea>(this, m_skin);
    m_pClient = new wxWindow(Content(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxBORDER_NONE | wxTAB_TRAVERSAL);
    Content()->Bind(wxEVT_SIZE, &CveltoFrameWnd::OnContentSize, this);
    // Repeated although wxFrame::Create had the title: only now does the skin area exist to take
    // the caption's text.
    SetTitle(title);
    LayoutContent();
    return true;
}

// The members are destroyed after this body, so the skin area goes while the skin state no longer
// names an owner to call back.
CveltoFrameWnd::~CveltoFrameWnd() {
    if (g_pMainFrame == this) {
        g_pMainFrame = nullptr;
        CloseDropMenuRoot();
    }
    m_skin.m_pOwner = nullptr;
}

wxWindow* CveltoFrameWnd::Content() const { return m_pNc ? m_pNc->Content() : nullptr; }

void CveltoFrameWnd::SetTitle(const wxString& title) {
    if (!m_pNc) {
        wxFrame::SetTitle(title);
        return;
    }
    // The window's own title follows only when the skin area reports true for the new text.
    if (m_pNc->SetText(SkinText(title))) wxFrame::SetTitle(title);
}

wxString CveltoFrameWnd::GetTitle() const {
    return m_pNc ? SkinWxText(m_pNc->WindowText()) : wxFrame::GetTitle();
}

void CveltoFrameWnd::Maximize(bool bMaximize) {
    if (m_pNc) m_pNc->Repaint();
    wxFrame::Maximize(bMaximize);
}

void CveltoFrameWnd::Iconize(bool bIconize) {
    if (m_pNc) m_pNc->Repaint();
    wxFrame::Iconize(bIconize);
}

// The frame keeps a plain pointer and does not own the bar; null gives its strip back to the
// client window.
void CveltoFrameWnd::DockStatusBar(CveltoStatusBar* pBar) {
    m_pStatusBar = pBar;
    LayoutContent();
}

void CveltoFrameWnd::DockTopBar(wxWindow* pBar) {
    m_pTopBar = pBar;
    LayoutContent();
}

// The status bar is served first, then the top bar, and the client window gets the rest. Example:
// content 800 by 600, status bar 24, top bar 30: the status bar sits at y 576 and the client at y
// 30 with height 546. When the content is too low, the bars are cut and the client's height
// reaches 0.
void CveltoFrameWnd::LayoutContent() {
    wxWindow* pContent = Content();
    if (!pContent || !m_pClient) return;
    const wxSize size = pContent->GetClientSize();
    int nBar = 0;
    if (m_pStatusBar) {
        nBar = std::min(size.y, m_pStatusBar->CalcFixedLayout(size.x, true).y);
        m_pStatusBar->SetSize(0, size.y - nBar, size.x, nBar);
    }
    int nTop = 0;
    if (m_pTopBar) {
        // The status bar's height was limited to size.y above, which keeps the upper bound from
        // falling below 0, as std::clamp requires.
        nTop = std::clamp(m_pTopBar->GetBestSize().y, 0, size.y - nBar);
        m_pTopBar->SetSize(0, 0, size.x, nTop);
    }
    m_pClient->SetSize(0, nTop, size.x, size.y - nBar - nTop);
}

void CveltoFrameWnd::OnContentSize(wxSizeEvent& event) {
    LayoutContent();
    event.Skip();
}

CPointL CveltoFrameWnd::ScreenOrigin() const {
    const wxPoint pt = GetScreenPosition();
    return {pt.x, pt.y};
}

// May be called again, for instance after ClearMenuTitles: a menu bar already held is kept and
// only the titles are asked for anew.
void CveltoFrameWnd::InstallMenuBar() {
    if (!m_pMenu) {
        wxMenuBar* pMenu = GetMenuBar();
        // Detached, the bar is ours to keep; GTK then draws no menu bar.
        if (pMenu) SetMenuBar(nullptr);
        m_pMenu.reset(pMenu);
    }
    g_pMainFrame = this;
    LoadMenuTitles(m_bar);
    if (m_pNc) m_pNc->Repaint();
}

void CveltoFrameWnd::ClearMenuTitles() {
    // Resets the hot and open titles and the rectangles along with the texts, so no old index or
    // hit area outlives them.
    m_bar = CMenuBarState();
    if (m_pNc) m_pNc->Repaint();
}

// Layout and drawing are one step: the rectangles stored here are what MenuBarHitTest and the
// mouse functions use until the next drawing.
void CveltoFrameWnd::DrawMenuBar(wxDC& dc, const CRectL& rc) {
    CWxMenuMeasurer measurer(GetFont());
    CMenuBarPaint paint = LayoutMenuBar(m_bar, rc, measurer);
    if (paint.m_texts.empty()) return;
    dc.SetFont(StyleFontOr(SF_MENU, GetFont()));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_CAPTIONTEXT)));
    for (const CMenuBarText& text : paint.m_texts) {
        // Cuts a title that the bar's right edge shortened. The clip ends with each pass of the
        // loop, so the frames, which reach 2 pixels beyond the text rectangles, are drawn whole.
        wxDCClipper clip(dc, wxRect(text.m_rc.nLeft, text.m_rc.nTop,
                                    text.m_rc.nRight - text.m_rc.nLeft,
                                    text.m_rc.nBottom - text.m_rc.nTop));
        dc.DrawText(SkinWxText(text.m_strText), text.m_rc.nLeft, text.m_rc.nTop);
    }
    for (const CMenuBarFrame& frame : paint.m_frames) {
        if (frame.m_bRaised)
            DrawStyleFrame(dc, frame.m_rc, SC_MAINMENUBORDERL, SC_MAINMENUBORDERD);
        else
            DrawStyleFrame(dc, frame.m_rc, SC_MAINMENUBORDERD, SC_MAINMENUBORDERL);
    }
}

void CveltoFrameWnd::DrawMenuBar(CSkinPainter& painter, const CRectL& rc) {
    // A painter without a device context draws no bar and leaves the stored layout as it was.
    if (auto* pPainter = dynamic_cast<CDCSkinPainter*>(&painter)) DrawMenuBar(pPainter->DC(), rc);
}

int32_t CveltoFrameWnd::MenuBarHitTest(CPointL ptScreen) const {
    const CPointL ptOrigin = ScreenOrigin();
    return MenuBarTitleAt(m_bar, {ptScreen.x - ptOrigin.x, ptScreen.y - ptOrigin.y});
}

void CveltoFrameWnd::OnMenuBarMouse(CPointL ptScreen, bool bPressed) {
    MenuBarMouseEvent(m_bar, ptScreen, ScreenOrigin(), bPressed, [this] {
        if (m_pNc) m_pNc->Repaint();
    });
}

void CveltoFrameWnd::MenuBarTick() {
    wxWindow* pContent = Content();
    if (!pContent) return;
    // Measured against the content panel, which lies below the caption, so a pointer on the menu
    // bar gives a negative y.
    const wxPoint pt = pContent->ScreenToClient(wxGetMousePosition());
    // The :: is needed, as the member of the same name hides the free function.
    if (::MenuBarTick(m_bar, {pt.x, pt.y}) && m_pNc) m_pNc->Repaint();
}

bool CveltoFrameWnd::TitleAt(CPointL ptScreen) { return MenuBarHitTest(ptScreen) >= 0; }
void CveltoFrameWnd::MenuPress(CPointL ptScreen) { OnMenuBarMouse(ptScreen, true); }
void CveltoFrameWnd::MenuHover(CPointL ptScreen) { OnMenuBarMouse(ptScreen, false); }

// ---- the status bar ----

wxIMPLEMENT_DYNAMIC_CLASS(CveltoStatusBar, wxWindow);

// Docking comes last because it lays the content out and sizes the bar, which must be a created
// window by then.
bool CveltoStatusBar::Create(wxWindow* pParent, wxWindowID id) {
    auto* pFrame = dynamic_cast<CveltoFrameWnd*>(pParent);
    wxWindow* pHost = pFrame && pFrame->Content() ? pFrame->Content() : pParent;
    // Children are painted over: the bar draws its whole background itself.
    if (!wxWindow::Create(pHost, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_editBrush = wxBrush(StyleWxColour(StyleColor(SC_EDITBK)));
    m_backBrush = wxBrush(StyleWxColour(StyleColor(SC_DIALOGBK)));
    Bind(wxEVT_PAINT, &CveltoStatusBar::OnPaint, this);
    // The brushes are renewed first, since ApplyControlColours takes its colours from them. The
    // callback holds this, so the destructor has to remove it.
    m_nStyleListener = AddStyleLoadListener([this] {
        RefreshBrushes();
        ApplyControlColours();
    });
    ApplyControlColours();
    if (pFrame) pFrame->DockStatusBar(this);
    return true;
}

CveltoStatusBar::~CveltoStatusBar() {
    if (m_nStyleListener) RemoveStyleLoadListener(m_nStyleListener);
    wxWindow* pHost = GetParent();
    // The cast finds the frame only while its CveltoFrameWnd part is alive; once that destructor
    // has finished, it gives null and the frame's members are left alone.
    auto* pFrame = pHost ? dynamic_cast<CveltoFrameWnd*>(wxGetTopLevelParent(pHost)) : nullptr;
    // A different bar docked in the meantime stays docked.
    if (pFrame && pFrame->StatusBarWnd() == this) pFrame->DockStatusBar(nullptr);
}

wxSize CveltoStatusBar::CalcFixedLayout(int, bool) const {
    // The width is nominal: LayoutContent uses only the height and gives the bar the content's
    // width.
    return {32767, StylePicture(kButtonStrip).m_nHeight + 2};
}

bool CveltoStatusBar::SetStatusText(const std::string& strText, int, int) {
    m_strText = strText;
    // Before Create there is no window to repaint; the text is just stored and appears with the
    // first paint. Update paints at once instead of waiting for the event loop.
    if (GetHandle()) {
        Refresh();
        Update();
    }
    return true;
}

void CveltoStatusBar::PaintBar(wxDC& dc) {
    const wxRect rc(GetClientSize());
    // Painted before any return, because the paint background style leaves the whole area to this
    // function, with or without a text.
    PaintStyleBackgroundAt(dc, rc, rc.GetTopLeft(), StyleSwitch(SS_TILEPANEL), SC_DIALOGBK);
    if (!m_bShowText || m_strText.empty()) return;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_DIALOGTEXT)));
    dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
    wxRect rcText = rc;
    rcText.x += m_nTextOffset;
    rcText.width -= m_nTextOffset;
    // A bar narrower than the offset has no room: 90 wide with offset 100 gives -10.
    if (rcText.width <= 0) return;
    // One line: a line break would start a second one.
    std::string strLine = m_strText.substr(0, m_strText.find_first_of("\r\n"));
    wxDCClipper clip(dc, rcText);
    dc.DrawLabel(SkinWxText(strLine), rcText, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

void CveltoStatusBar::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintBar(dc);
    // Runs last and on the same device context, so a derived bar's drawing lies on top of the
    // text.
    PaintOver(dc);
}

void CveltoStatusBar::ApplyControlColours() {
    ApplySkinColours(this, m_editBrush.GetColour(), m_backBrush.GetColour(), false);
}

// Does not recolour the bar's controls; ApplyControlColours must follow for that, as in the style
// listener.
void CveltoStatusBar::RefreshBrushes() {
    m_editBrush = wxBrush(StyleWxColour(StyleColor(SC_EDITBK)));
    m_backBrush = wxBrush(StyleWxColour(StyleColor(SC_DIALOGBK)));
    Refresh();
    Update();
}

/*
 * Puts the panel on the screen with wxWidgets: it makes the address box, scope and busy animation,
 * draws the plan that the model works out, and hands mouse events to the model, which calls back
 * for redraws, capture, tips and the hover timer. Create has a fixed order: metrics and status
 * size go into the model, then come the child controls, the event handlers and docking, then the
 * script that fills the panel, and last the layout. Enter and a choice in the address box go to
 * the main frame as commands.
 */
#include "app/frame/SpritePanel_ui.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

#include "app/frame/AddressCombo_ui.h"
#include "app/frame/BusyAnimation_ui.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/ScopeWnd_ui.h"
#include "app/view/TessarandView.h"
#include "app/view/ViewKeys.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/shell/KeyState_ui.h"
#include "base/text/TextTools.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

// Set in Create only after the child controls exist, so Get answers null while they are being
// made.
CSpritePanel* g_pPanel = nullptr;

// The system's hover time for the tip.
constexpr int kHoverMs = 400;

// wxRect wants a size where CRectL holds the far edges: left 678 and right 750 become a width of
// 72.
wxRect WxRect(const CRectL& rc) {
    return {rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop};
}

CSkinSize WxSize(const wxSize& size) { return {size.x, size.y}; }

}  // namespace

// The model may take the reference this early because its constructor only stores it and calls
// nothing on the window.
CSpritePanel::CSpritePanel() : m_model(*this) {}

CSpritePanel::~CSpritePanel() {
    CloseTip();
    // The frame and the globals hold plain pointers to this window. Each is cleared only when it
    // names this one, so a newer panel keeps its place.
    if (CMainFrame* pFrame = CMainFrame::Get(); pFrame && pFrame->AddressBox() == this)
        pFrame->SetAddressBox(nullptr);
    // The address box is the frame's no longer.
    if (g_pPanel == this) g_pPanel = nullptr;
    if (CSpritePanelModel::Main() == &m_model) CSpritePanelModel::SetMain(nullptr);
}

CSpritePanel* CSpritePanel::Get() { return g_pPanel; }

bool CSpritePanel::Create(wxWindow* pParent, wxWindowID id) {
    // 1. A bar at the top, its children clipped, without borders; it paints its whole face.
    auto* pFrame = dynamic_cast<CveltoFrameWnd*>(pParent);
    // A frame with a content window hosts the bar there; otherwise the given parent does.
    wxWindow* pHost = pFrame && pFrame->Content() ? pFrame->Content() : pParent;
    if (!wxWindow::Create(pHost, id, wxDefaultPosition, wxDefaultSize,
                          wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "SpritePanel"))
        return false;
    // Tells wxWidgets not to erase the background first, which would flicker, as OnPaint covers
    // the whole face.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Settings come first because the small scope changes the metrics, and the metrics before the
    // scope, which is made in their size.
    m_settings = ReadPanelSettings();
    m_model.SetMetrics(PanelMetricsFromStyle(m_settings.bSmallScope));
    m_strStatus = LoadResourceString(kPanelStatusString).value_or("");
    {
        wxClientDC dc(this);
        // Has to be the font PaintPanel draws the status text with, or the measured size would not
        // fit it.
        dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
        const wxSize extent = dc.GetTextExtent(SkinWxText(m_strStatus));
        // The 8 extra leave 4 on each side of the centred text: 100 x 13 becomes 108 x 21.
        m_model.SetStatusSize({extent.x + 8, extent.y + 8});
    }
    // 2. The address box with its history.
    m_pAddress = new CAddressCombo(this, wxID_ANY, wxPoint(0, 0),
                                   wxSize(kAddressEntryWidth, kAddressEntryHeight));
    m_pAddress->SetHistoryFile(kAddressEntryHistory);
    m_pAddress->Bind(wxEVT_TEXT_ENTER, &CSpritePanel::OnAddressEnter, this);
    m_pAddress->Bind(wxEVT_COMBOBOX, &CSpritePanel::OnAddressChosen, this);
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->SetAddressBox(this);
    // 3. The scope.
    const CPanelMetrics& m = m_model.Metrics();
    m_pScope = new CScopeWnd(this, wxID_ANY, wxRect(0, 0, m.nScopeWidth, m.nScopeHeight));
    // 4. The large busy animation, unless the frame bar holds the small one.
    SetBusyAnimationFailed(false);
    if (m_settings.bWaitAnim) {
        // The 10 x 10 is only a starting size; LayoutControls gives the real place at the end of
        // Create.
        m_pAnim = new CBusyAnimation(this, wxID_ANY, wxRect(0, 0, 10, 10), SC_PANELBK);
        m_pAnim->Open(StyleLargeAVIPath());
    }
    // Both pointers have to be set before the initializing script runs, so that the script can
    // reach this panel as the main one.
    g_pPanel = this;
    CSpritePanelModel::SetMain(&m_model);
    // Sends the timer's events to this window, where the wxEVT_TIMER binding below picks them up.
    m_hover.SetOwner(this);
    Bind(wxEVT_PAINT, &CSpritePanel::OnPaint, this);
    Bind(wxEVT_SIZE, &CSpritePanel::OnSizeOrMove, this);
    Bind(wxEVT_MOVE, &CSpritePanel::OnSizeOrMove, this);
    Bind(wxEVT_MOTION, &CSpritePanel::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CSpritePanel::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CSpritePanel::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CSpritePanel::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CSpritePanel::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSpritePanel::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CSpritePanel::OnHoverTimer, this);
    Bind(wxEVT_CHAR_HOOK, &CSpritePanel::OnCharHook, this);
    Bind(wxEVT_DESTROY, &CSpritePanel::OnDestroy, this);
    if (pFrame) pFrame->DockTopBar(this);
    // 5. The scripts fill it.
    CallInitializeMainPanel();
    // 6.
    LayoutControls();
    return true;
}

wxSize CSpritePanel::DoGetBestSize() const {
    // BarSize also records the content height that painting uses, hence the cast in this const
    // method.
    const CSkinSize size = const_cast<CSpritePanelModel&>(m_model).BarSize();
    return {size.cx, size.cy};
}

void CSpritePanel::LayoutControls() {
    // Besides the rectangles this sets the model's item limit, so it has to run after every change
    // of the client size or the next paint places the items by the old width.
    const CPanelLayout layout = m_model.Layout(m_settings.bWaitAnim, WxSize(GetClientSize()));
    // The box keeps its own height: 120 is the height of its list when it drops down.
    const CRectL& rc = layout.rcAddress;
    if (m_pAddress) m_pAddress->SetSize(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, wxDefaultCoord);
    // The rectangle is there only when the settings ask for the animation.
    if (m_pAnim && layout.rcAnim) m_pAnim->SetSize(WxRect(*layout.rcAnim));
    if (m_pScope) m_pScope->SetSize(WxRect(layout.rcScope));
}

// Takes the base wxEvent because the one handler is bound to both size and move events.
void CSpritePanel::OnSizeOrMove(wxEvent& event) {
    event.Skip();
    LayoutControls();
}

void CSpritePanel::OnPaint(wxPaintEvent&) {
    ++m_nPaints;
    // wxWidgets requires a wxPaintDC in a paint handler. It is declared before the memory DC, so
    // it is still there when that one is destroyed.
    wxPaintDC paint(this);
    CMemDC mem(paint);
    PaintPanel(mem.DC());
}

void CSpritePanel::PaintPanel(wxDC& dc) {
    const wxSize client = GetClientSize();
    PaintStyleBackgroundAt(dc, wxRect(client), wxPoint(0, 0), StyleSwitch(SS_TILEPANEL),
                           SC_PANELBK);
    const CStyleToolbars& strip = StyleToolbars();
    // Planning also stores the button rectangles in the items, so each paint refreshes what the
    // mouse can hit.
    const CPanelPaintPlan plan =
        m_model.PlanPaint({strip.m_nButtons, strip.m_nHeight}, WxSize(client));
    const bool bTransparent = StyleSwitch(SS_TRANSPPANELBUT);
    const int32_t nButWidth = m_model.Metrics().nButWidth;
    CDCPictureSurface surface(dc);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Set before the loop, since Ellipsize measures the captions with the DC's current font.
    dc.SetFont(StyleFontOr(SF_MENU, GetFont()));
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_PANELTEXT)));
    for (const CPanelPaintButton& button : plan.buttons) {
        const CRectL& rc = button.rcButton;
        // Row 2 holds the highlighted pictures and row 1 the plain ones. If the row is missing,
        // the caption is still drawn.
        const StyleDIB& row = strip.m_rows[button.bHighlighted ? 2 : 1];
        if (row)
            surface.DrawPicture(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop, row,
                                button.nPicture * nButWidth, 0, bTransparent);
        // The plan leaves this rectangle at its default for an item without a caption.
        if (button.rcCaption == CRectL{}) continue;
        // nIndex counts all items, gaps included: for a button, a gap and a button, the second
        // planned button has index 2. Nothing between planning and here changes the items, so the
        // index still holds.
        const PanelItem* pItem = m_model.Items()[button.nIndex].get();
        const wxRect rcCaption = WxRect(button.rcCaption);
        dc.DrawLabel(wxControl::Ellipsize(SkinWxText(pItem->m_strCaption), dc, wxELLIPSIZE_END,
                                          rcCaption.width),
                     rcCaption, wxALIGN_CENTER);
    }
    if (plan.overflowAt) {
        dc.SetFont(StyleFontOr(SF_STANDARD, GetFont()));
        dc.SetTextForeground(StyleWxColour(StyleColor(SC_PANELCONTR)));
        dc.DrawText(SkinWxText(kPanelOverflowMark), plan.overflowAt->x, plan.overflowAt->y);
    }
    // Font and colour are set again because the overflow mark may have changed both.
    dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_PANELTEXT)));
    const wxRect rcStatus = WxRect(plan.rcStatus);
    dc.DrawLabel(wxControl::Ellipsize(SkinWxText(m_strStatus), dc, wxELLIPSIZE_END, rcStatus.width),
                 rcStatus, wxALIGN_CENTER);
}

void CSpritePanel::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    const int32_t x = event.GetX(), y = event.GetY();
    if (type == wxEVT_MOTION) {
        m_model.OnMouseMove(x, y);
    } else if (type == wxEVT_LEFT_DOWN) {
        m_model.OnLeftDown(x, y);
    } else if (type == wxEVT_LEFT_UP) {
        m_model.OnLeftUp();
    } else if (type == wxEVT_LEFT_DCLICK) {
        // wxWidgets sends this in place of the second press, so on an active panel that press does
        // not reach OnLeftDown. When the model takes it, returning without Skip keeps the default
        // handling from running.
        if (m_model.OnLeftDoubleClick()) return;
    } else if (type == wxEVT_LEAVE_WINDOW) {
        // Stopped first, so that a pending hover cannot open a tip after the pointer has left.
        m_hover.Stop();
        m_model.OnMouseLeave();
    }
    // Lets the default handling of the mouse run as well.
    event.Skip();
}

void CSpritePanel::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: the press ends as a release would.
    m_model.OnLeftUp();
}

void CSpritePanel::OnHoverTimer(wxTimerEvent&) { m_model.OnMouseHover(); }

// wxEVT_CHAR_HOOK travels up from the focused child, so keys typed in the address box pass here
// before the box gets them.
void CSpritePanel::OnCharHook(wxKeyEvent& event) {
    CTessarandView* pView = CTessarandView::Get();
    const int nCode = event.GetKeyCode();
    if (pView && event.AltDown()) {
        const uint32_t nKey = uint32_t(VirtualKeyOfKeyCode(nCode));
        // A key the view takes stops here without Skip, so the address box does not see it.
        if (nKey && pView->PreTranslateMessage(true, nKey, kKeyAltContext | 1)) return;
    }
    // F1 becomes 1 and F12 becomes 12. The event goes on afterwards, and Alt with a function key
    // gets here too if the view did not take it above.
    if (pView && nCode >= WXK_F1 && nCode <= WXK_F12) pView->OnFunctionKey(nCode - WXK_F1 + 1);
    event.Skip();
}

void CSpritePanel::OnDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events of child windows travel up to this handler as well; only the panel's own may
    // undock it.
    if (event.GetEventObject() != this) return;
    m_hover.Stop();
    m_model.OnDestroy();
    // Undocks the bar so that the frame keeps no pointer to a window that is going.
    if (auto* pFrame = dynamic_cast<CveltoFrameWnd*>(wxGetTopLevelParent(this));
        pFrame && pFrame->TopBarWnd() == this)
        pFrame->DockTopBar(nullptr);
}

// ---- the address box ----

std::string CSpritePanel::Text() const {
    return m_pAddress ? SkinText(m_pAddress->GetValue()) : std::string();
}

void CSpritePanel::InsertFirst(const std::string& s) {
    if (!m_pAddress) return;
    // One entry per address, compared without case, the newest first; the box keeps the text.
    const wxString text = m_pAddress->GetValue();
    // Runs from the last entry down, so a deletion does not shift those still to be compared. The
    // decrement sits in the test because i is unsigned: three entries give 2, 1, 0.
    for (unsigned int i = m_pAddress->GetCount(); i-- > 0;)
        if (SkinText(m_pAddress->GetString(i)).size() == s.size() &&
            m_pAddress->GetString(i).IsSameAs(SkinWxText(s), false))
            m_pAddress->Delete(i);
    m_pAddress->Insert(SkinWxText(s), 0);
    // ChangeValue, unlike SetValue, sends no text event.
    m_pAddress->ChangeValue(text);
}

void CSpritePanel::OnAddressEnter(wxCommandEvent&) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->OnCommand(kCmdIdOK);
}

void CSpritePanel::OnAddressChosen(wxCommandEvent& event) {
    event.Skip();
    // The box shows the chosen entry first; the frame reads it after.
    CallAfter([] {
        // The frame is looked up when the call runs, not when it is queued, as it may be gone by
        // then.
        if (CMainFrame* pFrame = CMainFrame::Get())
            pFrame->OnCommand(kCmdAddressBox, kNotifyAddressChosen);
    });
}

// ---- what the model asks of the window ----

void CSpritePanel::Redraw() {
    // No erasing is asked for, as the paint covers everything. Update then paints within this call
    // if the window is visible, so the items' rectangles are current on return.
    Refresh(false);
    Update();
}

void CSpritePanel::CaptureMouse() {
    // wxWidgets treats a second capture by the same window as an error, hence the test.
    if (!HasCapture()) wxWindow::CaptureMouse();
}

void CSpritePanel::ReleaseMouse() {
    // After a lost capture the window no longer holds the mouse, and releasing it then would be an
    // error in wxWidgets.
    if (HasCapture()) wxWindow::ReleaseMouse();
}

// Runs once per arming; the model clears its flag when the notice comes and asks again at the next
// item.
void CSpritePanel::TrackHover() { m_hover.StartOnce(kHoverMs); }

void CSpritePanel::CancelTracking() { m_hover.Stop(); }

CPointL CSpritePanel::ClientToScreen(CPointL pt) {
    const wxPoint screen = wxWindow::ClientToScreen(wxPoint(pt.x, pt.y));
    return {screen.x, screen.y};
}

void CSpritePanel::OpenTip(const std::string& strText, CPointL pt) {
    // A tip already open goes first.
    CloseTip();
    auto* pTip = new CToolTipWnd;
    pTip->SetText(strText);
    // Kept so that CloseTip can end the window, which is made here with new and ended there by
    // Destroy.
    m_pTip = pTip;
    pTip->ShowAt(pt.x, pt.y);
}

void CSpritePanel::CloseTip() {
    if (CToolTipWnd* pTip = m_pTip.get()) {
        // Cleared before Destroy, so a nested call finds no tip to close a second time.
        m_pTip = nullptr;
        pTip->Destroy();
    }
}

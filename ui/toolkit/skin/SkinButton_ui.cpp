/*
 * Draws push buttons from the style's pictures and runs the window side of a button. The mouse and
 * space handlers feed m_input, repaint, and call Click when it reports a completed press, while
 * Enter calls Click directly. DrawState reads the same m_input, so the picture follows the input.
 * Best size and drawing both take their metrics from the current style and measure text with the
 * same measurer. Click is the last step of a handler, because the button may be gone when it
 * returns.
 */
#include "ui/toolkit/skin/SkinButton_ui.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "platform/text/Text1252.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/text/StaticTextLayout.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

constexpr size_t kMaxButtonText = 255;
// Before a style gives the strip, a button still gets a height a label fits in.
constexpr int kNoStripPadding = 10;

void FillSolid(wxDC& dc, const wxRect& rc, const wxColour& colour) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rc);
    // The null brush and pen deselect the ones set above, so later drawing on this dc does not
    // inherit them.
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

// Without the style's strip (no style loaded, or one that could not be read) a button is a
// framed box over its whole control with its label centred in it, in the desktop's colours.
void DrawPlainButton(wxDC& dc, const wxRect& rc, const wxString& label, uint32_t nState,
                     const wxFont& font) {
    if (rc.IsEmpty()) return;
    const bool bPressed = (nState & kButPressed) != 0;
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    FillSolid(dc, rc, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    FillSolid(dc, wxRect(rc.x, rc.y, rc.width, 1), frame);
    // GetBottom and GetRight name the last row and column inside the rectangle: y 0 with height 20
    // gives row 19, so the frame stays within rc.
    FillSolid(dc, wxRect(rc.x, rc.GetBottom(), rc.width, 1), frame);
    FillSolid(dc, wxRect(rc.x, rc.y, 1, rc.height), frame);
    FillSolid(dc, wxRect(rc.GetRight(), rc.y, 1, rc.height), frame);
    const wxRect inner = wxRect(rc).Deflate(1);
    // Light above and left with dark below and right looks raised; a press swaps the two, so the
    // box looks sunken. The lower and right edges are drawn last and own the corners they share.
    FillSolid(dc, wxRect(inner.x, inner.y, inner.width, 1), bPressed ? dark : light);
    FillSolid(dc, wxRect(inner.x, inner.y, 1, inner.height), bPressed ? dark : light);
    FillSolid(dc, wxRect(inner.x, inner.GetBottom(), inner.width, 1), bPressed ? light : dark);
    FillSolid(dc, wxRect(inner.GetRight(), inner.y, 1, inner.height), bPressed ? light : dark);
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(
        nState & kButDisabled ? wxSYS_COLOUR_GRAYTEXT : wxSYS_COLOUR_BTNTEXT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Keeps a label larger than the box from running over the frame and edges.
    wxDCClipper clip(dc, inner);
    dc.DrawLabel(label, wxRect(inner).Deflate(2), wxALIGN_CENTER);
}

}  // namespace

// The result can be a reference to the fallback itself, so the caller must keep that font alive
// for as long as the result is used.
const wxFont& StyleFontOr(EStyleFont n, const wxFont& fallback) {
    const wxFont& font = StyleWxFont(n);
    return font.IsOk() ? font : fallback;
}

wxString SkinWxText(std::string_view strText) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strText));
}

std::string SkinText(const wxString& text) { return platform::Utf8ToAnsi(text.utf8_string()); }

int32_t CWxSkinTextMeasurer::TextWidth(EStyleFont nFont, std::string_view strText) {
    // A screen dc lets text be measured at any time, outside a paint handler and without a window.
    wxScreenDC dc;
    const wxFont& font = StyleFontOr(nFont, m_fallback);
    // The fallback can be an invalid font too, so there is a second check before it is selected.
    dc.SetFont(font.IsOk() ? font : *wxNORMAL_FONT);
    return dc.GetTextExtent(SkinWxText(StripMnemonics(strText))).x;
}

// The background goes down first, because the strip's pieces may be transparent and need not cover
// the whole client area.
void DrawSkinButton(wxDC& dc, const wxRect& rc, const wxString& text, uint32_t nState,
                    const wxWindow* pWindow) {
    // A button without a parent has no dialog to take the tile from.
    if (!StyleSwitch(SS_TILEDIALOGS) || (pWindow && pWindow->GetParent()))
        PaintDialogBackgroundAt(dc, rc, rc.GetTopLeft());
    // GetFont returns by value, so the conditional makes a temporary font. This reference keeps it
    // alive to the end of the function, which the references returned by StyleFontOr below rely
    // on.
    const wxFont& fallback = pWindow ? pWindow->GetFont() : *wxNORMAL_FONT;
    CWxSkinTextMeasurer measurer(fallback);
    // The cut is made on the 8-bit text, so it counts bytes; the layout's measuring applies the
    // same limit of 255.
    std::string strText = SkinText(text).substr(0, kMaxButtonText);
    const bool bArrow = strText == "->";
    // The test is on the picture this text would use, so a style that lacks only the arrow picture
    // still draws its other buttons from the strip.
    if (!StylePicture(bArrow ? 58 : 44).m_pDIB) {
        DrawPlainButton(dc, rc, SkinWxText(StripMnemonics(strText)), nState, StyleFontOr(SF_BUTTON, fallback));
        return;
    }
    CSkinButtonLayout layout =
        SkinButtonLayout(rc.x, rc.y, strText, nState, SkinButtonMetricsFromStyle(), measurer);
    CDCPictureSurface surface(dc);
    // The order of the pieces matters: the right end must be drawn after the middle tiles, which
    // can reach under it.
    for (const CSkinPiece& piece : layout.pieces)
        surface.DrawPicture(piece.rcDst.nLeft, piece.rcDst.nTop,
                            piece.rcDst.nRight - piece.rcDst.nLeft,
                            piece.rcDst.nBottom - piece.rcDst.nTop,
                            StylePicture(piece.nPicture).m_pDIB, piece.rcSrc.nLeft,
                            piece.rcSrc.nTop, piece.bTransparent);
    if (!layout.bHasText) return;
    dc.SetFont(StyleFontOr(SF_BUTTON, fallback));
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_BUTTONTEXT)));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const CRectL& r = layout.rcText;
    dc.DrawLabel(SkinWxText(StripMnemonics(strText)),
                 wxRect(r.nLeft, r.nTop, r.nRight - r.nLeft, r.nBottom - r.nTop), wxALIGN_CENTER);
}

wxIMPLEMENT_DYNAMIC_CLASS(CSkinButton, CSkinControl);

wxBEGIN_EVENT_TABLE(CSkinButton, CSkinControl)
    EVT_LEFT_DOWN(CSkinButton::OnLeftDown)
    EVT_LEFT_DCLICK(CSkinButton::OnLeftDown)   // a second press, as on the platform's buttons
    EVT_LEFT_UP(CSkinButton::OnLeftUp)
    EVT_MOTION(CSkinButton::OnMotion)
    EVT_ENTER_WINDOW(CSkinButton::OnEnter)
    EVT_LEAVE_WINDOW(CSkinButton::OnLeave)
    EVT_MOUSE_CAPTURE_LOST(CSkinButton::OnCaptureLost)
    EVT_KEY_DOWN(CSkinButton::OnKeyDown)
    EVT_KEY_UP(CSkinButton::OnKeyUp)
    EVT_SET_FOCUS(CSkinButton::OnFocus)
    EVT_KILL_FOCUS(CSkinButton::OnKillFocus)
wxEND_EVENT_TABLE()

bool CSkinButton::Enable(bool bEnable) {
    // wx returns false when the state does not change, and then a press in progress goes on
    // undisturbed.
    if (!wxControl::Enable(bEnable)) return false;
    // ReleaseMouse asserts when the window does not hold the capture, hence the check here and in
    // the other handlers.
    if (HasCapture()) ReleaseMouse();
    m_input.Cancel();
    Refresh();
    return true;
}

void CSkinButton::Click() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    // The handler may end the dialog or destroy the button: nothing of it is used afterwards.
    ProcessWindowEvent(event);
}

void CSkinButton::Render(wxDC& dc) {
    DrawSkinButton(dc, GetClientRect(), GetLabel(), DrawState(), this);
}

wxSize CSkinButton::DoGetBestClientSize() const {
    CWxSkinTextMeasurer measurer(GetFont());
    CSkinSize size = CalcButtonSize(SkinText(GetLabel()), SkinButtonMetricsFromStyle(), measurer);
    // With no strip the height would be zero; a character height of 16 gives 26 instead.
    if (size.cy <= 0) size.cy = GetCharHeight() + kNoStripPadding;
    return wxSize(size.cx, size.cy);
}

void CSkinButton::OnLeftDown(wxMouseEvent&) {
    if (!IsEnabled()) return;
    SetFocus();
    // The capture brings the release here even when the mouse has left the button. It is not taken
    // twice.
    if (!HasCapture()) CaptureMouse();
    m_input.MouseDown();
    Refresh();
}

void CSkinButton::OnLeftUp(wxMouseEvent& event) {
    // The press began elsewhere or was cancelled, so this release is not the button's.
    if (!m_input.Tracking()) {
        event.Skip();
        return;
    }
    // The capture, the input state and the repaint are all settled before Click, whose handler may
    // open a dialog or destroy the button.
    if (HasCapture()) ReleaseMouse();
    bool bClick = m_input.MouseUp(GetClientRect().Contains(event.GetPosition()));
    Refresh();
    if (bClick) Click();
}

void CSkinButton::OnMotion(wxMouseEvent& event) {
    // Motion events come in great number, so it repaints only when the visible state changes, as
    // when a held press crosses the edge.
    uint32_t nBefore = DrawState();
    m_input.MouseMove(GetClientRect().Contains(event.GetPosition()));
    if (DrawState() != nBefore) Refresh();
    event.Skip();
}

void CSkinButton::OnEnter(wxMouseEvent& event) {
    m_input.Enter();
    Refresh();
    event.Skip();
}

void CSkinButton::OnLeave(wxMouseEvent& event) {
    m_input.Leave();
    Refresh();
    event.Skip();
}

// wx requires a window that captures the mouse to handle this event. The capture is already gone,
// so there is nothing to release.
void CSkinButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_input.Cancel();
    Refresh();
}

void CSkinButton::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_SPACE:
        // Key repeat sends this again while the bar is held; setting the flag twice changes
        // nothing, and the click waits for the key to go up.
        m_input.SpaceDown();
        Refresh();
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        Click();
        return;
    default:
        event.Skip();
    }
}

void CSkinButton::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_SPACE) {
        event.Skip();
        return;
    }
    bool bClick = m_input.SpaceUp();
    Refresh();
    if (bClick) Click();
}

void CSkinButton::OnFocus(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

void CSkinButton::OnKillFocus(wxFocusEvent& event) {
    // The space bar's release would go to the window that now has the focus, so a held key or
    // press is dropped here without a click.
    if (HasCapture()) ReleaseMouse();
    m_input.Cancel();
    Refresh();
    event.Skip();
}

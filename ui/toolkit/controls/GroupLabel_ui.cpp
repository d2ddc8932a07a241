/*
 * Draws a caption and up to two etched lines on a borderless control, keeping the caption as an
 * ANSI string in the object. SetLabel goes through SetText, which stores the string and repaints
 * at once; measuring and drawing convert it with ToWx. LayoutGroupLabel gets the client size, the
 * text extent and the alignment and decides where text and lines go, and PaintTo draws just the
 * parts of its answer that are present.
 */
#include "ui/toolkit/controls/GroupLabel_ui.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "platform/text/Text1252.h"

namespace {
constexpr long kDroppedStyles = wxBORDER_MASK;

wxString ToWx(const std::string& str) { return wxString::FromUTF8(platform::AnsiToUtf8(str)); }

// The caller must have selected a transparent pen, as PaintTo does, or DrawRectangle would also
// outline the area with the current pen. Zero and negative sizes draw nothing, which covers the
// shortened edges of a rectangle one pixel wide or high.
void FillRect(wxDC& dc, int x, int y, int cx, int cy, const wxColour& cr) {
    if (cx <= 0 || cy <= 0) return;
    dc.SetBrush(wxBrush(cr));
    dc.DrawRectangle(x, y, cx, cy);
}

// Shadow at the top and left, highlight at the bottom and right.
void Draw3dRect(wxDC& dc, const CLabelRect& rc, const wxColour& crTopLeft, const wxColour& crBottomRight) {
    // For a 10 by 2 rectangle at 0,0 the shadow covers x 0 to 8 of row 0, then the highlight takes
    // column 9 and the whole of row 1, so the top-right and bottom-left corners are highlight.
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    FillRect(dc, rc.left, rc.top, cx - 1, 1, crTopLeft);
    FillRect(dc, rc.left, rc.top, 1, cy - 1, crTopLeft);
    FillRect(dc, rc.right - 1, rc.top, 1, cy, crBottomRight);
    FillRect(dc, rc.left, rc.bottom - 1, cx, 1, crBottomRight);
}
}  // namespace

CGroupLabel::CGroupLabel(wxWindow* pParent, wxWindowID nId, const std::string& strText,
                         const wxPoint& pt, const wxSize& size, long nStyle)
    : wxControl(pParent, nId, pt, size, (nStyle & ~kDroppedStyles) | wxBORDER_NONE),
      m_crText(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)),
      m_crShadow(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)),
      m_crHighlight(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)),
      m_strText(strText) {
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    Bind(wxEVT_PAINT, &CGroupLabel::OnPaint, this);
}

CGroupLabel* CGroupLabel::Attach(wxStaticText* pStatic) {
    if (!pStatic || !pStatic->GetParent()) return nullptr;
    const long nAlign = pStatic->GetWindowStyleFlag() & (wxALIGN_CENTRE_HORIZONTAL | wxALIGN_RIGHT);
    auto* pLabel = new CGroupLabel(pStatic->GetParent(), pStatic->GetId(),
                                   platform::Utf8ToAnsi(pStatic->GetLabel().utf8_string()),
                                   pStatic->GetPosition(), pStatic->GetSize(), nAlign);
    // The static must still exist here: its font and tab position are used before Destroy.
    pLabel->SetFont(pStatic->GetFont());
    pLabel->MoveAfterInTabOrder(pStatic);
    pStatic->Destroy();
    return pLabel;
}

void CGroupLabel::SetText(const std::string& strText) {
    m_strText = strText;
    // Repaints even for the same text, erasing first.
    Refresh(true);
    Update();
}

void CGroupLabel::SetLabel(const wxString& label) { SetText(platform::Utf8ToAnsi(label.utf8_string())); }
wxString CGroupLabel::GetLabel() const { return ToWx(m_strText); }

EGroupLabelAlign CGroupLabel::Align() const {
    const long n = GetWindowStyleFlag();
    // Centre wins when both flags are set.
    if (n & wxALIGN_CENTRE_HORIZONTAL) return EGroupLabelAlign::Centre;
    if (n & wxALIGN_RIGHT) return EGroupLabelAlign::Right;
    return EGroupLabelAlign::Left;
}

CGroupLabelLayout CGroupLabel::Layout() const {
    const wxSize size = GetClientSize();
    int tw = 0, th = 0;
    if (!m_strText.empty()) GetTextExtent(ToWx(m_strText), &tw, &th);
    return LayoutGroupLabel({0, 0, size.x, size.y}, !m_strText.empty(), tw, th, Align());
}

wxSize CGroupLabel::DoGetBestSize() const {
    int tw = 0, th = 0;
    // An empty caption is measured as one letter, so the best size keeps the height of a text
    // line.
    GetTextExtent(m_strText.empty() ? wxString("M") : ToWx(m_strText), &tw, &th);
    return {tw, th};
}

void CGroupLabel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintTo(dc);
}

void CGroupLabel::PaintTo(wxDC& dc) const {
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(m_crText);
    dc.SetPen(*wxTRANSPARENT_PEN);
    const CGroupLabelLayout l = Layout();
    if (l.m_bText) {
        const wxString text = ToWx(m_strText);
        // The text stands on the bottom of its rectangle, so its height is measured on the context
        // that draws it.
        const int th = dc.GetTextExtent(text).y;
        dc.DrawText(text, l.m_text.left, l.m_text.bottom - th);
    }
    if (!l.m_line.Empty()) Draw3dRect(dc, l.m_line, m_crShadow, m_crHighlight);
    if (!l.m_line2.Empty()) Draw3dRect(dc, l.m_line2, m_crShadow, m_crHighlight);
}

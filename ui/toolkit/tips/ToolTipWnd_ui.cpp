/*
 * Measures the hint, places it on the pointer's display and only then makes the popup window, so
 * the text must be set before ShowAt. The object exists without a window until that point. OnPaint
 * draws the frame, the background and the text.
 */
#include "ui/toolkit/tips/ToolTipWnd_ui.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/display.h>

#include "platform/text/Text1252.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/tips/ToolTipPlace.h"

namespace {

// The 8-bit text goes through UTF-8 on its way to a wxString.
wxString ToWx(const std::string& strText) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strText));
}

}  // namespace

wxBEGIN_EVENT_TABLE(CToolTipWnd, wxPopupWindow)
    EVT_PAINT(CToolTipWnd::OnPaint)
    EVT_ERASE_BACKGROUND(CToolTipWnd::OnEraseBackground)
wxEND_EVENT_TABLE()

CToolTipWnd::CToolTipWnd() : m_font(StyleWxFont(SF_TOOLTIP)) {}

int CToolTipWnd::ShowAt(int x, int y) {
    wxScreenDC dc;
    // OnPaint falls back to the same font, so the measured size matches what is drawn.
    dc.SetFont(m_font.IsOk() ? m_font : *wxNORMAL_FONT);
    // The "1" leaves a little room on the right, as the hint's own padding.
    wxSize text = dc.GetTextExtent(ToWx(m_strText + "1"));
    // A point outside all displays falls back to the first one.
    int nDisplay = wxDisplay::GetFromPoint(wxPoint(x, y));
    wxRect rcDesktop = wxDisplay(nDisplay == wxNOT_FOUND ? 0u : unsigned(nDisplay)).GetGeometry();
    // GetRight and GetBottom name the last pixel inside; adding 1 gives the edge, so 1919 becomes
    // 1920.
    CToolTipRect rc = PlaceToolTip(x, y, text.x, text.y, rcDesktop.GetRight() + 1,
                                   rcDesktop.GetBottom() + 1);
    if (!Create(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxBORDER_NONE)) return 0;
    // Tells wxWidgets that OnPaint covers the whole area, so no background is erased first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(rc.x, rc.y, rc.cx, rc.cy);
    Show();
    return 1;
}

void CToolTipWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 255, 192)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(m_font.IsOk() ? m_font : *wxNORMAL_FONT);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxString strLine = ToWx(m_strText);
    strLine.Replace("\n", " ");  // one line
    dc.DrawLabel(strLine, wxRect(1, 1, size.x - 2, size.y - 2), wxALIGN_CENTER);
}

/*
 * Draws a label as wrapped lines over the dialog background. Render paints the background, gets
 * its lines from Lines and places each by the alignment flags. The best size is measured
 * separately, without wrapping, but from the same DrawnText and font.
 */
#include "ui/toolkit/skin/SkinStatic_ui.h"

#include <wx/dcscreen.h>

#include <algorithm>

#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/text/StaticTextLayout.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSkinStatic, CSkinControl);

std::string CSkinStatic::DrawnText() const {
    std::string strText = SkinText(GetLabel());
    return ProcessesMnemonics() ? StripMnemonics(strText) : strText;
}

// Leaves the font selected in dc; Render relies on that when it measures and draws.
std::vector<std::string> CSkinStatic::Lines(wxDC& dc) const {
    dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
    return WrapStaticText(DrawnText(), GetClientSize().x,
                          [&](std::string_view s) { return dc.GetTextExtent(SkinWxText(s)).x; });
}

void CSkinStatic::Render(wxDC& dc) {
    const wxRect rc = GetClientRect();
    PaintDialogBackground(dc, this, rc);
    std::vector<std::string> lines = Lines(dc);
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_DIALOGTEXT)));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDCClipper clip(dc, rc);
    const int cyLine = dc.GetCharHeight();
    int y = 0;
    for (const std::string& strLine : lines) {
        wxString line = SkinWxText(strLine);
        int cx = dc.GetTextExtent(line).x, x = 0;
        if (HasFlag(wxALIGN_RIGHT)) x = rc.width - cx;
        else if (HasFlag(wxALIGN_CENTRE_HORIZONTAL)) x = (rc.width - cx) / 2;
        dc.DrawText(line, x, y);
        y += cyLine;
    }
}

wxSize CSkinStatic::DoGetBestClientSize() const {
    wxScreenDC dc;
    dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
    // Unwrapped: each paragraph on its own line.
    std::vector<std::string> lines =
        WrapStaticText(DrawnText(), INT32_MAX, [](std::string_view) { return 0; });
    // An empty label still gets the height of one line.
    wxSize size(0, dc.GetCharHeight() * int(std::max<size_t>(lines.size(), 1)));
    for (const std::string& strLine : lines)
        size.x = std::max(size.x, dc.GetTextExtent(SkinWxText(strLine)).x);
    return size;
}

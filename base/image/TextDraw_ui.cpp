/*
 * Draws centred lines of text and straight arrows on a wxDC. Text is converted from 1252 by ToWx
 * before it is measured or drawn, so widths match what appears. Arrow geometry is done in float
 * vectors and rounded to whole pixels just before drawing. The font, text colour and background
 * mode set here stay on the device context, while arrows use the pen and brush already selected.
 */
#include "base/image/TextDraw_ui.h"

#include <cmath>

#include "base/math/Vector.h"
#include "platform/text/Text1252.h"

namespace {

constexpr int kFirstLineOffset = 10;
constexpr float kHeadLength = 7.0f;
constexpr float kHeadHalfWidth = 5.0f;

wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}

CVector2 Scaled(const CVector2& v, float f) { return {v.x * f, v.y * f}; }

wxPoint Rounded(const CVector2& v) {
    return {int(std::lround(v.x)), int(std::lround(v.y))};
}

// back leads from the tip to the middle of the base, and side from there to one corner.
void DrawHead(wxDC& dc, const CVector2& tip, const CVector2& back, const CVector2& side) {
    CVector2 base;
    Vec2Add(tip, back, base);
    CVector2 left;
    CVector2 right;
    Vec2Add(base, side, left);
    Vec2Sub(base, side, right);
    wxPoint points[3] = {Rounded(tip), Rounded(left), Rounded(right)};
    dc.DrawPolygon(3, points);
}

}  // namespace

void DrawTextLines(wxDC& dc, const std::vector<std::string>& lines, const wxRect& rc,
                   const wxFont& font, const wxColour& colour, int nGap) {
    if (lines.empty()) return;
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(colour);
    // An empty first line still has the font's height.
    int nLineHeight = lines.front().empty() ? dc.GetCharHeight()
                                            : dc.GetTextExtent(ToWx(lines.front())).GetHeight();
    int y = rc.GetTop() + kFirstLineOffset;
    for (const std::string& strLine : lines) {
        wxString text = ToWx(strLine);
        wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, rc.GetLeft() + (rc.GetWidth() - extent.GetWidth()) / 2,
                    y + (nLineHeight - extent.GetHeight()) / 2);
        // Steps use the first line's height throughout: with height 16 and gap 4 the boxes start
        // 10, 30 and 50 pixels below the top.
        y += nLineHeight + nGap;
    }
}

void DrawArrow(wxDC& dc, const wxPoint& ptStart, const wxPoint& ptEnd, int nInset, int nFlags) {
    CVector2 start{float(ptStart.x), float(ptStart.y)};
    CVector2 end{float(ptEnd.x), float(ptEnd.y)};
    CVector2 d;
    // d points from the end back to the start, so subtracting the inset from the start and adding
    // it to the end brings both inwards: (0, 0) to (100, 0) with inset 10 becomes (10, 0) to (90,
    // 0).
    Vec2Sub(start, end, d);
    Vec2Normalize(d);
    CVector2 inset = Scaled(d, float(nInset));
    Vec2Sub(start, inset, start);
    Vec2Add(end, inset, end);
    // The heads sit on the ends as drawn, on whole pixels.
    wxPoint ptFrom = Rounded(start);
    wxPoint ptTo = Rounded(end);
    start = {float(ptFrom.x), float(ptFrom.y)};
    end = {float(ptTo.x), float(ptTo.y)};
    dc.DrawLine(ptFrom, ptTo);
    CVector2 head = Scaled(d, kHeadLength);
    CVector2 perp;
    Vec2Perp(d, perp);
    CVector2 side = Scaled(perp, kHeadHalfWidth);
    // The base of the start's head lies towards the end, against d, hence the reversed vector.
    if (nFlags & kArrowHeadStart) DrawHead(dc, start, Scaled(head, -1.0f), side);
    if (nFlags & kArrowHeadEnd) DrawHead(dc, end, head, side);
}

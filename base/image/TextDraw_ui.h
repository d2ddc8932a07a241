#pragma once

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

// The tool library's text and arrow drawing on a toolkit device context. Texts are 1252.

// Each line centred in a box across rc's width as high as the first line's text; the first box
// starts 10 pixels below rc's top, each next one nGap below the last. The background stays as
// it is. Nothing is drawn for no lines.
void DrawTextLines(wxDC& dc, const std::vector<std::string>& lines, const wxRect& rc,
                   const wxFont& font, const wxColour& colour, int nGap);

// Arrow head flags: bit 0 a head at the end point, bit 1 at the start point.
inline constexpr int kArrowHeadEnd = 1;
inline constexpr int kArrowHeadStart = 2;

// A line from start to end, both moved nInset towards each other, with the heads of nFlags
// filled with the current brush; the current pen draws the outlines.
void DrawArrow(wxDC& dc, const wxPoint& ptStart, const wxPoint& ptEnd, int nInset, int nFlags);

#pragma once

// Text broken at blanks into lines that fit a width in a device context's current font.
#include <wx/dc.h>
#include <wx/string.h>

#include <vector>

// A word wider than nWidth stands on a line of its own.
std::vector<wxString> WrapText(wxDC& dc, const wxString& text, int nWidth);

/*
 * Fills each line with words until the next would pass nWidth, measuring the whole joined line
 * each time.
 */
#include "ui/toolkit/text/TextWrap_ui.h"

#include <wx/arrstr.h>

std::vector<wxString> WrapText(wxDC& dc, const wxString& text, int nWidth) {
    std::vector<wxString> lines;
    wxString line;
    // The '\0' turns off wxSplit's default backslash escape, so backslashes in the text stay as
    // they are.
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(candidate).x > nWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

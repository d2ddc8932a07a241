#pragma once

// The client's windowed start over the display-free one, once wxWidgets runs: the system
// metrics, the program-wide drawing objects and the display sides of the libraries, in the
// start's order; AppUIExit ends them in the reverse one before the windows go.
#include <array>
#include <cstdint>
#include <memory>

#include <wx/brush.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "app/AppDrawing.h"

struct CAppDrawingObjects {
    std::array<wxFont, size_t(EAppFont::Count)> fonts;
    int nSystemFontHeight = 0;
    wxCursor arrow;
    // The cursors of kAppCursors in its order; one the pack lacks is the arrow.
    std::array<wxCursor, kAppCursors.size()> cursors;
    const wxCursor& Cursor(uint32_t nId) const;
    wxBrush black, white, lightYellow;
    std::array<wxPen, 16> pens;
    wxPen darkGrey;
    const wxPen& Pen(int nColour) const { return pens[size_t(nColour)]; }
};
// The objects; null outside AppUIStartup .. AppUIExit.
const CAppDrawingObjects* AppDrawing();
// A cursor's picture from the resource pack with its hot spot set; not Ok when the pack lacks it
// or it does not load.
wxImage PackCursorImage(const CCursorResource& cursor);

void AppUIStartup();
void AppUIExit();

// Reads the system's metrics into SystemMetrics.
void ReadSystemMetrics();

// Runs the main queue's pending tasks, the due main timers and one round of the toolkit's
// events; a call from inside a pump returns at once. Answers 0.
int PumpMessages();

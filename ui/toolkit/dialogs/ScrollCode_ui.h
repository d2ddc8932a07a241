/*
 * Translates a scroll event's type into a scroll request code.
 */
#pragma once

// The scroll-bar request code of CalcScrollPos for a window's scroll event.
#include <wx/event.h>

#include "ui/toolkit/dialogs/ModalDlg.h"

// The wxEVT_ values are objects set up at run time, not constants, so they are compared in turn.
inline int ScrollCodeOf(const wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP) return kScrollTop;
    if (type == wxEVT_SCROLLWIN_BOTTOM) return kScrollBottom;
    if (type == wxEVT_SCROLLWIN_LINEUP) return kScrollLineUp;
    if (type == wxEVT_SCROLLWIN_LINEDOWN) return kScrollLineDown;
    if (type == wxEVT_SCROLLWIN_PAGEUP) return kScrollPageUp;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN) return kScrollPageDown;
    if (type == wxEVT_SCROLLWIN_THUMBRELEASE) return kScrollThumbPosition;
    // A type that matches none of the above also counts as tracking.
    return kScrollThumbTrack;
}

#pragma once

#include <string_view>

#include <wx/gdicmn.h>

#include "base/settings/WndPlacement.h"

class wxTopLevelWindow;
class wxWindow;

// Window placements of WndPlacement.h on the toolkit's top-level windows, and a few small window
// functions. On Wayland the toolkit cannot place windows: size and maximised state are applied,
// the position is not.

// The placement the window is in: its rectangle (on the screen, frame included) as the normal
// rectangle and its maximised or minimised state. A maximised or minimised window keeps the
// normal rectangle stored before, since the toolkit does not tell it.
CWndPlacement WndPlacementOf(const wxTopLevelWindow& window, std::string_view strName);
// Stores WndPlacementOf under "WndPlacement"\<name>; false when the settings refuse it.
bool SaveWndPlacement(const wxTopLevelWindow& window, std::string_view strName);
// 0 when nothing is stored. Else 1: the stored placement, corrected against the primary display
// (see CorrectWndPlacement), is applied and the window shown, or the window is left where it is
// when the placement lies outside the display.
int LoadWndPlacement(wxTopLevelWindow& window, std::string_view strName, bool bShowNormal);

// Enables or disables the dialog's control of that id; nothing when there is none.
void EnableDlgItem(wxWindow* pDialog, int nId, bool bEnable);
// Both corners of a screen rectangle (right and bottom outside) in the window's client
// coordinates.
void RectScreenToClient(const wxWindow& window, const wxRect& rcScreen, wxPoint* pTopLeft,
                        wxPoint* pBottomRight);
// The primary display's size in pixels; 0 × 0 without a display.
wxSize ScreenSize();

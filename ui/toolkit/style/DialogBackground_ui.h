#pragma once

// The dialog background that skinned controls paint under themselves: the tile of sub-picture
// 16 while "TILEDIALOGS" is on, else a fill of "DIALOGBK". A control that paints the part of
// it that lies under the control, aligned to where the dialog starts its tile, looks
// transparent in every style without the display's help.
#include <wx/dc.h>
#include <wx/window.h>

#include "ui/toolkit/style/UIStyle.h"

// Marks the window whose client origin the tile starts from for the windows below it (a
// skinned window's content panel); the mark ends with the window. Without a marked ancestor
// the top-level window's client origin is used.
void MarkDialogTileOrigin(wxWindow* pWnd);
wxWindow* DialogTileOrigin(wxWindow* pWnd);
// Where pWnd's client origin lies in its tile origin's client area, from the windows'
// positions (so it holds before the windows are shown).
wxPoint DialogTileOffset(wxWindow* pWnd);

// The background over rc with a tile corner at ptOrigin (both in dc's coordinates). A style
// without the tile is filled with "DIALOGBK".
void PaintDialogBackgroundAt(wxDC& dc, const wxRect& rc, wxPoint ptOrigin);
// The same tile of sub-picture 16 under another switch, else a fill of another colour (the
// status bar's "TILEPANEL"/"DIALOGBK", the menus' "TILEMENUS"/"MENUBK").
void PaintStyleBackgroundAt(wxDC& dc, const wxRect& rc, wxPoint ptOrigin, bool bTile,
                            EStyleColor nFill);
// The background over rc of pWnd's client area, dc drawing in that client area, aligned to
// the tile origin of pWnd.
void PaintDialogBackground(wxDC& dc, wxWindow* pWnd, const wxRect& rc);

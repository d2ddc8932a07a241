#pragma once

// Skinned windows show their own push buttons and static texts: after a dialog template is
// loaded, its wxButton and wxStaticText controls are swapped for CSkinButton and CSkinStatic.
#include <wx/window.h>

// Replaces every wxButton (not its bitmap and other kinds) and wxStaticText below pDialog,
// in panels too, keeping id, name, label, rectangle, font, enabled and shown state, tool tip,
// sizer place, default button and tab order. Escape then clicks the skinned cancel button and
// Enter the focused skinned button, else the default one, else the skinned OK button, as the
// platform's dialogs do with their own buttons. Calling it again changes nothing.
void SkinDialogControls(wxWindow* pDialog);

// A skinned push button draws as wide as its text needs (at least the style's minimum), not as
// wide as its window: each row of skinned buttons (same top) under pParent whose buttons are
// narrower than that is widened and laid out again with its gaps, keeping the row's right edge
// when it sat right, its centre when it was centred, else its left edge. Rows that fit stay.
void FitSkinButtons(wxWindow* pParent);

// Puts pNew (a fresh child of the same parent) in pOld's place: its rectangle, font, enabled
// and shown state, tool tip, name, sizer place, tab order, default-button role and focus; then
// destroys pOld.
void ReplaceDialogControl(wxWindow* pOld, wxWindow* pNew);

#pragma once

// The video pane: the own picture area (the camera's live picture, a dropped JPEG picture or
// the no-camera text) under its caption with the "Setup" link, the pictures of the others as
// captioned thumbnails with one enlarged, the send and save buttons. While it exists it is the
// program's video view (VideoView.h). Main thread.
#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/image.h>

#include "media/video/VideoPicture.h"
#include <wx/window.h>

// The main frame makes the pane into its right pane's video slot; link is the cursor over the
// "Setup" link (the pack's cursor 493).
wxWindow* CreateVideoView(wxWindow* pParent, const wxCursor& link);
// What the pane paints, drawn into a picture of its client size (null for another window).
wxImage PaintVideoViewImage(wxWindow* pView);
// The caption bar above a picture's rectangle: filled in the highlight or the plain caption
// colour, below 100 % the progress square with its quarters, the name cut with an ellipsis, and
// the one-pixel frame down the sides and along the bottom of the picture.
void DrawVideoCaption(wxDC& dc, const CVideoRect& rc, const wxString& name, bool bHighlight,
                      int32_t nPercent, const wxFont& font);

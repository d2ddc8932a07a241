#pragma once

// The video pane: the own picture area (the camera's live picture, a dropped JPEG picture or
// the no-camera text) under its caption with the "Setup" link, the pictures of the others as
// captioned thumbnails with one enlarged, the send and save buttons. While it exists it is the
// program's video view (VideoView.h). Main thread.
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/window.h>

// The main frame makes the pane into its right pane's video slot; link is the cursor over the
// "Setup" link (the pack's cursor 493).
wxWindow* CreateVideoView(wxWindow* pParent, const wxCursor& link);
// What the pane paints, drawn into a picture of its client size (null for another window).
wxImage PaintVideoViewImage(wxWindow* pView);

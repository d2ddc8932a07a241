#pragma once

// What the video module needs of the video pane: the pane (a window of media_ui) implements it
// and names itself as the program's one video view while it exists. Nothing is drawn while no
// view exists.
#include <cstdint>

struct VideoPicture;

class CVideoViewBase {
public:
    virtual ~CVideoViewBase() = default;
    // Places the pictures again (the large area, the thumbnails, the buttons).
    virtual void Layout() = 0;
    virtual void Redraw() = 0;
    // The picture's caption above its rectangle: its name, highlighted or not, and the share of
    // its parts received in percent (100: no progress mark).
    virtual void DrawCaption(const VideoPicture& picture, bool bHighlight, int32_t nPercent) = 0;
    // The view shows its no-camera text instead of a live picture.
    virtual void SetNoCamera(bool bNoCamera) = 0;
    virtual bool NoCamera() const = 0;
    // Forgets the picture the user dropped into the own area.
    virtual void DeleteDroppedPicture() = 0;
    // Stops and releases the camera session.
    virtual void StopGraph() = 0;
};

// The program's video view; null while there is none. Main thread.
CVideoViewBase* VideoView();
// The view names itself at creation and clears the pointer at its destruction when it still
// names it.
void SetVideoView(CVideoViewBase* pView);
void ClearVideoView(const CVideoViewBase* pView);

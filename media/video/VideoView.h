#pragma once

// What the video module needs of the video pane: the pane (a window of media_ui) implements it
// and names itself as the program's one video view while it exists. Nothing is drawn while no
// view exists.
#include <cstdint>
#include <memory>

class CCameraSession;
struct VideoPicture;

class CVideoViewBase {
public:
    CVideoViewBase();
    virtual ~CVideoViewBase();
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
    // Starts the camera session: 0 when the camera runs, negative when the view is without one.
    int BuildGraph();
    // Stops and releases the camera session.
    virtual void StopGraph();
    // The session while the camera runs (its latest frame is the preview); null otherwise.
    const CCameraSession* CameraSession() const;
    CCameraSession* CameraSession();
    // The capture's messages on the main thread: a frame for the snapshot is sent; an empty
    // frame stops the camera and leaves the view without one.
    void OnCaptureMessage(uint32_t nMsg);

private:
    std::unique_ptr<CCameraSession> m_pSession;
};

// The program's video view; null while there is none. Main thread.
CVideoViewBase* VideoView();
// The view names itself at creation and clears the pointer at its destruction when it still
// names it.
void SetVideoView(CVideoViewBase* pView);
void ClearVideoView(const CVideoViewBase* pView);

#pragma once

// The actor picture of the studio's dialogs in its frame: a left drag turns the actor and moves
// the camera, the wheel moves the point aimed at, a right click asks the dialog for the part
// under the point.
#include <wx/cursor.h>
#include <wx/window.h>

#include <cstdint>

#include "actors/model/studio/ActorStudio.h"
#include "base/image/Dib.h"

// A 16-bit picture filled with the dialogs' background colour: what a preview shows when the
// actor could not be rendered.
void FillPreviewBackground(uint8_t* pHeader);

// The camera set to show the actor whole and the preview's 16-bit picture of the rectangle's
// size made; the null handle (traced) when it cannot be made.
DIBHandle StartActorPreview(CActor* pActor, CStudioCamera& camera, const CStudioRect& rc);

class IStudioPreviewHost {
public:
    virtual ~IStudioPreviewHost() = default;
    virtual CStudioCamera& Camera() = 0;
    virtual const DIBHandle& Image() const = 0;
    // The actor rendered into the image and shown.
    virtual void DrawPreview() = 0;
    // A left button went down on the picture.
    virtual void PreviewLeftDown() {}
    // A right click at a point of the picture (image coordinates).
    virtual void PreviewRightClick(int32_t, int32_t) {}
};

class CStudioPreviewWnd : public wxWindow {
public:
    // rc: the picture in the parent's client area, right and bottom exclusive.
    CStudioPreviewWnd(wxWindow* pParent, const CStudioRect& rc, IStudioPreviewHost& host);
    // The window's rectangle: the picture with its frame around it.
    static wxRect Outer(const CStudioRect& rc);

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnRightDown(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);
    void EndDrag();

    CStudioRect m_rc;
    IStudioPreviewHost& m_host;
    wxCursor m_cursorBefore;
};

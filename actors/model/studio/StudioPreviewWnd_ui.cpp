/*
 * Shows the host's image inside a frame and turns mouse input into changes of the host's camera.
 * The window owns neither: it reaches both through the host on each event, and asks the host to
 * draw again after a drag step that DragTo accepts or after a wheel turn. A drag runs from the
 * left button going down until EndDrag, and the camera's bDragging flag tells whether one is open.
 */
#include "actors/model/studio/StudioPreviewWnd_ui.h"

#include <wx/dcbuffer.h>

#include "base/errors/LogFile.h"
#include "base/image/DibTools.h"
#include "base/image/DibTools_ui.h"
#include "base/image/Dib_ui.h"
#include "base/world/SceneTools.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// The frame lies 2 pixels outside the picture.
constexpr int kFrameGrow = 2;
constexpr int kOut = kFrameGrow + 1;

}  // namespace

CStudioPreviewWnd::CStudioPreviewWnd(wxWindow* pParent, const CStudioRect& rc,
                                     IStudioPreviewHost& host)
    : wxWindow(pParent, wxID_ANY, Outer(rc).GetPosition(), Outer(rc).GetSize()),
      m_rc(rc),
      m_host(host) {
    // wxAutoBufferedPaintDC needs this style, and it has to be set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStudioPreviewWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CStudioPreviewWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CStudioPreviewWnd::OnMotion, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { EndDrag(); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    Bind(wxEVT_RIGHT_DOWN, &CStudioPreviewWnd::OnRightDown, this);
    Bind(wxEVT_MOUSEWHEEL, &CStudioPreviewWnd::OnWheel, this);
}

wxRect CStudioPreviewWnd::Outer(const CStudioRect& rc) {
    // A picture at left 10 with width 100 gives a window at 7 with width 106, so the picture
    // starts 3 pixels in on both axes.
    return wxRect(rc.l - kOut, rc.t - kOut, rc.Width() + 2 * kOut, rc.Height() + 2 * kOut);
}

void CStudioPreviewWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(StyleWxColour(StyleColor(SC_DIALOGBK))));
    dc.Clear();
    if (m_host.Image())
        DIBPaint(dc, wxRect(kOut, kOut, m_rc.Width(), m_rc.Height()), m_host.Image(),
                 wxRect(0, 0, m_rc.Width(), m_rc.Height()), nullptr);
    DrawFrameRect(dc, 0, 0, m_rc.Width() + 2 * kOut, m_rc.Height() + 2 * kOut,
                  StyleColor(SC_DIALOGHIGHLIGHT), StyleColor(SC_DIALOGSHADOW));
}

void CStudioPreviewWnd::OnLeftDown(wxMouseEvent& e) {
    m_host.Camera().BeginDrag(e.GetX(), e.GetY());
    m_cursorBefore = GetCursor();
    SetCursor(wxCursor(wxCURSOR_SIZING));
    // With the capture, motion and the button's release still arrive when the pointer leaves the
    // window.
    if (!HasCapture()) CaptureMouse();
    m_host.PreviewLeftDown();
}

void CStudioPreviewWnd::OnMotion(wxMouseEvent& e) {
    if (m_host.Camera().DragTo(e.GetX(), e.GetY())) m_host.DrawPreview();
}

// Reached both from the button's release and from a lost capture, so the flag makes a second call
// harmless. After a loss the capture is already gone, hence the HasCapture test before releasing
// it.
void CStudioPreviewWnd::EndDrag() {
    if (!m_host.Camera().bDragging) return;
    m_host.Camera().EndDrag();
    SetCursor(m_cursorBefore);
    if (HasCapture()) ReleaseMouse();
}

void CStudioPreviewWnd::OnRightDown(wxMouseEvent& e) {
    // Window to picture coordinates. A click on the frame is passed on too, as a point outside the
    // picture: window 1,1 becomes -2,-2.
    m_host.PreviewRightClick(e.GetX() - kOut, e.GetY() - kOut);
}

void CStudioPreviewWnd::OnWheel(wxMouseEvent& e) {
    m_host.Camera().Wheel(e.GetWheelRotation());
    m_host.DrawPreview();
}

void FillPreviewBackground(uint8_t* pHeader) {
    const uint32_t cr = StyleColor(SC_DIALOGBK);
    FillDib16(pHeader, Pack565(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16)));
}

DIBHandle StartActorPreview(CActor* pActor, CStudioCamera& camera, const CStudioRect& rc) {
    double dDistance = 250.0;
    const void* pPreviewObject = nullptr;
    ActorPreviewSize(pActor, 0, 0, &pPreviewObject, &dDistance);
    camera.fTargetOffset = 0.0f;
    camera.Reset(dDistance);
    DIBHandle hDIB = DIBCreate(rc.Width(), rc.Height(), 16);
    if (!hDIB) DebugLogText("F CActorSaveDlg no DIBSec\n");
    return hDIB;
}

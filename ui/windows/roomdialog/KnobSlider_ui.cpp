/*
 * Draws and drives a slider as a wxWindow: the groove and dialog background go into a cached
 * bitmap, and the knob is painted over it and wiped with it as the value moves. Create must
 * succeed before the window can be used; the first paint then builds the cache. Mouse input goes
 * through KnobMouse, whose answer decides capture, redraw and the scroll event sent to the parent.
 * A static initialiser at the end registers the maker that wraps a new slider in a weak handle.
 */
#include "ui/windows/roomdialog/KnobSlider_ui.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/weakref.h>

#include <algorithm>

#include "base/image/Dib_ui.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/roomdialog/RoomDialog.h"
#include "ui/windows/texpicker/TexPicker_ui.h"

namespace {

// A negative index takes the style's knob; 0..5 the pictures the texture picker's start loaded.
CTexPickerKnob KnobPicture(int32_t nIndex) {
    if (nIndex >= 0) {
        CTexPickerKnob knob = TexPickerKnob(nIndex);
        if (knob.m_pDIB) return knob;
    }
    const CStyleSubPicture& pic = StylePicture(kKnobStylePicture);
    return {pic.m_pDIB, 0, pic.m_nWidth, pic.m_nHeight};
}

}  // namespace

CKnobSlider::~CKnobSlider() = default;

bool CKnobSlider::Create(uint32_t, const std::array<int32_t, 4>& rect, wxWindow* pParent,
                         int32_t nId, bool bDialogBackground, int32_t nKnob, CRoomDialog* pDialog) {
    m_pDialog = pDialog;
    m_nLeft = rect[0];
    m_nTop = rect[1];
    m_geometry.m_nWidth = rect[2] - rect[0];
    m_geometry.m_nHeight = rect[3] - rect[1];
    m_bDialogBackground = bDialogBackground;
    // The knob's size goes into the geometry before the window exists, so the first paint already
    // finds the right track. With a rectangle of 10, 20, 130, 44 and a knob 12 wide, the width is
    // 120 and the track 108.
    SetKnob(nKnob);
    if (!wxWindow::Create(pParent, nId, wxPoint(rect[0], rect[1]),
                          wxSize(m_geometry.m_nWidth, m_geometry.m_nHeight), wxBORDER_NONE))
        return false;
    // OnPaint covers the whole client area, so the toolkit must not erase it first; that would
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnMouse(e, EKnobMouse::Down); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnMouse(e, EKnobMouse::Up); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnMouse(e, EKnobMouse::Move); });
    // The capture is already gone here, so the flag is just cleared; calling ReleaseMouse without
    // it would assert.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_bDragging = false; });
    return true;
}

int32_t CKnobSlider::SetKnob(int32_t nIndex) {
    const int32_t nPrevious = m_nKnob;
    m_nKnob = KnobIndexOf(nIndex);
    const CTexPickerKnob pic = KnobPicture(m_nKnob);
    m_geometry.m_nKnobWidth = pic.m_nWidth;
    m_geometry.m_nKnobHeight = pic.m_nHeight;
    m_dTrack = m_geometry.Track();
    // The groove's ends depend on the knob's width, so the cached background is dropped. Until the
    // next paint rebuilds it, SetPosition takes its refresh path.
    m_cache = wxBitmap();
    return nPrevious;
}

void CKnobSlider::SetRange(int32_t nMin, int32_t nMax, bool bRedraw) {
    m_geometry.m_nMin = nMin;
    m_geometry.m_nMax = nMax;
    if (bRedraw) Refresh(false);
}

void CKnobSlider::SetPosition(int32_t nValue) {
    // Without a cache there is nothing to wipe the old knob with, so the value is stored and the
    // paint does the drawing.
    if (!m_cache.IsOk()) {
        m_nValue = nValue;
        Refresh(false);
        return;
    }
    wxClientDC dc(this);
    DrawKnob(dc, nValue, true);
}

void CKnobSlider::BuildCache() {
    const int32_t w = std::max(1, m_geometry.m_nWidth), h = std::max(1, m_geometry.m_nHeight);
    m_cache = wxBitmap(w, h, 24);
    wxMemoryDC dc(m_cache);
    dc.SetBackground(wxBrush(StyleWxColour(StyleColor(SC_DIALOGBK))));
    dc.Clear();
    // The dialog's picture under the slider; a dialog without one leaves the plain colour.
    if (m_pDialog) {
        const DIBHandle* pPicture = m_pDialog->PictureForPaint();
        if (pPicture) DIBPaint(dc, wxRect(0, 0, w, h), *pPicture, wxRect(m_nLeft, m_nTop, w, h), nullptr);
    }
    const std::array<int32_t, 4> g = m_geometry.Groove();
    const wxPen shadow(StyleWxColour(StyleColor(SC_DIALOGSHADOW)));
    const wxPen highlight(StyleWxColour(StyleColor(SC_DIALOGHIGHLIGHT)));
    dc.SetPen(shadow);
    dc.DrawLine(g[0], g[3], g[0], g[1]);
    dc.DrawLine(g[0], g[1], g[2], g[1]);
    dc.SetPen(highlight);
    dc.DrawLine(g[2], g[1], g[2], g[3]);
    // DrawLine leaves out its end point, so going one pixel past g[0] closes the corner.
    dc.DrawLine(g[2], g[3], g[0] - 1, g[3]);
    dc.SelectObject(wxNullBitmap);
}

void CKnobSlider::DrawKnob(wxDC& dc, int32_t nValue, bool bRestore) {
    // The old knob is wiped before m_knobRect takes the new place; the other way round would leave
    // a copy behind.
    if (bRestore && m_cache.IsOk() && !m_knobRect.IsEmpty()) {
        wxMemoryDC src(m_cache);
        dc.Blit(m_knobRect.GetPosition(), m_knobRect.GetSize(), &src, m_knobRect.GetPosition());
    }
    m_nValue = nValue;
    const std::array<int32_t, 4> rc = m_geometry.KnobRect(nValue);
    m_knobRect = wxRect(rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    const CTexPickerKnob pic = KnobPicture(m_nKnob);
    // The style's key colour is the mask: the background shows around the knob.
    CDCPictureSurface(dc).DrawPicture(rc[0], rc[1], m_knobRect.width, m_knobRect.height,
                                      pic.m_pDIB, pic.m_xSrc, 0, true);
}

void CKnobSlider::OnPaint() {
    wxPaintDC dc(this);
    if (!m_cache.IsOk()) BuildCache();
    dc.DrawBitmap(m_cache, 0, 0);
    // The full background has just covered the old knob, so its rectangle is emptied and nothing
    // is restored.
    m_knobRect = wxRect();
    DrawKnob(dc, m_nValue, false);
}

void CKnobSlider::OnMouse(wxMouseEvent& event, EKnobMouse what) {
    const CKnobMouse m =
        KnobMouse(m_geometry, m_nValue, m_bDragging, what, event.GetX(), event.GetY());
    // Capture follows the change of the drag state, once at its start and once at its end;
    // HasCapture guards against a capture lost in between.
    if (m.m_bDragging && !m_bDragging) CaptureMouse();
    if (!m.m_bDragging && m_bDragging && HasCapture()) ReleaseMouse();
    m_bDragging = m.m_bDragging;
    // The position is stored before the report, because Report sends m_nValue.
    if (m.m_bRedraw) SetPosition(m.m_nValue);
    if (m.m_bReport) Report();
    event.Skip(!m.m_bRedraw && !m.m_bDragging);
}

void CKnobSlider::Report() {
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, GetId(), m_nValue, wxHORIZONTAL);
    event.SetEventObject(this);
    if (wxWindow* pParent = GetParent()) pParent->GetEventHandler()->ProcessEvent(event);
}

namespace {

// The slider window may go with the dialog's window before the item does.
class CKnobSliderHandle : public IKnobSliderControl {
public:
    explicit CKnobSliderHandle(CKnobSlider* pSlider) : m_pSlider(pSlider) {}
    ~CKnobSliderHandle() override {
        if (m_pSlider) m_pSlider->Destroy();
    }
    void SetRange(int32_t nMin, int32_t nMax, bool bRedraw) override {
        if (m_pSlider) m_pSlider->SetRange(nMin, nMax, bRedraw);
    }
    void SetPosition(int32_t nValue) override {
        if (m_pSlider) m_pSlider->SetPosition(nValue);
    }
    int32_t Position() override { return m_pSlider ? m_pSlider->Position() : 0; }

private:
    // The weak reference turns null when the window is destroyed, whether by its parent or by this
    // handle, so calls afterwards do nothing and Position answers 0.
    wxWeakRef<CKnobSlider> m_pSlider;
};

// Room dialogs' slider items get their windows from here once the window library is linked.
[[maybe_unused]] const bool g_bSliderMaker =
    (SetKnobSliderMaker([](CRoomDialog& dialog,
                           const CKnobSliderSpec& spec) -> std::unique_ptr<IKnobSliderControl> {
         IRoomDlgWindow* pWindow = dialog.Window();
         wxWindow* pParent = pWindow ? pWindow->ControlParent() : nullptr;
         if (!pParent) return nullptr;
         auto* pSlider = new CKnobSlider;
         if (!pSlider->Create(spec.m_nStyle, spec.m_rect, pParent, spec.m_nId,
                              spec.m_bDialogBackground, spec.m_nKnob, &dialog)) {
             // No window was created, so no parent owns the object and it has to be deleted here
             // rather than with Destroy.
             delete pSlider;
             return nullptr;
         }
         // The item holds a handle that destroys the child with it.
         return std::make_unique<CKnobSliderHandle>(pSlider);
     }),
     true);

}  // namespace

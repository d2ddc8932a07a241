/*
 * Connects a CRotator to a real window: events go into m_rot, and the callbacks built by Host turn
 * its answers into edit text, repaints and a command event for the parent. The ring and the range
 * sector are drawn once into m_background and again when the range changes, while the knob is
 * painted over that bitmap in OnPaint. A drag needs both the shared dragging flag and this
 * window's mouse capture. RotatorInit and RotatorExit manage a sector brush shared by the
 * rotators.
 */
#include "ui/toolkit/controls/Rotator_ui.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <memory>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

wxDEFINE_EVENT(EVT_ROTN_ANGLECHANGED, wxCommandEvent);

namespace {
constexpr int32_t kKnobPicture = 18;
constexpr int kKnobGrow = 5;
std::unique_ptr<wxBrush> g_pSectorBrush;

// The style's objects once a style is loaded, the system's colours before.
wxBrush DialogBrush() {
    const wxBrush& b = StyleDialogBrush();
    // The same test as in RingPen lets a rotator be created before any style is loaded.
    return b.IsOk() ? b : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}
wxPen RingPen(const wxPen& pen, wxSystemColour sys) {
    return pen.IsOk() ? pen : wxPen(wxSystemSettings::GetColour(sys));
}
// Degrees clockwise from the top as the platform's counter-clockwise degrees from the right.
double WxAngle(int32_t nAngle) { return 90.0 - nAngle; }
}  // namespace

void RotatorInit() { g_pSectorBrush = std::make_unique<wxBrush>(wxColour(0, 127, 0)); }
void RotatorExit() { g_pSectorBrush.reset(); }

CRotatorWnd::CRotatorWnd(wxWindow* pParent, const wxPoint& pt, wxWindowID nId, long nStyle)
    : wxControl(pParent, nId, pt, wxSize(kRotatorSize, kRotatorSize),
                wxBORDER_NONE | wxCLIP_CHILDREN | nStyle, wxDefaultValidator, "VeltoRotator"),
      m_rot(nId, Host()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kRotatorSize, kRotatorSize));
    // The range start is still -1, so this first background has no sector.
    DrawBackground();

    wxFont font = StyleWxFont(SF_SMALL);
    if (!font.IsOk()) font = GetFont();
    wxClientDC dc(this);
    dc.SetFont(font);
    // Five digits give the edit room for more than the three that 360 needs, and the same extent
    // centres it on the dial.
    const wxSize size = dc.GetTextExtent("00000");
    m_pEdit = new wxTextCtrl(this, kRotatorEditId, "0",
                             wxPoint(kRotatorSize / 2 - size.x / 2, kRotatorSize / 2 - size.y / 2),
                             size, wxBORDER_NONE | wxTE_CENTRE,
                             wxTextValidator(wxFILTER_DIGITS));
    m_pEdit->SetFont(font);
    // Bound after the edit is created with "0", so its first text does not reach OnEditChanged.
    m_pEdit->Bind(wxEVT_TEXT, &CRotatorWnd::OnEditText, this);

    Bind(wxEVT_PAINT, &CRotatorWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CRotatorWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CRotatorWnd::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CRotatorWnd::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CRotatorWnd::OnCaptureLost, this);
}

CRotator::CHost CRotatorWnd::Host() {
    CRotator::CHost host;
    // SetValue, not ChangeValue: the edit's change notice is part of the dial's behaviour.
    host.m_fnWriteEdit = [this](const std::string& s) {
        if (m_pEdit) m_pEdit->SetValue(s);
    };
    host.m_fnMoveKnob = [this](int32_t nOld, int32_t nNew) {
        // Just marks areas for a later paint. The old place is widened by kKnobGrow on each side
        // to clear the whole former knob; no erase is needed, as OnPaint starts with the full
        // background.
        RefreshRect(KnobRect(nOld).Inflate(kKnobGrow), false);
        RefreshRect(KnobRect(nNew), false);
    };
    host.m_fnRedrawBackground = [this] {
        DrawBackground();
        Refresh(false);
    };
    host.m_fnNotifyParent = [this](uint32_t wParam) {
        wxCommandEvent event(EVT_ROTN_ANGLECHANGED, GetId());
        event.SetEventObject(this);
        event.SetExtraLong(static_cast<long>(wParam));
        // Runs the parent's handler before returning, so the handler may be called in the middle
        // of a drag or of an edit change.
        if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
    };
    return host;
}

bool CRotatorWnd::OnRotatorMessage(uint32_t nMsg, uint32_t wParam, int32_t lParam) {
    switch (nMsg) {
        case ROTM_SETANGLE: m_rot.SetAngleMessage(wParam); return true;
        case ROTM_SETRANGE: m_rot.SetRangeMessage(wParam, lParam); return true;
        default: return false;
    }
}

void CRotatorWnd::DrawBackground() {
    // A new bitmap each time, so nothing of an earlier sector remains.
    m_background.Create(kRotatorBackgroundSize, kRotatorBackgroundSize);
    wxMemoryDC dc(m_background);
    const wxBrush back = DialogBrush();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(back);
    dc.DrawRectangle(0, 0, kRotatorBackgroundSize, kRotatorBackgroundSize);
    if (RotatorHasSector(m_rot.RangeStart(), m_rot.RangeEnd())) {
        // Without RotatorInit a brush of the same colour is made on the spot.
        dc.SetBrush(g_pSectorBrush ? *g_pSectorBrush : wxBrush(wxColour(0, 127, 0)));
        // Counter-clockwise from the end to the start fills the range clockwise from the start.
        dc.DrawEllipticArc(0, 0, 80, 80, WxAngle(m_rot.RangeEnd()), WxAngle(m_rot.RangeStart()));
        // Painting the inner disc in the dialog's colour cuts the pie down to a ring 13 pixels
        // wide. A range of 45 to 90 is drawn from 0 to 45 in the platform's degrees.
        dc.SetBrush(back);
        dc.DrawEllipse(13, 13, 54, 54);
    }
    // Elliptic arcs are filled with the current brush, so without this the outlines below would
    // paint over the sector.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const wxPen shadow = RingPen(StyleShadowPen(), wxSYS_COLOUR_BTNSHADOW);
    const wxPen highlight = RingPen(StyleHighlightPen(), wxSYS_COLOUR_BTNHIGHLIGHT);
    dc.SetPen(shadow);
    // 45 to 225 is the upper left half and 225 to 405 the lower right. The inner circle swaps the
    // two colours, which makes the ring look like a groove.
    dc.DrawEllipticArc(0, 0, 80, 80, 45, 225);
    dc.DrawEllipticArc(13, 13, 54, 54, 225, 405);
    dc.SetPen(highlight);
    dc.DrawEllipticArc(0, 0, 80, 80, 225, 405);
    dc.DrawEllipticArc(13, 13, 54, 54, 45, 225);
}

wxSize CRotatorWnd::KnobSize() const {
    const CStyleSubPicture& pic = StylePicture(kKnobPicture);
    if (pic.m_nWidth > 0 && pic.m_nHeight > 0) return {pic.m_nWidth, pic.m_nHeight};
    // Stands in while no knob picture is available, so that hit testing and repainting still have
    // an area to work with.
    return {13, 12};
}

wxRect CRotatorWnd::KnobRect(int32_t nAngle) const {
    const wxSize size = KnobSize();
    const CRotatorRect rc = RotatorKnobRect(nAngle, size.x, size.y);
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}

void CRotatorWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(m_background, 0, 0);
    DrawDlgItemFrame(dc, this, kRotatorEditId, false);
    const CStyleSubPicture& pic = StylePicture(kKnobPicture);
    const wxRect rc = KnobRect(m_rot.KnobAngle());
    CDCPictureSurface(dc).DrawPicture(rc.x, rc.y, rc.width, rc.height, pic.m_pDIB, 0, 0, true);
}

void CRotatorWnd::OnLeftDown(wxMouseEvent& event) {
    const wxSize size = KnobSize();
    // The press must hit the knob; elsewhere on the dial it starts nothing. Capture keeps the
    // moves coming when the mouse leaves the dial.
    if (m_rot.ButtonDown(event.GetX(), event.GetY(), size.x, size.y) && !HasCapture()) CaptureMouse();
    event.Skip();
}

void CRotatorWnd::OnLeftUp(wxMouseEvent& event) {
    // ButtonUp is asked first, so the shared flag is cleared even when this window holds no
    // capture.
    if (m_rot.ButtonUp() && HasCapture()) ReleaseMouse();
    event.Skip();
}

void CRotatorWnd::OnMotion(wxMouseEvent& event) {
    // The flag is common to all rotators; the capture test keeps a dial from following another
    // one's drag.
    if (CRotator::Dragging() && HasCapture()) {
        // A position of -5 becomes 0xFFFB here, and RotatorAngleAt reads it back as negative.
        m_rot.MouseMove(static_cast<uint16_t>(event.GetX()), static_cast<uint16_t>(event.GetY()));
    }
    event.Skip();
}

// The capture is already gone, so the drag just ends without ReleaseMouse; otherwise the flag
// would stay set.
void CRotatorWnd::OnCaptureLost(wxMouseCaptureLostEvent&) { m_rot.ButtonUp(); }

void CRotatorWnd::OnEditText(wxCommandEvent& event) {
    // Reached for typed text and for each SetValue from the dial itself. Text that is no angle
    // from 0 to 360 leaves the dial unchanged.
    m_rot.OnEditChanged(m_pEdit ? m_pEdit->GetValue().ToStdString() : std::string());
    event.Skip();
}

CRotatorWnd* CreateRotator(wxWindow* pParent, const wxPoint& pt, wxWindowID nId, long nStyle) {
    return new CRotatorWnd(pParent, pt, nId, nStyle);
}

#include "ui/toolkit/controls/SphereCtrl_ui.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include <exception>

#include "base/errors/LogFile.h"

VC::VC(wxWindow* pParent, wxWindowID nId, const wxPoint& pt, const wxSize& size)
    : wxControl(pParent, nId, pt, size, wxBORDER_NONE | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_view.m_fnInvalidate = [this](bool bErase) { Refresh(bErase); };
    Bind(wxEVT_PAINT, &VC::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &VC::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &VC::OnLeftUp, this);
    Bind(wxEVT_MOTION, &VC::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &VC::OnDoubleClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &VC::OnCaptureLost, this);
}

void VC::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    try {
        const bool bChanged = m_view.RedrawPending() || !m_bitmap.IsOk();
        const wxSize size = GetClientSize();
        const std::vector<uint32_t>& px = m_view.Draw(size.x, size.y, m_bPressed, HasFocus());
        const int cx = m_view.Width(), cy = m_view.Height();
        if (cx <= 0 || cy <= 0) return;
        if (bChanged) {
            // The picture changes only with the direction or the gradient: one copy per change.
            wxImage image(cx, cy, false);
            unsigned char* p = image.GetData();
            for (uint32_t cr : px) {
                *p++ = static_cast<unsigned char>(cr & 0xFF);
                *p++ = static_cast<unsigned char>((cr >> 8) & 0xFF);
                *p++ = static_cast<unsigned char>((cr >> 16) & 0xFF);
            }
            m_bitmap = wxBitmap(image);
        }
        dc.DrawBitmap(m_bitmap, 0, 0);
    } catch (const std::exception&) {
        DebugLogText("C VC::DI\n");
    }
}

void VC::OnLeftDown(wxMouseEvent& event) {
    m_bPressed = true;
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    // Painted now, so that the drawing forgets the last position before the first move.
    Refresh(false);
    Update();
    event.Skip();
}

void VC::OnLeftUp(wxMouseEvent& event) {
    m_bPressed = false;
    if (HasCapture()) ReleaseMouse();
    Refresh(false);
    event.Skip();
}

void VC::OnMotion(wxMouseEvent& event) {
    // Positions left of or above the control come as negative numbers; the view reads them
    // as the platform's unsigned words.
    if (event.LeftIsDown()) {
        m_view.DragMove(static_cast<uint16_t>(event.GetX()), static_cast<uint16_t>(event.GetY()));
    }
    event.Skip();
}

void VC::OnDoubleClick(wxMouseEvent& event) {
    m_view.DoubleClick();
    event.Skip();
}

void VC::OnCaptureLost(wxMouseCaptureLostEvent&) { m_bPressed = false; }

#pragma once

// The rotator dial window: an 80 × 80 round dial with a knob on a ring and a number edit in
// its centre. The rules live in Rotator.h; this window draws and routes events.
#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/event.h>

#include "ui/toolkit/controls/Rotator.h"

class wxTextCtrl;

// Sent to the parent, synchronously; GetExtraLong() is (id << 16) | (angle & 0xFFFF).
wxDECLARE_EVENT(EVT_ROTN_ANGLECHANGED, wxCommandEvent);

class CRotatorWnd : public wxControl {
public:
    CRotatorWnd(wxWindow* pParent, const wxPoint& pt, wxWindowID nId, long nStyle);

    // ROTM_SETANGLE and ROTM_SETRANGE by number; other numbers answer false.
    bool OnRotatorMessage(uint32_t nMsg, uint32_t wParam, int32_t lParam);
    void SetAngle(uint32_t wParam) { OnRotatorMessage(ROTM_SETANGLE, wParam, 0); }
    void SetRange(uint32_t wParam, int32_t lParam) { OnRotatorMessage(ROTM_SETRANGE, wParam, lParam); }

    const CRotator& State() const { return m_rot; }
    const wxBitmap& Background() const { return m_background; }
    wxTextCtrl* Edit() const { return m_pEdit; }

private:
    CRotator::CHost Host();
    void DrawBackground();
    wxSize KnobSize() const;
    wxRect KnobRect(int32_t nAngle) const;
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnEditText(wxCommandEvent& event);

    CRotator m_rot;
    wxBitmap m_background;
    wxTextCtrl* m_pEdit = nullptr;
};

CRotatorWnd* CreateRotator(wxWindow* pParent, const wxPoint& pt, wxWindowID nId, long nStyle);

// The range sector's brush, made with the texture picker's start and deleted with its end.
void RotatorInit();
void RotatorExit();

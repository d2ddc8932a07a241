#pragma once

// The sphere direction picker VC: an owner-drawn control showing a shaded sphere lit from a
// direction. Dragging turns the direction, a double click points it at the top.
#include <wx/bitmap.h>
#include <wx/control.h>

#include "ui/toolkit/controls/SphereView.h"

class VC : public wxControl {
public:
    VC(wxWindow* pParent, wxWindowID nId, const wxPoint& pt, const wxSize& size);

    void SetVector(double x, double y, double z) { m_view.SetVector(x, y, z); }
    void SetGradient(uint32_t crTop, uint32_t crBottom) { m_view.SetGradient(crTop, crBottom); }
    const CSphereView& View() const { return m_view; }

private:
    CSphereView m_view;

public:
    // Called with the direction before the sphere is rendered again; the client assigns it.
    std::function<void(double, double, double)>& m_fnOnChange = m_view.m_fnOnChange;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxBitmap m_bitmap;
    bool m_bPressed = false;
};

#pragma once

// The knob slider window of room dialogs' slider items: a sunken groove over the dialog's
// background with the style's knob, drawn from a cached background.
#include <wx/bitmap.h>
#include <wx/window.h>

#include "ui/windows/roomdialog/KnobSlider.h"

class CKnobSlider : public wxWindow, public IKnobSliderControl {
public:
    CKnobSlider() = default;
    ~CKnobSlider() override;
    // A child of pParent at the rectangle (left, top, right, bottom); pDialog gives the
    // background under it.
    bool Create(uint32_t nStyle, const std::array<int32_t, 4>& rect, wxWindow* pParent, int32_t nId,
                bool bDialogBackground, int32_t nKnob, CRoomDialog* pDialog);
    // Returns the previous index.
    int32_t SetKnob(int32_t nIndex);
    void SetRange(int32_t nMin, int32_t nMax, bool bRedraw) override;
    void SetPosition(int32_t nValue) override;
    int32_t Position() override { return m_nValue; }

    const CKnobGeometry& Geometry() const { return m_geometry; }
    bool Dragging() const { return m_bDragging; }

private:
    void BuildCache();
    void DrawKnob(wxDC& dc, int32_t nValue, bool bRestore);
    void OnPaint();
    void OnMouse(wxMouseEvent& event, EKnobMouse what);
    void Report();

    CRoomDialog* m_pDialog = nullptr;
    int32_t m_nLeft = 0, m_nTop = 0;
    int32_t m_nValue = 0;
    bool m_bDialogBackground = true;
    int32_t m_nKnob = kKnobDefault;
    double m_dTrack = 0;
    CKnobGeometry m_geometry;
    wxBitmap m_cache;
    wxRect m_knobRect;
    bool m_bDragging = false;
};

/*
 * Sets up a borderless control, hands its painting to the derived class's Render and keeps the
 * best size in step with the label.
 */
#include "ui/toolkit/skin/SkinControl_ui.h"

#include <wx/dcclient.h>

wxIMPLEMENT_ABSTRACT_CLASS(CSkinControl, wxControl);

wxBEGIN_EVENT_TABLE(CSkinControl, wxControl)
    EVT_PAINT(CSkinControl::OnPaint)
wxEND_EVENT_TABLE()

bool CSkinControl::Create(wxWindow* pParent, wxWindowID nId, const wxString& label,
                          const wxPoint& pos, const wxSize& size, long nStyle,
                          const wxString& name) {
    if (!wxControl::Create(pParent, nId, pos, size,
                           nStyle | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, wxDefaultValidator,
                           name))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The label goes in before SetInitialSize, which may ask for a best size that depends on the
    // text.
    wxControl::SetLabel(label);
    SetInitialSize(size);
    return true;
}

void CSkinControl::SetLabel(const wxString& label) {
    // An equal label costs no new layout or repaint.
    if (label == GetLabel()) return;
    wxControl::SetLabel(label);
    InvalidateBestSize();
    Refresh();
}

void CSkinControl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc);
}

#pragma once

// The common ground of the skinned controls: a borderless control whose client area Render
// paints whole, with the background painted by it too (no erase, so nothing flickers).
#include <wx/control.h>
#include <wx/dc.h>

class CSkinControl : public wxControl {
public:
    // Derived classes call it from their own constructors, so that the best size is theirs.
    bool Create(wxWindow* pParent, wxWindowID nId, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0, const wxString& name = wxControlNameStr);

    // A new label repaints and renews the best size.
    void SetLabel(const wxString& label) override;
    // Paints the client area as the paint handler does.
    virtual void Render(wxDC& dc) = 0;

private:
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_ABSTRACT_CLASS(CSkinControl);
    wxDECLARE_EVENT_TABLE();
};

#pragma once

// The static text of skinned windows: our own control that paints the dialog's background
// under itself (the tile aligned to the dialog's, or "DIALOGBK") and its text word-wrapped in
// the style's "DIALOG" font and "DIALOGTEXT" colour, so it looks transparent in every style.
// The label's alignment comes from the style bits a static text has (wxALIGN_CENTRE_HORIZONTAL,
// wxALIGN_RIGHT).
#include <wx/control.h>
#include <wx/dc.h>

#include <string>
#include <vector>

class CSkinStatic : public wxControl {
public:
    CSkinStatic() = default;
    CSkinStatic(wxWindow* pParent, wxWindowID nId, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0, const wxString& name = "staticText") {
        Create(pParent, nId, label, pos, size, nStyle, name);
    }
    bool Create(wxWindow* pParent, wxWindowID nId, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0, const wxString& name = "staticText");

    void SetLabel(const wxString& label) override;
    bool AcceptsFocus() const override { return false; }
    // The lines as they are drawn into the client width, in the font they are drawn with.
    std::vector<std::string> Lines(wxDC& dc) const;
    // Paints the client area as the paint handler does.
    void Render(wxDC& dc);

protected:
    // Whether "&" marks a mnemonic (as on a static text) or shows as it is.
    virtual bool ProcessesMnemonics() const { return true; }
    wxSize DoGetBestClientSize() const override;

private:
    std::string DrawnText() const;
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CSkinStatic);
    wxDECLARE_EVENT_TABLE();
};

#pragma once

// The static text of skinned windows: our own control that paints the dialog's background
// under itself (the tile aligned to the dialog's, or "DIALOGBK") and its text word-wrapped in
// the style's "DIALOG" font and "DIALOGTEXT" colour, so it looks transparent in every style.
// The label's alignment comes from the style bits a static text has (wxALIGN_CENTRE_HORIZONTAL,
// wxALIGN_RIGHT).
#include <wx/dc.h>

#include <string>
#include <vector>

#include "ui/toolkit/skin/SkinControl_ui.h"

class CSkinStatic : public CSkinControl {
public:
    CSkinStatic() = default;
    CSkinStatic(wxWindow* pParent, wxWindowID nId, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0, const wxString& name = "staticText") {
        Create(pParent, nId, label, pos, size, nStyle, name);
    }
    using CSkinControl::Create;

    bool AcceptsFocus() const override { return false; }
    // The lines as they are drawn into the client width, in the font they are drawn with.
    std::vector<std::string> Lines(wxDC& dc) const;
    void Render(wxDC& dc) override;

protected:
    // Whether "&" marks a mnemonic (as on a static text) or shows as it is.
    virtual bool ProcessesMnemonics() const { return true; }
    wxSize DoGetBestClientSize() const override;

private:
    std::string DrawnText() const;

    wxDECLARE_DYNAMIC_CLASS(CSkinStatic);
};

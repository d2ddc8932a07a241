#pragma once

// The skinned child window: a child window with the skin's caption, borders and bottom around
// a content panel (Client()), the control colours of skinned child windows, skinned buttons and
// statics, keys for the 3-D view, and under flag 16 its contents centred around control 1116.
#include <wx/brush.h>
#include <wx/window.h>

#include <memory>

#include "ui/toolkit/skin/SkinNc.h"

class CSkinNcArea;

class CSkinChildWnd : public wxWindow {
public:
    CSkinChildWnd(wxWindow* pParent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~CSkinChildWnd() override;

    // Set-text through the skin: a text equal to the caption changes and repaints nothing.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override;

    // Skins the controls the owner put into the content panel: buttons and statics become the
    // skinned ones, the others take the child window's colour rules.
    void SkinControls();
    // The activation state the caption follows (the owner's rules); the skin is repainted.
    bool SkinNcActivate(bool bActive);
    // Centres the content panel's children around control 1116 (flag 16 does it on every size
    // change); nothing without that control or while a scroll bar shows.
    void CentreContents();
    void BeginModalState() { Disable(); }
    void EndModalState() { Enable(); }

    NcSkinState& Skin() { return m_skin; }
    wxWindow* Client() const;
    CSkinNcArea& NcArea() { return *m_pNc; }

private:
    void OnContentSize(wxSizeEvent& event);
    void OnContentPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);

    NcSkinState m_skin;
    wxBrush m_editBrush;
    wxBrush m_backBrush;
    std::unique_ptr<CSkinNcArea> m_pNc;
    int32_t m_nStyleListener = 0;
};

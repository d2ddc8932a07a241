#pragma once

// CGroupLabel: a section heading that draws its caption with an etched line beside it. It can
// take the place of a dialog's static text or be created as a child.
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/stattext.h>

#include <string>

#include "ui/toolkit/controls/GroupLabel.h"

class CGroupLabel : public wxControl {
public:
    CGroupLabel(wxWindow* pParent, wxWindowID nId, const std::string& strText,
                const wxPoint& pt = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long nStyle = 0);
    // Takes the static's place, id, text and alignment; the static is destroyed.
    static CGroupLabel* Attach(wxStaticText* pStatic);

    // The window-text messages, answered from m_strText (ANSI).
    void SetText(const std::string& strText);
    int32_t GetText(char* pBuffer, int32_t nSize) const { return CopyLabelText(m_strText, pBuffer, nSize); }
    int32_t GetTextLength() const { return static_cast<int32_t>(m_strText.size()); }
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override;

    EGroupLabelAlign Align() const;
    // The layout for the current client size and font.
    CGroupLabelLayout Layout() const;
    // The painting, on any device context of the control's size.
    void PaintTo(wxDC& dc) const;

    wxColour m_crText, m_crShadow, m_crHighlight;
    std::string m_strText;

private:
    void OnPaint(wxPaintEvent& event);
    wxSize DoGetBestSize() const override;
};

#pragma once

// A static text with an optional link target that the owning dialog sets: its text is drawn
// word-wrapped as written ("&" shows as it is), and a click on it with a target shows the
// target in the main frame, in browser mode.
#include <string>

#include "ui/toolkit/skin/SkinStatic_ui.h"

class CLinkStatic : public CSkinStatic {
public:
    using CSkinStatic::CSkinStatic;

    void SetLinkTarget(std::string strTarget) { m_strTarget = std::move(strTarget); }
    const std::string& LinkTarget() const { return m_strTarget; }

protected:
    bool ProcessesMnemonics() const override { return false; }

private:
    void OnLeftDown(wxMouseEvent& event);

    std::string m_strTarget;

    wxDECLARE_DYNAMIC_CLASS(CLinkStatic);
    wxDECLARE_EVENT_TABLE();
};

// Puts a link static in the place of the dialog's control nId (a static text), keeping what
// SkinDialogControls keeps; null when there is no such control.
CLinkStatic* SubclassLinkStatic(wxWindow* pDialog, int nId);

/*
 * Opens a stored target on a left press, and swaps a dialog's existing control for such a link.
 */
#include "ui/toolkit/controls/LinkStatic_ui.h"

#include "base/shell/ShellWeb.h"
#include "ui/toolkit/skin/SkinDialogControls_ui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CLinkStatic, CSkinStatic);

wxBEGIN_EVENT_TABLE(CLinkStatic, CSkinStatic)
    EVT_LEFT_DOWN(CLinkStatic::OnLeftDown)
wxEND_EVENT_TABLE()

// A static tells its click on the press, as the platform's statics do.
void CLinkStatic::OnLeftDown(wxMouseEvent& event) {
    if (m_strTarget.empty()) {
        // Without a target the press goes on to other handlers; with one it ends here.
        event.Skip();
        return;
    }
    NavigateMainView(m_strTarget.c_str(), 1);
}

CLinkStatic* SubclassLinkStatic(wxWindow* pDialog, int nId) {
    wxWindow* pOld = pDialog ? pDialog->FindWindow(nId) : nullptr;
    // FindWindow also matches the dialog's own id, and the dialog must not replace itself.
    if (!pOld || pOld == pDialog) return nullptr;
    // A second call for the same id returns the link already in place.
    if (auto* pLink = wxDynamicCast(pOld, CLinkStatic)) return pLink;
    auto* pNew = new CLinkStatic(pOld->GetParent(), pOld->GetId(), pOld->GetLabel(),
                                 pOld->GetPosition(), pOld->GetSize());
    ReplaceDialogControl(pOld, pNew);
    return pNew;
}
